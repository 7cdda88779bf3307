// Views and the page stack. A view is a rectangle with a life cycle (create,
// enter, leave, destroy) that owns widgets and child views; pages are
// top-level views reachable by id 0..31, and the page stack switches between
// them in step with the activity stack so that only the shown page's widgets
// are drawn and hit.
// Calls: the draw registry (view entries, widget attachment), kivo_widget_free,
// the activity stack. Reads no files or environment. UI thread only.
#include <algorithm>
#include <cstdlib>

#include "kivo_ui.h"
#include "scene/internal.h"

namespace {

// ---- state -----------------------------------------------------------------

kivo_view_t* g_view_by_id[KIVO_VIEW_MAX_ID];  // the id map
kivo_view_t* g_top_view = nullptr;            // the page shown

// ---- internal steps ----------------------------------------------------------

bool mappable(int id) { return id >= 0 && id < KIVO_VIEW_MAX_ID; }

kivo_view_t* view_by_id(int id) { return mappable(id) ? g_view_by_id[id] : nullptr; }

void view_enter(kivo_view_t* v) {
  if (!v || (v->state & KIVO_VIEW_STATE_ENTERED)) return;
  v->state |= KIVO_VIEW_STATE_ENTERED;
  if (v->cbs.on_enter) v->cbs.on_enter(v, v->user_data);
}

void view_leave(kivo_view_t* v) {
  if (!v || !(v->state & KIVO_VIEW_STATE_ENTERED)) return;
  v->state &= ~KIVO_VIEW_STATE_ENTERED;
  if (v->cbs.on_leave) v->cbs.on_leave(v, v->user_data);
}

// Shared by push and replace: leave the shown page unless it is the new one,
// optionally push the activity, enter the new page.
void page_show(int id, bool push_activity) {
  kivo_view_t* old_view = g_top_view;
  kivo_view_t* new_view = view_by_id(id);
  if (old_view && old_view != new_view) view_leave(old_view);
  if (push_activity) kivo_ui_activity_push(id);
  view_enter(new_view);
  if (new_view) g_top_view = new_view;
}

// Removes entry i of parent's children, keeping the order of the others.
void detach(kivo_view_t* parent, int i) {
  for (int j = i + 1; j < parent->nchildren; ++j) parent->children[j - 1] = parent->children[j];
  parent->children[--parent->nchildren] = nullptr;
  kivo::scene::draw_structure_changed();
}

}  // namespace

extern "C" {

// ---- life cycle --------------------------------------------------------------

kivo_view_t* kivo_view_create(int id, int type, const kivo_view_cbs_t* cbs, void* user_data) {
  auto* v = static_cast<kivo_view_t*>(calloc(1, sizeof(kivo_view_t)));
  if (!v) return nullptr;
  v->id = id;
  v->type = type == 1 ? 1 : 0;
  v->state = KIVO_VIEW_STATE_CREATED;
  if (cbs) v->cbs = *cbs;
  v->user_data = user_data;
  if (mappable(id)) g_view_by_id[id] = v;
  kivo_draw_view_register(v);
  if (v->cbs.on_create) v->cbs.on_create(v, v->user_data);
  if (v->cbs.on_post_create) v->cbs.on_post_create(v, v->user_data);
  return v;
}

void kivo_view_free(kivo_view_t* view) {
  if (!view) return;
  view_leave(view);
  if (view->cbs.on_destroy) view->cbs.on_destroy(view, view->user_data);
  if (mappable(view->id) && g_view_by_id[view->id] == view) g_view_by_id[view->id] = nullptr;
  kivo_draw_view_unregister(view);
  for (int i = 0; i < view->nwidgets; ++i) kivo_widget_free(view->widgets[i]);
  view->nwidgets = 0;
  // Each child leaves this list as it is freed (below), so the first one is
  // always the next; the order of the frees is the list's.
  while (view->nchildren > 0) {
    kivo_view_t* c = view->children[0];
    kivo_view_free(c);
    if (view->nchildren > 0 && view->children[0] == c) detach(view, 0);  // not its parent
  }
  // A child freed on its own leaves its parent's list, so that freeing the
  // parent later does not free it a second time.
  if (kivo_view_t* p = view->parent) {
    for (int i = 0; i < p->nchildren; ++i) {
      if (p->children[i] == view) {
        detach(p, i);
        break;
      }
    }
  }
  // Never leave the page stack pointing at freed memory: a later page
  // operation would otherwise call back into the released record.
  if (g_top_view == view) g_top_view = nullptr;
  free(view);
}

// ---- structure -----------------------------------------------------------------

int kivo_view_add_child(kivo_view_t* parent, kivo_view_t* child) {
  if (!parent || !child || parent == child) return -1;
  // A child listed under a second parent would be freed twice, and one that
  // is an ancestor of the parent would make every walk up the tree endless.
  if (child->parent && child->parent != parent) return -1;
  for (const kivo_view_t* a = parent->parent; a; a = a->parent)
    if (a == child) return -1;
  for (int i = 0; i < parent->nchildren; ++i)
    if (parent->children[i] == child) return -1;
  if (parent->nchildren >= KIVO_VIEW_MAX_CHILDREN) return -1;
  parent->children[parent->nchildren++] = child;
  child->parent = parent;
  kivo::scene::draw_structure_changed();
  return 0;
}

int kivo_view_add_widget(kivo_view_t* view, kivo_widget_t* widget) {
  if (!view || !widget) return -1;
  for (int i = 0; i < view->nwidgets; ++i)
    if (view->widgets[i] == widget) return -1;
  if (view->nwidgets >= KIVO_VIEW_MAX_WIDGETS) return -1;
  view->widgets[view->nwidgets++] = widget;
  kivo_draw_widget_set_view(widget, view);
  return 0;
}

void kivo_view_set_z(kivo_view_t* view, int z) {
  if (!view) return;
  if (z < 0) z = 0;
  view->z = z;
  kivo_draw_view_set_z(view, z);
}

int kivo_view_z(const kivo_view_t* view) { return view ? view->z : 0; }

// Sums in 64 bits (no tree that fits in memory can overflow them) and holds the
// result at the ends of the int range.
int kivo_view_screen_x(const kivo_view_t* view) {
  int64_t x = 0;
  for (const kivo_view_t* v = view; v; v = v->parent) x += v->x;
  return (int)std::clamp<int64_t>(x, INT32_MIN, INT32_MAX);
}

int kivo_view_screen_y(const kivo_view_t* view) {
  int64_t y = 0;
  for (const kivo_view_t* v = view; v; v = v->parent) y += v->y;
  return (int)std::clamp<int64_t>(y, INT32_MIN, INT32_MAX);
}

kivo_view_t* kivo_view_parent(const kivo_view_t* view) { return view ? view->parent : nullptr; }

int kivo_view_get_state(const kivo_view_t* view) { return view ? view->state : 0; }

// ---- page stack ----------------------------------------------------------------

void kivo_view_page_push(int id) { page_show(id, true); }

void kivo_view_page_pop(void) {
  view_leave(g_top_view);
  kivo_ui_activity_pop();
  kivo_view_t* v = view_by_id(kivo_ui_activity_active());
  view_enter(v);
  g_top_view = v;
}

void kivo_view_page_replace(int id) { page_show(id, false); }

int kivo_view_sub_push(kivo_view_t* parent, kivo_view_t* sub) {
  (void)parent;
  (void)sub;
  return 0;
}

kivo_view_t* kivo_view_sub_pop(kivo_view_t* parent) {
  (void)parent;
  return nullptr;
}

}  // extern "C"
