// The performance overlay: shown on the display only, over the top right
// corner, from KIVO_UI_PERF=1 or the call; the back buffer never holds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fake_fb.h"
#include "kivo_test.h"
#include "kivo_ui.h"

namespace {

class PerfOverlay : public ::testing::Test {
protected:
  void SetUp() override {
    kivo_test::use_host();
    unsetenv("KIVO_UI_PERF");
    unsetenv("KIVO_UI_DUMP");
  }
  void start() {
    fake_fb::install(480, 720, 16);
    kivo_ui_size_t s{480, 720};
    ASSERT_EQ(kivo_ui_init(&s), 0);
    kivo_ui_set_refresh_always_max(1);
  }
  void TearDown() override {
    kivo_ui_shutdown();
    unsetenv("KIVO_UI_PERF");
  }
  // Pixels of the display that differ from the back buffer, inside and
  // outside the box's corner (x >= 300, 30 <= y < 90).
  static void compare(int* in, int* out) {
    *in = *out = 0;
    const uint8_t* dev = fake_fb::dev().mem();
    const uint8_t* back = kivo_ui_back_buf();
    for (int y = 28; y < 720; y++)
      for (int x = 0; x < 480; x++) {
        const size_t at = (size_t)y * 960 + (size_t)x * 2;
        if (std::memcmp(dev + at, back + at, 2) == 0) continue;
        (x >= 300 && y >= 30 && y < 90 ? *in : *out) += 1;
      }
  }
};

TEST_F(PerfOverlay, ShowsOnTheDisplayOnlyAndGoesAwayWhenTurnedOff) {
  start();
  EXPECT_EQ(kivo_ui_perf_overlay_on(), 0);
  kivo_ui_clear(0x336699);
  kivo_ui_flush();
  int in = 0, out = 0;
  compare(&in, &out);
  EXPECT_EQ(in + out, 0);

  kivo_ui_perf_overlay(1);
  kivo_ui_fill_rect(0, 600, 10, 10, 0xFFFFFF);  // a present of somewhere else
  const std::vector<uint8_t> back(kivo_ui_back_buf(), kivo_ui_back_buf() + 960 * 720);
  kivo_ui_flush();
  compare(&in, &out);
  EXPECT_GT(in, 1000) << "the box is on the display";
  EXPECT_EQ(out, 0) << "and nowhere else";
  EXPECT_EQ(std::memcmp(back.data(), kivo_ui_back_buf(), back.size()), 0)
      << "the back buffer never holds it";

  kivo_ui_perf_overlay(0);
  kivo_ui_fill_rect(0, 600, 10, 10, 0x000000);
  kivo_ui_flush();
  compare(&in, &out);
  EXPECT_EQ(in + out, 0) << "turned off: the display shows the page again";
}

TEST_F(PerfOverlay, TheEnvironmentTurnsItOnAtInit) {
  setenv("KIVO_UI_PERF", "1", 1);
  start();
  EXPECT_EQ(kivo_ui_perf_overlay_on(), 1);
  kivo_ui_clear(0x000000);
  kivo_ui_flush();
  int in = 0, out = 0;
  compare(&in, &out);
  EXPECT_GT(in, 1000);
}

}  // namespace
