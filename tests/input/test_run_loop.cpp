// The run loop: cooldown, dispatch, tick pacing, the keyboard's routing, the
// exit paths (also out of dialogs, sheets and the keyboard), presents the
// rate limit held back, a busy drag, the activity marker and the cost of
// idling. Every run is
// driven from a second thread and bounded by a watchdog that requests the
// exit, so no test can hang.
//
// Sections: Presents held back by the rate limit; A busy drag; Exit out of
// nested loops.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "modal/internal.h"
#include "platform/evdev.h"
#include "platform/fb.h"

using namespace kivo;

namespace {

using namespace std::chrono_literals;
using clk = std::chrono::steady_clock;

// A display for the tests: present (a heap block standing for the mapping)
// or absent (off-screen). Never the host's own framebuffer.
bool g_fb_present = false;
std::vector<uint8_t> g_fb_mem;
std::vector<uint64_t> g_vsync_ms;  // when each present reached the device
const platform::fb_ops kFakeFb{
    [](const char*) -> int { return g_fb_present ? 77 : -1; },
    [](int, platform::fb_screen* s) -> int {
      *s = platform::fb_screen{480, 720, 16, 960};
      return 0;
    },
    [](int, size_t len) -> uint8_t* {
      g_fb_mem.assign(len, 0);
      return g_fb_mem.data();
    },
    [](uint8_t*, size_t) {},
    [](int) -> int {
      g_vsync_ms.push_back(kivo_ui_time_ms());
      return 0;
    },
    [](int) {},
    nullptr,  // the first request always answers
};

void init_display(bool device) {
  g_fb_present = device;
  kivo_test::use_display(&kFakeFb);
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  ASSERT_EQ(kivo_gfx_is_device(), device ? 1 : 0);
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || defined(KIVO_TEST_EMULATED)
constexpr bool kSanitized = true;  // sanitizers and emulation cost time and shift timing
#else
constexpr bool kSanitized = false;
#endif

// What the callbacks saw, in order. Written on the UI thread only and read
// after the run returned.
std::vector<std::string> g_log;
int g_ticks = 0;
std::vector<uint64_t> g_tick_ms;

void note(const std::string& s) { g_log.push_back(s + "@" + std::to_string(g_ticks)); }
std::string args(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }

void on_key(int c, int v) { note("key " + args(c, v)); }
void on_tap(int x, int y) { note("tap " + args(x, y)); }
void on_swipe(int d, int dist, int r) { note("swipe " + args(d, dist) + "," + std::to_string(r)); }
void on_progress(int ox, int dx) { note("progress " + args(ox, dx)); }
void on_down(int x, int y) { note("down " + args(x, y)); }
void on_move(int x, int y) { note("move " + args(x, y)); }
void on_long(int x, int y) { note("long " + args(x, y)); }
void count_tick() {
  ++g_ticks;
  g_tick_ms.push_back(kivo_ui_time_ms());
}

// The loop with every callback but on_tick (a test adds its own).
kivo_ui_callbacks_t all_cbs(void (*tick)(void) = count_tick) {
  return kivo_ui_callbacks_t{on_key, on_tap, on_swipe, tick, on_progress, on_down, on_move};
}

struct RunResult {
  clk::duration elapsed;
  bool watchdog_fired;
};

// Runs kivo_ui_run(cbs) on this thread while `driver` runs on another; a
// watchdog requests the exit after `limit`.
RunResult run_loop(const kivo_ui_callbacks_t* cbs, std::function<void()> driver,
                   clk::duration limit = 5s) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> fired{false};
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, limit, [&] { return done; })) {
      fired = true;
      kivo_ui_request_exit();
    }
  });
  std::thread drive(driver ? driver : [] {});
  auto t0 = clk::now();
  kivo_ui_run(cbs);
  auto elapsed = clk::now() - t0;
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  drive.join();
  return {elapsed, fired.load()};
}

// Requests the exit after d (as a driver).
std::function<void()> exit_after(clk::duration d) {
  return [d] {
    std::this_thread::sleep_for(d);
    kivo_ui_request_exit();
  };
}

