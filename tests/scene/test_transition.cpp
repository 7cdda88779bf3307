// Animated page changes as the display receives them: every frame the run
// loop presents to a display in memory is kept, and a slide (push) and a
// fade (pop) must start on the old page's frame exactly, end on the new
// page's, and move or blend between them in the frames in between.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "kivo_ui.h"
#include "platform/fb.h"
#include "platform/host.h"
#include "scene/internal.h"
#include "ui_thread.h"

namespace {

namespace host = kivo::platform::host;
namespace platform = kivo::platform;
using Frame = std::vector<uint8_t>;

constexpr int kTop = 28;  // the status bar's rows are left out of every comparison

std::vector<uint8_t> g_fb;
std::vector<Frame> g_before_copy;  // the display as each present found it
bool g_keep_frames = true;
const platform::fb_ops kMemFb{
    [](const char*) -> int { return 77; },
    [](int, platform::fb_screen* s) -> int {
      *s = platform::fb_screen{480, 720, 16, 960};
      return 0;
    },
    [](int, size_t len) -> uint8_t* {
      g_fb.assign(len, 0);
      return g_fb.data();
    },
    [](uint8_t*, size_t) {},
    [](int) -> int {
      if (g_keep_frames) g_before_copy.push_back(g_fb);
      return 0;
    },
    [](int) {},
    nullptr,
};

// The SDK on the host twin presenting to the display above, every frame
// presented at once; keep_frames: each present's copy is kept.
bool start_on_memory_display(bool keep_frames) {
  setenv("KIVO_LOG_LEVEL", "ERROR", 1);
  host::reset();
  static platform::backend b;
  b = host::backend();
  b.fb = &kMemFb;
  platform::use(&b);
  g_keep_frames = keep_frames;
  if (kivo_ui_init(nullptr) != 0 || kivo_gfx_is_device() != 1) return false;
  kivo_ui_set_refresh_always_max(1);
  return true;
}

bool same(const Frame& a, const Frame& b) {
  return a.size() == b.size() &&
         std::memcmp(a.data() + kTop * 960, b.data() + kTop * 960, a.size() - kTop * 960) == 0;
}
uint16_t px(const Frame& f, int x, int y) {
  uint16_t p;
  std::memcpy(&p, f.data() + (size_t)y * 960 + (size_t)x * 2, 2);
  return p;
}

// A page filled with its colour and a white box near its left edge.
void draw_page(kivo_view_t* v, const kivo_palette_t*, void* user) {
  kivo_ui_fill_rect(v->x, v->y, v->w, v->h, (uint32_t)(uintptr_t)user);
  kivo_ui_fill_rect(v->x + 10, v->y + 300, 50, 200, 0xffffff);
}

constexpr uint32_t kRed = 0xff0000, kBlue = 0x0000ff;
constexpr uint16_t kRed565 = 0xf800, kBlue565 = 0x001f;

kivo_view_t* g_a = nullptr;
kivo_view_t* g_b = nullptr;
size_t g_push_at = 0, g_pop_at = 0, g_end_at = 0;
int g_phase = 0;
uint64_t g_phase_ms = 0;

// A green box of page b whose state the app flips on every tick while a
// change runs, as an app updating a value does: the repaint that queues
// must not reach the screen before the change ends.
kivo_widget_t* g_box = nullptr;
int g_flips = 0;

// The script, on the UI thread: push with a slide, then pop with a fade.
void tick() {
  if (kivo_view_transition_running()) {
    kivo_widget_set_state(g_box, KIVO_STATE_SELECTED, ++g_flips & 1);
    return;
  }
  const uint64_t now = kivo_ui_time_ms();
  if (now - g_phase_ms < 150) return;
  g_phase_ms = now;
  switch (g_phase++) {
  case 0:
    g_push_at = g_before_copy.size();
    kivo_view_page_push_anim(g_b, KIVO_TRANSITION_SLIDE);
    break;
  case 1:
    g_pop_at = g_before_copy.size();
    kivo_view_page_pop_anim(KIVO_TRANSITION_FADE);
    break;
  default: g_end_at = g_before_copy.size(); kivo_ui_request_exit();
  }
}

Frame painted(int id) {
  kivo_view_page_replace(id);
  kivo_ui_activity_push(id);
  kivo_ui_paint_full();
  kivo_ui_activity_pop();
  const uint8_t* b = kivo_ui_back_buf();
  return Frame(b, b + 720 * 960);
}

TEST(Transition, SlideAndFadeStartOnTheOldPageAndEndOnTheNew) {
  ASSERT_TRUE(start_on_memory_display(true));
  kivo_view_cbs_t cbs{};
  cbs.draw = draw_page;
  g_a = kivo_view_create(1, 0, &cbs, (void*)(uintptr_t)kRed);
  g_b = kivo_view_create(2, 0, &cbs, (void*)(uintptr_t)kBlue);
  for (kivo_view_t* v : {g_a, g_b}) {
    v->w = 480;
    v->h = 720;
  }
  kivo_ui_activity_push(2);
  g_box = kivo_widget_custom_create(
      200, 100, 40, 40,
      [](kivo_widget_t* w, const kivo_palette_t*, void*) {
        kivo_ui_fill_rect(w->x, w->y, w->w, w->h, 0x00ff00);
      },
      nullptr, nullptr);
  kivo_ui_activity_pop();
  const Frame page_b = painted(2);
  kivo_ui_activity_push(1);
  const Frame page_a = painted(1);
  kivo_view_page_replace(1);
  kivo_ui_paint_full();

  std::atomic<bool> done{false};
  std::thread watchdog([&done] {
    for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) kivo_ui_request_exit();
  });
  g_phase_ms = kivo_ui_time_ms() + 400;  // past the loop's start-up
  kivo_ui_callbacks_t cb{};
  cb.on_tick = tick;
  kivo_ui_run(&cb);
  done = true;
  watchdog.join();
  ASSERT_EQ(g_phase, 3) << "the script did not finish";

