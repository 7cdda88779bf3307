// Animations stepped by the loops: by kivo_ui_run once per frame, by a
// dialog's nested loop, by kivo_ui_idle. Values follow their easing, land
// exactly on `to`, end on time within one frame; a cancelled animation (or
// one cancelled through a stale handle) behaves as the header says; the pool
// holds more than 32.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kivo_test.h"
#include "kivo_ui.h"
#include "off_screen.h"

namespace {

// How late a loaded machine may run a frame. "On time" is checked by which
// frame ends an animation (the first one at or past its end), which load
// does not move; wall-clock bounds only catch gross lateness.
constexpr uint64_t kLoadSlackMs = 250;

struct Track {
  std::vector<int> values;
  std::vector<uint64_t> at;
  uint64_t start = 0;
  kivo_anim_t* handle = nullptr;
  int cancel_after = -1;  // cancels itself after this many steps
};

int g_unfinished = 0;

void record(int v, void* user) {
  Track* t = static_cast<Track*>(user);
  t->values.push_back(v);
  t->at.push_back(kivo_ui_time_ms());
  if ((int)t->values.size() == t->cancel_after) kivo_anim_cancel(t->handle);
  if (!kivo_anim_running(t->handle) && --g_unfinished == 0) kivo_ui_request_exit();
}

class Anim : public kivo_test::OffScreen {
protected:
  void start(Track& t, int from, int to, int ms, int easing) {
    t.start = kivo_ui_time_ms();
    t.handle = kivo_anim_start(from, to, ms, easing, record, &t);
    ASSERT_NE(t.handle, nullptr);
    ++g_unfinished;
  }
  // kivo_ui_run until every started animation ended, bounded by a watchdog.
  void run(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    std::thread watchdog([limit] {
      auto until = std::chrono::steady_clock::now() + limit;
      while (g_unfinished > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      kivo_ui_request_exit();
    });
    kivo_ui_run(nullptr);
    watchdog.join();
  }
};

TEST_F(Anim, EachEasingStepsEveryFrameEndsExactlyOnTimeAndNeverAfter) {
  constexpr int kMs = 300;
  const uint64_t frame = 1000 / (uint64_t)kivo_ui_effective_rate();
  struct Case {
    int easing, from, to;
    bool monotonic;
  } cases[] = {{KIVO_EASE_LINEAR, 0, 300, true},
               {KIVO_EASE_OUT, 100, -200, true},
               {KIVO_EASE_IN_OUT, -50, 1000, true},
               {KIVO_EASE_OVERSHOOT, 0, 200, false}};
  Track tracks[4];
  for (int i = 0; i < 4; ++i) start(tracks[i], cases[i].from, cases[i].to, kMs, cases[i].easing);
  run();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kivo_ui_idle(1);  // a step after the end would land here
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].easing);
    const Track& t = tracks[i];
    ASSERT_FALSE(t.values.empty());
    EXPECT_EQ(t.values.back(), cases[i].to);
    EXPECT_EQ(kivo_anim_running(t.handle), 0);
    // At the presentation rate, not once at the end or every pass.
    EXPECT_GE(t.values.size(), (size_t)(kMs / frame / 2));
    EXPECT_LE(t.values.size(), (size_t)(kMs / frame + 2));
    // On time: the first frame at or past the end is the last step, and
    // no frame before it was past the end.
    EXPECT_GE(t.at.back(), t.start + kMs);
    ASSERT_GE(t.at.size(), 2u);
    EXPECT_LT(t.at[t.at.size() - 2], t.start + kMs) << "a frame past the end did not end it";
    EXPECT_LE(t.at.back(), t.start + kMs + frame + kLoadSlackMs);
    EXPECT_LT(t.at.front(), t.start + frame + kLoadSlackMs);
    const int dir = cases[i].to > cases[i].from ? 1 : -1;
    int peak = cases[i].from;
    for (size_t k = 0; k < t.values.size(); ++k) {
      if (cases[i].monotonic && k > 0) {
        EXPECT_GE(dir * (t.values[k] - t.values[k - 1]), 0) << k;
      }
      if (dir * (t.values[k] - peak) > 0) peak = t.values[k];
    }
    if (!cases[i].monotonic) {
      EXPECT_GT(peak, cases[i].to + 10) << "the overshoot never passed the end";
    }
  }
}

