// Layout containers: rows, columns and boxes that position their children
// when asked (kivo_layout_arrange), and spacers that take fixed room. A
// container never resizes, clips or owns its children.
//
// Calls: the module's common constructor frame. Reads no files or env vars.
#include <algorithm>

#include "kivo_ui.h"
#include "scene/internal.h"
#include "widget/internal.h"

using namespace kivo::widget;

namespace {

kivo_widget_t* make_layout(int dir, int x, int y, int w, int h, int spacing) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_LAYOUT, x, y, w, h);
  if (!r) return nullptr;
  r->layout_dir = dir;
  r->spacing = spacing > 0 ? spacing : 0;
  return finish(r);
}

}  // namespace

extern "C" {

kivo_widget_t* kivo_row_create(int x, int y, int w, int h, int spacing) {
  return make_layout(KIVO_LAYOUT_ROW, x, y, w, h, spacing);
}

kivo_widget_t* kivo_column_create(int x, int y, int w, int h, int spacing) {
  return make_layout(KIVO_LAYOUT_COLUMN, x, y, w, h, spacing);
}

kivo_widget_t* kivo_box_create(int x, int y, int w, int h) {
  return make_layout(KIVO_LAYOUT_BOX, x, y, w, h, 0);
}

kivo_widget_t* kivo_layout_spacer(int w, int h) {
  return finish(alloc(KIVO_WIDGET_SPACER, 0, 0, w > 0 ? w : 0, h > 0 ? h : 0));
}

int kivo_layout_add(kivo_widget_t* container, kivo_widget_t* child) {
  if (!kivo_widget_is_layout(container) || !child) return -1;
  if (container->child_count >= KIVO_WIDGET_MAX_CHILDREN) return -1;
  for (int i = 0; i < container->child_count; ++i)
    if (container->children[i] == child) return -1;
  // A child that is the container or holds it (also through a card's
  // content) would make arranging and drawing recurse without end.
  if (holds(child, container)) return -1;
  container->children[container->child_count++] = child;
  kivo::scene::draw_structure_changed();
  return 0;
}

void kivo_layout_arrange(kivo_widget_t* container) {
  if (!kivo_widget_is_layout(container)) return;
  // Positions in 64 bits, stored held at the ends of the int range: sizes,
  // margins and spacing may add up past it.
  auto sat = [](int64_t v) { return (int)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); };
  const int64_t x = container->x, y = container->y, w = container->w, h = container->h;
  const int dir = container->layout_dir;
  int64_t cursor = dir == KIVO_LAYOUT_COLUMN ? y : x;
  for (int i = 0; i < container->child_count; ++i) {
    kivo_widget_t* c = container->children[i];
    if (!c) continue;
    const int mx = (c->has_opts && c->opts.margin_x > 0) ? c->opts.margin_x : 0;
    const int my = (c->has_opts && c->opts.margin_y > 0) ? c->opts.margin_y : 0;
    if (dir == KIVO_LAYOUT_ROW) {
      cursor += mx;
      c->x = sat(cursor);
      c->y = sat(y + (h - c->h) / 2);  // centred across, pinned to the top when larger
      if (c->y < y) c->y = (int)y;
      cursor += (int64_t)c->w + mx + container->spacing;
    } else if (dir == KIVO_LAYOUT_COLUMN) {
      cursor += my;
      c->y = sat(cursor);
      c->x = sat(x + (w - c->w) / 2);
      if (c->x < x) c->x = (int)x;
      cursor += (int64_t)c->h + my + container->spacing;
    } else {
      c->x = (int)x;
      c->y = (int)y;
    }
    if (kivo_widget_is_layout(c)) kivo_layout_arrange(c);
  }
}

}  // extern "C"
