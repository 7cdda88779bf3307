// Widget rendering, part two: the kinds that hold other content - custom
// widget, layout container, card, top app bar, navigation bar, tab bar, the
// simple list (also lazy column and row) and the list view with its rows.
// kivo_widget_draw (widget/render.cpp) dispatches here.
//
// Lists fetch each visible item from the application at draw time, draw no
// background of their own and never spill text outside their rectangle:
// fills and separators are cut to the visible span, partly visible text is
// left out. Nothing is allocated; a scrolled list view may move its drawn
// rows and repaint only those that changed (see listview_shift_repaint).
//
// Calls: gfx primitives and text, images (scaled row icons), the widget
// module's option helpers. Reads no environment variables or files.
//
// Sections: List-view row parts; Custom widget, layout, card; Bars; Lists.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/internal.h"
#include "scene/internal.h"
#include "widget/internal.h"

namespace kivo::widget {
namespace {

int body(const kivo_palette_t* pal) { return static_cast<int>(pal->body_size); }

int item_count_of(const kivo_widget_t* w) { return std::clamp(w->item_n, 0, KIVO_WIDGET_MAX_ITEMS); }

// Largest scroll offset: max(0, count * S - E), without int overflow.
int max_scroll(int count, int size, int extent) {
  const int64_t m = static_cast<int64_t>(count) * size - extent;
  return m > 0 ? static_cast<int>(std::min<int64_t>(m, INT32_MAX)) : 0;
}

// The scroll a list is drawn at: within its range, or up to its extent past
// either end while it bounces (the gap shows the page under it).
int shown_scroll(const kivo_widget_t* w, int count, int size, int extent) {
  const int max = max_scroll(count, size, extent);
  if (!(w->kinetic & KIVO_KINETIC_BOUNCE)) return std::clamp(w->scroll, 0, max);
  return static_cast<int>(std::clamp<int64_t>(w->scroll, -extent, static_cast<int64_t>(max) + extent));
}

// ---- List-view row parts ----------------------------------------------------

// Draws text at (x, y), cut with an ellipsis when wider than max_w.
// A text whose rows lie a line or more away from the clip draws nothing there:
// not even measured (the moved list draws thin bands of itself).
void listv_text_trunc(int x, int y, const char* text, int max_w, int size, uint32_t colour) {
  kivo_rect_t c{};
  kivo_ui_get_clip(&c);
  const int64_t th = kivo_ui_text_height(size);
  if ((int64_t)y + 2 * th <= c.y || (int64_t)y - th >= (int64_t)c.y + c.h) return;
  gfx::draw_text_ellipsized(x, y, max_w, text, size, colour, KIVO_ALIGN_LEFT);
}

// A 24 x 24 row icon with its top-left corner at (x, y).
void listv_draw_icon(int x, int y, int kind, kivo_img_t* image, uint32_t colour) {
  switch (kind) {
  case KIVO_LISTV_ICON_IMAGE:
    if (image) kivo_ui_img_scaled(x, y, 24, 24, image);
    break;
  case KIVO_LISTV_ICON_FOLDER:
    kivo_ui_fill_rect(x, y + 6, 24, 18, colour);
    kivo_ui_fill_rect(x, y + 2, 12, 6, colour);
    break;
  case KIVO_LISTV_ICON_FILE:
    kivo_ui_draw_rect(x + 4, y + 2, 16, 20, colour);
    kivo_ui_fill_rect(x + 4, y + 2, 7, 4, colour);
    break;
  default: break;
  }
}

// The trailing element of a row, left edge at x.
void listv_draw_right(const kivo_palette_t* pal, int x, int top, int s, int kind, int on,
                      uint32_t colour) {
  const int cy = top + s / 2;
  switch (kind) {
  case KIVO_LISTV_TRAIL_CHEVRON:
    kivo_gfx_line(x, cy - 6, x + 8, cy, 2, colour);
    kivo_gfx_line(x + 8, cy, x, cy + 6, 2, colour);
    break;
  case KIVO_LISTV_TRAIL_SWITCH: {
    const int tt = top + (s - 20) / 2;
    kivo_gfx_fill_round(x, tt, 36, 20, 10, on ? pal->primary : pal->on_surface_variant);
    kivo_gfx_fill_round(on ? x + 19 : x + 3, tt + 3, 14, 14, 7, on ? pal->on_primary : pal->surface);
    break;
  }
  case KIVO_LISTV_TRAIL_CHECK:
    kivo_gfx_line(x - 4, cy + 2, x + 1, cy + 7, 2, colour);
    kivo_gfx_line(x + 1, cy + 7, x + 9, cy - 6, 2, colour);
    break;
  case KIVO_LISTV_TRAIL_MORE:
    for (int k = 0; k < 3; ++k) kivo_ui_fill_rect(x, cy - 8 + 6 * k, 4, 4, colour);
    break;
  default: break;
  }
}

// Narrows the clip to a widget's rectangle for as long as it lives: a list
// paints nothing outside itself, whatever its rows hold.
struct clip_to {
  kivo_rect_t was{};
  explicit clip_to(const kivo_widget_t* w) {
    kivo_ui_get_clip(&was);
    const int64_t x0 = std::max<int64_t>(was.x, w->x), y0 = std::max<int64_t>(was.y, w->y);
    const int64_t x1 = std::min<int64_t>((int64_t)was.x + was.w, (int64_t)w->x + w->w);
    const int64_t y1 = std::min<int64_t>((int64_t)was.y + was.h, (int64_t)w->y + w->h);
    kivo_ui_set_clip((int)x0, (int)y0, x1 > x0 ? (int)(x1 - x0) : 0, y1 > y0 ? (int)(y1 - y0) : 0);
  }
  ~clip_to() { kivo_ui_set_clip(was.x, was.y, was.w, was.h); }
};

}  // namespace

// ---- Custom widget, layout, card --------------------------------------------

void draw_custom(kivo_widget_t* w, const kivo_palette_t* pal) {
  if (w->draw_cb) w->draw_cb(w, pal, w->user);
}

void draw_layout(kivo_widget_t* w) {
  const int n = std::clamp(w->child_count, 0, KIVO_WIDGET_MAX_CHILDREN);
  for (int i = 0; i < n; ++i)
    if (w->children[i]) kivo_widget_draw(w->children[i]);
}

void draw_card(kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const int r = widget_radius(w, static_cast<int>(pal->radius_lg));
  kivo_gfx_fill_round(w->x, w->y, w->w, w->h, r, widget_bg(w, pal->surface_container_low));
  if (w->has_opts && w->opts.border_color != 0 && w->opts.border_width > 0)
    kivo_ui_draw_rect_round(w->x, w->y, w->w, w->h, r, static_cast<uint32_t>(w->opts.border_color));
  if (w->flags & KIVO_STATE_SELECTED) kivo_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, pal->primary, 24);
  if (w->child_count > 0 && w->children[0]) kivo_widget_draw(w->children[0]);
  if (w->flags & KIVO_STATE_FOCUSED) kivo_ui_draw_rect_round(w->x, w->y, w->w, w->h, r, pal->primary);
  if (dis) kivo_gfx_fill_round_alpha(w->x, w->y, w->w, w->h, r, pal->on_surface, 90);
}

