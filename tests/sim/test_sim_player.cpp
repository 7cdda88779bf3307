// The simulator's gesture player against the touch pipe itself: records
// that meet a full pipe wait for room instead of being lost, and an app
// that stops reading fails the run after a bounded wait.
#include <gtest/gtest.h>

#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kivo_test.h"

#ifdef KIVO_NO_SIM_CORE
TEST(SimPlayer, AFullTouchPipeIsWaitedForAndAStuckOneFailsTheRun) {
  GTEST_SKIP() << "kivo-sim not built (no SDL2)";
}
#else
#include "platform/host.h"
#include "sim_internal.h"

namespace {

namespace host = kivo::platform::host;

// Regression: on a 20,000-move gesture 949 of 80,363 records met a full
// pipe and were dropped, and the run still succeeded.
TEST(SimPlayer, AFullTouchPipeIsWaitedForAndAStuckOneFailsTheRun) {
  kivo_test::use_host();
  const int fd = host::evdev_ops().open(0);
  ASSERT_GE(fd, 0);
  constexpr int kMoves = 20000;
  std::atomic<bool> sent{false};
  size_t got = 0;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pipe fills meanwhile
    input_event rec[64];
    for (;;) {
      const ssize_t n = read(fd, rec, sizeof rec);
      if (n > 0) {
        got += (size_t)n / sizeof(input_event);
        continue;
      }
      if (sent.load()) break;
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 20);
    }
  });
  sim::touch_down(10, 10);
  for (int i = 0; i < kMoves; ++i) sim::touch_move(10 + i % 400, 10 + i % 600);
  sim::touch_up();
  sent.store(true);
  reader.join();
  EXPECT_EQ(got, 4u + 3u * kMoves + 2u);  // press, moves, release: every record

  // Now nobody reads: the pipe stays full, and the next step says so.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kMoves; ++i) sim::touch_move(20, 20);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::string why;
  EXPECT_FALSE(sim::play({sim::step{sim::step::after, {1}, {}}}, &why));
  EXPECT_NE(why.find("touch pipe stayed full"), std::string::npos) << why;
  close(fd);
}

}  // namespace
#endif
