// Widget rendering, part three: labels (one line centred vertically, or
// wrapped onto their lines through the text box; cut with an ellipsis when
// the text does not fit) and images fitted into their rectangle, cut to it.
//
// Calls: gfx text and the scaled-row blit, the theme (palette). Draws into
// the back buffer only; allocates nothing.
#include <cstdint>
#include <cstring>

#include "gfx/internal.h"
#include "widget/internal.h"

namespace kivo::widget {

void draw_label(kivo_widget_t* w, const kivo_palette_t* pal) {
  const int size = w->text_size > 0 ? w->text_size : static_cast<int>(pal->body_size);
  const uint32_t colour = w->has_color ? w->text_color : widget_fg(w, pal->on_surface);
  if (w->lines > 1) {
    // Wrapped from the top by the text box, which breaks CJK text too.
    kivo_ui_text_box(w->x, w->y, w->w, w->h, w->label, size, colour, w->align, w->lines);
    return;
  }
  const int64_t y = w->y + ((int64_t)w->h - kivo_ui_text_height(size)) / 2;
  if (y < INT32_MIN || y > INT32_MAX) return;
  gfx::draw_text_ellipsized(w->x, static_cast<int>(y), w->w, w->label, size, colour, w->align);
}

void draw_fitted(const kivo_img_t* img, int fit, int bx, int by, int bw, int bh, int alpha) {
  if (!img || !img->pixels || img->w <= 0 || img->h <= 0 || bw <= 0 || bh <= 0) return;
  const int64_t iw = img->w, ih = img->h;
  // The box the whole image is drawn into, before the cut to the rectangle.
  int64_t dw = iw, dh = ih;
  if (fit == KIVO_FIT_STRETCH) {
    dw = bw;
    dh = bh;
  } else if (fit == KIVO_FIT_CONTAIN || fit == KIVO_FIT_COVER) {
    const bool wider = iw * bh > ih * bw;  // than the rectangle
    if (wider == (fit == KIVO_FIT_CONTAIN)) {
      dw = bw;
      dh = ih * bw / iw;
    } else {
      dh = bh;
      dw = iw * bh / ih;
    }
    if (dw < 1) dw = 1;
    if (dh < 1) dh = 1;
  }
  const int64_t dx = bx + (bw - dw) / 2, dy = by + (bh - dh) / 2;
  // The part of that box inside both the rectangle and the surface.
  int64_t x0 = dx > bx ? dx : bx, y0 = dy > by ? dy : by;
  int64_t x1 = dx + dw < (int64_t)bx + bw ? dx + dw : (int64_t)bx + bw;
  int64_t y1 = dy + dh < (int64_t)by + bh ? dy + dh : (int64_t)by + bh;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > kivo_ui_width()) x1 = kivo_ui_width();
  if (y1 > kivo_ui_height()) y1 = kivo_ui_height();
  if (x1 <= x0 || y1 <= y0 || !kivo_ui_back_buf()) return;
  constexpr int kChunk = 256;
  int32_t cols[kChunk];
  for (int64_t c0 = x0; c0 < x1; c0 += kChunk) {
    const int n = static_cast<int>(x1 - c0 < kChunk ? x1 - c0 : kChunk);
    for (int c = 0; c < n; ++c) cols[c] = static_cast<int32_t>((c0 + c - dx) * iw / dw);
    for (int64_t r = y0; r < y1; ++r) {
      const int64_t sy = (r - dy) * ih / dh;
      const uint8_t* row = img->pixels + static_cast<size_t>(sy) * static_cast<size_t>(iw) * 4u;
      gfx::blit_rgba_cols(static_cast<int>(c0), static_cast<int>(r), n, row, cols, alpha);
    }
  }
  kivo_gfx_mark_dirty(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                      static_cast<int>(y1 - y0));
}

void draw_image(kivo_widget_t* w) {
  draw_fitted(w->img, w->fit, w->x, w->y, w->w, w->h, widget_disabled(w) ? 97 : 255);
}

}  // namespace kivo::widget
