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

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/internal.h"
#include "scene/internal.h"
#include "widget/internal.h"

namespace kivo::widget {
namespace {

int body(const kivo_palette_t* pal) { return static_cast<int>(pal->body_size); }

int item_count_of(const kivo_widget_t* w) {
  return std::clamp(w->item_n, 0, KIVO_WIDGET_MAX_ITEMS);
}

// Largest scroll offset: max(0, count * S - E), without int overflow.
int max_scroll(int count, int size, int extent) {
  const int64_t m = static_cast<int64_t>(count) * size - extent;
  return m > 0 ? static_cast<int>(std::min<int64_t>(m, INT32_MAX)) : 0;
}

// ---------------------------------------------------------------------------
// List-view row parts

// Draws text at (x, y), shortened with "..." when wider than max_w: at most
// 124 bytes of the text are kept, cut by bytes.
void listv_text_trunc(int x, int y, const char* text, int max_w, int size, uint32_t colour) {
  if (!text) return;
  if (kivo_ui_text_width(text, size) <= max_w) {
    kivo_ui_text(x, y, text, size, colour);
    return;
  }
  const int ew = kivo_ui_text_width("...", size);
  char buf[128];
  int n = 0;
  while (n < 124 && text[n]) {
    buf[n] = text[n];
    buf[n + 1] = '\0';
    if (kivo_ui_text_width(buf, size) > max_w - ew) break;  // that byte is not kept
    ++n;
  }
  std::memcpy(buf + n, "...", 4);
  kivo_ui_text(x, y, buf, size, colour);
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

} // namespace

// ---------------------------------------------------------------------------
// Custom widget, layout, card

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
  if (w->flags & KIVO_STATE_SELECTED)
    kivo_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, pal->primary, 24);
  if (w->child_count > 0 && w->children[0]) kivo_widget_draw(w->children[0]);
  if (w->flags & KIVO_STATE_FOCUSED) kivo_ui_draw_rect_round(w->x, w->y, w->w, w->h, r, pal->primary);
  if (dis) kivo_gfx_fill_round_alpha(w->x, w->y, w->w, w->h, r, pal->on_surface, 90);
}

// ---------------------------------------------------------------------------
// Bars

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

// ---------------------------------------------------------------------------
// Lists

void draw_list(kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const int x = w->x, y = w->y, lw = w->w, lh = w->h;
  const int S = w->item_size > 0 ? w->item_size : 44;
  const int E = w->horizontal ? lw : lh;
  const int s = std::clamp(w->scroll, 0, max_scroll(w->item_count, S, E));
  const int first = std::max(s / S, 0);
  const int end = static_cast<int>(
      std::min<int64_t>((static_cast<int64_t>(s) + E) / S + 1, w->item_count));
  const int th = kivo_ui_text_height(body(pal));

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
      if (y <= ty && ty + th <= y + lh) kivo_ui_text(x + 16, ty, buf, body(pal), colour);
      const int sep = top + S - 1;
      if (vtop <= sep && sep < vbot) kivo_ui_fill_rect(x, sep, lw, 1, pal->on_surface_variant);
    } else {
      const int left = x + p;
      if (left >= x + lw) break;
      if (!(left + S > x)) continue;
      const int vleft = std::max(x, left), vright = std::min(left + S, x + lw);
      if (i == w->sel_index) kivo_ui_fill_rect(vleft, y, vright - vleft, lh, pal->primary);
      if (left >= x && left + S <= x + lw)
        kivo_ui_text_center(left + S / 2, y + (lh - th) / 2, buf, body(pal), colour);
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
  const int s = std::clamp(w->scroll, 0, max_scroll(w->item_count, S, lh));
  b0 = std::max(b0, y);
  b1 = std::min(b1, y + lh);
  if (b0 >= b1) return;
  const int first = static_cast<int>((static_cast<int64_t>(s) + (b0 - y)) / S);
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

    const uint32_t icon_c = sel ? pal->on_primary_container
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

// Moves the list's drawn rows by d screen rows (up for d > 0) in the back
// buffer, one memmove per row in an order that reads each row before it is
// overwritten.
void shift_rows(const kivo_widget_t* w, int d) {
  uint8_t* buf = kivo_ui_back_buf();
  const int pitch = kivo_ui_back_buf_pitch(), px = kivo_ui_back_buf_bpp() / 8;
  const size_t bytes = static_cast<size_t>(w->w) * px;
  uint8_t* base = buf + static_cast<size_t>(w->y) * pitch + static_cast<size_t>(w->x) * px;
  const int n = w->h - std::abs(d);
  if (d > 0) {
    for (int r = 0; r < n; ++r)
      std::memmove(base + static_cast<size_t>(r) * pitch, base + static_cast<size_t>(r + d) * pitch, bytes);
  } else {
    for (int r = n - 1; r >= 0; --r)
      std::memmove(base + static_cast<size_t>(r - d) * pitch, base + static_cast<size_t>(r) * pitch, bytes);
  }
}

} // namespace

