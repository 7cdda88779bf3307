// Graphics module, text: the text calls (draw left, right-aligned and
// centred; width; line height; wrapped into a box; cut with an ellipsis)
// over two renderers, the font engine (kivo_font_*) when it loaded a font at
// initialisation (16 and 32 bpp alike), else the built-in 5 x 7 font at
// scale 1 (size < 16) or 2. Also choosing fonts, the font tier and the
// multi-font class configuration.
// Calls: the font engine, the surface state and dirty set of kivo_ui_gfx,
// kivo_log.
// Reads: KIVO_FONT_PNG, KIVO_FONT_IDX, KIVO_FONT_TIER, KIVO_MULTI_FONT and
// KIVO_FONT_CLS_{CJK,CJK_SYM,NUM,LATIN,LATIN_SYM,OTHER}_{PNG,IDX}.
//
// Sections: State; Built-in font; Font pairs; Drawing; Fitting text into boxes;
// Public functions.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kivo_ui.h"
#include "gfx/internal.h"
#include "platform/platform.h"

using namespace kivo;

namespace {

// ---- state ----------------------------------------------------------------

int g_font_tier = 0;
bool g_user_main = false;   // kivo_ui_font_set chose the main font
bool g_ttf_loaded = false;  // a default TrueType font loaded at initialisation

// ---- built-in font -----------------------------------------------------------

// 40 glyphs, rows top to bottom, bit 4 the leftmost column; byte 7 unused.
constexpr uint8_t mfont5x7[40][8] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, 0},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E, 0},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F, 0},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E, 0},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02, 0},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E, 0},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E, 0},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08, 0},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E, 0},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C, 0},  // 9
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E, 0},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E, 0},  // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C, 0},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F, 0},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10, 0},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F, 0},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, 0},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C, 0},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11, 0},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, 0},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11, 0},  // M
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11, 0},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10, 0},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D, 0},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11, 0},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E, 0},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04, 0},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11, 0},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11, 0},  // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0},  // Z
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0},  // space and every unknown byte
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0},  // .
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04, 0},  // !
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0},  // - and _
};

constexpr int glyph_index(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
  if (c == '.') return 37;
  if (c == '!') return 38;
  if (c == '-' || c == '_') return 39;
  return 36;
}

constexpr int fallback_scale(int size) { return size < 16 ? 1 : 2; }

// Glyph g with its cell's top-left corner at (pen, y), in the surface's
// pixel value px. Each bitmap row is at most three runs of set bits; a run
// is one span, clipped once, on each of the scale pixel rows it covers.
// Positions are 64-bit so that text placed at the ends of the int range
// clips instead of wrapping.
void draw_glyph(int64_t pen, int64_t y, int g, int scale, uint32_t px) {
  for (int r = 0; r < 7; ++r) {
    const unsigned bits = mfont5x7[g][r];
    if (!bits) continue;
    const int64_t top = y + (int64_t)r * scale;
    const int64_t y0 = top < gfx::g_clip_y0 ? gfx::g_clip_y0 : top;
    const int64_t y1 = top + scale > gfx::g_clip_y1 ? gfx::g_clip_y1 : top + scale;
    if (y0 >= y1) continue;
    for (int c = 0; c < 5;) {
      if (!(bits & (0x10u >> c))) {
        ++c;
        continue;
      }
      int e = c + 1;
      while (e < 5 && (bits & (0x10u >> e))) ++e;
      const int64_t left = pen + (int64_t)c * scale, right = pen + (int64_t)e * scale;
      const int x0 = left < gfx::g_clip_x0 ? gfx::g_clip_x0 : (int)left;
      const int x1 = right > gfx::g_clip_x1 ? gfx::g_clip_x1 : (int)right;
      for (int64_t py = y0; py < y1 && x0 < x1; ++py) {
        uint8_t* row = gfx::g_fb + (size_t)py * gfx::g_line;
        if (gfx::g_bpp == 32) {
          uint32_t* q = reinterpret_cast<uint32_t*>(row) + x0;
          for (int i = 0; i < x1 - x0; ++i) q[i] = px;
        } else {
          uint16_t* q = reinterpret_cast<uint16_t*>(row) + x0;
          for (int i = 0; i < x1 - x0; ++i) q[i] = (uint16_t)px;
        }
      }
      c = e;
    }
  }
}

// ---- font pairs ------------------------------------------------------------------

