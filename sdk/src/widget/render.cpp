// Widget rendering, part one: kivo_widget_draw, the one entry point that
// paints any widget with the current palette, and the single controls
// (buttons, floating action button, slider, switch, checkbox, radio, text
// field, progress indicators, badge, divider, spacer). Containers, bars and
// lists are in widget/render_lists.cpp.
//
// Drawing writes pixels and dirty areas only; it never presents and never
// changes the widget. Calls: gfx primitives and text, theme (palette), input
// (live touch state, for the button's press look), the widget module's
// colour and option helpers. Reads no environment variables or files.
//
// Sections: Buttons; Value controls; Progress, badge, divider.

#include <algorithm>
#include <cstdio>

#include "gfx/internal.h"
#include "widget/internal.h"

namespace kivo::widget {
namespace {

int body(const kivo_palette_t* pal) { return static_cast<int>(pal->body_size); }

bool has_custom_bg(const kivo_widget_t* w) { return w->has_opts && w->opts.bg_color != 0; }

// ---- Buttons ----------------------------------------------------------------

void draw_button(const kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const int x = w->x, y = w->y, bw = w->w, bh = w->h;

  const int tx = kivo_input_touch_x(), ty = kivo_input_touch_y();
  const bool touching = kivo_input_touch_down() && x <= tx && tx < x + bw && y <= ty && ty < y + bh;
  const bool pressed = !dis && ((w->flags & KIVO_STATE_PRESSED) || touching);
  const bool held = !dis && touching &&
                    kivo_input_touch_hold_ms() >= static_cast<uint32_t>(kivo_ui_long_press_ms());

  const int v = (w->variant >= 0 && w->variant <= 4) ? w->variant : KIVO_BTN_FILLED;
  bool filled = true;
  uint32_t bg = 0, fg = 0, border = 0;
  bool has_border = false;  // the variant's own border

  if ((w->flags & KIVO_STATE_SELECTED) && !has_custom_bg(w)) {
    bg = pal->primary_container;
    fg = pal->on_primary_container;
  } else {
    switch (v) {
    case KIVO_BTN_TONAL:
      bg = pal->secondary_container;
      fg = pal->on_secondary_container;
      break;
    case KIVO_BTN_OUTLINED:
      filled = false;
      fg = pal->primary;
      border = pal->outline;
      has_border = true;
      break;
    case KIVO_BTN_TEXT:
      filled = false;
      fg = pal->primary;
      break;
    case KIVO_BTN_ELEVATED:
      bg = pal->surface_container_low;
      fg = pal->primary;
      border = pal->outline_variant;
      has_border = true;
      break;
    default:
      bg = pal->primary;
      fg = pal->on_primary;
      break;
    }
  }
  if (has_custom_bg(w)) {
    bg = static_cast<uint32_t>(w->opts.bg_color);
    filled = true;
  }
  fg = widget_fg(w, fg);

  const int r = widget_radius(w, 10);
  if (filled) {
    uint32_t c = held ? state_tint(bg, pal, 24) : pressed ? state_tint(bg, pal, 12) : bg;
    kivo_gfx_fill_round(x, y, bw, bh, r, c);
  } else if (pressed) {
    kivo_ui_fill_rect_alpha(x, y, bw, bh, pal->primary, 12);
  }

  const int size = w->text_size > 0 ? w->text_size : body(pal);
  const int th = kivo_ui_text_height(size);
  // The padding option may be any positive int: the row in 64 bits, held
  // at the end of the int range (far off the surface either way).
  const int64_t p = widget_pady(w);
  const int64_t ly = y + p + (bh - 2 * p - th) / 2;
  int cx = x + bw / 2;
  if (w->img && w->img->w > 0 && w->img->h > 0) {
    // The icon at natural size, at most the height less 8 px, then the label.
    int side = bh - 8;
    if (w->img->w < side && w->img->h < side) side = w->img->w > w->img->h ? w->img->w : w->img->h;
    const int tw = w->label[0] ? kivo_ui_text_width(w->label, size) : 0;
    const int gap = tw > 0 ? 8 : 0;
    const int left = x + (bw - side - gap - tw) / 2;
    draw_fitted(w->img, KIVO_FIT_CONTAIN, left, y + (bh - side) / 2, side, side, 255);
    cx = left + side + gap + tw / 2;
  }
  const int label_y = static_cast<int>(std::clamp<int64_t>(ly, INT32_MIN, INT32_MAX));
  if (w->img && w->img->w > 0 && w->img->h > 0)
    kivo_ui_text_center(cx, label_y, w->label, size, fg);
  else
    gfx::draw_text_ellipsized(x + 2, label_y, bw - 4, w->label, size, fg, KIVO_ALIGN_CENTER);

  const bool opt_border = w->has_opts && w->opts.border_color != 0;
  if (opt_border) border = static_cast<uint32_t>(w->opts.border_color);
  if ((opt_border && w->opts.border_width >= 1) || has_border)
    kivo_ui_draw_rect_round(x, y, bw, bh, r, border);

  if (w->flags & KIVO_STATE_FOCUSED) kivo_ui_draw_rect_round(x, y, bw, bh, r, pal->primary);
  if (dis) kivo_gfx_fill_round_alpha(x, y, bw, bh, r, pal->on_surface, 90);
}

void draw_fab(const kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const int r = widget_radius(w, w->w / 2);
  uint32_t bg = widget_bg(w, pal->primary_container);
  if (w->flags & KIVO_STATE_PRESSED) bg = state_tint(bg, pal, 12);
  kivo_gfx_fill_round(w->x, w->y, w->w, w->h, r, bg);
  const int th = kivo_ui_text_height(body(pal));
  gfx::draw_text_ellipsized(w->x + 2, w->y + (w->h - th) / 2, w->w - 4, w->label, body(pal),
                            widget_fg(w, pal->on_primary_container), KIVO_ALIGN_CENTER);
  if (w->flags & KIVO_STATE_FOCUSED) kivo_ui_draw_rect_round(w->x, w->y, w->w, w->h, r, pal->primary);
  if (dis) kivo_gfx_fill_round_alpha(w->x, w->y, w->w, w->h, r, pal->on_surface, 90);
}

// ---- Value controls ---------------------------------------------------------

void square_veil(const kivo_widget_t* w, const kivo_palette_t* pal) {
  kivo_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, pal->on_surface, 90);
}

void draw_slider(const kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const int ty = w->y + w->h / 2 - 3;
  kivo_ui_fill_rect(w->x, ty, w->w, 6, pal->on_surface_variant);
  int f = 0;
  if (w->slider_max != w->slider_min) {
    // Wide intermediate so large ranges cannot overflow; same truncation.
    f = static_cast<int>((static_cast<int64_t>(w->slider_val) - w->slider_min) * w->w /
                         (static_cast<int64_t>(w->slider_max) - w->slider_min));
  }
  if (f > 0) kivo_ui_fill_rect(w->x, ty, f, 6, pal->primary);
  const int cx = w->x + f, cy = w->y + w->h / 2;
  kivo_gfx_fill_round(cx - 10, cy - 10, 20, 20, 10, pal->on_surface);
  if (dis) square_veil(w, pal);
}

void draw_switch(const kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const int x = w->x, y = w->y, sw = w->w, sh = w->h;
  kivo_gfx_fill_round(x, y, sw, sh, sh / 2, w->switch_on ? pal->primary : pal->on_surface_variant);
  const int d = sh / 2 - 3;
  const int tx = w->switch_on ? x + sw - 2 * d - 3 : x + 3;
  kivo_gfx_fill_round(tx, y + 3, 2 * d, 2 * d, d, 0xFFFFFF);
  if (dis) kivo_gfx_fill_round_alpha(x, y, sw, sh, sh / 2, pal->on_surface, 90);
}

void draw_checkbox(const kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const int x = w->x, y = w->y, s = w->w;
  const int r = widget_radius(w, 4);
  if (w->flags & KIVO_STATE_SELECTED) {
    kivo_gfx_fill_round(x, y, s, s, r, pal->primary);
    // Tick offsets are fixed for the 34-px box.
    kivo_gfx_line(x + 9, y + 17, x + 15, y + 23, 3, pal->on_primary);
    kivo_gfx_line(x + 15, y + 23, x + 25, y + 11, 3, pal->on_primary);
  } else {
    kivo_ui_draw_rect_round(x, y, s, s, r, pal->outline);
  }
  if (w->flags & KIVO_STATE_FOCUSED) kivo_ui_draw_rect_round(x, y, s, s, r, pal->primary);
  if (dis) kivo_gfx_fill_round_alpha(x, y, s, s, r, pal->on_surface, 90);
}

void draw_radio(const kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const int cx = w->x + w->w / 2, cy = w->y + w->h / 2;
  const bool sel = w->flags & KIVO_STATE_SELECTED;
  kivo_gfx_ring_arc(cx, cy, 12, 2, 0, 360, sel ? pal->primary : pal->outline);
  if (sel) kivo_gfx_fill_circle(cx, cy, 6, pal->primary);
  if (dis) kivo_gfx_fill_round_alpha(w->x, w->y, w->w, w->h, w->w / 2, pal->on_surface, 90);
}

void draw_textfield(const kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const int x = w->x, y = w->y, fw = w->w, fh = w->h;
  const int r = widget_radius(w, 8);
  const bool focused = w->flags & KIVO_STATE_FOCUSED;
  kivo_gfx_fill_round(x, y, fw, fh, r, pal->surface_container_lowest);
  if (focused)
    kivo_ui_draw_rect_round(x, y, fw, fh, r, pal->primary);
  else
    kivo_ui_draw_rect_round(x + 1, y + 1, fw - 2, fh - 2, std::max(r - 1, 0), pal->outline);

  const bool has_text = w->text && w->text[0];
  const char* shown = has_text ? w->text : w->placeholder;
  const uint32_t colour = has_text ? pal->on_surface : pal->on_surface_variant;
  const int th = kivo_ui_text_height(body(pal));
  const int ty = y + (fh - th) / 2;
  if (shown[0]) kivo_ui_text(x + 12, ty, shown, body(pal), colour);
  if (focused && has_text)
    kivo_ui_fill_rect(x + 12 + kivo_ui_text_width(w->text, body(pal)), ty, 2, th, pal->primary);
  if (dis) kivo_gfx_fill_round_alpha(x, y, fw, fh, r, pal->on_surface, 90);
}

// ---- Progress, badge, divider -----------------------------------------------

void draw_progress(const kivo_widget_t* w, const kivo_palette_t* pal, int dis) {
  const bool indeterminate = w->level < 0;
  if (w->variant == 1) {
    const int cx = w->x + w->w / 2, cy = w->y + w->h / 2;
    const int rr = w->w / 2 - 3;
    if (rr < 1) return;
    kivo_gfx_ring_arc(cx, cy, rr, 4, 0, 360, pal->surface_variant);
    if (indeterminate) {
      // A quarter arc turning one degree every 30 ms.
      const int a = static_cast<int>((kivo_ui_time_ms() / 30) % 360);
      kivo_gfx_ring_arc(cx, cy, rr, 4, a - 90, 90, pal->primary);
    } else if (w->level > 0) {
      const int sweep = w->level * 360 / 100;
      if (sweep > 0) kivo_gfx_ring_arc(cx, cy, rr, 4, -90, sweep, pal->primary);
    }
  } else {
    const int t = w->h >= 1 ? w->h : 4;
    const int ty = w->y + w->h / 2 - t / 2;
    kivo_ui_fill_rect(w->x, ty, w->w, t, pal->surface_variant);
    if (indeterminate) {
      // A w/3 segment sweeping from L px left of the track, 1 px per 12 ms.
      const int len = w->w / 3;
      const int period = w->w + len;
      if (period > 0) {
        const int p = static_cast<int>((kivo_ui_time_ms() / 12) % static_cast<uint64_t>(period)) - len;
        kivo_ui_fill_rect(w->x + p, ty, len, t, pal->primary);
      }
    } else if (w->level > 0) {
      const int f = static_cast<int>(static_cast<int64_t>(w->level) * w->w / 100);
      if (f > 0) kivo_ui_fill_rect(w->x, ty, f, t, pal->primary);
    }
  }
  if (dis) square_veil(w, pal);
}

void draw_badge(const kivo_widget_t* w, const kivo_palette_t* pal) {
  if (w->level < 0) return;
  if (w->level == 0) {
    kivo_gfx_fill_circle(w->x, w->y, 5, pal->error);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", w->level);
  const int pw = std::max(kivo_ui_text_width(text, body(pal)) + 12, 18);
  kivo_gfx_fill_round(w->x - pw / 2, w->y - 11, pw, 22, 11, pal->error);
  const int th = kivo_ui_text_height(body(pal));
  kivo_ui_text_center(w->x, w->y - th / 2, text, body(pal), pal->on_error);
}

void draw_divider(const kivo_widget_t* w, const kivo_palette_t* pal) {
  const uint32_t c = widget_bg(w, pal->outline_variant);
  if (w->variant == 1)
    kivo_ui_fill_rect(w->x, w->y, 1, w->h, c);
  else
    kivo_ui_fill_rect(w->x, w->y, w->w, 1, c);
}

// Geometry the drawing arithmetic takes without overflow: every sum of a
// coordinate, a size, an item size and the fixed offsets of the kinds stays
// inside the int range. A widget reaching past it (more than half a billion
// pixels away or across) cannot be drawn exactly and is not drawn at all.
constexpr int kDrawableMax = 1 << 29;

bool drawable(const kivo_widget_t* w) {
  auto in = [](int v) { return v >= -kDrawableMax && v <= kDrawableMax; };
  return in(w->x) && in(w->y) && in(w->w) && in(w->h) && in(w->item_size);
}

}  // namespace

// A badge is placed by its centre and grows with its count: the box it
// paints, for the registry.
void badge_paint_box(const kivo_widget_t* w, int32_t out[4]) {
  const kivo_palette_t* pal = kivo_theme_get();
  int64_t x0 = (int64_t)w->x - 12, y0 = (int64_t)w->y - 12, x1 = (int64_t)w->x + 12,
          y1 = (int64_t)w->y + 12;
  if (w->level > 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", w->level);
    const int tw = kivo_ui_text_width(text, body(pal)), th = kivo_ui_text_height(body(pal));
    const int pw = std::max(tw + 12, 18);
    x0 = std::min<int64_t>(x0, (int64_t)w->x - pw / 2 - tw / 2);
    x1 = std::max<int64_t>(x1, (int64_t)w->x + pw / 2 + tw / 2 + 1);
    y0 = std::min<int64_t>(y0, (int64_t)w->y - th / 2 - 11);
    y1 = std::max<int64_t>(y1, (int64_t)w->y + th + 11);
  }
  x0 = std::clamp<int64_t>(x0, INT32_MIN, INT32_MAX);
  y0 = std::clamp<int64_t>(y0, INT32_MIN, INT32_MAX);
  out[0] = (int32_t)x0;
  out[1] = (int32_t)y0;
  out[2] = (int32_t)std::min<int64_t>(x1 - x0, INT32_MAX);
  out[3] = (int32_t)std::min<int64_t>(y1 - y0, INT32_MAX);
}

}  // namespace kivo::widget

