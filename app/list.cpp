// The widgets demo page's list sub-view: the binding of the page's lazy
// column (rebuilt with the page content), the list focus and drag, and the
// list's scroll and selection, which outlive every rebuild.
// Calls: views, widgets and lists, draw registry (invalidate), text, logging.
#include "hello.h"

// Keeps a borrowed column pointer beside a small view of its own. Creating the view comes first,
// then binding hands over each new column and its rectangles, and releasing drops them while the
// view stays. Taps, drags and swipes act on the bound column, and scroll changes are copied into
// globals that the next bind pushes back into its column.
kivo_widget_t* g_dlc = nullptr;
kivo_rect_t r_list{};
kivo_rect_t r_list_title{};
int g_list_scroll = 0;
int g_list_sel = 0;
int g_demo_focus = 0;
int g_drag_list = 0;

namespace {

kivo_view_t* g_list_view = nullptr;
int g_drag_list_last_y = 0;

constexpr int kListViewId = 4096;

void invalidate_list() { kivo_ui_invalidate(r_list.x, r_list.y, r_list.w, r_list.h); }

void list_page_enter(kivo_view_t*, void*) { kivo_log(KIVO_LOG_INFO, "demo list view enter"); }

void list_page_leave(kivo_view_t*, void*) { kivo_log(KIVO_LOG_INFO, "demo list view leave"); }

void list_page_destroy(kivo_view_t*, void*) {
  // The column is only forgotten here, not freed; scroll and selection keep their values for a
  // later bind.
  g_dlc = nullptr;
  g_list_view = nullptr;
  r_list = {};
  r_list_title = {};
}

void list_view_draw(kivo_view_t* view, const kivo_palette_t* pal, void*) {
  if (!g_dlc || !pal) return;
  kivo_ui_text(kivo_view_screen_x(view), kivo_view_screen_y(view), "LIST (LazyColumn, tap+swipe)", 20,
               pal->primary);
}

}  // namespace

kivo_view_t* list_view_create(void) {
  kivo_view_cbs_t cbs{};
  cbs.on_enter = list_page_enter;
  cbs.on_leave = list_page_leave;
  cbs.on_destroy = list_page_destroy;
  cbs.draw = list_view_draw;
  g_list_view = kivo_view_create(kListViewId, 1, &cbs, nullptr);
  return g_list_view;
}

kivo_view_t* list_view_get(void) { return g_list_view; }

void list_view_bind(kivo_widget_t* lazy_column, kivo_rect_t list, kivo_rect_t title) {
  g_dlc = lazy_column;
  r_list = list;
  r_list_title = title;
  if (g_list_view) {
    g_list_view->x = title.x;
    g_list_view->y = title.y;
    g_list_view->w = title.w;
    // The view spans title and list heights added together, so a 24 px title over a 200 px list
    // gives 224; a gap between them is not counted.
    g_list_view->h = title.h + list.h;
  }
  if (lazy_column) {
    // Restores the saved position and selection into the column just bound.
    kivo_list_set_scroll(lazy_column, g_list_scroll);
    kivo_list_set_selected(lazy_column, g_list_sel);
  }
}

void list_view_release(void) {
  g_dlc = nullptr;
  r_list = {};
  r_list_title = {};
  if (g_list_view) {
    g_list_view->x = 0;
    g_list_view->y = 0;
    g_list_view->w = 0;
    g_list_view->h = 0;
  }
}

void list_view_enter(void) {
  // The state bit makes repeated calls harmless: on_enter runs once until list_view_leave clears
  // the bit.
  if (!g_list_view || (g_list_view->state & KIVO_VIEW_STATE_ENTERED)) return;
  g_list_view->state |= KIVO_VIEW_STATE_ENTERED;
  if (g_list_view->cbs.on_enter) g_list_view->cbs.on_enter(g_list_view, g_list_view->user_data);
}

void list_view_leave(void) {
  if (!g_list_view || !(g_list_view->state & KIVO_VIEW_STATE_ENTERED)) return;
  g_list_view->state &= ~KIVO_VIEW_STATE_ENTERED;
  if (g_list_view->cbs.on_leave) g_list_view->cbs.on_leave(g_list_view, g_list_view->user_data);
}

int list_view_contains(int x, int y) { return g_dlc && kivo_widget_hit(g_dlc, x, y) ? 1 : 0; }

int list_view_hit(int x, int y) {
  if (!list_view_contains(x, y)) return 0;
  g_demo_focus = 1;
  int row = kivo_list_tap_at(g_dlc, x, y);
  // A negative row leaves the selection alone, yet the tap still takes focus and counts as
  // handled.
  if (row >= 0) {
    g_list_sel = row;
    invalidate_list();
  }
  return 1;
}

int list_view_down(int x, int y) {
  if (!list_view_contains(x, y)) return 0;
  g_demo_focus = 1;
  g_drag_list = 1;
  g_drag_list_last_y = y;
  return 1;
}

int list_view_move(int y) {
  if (!g_drag_list) return 0;
  int prev = g_drag_list_last_y;
  g_drag_list_last_y = y;
  if (y != prev) {
    // The delta is per move, not from the press: a finger going from y 300 to 280 scrolls by +20.
    kivo_list_scroll_by(g_dlc, prev - y);
    // Read back from the widget instead of summed, so the saved value is the offset the widget
    // reports.
    g_list_scroll = kivo_list_scroll(g_dlc);
    invalidate_list();
  }
  return 1;
}

int list_view_swipe(int delta) {
  if (!g_demo_focus || !g_dlc) return 0;
  kivo_list_scroll_by(g_dlc, delta);
  g_list_scroll = kivo_list_scroll(g_dlc);
  invalidate_list();
  return 1;
}
