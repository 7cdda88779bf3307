// Images: decoded RGBA records (kivo_img_t) and their drawing at natural
// size, stretched by nearest-neighbour sampling, with a global alpha, or as
// a centred square that the image covers.
// Calls the decoder seam (services/img_decode.cpp) and the graphics module's
// RGBA blit and surface size. Reads only the files it is asked to load, and
// KIVO_IMG_MAX_PIXELS (the decoder's pixel budget).
//
// Stretched drawing blends straight from the image: the source column of
// each destination column is worked out once per draw (in chunks held on
// the stack), the source row once per row, and each row is one blended span
// of picked pixels. Only the part of the box on the surface is visited, so a
// huge box costs what it shows and allocates nothing.
#include "kivo_ui.h"
#include "gfx/internal.h"
#include "services/internal.h"

#include <cstdint>
#include <cstdlib>
#include <new>

using namespace kivo;

namespace {

// Wraps decoder output; releases the pixels when the record cannot be made.
kivo_img_t* img_alloc(uint8_t* px, int w, int h) {
  if (!px) return nullptr;
  if (w <= 0 || h <= 0) {
    services::decode_free(px);
    return nullptr;
  }
  auto* im = static_cast<kivo_img_t*>(calloc(1, sizeof(kivo_img_t)));
  if (!im) {
    services::decode_free(px);
    return nullptr;
  }
  im->w = w;
  im->h = h;
  im->pixels = px;
  return im;
}

// The part of the box (x, y, w, h) inside the clip, as offsets into the box.
struct Visible {
  int i0, j0;  // first visible destination row and column of the box
  int vw, vh;  // visible size, > 0 when anything is visible
};

bool visible_part(int x, int y, int w, int h, Visible* v) {
  if (!kivo_ui_back_buf()) return false;
  kivo_rect_t c{};
  kivo_ui_get_clip(&c);
  const int64_t x0 = x < c.x ? c.x : x, y0 = y < c.y ? c.y : y;
  int64_t x1 = (int64_t)x + w, y1 = (int64_t)y + h;
  if (x1 > (int64_t)c.x + c.w) x1 = (int64_t)c.x + c.w;
  if (y1 > (int64_t)c.y + c.h) y1 = (int64_t)c.y + c.h;
  if (x1 <= x0 || y1 <= y0) return false;
  v->j0 = (int)(x0 - x);
  v->i0 = (int)(y0 - y);
  v->vw = (int)(x1 - x0);
  v->vh = (int)(y1 - y0);
  return true;
}

// The source index of destination index j (0 <= j < n) of a stretch of
// m source pixels over n: j x m / n in single precision, truncated; the
// cover square's are exact integers, offset into the image.
int sample_float(int64_t j, int m, int n) {
  const int s = (int)((float)j * (float)m / (float)n);
  return s > m - 1 ? m - 1 : s;
}
int sample_cover(int64_t j, int side, int n, int off) {
  int s = (int)(j * side / n);
  if (s > side - 1) s = side - 1;
  return s + off;
}

// Nearest-neighbour stretch of img to w x h at (x, y), or with cover set a
// size x size square sampled from the image's centred largest square.
void scale_draw(int x, int y, int w, int h, const kivo_img_t* img, int alpha, bool cover) {
  if (!img || !img->pixels || img->w <= 0 || img->h <= 0 || w <= 0 || h <= 0 || alpha <= 0) return;
  Visible v;
  if (!visible_part(x, y, w, h, &v)) return;
  const int iw = img->w, ih = img->h;
  const int side = iw < ih ? iw : ih;  // cover: the sampled square
  const int ox = (iw - side) / 2, oy = (ih - side) / 2;
  constexpr int kChunk = 256;
  int32_t cols[kChunk];
  for (int c0 = 0; c0 < v.vw; c0 += kChunk) {
    const int n = v.vw - c0 < kChunk ? v.vw - c0 : kChunk;
    for (int c = 0; c < n; ++c) {
      const int64_t j = (int64_t)v.j0 + c0 + c;
      cols[c] = cover ? sample_cover(j, side, w, ox) : sample_float(j, iw, w);
    }
    for (int r = 0; r < v.vh; ++r) {
      const int64_t i = (int64_t)v.i0 + r;
      const int sy = cover ? sample_cover(i, side, h, oy) : sample_float(i, ih, h);
      const uint8_t* srow = img->pixels + (size_t)sy * (size_t)iw * 4u;
      gfx::blit_rgba_cols(x + v.j0 + c0, y + v.i0 + r, n, srow, cols, alpha);
    }
  }
  kivo_gfx_mark_dirty(x + v.j0, y + v.i0, v.vw, v.vh);
}

}  // namespace

extern "C" {

kivo_img_t* kivo_img_load_mem(const void* data, int len) {
  if (!data || len <= 0) return nullptr;
  int w = 0, h = 0;
  uint8_t* px = services::decode_mem(static_cast<const uint8_t*>(data), len, &w, &h);
  return img_alloc(px, w, h);
}

kivo_img_t* kivo_img_load_file(const char* path) {
  if (!path) return nullptr;
  int w = 0, h = 0;
  uint8_t* px = services::decode_file(path, &w, &h);
  return img_alloc(px, w, h);
}

void kivo_img_set_max_pixels(int64_t pixels) { services::set_max_pixels(pixels); }

int64_t kivo_img_max_pixels(void) { return services::max_pixels(); }

void kivo_img_free(kivo_img_t* img) {
  if (!img) return;
  services::decode_free(img->pixels);
  free(img);
}

int kivo_img_w(const kivo_img_t* img) { return img ? img->w : 0; }
int kivo_img_h(const kivo_img_t* img) { return img ? img->h : 0; }

void kivo_ui_img(int x, int y, kivo_img_t* img) {
  if (!img || !img->pixels) return;
  kivo_gfx_blit_rgba(x, y, img->w, img->h, img->pixels, 255);
}

void kivo_ui_img_scaled(int x, int y, int w, int h, kivo_img_t* img) {
  scale_draw(x, y, w, h, img, 255, false);
}

void kivo_ui_img_alpha(int x, int y, int w, int h, kivo_img_t* img, int alpha) {
  scale_draw(x, y, w, h, img, alpha, false);
}

void kivo_ui_img_cover(int x, int y, int size, kivo_img_t* img) {
  scale_draw(x, y, size, size, img, 255, true);
}

}  // extern "C"