// ---- Bars -------------------------------------------------------------------

void draw_topappbar(kivo_widget_t* w, const kivo_palette_t* pal) {
  const int x = w->x, y = w->y, bw = w->w, bh = w->h;
  kivo_ui_fill_rect(x, y, bw, bh, pal->surface_container_high);
  const int cy = y + bh / 2;
  int tx = x + 16;
  if (w->back) {
    const int bx = x + 22;  // left-pointing chevron
    kivo_gfx_line(bx + 4, cy - 7, bx - 4, cy, 2, pal->on_surface);
    kivo_gfx_line(bx - 4, cy, bx + 4, cy + 7, 2, pal->on_surface);
    tx = x + 48;
  }
  if (w->label[0]) {
    const int tt = kivo_ui_text_height(static_cast<int>(pal->title_size));
    kivo_ui_text(tx, cy - tt / 2, w->label, static_cast<int>(pal->title_size), pal->on_surface);
  }
  // Actions right to left: the last one added is the rightmost.
  const int th = kivo_ui_text_height(body(pal));
  int edge = x + bw - 12;
  for (int i = item_count_of(w) - 1; i >= 0; --i) {
    const int aw = kivo_ui_text_width(w->items[i], body(pal)) + 12;
    edge -= aw;
    kivo_ui_text_center(edge + aw / 2, cy - th / 2, w->items[i], body(pal), pal->on_surface);
  }
  kivo_ui_fill_rect(x, y + bh - 1, bw, 1, pal->outline_variant);
}