  // Frame i reached the display before present i + 1 copied the next one.
  std::vector<Frame> shown(g_before_copy.begin() + 1, g_before_copy.end());
  shown.push_back(g_fb);
  const std::vector<Frame> slide(shown.begin() + (long)g_push_at, shown.begin() + (long)g_pop_at);
  const std::vector<Frame> fade(shown.begin() + (long)g_pop_at, shown.begin() + (long)g_end_at);
  ASSERT_GE(slide.size(), 5u);
  ASSERT_GE(fade.size(), 5u);

  EXPECT_TRUE(same(slide.front(), page_a)) << "the slide's first frame is not the old page";
  EXPECT_TRUE(same(slide.back(), page_b)) << "the slide's last frame is not the new page";
  // In between the new page's left edge moves leftwards across the screen.
  int last_edge = 480, moving = 0;
  for (size_t i = 1; i + 1 < slide.size(); ++i) {
    int edge = 0;
    while (edge < 480 && px(slide[i], edge, 200) != kBlue565) ++edge;
    EXPECT_LE(edge, last_edge) << i;
    if (edge > 0 && edge < 480) {
      ++moving;
      EXPECT_EQ(px(slide[i], edge - 1, 200), kRed565) << "the old page does not meet the new one";
    }
    last_edge = edge;
  }
  EXPECT_GE(moving, 3);

  EXPECT_TRUE(same(fade.front(), page_b)) << "the fade's first frame is not the old page";
  EXPECT_TRUE(same(fade.back(), page_a)) << "the fade's last frame is not the new page";
  int blended = 0;
  for (size_t i = 1; i + 1 < fade.size(); ++i) {
    const uint16_t p = px(fade[i], 240, 200);
    if ((p >> 11) > 0 && (p >> 11) < 31 && (p & 31) > 0 && (p & 31) < 31) ++blended;
  }
  EXPECT_GE(blended, 3);
  // While the old page still covers the box's place, the box is not shown.
  EXPECT_GT(g_flips, 3);
  for (size_t i = 1; i + 1 < slide.size(); ++i) {
    int edge = 0;
    while (edge < 480 && px(slide[i], edge, 200) != kBlue565) ++edge;
    if (edge > 240) EXPECT_EQ(px(slide[i], 220, 120), kRed565) << "frame " << i << " shows a repaint";
  }
  kivo_widget_free(g_box);
  kivo_ui_shutdown();
}

