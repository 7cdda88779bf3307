// Regression probe: builds the hello app's widgets demo page off-screen and
// checks three rules by reading pixels back from the back buffer:
//   P1  a widget with an explicit z stays on top when a widget under it is
//       repainted through the draw registry;
//   P2  a touch outside the demo's list releases the list focus and drags
//       the page;
//   P3  the lazy column paints nothing outside its rectangle (top, bottom).
// Exit status: the number of failed checks (0..4), or 1 when the SDK cannot
// initialise. Sets KIVO_UI_DUMP to /tmp/repro.ppm, so every presented frame
// is also written there; each check presents its frame before reading it, so
// the last dump is the frame of the last check.
// Calls: surface, activity stack, registry, widgets and lists, theme; the
// demo page, list and chrome modules of the app.
#include "hello.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct px {
  int r, g, b;
};

px rd_px(int x, int y) {
  const uint8_t* buf = kivo_ui_back_buf();
  if (!buf) return {0, 0, 0};
  const int pitch = kivo_ui_back_buf_pitch();
  if (kivo_ui_back_buf_bpp() == 16) {
    uint16_t p;
    memcpy(&p, buf + static_cast<size_t>(y) * pitch + 2 * static_cast<size_t>(x), sizeof p);
    const int r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    return {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
  }
  uint32_t w;
  memcpy(&w, buf + static_cast<size_t>(y) * pitch + 4 * static_cast<size_t>(x), sizeof w);
  return {static_cast<int>((w >> 24) & 0xFF), static_cast<int>((w >> 16) & 0xFF),
          static_cast<int>((w >> 8) & 0xFF)};
}

bool near(int a, int b) { return (a > b ? a - b : b - a) < 13; }

bool near_px(px a, px b) { return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b); }

bool is_bg(px c) {
  const uint32_t bg = kivo_theme_get()->bg;
  return near_px(c, {static_cast<int>((bg >> 16) & 0xFF), static_cast<int>((bg >> 8) & 0xFF),
                     static_cast<int>(bg & 0xFF)});
}

// Reads and prints a checked pixel. What the rate limit still holds back is
// presented first, so the display and the dump show the frame being checked.
px pr_px(const char* name, int x, int y) {
  kivo_ui_flush_wait();
  const px c = rd_px(x, y);
  printf("   %-26s px(%d,%d)=%02X%02X%02X %s\n", name, x, y, c.r, c.g, c.b, is_bg(c) ? "[bg]" : "[ink]");
  return c;
}

}  // namespace

int main() {
  setenv("KIVO_UI_DUMP", "/tmp/repro.ppm", 1);
  const kivo_ui_size_t size = {480, 720};
  if (kivo_ui_init(&size) != 0) {
    puts("init failed");
    return 1;
  }
  kivo_ui_activity_push(2);
  demo_init();
  int fails = 0;

  // P1: explicit z over a live redraw.
  demo_paint();
  const int px1 = r_fab.x + 28, py1 = r_fab.y + 6;
  printf("P1 scene (demo_paint) FAB-overlap ");
  const px scene = pr_px("scene", px1, py1);
  if (is_bg(scene)) puts("   [warn] expected FAB ink at scene, got bg — geometry assumptions off");

  // The unsafe partial path: clear the progress rectangle, draw it alone.
  kivo_progress_set(g_dprc, 30);
  kivo_ui_fill_rect(r_prc.x, r_prc.y, r_prc.w, r_prc.h, kivo_theme_get()->bg);
  kivo_widget_draw(g_dprc);
  kivo_ui_flush_region(r_prc.x, r_prc.y, r_prc.w, r_prc.h);
  printf("P1 old-partial (clear+single draw) ");
  const px old = pr_px("old", px1, py1);
  if (is_bg(old))
    puts("   [BUG-CONFIRMED] old path erased FAB overlap (bg)");
  else
    printf("   [note] old path did NOT erase FAB here (color %02X%02X%02X)\n", old.r, old.g, old.b);

  // The registry path.
  demo_paint();
  kivo_widget_set_z(g_fab, 999);
  kivo_progress_set(g_dprc, 30);
  kivo_ui_invalidate(r_prc.x, r_prc.y, r_prc.w, r_prc.h);
  printf("P1c set_z(999)+invalidate(r_prc) ");
  const px p1c = pr_px("p1c", px1, py1);
  if (near_px(p1c, scene)) {
    puts("   P1-PASS explicit z:FAB preserved over live progress redraw");
  } else {
    printf("   P1-FAIL FAB not preserved (scene %02X%02X%02X vs p1c %02X%02X%02X)\n", scene.r, scene.g,
           scene.b, p1c.r, p1c.g, p1c.b);
    fails++;
  }

  // P2: a touch outside the list releases the focus and drags the page.
  g_demo_focus = 1;
  g_demo = 1;
  demo_touch_down(240, 300);
  printf("P2 touch_down(240,300) with focus=1 -> drag_list=%d drag_page=%d focus=%d\n", g_drag_list,
         g_drag_page, g_demo_focus);
  if (g_drag_list == 0 && g_drag_page == 1 && g_demo_focus == 0) {
    puts("   P2-PASS non-list touch releases focus, drags page");
  } else {
    printf("   P2-FAIL (expected drag_page=1 focus=0; got drag_list=%d drag_page=%d focus=%d)\n",
           g_drag_list, g_drag_page, g_demo_focus);
    fails++;
  }

  // P3: the lazy column stays inside its rectangle.
  demo_rebuild_to(100000);
  printf("P3 list rect = (%d,%d,%d,%d)\n", r_list.x, r_list.y, r_list.w, r_list.h);

  kivo_list_set_selected(g_dlc, 0);
  kivo_list_set_scroll(g_dlc, 20);
  kivo_ui_invalidate(r_list.x, r_list.y, r_list.w, r_list.h);
  printf("P3 top-leak ");
  if (is_bg(pr_px("above-top", r_list.x + 10, r_list.y - 5))) {
    puts("   P3-top-PASS no leak into title gap");
  } else {
    puts("   P3-top-FAIL leaked into title gap");
    fails++;
  }

  kivo_list_set_selected(g_dlc, 4);
  kivo_list_set_scroll(g_dlc, 20);
  kivo_ui_invalidate(r_list.x, r_list.y, r_list.w, r_list.h);
  printf("P3 bot-leak ");
  if (is_bg(pr_px("below-bottom", r_list.x + 10, r_list.y + r_list.h + 5))) {
    puts("   P3-bottom-PASS no leak below list");
  } else {
    puts("   P3-bottom-FAIL leaked below list");
    fails++;
  }

  if (fails)
    printf("\nRESULT: %d FAIL(S)\n", fails);
  else
    printf("\nRESULT: ALL PASS\n");
  // No shutdown: the last dump stays in place.
  return fails;
}