// ---------------------------------------------------------------------------

TEST(RunLoop, CooldownDeliversOnlyKeys) {
  KIVO_REQUIRE_SANDBOX();
  kivo_ui_callbacks_t cbs = all_cbs(nullptr);
  RunResult r = run_loop(&cbs, [] {
    std::this_thread::sleep_for(200ms);
    kivo_input_inject(KIVO_EV_TAP, 1, 1);
    kivo_input_inject(KIVO_EV_KEY, 28, 1);
    kivo_input_inject(KIVO_EV_TOUCH_DOWN, 1, 1);
    kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 90);  // would end the loop
    std::this_thread::sleep_for(600ms);
    kivo_input_inject(KIVO_EV_TAP, 2, 2);
    std::this_thread::sleep_for(150ms);
    kivo_ui_request_exit();
  });
  EXPECT_FALSE(r.watchdog_fired);
  EXPECT_EQ(g_log, (std::vector<std::string>{"key 28,1@0", "tap 2,2@0"}));
}

// Every kind after the cooldown, injected from the first tick on the UI
// thread so that all are popped in one iteration: each reaches its callback
// with its arguments, and all before one tick.
void inject_batch_once() {
  static bool sent = false;
  count_tick();
  if (sent) return;
  sent = true;
  kivo_input_inject(KIVO_EV_KEY, 30, 0);
  kivo_input_inject(KIVO_EV_TAP, 40, 50);
  kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_UP, 120);
  kivo_input_inject(KIVO_EV_EDGE_DRAG, 5, 30);
  kivo_input_inject(KIVO_EV_NOTIF_PULL, 10, 200);
  kivo_input_inject(KIVO_EV_TOUCH_DOWN, 7, 8);
  kivo_input_inject(KIVO_EV_TOUCH_MOVE, 9, 10);
  kivo_input_inject(KIVO_EV_LONG_PRESS, 11, 12);
  kivo_input_inject(99, 1, 1);                            // unknown kind: ignored
  kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 90);  // on_swipe installed: no exit
}

TEST(RunLoop, DispatchesEveryKindToItsCallback) {
  KIVO_REQUIRE_SANDBOX();
  kivo_ui_set_long_press_cb(on_long);
  kivo_ui_callbacks_t cbs = all_cbs([] {
    if (kivo_ui_time_ms() >= g_tick_ms.front() + 600)
      inject_batch_once();
    else
      count_tick();
  });
  g_tick_ms.push_back(kivo_ui_time_ms());
  RunResult r = run_loop(&cbs, exit_after(1200ms));
  EXPECT_FALSE(r.watchdog_fired);
  ASSERT_FALSE(g_log.empty());
  std::string at = g_log[0].substr(g_log[0].find('@'));
  EXPECT_EQ(g_log, (std::vector<std::string>{"key 30,0" + at, "tap 40,50" + at, "swipe 2,120,0" + at,
                                             "progress 5,25" + at, "down 7,8" + at, "move 9,10" + at,
                                             "long 11,12" + at, "swipe 0,90,0" + at}));
}

// An exit requested by a callback discards the event popped next and leaves
// the rest queued for whoever pops after the loop.
void tap_then_exit(int x, int y) {
  on_tap(x, y);
  kivo_ui_request_exit();
}

TEST(RunLoop, ExitFromACallbackDiscardsOnlyTheNextEvent) {
  KIVO_REQUIRE_SANDBOX();
  kivo_ui_callbacks_t cbs = {};
  cbs.on_tap = tap_then_exit;
  // Queued from a tick on the UI thread, so all three wait for one pass.
  cbs.on_tick = [] {
    static bool sent = false;
    if (sent || kivo_ui_time_ms() < g_tick_ms.front() + 600) return;
    sent = true;
    kivo_input_inject(KIVO_EV_TAP, 1, 1);
    kivo_input_inject(KIVO_EV_TAP, 2, 2);
    kivo_input_inject(KIVO_EV_TAP, 3, 3);
  };
  g_tick_ms.push_back(kivo_ui_time_ms());
  RunResult r = run_loop(&cbs, nullptr);
  EXPECT_FALSE(r.watchdog_fired);
  EXPECT_EQ(g_log, (std::vector<std::string>{"tap 1,1@0"}));
  kivo_input_event_t ev;
  ASSERT_EQ(kivo_input_pop(&ev), 1);
  EXPECT_EQ(ev.a, 3);
  EXPECT_EQ(kivo_input_pop(&ev), 0);
}