void draw_navigationbar(kivo_widget_t* w, const kivo_palette_t* pal) {
  const int x = w->x, y = w->y, bw = w->w, bh = w->h;
  kivo_ui_fill_rect(x, y, bw, bh, pal->surface_container);
  const int n = item_count_of(w);
  if (n == 0) return;
  const int cw = bw / n;
  const int th = kivo_ui_text_height(body(pal));
  const int ly = y + (bh - th) / 2 + 12;
  for (int i = 0; i < n; ++i) {
    const int cx = x + i * cw;
    const bool sel = i == w->item_sel;
    if (sel) kivo_gfx_fill_round(cx + cw / 2 - 24, y + 8, 48, 22, 11, pal->secondary_container);
    kivo_ui_text_center(cx + cw / 2, ly, w->items[i], body(pal),
                        sel ? pal->on_secondary_container : pal->on_surface_variant);
  }
  kivo_ui_fill_rect(x, y, bw, 1, pal->outline_variant);
}

void draw_tabbar(kivo_widget_t* w, const kivo_palette_t* pal) {
  const int x = w->x, y = w->y, bw = w->w, bh = w->h;
  kivo_ui_fill_rect(x, y, bw, bh, pal->surface);
  const int n = item_count_of(w);
  if (n == 0) return;
  const int cw = bw / n;
  const int th = kivo_ui_text_height(body(pal));
  const int ly = y + (bh - th) / 2;
  for (int i = 0; i < n; ++i) {
    const int cx = x + i * cw;
    const bool sel = i == w->item_sel;
    kivo_ui_text_center(cx + cw / 2, ly, w->items[i], body(pal),
                        sel ? pal->primary : pal->on_surface_variant);
    if (sel) kivo_ui_fill_rect(cx, y + bh - 2, cw, 2, pal->primary);
  }
  // After the indicator, which then shows as one primary row above it.
  kivo_ui_fill_rect(x, y + bh - 1, bw, 1, pal->outline_variant);
}

// ---- Lists ------------------------------------------------------------------