void draw_listview(kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  draw_listview_band(w, pal, dis, w->y, w->y + w->h);
}

void listview_drawn(kivo_widget_t* w) {
  const int S = listview_size(w);
  w->drawn_scroll = std::clamp(w->scroll, 0, max_scroll(w->item_count, S, w->h));
  w->drawn_stamp = gfx::draw_stamp();
  w->drawn_valid = 1;
}

bool listview_shift_repaint(kivo_widget_t* w, uint32_t bg) {
  if (!w || w->kind != KIVO_WIDGET_LISTVIEW || !w->drawn_valid) return false;
  if (w->drawn_stamp != gfx::draw_stamp() || !kivo_ui_back_buf()) return false;
  const int x = w->x, y = w->y, lw = w->w, lh = w->h;
  if (x < 0 || y < 0 || lw <= 0 || lh <= 0 || lw > kivo_ui_width() - x || lh > kivo_ui_height() - y)
    return false;
  const kivo_palette_t* pal = kivo_theme_get();
  const int S = listview_size(w), th = kivo_ui_text_height(body(pal));
  // Row content must stay inside its row, so whole rows can be moved.
  if (S < 32 || S < 2 * th + 4 || S > (1 << 20)) return false;
  const int s = std::clamp(w->scroll, 0, max_scroll(w->item_count, S, lh));
  const int64_t d = static_cast<int64_t>(s) - w->drawn_scroll;
  if (d == 0 || d >= lh || d <= -lh) return false;
  shift_rows(w, static_cast<int>(d));

  // Repaint the rows that meet the uncovered strip, and the rows cut by
  // either edge: whether their text shows depends on where they now sit.
  const int64_t s64 = s;
  auto row_top = [&](int64_t off) { return y + (off / S) * S - s64; };
  int64_t a0 = y, a1 = y, b0 = y + lh, b1 = y + lh;
  if (d > 0) {
    b0 = std::max<int64_t>(y, row_top(s64 + lh - d));
    if (s64 % S) a1 = y + S - s64 % S;
  } else {
    a1 = row_top(s64 - d - 1) + S;
    if ((s64 + lh) % S) b0 = std::max<int64_t>(y, row_top(s64 + lh - 1));
  }
  a1 = std::min<int64_t>(a1, y + lh);
  const int dis = widget_disabled(w);
  if (a1 > a0) {
    kivo_ui_fill_rect(x, y, lw, static_cast<int>(a1 - a0), bg);
    draw_listview_band(w, pal, dis, y, static_cast<int>(a1));
  }
  if (b1 > b0) {
    kivo_ui_fill_rect(x, static_cast<int>(b0), lw, static_cast<int>(b1 - b0), bg);
    draw_listview_band(w, pal, dis, static_cast<int>(b0), y + lh);
  }
  return true;
}

} // namespace kivo::widget