// A finger already held when the loop starts: the poll waits out the
// cooldown, then fires once and the long-press callback runs.
std::vector<uint64_t> g_long_ms;
void long_at(int, int) { g_long_ms.push_back(kivo_ui_time_ms()); }

TEST(RunLoop, LongPressPolledOnceAfterTheCooldown) {
  KIVO_REQUIRE_SANDBOX();
  kivo_ui_set_long_press_cb(long_at);
  kivo_input_touch_set(1, 50, 60, 1000);
  uint64_t start = kivo_ui_time_ms();
  RunResult r = run_loop(nullptr, exit_after(900ms));
  EXPECT_FALSE(r.watchdog_fired);
  ASSERT_EQ(g_long_ms.size(), 1u);
  EXPECT_GE(g_long_ms[0], start + 500);
}

// With no on_swipe: a back swipe ends the loop while the status bar is active;
// with the bar off, or another direction, or with on_swipe installed, it
// does not.
TEST(RunLoop, UnhandledBackSwipeExitsOnlyWithAnActiveBar) {
  KIVO_REQUIRE_SANDBOX();
  struct Case {
    bool has_on_swipe, bar_on;
    int dir;
    bool exits;
  } cases[] = {
      {false, true, KIVO_SWIPE_BACK, true},   {false, false, KIVO_SWIPE_BACK, false},
      {false, true, KIVO_SWIPE_RIGHT, false}, {false, true, KIVO_SWIPE_DOWN, false},
      {true, true, KIVO_SWIPE_BACK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "on_swipe " << c.has_on_swipe << " bar " << c.bar_on << " dir "
                                    << c.dir);
    kivo_ui_set_statusbar(c.bar_on ? 1 : 0);
    kivo_ui_callbacks_t cbs = {};
    if (c.has_on_swipe) cbs.on_swipe = on_swipe;
    // The swipe comes at 600 ms, the driver's own request at 900 ms.
    RunResult r = run_loop(&cbs, [&] {
      std::this_thread::sleep_for(600ms);
      kivo_input_inject(KIVO_EV_SWIPE, c.dir, 90);
      std::this_thread::sleep_for(300ms);
      kivo_ui_request_exit();
    });
    EXPECT_FALSE(r.watchdog_fired);
    EXPECT_EQ(r.elapsed < 800ms, c.exits);
  }
}

TEST(RunLoop, NullTableBeforeAnyInstallRunsWithoutCallbacks) {
  KIVO_REQUIRE_SANDBOX();
  RunResult r = run_loop(nullptr, [&] {
    std::this_thread::sleep_for(600ms);
    kivo_input_inject(KIVO_EV_TAP, 3, 3);
    kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 90);
    std::this_thread::sleep_for(500ms);
    kivo_ui_request_exit();
  });
  EXPECT_FALSE(r.watchdog_fired);
  EXPECT_LT(r.elapsed, 900ms);  // the built-in back-swipe exit ended it

  // A later run given null keeps a table installed in between.
  kivo_ui_callbacks_t cbs = {};
  cbs.on_tap = on_tap;
  r = run_loop(&cbs, exit_after(10ms));
  r = run_loop(nullptr, [] {
    std::this_thread::sleep_for(600ms);
    kivo_input_inject(KIVO_EV_TAP, 4, 4);
    std::this_thread::sleep_for(100ms);
    kivo_ui_request_exit();
  });
  EXPECT_EQ(g_log, (std::vector<std::string>{"tap 4,4@0"}));
}