void draw_list(kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const clip_to inside(w);
  const int x = w->x, y = w->y, lw = w->w, lh = w->h;
  const int S = w->item_size > 0 ? w->item_size : 44;
  const int E = w->horizontal ? lw : lh;
  const int s = shown_scroll(w, w->item_count, S, E);
  int first = std::max(s / S, 0);
  int end = static_cast<int>(std::min<int64_t>((static_cast<int64_t>(s) + E) / S + 1, w->item_count));
  const int th = kivo_ui_text_height(body(pal));
  if (!w->horizontal) {
    // Only the items that can reach the clip (a text reaches at most th
    // past its item): a repaint of a few rows costs those rows.
    kivo_rect_t c{};
    kivo_ui_get_clip(&c);
    const int64_t m = th + 4;
    first = static_cast<int>(std::max<int64_t>(first, (s + static_cast<int64_t>(c.y) - y - m) / S));
    end = static_cast<int>(
        std::min<int64_t>(end, (s + static_cast<int64_t>(c.y) + c.h - y + m) / S + 1));
  }

  for (int i = first; i < end; ++i) {
    char buf[64];
    std::memset(buf, 0, sizeof buf);
    if (!w->item_text_cb || !w->item_text_cb(i, buf, 64, w->user)) continue;
    buf[63] = '\0';
    // Within (-S, E], though i * S alone may not fit an int.
    const int p = static_cast<int>(static_cast<int64_t>(i) * S - s);
    const uint32_t colour = i == w->sel_index ? 0xFFFFFFu : pal->on_surface;
    if (!w->horizontal) {
      const int top = y + p;
      if (top >= y + lh) break;
      if (!(top + S > y)) continue;
      const int vtop = std::max(y, top), vbot = std::min(top + S, y + lh);
      if (i == w->sel_index) kivo_ui_fill_rect(x, vtop, lw, vbot - vtop, pal->primary);
      const int ty = top + (S - th) / 2;
      if (y <= ty && ty + th <= y + lh)
        gfx::draw_text_ellipsized(x + 16, ty, lw - 32, buf, body(pal), colour, KIVO_ALIGN_LEFT);
      const int sep = top + S - 1;
      if (vtop <= sep && sep < vbot) kivo_ui_fill_rect(x, sep, lw, 1, pal->on_surface_variant);
    } else {
      const int left = x + p;
      if (left >= x + lw) break;
      if (!(left + S > x)) continue;
      const int vleft = std::max(x, left), vright = std::min(left + S, x + lw);
      if (i == w->sel_index) kivo_ui_fill_rect(vleft, y, vright - vleft, lh, pal->primary);
      if (left >= x && left + S <= x + lw)
        gfx::draw_text_ellipsized(left + 4, y + (lh - th) / 2, S - 8, buf, body(pal), colour,
                                  KIVO_ALIGN_CENTER);
      const int sep = left + S - 1;
      if (vleft <= sep && sep < vright) kivo_ui_fill_rect(sep, y, 1, lh, pal->on_surface_variant);
    }
  }
  if (dis) kivo_ui_fill_rect_alpha(x, y, lw, lh, pal->on_surface, 90);
}

