// Shared state and steps of the graphics module (kivo_ui_gfx*.cpp): surface
// and presentation, primitives, text, status-bar collapse and swipe hint.
// Nothing outside the module includes this, except its tests and the draw
// registry (draw stamp and painted box).
#pragma once

#include <cstdint>
#include <cstring>

#include "kivo_ui.h"

namespace kivo::gfx {

// Surface state, defined in gfx/surface.cpp.
extern int g_init_ok;
extern int g_xres, g_yres;
extern int g_bpp;
extern int g_line;
extern uint8_t* g_fb;  // drawing target; equals the back buffer while initialised
extern int g_mfont_ready;
// The drawing clip, a half-open box [x0, x1) x [y0, y1) inside the surface:
// every primitive, text and image draws only inside it. The whole surface
// unless kivo_ui_set_clip narrowed it.
extern int g_clip_x0, g_clip_y0, g_clip_x1, g_clip_y1;

// Dirty set (gfx/surface.cpp).
void dirty_add(int x, int y, int w, int h);
void dirty_full();
// Bumped by every dirty mark and by init: equal values mean nothing was drawn.
uint32_t draw_stamp();
// The box holding every dirty mark since painted_reset (cut to the surface;
// empty when nothing was marked): what a piece of drawing touched, for the
// draw registry.
void painted_reset();
kivo_rect_t painted();
// The held rectangles and the full flag, read-only (for the module's tests).
struct dirty_view {
  const kivo_rect_t* rects;
  int n;
  int full;
};
dirty_view dirty_state();

// The performance overlay (gfx/perf.cpp): perf_init reads KIVO_UI_PERF at
// init, perf_release frees its buffers at shutdown; present calls
// perf_before_copy after drawing its own parts and perf_after_copy (with
// the copy's cost) once the frame is out. perf_clock_us is 0 while the
// overlay is off, so that callers time their drawing only when shown, and
// perf_note_draw adds such a time to the frame's drawing cost.
void perf_init();
void perf_release();
void perf_before_copy();
void perf_after_copy(int64_t copy_us);
int64_t perf_clock_us();
void perf_note_draw(int64_t us);

// Forgets what is otherwise kept for the process: which vsync request the
// device answers and which fallbacks were already logged (gfx/surface.cpp;
// for the module's tests).
void forget_learnt();

// Presents a frame put together row by row from kept pictures (a page
// slide): row(y, dst, user) writes surface row y into dst, which is the
// panel's own row below the status bar's (the back buffer keeps what it
// held there: the caller paints in full when its frames end) and the back
// buffer's in it, where the status bar and the overlay are then drawn and
// presented as ever (gfx/surface.cpp). False, having done nothing, unless
// the panel takes the rows as they are (not turned, converted or
// double-buffered), the overlay and the dump are off and the frame is due:
// the caller then composes into the back buffer and flushes.
bool present_composed(void (*row)(int y, uint8_t* dst, void* user), void* user);

// Refresh governor step, fed by present with the copy cost and the frame
// budget in ms (gfx/surface.cpp; exposed for its tests).
void refresh_governor(uint64_t cost_ms, uint64_t budget_ms);

// RGB565 conversion and its bit-replicating expansion.
constexpr uint16_t rgb565(uint32_t c) {
  return (uint16_t)(((c >> 19) << 11) | (((c >> 10) & 0x3F) << 5) | ((c >> 3) & 0x1F));
}
constexpr uint32_t ex5(uint32_t v) { return (v << 3) | (v >> 2); }
constexpr uint32_t ex6(uint32_t v) { return (v << 2) | (v >> 4); }

// A 0xRRGGBB colour as a 32 bpp surface word: red in bits 24-31, 0xFF low.
constexpr uint32_t rgb32(uint32_t c) { return (c << 8) | 0xFFu; }

// x / 255 for 0 <= x <= 65534, exact (checked over the whole range by the
// tests); the shift form vectorises where a division does not.
constexpr uint32_t div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// One channel blended at alpha a (0..255): (s * a + d * (255 - a)) / 255.
constexpr uint32_t blend_ch(uint32_t s, uint32_t d, uint32_t a) { return div255(s * a + d * (255 - a)); }

// Blends RGB565 value s over d at alpha a, channel by channel.
constexpr uint16_t blend565(uint16_t s, uint16_t d, uint32_t a) {
  const uint32_t r = blend_ch(s >> 11, d >> 11, a);
  const uint32_t g = blend_ch((s >> 5) & 63, (d >> 5) & 63, a);
  const uint32_t b = blend_ch(s & 31, d & 31, a);
  return (uint16_t)((r << 11) | (g << 5) | b);
}

// Blends colour c (0xRRGGBB) over the 32 bpp word d at alpha a.
constexpr uint32_t blend32(uint32_t c, uint32_t d, uint32_t a) {
  const uint32_t r = blend_ch((c >> 16) & 255, d >> 24, a);
  const uint32_t g = blend_ch((c >> 8) & 255, (d >> 16) & 255, a);
  const uint32_t b = blend_ch(c & 255, (d >> 8) & 255, a);
  return (r << 24) | (g << 16) | (b << 8) | 0xFFu;
}

// Unchecked 16 bpp store and load at (x, y).
inline void px_write_rgb565(int x, int y, uint16_t v) {
  std::memcpy(g_fb + (size_t)y * g_line + (size_t)x * 2, &v, 2);
}
inline uint16_t px_read_rgb565(int x, int y) {
  uint16_t v;
  std::memcpy(&v, g_fb + (size_t)y * g_line + (size_t)x * 2, 2);
  return v;
}

// One pixel in the surface format when inside the clip; no dirty area.
inline void put_px(int x, int y, uint32_t c) {
  if (x < g_clip_x0 || y < g_clip_y0 || x >= g_clip_x1 || y >= g_clip_y1 || !g_fb) return;
  if (g_bpp == 32) {
    const uint32_t v = rgb32(c);
    std::memcpy(g_fb + (size_t)y * g_line + (size_t)x * 4, &v, 4);
  } else {
    px_write_rgb565(x, y, rgb565(c));
  }
}

// put_px blended at alpha a (callers pass 1..254); no dirty area.
inline void put_px_blend(int x, int y, uint32_t c, int a) {
  if (x < g_clip_x0 || y < g_clip_y0 || x >= g_clip_x1 || y >= g_clip_y1 || !g_fb) return;
  if (g_bpp == 32) {
    uint8_t* p = g_fb + (size_t)y * g_line + (size_t)x * 4;
    uint32_t d;
    std::memcpy(&d, p, 4);
    d = blend32(c, d, (uint32_t)a);
    std::memcpy(p, &d, 4);
  } else {
    px_write_rgb565(x, y, blend565(rgb565(c), px_read_rgb565(x, y), (uint32_t)a));
  }
}

// Rounded-rectangle membership of pixel (px, py) (gfx/prim.cpp); the
// per-pixel rule that the span fills reproduce.
bool rr_inside(int px, int py, int x, int y, int w, int h, int r);

// Blends one row of a scaled image (gfx/prim.cpp, for the image module): n
// pixels from column x of row y (inside the surface), pixel i taken from
// src_row at column cols[i], at global alpha (> 0, above 255 saturating as
// kivo_gfx_blit_rgba does); marks nothing dirty.
void blit_rgba_cols(int x, int y, int n, const uint8_t* src_row, const int32_t* cols, int alpha);

// The whole surface copied to save (g_line bytes a row, g_yres rows) as it
// is, and dimmed as kivo_ui_fill_rect_alpha of black at alpha over it
// (gfx/prim.cpp): a modal's capture and dim in one pass over the frame.
void dim_saving(uint8_t* save, int alpha);

// Anti-aliased edges (gfx/aa.cpp): on when g_antialias; the rounded fill
// (opaque or blended at alpha), the disc and the 1-px rounded outline the
// primitives then draw.
extern bool g_antialias;
void aa_round_fill(int x, int y, int w, int h, int r, uint32_t color, int alpha);
void aa_fill_circle(int cx, int cy, int r, uint32_t color);
void aa_round_outline(int x, int y, int w, int h, int r, uint32_t color);
void aa_ring(int cx, int cy, int64_t ri, int64_t ro, uint32_t color);
// The line between pixels' centres with round ends, R from the segment, and
// the arc of the band R either side of the circle of radius r, from a0
// degrees counter-clockwise by s (0 < s < 360), with round ends.
void aa_line(int x0, int y0, int x1, int y1, double R, uint32_t color);
void aa_arc(int cx, int cy, int r, double R, int a0, int s, uint32_t color);

// Cosine and sine of a whole number of degrees, scaled by 1024: the points
// of arcs (gfx/lines.cpp).
int32_t cos_deg(int a);
int32_t sin_deg(int a);

// Status-bar icon masks (gfx/icons.cpp): 32 x 32 coverage bytes,
// row-major, for index 0..13; null outside.
constexpr int kIconCount = 14;
constexpr int kIconSize = 32;
const uint8_t* sb_icon_mask(int index);

// Text (gfx/text.cpp): loads the font engine from the configured
// font pairs during kivo_ui_init; returns 1 when a font is loaded.
int font_engine_load();

// One line of text cut to fit a width (gfx/text.cpp). text_ellipsize
// copies text into out (cap bytes) whole when it is at most w pixels wide at
// size, else the longest start that fits followed by an ellipsis; returns
// the bytes written (0 and "" for null text, w <= 0 or cap < 5).
// draw_text_ellipsized draws that in the box [x, x + w) aligned by align
// (KIVO_ALIGN_LEFT, _CENTER, _RIGHT) with its top at y, and returns the width
// drawn; nothing before init.
size_t text_ellipsize(const char* text, int size, int w, char* out, size_t cap);
int draw_text_ellipsized(int x, int y, int w, const char* text, int size, uint32_t color, int align);

// Status-bar collapse and swipe hint (gfx/collapse.cpp), used by present.
void statusbar_collapse_step();
int statusbar_collapse_in_transition();
void statusbar_collapsed_render();
// Frees the swipe-hint snapshot at shutdown.
void hint_release();
// Replaces the clock of the collapse animation (null restores
// kivo_ui_time_ms); for tests.
void collapse_set_clock(uint64_t (*now)());

// ---- Turned presents (rotate.cpp)

// A present into a panel mounted turned clockwise by rot degrees (90, 180
// or 270) from the surface of sw x sh pixels at bpp.
struct turned_copy {
  const uint8_t* src;  // the back buffer
  int line;            // its bytes per row
  int sw, sh, bpp;
  uint8_t* dst;  // the panel's mapping
  int dev_line;  // the panel's bytes per row
  int dev_rows;  // the panel's rows
  int rot;
  int shift = 0;  // bits each 32 bpp word moves right (8: XRGB8888 panel)
};
// Copies surface rectangle r into the panel, turned; clipped to both.
void copy_turned(const turned_copy& c, kivo_rect_t r);
// The turn of the panel in use (0 when upright or off-screen), which the
// touch mapping follows unless told otherwise.
int display_rotation();

}  // namespace kivo::gfx