TEST(RunLoop, ExitRequestedBeforeTheRunHasNoEffect) {
  KIVO_REQUIRE_SANDBOX();
  kivo_ui_request_exit();
  RunResult r = run_loop(nullptr, exit_after(300ms));
  EXPECT_FALSE(r.watchdog_fired);
  EXPECT_GE(r.elapsed, 250ms);
}

// An iteration that popped nothing ends with the 16 ms sleep, also when a
// callback in it requested the exit.
TEST(RunLoop, IdleIterationSleepsBeforeLeaving) {
  KIVO_REQUIRE_SANDBOX();
  kivo_ui_callbacks_t cbs = {};
  cbs.on_tick = [] {
    g_tick_ms.push_back(kivo_ui_time_ms());
    kivo_ui_request_exit();
  };
  RunResult r = run_loop(&cbs, nullptr);
  uint64_t back = kivo_ui_time_ms();
  EXPECT_FALSE(r.watchdog_fired);
  ASSERT_EQ(g_tick_ms.size(), 1u);
  EXPECT_GE(back - g_tick_ms[0], 16u);
}

// Idle: ticks about every 16 ms, never closer; feed_tick shares the clock.
TEST(RunLoop, TicksPacedAtSixteenMs) {
  KIVO_REQUIRE_SANDBOX();
  kivo_ui_feed_tick();  // no table yet: nothing
  EXPECT_EQ(g_ticks, 0);
  kivo_ui_callbacks_t cbs = {};
  cbs.on_tick = count_tick;
  run_loop(&cbs, exit_after(1000ms));
  ASSERT_GE(g_tick_ms.size(), 20u);  // 1 s at 16..~30 ms a tick
  EXPECT_LE(g_tick_ms.size(), 63u);
  for (size_t i = 1; i < g_tick_ms.size(); ++i) EXPECT_GE(g_tick_ms[i] - g_tick_ms[i - 1], 16u);

  std::this_thread::sleep_for(20ms);
  int before = g_ticks;
  kivo_ui_feed_tick();
  kivo_ui_feed_tick();  // within 16 ms of the first: no second tick
  EXPECT_EQ(g_ticks, before + 1);
}

// While the keyboard is open, taps go to it (a tap above it closes it), and
// touch down and move are not delivered; afterwards taps reach on_tap again.
void open_keyboard_once() {
  static bool opened = false;
  static kivo_text_input_t req = {};
  count_tick();
  if (opened || kivo_ui_time_ms() < g_tick_ms.front() + 600) return;
  opened = true;
  kivo_ui_text_input_async(&req);
  kivo_input_inject(KIVO_EV_TOUCH_DOWN, 20, 600);
  kivo_input_inject(KIVO_EV_TOUCH_MOVE, 21, 600);
  kivo_input_inject(KIVO_EV_TAP, 200, 670);  // the space key
  kivo_input_inject(KIVO_EV_TAP, 100, 100);  // above it: cancels
  kivo_input_inject(KIVO_EV_TAP, 101, 101);  // keyboard finished: the app's
  kivo_input_inject(KIVO_EV_TOUCH_DOWN, 22, 22);
}

TEST(RunLoop, KeyboardTakesTapsAndHidesTouches) {
  KIVO_REQUIRE_SANDBOX();
  init_display(false);
  g_tick_ms.push_back(kivo_ui_time_ms());
  kivo_ui_callbacks_t cbs = all_cbs(open_keyboard_once);
  RunResult r = run_loop(&cbs, exit_after(1000ms));
  EXPECT_FALSE(r.watchdog_fired);
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0].substr(0, g_log[0].find('@')), "tap 101,101");
  EXPECT_EQ(g_log[1].substr(0, g_log[1].find('@')), "down 22,22");
  kivo_ime_close(0);
}

