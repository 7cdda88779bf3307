// Instructions per scene operation, counted under callgrind: each operation
// runs a few times unmeasured, then its statistics are zeroed, it runs
// kRuns times and a dump named after it is written. scripts/bench-count
// divides each dump's instruction total by the runs it prints here.
//
// Single-threaded and deterministic: a memory display of the panel's
// layout (every present copies into it), the default font set, the
// portable code paths (no 32-byte vector copies, whose use depends on the
// processor), and a dialog answered from the present its show makes, not
// from another thread. Run natively it does the same work and counts
// nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
// Without valgrind's headers the program still runs, counting nothing.
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "backend.h"
#include "hello.h"
#include "kivo_ui.h"
#include "platform/cpu.h"
#include "platform/fb.h"
#include "scene/internal.h"
#include "scene_ops.h"

using namespace kivo;

namespace {

constexpr int kRuns = 20;

bool g_answer = false;  // the next present answers the dialog shown

using scene_ops::row_fn;

void label_text(void*) {
  kivo_ui_text(20, 300, "Living room 21.5 degrees, humidity 48 %", 20, kivo_theme_get()->on_surface);
}

// Runs op kRuns times between a zeroing and a dump named name.
void count(const char* name, const std::function<void()>& op) {
  for (int i = 0; i < 3; i++) op();
  CALLGRIND_ZERO_STATS;
  for (int i = 0; i < kRuns; i++) op();
  CALLGRIND_DUMP_STATS_AT(name);
  std::printf("count %s %d\n", name, kRuns);
}

// n buttons 28 x 28 on a grid of 40 x 40 cells, on the active page.
std::vector<kivo_widget_t*> buttons(int n) {
  std::vector<kivo_widget_t*> ws;
  for (int i = 0; i < n; i++)
    ws.push_back(kivo_btn_create(i % 12 * 40 + 6, i / 12 * 40 + 6, 28, 28, "B"));
  return ws;
}
void free_all(std::vector<kivo_widget_t*>& ws) {
  for (kivo_widget_t* w : ws) kivo_widget_free(w);
  ws.clear();
}

}  // namespace

extern "C" void kivo_ui_global_render(void) {
  if (!g_answer) return;
  g_answer = false;
  kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 100);
}

extern "C" int kivo_ui_global_hit(int, int) { return 0; }

int main() {
  unsetenv("KIVO_UI_DUMP");
  setenv("KIVO_FONT_PNG", KIVO_COUNT_FONT_DIR "/font.png", 1);
  setenv("KIVO_FONT_IDX", KIVO_COUNT_FONT_DIR "/font.idx", 1);
  setenv("KIVO_LOG_LEVEL", "ERROR", 1);
  kivo_test::use_display(&scene_ops::kPanel);
  platform::set_wide_vectors(false);
  kivo_ui_size_t size{480, 720};
  if (kivo_ui_init(&size) != 0 || !kivo_gfx_is_device()) {
    std::fprintf(stderr, "count_scene: kivo_ui_init failed\n");
    return 1;
  }
  kivo_ui_set_refresh_always_max(1);

  {
    std::vector<kivo_widget_t*> g = buttons(16);
    count("invalidate_40x40_16_widgets", [] { kivo_ui_invalidate(200, 0, 40, 40); });
    std::vector<kivo_widget_t*> more = buttons(240);
    kivo_ui_paint_full();
    count("invalidate_40x40_256_widgets", [] { kivo_ui_invalidate(200, 0, 40, 40); });
    free_all(more);
    count("full_repaint_16_widgets", [] { kivo_ui_paint_full(); });
    kivo_ui_activity_push(7);
    std::vector<kivo_widget_t*> other = buttons(240);
    kivo_ui_activity_pop();
    count("full_repaint_16_widgets_240_on_another_page", [] { kivo_ui_paint_full(); });
    free_all(other);
    kivo_widget_t* b = g[0];
    bool down = false;
    count("button_press_or_release", [&] {
      down = !down;
      kivo_input_touch_set(down ? 1 : 0, b->x + 5, b->y + 5, 0);
      kivo_widget_touch_refresh();
    });
    free_all(g);
  }
  {
    const int text = kivo_draw_custom_register(3, 20, 300, 440, 24, label_text, nullptr);
    kivo_ui_paint_full();
    count("invalidate_40x40_over_engine_text", [] { kivo_ui_invalidate(100, 292, 40, 40); });
    kivo_draw_unregister(text);
  }
  {
    kivo_widget_t* lv = kivo_listview_create(0, 60, 480, 600, 100000, row_fn, nullptr, 1);
    kivo_listview_set_item_h(lv, 40);
    kivo_ui_paint_full();
    int dir = 1;
    count("scroll_1px_list_view_40px_rows", [&] {
      kivo_listview_scroll_by(lv, dir);
      dir = -dir;
      kivo_ui_invalidate(0, 60, 480, 600);
    });
    kivo_widget_free(lv);
  }
  {
    const scene_ops::op fling = scene_ops::fling_frame();
    count("fling_frame_100000_row_list_view", fling.run);
    fling.end();
  }
  {
    const scene_ops::op slide = scene_ops::slide_frame();
    count("slide_transition_frame", slide.run);
    slide.end();
  }
  {
    kivo_dialog_t* d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Delete the file?");
    count("dialog_open_and_close", [d] {
      g_answer = true;
      kivo_dialog_show(d);
    });
    kivo_dialog_free(d);
  }
  {
    home_view_create();
    full_view_create();
    demo_view_create();
    kivo_view_page_push(kHomePage);
    kivo_view_page_push(kDemoPage);
    demo_rebuild_to(100000);
    count("hello_demo_page_full_repaint", [] { demo_paint(); });
    if (g_dlc) {
      const kivo_rect_t r = r_list;
      kivo_list_set_scroll(g_dlc, 300);
      demo_paint();
      int dir = 1;
      count("scroll_1px_hello_demo_lazy_column", [&] {
        kivo_list_scroll_by(g_dlc, dir);
        dir = -dir;
        kivo_ui_invalidate(r.x, r.y, r.w, r.h);
      });
    }
  }
  kivo_ui_shutdown();
  return 0;
}