extern "C" void kivo_widget_draw(kivo_widget_t* w) {
  using namespace kivo::widget;
  if (!w) return;
  // Layouts only draw their children, each checked here; custom widgets
  // draw through the application.
  if (w->kind != KIVO_WIDGET_LAYOUT && w->kind != KIVO_WIDGET_CUSTOM && !drawable(w)) return;
  const kivo_palette_t* pal = kivo_theme_get();
  const int dis = widget_disabled(w);
  switch (w->kind) {
  case KIVO_WIDGET_BTN: draw_button(w, pal, dis); break;
  case KIVO_WIDGET_SLIDER: draw_slider(w, pal, dis); break;
  case KIVO_WIDGET_SWITCH: draw_switch(w, pal, dis); break;
  case KIVO_WIDGET_LIST: draw_list(w, pal, dis); break;
  case KIVO_WIDGET_CUSTOM: draw_custom(w, pal); break;
  case KIVO_WIDGET_LAYOUT: draw_layout(w); break;
  case KIVO_WIDGET_SPACER: break;
  case KIVO_WIDGET_TEXTFIELD: draw_textfield(w, pal, dis); break;
  case KIVO_WIDGET_CARD: draw_card(w, pal, dis); break;
  case KIVO_WIDGET_DIVIDER: draw_divider(w, pal); break;
  case KIVO_WIDGET_BADGE: draw_badge(w, pal); break;
  case KIVO_WIDGET_CHECKBOX: draw_checkbox(w, pal, dis); break;
  case KIVO_WIDGET_RADIO: draw_radio(w, pal, dis); break;
  case KIVO_WIDGET_PROGRESS: draw_progress(w, pal, dis); break;
  case KIVO_WIDGET_TOPAPPBAR: draw_topappbar(w, pal); break;
  case KIVO_WIDGET_NAVIGATIONBAR: draw_navigationbar(w, pal); break;
  case KIVO_WIDGET_TABBAR: draw_tabbar(w, pal); break;
  case KIVO_WIDGET_FAB: draw_fab(w, pal, dis); break;
  case KIVO_WIDGET_LISTVIEW: draw_listview(w, pal, dis); break;
  case KIVO_WIDGET_LABEL: draw_label(w, pal); break;
  case KIVO_WIDGET_IMAGE: draw_image(w); break;
  case KIVO_WIDGET_SCROLL: break;  // its children are drawn as widgets of their own
  default: break;
  }
}