// An open keyboard is redrawn and flushed while the loop idles, at most
// every 33 ms. Every flush presents, so each redraw is one present.
TEST(RunLoop, OpenKeyboardRedrawnAtMostEvery33Ms) {
  KIVO_REQUIRE_SANDBOX();
  init_display(true);
  kivo_ui_set_refresh_always_max(1);
  kivo_text_input_t req = {};
  kivo_ui_text_input_async(&req);
  g_vsync_ms.clear();
  RunResult r = run_loop(nullptr, exit_after(1500ms));
  kivo_ime_close(0);
  EXPECT_FALSE(r.watchdog_fired);
  // Redraw n starts 33 * n ms or more after the first, all within the run.
  // The loop's clock counts whole milliseconds, so 33 of its ticks can be as
  // little as 32 ms of the test's clock: over a long run that adds a redraw.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r.elapsed).count();
  EXPECT_GE(g_vsync_ms.size(), 8u);
  EXPECT_LE((long long)g_vsync_ms.size(), ms / 32 + 1);

  // Closed: no more redraws.
  g_vsync_ms.clear();
  run_loop(nullptr, exit_after(300ms));
  EXPECT_TRUE(g_vsync_ms.empty());
  kivo_ui_shutdown();
}

// The status bar's information is re-read about once a second while the
// loop idles. Only a process that draws the bar (system mode) flushes, and
// then only the 28-row band.
std::vector<uint64_t> g_refreshed;
void feed_battery_41() {
  kivo_sys_info_t info = *kivo_ui_sys_get();
  info.battery_pct = 41;
  kivo_ui_sys_feed(&info);
}

TEST(RunLoop, StatusBarRefreshedEverySecond) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_EQ(mkdir("/sys/class/power_supply", 0755), 0);
  ASSERT_EQ(mkdir("/sys/class/power_supply/battery", 0755), 0);
  ASSERT_TRUE(kivo_test::write_file("/sys/class/power_supply/battery/capacity", "40\n"));
  init_display(true);
  kivo_ui_set_refresh_always_max(1);
  for (bool system : {false, true}) {
    SCOPED_TRACE(system ? "system mode" : "application mode");
    kivo_ui_sys_set_system_mode(system ? 1 : 0);
    kivo_ui_flush();  // the whole surface reaches the device first
    // A mark off the band, drawn but not flushed: a band flush leaves it out.
    kivo_ui_fill_rect(0, 100, 8, 8, 0xffffff);
    kivo_gfx_dirty_reset();
    g_vsync_ms.clear();
    // A fed value stands until the next refresh reads 40 back from sysfs.
    g_refreshed.clear();
    feed_battery_41();
    kivo_ui_callbacks_t cbs = {};
    cbs.on_tick = [] {
      if (kivo_ui_sys_get()->battery_pct != 40) return;
      g_refreshed.push_back(kivo_ui_time_ms());
      feed_battery_41();
    };
    RunResult r = run_loop(&cbs, exit_after(2300ms));
    EXPECT_FALSE(r.watchdog_fired);
    ASSERT_GE(g_refreshed.size(), 2u);
    EXPECT_LE(g_refreshed.size(), 3u);
    // Seen at the next tick, normally within a tick or so of the refresh.
    for (size_t i = 1; i < g_refreshed.size() && !kSanitized; ++i) {
      EXPECT_GE(g_refreshed[i] - g_refreshed[i - 1], 950u);
      EXPECT_LE(g_refreshed[i] - g_refreshed[i - 1], 1300u);
    }
    if (!system) {
      EXPECT_TRUE(g_vsync_ms.empty());
      continue;
    }
    EXPECT_EQ(g_vsync_ms.size(), g_refreshed.size());
    const uint16_t* fb = reinterpret_cast<const uint16_t*>(g_fb_mem.data());
    const uint16_t* back = reinterpret_cast<const uint16_t*>(kivo_ui_back_buf());
    EXPECT_NE(fb[100 * 480], back[100 * 480]);  // the mark stayed in the back buffer
    bool band_same = true;
    for (int i = 0; i < 480 * 28; ++i) band_same = band_same && fb[i] == back[i];
    EXPECT_TRUE(band_same);
  }
  kivo_ui_shutdown();
}

// The marker is written on the device only, at most every 500 ms, and never
// through a symbolic link planted at its path.
int g_marks = 0;
void counting_mark() {
  ++g_marks;
  platform::evdev_device_ops().mark_activity();
}
const platform::evdev_ops kCountingOps{platform::evdev_device_ops().open,
                                       platform::evdev_device_ops().read,
                                       platform::evdev_device_ops().close, counting_mark};

