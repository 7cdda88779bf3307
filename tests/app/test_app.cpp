// The hello app's modules driven in-process: the widgets demo page's
// geometry, drags, taps and animation, the home page's buttons, the logic
// state, the notification buttons, the app's routing, and a flat heap while
// the app idles or scrolls. Every test runs in a private mount namespace
// (fixed paths: settings file, status-bar mode file) with an off-screen
// surface.
//
// Sections: Widgets demo page; Home page; Logic state; Notification buttons;
// Routing; Heap.
#include "hello.h"
#include "kivo_test.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Allocation counting (test_app.cmake wraps the three calls at link time).
namespace {
bool g_counting = false;
long g_allocs = 0;
}  // namespace
extern "C" void* __real_malloc(size_t n);
extern "C" void* __real_calloc(size_t n, size_t size);
extern "C" void* __real_realloc(void* p, size_t n);
extern "C" void* __wrap_malloc(size_t n) {
  g_allocs += g_counting;
  return __real_malloc(n);
}
extern "C" void* __wrap_calloc(size_t n, size_t size) {
  g_allocs += g_counting;
  return __real_calloc(n, size);
}
extern "C" void* __wrap_realloc(void* p, size_t n) {
  g_allocs += g_counting;
  return __real_realloc(p, n);
}

namespace {

class App : public ::testing::Test {
protected:
  void SetUp() override {
    KIVO_REQUIRE_SANDBOX();
    const kivo_ui_size_t size = {480, 720};
    ASSERT_EQ(kivo_ui_init(&size), 0);
    h_ = kivo_ui_statusbar_height();
  }

  // The three pages, made as the app's entry makes them.
  void build_pages() {
    home_ = home_view_create();
    full_ = full_view_create();
    demo_ = demo_view_create();
    ASSERT_TRUE(home_ && full_ && demo_);
    kivo_view_page_push(kHomePage);
  }

  void enter_demo() {
    build_pages();
    kivo_view_page_push(kDemoPage);
    ASSERT_EQ(demo_is_active(), 1);
  }

