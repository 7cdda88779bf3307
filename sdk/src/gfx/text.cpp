// Graphics module, text: the five text calls (draw left, right-aligned and
// centred; width; line height) over two renderers, the device's font engine
// (kivo_font_*) when it loaded a font at initialisation and the surface is
// 16 bpp, else the built-in 5 x 7 font at scale 1 (size < 16) or 2. Also the
// font tier and the multi-font class configuration.
// Calls: the font engine, the surface state and dirty set of kivo_ui_gfx,
// kivo_log.
// Reads: KIVO_FONT_PNG, KIVO_FONT_IDX, KIVO_FONT_TIER, KIVO_MULTI_FONT and
// KIVO_FONT_CLS_{CJK,CJK_SYM,NUM,LATIN,LATIN_SYM,OTHER}_{PNG,IDX}.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kivo_ui.h"
#include "gfx/internal.h"
#include "platform/platform.h"

using namespace kivo;

namespace {

// ---- state ----------------------------------------------------------------

int g_font_tier = 0;

// ---- built-in font -----------------------------------------------------------

// 40 glyphs, rows top to bottom, bit 4 the leftmost column; byte 7 unused.
constexpr uint8_t mfont5x7[40][8] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E, 0}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E, 0}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F, 0}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E, 0}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02, 0}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E, 0}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E, 0}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08, 0}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E, 0}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C, 0}, // 9
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0}, // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E, 0}, // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E, 0}, // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C, 0}, // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F, 0}, // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10, 0}, // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F, 0}, // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0}, // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E, 0}, // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C, 0}, // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11, 0}, // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, 0}, // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11, 0}, // M
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11, 0}, // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0}, // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10, 0}, // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D, 0}, // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11, 0}, // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E, 0}, // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0}, // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0}, // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04, 0}, // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11, 0}, // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11, 0}, // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0}, // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F, 0}, // Z
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0}, // space and every unknown byte
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0}, // .
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04, 0}, // !
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0}, // - and _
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
  if (gfx::g_mfont_ready == 1 && gfx::g_bpp == 16) {
    kivo_font_drawtext(gfx::g_fb, xi, y, text, gfx::rgb565(color), size);
    w = kivo_font_width_text(text, size);
    h = kivo_font_line_height(size);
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

} // namespace

namespace kivo::gfx {

int font_engine_load() {
  const char* tier = std::getenv("KIVO_FONT_TIER");
  if (set_nonempty(tier)) g_font_tier = clamp_tier(kivo_parse_int(tier, 0));
  font_pair pairs[3];
  const int n = font_pairs(pairs);
  for (int i = 0; i < n; ++i)
    if (kivo_font_load(pairs[i].png, pairs[i].idx) == 0) return 1;
  return 0;
}

} // namespace kivo::gfx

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
  font_pair pairs[3];
  const int n = font_pairs(pairs);
  for (int i = 0; i < n; ++i)
    if (kivo_font_reload_tier(tier, pairs[i].png, pairs[i].idx) == 0) return tier;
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

} // extern "C"