TEST(ActivityPing, WritesTheMarkerOnTheDeviceAtMostTwiceASecond) {
  KIVO_REQUIRE_SANDBOX();
  kivo_test::use_touch(&kCountingOps);
  init_display(false);
  kivo_ui_activity_ping();
  EXPECT_EQ(g_marks, 0);  // a host writes nothing
  kivo_ui_shutdown();

  init_display(true);
  std::this_thread::sleep_for(510ms);
  for (int i = 0; i < 5; ++i) kivo_ui_activity_ping();
  EXPECT_EQ(g_marks, 1);
  EXPECT_EQ(kivo_test::read_file(platform::kActivityPath), "1");

  // Through the loop: several events within 500 ms, one write.
  std::this_thread::sleep_for(510ms);
  run_loop(nullptr, [] {
    for (int i = 0; i < 5; ++i) kivo_input_inject(KIVO_EV_KEY, 28, 1);
    std::this_thread::sleep_for(200ms);
    kivo_ui_request_exit();
  });
  EXPECT_EQ(g_marks, 2);

  ASSERT_EQ(unlink(platform::kActivityPath), 0);
  ASSERT_TRUE(kivo_test::write_file("/tmp/victim", "keep"));
  ASSERT_EQ(symlink("/tmp/victim", platform::kActivityPath), 0);
  std::this_thread::sleep_for(510ms);
  kivo_ui_activity_ping();
  EXPECT_EQ(g_marks, 3);
  EXPECT_EQ(kivo_test::read_file("/tmp/victim"), "keep");
  kivo_ui_shutdown();
  kivo_test::use_touch(nullptr);
}

// Two seconds of an idle loop (no events, no ticks to deliver) cost under 2%
// of one core, the reader thread included.
TEST(RunLoop, IdleLoopCostsAlmostNothing) {
  KIVO_REQUIRE_SANDBOX();
  struct rusage a, b;
  getrusage(RUSAGE_SELF, &a);
  RunResult r = run_loop(nullptr, exit_after(2000ms));
  getrusage(RUSAGE_SELF, &b);
  EXPECT_FALSE(r.watchdog_fired);
  auto us = [](const struct rusage& u) {
    return (long long)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec +
           u.ru_stime.tv_usec;
  };
  long long used = us(b) - us(a);
  long long wall = std::chrono::duration_cast<std::chrono::microseconds>(r.elapsed).count();
  RecordProperty("cpu_us", std::to_string(used));
  if (!kSanitized) {
    EXPECT_LT(used * 50, wall) << used << " us of CPU in " << wall << " us";
  }
}

// ---- Presents held back by the rate limit -----------------------------------

// A tap draws twice: the first flush presents, the second comes within the
// frame interval and is held back. With no further event the held frame must
// reach the device within two intervals.
uint64_t g_drawn_ms = 0;
uint64_t g_frames_after_draw = 0;
void draw_twice(int, int) {
  kivo_ui_fill_rect(0, 100, 480, 20, 0x00FF00);
  kivo_ui_flush_region(0, 100, 480, 20);
  kivo_ui_fill_rect(0, 200, 480, 20, 0xFFFFFF);
  kivo_ui_flush_region(0, 200, 480, 20);
  g_drawn_ms = kivo_ui_time_ms();
  g_frames_after_draw = kivo_ui_frames_presented();
}

