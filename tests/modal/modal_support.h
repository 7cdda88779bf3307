// Helpers for the keyboard, dialog and sheet tests: an off-screen surface
// with no devices behind it, a screen snapshot, and a scripted second thread
// that feeds a running modal loop through the input queue.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "backend.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "platform/evdev.h"
#include "platform/fb.h"

namespace modal_test {

using namespace kivo;

inline int no_fb_open(const char*) { return -1; }
inline int no_fb_query(int, platform::fb_screen*) { return -1; }
inline uint8_t* no_fb_map(int, size_t) { return nullptr; }
inline void no_fb_unmap(uint8_t*, size_t) {}
inline int no_fb_vsync(int) { return -1; }
inline void no_fb_close(int) {}
inline const platform::fb_ops kNoFb{no_fb_open,  no_fb_query, no_fb_map,  no_fb_unmap,
                                    no_fb_vsync, no_fb_close, no_fb_vsync};

inline int no_ev_open(int) { return -1; }
inline ssize_t no_ev_read(int, void*, size_t) { return -1; }
inline void no_ev_close(int) {}
inline void no_ev_mark() {}
inline const platform::evdev_ops kNoEvdev{no_ev_open, no_ev_read, no_ev_close, no_ev_mark};

// An off-screen surface of the given size with no framebuffer or touch panel,
// painted with a pattern so that a restore that misses anything shows.
inline void open_screen(int w = 480, int h = 720) {
  kivo_test::use_display(&kNoFb);
  kivo_test::use_touch(&kNoEvdev);
  kivo_ui_shutdown();
  kivo_ui_size_t size{w, h};
  ASSERT_EQ(kivo_ui_init(&size), 0);
  kivo_ui_set_refresh_always_max(1);
  for (int y = 0; y < h; y += 20)
    kivo_ui_fill_rect(0, y, w, 20, 0x102030u + static_cast<uint32_t>(y) * 0x010203u);
  kivo_ui_fill_rect(30, 500, 100, 100, 0xC04020);
}

// A 32 bpp display behind the presentation code: presents land in a heap
// block, so a test can see what reached the screen, not just the back buffer.
struct FakeDisplay {
  static inline uint8_t* mem = nullptr;
  static inline size_t len = 0;
};
inline int dev_open(const char*) { return 3; }
inline int dev_query(int, platform::fb_screen* s) {
  *s = platform::fb_screen{480, 720, 32, 480 * 4};
  return 0;
}
inline uint8_t* dev_map(int, size_t n) {
  FakeDisplay::len = n;
  return FakeDisplay::mem = static_cast<uint8_t*>(calloc(1, n));
}
inline void dev_unmap(uint8_t* m, size_t) {
  free(m);
  FakeDisplay::mem = nullptr;
}
inline int dev_vsync(int) { return 0; }
inline const platform::fb_ops kFakeDisplay{dev_open,  dev_query,   dev_map,  dev_unmap,
                                           dev_vsync, no_fb_close, dev_vsync};

// A 480 x 720, 32 bpp device screen painted like open_screen's.
inline void open_device_screen() {
  kivo_test::use_display(&kFakeDisplay);
  kivo_test::use_touch(&kNoEvdev);
  kivo_ui_shutdown();
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  ASSERT_EQ(kivo_gfx_is_device(), 1);
  kivo_ui_set_refresh_always_max(1);
  for (int y = 0; y < 720; y += 20)
    kivo_ui_fill_rect(0, y, 480, 20, 0x102030u + static_cast<uint32_t>(y) * 0x010203u);
}

// Rows from `from` down on which the display differs from the back buffer.
inline int rows_not_presented(int from) {
  const uint8_t* buf = kivo_ui_back_buf();
  size_t pitch = static_cast<size_t>(kivo_ui_back_buf_pitch());
  if (!buf || !FakeDisplay::mem || pitch * kivo_ui_height() > FakeDisplay::len) return -1;
  int n = 0;
  for (int y = from; y < kivo_ui_height(); ++y)
    if (memcmp(buf + pitch * y, FakeDisplay::mem + pitch * y, pitch) != 0) ++n;
  return n;
}

inline std::vector<uint8_t> snapshot() {
  const uint8_t* buf = kivo_ui_back_buf();
  if (!buf) return {};
  size_t n = static_cast<size_t>(kivo_ui_back_buf_pitch()) * kivo_ui_height();
  return std::vector<uint8_t>(buf, buf + n);
}

// One step of a script run by Feeder on its own thread.
struct Step {
  enum Kind { kWaitLoops, kWaitIme, kTap, kSwipe, kCall } kind;
  int a = 0, b = 0;
  std::function<void()> fn = {};
};
inline Step wait_loops(int n) { return {Step::kWaitLoops, n}; }  // n loops since start()
inline Step wait_ime() { return {Step::kWaitIme}; }
inline Step tap(int x, int y) { return {Step::kTap, x, y}; }
inline Step back_swipe() { return {Step::kSwipe, KIVO_SWIPE_BACK, 100}; }
// Runs fn on the feeder thread (after a wait it may read what the loop painted).
inline Step call(std::function<void()> fn) { return {Step::kCall, 0, 0, std::move(fn)}; }

// Feeds a blocking call from a second thread. Every wait is bounded: on a
// time-out the feeder records the failure and keeps injecting escapes (a tap
// at the top-left corner and a back swipe, which end every modal loop) until
// the blocking call has returned, so no test can hang.
class Feeder {
public:
  // loops_now: the loop counter before the blocking call starts.
  Feeder(std::vector<Step> steps, unsigned (*loops)(), unsigned loops_now)
      : steps_(std::move(steps)), loops_(loops), base_(loops_now), thread_([this] { run(); }) {}
  ~Feeder() { finish(); }

  // Call when the blocking call returned; true when every step ran in time.
  bool finish() {
    returned_ = true;
    if (thread_.joinable()) thread_.join();
    return !timed_out_;
  }

private:
  template <class Pred>
  bool wait_for(Pred pred) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
      if (returned_ || std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  void run() {
    for (const Step& s : steps_) {
      bool ok = true;
      switch (s.kind) {
      case Step::kWaitLoops:
        ok = wait_for([&] { return loops_ && loops_() >= base_ + static_cast<unsigned>(s.a); });
        break;
      case Step::kWaitIme: ok = wait_for([] { return kivo_ime_active() == 1; }); break;
      case Step::kTap: kivo_input_inject(KIVO_EV_TAP, s.a, s.b); break;
      case Step::kSwipe: kivo_input_inject(KIVO_EV_SWIPE, s.a, s.b); break;
      case Step::kCall: s.fn(); break;
      }
      if (!ok) {
        timed_out_ = !returned_;
        break;
      }
    }
    // A script that leaves the loop open is a failure too.
    if (!timed_out_ && !wait_for([this] { return returned_.load(); })) timed_out_ = !returned_;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (timed_out_ && !returned_ && std::chrono::steady_clock::now() < until) {
      kivo_input_inject(KIVO_EV_TAP, 0, 0);
      kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 100);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

  std::vector<Step> steps_;
  unsigned (*loops_)();
  unsigned base_;
  std::atomic<bool> returned_{false};
  std::atomic<bool> timed_out_{false};
  std::thread thread_;
};

}  // namespace modal_test