TEST_F(Anim, CancelledNeverStepsAgainAndStaleHandlesCancelNothing) {
  Track cancelled, finished;
  cancelled.cancel_after = 3;
  start(cancelled, 0, 1000, 400, KIVO_EASE_LINEAR);
  start(finished, 0, 10, 0, KIVO_EASE_LINEAR);  // one step, to 10
  run();
  EXPECT_EQ(cancelled.values.size(), 3u);
  EXPECT_EQ(finished.values, std::vector<int>{10});

  // Both ended: their slots are free again, their handles dead.
  Track next;
  start(next, 5, 50, 100, KIVO_EASE_OUT);
  kivo_anim_cancel(cancelled.handle);
  kivo_anim_cancel(finished.handle);
  EXPECT_EQ(kivo_anim_running(next.handle), 1);
  run();
  EXPECT_EQ(next.values.back(), 50);
  EXPECT_EQ(cancelled.values.size(), 3u);

  kivo_anim_cancel(nullptr);
  EXPECT_EQ(kivo_anim_running(nullptr), 0);
  EXPECT_EQ(kivo_anim_start(0, 1, 10, KIVO_EASE_LINEAR, nullptr, nullptr), nullptr);
}

TEST_F(Anim, ThirtyTwoAtOnceAllLandAndTheFixedPoolRefusesPastItsSize) {
  std::vector<Track> t(32);
  for (int i = 0; i < 32; ++i) start(t[i], i, 1000 + i, 200, i % 4);
  run();
  for (int i = 0; i < 32; ++i) EXPECT_EQ(t[i].values.back(), 1000 + i) << i;

  std::vector<kivo_anim_t*> all;
  int dummy = 0;
  for (int i = 0; i < 100; ++i) {
    kivo_anim_t* a = kivo_anim_start(
        0, 1, 1000, 0, [](int, void*) {}, &dummy);
    if (!a) break;
    all.push_back(a);
  }
  EXPECT_EQ(all.size(), 64u);
  for (kivo_anim_t* a : all) kivo_anim_cancel(a);
  EXPECT_NE(kivo_anim_start(
                0, 1, 10, 0, [](int, void*) {}, nullptr),
            nullptr);
}

// A dialog's loop steps them: the animation's last step closes the dialog.
kivo_dialog_t* g_dialog = nullptr;
TEST_F(Anim, ANestedDialogLoopStepsThem) {
  g_dialog = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Wait");
  ASSERT_NE(g_dialog, nullptr);
  static Track t;
  t = Track{};
  t.start = kivo_ui_time_ms();
  t.handle = kivo_anim_start(
      0, 100, 150, KIVO_EASE_IN_OUT,
      [](int v, void* user) {
        record(v, user);
        if (v == 100) kivo_dialog_close(g_dialog);
      },
      &t);
  ++g_unfinished;
  std::atomic<bool> shown{false};
  std::thread watchdog([&shown] {
    for (int i = 0; i < 600 && !shown; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!shown) kivo_ui_request_exit();  // dismisses the dialog
  });
  kivo_dialog_show(g_dialog);
  shown = true;
  watchdog.join();
  EXPECT_FALSE(kivo_ui_exit_requested()) << "the watchdog ended the dialog";
  ASSERT_FALSE(t.values.empty());
  EXPECT_EQ(t.values.back(), 100);
  EXPECT_GE(t.values.size(), 3u);
  EXPECT_LT(t.at[t.at.size() - 2], t.start + 150) << "a frame past the end did not end it";
  EXPECT_LE(t.at.back(), t.start + 150 + 1000 / (uint64_t)kivo_ui_effective_rate() + kLoadSlackMs);
  kivo_dialog_free(g_dialog);
}

// With nothing running the idle wait is the caller's; with one running it
// wakes for the next frame.
TEST_F(Anim, IdleWaitsItsFullTimeUnlessOneRuns) {
  using clk = std::chrono::steady_clock;
  auto t0 = clk::now();
  kivo_ui_idle(120);
  EXPECT_GE(clk::now() - t0, std::chrono::milliseconds(110));

  Track t;
  start(t, 0, 1, 10000, KIVO_EASE_LINEAR);
  kivo_ui_idle(0);
  t0 = clk::now();
  kivo_ui_idle(120);
  EXPECT_LT(clk::now() - t0, std::chrono::milliseconds(60));
  kivo_anim_cancel(t.handle);
  g_unfinished = 0;
}

}  // namespace
