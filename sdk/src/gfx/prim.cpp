// Graphics core, primitives: clear, rectangles (opaque and blended), rounded
// rectangles and outlines, discs, the status-bar icon blit and the RGBA
// image blit, into the back buffer at 16 or 32 bpp (lines, rings and arcs:
// gfx/lines.cpp; the span kernels and painters:
// gfx/span.h).
//
// Every shape is decided by an integer per-pixel rule (rr_inside, the disc
// distance test). The fills do not test pixel by pixel: each row's span is
// derived from the rule (an integer square root walked from row to row),
// clipped once, and filled with a straight loop. No allocation.
//
// Calls: the dirty set (dirty_add, dirty_full) and the icon masks
// (sb_icon_mask). Reads no files or environment.
//
// Sections: Rounded shapes; Public API.
#include "gfx/span.h"

namespace kivo::gfx {

namespace {

// ---- Rounded shapes ---------------------------------------------------------

// A rounded rectangle prepared for row spans; the same geometry as rr_inside.
struct rr_shape {
  int64_t x, y, w, h, r;
  bool plain;
  int64_t lcx, rcx, tcy, bcy;
  root_walk root;

  rr_shape(int64_t x_, int64_t y_, int64_t w_, int64_t h_, int64_t r_)
      : x(x_), y(y_), w(w_), h(h_), r(r_) {
    plain = r <= 0 || w < 2 * r || h < 2 * r;
    lcx = x + r;
    rcx = x + w - 1 - r;
    tcy = y + r;
    bcy = y + h - 1 - r;
  }