TEST(RunLoop, HeldBackFrameReachesTheDisplayWithoutAnotherEvent) {
  KIVO_REQUIRE_SANDBOX();
  init_display(true);
  for (int rate : {60, 15}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    kivo_ui_set_refresh_rate(rate);
    kivo_ui_set_refresh_always_max(0);
    kivo_ui_clear(0x000000);
    kivo_ui_flush_wait();
    kivo_ui_callbacks_t cbs = {};
    cbs.on_tap = draw_twice;
    g_vsync_ms.clear();
    RunResult r = run_loop(&cbs, [] {
      std::this_thread::sleep_for(600ms);
      kivo_input_inject(KIVO_EV_TAP, 1, 1);
      std::this_thread::sleep_for(400ms);
      kivo_ui_request_exit();
    });
    EXPECT_FALSE(r.watchdog_fired);
    ASSERT_NE(g_drawn_ms, 0u);
    const uint16_t* fb = reinterpret_cast<const uint16_t*>(g_fb_mem.data());
    EXPECT_EQ(fb[100 * 480], 0x07E0) << "the first flush presented";
    EXPECT_EQ(fb[200 * 480], 0xFFFF) << "the held-back frame never reached the display";
    EXPECT_EQ(kivo_ui_frames_presented(), g_frames_after_draw + 1);
    uint64_t shown = 0;
    for (uint64_t t : g_vsync_ms)
      if (t >= g_drawn_ms && !shown) shown = t;
    ASSERT_NE(shown, 0u);
    if (!kSanitized) {
      EXPECT_LE(shown - g_drawn_ms, 2u * (1000u / rate)) << "late";
    }
  }
  kivo_ui_shutdown();
}

// ---- A busy drag ------------------------------------------------------------

// A 200 Hz drag through the real reader path (a FIFO at the touch node)
// whose move callback takes 6 ms, longer than the 5 ms between moves: the
// queue never runs dry, yet moves that wait together merge into one, so a
// pass costs about one callback and the loop ticks about every frame; the
// handler still sees where the finger ended. (Before, 127 queued moves made
// passes of over 750 ms.)
TEST(RunLoop, BusyDragStillTicks) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_EQ(mkfifo("/dev/input/event0", 0600), 0);
  const int w = open("/dev/input/event0", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(w, 0);
  static std::atomic<int> moves{0}, last_x{0}, last_y{0};
  kivo_ui_callbacks_t cbs = {};
  cbs.on_tick = count_tick;
  cbs.on_touch_move = [](int x, int y) {
    ++moves;
    last_x = x;
    last_y = y;
    std::this_thread::sleep_for(6ms);
  };
  uint64_t drag_from = 0, drag_to = 0;
  RunResult r = run_loop(
      &cbs,
      [&] {
        auto send = [&](std::initializer_list<std::pair<int, int>> recs, int type) {
          std::vector<struct input_event> buf;
          for (auto [code, value] : recs) {
            struct input_event ev {};
            ev.type = (uint16_t)type;
            ev.code = (uint16_t)code;
            ev.value = value;
            buf.push_back(ev);
          }
          struct input_event syn {};
          buf.push_back(syn);
          ssize_t n = write(w, buf.data(), buf.size() * sizeof buf[0]);
          (void)n;
        };
        std::this_thread::sleep_for(600ms);
        drag_from = kivo_ui_time_ms();
        send({{BTN_TOUCH, 1}}, EV_KEY);
        auto next = clk::now();
        for (int i = 0; i < 200; ++i) {  // 1 s
          send({{ABS_X, 100 + i % 200}, {ABS_Y, 300 + i % 2}}, EV_ABS);
          next += 5ms;
          std::this_thread::sleep_until(next);
        }
        send({{BTN_TOUCH, 0}}, EV_KEY);
        drag_to = kivo_ui_time_ms();
        std::this_thread::sleep_for(100ms);  // the last move reaches the handler
        kivo_ui_request_exit();
      },
      10s);
  close(w);
  EXPECT_FALSE(r.watchdog_fired);
  EXPECT_GT(moves.load(), 20);
  EXPECT_EQ(last_x.load(), 299);
  EXPECT_EQ(last_y.load(), 301);
  uint64_t last = drag_from, worst = 0;
  int during = 0;
  for (uint64_t t : g_tick_ms) {
    if (t < drag_from || t > drag_to) continue;
    ++during;
    worst = std::max(worst, t - last);
    last = t;
  }
  worst = std::max(worst, drag_to - last);
  // Before, the first pass lasted the whole drag: no tick at all.
  EXPECT_GE(during, 3) << "ticks during the 1 s drag";
  EXPECT_LT(worst, kSanitized ? 250u : 50u) << "longest stretch without a tick during the drag, ms";
  RecordProperty("worst_tick_gap_ms", std::to_string(worst));
}

