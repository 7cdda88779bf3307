// Font engine, text: measuring and drawing UTF-8 strings. Each character is
// taken from the font of its class, else from the main font; a character no
// font has draws the missing-glyph box, an invalid byte sequence draws
// U+FFFD (or the box when the font lacks it). Coverage is blended into the
// RGB565 surface with the text colour, a glyph row at a time, clipped to the
// surface's clip and to the text's own box (width x line height), which is the
// rectangle the SDK marks dirty.
// Calls: nothing outside the engine.
#include <climits>
#include <cstring>

#include "kivo_font_internal.h"
#include "kivo_ui.h"

namespace kivo::font {
namespace {

// One font's strike for the size being drawn.
struct face {
  const strike* s;
  const uint8_t* atlas;
  int atlas_w;
};

// Everything a call needs, resolved once: a face per font and per class,
// and the common baseline and line height.
struct run {
  face faces[kKeepFonts];
  const face* by_class[6];
  int ascent, line;
  int box_adv, box_h;  // the missing-glyph box
};

// The strike nearest to size (the smaller one on a tie).
const strike* pick(const font& f, int size) {
  const strike* best = nullptr;
  long best_d = LONG_MAX;
  for (int i = 0; i < f.ix.nstrikes; ++i) {
    const strike& s = f.ix.strikes[i];
    const long d = s.size > size ? (long)s.size - size : (long)size - s.size;
    if (d < best_d || (d == best_d && s.size < best->size)) {
      best = &s;
      best_d = d;
    }
  }
  return best;
}

bool setup(int size, run* r) {
  const font_set& set = loaded();
  if (!set.fonts[0]) return false;
  int ascent = 0, descent = 0;
  for (int i = 0; i < set.nfonts; ++i) {
    const font& f = *set.fonts[i];
    const strike* s = pick(f, size);
    r->faces[i] = {s, f.atlas, f.atlas_w};
    if (s->ascent > ascent) ascent = s->ascent;
    if (s->line - s->ascent > descent) descent = s->line - s->ascent;
  }
  for (int c = 0; c < 6; ++c) r->by_class[c] = &r->faces[set.cls[c]];
  r->ascent = ascent;
  r->line = ascent + descent;
  const int px = r->faces[0].s->size;
  r->box_adv = px * 6 / 10 > 3 ? px * 6 / 10 : 3;
  r->box_h = px * 7 / 10 > 3 ? px * 7 / 10 : 3;
  return true;
}

// A resolved character: its glyph and face, or g null for the box.
struct hit {
  const glyph* g;
  const face* f;
};

hit resolve(const run& r, uint32_t cp, bool invalid) {
  const face* main = &r.faces[0];
  if (!invalid) {
    const face* f = r.by_class[char_class(cp)];
    if (const glyph* g = find_glyph(*f->s, cp)) return {g, f};
    if (f != main)
      if (const glyph* g = find_glyph(*main->s, cp)) return {g, main};
    return {nullptr, main};
  }
  if (const glyph* g = find_glyph(*main->s, kReplacement)) return {g, main};
  return {nullptr, main};
}

// Decodes the next character, telling a decoding fault from a genuine
// U+FFFD in the text.
uint32_t next_char(const unsigned char** p, bool* invalid) {
  const unsigned char* start = *p;
  const uint32_t cp = utf8_next(p);
  *invalid = cp == kReplacement && !(start[0] == 0xEF && start[1] == 0xBF && start[2] == 0xBD);
  return cp;
}

int advance(const run& r, const hit& h) { return h.g ? h.g->adv : r.box_adv; }

int64_t measure(const run& r, const char* text) {
  int64_t w = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    bool invalid;
    const uint32_t cp = next_char(&p, &invalid);
    w += advance(r, resolve(r, cp, invalid));
  }
  return w;
}

// The clip rectangle of one draw, in surface pixels.
struct clip {
  int64_t x0, y0, x1, y1;
};

// RGB565 blending, channel by channel at the surface's own precision:
// (d * (255 - a) + s * a) / 255, rounded; exact, so a = 0 keeps the pixel
// and a = 255 writes the colour. Every step fits 16 bits, and a glyph row has
// no branch, so the compiler can blend several pixels per instruction.
inline uint16_t div255(uint16_t v) {
  return (uint16_t)((uint16_t)(v + 128 + (uint16_t)((v + 128) >> 8)) >> 8);
}

struct ink {
  uint16_t c565;
  uint16_t r, g, b;
};

void blend_row(uint16_t* __restrict dst, const uint8_t* __restrict src, int n, const ink& k) {
  const uint16_t sr = k.r, sg = k.g, sb = k.b;
  for (int i = 0; i < n; ++i) {
    const uint16_t a = src[i], ia = (uint16_t)(255 - a), d = dst[i];
    const uint16_t r = div255((uint16_t)((d >> 11) * ia + sr * a));
    const uint16_t g = div255((uint16_t)(((d >> 5) & 63) * ia + sg * a));
    const uint16_t b = div255((uint16_t)((d & 31) * ia + sb * a));
    dst[i] = (uint16_t)((r << 11) | (g << 5) | b);
  }
}

void draw_glyph(uint8_t* fb, int pitch, const face& f, const glyph& g, int64_t pen,
                int64_t baseline, const clip& c, const ink& k) {
  const int64_t gx = pen + g.left, gy = baseline - g.top;
  const int64_t x0 = gx > c.x0 ? gx : c.x0, x1 = gx + g.w < c.x1 ? gx + g.w : c.x1;
  const int64_t y0 = gy > c.y0 ? gy : c.y0, y1 = gy + g.h < c.y1 ? gy + g.h : c.y1;
  if (x0 >= x1 || y0 >= y1) return;
  const int n = (int)(x1 - x0);
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* src = f.atlas + (size_t)(g.y + (y - gy)) * (size_t)f.atlas_w + g.x + (x0 - gx);
    uint16_t* dst = reinterpret_cast<uint16_t*>(fb + (size_t)y * (size_t)pitch) + x0;
    blend_row(dst, src, n, k);
  }
}