  // The pixels of row py for which rr_inside holds, as the inclusive span
  // [lo, hi]; false when the row has none. The corner zones of one row never
  // overlap (lcx <= rcx + 1), so the set is always one span.
  bool span(int64_t py, int64_t& lo, int64_t& hi) {
    if (w <= 0 || h <= 0 || py < y || py >= y + h) return false;
    if (plain) {
      lo = x;
      hi = x + w - 1;
      return true;
    }
    int64_t dy = 0;
    if (py < tcy)
      dy = tcy - py;
    else if (py > bcy)
      dy = py - bcy;
    if (dy == 0) {
      lo = x;
      hi = x + w - 1;
      return true;
    }
    const int64_t k = root.at(r * r - dy * dy);  // dy <= r, so k >= 0
    lo = lcx - k;
    hi = rcx + k;
    return lo <= hi;
  }
};

// An opaque fill of a box inside the surface; nothing dirty.
void fill_box(const box& b, uint32_t color) {
  const int n = b.x1 - b.x0;
  if (g_bpp == 32)
    rows_fill(row32(b.y0) + b.x0, g_line, b.y1 - b.y0, n, rgb32(color));
  else
    rows_fill(row16(b.y0) + b.x0, g_line, b.y1 - b.y0, n, rgb565(color));
}

// Rounded fill, opaque or blended: one span per row of the clipped box.
// The rows between the corners are whole rows of the box (when opaque, one
// rectangle fill); the corner rows take their span from the corner's root.
void round_fill(int x, int y, int w, int h, int r, uint32_t color, int alpha) {
  if (g_antialias) {
    aa_round_fill(x, y, w, h, r, color, alpha);
    return;
  }
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  const rr_shape s(x, y, w, h, r);
  const int band0 = s.plain ? b.y0 : (int)std::clamp<int64_t>(s.tcy, b.y0, b.y1);
  const int band1 = s.plain ? b.y1 : (int)std::clamp<int64_t>(s.bcy + 1, band0, b.y1);
  with_painter(color, alpha, [&](const auto& pt) {
    root_walk root;
    auto corner_row = [&](int py, int64_t dy) {
      const int64_t k = root.at(s.r * s.r - dy * dy);  // 1 <= dy <= r: k >= 0
      paint_span(pt, b, py, s.lcx - k, s.rcx + k);
    };
    for (int py = b.y0; py < band0; py++) corner_row(py, s.tcy - py);
    if (alpha < 255)
      for (int py = band0; py < band1; py++) pt(py, b.x0, b.x1);
    for (int py = band1; py < b.y1; py++) corner_row(py, py - s.bcy);
  });
  if (alpha >= 255 && band0 < band1) fill_box(box{b.x0, band0, b.x1, band1}, color);
  b.mark();
}

}  // namespace

// One row of a scaled image: n pixels from column x of row y (inside the
// clip), pixel i taken from src_row at column cols[i]; no dirty area.
void blit_rgba_cols(int x, int y, int n, const uint8_t* src_row, const int32_t* cols, int alpha) {
  if (!g_ready() || !src_row || n <= 0 || alpha <= 0) return;
  if (y < g_clip_y0 || y >= g_clip_y1 || x < g_clip_x0 || n > g_clip_x1 - x) return;
  rgba_row(y, x, n, rgba_pick{src_row, cols}, alpha);
}

// The copy and the dim of a modal in one pass: each row is copied while it
// is in the cache, then dimmed.
void dim_saving(uint8_t* save, int alpha) {
  if (!g_ready() || !save) return;
  const size_t line = (size_t)g_line;
  if (alpha <= 0 || alpha >= 255) {
    std::memcpy(save, g_fb, line * (size_t)g_yres);
    kivo_ui_fill_rect_alpha(0, 0, g_xres, g_yres, 0x000000, alpha);
    return;
  }
  const box b = clip_rect(0, 0, g_xres, g_yres);
  with_painter(0x000000, alpha, [&](const auto& pt) {
    for (int y = 0; y < g_yres; y++) {
      std::memcpy(save + (size_t)y * line, g_fb + (size_t)y * line, line);
      if (!b.empty() && y >= b.y0 && y < b.y1) pt(y, b.x0, b.x1);
    }
  });
  if (!b.empty()) b.mark();
}

// The per-pixel rounded-rectangle rule.
bool rr_inside(int px, int py, int x, int y, int w, int h, int r) {
  const int64_t X = x, Y = y, W = w, H = h, R = r, PX = px, PY = py;
  if (PX < X || PX >= X + W || PY < Y || PY >= Y + H) return false;
  if (R <= 0 || W < 2 * R || H < 2 * R) return true;
  const int64_t lcx = X + R, rcx = X + W - 1 - R, tcy = Y + R, bcy = Y + H - 1 - R;
  auto in = [&](int64_t cx, int64_t cy) {
    return (PX - cx) * (PX - cx) + (PY - cy) * (PY - cy) <= R * R;
  };
  if (PX < lcx && PY < tcy) return in(lcx, tcy);
  if (PX > rcx && PY < tcy) return in(rcx, tcy);
  if (PX < lcx && PY > bcy) return in(lcx, bcy);
  if (PX > rcx && PY > bcy) return in(rcx, bcy);
  return true;
}

}  // namespace kivo::gfx

using namespace kivo::gfx;

// ---- Public API -------------------------------------------------------------