struct font_pair {
  const char* png;
  const char* idx;
};

constexpr font_pair kCardFont = {platform::kCardFontPng, platform::kCardFontIdx};
constexpr font_pair kSystemFont = {platform::kSystemFontPng, platform::kSystemFontIdx};

bool set_nonempty(const char* v) { return v && v[0] != '\0'; }

// The pairs in search order: the environment pair (when both are set and
// non-empty), the removable card, the system image. Returns the count.
int font_pairs(font_pair out[3]) {
  int n = 0;
  const char* png = std::getenv("KIVO_FONT_PNG");
  const char* idx = std::getenv("KIVO_FONT_IDX");
  if (set_nonempty(png) && set_nonempty(idx)) out[n++] = {png, idx};
  out[n++] = kCardFont;
  out[n++] = kSystemFont;
  return n;
}

int clamp_tier(int t) { return t < 0 ? 0 : t > 2 ? 2 : t; }

// Multi-font classes in the engine's order.
struct cls_var {
  const char* png;
  const char* idx;
};
constexpr cls_var cls_env[6] = {
    {"KIVO_FONT_CLS_CJK_PNG", "KIVO_FONT_CLS_CJK_IDX"},
    {"KIVO_FONT_CLS_CJK_SYM_PNG", "KIVO_FONT_CLS_CJK_SYM_IDX"},
    {"KIVO_FONT_CLS_NUM_PNG", "KIVO_FONT_CLS_NUM_IDX"},
    {"KIVO_FONT_CLS_LATIN_PNG", "KIVO_FONT_CLS_LATIN_IDX"},
    {"KIVO_FONT_CLS_LATIN_SYM_PNG", "KIVO_FONT_CLS_LATIN_SYM_IDX"},
    {"KIVO_FONT_CLS_OTHER_PNG", "KIVO_FONT_CLS_OTHER_IDX"},
};

// ---- drawing ---------------------------------------------------------------------

// x is 64-bit because right-aligned and centred text may start left of the
// int range; such text lies wholly left of the surface.
void text_draw(int64_t x, int y, const char* text, int size, uint32_t color) {
  const int xi = x < INT32_MIN ? INT32_MIN : (int)x;
  int w, h;
  if (gfx::g_mfont_ready == 1) {
    w = gfx::g_bpp == 32 ? kivo_font_drawtext32_w(gfx::g_fb, xi, y, text, color & 0xFFFFFFu, size, &h)
                         : kivo_font_drawtext_w(gfx::g_fb, xi, y, text, gfx::rgb565(color), size, &h);
  } else {
    const int scale = fallback_scale(size);
    const uint32_t px = gfx::g_bpp == 32 ? gfx::rgb32(color) : gfx::rgb565(color);
    int64_t pen = x;
    for (const char* p = text; gfx::g_fb && *p && pen < gfx::g_xres; ++p) {
      if (pen + 6 * scale > 0) draw_glyph(pen, y, glyph_index((unsigned char)*p), scale, px);
      pen += 6 * scale;
    }
    w = (int)std::strlen(text) * 6 * scale;
    h = 7 * scale;
  }
  // Only the part inside the clip can have changed.
  const int64_t dx0 = std::max<int64_t>(xi, gfx::g_clip_x0), dy0 = std::max<int64_t>(y, gfx::g_clip_y0);
  const int64_t dx1 = std::min<int64_t>((int64_t)xi + w, gfx::g_clip_x1);
  const int64_t dy1 = std::min<int64_t>((int64_t)y + h, gfx::g_clip_y1);
  if (dx0 < dx1 && dy0 < dy1) gfx::dirty_add((int)dx0, (int)dy0, (int)(dx1 - dx0), (int)(dy1 - dy0));
}

// ---- fitting text into boxes -------------------------------------------------------

// The ellipsis: U+2026 through the engine; the built-in font has no such
// glyph, so three dots there.
const char* ellipsis() { return gfx::g_mfont_ready ? "\xE2\x80\xA6" : "..."; }

// Bytes of the UTF-8 sequence starting with lead byte c (1 for a stray byte).
size_t seq_len(unsigned char c) { return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1; }

// The code point at p (n bytes), leniently: the text was drawn as it is.
uint32_t cp_at(const char* p, size_t n) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  if (n == 1) return u[0];
  uint32_t cp = u[0] & (0x7Fu >> n);
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (u[i] & 0x3Fu);
  return cp;
}