namespace {

int listview_size(const kivo_widget_t* w) { return w->item_size > 0 ? w->item_size : 56; }

// The rows of w that meet the band [b0, b1) of screen rows, with fills and
// the disabled veil cut to the band. Which text shows still depends on the
// list's own edges only, so a band drawn alone matches a whole repaint there.
void draw_listview_band(kivo_widget_t* w, const kivo_palette_t* pal, int dis, int b0, int b1) {
  const int x = w->x, y = w->y, lw = w->w, lh = w->h;
  const int S = listview_size(w);
  const int s = shown_scroll(w, w->item_count, S, lh);
  b0 = std::max(b0, y);
  b1 = std::min(b1, y + lh);
  if (b0 >= b1) return;
  const int first = static_cast<int>(std::max<int64_t>(0, (static_cast<int64_t>(s) + (b0 - y)) / S));
  const int end = static_cast<int>(
      std::min<int64_t>(w->item_count, (static_cast<int64_t>(s) + (b1 - y)) / S + 1));
  const int th = kivo_ui_text_height(body(pal));
  const int text_w = std::max(2 * lw / 3 - 72, 8);
  const int third = x + 2 * lw / 3;

  for (int i = first; i < end; ++i) {
    kivo_listview_row_t row;
    std::memset(&row, 0, sizeof row);
    if (!w->row_cb || !w->row_cb(i, &row, w->user)) continue;
    const int top = y + static_cast<int>(static_cast<int64_t>(i) * S - s);
    if (top >= b1) break;
    if (!(top + S > b0)) continue;
    const int vtop = std::max(b0, top), vbot = std::min(top + S, b1);

    const bool sel = i == w->sel_index;
    uint32_t title_c = pal->on_surface, sub_c = pal->on_surface_variant;
    if (sel) {
      title_c = sub_c = pal->on_primary_container;
      kivo_ui_fill_rect(x, vtop, lw, vbot - vtop, pal->primary_container);
    }

    const uint32_t icon_c = sel                                       ? pal->on_primary_container
                            : row.icon_kind == KIVO_LISTV_ICON_FOLDER ? pal->primary
                                                                      : pal->on_surface_variant;
    const int iy = top + (S - 24) / 2;
    if (iy + 24 >= y && iy < y + lh) listv_draw_icon(x + 16, iy, row.icon_kind, row.icon, icon_c);

    auto inside = [&](int ty) { return y <= ty && ty + th <= y + lh; };
    if (row.subtitle && row.subtitle[0]) {
      const int t1 = top + (S - 2 * th - 2) / 2;
      const int t2 = t1 + th + 2;
      if (inside(t1)) listv_text_trunc(x + 56, t1, row.title, text_w, body(pal), title_c);
      if (inside(t2)) listv_text_trunc(x + 56, t2, row.subtitle, text_w, body(pal), sub_c);
    } else {
      const int t1 = top + (S - th) / 2;
      if (inside(t1)) listv_text_trunc(x + 56, t1, row.title, text_w, body(pal), title_c);
    }

    if (row.trailing != 0 && x + lw - 40 >= third)
      listv_draw_right(pal, x + lw - 40, top, S, row.trailing, row.trailing_on, sub_c);

    const int sep = top + S - 1;
    if (vtop <= sep && sep < vbot) kivo_ui_fill_rect(x, sep, lw, 1, pal->outline_variant);
    if (!row.enabled) kivo_ui_fill_rect_alpha(x, vtop, lw, vbot - vtop, pal->on_surface, 90);
  }
  if (dis) kivo_ui_fill_rect_alpha(x, b0, lw, b1 - b0, pal->on_surface, 90);
}

}  // namespace

// In an order that reads each row before it is overwritten.
void shift_pixels(const kivo_widget_t* w, bool horiz, int d) {
  uint8_t* buf = kivo_ui_back_buf();
  const int pitch = kivo_ui_back_buf_pitch(), px = kivo_ui_back_buf_bpp() / 8;
  uint8_t* base = buf + static_cast<size_t>(w->y) * pitch + static_cast<size_t>(w->x) * px;
  if (horiz) {
    const size_t bytes = static_cast<size_t>(w->w - std::abs(d)) * px;
    const size_t by = static_cast<size_t>(std::abs(d)) * px;
    for (int r = 0; r < w->h; ++r) {
      uint8_t* row = base + static_cast<size_t>(r) * pitch;
      if (d > 0)
        std::memmove(row, row + by, bytes);
      else
        std::memmove(row + by, row, bytes);
    }
    return;
  }
  const size_t bytes = static_cast<size_t>(w->w) * px;
  const int n = w->h - std::abs(d);
  if (bytes == static_cast<size_t>(pitch)) {
    // Whole rows: one block.
    const size_t by = static_cast<size_t>(std::abs(d)) * pitch;
    if (d > 0)
      std::memmove(base, base + by, static_cast<size_t>(n) * pitch);
    else
      std::memmove(base + by, base, static_cast<size_t>(n) * pitch);
    return;
  }
  if (d > 0) {
    for (int r = 0; r < n; ++r)
      std::memmove(base + static_cast<size_t>(r) * pitch, base + static_cast<size_t>(r + d) * pitch,
                   bytes);
  } else {
    for (int r = n - 1; r >= 0; --r)
      std::memmove(base + static_cast<size_t>(r - d) * pitch, base + static_cast<size_t>(r) * pitch,
                   bytes);
  }
}

