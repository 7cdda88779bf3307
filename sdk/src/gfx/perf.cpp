// The performance overlay (KIVO_UI_PERF=1, kivo_ui_perf_overlay): a small
// box in the top right corner, under the status bar, showing presents per
// second, the last frame's drawing and present cost and the process's CPU
// share. Present draws it after everything else, into the frame that goes
// to the display only: the back-buffer pixels under it are kept aside and
// put back once the frame is copied out, so repaints, moved lists and
// partial presents never see it. Its text is drawn again at most twice a
// second and otherwise copied from a cache; both buffers are allocated
// once, when the overlay is first shown.
//
// Calls: the text and fill primitives, the dirty set. Reads the environment
// variable KIVO_UI_PERF (at kivo_ui_init) and the process CPU clock.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/internal.h"

namespace kivo::gfx {
namespace {

constexpr int kBoxW = 168, kBoxH = 58;
constexpr int kBoxTop = 30;  // under the status bar
constexpr int64_t kRefreshUs = 500000;

std::atomic<int> g_on{0};
uint8_t* g_under = nullptr;  // the back buffer's pixels under the box
uint8_t* g_cache = nullptr;  // the box as last drawn
size_t g_cap = 0;            // bytes of each
bool g_cache_ok = false;
int g_bx = 0, g_by = 0, g_bw = 0, g_bh = 0;  // the box this frame, inside the surface
bool g_shown = false;                        // pixels are set aside to put back
bool g_was_on = false;                       // the last present showed the box

// Since the last refresh of the text.
int64_t g_window_start_us = 0, g_window_cpu_us = 0;
int g_window_presents = 0;
// The figures shown.
double g_rate = 0, g_cpu_share = 0;
int64_t g_draw_us = 0, g_last_draw_us = 0, g_last_present_us = 0;

int64_t mono_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// Copies the box's rows between the back buffer and buf (to_buf: out of it).
void box_rows(uint8_t* buf, bool to_buf) {
  const size_t px = (size_t)g_bpp / 8, n = (size_t)g_bw * px;
  for (int r = 0; r < g_bh; r++) {
    uint8_t* row = g_fb + (size_t)(g_by + r) * g_line + (size_t)g_bx * px;
    if (to_buf)
      std::memcpy(buf + (size_t)r * n, row, n);
    else
      std::memcpy(row, buf + (size_t)r * n, n);
  }
}

void draw_box() {
  const kivo_palette_t* pal = kivo_theme_get();
  kivo_ui_fill_rect_alpha(g_bx, g_by, g_bw, g_bh, 0x000000, 200);
  kivo_ui_draw_rect(g_bx, g_by, g_bw, g_bh, pal->primary);
  char line[64];
  std::snprintf(line, sizeof line, "%.1f presents/s", g_rate);
  kivo_ui_text(g_bx + 6, g_by + 3, line, 14, 0xFFFFFF);
  std::snprintf(line, sizeof line, "draw %.2f present %.2f ms", g_last_draw_us / 1000.0,
                g_last_present_us / 1000.0);
  kivo_ui_text(g_bx + 6, g_by + 21, line, 14, 0xFFFFFF);
  std::snprintf(line, sizeof line, "CPU %.0f %%", g_cpu_share * 100);
  kivo_ui_text(g_bx + 6, g_by + 39, line, 14, 0xFFFFFF);
}

}  // namespace

void perf_init() {
  const char* v = std::getenv("KIVO_UI_PERF");
  if (v && v[0] == '1') g_on = 1;
}

void perf_release() {
  std::free(g_under);
  std::free(g_cache);
  g_under = g_cache = nullptr;
  g_cap = 0;
  g_cache_ok = g_shown = false;
}

void perf_note_draw(int64_t us) { g_draw_us += us; }

int64_t perf_clock_us() { return g_on ? mono_us() : 0; }

void perf_before_copy() {
  g_shown = false;
  if (!g_on || !g_fb) {
    // Just turned off: the display gets the pixels under the box back.
    if (g_was_on && g_bw > 0 && g_bh > 0) dirty_add(g_bx, g_by, g_bw, g_bh);
    g_was_on = false;
    return;
  }
  g_was_on = true;
  g_bw = kBoxW < g_xres ? kBoxW : g_xres;
  g_bh = kBoxH < g_yres - kBoxTop ? kBoxH : g_yres - kBoxTop;
  g_bx = g_xres - g_bw;
  g_by = kBoxTop;
  if (g_bw <= 0 || g_bh <= 0) return;
  const size_t need = (size_t)g_bw * g_bh * ((size_t)g_bpp / 8);
  if (need > g_cap) {
    std::free(g_under);
    std::free(g_cache);
    g_under = static_cast<uint8_t*>(std::malloc(need));
    g_cache = static_cast<uint8_t*>(std::malloc(need));
    g_cap = g_under && g_cache ? need : 0;
    g_cache_ok = false;
    if (!g_cap) return;
  }

  // The figures, refreshed at most twice a second.
  const int64_t now = mono_us();
  g_window_presents++;
  g_last_draw_us = g_draw_us;
  g_draw_us = 0;
  if (g_window_start_us == 0) {
    g_window_start_us = now;
    g_window_cpu_us = cpu_us();
  }
  bool redraw = !g_cache_ok;
  if (now - g_window_start_us >= kRefreshUs) {
    const int64_t cpu = cpu_us();
    g_rate = g_window_presents * 1e6 / (double)(now - g_window_start_us);
    g_cpu_share = (double)(cpu - g_window_cpu_us) / (double)(now - g_window_start_us);
    g_window_start_us = now;
    g_window_cpu_us = cpu;
    g_window_presents = 0;
    redraw = true;
  }

  box_rows(g_under, true);
  if (redraw) {
    kivo_rect_t was{};
    kivo_ui_get_clip(&was);
    kivo_ui_reset_clip();
    draw_box();
    kivo_ui_set_clip(was.x, was.y, was.w, was.h);
    box_rows(g_cache, true);
    g_cache_ok = true;
  } else {
    box_rows(g_cache, false);
  }
  dirty_add(g_bx, g_by, g_bw, g_bh);
  g_shown = true;
}

void perf_after_copy(int64_t copy_us) {
  if (!g_shown) return;
  box_rows(g_under, false);
  g_shown = false;
  g_last_present_us = copy_us;
}

}  // namespace kivo::gfx

using namespace kivo::gfx;

extern "C" {

// Any thread (the simulator's window toggles it); shows from the next present.
void kivo_ui_perf_overlay(int on) { g_on = on ? 1 : 0; }

int kivo_ui_perf_overlay_on(void) { return g_on.load(); }

}  // extern "C"
