// Scene operations timed by bench_scene and counted by count/count_scene,
// set up once here so that both measure the same work: a list view's rows,
// one frame of a fling, one frame of a slide, and the memory panel they
// present to. Each set-up returns the operation and what ends it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kivo_ui.h"
#include "platform/fb.h"
#include "scene/internal.h"

namespace scene_ops {

// The device: a block of memory of the panel's layout (480 x 720 RGB565,
// 960 bytes a row) mapped as the framebuffer, so that every present copies
// what changed into it as on the panel.
inline std::vector<uint8_t> g_panel_mem;
inline const kivo::platform::fb_ops kPanel{[](const char*) { return 3; },
                                           [](int, kivo::platform::fb_screen* s) {
                                             *s = kivo::platform::fb_screen{480, 720, 16, 480 * 2};
                                             return 0;
                                           },
                                           [](int, size_t len) -> uint8_t* {
                                             g_panel_mem.assign(len, 0);
                                             return g_panel_mem.data();
                                           },
                                           [](uint8_t*, size_t) {},
                                           [](int) { return -1; },
                                           [](int) {}};

struct op {
  std::function<void()> run;
  std::function<void()> end;
};

// A list view row of each kind in turn: icons, subtitles, trailing
// switches and arrows, a disabled row, a title cut with an ellipsis.
inline int row_fn(int index, kivo_listview_row_t* row, void*) {
  static const char* titles[] = {"Music", "Pictures", "A rather long document title that gets cut",
                                 "Settings"};
  row->title = titles[index % 4];
  row->subtitle = index % 2 ? "Subtitle" : nullptr;
  row->icon_kind = 2 + index % 2;
  row->trailing = 1 + index % 4;
  row->trailing_on = index % 3 == 0;
  row->enabled = index % 5 != 4;
  return 1;
}

// One frame of a fling of a 100,000-row list view: the scroll a frame of a
// 2,000 px/s fling moves (33 px at 60 Hz), its queued repaint (the row
// shift) and the present.
inline op fling_frame() {
  kivo_widget_t* lv = kivo_listview_create(0, 60, 480, 600, 100000, row_fn, nullptr, 1);
  kivo_list_set_kinetic(lv, KIVO_KINETIC_ON);
  kivo_listview_set_scroll(lv, 500000);
  kivo_ui_paint_full();
  auto dir = std::make_shared<int>(33);
  return {[lv, dir] {
            kivo_listview_scroll_by(lv, *dir);
            *dir = -*dir;
            kivo_ui_update();
            kivo_ui_flush();
          },
          [lv] { kivo_widget_free(lv); }};
}

// One frame of a slide between two full-screen pages: the composition of
// both pages' kept frames and its present. The end runs the change to its
// end (while it runs it holds every other present) and leaves the pages.
inline op slide_frame() {
  static kivo_view_t* pages[2];
  for (int i = 0; i < 2; i++) {
    pages[i] = kivo_view_create(20 + i, 0, nullptr, nullptr);
    pages[i]->w = 480;
    pages[i]->h = 720;
  }
  kivo_view_page_push(20);
  kivo_ui_paint_full();
  kivo_view_page_push_anim(pages[1], KIVO_TRANSITION_SLIDE);
  auto k = std::make_shared<int>(100);
  return {[k] {
            kivo::scene::transition_frame(*k);
            *k = *k == 100 ? 900 : 100;
          },
          [] {
            kivo::scene::anim_step_all(kivo_ui_time_ms() + 60000);
            kivo_view_page_pop();
            kivo_ui_activity_pop();
          }};
}

}  // namespace scene_ops
