// Images: decoded RGBA records (kivo_img_t) and their drawing at natural
// size, stretched by nearest-neighbour sampling, with a global alpha, or as
// a centred square that the image covers.
// Calls the decoder seam (kivo_ui_img_decode.cpp) and the graphics module's
// RGBA blit and surface size. Reads only the files it is asked to load, and
// KIVO_IMG_MAX_PIXELS (the decoder's pixel budget).
//
// Stretched drawing samples into a temporary buffer that holds only the part
// of the destination box that lies on the surface: the pixels are those of
// the whole box, but the buffer is bounded by the surface size, so a huge
// box can neither overflow a size computation nor demand a huge allocation.
#include "kivo_ui.h"
#include "kivo_ui_img_internal.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Wraps decoder output; releases the pixels when the record cannot be made.
kivo_img_t* img_alloc(uint8_t* px, int w, int h) {
  if (!px) return nullptr;
  if (w <= 0 || h <= 0) {
    img::decode_free(px);
    return nullptr;
  }
  auto* im = static_cast<kivo_img_t*>(calloc(1, sizeof(kivo_img_t)));
  if (!im) {
    img::decode_free(px);
    return nullptr;
  }
  im->w = w;
  im->h = h;
  im->pixels = px;
  return im;
}

// The part of the box (x, y, w, h) on the surface, as offsets into the box.
struct Visible {
  int i0, j0; // first visible destination row and column of the box
  int vw, vh; // visible size, > 0 when anything is visible
};

bool visible_part(int x, int y, int w, int h, Visible* v) {
  if (!kivo_ui_back_buf()) return false;
  const int64_t sw = kivo_ui_width(), sh = kivo_ui_height();
  const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  int64_t x1 = (int64_t)x + w, y1 = (int64_t)y + h;
  if (x1 > sw) x1 = sw;
  if (y1 > sh) y1 = sh;
  if (x1 <= x0 || y1 <= y0) return false;
  v->j0 = (int)(x0 - x);
  v->i0 = (int)(y0 - y);
  v->vw = (int)(x1 - x0);
  v->vh = (int)(y1 - y0);
  return true;
}

// Nearest-neighbour stretch of img to w x h at (x, y), or with cover set a
// size x size square sampled from the image's centred largest square.
void scale_buf(int x, int y, int w, int h, const kivo_img_t* img, int alpha, bool cover) {
  if (!img || !img->pixels || img->w <= 0 || img->h <= 0 || w <= 0 || h <= 0) return;
  Visible v;
  if (!visible_part(x, y, w, h, &v)) return;
  // Bounded by the surface: no overflow in the size.
  const size_t bytes = (size_t)v.vw * (size_t)v.vh * 4u;
  auto* buf = static_cast<uint8_t*>(malloc(bytes));
  if (!buf) return;
  const int iw = img->w, ih = img->h;
  const int side = iw < ih ? iw : ih;         // cover: the sampled square
  const int ox = (iw - side) / 2, oy = (ih - side) / 2;
  for (int r = 0; r < v.vh; ++r) {
    const int i = v.i0 + r;
    int sy;
    if (cover) {
      sy = (int)((int64_t)i * side / h);
      if (sy > side - 1) sy = side - 1;
      sy += oy;
    } else {
      // Source row = i x image height / h in single precision, truncated.
      sy = (int)((float)i * (float)ih / (float)h);
      if (sy > ih - 1) sy = ih - 1;
    }
    const uint8_t* srow = img->pixels + (size_t)sy * (size_t)iw * 4u;
    uint8_t* drow = buf + (size_t)r * (size_t)v.vw * 4u;
    for (int c = 0; c < v.vw; ++c) {
      const int j = v.j0 + c;
      int sx;
      if (cover) {
        sx = (int)((int64_t)j * side / w);
        if (sx > side - 1) sx = side - 1;
        sx += ox;
      } else {
        sx = (int)((float)j * (float)iw / (float)w);
        if (sx > iw - 1) sx = iw - 1;
      }
      const uint8_t* s = srow + (size_t)sx * 4u;
      drow[c * 4 + 0] = s[0];
      drow[c * 4 + 1] = s[1];
      drow[c * 4 + 2] = s[2];
      drow[c * 4 + 3] = s[3];
    }
  }
  kivo_gfx_blit_rgba(x + v.j0, y + v.i0, v.vw, v.vh, buf, alpha);
  free(buf);
}

} // namespace

extern "C" {

kivo_img_t* kivo_img_load_mem(const void* data, int len) {
  if (!data || len <= 0) return nullptr;
  int w = 0, h = 0;
  uint8_t* px = img::decode_mem(static_cast<const uint8_t*>(data), len, &w, &h);
  return img_alloc(px, w, h);
}

kivo_img_t* kivo_img_load_file(const char* path) {
  if (!path) return nullptr;
  int w = 0, h = 0;
  uint8_t* px = img::decode_file(path, &w, &h);
  return img_alloc(px, w, h);
}

void kivo_img_set_max_pixels(int64_t pixels) { img::set_max_pixels(pixels); }

int64_t kivo_img_max_pixels(void) { return img::max_pixels(); }

void kivo_img_free(kivo_img_t* img) {
  if (!img) return;
  img::decode_free(img->pixels);
  free(img);
}

int kivo_img_w(const kivo_img_t* img) { return img ? img->w : 0; }
int kivo_img_h(const kivo_img_t* img) { return img ? img->h : 0; }

void kivo_ui_img(int x, int y, kivo_img_t* img) {
  if (!img || !img->pixels) return;
  kivo_gfx_blit_rgba(x, y, img->w, img->h, img->pixels, 255);
}

void kivo_ui_img_scaled(int x, int y, int w, int h, kivo_img_t* img) {
  scale_buf(x, y, w, h, img, 255, false);
}

void kivo_ui_img_alpha(int x, int y, int w, int h, kivo_img_t* img, int alpha) {
  scale_buf(x, y, w, h, img, alpha, false);
}

void kivo_ui_img_cover(int x, int y, int size, kivo_img_t* img) {
  scale_buf(x, y, size, size, img, 255, true);
}

} // extern "C"