// Width of the n bytes at p (no NUL needed), measured in pieces that end on
// character boundaries.
int width_n(const char* p, size_t n, int size) {
  char buf[256];
  int w = 0;
  while (n > 0) {
    size_t k = n < sizeof buf - 1 ? n : sizeof buf - 1;
    if (k < n)
      while (k > 1 && ((unsigned char)p[k] & 0xC0) == 0x80) --k;
    std::memcpy(buf, p, k);
    buf[k] = '\0';
    w += kivo_ui_text_width(buf, size);
    p += k;
    n -= k;
  }
  return w;
}

bool is_cjk(uint32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation that closes (and may not start a line) or opens (and may not
// end one).
bool is_closing(uint32_t c) {
  constexpr uint32_t k[] = {'!',    ')',    ',',    '.',    ':',    ';',    '?',    ']',    '}',
                            '%',    0x2019, 0x201D, 0x2026, 0x3001, 0x3002, 0x3009, 0x300B, 0x300D,
                            0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301B, 0x30FB, 0x30FC, 0xFF01,
                            0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF05};
  for (uint32_t v : k)
    if (v == c) return true;
  return false;
}
bool is_opening(uint32_t c) {
  constexpr uint32_t k[] = {'(',    '[',    '{',    0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E,
                            0x3010, 0x3014, 0x3016, 0x3018, 0x301A, 0xFF08, 0xFF3B, 0xFF5B};
  for (uint32_t v : k)
    if (v == c) return true;
  return false;
}

// One line of a wrapped text: its bytes [0, len) and where the next starts.
struct line_cut {
  size_t len, next;
};

// The longest start of p (up to its NUL or '\n') that fits in w, ending at
// a break: after spaces, or between two characters of which one is CJK,
// never before closing or after opening punctuation. A first word wider
// than w is broken where it must be (at least one character a line).
line_cut break_line(const char* p, int w, int size) {
  size_t i = 0, brk = 0, brk_next = 0;
  uint32_t prev = 0;
  int acc = 0;
  while (p[i] && p[i] != '\n') {
    const size_t n = seq_len((unsigned char)p[i]);
    size_t k = 0;
    while (k < n && p[i + k]) ++k;
    const uint32_t c = cp_at(p + i, k);
    if (c == ' ') {
      // Spaces end the line before them and are skipped after it.
      brk = i;
      size_t j = i;
      while (p[j] == ' ') ++j;
      brk_next = j;
      acc += width_n(p + i, j - i, size);
      i = j;
      prev = ' ';
      continue;
    }
    if (i > 0 && prev != ' ' && (is_cjk(c) || is_cjk(prev)) && !is_closing(c) && !is_opening(prev)) {
      brk = i;
      brk_next = i;
    }
    acc += width_n(p + i, k, size);
    // Kerning makes a run narrower than its characters' sum: measure the
    // whole line before breaking it.
    if (acc > w) acc = width_n(p, i + k, size);
    if (acc > w) {
      if (brk > 0) return {brk, brk_next};
      // No break yet: cut before this character (after it when it is the first).
      if (i == 0) return {k, k};
      return {i, i};
    }
    prev = c;
    i += k;
  }
  return {i, p[i] == '\n' ? i + 1 : i};
}

// The bytes of p (n of them) that fit in w with the ellipsis after them,
// copied to out with it; trailing spaces are dropped before it.
void cut_with_ellipsis(const char* p, size_t n, int w, int size, char* out, size_t cap) {
  const char* ell = ellipsis();
  const size_t el = std::strlen(ell);
  const int ew = kivo_ui_text_width(ell, size);
  out[0] = '\0';
  if (ew > w) return;  // not even the ellipsis fits
  size_t keep = 0;
  int acc = 0;
  while (keep < n) {
    size_t k = seq_len((unsigned char)p[keep]);
    if (keep + k > n) k = n - keep;
    const int cw = width_n(p + keep, k, size);
    if (acc + cw + ew > w || keep + k + el + 1 > cap) break;
    acc += cw;
    keep += k;
  }
  // Kerning may make the sum differ from the whole: trust the whole.
  while (keep > 0 && width_n(p, keep, size) + ew > w) {
    do --keep;
    while (keep > 0 && ((unsigned char)p[keep] & 0xC0) == 0x80);
  }
  while (keep > 0 && p[keep - 1] == ' ') --keep;
  std::memcpy(out, p, keep);
  std::memcpy(out + keep, ell, el + 1);
}

int aligned_x(int x, int w, int lw, int align) {
  // Centred as kivo_ui_text_center centres on the box's middle.
  if (align == KIVO_ALIGN_CENTER) return x + w / 2 - lw / 2;
  if (align == KIVO_ALIGN_RIGHT) return x + w - lw;
  return x;
}

}  // namespace

namespace kivo::gfx {

size_t text_ellipsize(const char* text, int size, int w, char* out, size_t cap) {
  if (!out || cap == 0) return 0;
  out[0] = '\0';
  if (!text || w <= 0) return 0;
  const size_t n = std::strlen(text);
  if (n < cap && kivo_ui_text_width(text, size) <= w) {
    std::memcpy(out, text, n + 1);
    return n;
  }
  if (cap < 5) return 0;
  cut_with_ellipsis(text, n, w, size, out, cap);
  return std::strlen(out);
}

int draw_text_ellipsized(int x, int y, int w, const char* text, int size, uint32_t color, int align) {
  if (!g_init_ok || !g_fb || !text || w <= 0) return 0;
  char buf[512];
  text_ellipsize(text, size, w, buf, sizeof buf);
  const int lw = kivo_ui_text_width(buf, size);
  text_draw(aligned_x(x, w, lw, align), y, buf, size, color);
  return lw;
}

int font_engine_load() {
  const char* tier = std::getenv("KIVO_FONT_TIER");
  if (set_nonempty(tier)) g_font_tier = clamp_tier(kivo_parse_int(tier, 0));
  g_user_main = false;
  g_ttf_loaded = false;
  font_pair pairs[3];
  const int n = font_pairs(pairs);
  int loaded = 0;
  for (int i = 0; i < n && !loaded; ++i)
    if (kivo_font_load(pairs[i].png, pairs[i].idx) == 0) loaded = 1;
  // The TrueType defaults give every other character and size its glyph.
  for (const char* ttf : {platform::kLatinTtf, platform::kCjkTtf}) {
    const char* why = nullptr;
    if (kivo_font_add_fallback(ttf, &why) == 0)
      loaded = 1, g_ttf_loaded = true;
    else
      kivo_log(KIVO_LOG_DEBUG, "font: default font %s not used: %s", ttf, why ? why : "?");
  }
  return loaded;
}

}  // namespace kivo::gfx

// ---- public functions ------------------------------------------------------------------

extern "C" {

void kivo_ui_text(int x, int y, const char* text, int size, uint32_t color) {
  if (!gfx::g_init_ok || !gfx::g_fb || !text) return;
  text_draw(x, y, text, size, color);
}

void kivo_ui_text_right(int x, int y, const char* text, int size, uint32_t color) {
  if (!gfx::g_init_ok || !gfx::g_fb || !text) return;
  text_draw((int64_t)x - kivo_ui_text_width(text, size), y, text, size, color);
}

void kivo_ui_text_center(int x, int y, const char* text, int size, uint32_t color) {
  if (!gfx::g_init_ok || !gfx::g_fb || !text) return;
  text_draw((int64_t)x - kivo_ui_text_width(text, size) / 2, y, text, size, color);
}

int kivo_ui_text_box(int x, int y, int w, int h, const char* text, int size, uint32_t color, int align,
                     int max_lines) {
  if (!gfx::g_init_ok || !gfx::g_fb || !text || !text[0] || w <= 0 || h <= 0) return 0;
  const int lh = kivo_ui_text_height(size);
  if (lh <= 0) return 0;
  int limit = h / lh;
  if (max_lines > 0 && max_lines < limit) limit = max_lines;
  const char* p = text;
  int n = 0;
  char buf[512];
  while (*p && n < limit) {
    const line_cut cut = break_line(p, w, size);
    const char* rest = p + cut.next;
    while (*rest == ' ') ++rest;
    if (n == limit - 1 && *rest) {
      // The last line there is room for, with text left: the ellipsis says so.
      size_t len = cut.len;
      if (len == 0 || width_n(p, len, size) + kivo_ui_text_width(ellipsis(), size) > w) {
        len = 0;
        while (p[len] && p[len] != '\n') ++len;
      }
      cut_with_ellipsis(p, len, w, size, buf, sizeof buf);
    } else {
      size_t len = cut.len < sizeof buf - 1 ? cut.len : sizeof buf - 1;
      while (len > 0 && len < cut.len && ((unsigned char)p[len] & 0xC0) == 0x80) --len;
      std::memcpy(buf, p, len);
      buf[len] = '\0';
    }
    const int lw = kivo_ui_text_width(buf, size);
    text_draw(aligned_x(x, w, lw, align), y + n * lh, buf, size, color);
    ++n;
    p = rest;
  }
  return n;
}

int kivo_ui_font_set(const char* path) { return kivo_ui_font_set_class(-1, path); }

int kivo_ui_font_set_class(int cls, const char* path) {
  const char* what = cls < 0 ? "main font" : "class font";
  if (!gfx::g_init_ok) {
    kivo_log(KIVO_LOG_WARN, "font: %s %s not set: the SDK is not initialised", what,
             path ? path : "(null)");
    return -1;
  }
  if (!path || !path[0] || cls < -1 || cls > 5) {
    kivo_log(KIVO_LOG_WARN, "font: %s %s not set: %s", what, path ? path : "(null)",
             cls < -1 || cls > 5 ? "no such character class" : "no path");
    return -1;
  }
  const char* why = nullptr;
  if (kivo_font_open(cls, path, &why) != 0) {
    kivo_log(KIVO_LOG_WARN, "font: %s %s not set: %s; the previous font stays", what, path,
             why ? why : "cannot load it");
    return -1;
  }
  if (cls < 0) g_user_main = true;
  gfx::g_mfont_ready = 1;
  kivo_log(KIVO_LOG_INFO, "font: %s is now %s", what, path);
  return 0;
}

size_t kivo_ui_font_cache_limit(size_t bytes) { return kivo_font_cache_limit(bytes); }

int kivo_ui_text_width(const char* text, int size) {
  if (!text) return 0;
  if (gfx::g_mfont_ready) return kivo_font_width_text(text, size);
  return (int)std::strlen(text) * 6 * fallback_scale(size);
}

int kivo_ui_text_height(int size) {
  if (gfx::g_mfont_ready) return kivo_font_line_height(size);
  return 7 * fallback_scale(size);
}

int kivo_gfx_mfont_ready(void) { return gfx::g_mfont_ready; }

int kivo_font_tier(void) { return g_font_tier; }

int kivo_font_set_tier(int tier) {
  tier = clamp_tier(tier);
  if (tier == g_font_tier) return tier;
  const int old = g_font_tier;
  g_font_tier = tier;
  // A chosen font is kept and rescaled; so are the TrueType defaults when
  // no pair has the tier.
  if (g_user_main && kivo_font_reload_tier(tier, nullptr, nullptr) == 0) return tier;
  font_pair pairs[3];
  const int n = font_pairs(pairs);
  for (int i = 0; !g_user_main && i < n; ++i)
    if (kivo_font_reload_tier(tier, pairs[i].png, pairs[i].idx) == 0) return tier;
  if (!g_user_main && g_ttf_loaded && kivo_font_reload_tier(tier, nullptr, nullptr) == 0) return tier;
  g_font_tier = old;
  return old;
}

void kivo_gfx_load_multifont(void) {
  const char* mf = std::getenv("KIVO_MULTI_FONT");
  const int enabled = (mf && mf[0] == '1') ? 1 : 0;
  const char* png = std::getenv("KIVO_FONT_PNG");
  const char* idx = std::getenv("KIVO_FONT_IDX");
  kivo_font_class_t classes[6];
  for (int i = 0; i < 6; ++i) {
    const char* cp = std::getenv(cls_env[i].png);
    const char* ci = std::getenv(cls_env[i].idx);
    if (set_nonempty(cp) && set_nonempty(ci)) {
      classes[i].png = cp;
      classes[i].idx = ci;
    } else {
      classes[i].png = nullptr;
      classes[i].idx = nullptr;
    }
  }
  int count = 0, capped = 0;
  if (kivo_font_config_multifont(enabled, png, idx, classes, &count, &capped) != 0)
    kivo_log(KIVO_LOG_WARN, "multi_font: config failed, single-font fallback");
  else if (capped)
    kivo_log(KIVO_LOG_WARN, "multi_font: >%d distinct fonts -> capped (more memory!)", count);
}

}  // extern "C"