void fill_span(uint8_t* fb, int pitch, int64_t x0, int64_t x1, int64_t y, const clip& c,
               uint16_t c565) {
  if (y < c.y0 || y >= c.y1) return;
  if (x0 < c.x0) x0 = c.x0;
  if (x1 > c.x1) x1 = c.x1;
  uint16_t* row = reinterpret_cast<uint16_t*>(fb + (size_t)y * (size_t)pitch);
  for (int64_t x = x0; x < x1; ++x) row[x] = c565;
}

// The missing-glyph box: a one-pixel outline standing on the baseline.
void draw_box(uint8_t* fb, int pitch, const run& r, int64_t pen, int64_t baseline,
              const clip& c, uint16_t c565) {
  const int64_t x0 = pen + 1, x1 = pen + r.box_adv - 1, top = baseline - r.box_h;
  fill_span(fb, pitch, x0, x1, top, c, c565);
  fill_span(fb, pitch, x0, x1, baseline - 1, c, c565);
  for (int64_t y = top + 1; y < baseline - 1; ++y) {
    fill_span(fb, pitch, x0, x0 + 1, y, c, c565);
    fill_span(fb, pitch, x1 - 1, x1, y, c, c565);
  }
}

} // namespace
} // namespace kivo::font

using namespace kivo::font;

extern "C" {

void kivo_font_drawtext(uint8_t* fb, int x, int y, const char* text, uint16_t color565,
                        int size) {
  const surface& s = target();
  run r;
  if (!fb || !text || !text[0] || s.w <= 0 || !setup(size, &r)) return;
  const int64_t w = measure(r, text);
  // The pen stops at the surface's edge, not the clip's: a glyph starting
  // past the clip may still reach back into it.
  const int64_t stop = (int64_t)x + w < s.w ? (int64_t)x + w : s.w;
  const clip c = {x > s.cx0 ? x : s.cx0, y > s.cy0 ? y : s.cy0, stop < s.cx1 ? stop : s.cx1,
                  (int64_t)y + r.line < s.cy1 ? (int64_t)y + r.line : s.cy1};
  if (c.x0 >= c.x1 || c.y0 >= c.y1) return;
  const ink k = {color565, (uint16_t)(color565 >> 11), (uint16_t)((color565 >> 5) & 63),
                 (uint16_t)(color565 & 31)};
  const int64_t baseline = (int64_t)y + r.ascent;
  int64_t pen = x;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p && pen < stop) {
    bool invalid;
    const uint32_t cp = next_char(&p, &invalid);
    const hit h = resolve(r, cp, invalid);
    if (h.g) {
      if (h.g->w && h.g->h) draw_glyph(fb, s.pitch, *h.f, *h.g, pen, baseline, c, k);
    } else {
      draw_box(fb, s.pitch, r, pen, baseline, c, color565);
    }
    pen += advance(r, h);
  }
}

int kivo_font_width_text(const char* text, int size) {
  run r;
  if (!text || !setup(size, &r)) return 0;
  const int64_t w = measure(r, text);
  return w > INT_MAX ? INT_MAX : (int)w;
}

int kivo_font_line_height(int size) {
  run r;
  return setup(size, &r) ? r.line : 0;
}

} // extern "C"
