// Shared state and steps of the graphics module (kivo_ui_gfx*.cpp): surface
// and presentation, primitives, text, status-bar collapse and swipe hint.
// Nothing outside the module includes this, except its tests.
#pragma once

#include <cstdint>

namespace gfx {

// Surface state, defined in kivo_ui_gfx.cpp.
extern int g_init_ok;
extern int g_xres, g_yres;
extern int g_bpp;
extern int g_line;
extern uint8_t* g_fb;  // drawing target; equals the back buffer while initialised
extern int g_mfont_ready;

// Dirty set (kivo_ui_gfx.cpp).
void dirty_add(int x, int y, int w, int h);

// RGB565 conversion and its bit-replicating expansion.
constexpr uint16_t rgb565(uint32_t c) {
  return (uint16_t)(((c >> 19) << 11) | (((c >> 10) & 0x3F) << 5) | ((c >> 3) & 0x1F));
}
constexpr uint32_t ex5(uint32_t v) { return (v << 3) | (v >> 2); }
constexpr uint32_t ex6(uint32_t v) { return (v << 2) | (v >> 4); }

// Text (kivo_ui_gfx_text.cpp): loads the font engine from the configured
// font pairs during kivo_ui_init; returns 1 when a font is loaded.
int font_engine_load();

// Status-bar collapse and swipe hint (kivo_ui_gfx_collapse.cpp), used by present.
void statusbar_collapse_step();
int statusbar_collapse_in_transition();
void statusbar_collapsed_render();
// Frees the swipe-hint snapshot at shutdown.
void hint_release();

} // namespace gfx