// Every row of a slide's frames as the display gets them, against the two
// pages placed side by side: a push moves the old page out to the left, a
// pop brings the new one in from the left. Pages with a distinct colour in
// every column, so that a misplaced row or column shows.
void draw_stripes(kivo_view_t* v, const kivo_palette_t*, void* user) {
  const uint32_t base = (uint32_t)(uintptr_t)user;
  for (int x = 0; x < v->w; x += 4)
    kivo_ui_fill_rect(v->x + x, v->y, 4, v->h, base + (uint32_t)x * 0x0101);
  kivo_ui_fill_rect(v->x, v->y + 360, v->w, 1, 0xffffff);
}

TEST(Transition, SlideFramesPlaceBothPagesRowForRow) {
  ASSERT_TRUE(start_on_memory_display(true));
  kivo_view_cbs_t cbs{};
  cbs.draw = draw_stripes;
  kivo_view_t* a = kivo_view_create(1, 0, &cbs, (void*)(uintptr_t)0x200000);
  kivo_view_t* c = kivo_view_create(2, 0, &cbs, (void*)(uintptr_t)0x800040);
  for (kivo_view_t* v : {a, c}) {
    v->w = 480;
    v->h = 720;
  }
  const Frame page_c = painted(2);
  kivo_ui_activity_push(1);
  const Frame page_a = painted(1);
  kivo_view_page_replace(1);
  kivo_ui_paint_full();

  for (const bool pop : {false, true}) {
    SCOPED_TRACE(pop ? "pop" : "push");
    if (pop)
      kivo_view_page_pop_anim(KIVO_TRANSITION_SLIDE);
    else
      kivo_view_page_push_anim(c, KIVO_TRANSITION_SLIDE);
    // A push leaves page a for page c; the pop goes back.
    const Frame& from = pop ? page_c : page_a;
    const Frame& to = pop ? page_a : page_c;
    for (const int k : {0, 1, 300, 512, 1000, 1023, 1024}) {
      kivo::scene::transition_frame(k);
      const int edge = pop ? 480 * k / 1024 : 480 * (1024 - k) / 1024;  // where the pages meet
      const Frame& left = pop ? to : from;
      const Frame& right = pop ? from : to;
      int wrong = 0, first = -1;
      for (int y = kTop; y < 720; ++y)
        for (int x = 0; x < 480; ++x) {
          const uint16_t want = x < edge ? px(left, 480 - edge + x, y) : px(right, x - edge, y);
          if (px(g_fb, x, y) != want && wrong++ == 0) first = y * 480 + x;
        }
      EXPECT_EQ(wrong, 0) << "step " << k << ", first at (" << first % 480 << "," << first / 480 << ")";
    }
  }
  kivo_ui_shutdown();
}

// ---- the back drag ------------------------------------------------------------

kivo_test::UiJobs g_ui;
std::atomic<int> g_app_swipes{0};
std::atomic<int> g_app_taps{0};

void run_job() { g_ui.run_pending(); }
void on_ui(std::function<void()> fn) { g_ui.on_ui(std::move(fn)); }

