// Graphics module, status-bar collapse and edge-swipe hint: the collapse
// request and its offset (0..28 rows, optionally animated over a set time,
// advanced by present), the 4-row collapsed strip, and the 5-px hint bar
// under the status bar that follows a back drag and puts back the pixels it
// covered.
// Calls: the status-bar state (kivo_ui_statusbar_height,
// kivo_ui_sys_statusbar_active, kivo_ui_sbar_write_mode), the theme palette,
// kivo_ui_fill_rect, the surface state and dirty set of kivo_ui_gfx.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kivo_ui.h"
#include "gfx/internal.h"

using namespace kivo;

namespace {

// ---- state ----------------------------------------------------------------

constexpr int kBarH = 28;
constexpr int kHintRows = 5;

// Read by the input reader thread through kivo_ui_statusbar_hotzone.
std::atomic<int> g_sbar_collapsed{0};
int g_sbar_collapse_h = 0;
int g_sbar_collapse_anim_ms = 0;
int g_sbar_collapse_from_h = 0;
uint64_t g_sbar_collapse_start_ms = 0;

int g_hint_last = 0;
uint8_t* g_hint_snap = nullptr;
int g_hint_snap_y = 0;
int g_hint_snap_ok = 0;  // this hint's snapshot was taken

uint64_t real_now() { return kivo_ui_time_ms(); }
uint64_t (*g_clock)() = real_now;

int collapse_target() { return g_sbar_collapsed ? kBarH : 0; }

// ---- swipe hint ------------------------------------------------------------------

void hint_snapshot() {
  int y = kivo_ui_statusbar_height();
  if (y < 0) y = 0;
  g_hint_snap_y = y;
  g_hint_snap_ok = 0;
  if (y + 4 >= gfx::g_yres) return;
  if (!g_hint_snap) {
    g_hint_snap = (uint8_t*)std::malloc((size_t)kHintRows * (size_t)gfx::g_line);
    if (!g_hint_snap) return;
  }
  std::memcpy(g_hint_snap, gfx::g_fb + (size_t)y * gfx::g_line, (size_t)kHintRows * (size_t)gfx::g_line);
  g_hint_snap_ok = 1;
}

// Puts back columns a..b-1 of the hint rows: from the snapshot when this
// hint has one, else as page background.
void hint_restore(int a, int b) {
  if (a >= b) return;
  if (a < 0) a = 0;
  if (b > gfx::g_xres) b = gfx::g_xres;
  if (a >= b) return;
  if (g_hint_snap_ok) {
    const size_t bpp = (size_t)gfx::g_bpp / 8;
    for (int r = 0; r < kHintRows; ++r) {
      const size_t row = (size_t)r * gfx::g_line + (size_t)a * bpp;
      std::memcpy(gfx::g_fb + (size_t)(g_hint_snap_y + r) * gfx::g_line + (size_t)a * bpp,
                  g_hint_snap + row, (size_t)(b - a) * bpp);
    }
    gfx::dirty_add(a, g_hint_snap_y, b - a, kHintRows);
  } else {
    kivo_ui_fill_rect(a, g_hint_snap_y, b - a, kHintRows, kivo_theme_get()->bg);
  }
}

}  // namespace

// ---- steps used by present -----------------------------------------------------------

namespace kivo::gfx {

void statusbar_collapse_step() {
  const int target = collapse_target();
  if (g_sbar_collapse_h == target) return;
  if (g_sbar_collapse_anim_ms <= 0) {
    g_sbar_collapse_h = target;
    return;
  }
  const uint64_t elapsed = g_clock() - g_sbar_collapse_start_ms;
  if (elapsed < (uint64_t)g_sbar_collapse_anim_ms) {
    // from + (target - from) * elapsed / time, 64-bit product, truncating.
    g_sbar_collapse_h = g_sbar_collapse_from_h +
                        (int)((int64_t)(target - g_sbar_collapse_from_h) * (int64_t)elapsed /
                              (int64_t)g_sbar_collapse_anim_ms);
  } else {
    g_sbar_collapse_h = target;
  }
}

int statusbar_collapse_in_transition() { return g_sbar_collapse_h != collapse_target() ? 1 : 0; }

void statusbar_collapsed_render() {
  const kivo_palette_t* pal = kivo_theme_get();
  kivo_ui_fill_rect(0, 0, g_xres, 4, pal->bg);
  kivo_ui_fill_rect(0, 3, g_xres, 1, pal->accent);
}

void hint_release() {
  std::free(g_hint_snap);
  g_hint_snap = nullptr;
  g_hint_snap_ok = 0;
  g_hint_last = 0;
}

void collapse_set_clock(uint64_t (*now)()) { g_clock = now ? now : real_now; }

}  // namespace kivo::gfx

// ---- public functions ------------------------------------------------------------------

extern "C" {

void kivo_ui_statusbar_set_collapsed(int collapsed) {
  const int c = collapsed ? 1 : 0;
  if (c == g_sbar_collapsed) return;
  g_sbar_collapsed = c;
  g_sbar_collapse_from_h = g_sbar_collapse_h;
  g_sbar_collapse_start_ms = g_clock();
  // The page below the bar is laid out again at the new height.
  kivo_gfx_mark_full();
  kivo_ui_sbar_write_mode();
}

int kivo_ui_statusbar_collapsed(void) { return g_sbar_collapsed; }

int kivo_ui_statusbar_collapse_offset(void) { return g_sbar_collapse_h; }

int kivo_ui_statusbar_animating(void) { return gfx::statusbar_collapse_in_transition(); }

void kivo_ui_statusbar_animate(int ms) { g_sbar_collapse_anim_ms = ms < 0 ? 0 : ms; }

int kivo_ui_statusbar_hotzone(void) { return kivo_ui_sys_statusbar_active() ? kBarH : 4; }

void kivo_ui_swipe_hint(int x) {
  if (!gfx::g_init_ok || !gfx::g_fb) return;
  if (x <= 0) {
    if (g_hint_last > 0) {
      hint_restore(0, g_hint_last);
      g_hint_last = 0;
    }
    return;
  }
  if (x > gfx::g_xres) x = gfx::g_xres;
  if (g_hint_last == 0) hint_snapshot();
  if (x < g_hint_last) hint_restore(x, g_hint_last);
  kivo_ui_fill_rect(0, kivo_ui_statusbar_height(), x, kHintRows, kivo_theme_get()->on_bg);
  g_hint_last = x;
}

}  // extern "C"