namespace {

// Where a moved list's look depends on its place: a text is drawn only when
// it lies wholly inside the list. An item's texts, as offsets from its start
// along the axis (and lengths), for each layout the kind may use.
struct text_boxes {
  int n = 0;
  int off[3], len[3];
  void add(int o, int l) {
    off[n] = o;
    len[n++] = l;
  }
};

// The list's geometry along its axis: item size, extent, clamped scroll.
struct axis {
  bool horiz;
  int S, E, s;
};

axis axis_of(const kivo_widget_t* w) {
  axis a{};
  a.horiz = w->kind == KIVO_WIDGET_LIST && w->horizontal;
  a.S = w->kind == KIVO_WIDGET_LIST ? (w->item_size > 0 ? w->item_size : 44) : listview_size(w);
  a.E = a.horiz ? w->w : w->h;
  a.s = shown_scroll(w, w->item_count, a.S, a.E);
  return a;
}

// The part [lo, hi) of an item at p (list coordinates) whose look follows
// whether it sits wholly inside [0, E); empty when moving it changes
// nothing. Lazy rows show an item's text only when the whole item is inside.
bool item_changes(const kivo_widget_t* w, const axis& a, const text_boxes& tb, int64_t i, int64_t p_old,
                  int64_t p_new, int64_t* lo, int64_t* hi) {
  auto inside = [&](int64_t a0, int64_t len) { return a0 >= 0 && a0 + len <= a.E; };
  if (a.horiz) {
    if (inside(p_old, a.S) == inside(p_new, a.S)) return false;
    // The text is centred on the item and may be wider than it.
    char buf[64];
    std::memset(buf, 0, sizeof buf);
    int tw = 0;
    if (w->item_text_cb && w->item_text_cb(static_cast<int>(i), buf, 64, w->user)) {
      buf[63] = '\0';
      tw = kivo_ui_text_width(buf, body(kivo_theme_get()));
    }
    *lo = std::min<int64_t>(p_new, p_new + a.S / 2 - tw / 2 - 1);
    *hi = std::max<int64_t>(p_new + a.S, p_new + a.S / 2 + tw / 2 + 2);
    return true;
  }
  // Only the texts differ: the rest of the item looks the same wherever it
  // lies, cut by the list's edges as the moved pixels already are.
  bool changed = false;
  *lo = INT64_MAX;
  *hi = INT64_MIN;
  for (int k = 0; k < tb.n; ++k) {
    if (inside(p_old + tb.off[k], tb.len[k]) == inside(p_new + tb.off[k], tb.len[k])) continue;
    changed = true;
    *lo = std::min<int64_t>(*lo, p_new + tb.off[k]);
    *hi = std::max<int64_t>(*hi, p_new + tb.off[k] + tb.len[k]);
  }
  return changed;
}

}  // namespace

void draw_listview(kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const clip_to inside(w);
  // The rows that can reach the clip: a row's icon, trailing element and
  // texts reach at most 24 px or a text's height past it.
  kivo_rect_t c{};
  kivo_ui_get_clip(&c);
  const int64_t m = std::max(kivo_ui_text_height(body(pal)), 24) + 4;
  const int64_t b0 = std::max<int64_t>(w->y, c.y - m);
  const int64_t b1 = std::min<int64_t>((int64_t)w->y + w->h, (int64_t)c.y + c.h + m);
  if (b0 < b1) draw_listview_band(w, pal, dis, static_cast<int>(b0), static_cast<int>(b1));
}

void list_drawn(kivo_widget_t* w) {
  w->drawn_scroll = axis_of(w).s;
  w->drawn_stamp = gfx::draw_stamp();
  w->drawn_valid = 1;
}

