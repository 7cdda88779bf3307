// kivo-calibrate's run on a skewed panel of the host twin: taps on its six
// targets through the reader's real path, the file it writes, and that file
// put back through the SDK's own mapping.
#include <gtest/gtest.h>

#include <dirent.h>
#include <linux/input.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "calibrate.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "input/internal.h"
#include "platform/host.h"

using namespace kivo;

namespace {

namespace host = platform::host;

// A panel mounted off: its raw values are an affine function of the screen
// pixel under the finger, with shear, over most of 0..4095.
void skewed_raw(int sx, int sy, int* rx, int* ry) {
  *rx = (int)std::lround(200 + 7.2 * sx + 0.5 * sy);
  *ry = (int)std::lround(250 - 0.3 * sx + 5.0 * sy);
}

class Calibrate : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    kivo_test::use_host();
    setenv("KIVO_TOUCH_ROTATE", std::to_string(GetParam()).c_str(), 1);
    platform::evdev_caps c = host::touch_screen_caps("skewed panel");
    c.x = c.mt_x = {true, 0, 0, 4095};
    c.y = c.mt_y = {true, 0, 0, 4095};
    host::touch_describe(0, c);
    const kivo_ui_size_t size = {480, 720};
    ASSERT_EQ(kivo_ui_init(&size), 0);
  }
  void TearDown() override { kivo_ui_shutdown(); }

  // Runs the program while a finger taps each target, the sixth `miss` px
  // to the right of its cross.
  int calibrate(const std::string& out, int miss) {
    kivo_calibrate::options opt;
    opt.output = out.c_str();
    opt.tolerance_px = 2;
    opt.tap_timeout_ms = 5000;
    int rc = -1;
    const uint64_t before = kivo_ui_frames_presented();
    std::thread t([&] { rc = kivo_calibrate::run(opt); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!host::touch_send(EV_SYN, SYN_REPORT, 0) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A finger taps once the program shows the target: the program reads
    // the panel's latest raw position with each tap, so a tap sent while it
    // is still behind on the previous one would lend it its position.
    const auto wait_frames_past = [](uint64_t frames) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (kivo_ui_frames_presented() <= frames && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    wait_frames_past(before);
    for (int i = 0; i < kivo_calibrate::kTargets; ++i) {
      const uint64_t shown = kivo_ui_frames_presented();
      int x, y, rx, ry;
      kivo_calibrate::target(i, 480, 720, &x, &y);
      skewed_raw(x + (i == kivo_calibrate::kTargets - 1 ? miss : 0), y, &rx, &ry);
      for (auto [type, code, value] : {std::tuple{EV_KEY, BTN_TOUCH, 1},
                                       {EV_ABS, ABS_X, rx},
                                       {EV_ABS, ABS_Y, ry},
                                       {EV_SYN, SYN_REPORT, 0},
                                       {EV_KEY, BTN_TOUCH, 0},
                                       {EV_SYN, SYN_REPORT, 0}})
        EXPECT_TRUE(host::touch_send((uint16_t)type, (uint16_t)code, value));
      if (i < kivo_calibrate::kTargets - 1) wait_frames_past(shown);
    }
    t.join();
    return rc;
  }
};

// The file makes every point of the skewed panel land within 2 px, under
// the orientation in force; it is written whole, nothing left beside it.
TEST_P(Calibrate, WrittenFileLandsASkewedPanelWithinTwoPixels) {
  kivo_test::TempDir dir;
  const std::string out = dir.file("pointercal");
  ASSERT_EQ(calibrate(out, 0), 0);
  int64_t cal[7];
  ASSERT_TRUE(input::parse_calibration(kivo_test::read_file(out).c_str(), cal))
      << kivo_test::read_file(out);
  input::touch_config cfg = input::touch_settings();
  EXPECT_EQ(cfg.rotate, GetParam());
  cfg.calibrated = true;
  std::copy(cal, cal + 7, cfg.cal);
  const input::touch_map m = input::make_touch_map(cfg, {true, 0, 4095}, {true, 0, 4095}, {}, {});
  double worst = 0;
  for (int sy = 10; sy < 720; sy += 50)
    for (int sx = 10; sx < 480; sx += 50) {
      int rx, ry, gx, gy;
      skewed_raw(sx, sy, &rx, &ry);
      input::to_screen(m, rx, true, false, ry, true, false, &gx, &gy);
      worst = std::max(worst, std::hypot(gx - sx, gy - sy));
    }
  EXPECT_LE(worst, 2.0);
  int files = 0;
  if (DIR* d = opendir(dir.path().c_str())) {
    while (dirent* e = readdir(d)) files += e->d_name[0] != '.';
    closedir(d);
  }
  EXPECT_EQ(files, 1);
}

// A check tap that misses writes nothing: the old file stays.
TEST_P(Calibrate, MissedCheckKeepsTheOldFile) {
  kivo_test::TempDir dir;
  const std::string out = dir.file("pointercal");
  ASSERT_TRUE(kivo_test::write_file(out, "65536 0 0 0 65536 0 65536\n"));
  EXPECT_EQ(calibrate(out, 12), 1);
  EXPECT_EQ(kivo_test::read_file(out), "65536 0 0 0 65536 0 65536\n");
}

INSTANTIATE_TEST_SUITE_P(Rotations, Calibrate, ::testing::Values(0, 90),
                         [](const testing::TestParamInfo<int>& i) {
                           return "rot" + std::to_string(i.param);
                         });

}  // namespace
