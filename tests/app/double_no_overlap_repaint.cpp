// Test double for the probe: a registry whose invalidation repaints only the
// widget that changed (the cleared rectangle loses whatever overlapped it).
// Linked with -Wl,--wrap=kivo_ui_invalidate.
#include "hello.h"

#include <initializer_list>

extern "C" void __wrap_kivo_ui_invalidate(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  kivo_ui_fill_rect(x, y, w, h, kivo_ui_page_bg());
  for (kivo_widget_t* wd : {g_dprc, g_dlc}) {
    kivo_rect_t r{};
    kivo_widget_rect(wd, &r);
    if (wd && r.x == x && r.y == y && r.w == w && r.h == h) kivo_widget_draw(wd);
  }
  kivo_ui_flush_region(x, y, w, h);
}