// ---- Exit out of nested loops -----------------------------------------------

// SIGTERM (through the handler an application installs) while a dialog, a
// sheet or the keyboard waits for an answer: the nested loop ends at once
// with its cancel result, then the run loop returns.
int g_modal_result = 99;
std::atomic<bool> g_modal_open{false};
std::function<int()> g_open_modal;
void open_modal(int, int) {
  g_modal_open = true;
  g_modal_result = g_open_modal();
  g_modal_open = false;
}

TEST(RunLoop, TerminationEndsNestedLoopsWithTheirCancelResult) {
  KIVO_REQUIRE_SANDBOX();
  init_display(false);
  signal(SIGTERM, [](int) { kivo_ui_request_exit(); });
  kivo_dialog_t* confirm = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Quit?");
  kivo_dialog_t* list = kivo_dialog_create(KIVO_DIALOG_LIST, "Pick");
  const char* rows[] = {"One", "Two"};
  kivo_dialog_set_items(list, rows, 2, 1);
  kivo_dialog_t* input = kivo_dialog_create(KIVO_DIALOG_INPUT, "Name");
  kivo_sheet_t* sheet = kivo_sheet_create("Share", 0);
  kivo_sheet_add_item(sheet, "Mail");
  static kivo_text_input_t req = {};
  const modal::modal_dialog_box ib = modal::modal_dialog_layout(input);
  struct Case {
    const char* what;
    std::function<int()> open;
    bool keyboard;                // the loop to wait for is the keyboard's
    std::function<void()> reach;  // what the user does before the signal
    int cancel;
  } const cases[] = {
      {"confirm", [&] { return kivo_dialog_confirm(confirm); }, false, nullptr, 0},
      {"list",
       [&] {
         kivo_dialog_show(list);
         return kivo_dialog_result(list);
       },
       false, nullptr, 0},
      {"sheet", [&] { return kivo_sheet_open(sheet); }, false, nullptr, -1},
      {"keyboard", [] { return kivo_ui_text_input(&req); }, true, nullptr, 0},
      {"input dialog's keyboard",
       [&] {
         kivo_dialog_show(input);
         return kivo_dialog_result(input);
       },
       true, [&] { kivo_input_inject(KIVO_EV_TAP, ib.x + 36 + ib.btn_w + 10, ib.btn_top + 10); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_open_modal = c.open;
    g_modal_result = 99;
    kivo_ui_callbacks_t cbs = {};
    cbs.on_tap = open_modal;
    clk::time_point signalled{};
    const unsigned loops = modal::modal_loops_entered();
    RunResult r = run_loop(&cbs, [&] {
      std::this_thread::sleep_for(600ms);
      kivo_input_inject(KIVO_EV_TAP, 1, 1);
      auto until = clk::now() + 3s;
      while (modal::modal_loops_entered() == loops && !kivo_ime_active() && clk::now() < until)
        std::this_thread::sleep_for(2ms);
      if (c.reach) c.reach();
      while (c.keyboard && !kivo_ime_active() && clk::now() < until) std::this_thread::sleep_for(2ms);
      std::this_thread::sleep_for(50ms);
      ASSERT_TRUE(g_modal_open.load()) << "the nested loop never ran";
      signalled = clk::now();
      kill(getpid(), SIGTERM);
    });
    const auto took = clk::now() - signalled;
    EXPECT_FALSE(r.watchdog_fired);
    EXPECT_EQ(g_modal_result, c.cancel);
    EXPECT_FALSE(g_modal_open.load());
    EXPECT_EQ(kivo_ime_active(), 0);
    if (!kSanitized) {
      EXPECT_LT(took, 200ms);
    }
  }
  signal(SIGTERM, SIG_DFL);
  kivo_dialog_free(confirm);
  kivo_dialog_free(list);
  kivo_dialog_free(input);
  kivo_sheet_free(sheet);
  kivo_ui_shutdown();
}

}  // namespace