  int h_ = 0;
  kivo_view_t *home_ = nullptr, *full_ = nullptr, *demo_ = nullptr;
};

bool same_rect(kivo_rect_t a, kivo_rect_t b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// ---- widgets demo page ---------------------------------------------------------

TEST_F(App, DemoListSitsBelowTheScreenAtTopAndInViewAtTheEnd) {
  enter_demo();
  EXPECT_TRUE(same_rect(r_list, {16, h_ + 928, 448, 150}));
  EXPECT_TRUE(same_rect(r_prc, {413, h_ + 577, 40, 40}));
  EXPECT_TRUE(same_rect(r_fab, {406, 616, 56, 56}));

  demo_rebuild_to(100000);
  EXPECT_EQ(g_demo_scroll, h_ + 478);
  EXPECT_TRUE(same_rect(r_list, {16, 450, 448, 150})) << r_list.y;
  EXPECT_TRUE(same_rect(r_list_title, {16, 424, 448, 26}));
  kivo_view_t* sub = list_view_get();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->y, 424);
  EXPECT_EQ(sub->h, 176);

  demo_rebuild_to(-40);
  EXPECT_EQ(g_demo_scroll, 0);
}

TEST_F(App, DemoPageDragFollowsTheFingerInStepsOfEight) {
  enter_demo();
  demo_touch_down(240, 300);
  EXPECT_EQ(g_drag_page, 1);
  demo_touch_move(240, 293);  // 7 px: not yet
  EXPECT_EQ(g_demo_scroll, 0);
  demo_touch_move(240, 292);  // the eighth pixel
  EXPECT_EQ(g_demo_scroll, 8);
  demo_touch_move(240, 300);  // back down: 8 px the other way
  EXPECT_EQ(g_demo_scroll, 0);
  // The release swipe of a drag does not scroll a second time.
  demo_swipe(KIVO_SWIPE_UP, 100);
  EXPECT_EQ(g_demo_scroll, 0);
}

TEST_F(App, DemoPageDragStepsAllocateNothingAndPaintAsARebuild) {
  enter_demo();
  demo_touch_down(240, 500);
  demo_touch_move(240, 490);  // first step: first-use allocations may happen
  g_allocs = 0;
  g_counting = true;
  for (int y = 482; y >= 300; y -= 8) demo_touch_move(240, y);
  for (int y = 308; y <= 420; y += 8) demo_touch_move(240, y);
  g_counting = false;
  EXPECT_EQ(g_allocs, 0);
  const int s = g_demo_scroll;
  ASSERT_GT(s, 0);
  const uint8_t* b = kivo_ui_back_buf();
  const size_t bytes = (size_t)kivo_ui_back_buf_pitch() * kivo_ui_height();
  const std::vector<uint8_t> moved(b, b + bytes);
  const kivo_rect_t list = r_list, title = r_list_title, prc = r_prc;
  demo_rebuild_to(s);  // the same offset built afresh
  EXPECT_EQ(std::memcmp(b, moved.data(), bytes), 0);
  EXPECT_TRUE(same_rect(r_list, list) && same_rect(r_list_title, title) && same_rect(r_prc, prc));
}

TEST_F(App, DemoSwipeScrollsThePageUnlessTheListHasFocus) {
  enter_demo();
  demo_touch_down(240, 640);  // below the content band: no drag
  EXPECT_EQ(g_drag_page, 0);
  demo_swipe(KIVO_SWIPE_UP, 120);
  EXPECT_EQ(g_demo_scroll, 120);
  demo_swipe(KIVO_SWIPE_DOWN, 500);
  EXPECT_EQ(g_demo_scroll, 0);

  demo_rebuild_to(100000);
  demo_on_tap(100, r_list.y + 10);  // a row: focus and selection
  EXPECT_EQ(g_demo_focus, 1);
  EXPECT_EQ(g_list_sel, 0);
  const int page = g_demo_scroll;
  demo_swipe(KIVO_SWIPE_UP, 60);
  EXPECT_EQ(g_demo_scroll, page);
  EXPECT_EQ(kivo_list_scroll(g_dlc), 60);
}

TEST_F(App, DemoListKeepsItsScrollAndSelectionAcrossRebuilds) {
  enter_demo();
  demo_rebuild_to(100000);
  demo_on_tap(100, r_list.y + 85);  // row 2
  EXPECT_EQ(g_list_sel, 2);
  demo_touch_down(100, r_list.y + 100);
  EXPECT_EQ(g_drag_list, 1);
  EXPECT_EQ(g_drag_page, 0);
  demo_touch_move(100, r_list.y + 60);
  EXPECT_EQ(g_list_scroll, 40);

  demo_rebuild_to(300);
  ASSERT_NE(g_dlc, nullptr);
  EXPECT_EQ(kivo_list_scroll(g_dlc), 40);
  EXPECT_EQ(kivo_list_selected(g_dlc), 2);

  // A touch outside the list and the slider takes the focus away.
  demo_touch_down(240, 300);
  EXPECT_EQ(g_demo_focus, 0);
  EXPECT_EQ(g_drag_list, 0);
}

TEST_F(App, DemoFabTapsCountUpAndStayOnTop) {
  enter_demo();
  for (int i = 0; i < 4; i++) demo_on_tap(434, 644);
  EXPECT_EQ(g_demo_fab, 4);
  ASSERT_NE(g_fab, nullptr);
  EXPECT_STREQ(g_fab->label, "+4");
  EXPECT_EQ(kivo_widget_z(g_fab), 999);

  // Repainting the progress under it keeps the FAB's pixels.
  demo_paint();
  const uint32_t before = kivo_test::pixel(434, 622);
  kivo_progress_set(g_dprc, 30);
  kivo_ui_invalidate(r_prc.x, r_prc.y, r_prc.w, r_prc.h);
  EXPECT_EQ(kivo_test::pixel(434, 622), before);
  EXPECT_NE(before, kivo_test::stored(kivo_theme_get()->bg));
}

TEST_F(App, DemoProgressStepsByThreeAndWraps) {
  enter_demo();
  struct {
    int start;
    int steps[3];
  } const cases[] = {{97, {100, 2, 5}}, {98, {0, 3, 6}}};
  uint64_t now = 1000;
  demo_tick(now);  // the first tick only records the time
  for (const auto& c : cases) {
    logic_prog_set(c.start);
    demo_tick(now + 119);  // too soon
    EXPECT_EQ(logic_prog_get(), c.start);
    for (int want : c.steps) {
      now += 120;
      demo_tick(now);
      EXPECT_EQ(logic_prog_get(), want) << "from " << c.start;
      EXPECT_EQ(g_dprc->level, want);
    }
  }
}

TEST_F(App, DemoSliderFollowsTheTouchColumn) {
  enter_demo();
  const int y = h_ + 370;
  struct {
    int x, want;
  } const cases[] = {{16, 0}, {240, 50}, {463, 99}};
  for (const auto& c : cases) {
    demo_touch_down(c.x, y);
    EXPECT_EQ(g_drag_page, 0);
    EXPECT_EQ(kivo_slider_get(g_dsl), c.want) << "x=" << c.x;
  }
  demo_touch_move(500, y);  // dragged beyond the right end
  EXPECT_EQ(kivo_slider_get(g_dsl), 100);
  demo_rebuild_to(40);
  EXPECT_EQ(kivo_slider_get(g_dsl), 100);
}

TEST_F(App, DemoTapsOnRadiosTabsAndTheDisabledButton) {
  enter_demo();
  // Radios: the tapped one shows the dot, the other loses it; kept on rebuild.
  const uint32_t dot = kivo_test::stored(kivo_theme_get()->primary);
  const int r1 = h_ + 458 + 17, r2 = h_ + 498 + 17;
  EXPECT_EQ(kivo_test::pixel(269, r1), dot);
  EXPECT_NE(kivo_test::pixel(269, r2), dot);
  demo_on_tap(269, r2);
  demo_rebuild_to(0);
  EXPECT_NE(kivo_test::pixel(269, r1), dot);
  EXPECT_EQ(kivo_test::pixel(269, r2), dot);

  demo_rebuild_to(300);
  const int tab_y = h_ - 300 + 780 + 18;
  demo_on_tap(16 + 2 * 149 + 20, tab_y);  // "Now"
  demo_rebuild_to(0);
  demo_rebuild_to(300);
  EXPECT_EQ(g_dtab->item_sel, 2);

  // DISABLED (252, 194): nothing changes, the tap is not taken by anything.
  demo_rebuild_to(0);
  const uint32_t before = kivo_test::pixel(300, h_ + 216);
  demo_on_tap(300, h_ + 216);
  EXPECT_EQ(kivo_test::pixel(300, h_ + 216), before);
  EXPECT_EQ(g_demo_focus, 0);
}

TEST(Demo, ListSourceHasRowsZeroToNinetyNine) {
  struct {
    int index, size, want;
    const char* text;  // null: the buffer stays untouched
  } const cases[] = {
      {0, 32, 1, "list item 0"}, {99, 32, 1, "list item 99"}, {100, 32, 0, nullptr},
      {-1, 32, 0, nullptr},      {42, 6, 1, "list "},         {42, 0, 1, nullptr},
  };
  for (const auto& c : cases) {
    char buf[32] = "untouched";
    EXPECT_EQ(demo_list_src(c.index, buf, c.size, nullptr), c.want) << c.index << "/" << c.size;
    EXPECT_STREQ(buf, c.text ? c.text : "untouched") << c.index << "/" << c.size;
  }
  // A row exists even when no buffer is given.
  EXPECT_EQ(demo_list_src(7, nullptr, 0, nullptr), 1);
}

// ---- home page -------------------------------------------------------------------

// The demo registers its title and slider painters at start-up, and the
// registry keeps painters on every page: they used to draw "INPUT & STATE"
// and the slider value over the home page.
TEST_F(App, DemoPaintersDrawOnlyOnTheDemoPage) {
  build_pages();
  const size_t n = static_cast<size_t>(kivo_ui_back_buf_pitch()) * kivo_ui_height();
  kivo_ui_paint_full();
  const std::string home(reinterpret_cast<const char*>(kivo_ui_back_buf()), n);
  kivo_view_free(demo_);  // takes the demo's painters out of the registry
  demo_ = nullptr;
  kivo_ui_paint_full();
  EXPECT_TRUE(std::memcmp(home.data(), kivo_ui_back_buf(), n) == 0)
      << "the demo's painters drew on the home page";

  demo_ = demo_view_create();
  kivo_view_page_push(kDemoPage);
  kivo_ui_paint_full();
  const uint32_t ink = kivo_test::stored(kivo_theme_get()->primary);
  int title_ink = 0;  // "INPUT & STATE" at (16, bar + 262)
  for (int y = h_ + 262; y < h_ + 262 + kivo_ui_text_height(20); ++y)
    for (int x = 16; x < 16 + kivo_ui_text_width("INPUT & STATE", 20); ++x)
      title_ink += kivo_test::pixel(x, y) == ink;
  EXPECT_GT(title_ink, 0) << "the demo page lost its titles";
}

TEST_F(App, HomeTapButtonCountsAndNotificationButtonsHitTheirCells) {
  build_pages();
  for (int i = 0; i < 3; i++) EXPECT_EQ(home_on_tap(240, 330), 1);
  EXPECT_EQ(logic_taps_get(), 3);

  testing::internal::CaptureStderr();
  EXPECT_EQ(home_on_tap(83, 420), 1);  // MEDIA: x 83..156
  EXPECT_EQ(home_on_tap(80, 420), 0);  // the gap between INFO and MEDIA
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("notify btn=MEDIA "), std::string::npos) << log;
  EXPECT_EQ(log.find("notify btn=INFO "), std::string::npos) << log;
}