extern "C" {

void kivo_ui_clear(uint32_t color) {
  if (!g_ready()) return;
  if (g_clip_x0 > 0 || g_clip_y0 > 0 || g_clip_x1 < g_xres || g_clip_y1 < g_yres) {
    // Narrowed: only the clip, marked as a rectangle.
    const box b = clip(g_clip_x0, g_clip_y0, g_clip_x1, g_clip_y1);
    if (b.empty()) return;
    fill_box(b, color);
    b.mark();
    return;
  }
  // The surface has no row padding: one span over every pixel.
  const int n = g_xres * g_yres;
  if (g_bpp == 32) {
    span_fill(reinterpret_cast<uint32_t*>(g_fb), n, rgb32(color));
  } else {
    // Two pixels per 32-bit store, plus the odd last pixel.
    const uint16_t p = rgb565(color);
    const uint32_t pair = ((uint32_t)p << 16) | p;
    uint32_t* q = reinterpret_cast<uint32_t*>(g_fb);
    span_fill(q, n / 2, pair);
    if (n & 1) reinterpret_cast<uint16_t*>(g_fb)[n - 1] = p;
  }
  dirty_full();
}

void kivo_ui_fill_rect(int x, int y, int w, int h, uint32_t color) {
  if (!g_ready()) return;
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  fill_box(b, color);
  b.mark();
}

void kivo_ui_put_px(int x, int y, uint32_t color) {
  if (!g_ready()) return;
  put_px(x, y, color);
  dirty_add(x, y, 1, 1);
}

void kivo_ui_draw_rect(int x, int y, int w, int h, uint32_t color) {
  if (!g_ready() || w <= 0 || h <= 0) return;
  // The far edges in 64 bits: one past the int range is off the surface.
  const int64_t bottom = (int64_t)y + h - 1, right = (int64_t)x + w - 1;
  kivo_ui_fill_rect(x, y, w, 1, color);
  if (bottom <= INT32_MAX) kivo_ui_fill_rect(x, (int)bottom, w, 1, color);
  kivo_ui_fill_rect(x, y, 1, h, color);
  if (right <= INT32_MAX) kivo_ui_fill_rect((int)right, y, 1, h, color);
}

void kivo_gfx_fill_round(int x, int y, int w, int h, int r, uint32_t color) {
  if (!g_ready()) return;
  round_fill(x, y, w, h, r, color, 255);
}

// The 1-px rounded outline: the shape minus the shape inset by one pixel
// with radius r - 1, i.e. up to two spans per row.
void kivo_ui_draw_rect_round(int x, int y, int w, int h, int r, uint32_t color) {
  if (!g_ready()) return;
  if (g_antialias) {
    aa_round_outline(x, y, w, h, r, color);
    return;
  }
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  with_painter(color, 255, [&](const auto& pt) {
    rr_shape outer(x, y, w, h, r);
    const bool has_inner = w > 2 && h > 2;
    rr_shape inner((int64_t)x + 1, (int64_t)y + 1, (int64_t)w - 2, (int64_t)h - 2,
                   r - 1 > 0 ? r - 1 : 0);
    for (int py = b.y0; py < b.y1; py++) {
      int64_t lo, hi, ilo, ihi;
      if (!outer.span(py, lo, hi)) continue;
      if (has_inner && inner.span(py, ilo, ihi)) {
        paint_span(pt, b, py, lo, ilo - 1 < hi ? ilo - 1 : hi);
        paint_span(pt, b, py, ihi + 1 > lo ? ihi + 1 : lo, hi);
      } else {
        paint_span(pt, b, py, lo, hi);
      }
    }
  });
  b.mark();
}

void kivo_gfx_fill_round_alpha(int x, int y, int w, int h, int r, uint32_t color, int alpha) {
  if (!g_ready() || alpha <= 0 || w <= 0 || h <= 0) return;
  if (alpha >= 255) {
    kivo_gfx_fill_round(x, y, w, h, r, color);
    return;
  }
  round_fill(x, y, w, h, r, color, alpha);
}

void kivo_ui_fill_rect_alpha(int x, int y, int w, int h, uint32_t color, int alpha) {
  if (!g_ready() || alpha <= 0) return;
  if (alpha >= 255) {
    kivo_ui_fill_rect(x, y, w, h, color);
    return;
  }
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  with_painter(color, alpha, [&](const auto& pt) {
    for (int py = b.y0; py < b.y1; py++) pt(py, b.x0, b.x1);
  });
  b.mark();
}

void kivo_gfx_fill_circle(int cx, int cy, int r, uint32_t color) {
  if (!g_ready() || r <= 0) return;
  if (g_antialias) {
    aa_fill_circle(cx, cy, r, color);
    return;
  }
  bounds bb;
  with_painter(color, 255, [&](const auto& pt) { disc_spans(pt, cx, cy, r, bb); });
  bb.mark();
}

void kivo_gfx_blit_icon(int index, int x, int y, int h, uint32_t color, int cy) {
  (void)y;  // the icon is placed on the line cy
  if (!g_ready()) return;
  const uint8_t* m = sb_icon_mask(index);
  if (!m) return;
  // Ink box: every byte above 31.
  int bx0 = kIconSize, by0 = kIconSize, bx1 = -1, by1 = -1;
  for (int r = 0; r < kIconSize; r++)
    for (int c = 0; c < kIconSize; c++)
      if (m[r * kIconSize + c] > 31) {
        if (c < bx0) bx0 = c;
        if (c > bx1) bx1 = c;
        if (r < by0) by0 = r;
        if (r > by1) by1 = r;
      }
  if (bx1 < 0) {
    bx0 = by0 = 0;
    bx1 = by1 = kIconSize - 1;
  }
  const int bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
  const int H = h > 0 ? h : bh;
  int64_t W64 = (int64_t)bw * H / bh;
  if (W64 < 1) W64 = 1;
  if (W64 > 64) W64 = 64;
  const int W = (int)W64;
  const int64_t left = (int64_t)x + (32 - W) / 2;
  const int64_t top = (int64_t)cy - H / 2;

  const uint16_t c16 = rgb565(color);
  const uint32_t cr5 = c16 >> 11, cg6 = (c16 >> 5) & 63, cb5 = c16 & 31;
  const uint32_t cr = (color >> 16) & 255, cg = (color >> 8) & 255, cb = color & 255;
  // Only the target rows and columns inside the clip.
  const int i0 = (int)std::clamp<int64_t>(g_clip_y0 - top, 0, H);
  const int i1 = (int)std::clamp<int64_t>(g_clip_y1 - top, 0, H);
  const int j0 = (int)std::clamp<int64_t>(g_clip_x0 - left, 0, W);
  const int j1 = (int)std::clamp<int64_t>(g_clip_x1 - left, 0, W);
  for (int i = i0; i < i1; i++) {
    const int64_t py = top + i;
    const uint8_t* src = m + (size_t)(by0 + (int64_t)i * bh / H) * kIconSize;
    for (int j = j0; j < j1; j++) {
      const int64_t px = left + j;
      const uint32_t v = src[bx0 + j * bw / W];
      if (v <= 7) continue;
      const uint32_t k = v >> 4;
      if (g_bpp == 32) {
        // 8-bit channels, the same weights as the RGB565 blend.
        uint32_t* p = row32((int)py) + px;
        if (v >= 240) {
          *p = rgb32(color);
          continue;
        }
        const uint32_t d = *p;
        const uint32_t r = (cr * k + (d >> 24) * (16 - k)) >> 4;
        const uint32_t g = (cg * k + ((d >> 16) & 255) * (16 - k)) >> 4;
        const uint32_t b = (cb * k + ((d >> 8) & 255) * (16 - k)) >> 4;
        *p = (r << 24) | (g << 16) | (b << 8) | 0xFFu;
      } else {
        uint16_t* p = row16((int)py) + px;
        if (v >= 240) {
          *p = c16;
          continue;
        }
        const uint32_t d = *p;
        const uint32_t r = (cr5 * k + (d >> 11) * (16 - k)) >> 4;
        const uint32_t g = (cg6 * k + ((d >> 5) & 63) * (16 - k)) >> 4;
        const uint32_t b = (cb5 * k + (d & 31) * (16 - k)) >> 4;
        *p = (uint16_t)((r << 11) | (g << 5) | b);
      }
    }
  }
  dirty_add(x, 0, 32, 28);
}

void kivo_gfx_blit_rgba(int x, int y, int w, int h, const uint8_t* pixels, int alpha) {
  if (!g_ready() || !pixels || w <= 0 || h <= 0 || alpha <= 0) return;
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  const int n = b.x1 - b.x0;
  for (int py = b.y0; py < b.y1; py++) {
    const uint8_t* src = pixels + ((size_t)(py - y) * (size_t)w + (size_t)(b.x0 - x)) * 4;
    rgba_row(py, b.x0, n, rgba_run{src}, alpha);
  }
  b.mark();
}

}  // extern "C"