void send(uint16_t type, uint16_t code, int32_t value) {
  for (int i = 0; i < 2000 && !host::touch_send(type, code, value); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void at(int x, int y) {
  send(EV_ABS, ABS_MT_POSITION_X, x);
  send(EV_ABS, ABS_MT_POSITION_Y, y);
  send(EV_SYN, SYN_REPORT, 0);
}

// A finger from the left edge at y 400 to each x in turn, 15 ms apart; the
// presented frame is copied at hold_at (when given) and after the release.
void edge_drag(std::initializer_list<int> xs, int hold_at, Frame* held) {
  send(EV_KEY, BTN_TOUCH, 1);
  at(4, 400);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int x : xs) {
    at(x, 400);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    if (x == hold_at) {
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
      on_ui([held] { *held = g_fb; });
    }
  }
  send(EV_KEY, BTN_TOUCH, 0);
  send(EV_SYN, SYN_REPORT, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

// A drag from the left edge moves the page shown with the finger over the
// page under it; let go far enough the pop stays, let go short the page
// comes back. Neither end reaches the application's on_swipe.
TEST(Transition, TheBackDragSlidesThePageWithTheFingerAndFinishesOrCancels) {
  ASSERT_TRUE(start_on_memory_display(false));
  kivo_view_cbs_t cbs{};
  cbs.draw = draw_page;
  kivo_view_t* a = kivo_view_create(1, 0, &cbs, (void*)(uintptr_t)kRed);
  kivo_view_t* bv = kivo_view_create(2, 0, &cbs, (void*)(uintptr_t)kBlue);
  for (kivo_view_t* v : {a, bv}) {
    v->w = 480;
    v->h = 720;
  }
  const Frame page_a = painted(1);
  const Frame page_b = painted(2);
  kivo_ui_activity_push(1);
  kivo_view_page_replace(1);
  kivo_view_page_push(2);
  kivo_view_set_back_drag(1);
  kivo_ui_paint_full();

  Frame held, finished, cancelled;
  int active_finished = 0, active_cancelled = 0, active_tapped = 0, running = -1;
  std::thread driver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the start-up cooldown
    edge_drag({40, 80, 120, 160, 200, 240, 280, 320}, 240, &held);
    on_ui([&] {
      finished = g_fb;
      active_finished = kivo_ui_activity_active();
      kivo_view_page_push(2);
      kivo_ui_paint_full();
    });
    // Let go short, as a swipe and within the tap's reach: both slide back.
    edge_drag({40, 80, 120}, -1, nullptr);
    on_ui([&] { active_cancelled = kivo_ui_activity_active(); });
    edge_drag({30, 50}, -1, nullptr);
    on_ui([&] {
      cancelled = g_fb;
      active_tapped = kivo_ui_activity_active();
      running = kivo_view_transition_running();
    });
    kivo_ui_request_exit();
  });
  std::thread watchdog([] {
    std::this_thread::sleep_for(std::chrono::seconds(20));
    kivo_ui_request_exit();
  });
  kivo_ui_callbacks_t cb{};
  cb.on_tick = run_job;
  cb.on_swipe = [](int, int, int) { g_app_swipes.fetch_add(1); };
  cb.on_tap = [](int, int) { g_app_taps.fetch_add(1); };
  kivo_ui_run(&cb);
  driver.join();
  watchdog.detach();

  // Under the finger at 240: the page under it left of the finger, the
  // page shown (its left part, white box included) right of it.
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(px(held, 200, 200), kRed565);
  EXPECT_EQ(px(held, 260, 400), 0xffff) << "the dragged page's box is not at the finger";
  EXPECT_EQ(px(held, 400, 200), kBlue565);
  EXPECT_EQ(active_finished, 1);
  EXPECT_TRUE(same(finished, page_a)) << "the finished drag does not show the page under";
  EXPECT_EQ(active_cancelled, 2);
  EXPECT_EQ(active_tapped, 2);
  EXPECT_TRUE(same(cancelled, page_b)) << "the cancelled drag does not show the page again";
  EXPECT_EQ(running, 0);
  EXPECT_EQ(g_app_swipes.load(), 0);
  EXPECT_EQ(g_app_taps.load(), 0);
  kivo_view_set_back_drag(0);
  kivo_ui_shutdown();
  g_keep_frames = true;
}

}  // namespace