// ---- logic state -------------------------------------------------------------------

TEST(Logic, ProgressIsClampedAndEveryChangeIsHeard) {
  static int events[8], n;
  n = 0;
  logic_set_listener([](int ev, void*) { events[n++ & 7] = ev; }, nullptr);
  logic_prog_set(150);
  EXPECT_EQ(logic_prog_get(), 100);
  logic_prog_set(-5);
  EXPECT_EQ(logic_prog_get(), 0);
  logic_taps_bump();
  logic_secs_add(2);
  EXPECT_EQ(logic_secs_get(), 2);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(events[0], kLogicProg);
  EXPECT_EQ(events[1], kLogicProg);
  EXPECT_EQ(events[2], kLogicTaps);
  EXPECT_EQ(events[3], kLogicSecs);
  logic_set_listener(nullptr, nullptr);
  logic_taps_bump();  // no listener: nothing called
  EXPECT_EQ(n, 4);
}

// ---- notification buttons ------------------------------------------------------------

TEST(Notify, CancelLastCancelsOnlyTheLastSentOnce) {
  KIVO_REQUIRE_SANDBOX();
  setenv("KIVO_IPC_SOCK", "/tmp/no-launcher.sock", 1);
  testing::internal::CaptureStderr();
  notif_send(0);
  notif_send(0);
  notif_cancel();
  notif_cancel();
  notif_send(6);
  notif_send(-1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("notify btn=INFO id=1 cat=general urg=normal tmo=5000 prog=-1 target=- "
                     "title=测试-普通通知\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("notify btn=INFO id=2 "), std::string::npos) << log;
  EXPECT_NE(log.find("notify cancel id=2 result=1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("notify cancel id=0 result=0\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("btn=?"), std::string::npos) << log;
}

TEST(Notify, PresetsCarryTheirFields) {
  KIVO_REQUIRE_SANDBOX();
  setenv("KIVO_IPC_SOCK", "/tmp/no-launcher.sock", 1);
  testing::internal::CaptureStderr();
  for (int i = 1; i < 6; i++) notif_send(i);
  const std::string log = testing::internal::GetCapturedStderr();
  const char* want[] = {
      "btn=MEDIA id=1 cat=media urg=low tmo=-1 prog=-1 target=- title=测试-媒体通知\n",
      "btn=HIGH id=2 cat=general urg=high tmo=3000 prog=-1 target=- title=测试-紧急度HIGH\n",
      "btn=PROG id=3 cat=progress urg=normal tmo=8000 prog=40 target=- title=测试-进度通知\n",
      "btn=ONGO id=4 cat=general urg=normal tmo=-1 prog=-1 target=- title=测试-常驻通知\n",
      "btn=TGT id=5 cat=message urg=normal tmo=6000 prog=-1 target=main title=测试-跳转Activity\n",
  };
  for (const char* w : want) EXPECT_NE(log.find(w), std::string::npos) << w << "\n" << log;
}

// ---- routing ---------------------------------------------------------------------------

TEST_F(App, SwipesAndTapsRouteToThePageShown) {
  build_pages();
  testing::internal::CaptureStderr();
  app_on_swipe(KIVO_SWIPE_RIGHT, 100, 0);
  app_on_swipe(KIVO_SWIPE_UP, 100, 0);
  app_on_tap(344, 485);  // FULLSCREEN
  EXPECT_EQ(full_is_active(), 1);
  EXPECT_EQ(kivo_ui_activity_active(), kFullPage);
  app_on_swipe(KIVO_SWIPE_BACK, 100, 0);
  EXPECT_EQ(full_is_active(), 0);
  app_on_tap(344, 485);
  app_on_tap(10, 10);  // anywhere
  EXPECT_EQ(kivo_ui_activity_active(), kHomePage);
  app_on_tap(240, 582);  // WIDGETS DEMO
  EXPECT_EQ(demo_is_active(), 1);
  app_on_swipe(KIVO_SWIPE_BACK, 100, 0);
  EXPECT_EQ(demo_is_active(), 0);
  EXPECT_EQ(kivo_ui_activity_active(), kHomePage);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("exit:swipe"), std::string::npos) << log;
  EXPECT_NE(log.find("fullscreen ON (collapsed), activity->1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("fullscreen OFF (restore), activity->1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("demo list view enter\n"), std::string::npos) << log;
  EXPECT_NE(log.find("demo enter scroll=0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("demo list view leave\n"), std::string::npos) << log;

  testing::internal::CaptureStderr();
  app_on_swipe(KIVO_SWIPE_BACK, 100, 0);
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("exit:swipe\n"), std::string::npos) << log;
}

TEST_F(App, UptimeStepsAtOnceAndNotOnTheDemoPage) {
  build_pages();
  app_on_tick();
  EXPECT_EQ(logic_secs_get(), 1);  // the first tick adds a second at once
  app_on_tick();
  EXPECT_EQ(logic_secs_get(), 1);
  kivo_view_page_push(kDemoPage);
  app_on_tick();
  EXPECT_EQ(logic_secs_get(), 1);
}

// Regression: the fullscreen page, drawn and flushed right after the tap's
// own present, was held back by the rate limit and never reached the screen.
TEST_F(App, TickPresentsAPageTheRateLimitHeldBack) {
  build_pages();
  kivo_ui_set_refresh_rate(15);  // a 66 ms frame interval
  kivo_ui_fill_rect(0, 0, 1, 1, 0);
  kivo_ui_flush();
  const uint64_t presented = kivo_ui_frames_presented();
  app_on_tap(344, 485);  // FULLSCREEN: drawn, flush held back
  ASSERT_EQ(full_is_active(), 1);
  ASSERT_EQ(kivo_ui_frames_presented(), presented);
  usleep(80 * 1000);
  app_on_tick();
  EXPECT_EQ(kivo_ui_frames_presented(), presented + 1);
}

// ---- heap ------------------------------------------------------------------------------

size_t heap_in_use() { return mallinfo2().uordblks; }

// Sanitizer allocators keep the heap to themselves: mallinfo2 then sees nothing.
bool heap_visible() {
  void* volatile p = malloc(4096);
  const bool seen = heap_in_use() >= 4096;
  free(p);
  return seen;
}

TEST_F(App, HeapStaysFlatWhileTheDemoPageScrollsBackAndForth) {
  if (!heap_visible()) GTEST_SKIP() << "mallinfo2 does not see this allocator";
  enter_demo();
  // Up by 16 px and back: two rebuilds each way.
  auto cycle = [] {
    demo_touch_down(240, 500);
    demo_touch_move(240, 492);
    demo_touch_move(240, 484);
    ASSERT_EQ(g_demo_scroll, 16);
    demo_touch_down(240, 300);
    demo_touch_move(240, 308);
    demo_touch_move(240, 316);
    ASSERT_EQ(g_demo_scroll, 0);
  };
  cycle();  // warm-up: first-use allocations of the SDK
  const size_t before = heap_in_use();
  for (int i = 0; i < 100; i++) cycle();
  EXPECT_LE(heap_in_use(), before);
}

// The real run loop with the app's callbacks on its home page: the heap in
// use after a few idle seconds is what it was after the first one.
size_t g_idle_before, g_idle_after;

void idle_tick() {
  static uint64_t start = kivo_ui_time_ms();
  app_on_tick();
  const uint64_t t = kivo_ui_time_ms() - start;
  if (g_idle_before == 0 && t >= 1100) g_idle_before = heap_in_use();
  if (t >= 3600) {
    g_idle_after = heap_in_use();
    kivo_ui_request_exit();
  }
}

TEST_F(App, HeapStaysFlatWhileTheHomePageIdles) {
  if (!heap_visible()) GTEST_SKIP() << "mallinfo2 does not see this allocator";
  build_pages();
  const kivo_ui_callbacks_t cbs = {app_on_key, app_on_tap,        app_on_swipe,     idle_tick,
                                   nullptr,    app_on_touch_down, app_on_touch_move};
  kivo_ui_run(&cbs);
  ASSERT_GT(g_idle_before, 0u);
  EXPECT_LE(g_idle_after, g_idle_before);
  EXPECT_GE(logic_secs_get(), 3);
}

}  // namespace