bool list_move_repaint(kivo_widget_t* w, uint32_t bg) {
  if (!w || (w->kind != KIVO_WIDGET_LIST && w->kind != KIVO_WIDGET_LISTVIEW) || !w->drawn_valid)
    return false;
  if (w->drawn_stamp != gfx::draw_stamp() || !kivo_ui_back_buf()) return false;
  const int x = w->x, y = w->y, lw = w->w, lh = w->h;
  if (x < 0 || y < 0 || lw <= 0 || lh <= 0 || lw > kivo_ui_width() - x || lh > kivo_ui_height() - y)
    return false;
  const axis a = axis_of(w);
  if (a.S > (1 << 20)) return false;
  const int64_t d = static_cast<int64_t>(a.s) - w->drawn_scroll;
  if (d == 0 || d >= a.E || d <= -a.E) return false;
  shift_pixels(w, a.horiz, static_cast<int>(d));

  // The bands to draw again, in list coordinates: the strip the move
  // uncovered, and every item whose texts come or go because of it.
  const int th = kivo_ui_text_height(body(kivo_theme_get()));
  text_boxes tb;
  if (w->kind == KIVO_WIDGET_LIST) {
    tb.add((a.S - th) / 2, th);
  } else {
    const int t1 = (a.S - 2 * th - 2) / 2;
    tb.add(t1, th);
    tb.add(t1 + th + 2, th);
    tb.add((a.S - th) / 2, th);
  }
  constexpr int kMaxBands = 16;
  int64_t lo[kMaxBands], hi[kMaxBands];
  int nb = 0;
  if (d > 0) {
    lo[nb] = a.E - d;
    hi[nb++] = a.E;
  } else {
    lo[nb] = 0;
    hi[nb++] = -d;
  }
  // Texts reach at most th past an item's ends; a changed item straddles an
  // edge at its old or new place.
  const int64_t reach = a.S + 2 * static_cast<int64_t>(th) + 8;
  const int64_t s_new = a.s, s_old = w->drawn_scroll;
  for (const int64_t edge : {int64_t{0}, static_cast<int64_t>(a.E)})
    for (const int64_t sc : {s_old, s_new}) {
      const int64_t i0 = std::max<int64_t>(0, (sc + edge - reach) / a.S - 1);
      const int64_t i1 = std::min<int64_t>(w->item_count - 1, (sc + edge + reach) / a.S + 1);
      for (int64_t i = i0; i <= i1 && nb < kMaxBands; ++i) {
        int64_t l, h;
        if (!item_changes(w, a, tb, i, i * a.S - s_old, i * a.S - s_new, &l, &h)) continue;
        lo[nb] = l;
        hi[nb++] = h;
      }
    }
  if (nb >= kMaxBands) {  // more than a few changed: draw the whole list
    lo[0] = 0;
    hi[0] = a.E;
    nb = 1;
  }
  // Ascending and merged, cut to the list.
  for (int i = 1; i < nb; ++i)
    for (int j = i; j > 0 && lo[j] < lo[j - 1]; --j) {
      std::swap(lo[j], lo[j - 1]);
      std::swap(hi[j], hi[j - 1]);
    }
  int m = 0;
  for (int i = 0; i < nb; ++i) {
    const int64_t l = std::max<int64_t>(lo[i], 0), h = std::min<int64_t>(hi[i], a.E);
    if (l >= h) continue;
    if (m > 0 && l <= hi[m - 1]) {
      hi[m - 1] = std::max(hi[m - 1], h);
    } else {
      lo[m] = l;
      hi[m++] = h;
    }
  }

  // Each band: cleared and the list drawn into it alone, as a full repaint
  // draws it there.
  kivo_rect_t was{};
  kivo_ui_get_clip(&was);
  for (int i = 0; i < m; ++i) {
    const int b0 = static_cast<int>(lo[i]), b1 = static_cast<int>(hi[i]);
    const kivo_rect_t r = a.horiz ? kivo_rect_t{x + b0, y, b1 - b0, lh}
                                  : kivo_rect_t{x, y + b0, lw, b1 - b0};
    kivo_ui_set_clip(r.x, r.y, r.w, r.h);
    kivo_ui_fill_rect(r.x, r.y, r.w, r.h, bg);
    kivo_widget_draw(w);
  }
  kivo_ui_set_clip(was.x, was.y, was.w, was.h);
  return true;
}

}  // namespace kivo::widget
