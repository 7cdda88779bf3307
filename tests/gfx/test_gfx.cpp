// Surface, dirty set, presentation (through a fake framebuffer), refresh
// governor and PPM dump.
//
// Sections: Geometry; Dirty set; Present; PPM dump; Copies into the device.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "backend.h"
#include "fake_fb.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "gfx/internal.h"

using namespace kivo;

namespace {

using kivo_test::pixel;

// Every test runs in its own process on the host backend (initialisation
// starts the status-bar state, which writes a mode file).
class Gfx : public ::testing::Test {
protected:
  void SetUp() override {
    kivo_test::use_host();
    fake_fb::install_absent();
  }
  void TearDown() override {
    kivo_ui_shutdown();
    kivo_test::use_display(nullptr);
  }
  static int init(int w = 0, int h = 0) {
    kivo_ui_size_t s{w, h};
    return kivo_ui_init(w || h ? &s : nullptr);
  }
  static std::vector<kivo_rect_t> held() {
    const gfx::dirty_view v = gfx::dirty_state();
    return std::vector<kivo_rect_t>(v.rects, v.rects + v.n);
  }
  static bool full() { return gfx::dirty_state().full != 0; }
};

bool same(const kivo_rect_t& a, const kivo_rect_t& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

#define EXPECT_RECT(r, X, Y, W, H)                \
  EXPECT_TRUE(same((r), kivo_rect_t{X, Y, W, H})) \
      << (r).x << "," << (r).y << " " << (r).w << "x" << (r).h

// ---- Geometry ---------------------------------------------------------------

TEST_F(Gfx, InitGeometryOffScreen) {
  struct {
    int w, h;
    int xres, yres, pitch;
  } cases[] = {
      {0, 0, 480, 720, 960},      // null request
      {320, 240, 320, 240, 640},  // honoured
      {0, 5000, 480, 720, 960},   // both dimensions out of range: ignored
  };
  for (const auto& c : cases) {
    ASSERT_EQ(init(c.w, c.h), 0);
    EXPECT_EQ(kivo_ui_width(), c.xres);
    EXPECT_EQ(kivo_ui_height(), c.yres);
    EXPECT_EQ(kivo_ui_back_buf_pitch(), c.pitch);
    EXPECT_EQ(kivo_ui_back_buf_bpp(), 16);
    EXPECT_NE(kivo_ui_back_buf(), nullptr);
    EXPECT_EQ(kivo_gfx_is_device(), 0);
    EXPECT_TRUE(full()) << "a fresh surface is fully dirty";
    kivo_ui_shutdown();
    EXPECT_EQ(kivo_ui_back_buf(), nullptr);
    // Each following init starts from the geometry left by this one; reset it.
    ASSERT_EQ(init(480, 720), 0);
    kivo_ui_shutdown();
  }
}

TEST_F(Gfx, SecondInitKeepsFirstSurface) {
  ASSERT_EQ(init(320, 240), 0);
  uint8_t* buf = kivo_ui_back_buf();
  EXPECT_EQ(init(100, 100), 0);
  EXPECT_EQ(kivo_ui_back_buf(), buf);
  EXPECT_EQ(kivo_ui_width(), 320);
}

TEST_F(Gfx, ReinitStartsFromPreviousGeometry) {
  ASSERT_EQ(init(320, 240), 0);
  kivo_ui_shutdown();
  EXPECT_EQ(kivo_ui_width(), 320);  // accessors answer while uninitialised
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(kivo_ui_width(), 320);
  EXPECT_EQ(kivo_ui_height(), 240);
}

TEST_F(Gfx, NothingHappensBeforeInit) {
  EXPECT_EQ(kivo_ui_width(), 480);
  EXPECT_EQ(kivo_ui_height(), 720);
  EXPECT_EQ(kivo_ui_back_buf(), nullptr);
  kivo_ui_fill_rect(0, 0, 10, 10, 0xFFFFFF);
  kivo_ui_clear(0);
  kivo_ui_flush();
  kivo_ui_flush_region(0, 0, 5, 5);
  EXPECT_EQ(kivo_ui_frames_presented(), 0u);
}

TEST_F(Gfx, DeviceGeometryAndRelease) {
  fake_fb::device& d = fake_fb::install(240, 320, 32);
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(kivo_gfx_is_device(), 1);
  EXPECT_EQ(kivo_ui_width(), 240);
  EXPECT_EQ(kivo_ui_height(), 320);
  EXPECT_EQ(kivo_ui_back_buf_bpp(), 32);
  EXPECT_EQ(kivo_ui_back_buf_pitch(), 960);
  EXPECT_EQ(d.len, 960u * 320u);
  kivo_ui_shutdown();
  EXPECT_EQ(d.unmaps, 1);
  EXPECT_EQ(d.closes, 1);
  EXPECT_EQ(kivo_gfx_is_device(), 0);
}

TEST_F(Gfx, DeviceFailuresFallBackOffScreen) {
  // An odd depth becomes 16; a failing query or mapping leaves no device.
  fake_fb::device& d = fake_fb::install(200, 100, 24);
  d.map_ok = false;
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(kivo_gfx_is_device(), 0);
  EXPECT_EQ(kivo_ui_back_buf_bpp(), 16);
  EXPECT_EQ(d.closes, 1);
  kivo_ui_shutdown();

  fake_fb::device& q = fake_fb::install(200, 100, 16);
  q.query_ok = false;
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(kivo_gfx_is_device(), 0);
  EXPECT_EQ(q.closes, 1);
}

TEST_F(Gfx, FramebufferDescriptorIsCloseOnExec) {
  kivo_test::TempDir dir;
  const std::string path = dir.file("fb");
  ASSERT_TRUE(kivo_test::write_file(path, std::string(64, '\0')));
  const int fd = platform::fb_device_ops().open(path.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  platform::fb_device_ops().close(fd);
}

// ---- Dirty set --------------------------------------------------------------

TEST_F(Gfx, DirtyMergesOverlapsButNotTouches) {
  ASSERT_EQ(init(), 0);
  kivo_gfx_dirty_reset();
  kivo_gfx_mark_dirty(10, 10, 20, 20);
  kivo_gfx_mark_dirty(25, 25, 10, 10);
  ASSERT_EQ(held().size(), 1u);
  EXPECT_RECT(held()[0], 10, 10, 25, 25);

  kivo_gfx_dirty_reset();
  kivo_gfx_mark_dirty(0, 0, 10, 10);
  kivo_gfx_mark_dirty(10, 0, 10, 10);
  EXPECT_EQ(held().size(), 2u);
}

TEST_F(Gfx, DirtyMergeIsOnePass) {
  ASSERT_EQ(init(), 0);
  kivo_gfx_dirty_reset();
  kivo_gfx_mark_dirty(0, 0, 10, 10);
  kivo_gfx_mark_dirty(20, 0, 10, 10);
  kivo_gfx_mark_dirty(5, 0, 20, 5);  // overlaps both; only the first grows
  const auto r = held();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_RECT(r[0], 0, 0, 25, 10);
  EXPECT_RECT(r[1], 20, 0, 10, 10);
}

TEST_F(Gfx, ThirteenthRectangleOverflowsOrMerges) {
  ASSERT_EQ(init(), 0);
  for (int variant = 0; variant < 2; variant++) {
    kivo_gfx_dirty_reset();
    for (int i = 0; i < 12; i++) kivo_gfx_mark_dirty(i * 20, 0, 10, 10);
    ASSERT_EQ(held().size(), 12u);
    if (variant == 0) {
      kivo_gfx_mark_dirty(0, 100, 10, 10);  // disjoint
      EXPECT_TRUE(full());
      EXPECT_EQ(held().size(), 0u);
      kivo_gfx_mark_dirty(0, 200, 5, 5);  // nothing is added in full mode
      EXPECT_EQ(held().size(), 0u);
    } else {
      kivo_gfx_mark_dirty(45, 5, 10, 10);  // overlaps the third
      EXPECT_FALSE(full());
      ASSERT_EQ(held().size(), 12u);
      EXPECT_RECT(held()[2], 40, 0, 15, 15);
    }
  }
}

TEST_F(Gfx, DirtyClipsToSurface) {
  ASSERT_EQ(init(), 0);
  kivo_gfx_dirty_reset();
  kivo_gfx_mark_dirty(-5, -5, 10, 10);
  kivo_gfx_mark_dirty(480, 0, 10, 10);    // starts at the width: dropped
  kivo_gfx_mark_dirty(100, 715, 10, 10);  // cut at the bottom
  kivo_gfx_mark_dirty(200, 0, 0, 10);     // empty
  kivo_gfx_mark_dirty(-20, 50, 10, 10);   // entirely left of the surface
  const auto r = held();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_RECT(r[0], 0, 0, 5, 5);
  EXPECT_RECT(r[1], 100, 715, 10, 5);
  kivo_gfx_mark_full();
  EXPECT_TRUE(full());
  EXPECT_EQ(held().size(), 0u);
}

// ---- Present ----------------------------------------------------------------

TEST_F(Gfx, FlushWithinIntervalWaitsForNext) {
  ASSERT_EQ(init(), 0);
  kivo_ui_flush();  // fresh surface: presents
  const uint64_t first = kivo_ui_time_ms();
  EXPECT_EQ(kivo_ui_frames_presented(), 1u);
  EXPECT_FALSE(full());
  kivo_ui_fill_rect(10, 10, 5, 5, 0xFFFFFF);
  kivo_ui_flush();  // well inside 16 ms
  if (kivo_ui_time_ms() - first >= 16)
    GTEST_SKIP() << "the second flush came after the interval (a slow or emulated machine)";
  EXPECT_EQ(kivo_ui_frames_presented(), 1u);
  ASSERT_EQ(held().size(), 1u) << "skipped frame keeps its dirty set";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kivo_ui_flush();
  EXPECT_EQ(kivo_ui_frames_presented(), 2u);
  EXPECT_EQ(held().size(), 0u);
  kivo_ui_flush();  // nothing dirty: nothing to present
  EXPECT_EQ(kivo_ui_frames_presented(), 2u);
}

TEST_F(Gfx, FlushHoldOnlyRecords) {
  ASSERT_EQ(init(), 0);
  kivo_ui_set_refresh_always_max(1);
  kivo_ui_flush();
  const uint64_t base = kivo_ui_frames_presented();
  kivo_gfx_flush_hold(1);
  kivo_ui_flush_region(5, 5, 10, 10);
  kivo_ui_flush();
  EXPECT_EQ(kivo_ui_frames_presented(), base);
  ASSERT_EQ(held().size(), 1u);
  EXPECT_RECT(held()[0], 5, 5, 10, 10);
  kivo_gfx_flush_hold(0);
  kivo_ui_flush();
  EXPECT_EQ(kivo_ui_frames_presented(), base + 1);
}

TEST_F(Gfx, RefreshRateAcceptsOnlyKnownRates) {
  kivo_ui_set_refresh_rate(30);
  EXPECT_EQ(kivo_ui_effective_rate(), 30);
  for (int hz : {45, 0, -60, 120}) {
    kivo_ui_set_refresh_rate(hz);
    EXPECT_EQ(kivo_ui_effective_rate(), 30) << hz;
  }
  kivo_ui_set_refresh_rate(15);
  EXPECT_EQ(kivo_ui_effective_rate(), 15);
}

TEST_F(Gfx, GovernorStepsDownAndBackUp) {
  kivo_ui_set_refresh_rate(60);
  for (int i = 0; i < 11; i++) gfx::refresh_governor(20, 16);
  EXPECT_EQ(kivo_ui_effective_rate(), 60) << "a window is 12 samples";
  gfx::refresh_governor(20, 16);
  EXPECT_EQ(kivo_ui_effective_rate(), 30);
  for (int window = 1; window <= 4; window++) {
    for (int i = 0; i < 12; i++) gfx::refresh_governor(16, 33);
    EXPECT_EQ(kivo_ui_effective_rate(), window < 4 ? 30 : 60) << "window " << window;
  }
  // A middling window resets the cheap count.
  for (int i = 0; i < 12; i++) gfx::refresh_governor(20, 16);
  EXPECT_EQ(kivo_ui_effective_rate(), 30);
  for (int w = 0; w < 3; w++)
    for (int i = 0; i < 12; i++) gfx::refresh_governor(1, 33);
  for (int i = 0; i < 12; i++) gfx::refresh_governor(20, 33);  // 2 x 20 >= 33
  for (int i = 0; i < 12; i++) gfx::refresh_governor(1, 33);
  EXPECT_EQ(kivo_ui_effective_rate(), 30);
}

TEST_F(Gfx, GovernorNeverExceedsConfiguredRate) {
  kivo_ui_set_refresh_rate(30);
  for (int i = 0; i < 12; i++) gfx::refresh_governor(100, 33);
  EXPECT_EQ(kivo_ui_effective_rate(), 15);
  for (int i = 0; i < 12; i++) gfx::refresh_governor(100, 66);
  EXPECT_EQ(kivo_ui_effective_rate(), 15) << "15 is the floor";
  for (int w = 0; w < 8; w++)
    for (int i = 0; i < 12; i++) gfx::refresh_governor(0, 66);
  EXPECT_EQ(kivo_ui_effective_rate(), 30);
  kivo_ui_set_refresh_always_max(1);
  for (int i = 0; i < 12; i++) gfx::refresh_governor(100, 33);
  EXPECT_EQ(kivo_ui_effective_rate(), 30);
}

// ---- PPM dump ---------------------------------------------------------------

TEST_F(Gfx, DumpOfTwoByOneSurface) {
  kivo_test::TempDir dir;
  const std::string path = dir.file("frame.ppm");
  setenv("KIVO_UI_DUMP", path.c_str(), 1);
  ASSERT_EQ(init(2, 1), 0);
  kivo_ui_put_px(0, 0, 0xFF0000);  // 0xF800
  kivo_ui_put_px(1, 0, 0x00FF00);  // 0x07E0
  kivo_ui_flush();
  const std::string expect = std::string("P6\n2 1\n255\n") + std::string("\xFF\x00\x00\x00\xFF\x00", 6);
  EXPECT_EQ(kivo_test::read_file(path), expect);
}

TEST_F(Gfx, DumpAt32BppAndRewrittenEachFrame) {
  kivo_test::TempDir dir;
  const std::string path = dir.file("frame.ppm");
  setenv("KIVO_UI_DUMP", path.c_str(), 1);
  fake_fb::install(3, 2, 32);
  ASSERT_EQ(init(), 0);
  kivo_ui_set_refresh_always_max(1);
  kivo_ui_clear(0x102030);
  kivo_ui_put_px(2, 1, 0xABCDEF);
  kivo_ui_flush();
  std::string body;
  for (int i = 0; i < 5; i++) body += "\x10\x20\x30";
  body += "\xAB\xCD\xEF";
  EXPECT_EQ(kivo_test::read_file(path), "P6\n3 2\n255\n" + body);
  kivo_ui_put_px(0, 0, 0xFFFFFF);
  kivo_ui_flush();
  EXPECT_EQ(kivo_test::read_file(path).substr(11, 3), "\xFF\xFF\xFF");
}

TEST_F(Gfx, DumpToUnwritablePathIsSkipped) {
  setenv("KIVO_UI_DUMP", "/nonexistent-dir/x/frame.ppm", 1);
  ASSERT_EQ(init(4, 4), 0);
  kivo_ui_flush();
  EXPECT_EQ(kivo_ui_frames_presented(), 1u);
}

TEST_F(Gfx, PresentPaintsTheBarOnlyWhenDue) {
  // Painted when this process draws the bar and the bar is active, and then
  // the repaint flag is up or the frame reaches into the top 28 rows; the
  // flag is spent only once the first two tests passed.
  ASSERT_EQ(init(), 0);
  kivo_ui_set_refresh_always_max(1);
  constexpr uint32_t kPage = 0x00FF00;
  struct {
    const char* name;
    int system, bar_on, flag, y;  // y: top of the one dirty rectangle
    bool painted, flag_left;
  } cases[] = {
      {"application mode", 0, 1, 1, 0, false, true},
      {"inactive bar", 1, 0, 1, 0, false, true},
      {"flag alone", 1, 1, 1, 100, true, false},
      {"frame reaches row 27", 1, 1, 0, 27, true, false},
      {"frame starts at row 28", 1, 1, 0, 28, false, false},
  };
  for (const auto& c : cases) {
    kivo_ui_sys_set_system_mode(c.system);
    kivo_ui_set_statusbar(c.bar_on);  // both raise the flag
    if (!c.flag) (void)kivo_ui_sys_statusbar_force();
    kivo_ui_fill_rect(0, 0, 480, 720, kPage);
    kivo_gfx_dirty_reset();
    kivo_ui_fill_rect(0, c.y, 480, 10, kPage);
    kivo_ui_flush();
    EXPECT_EQ(pixel(200, 2) != kivo_test::stored(kPage), c.painted) << c.name;
    EXPECT_EQ(kivo_ui_sys_statusbar_force(), c.flag_left ? 1 : 0) << c.name;
  }
}

// ---- Copies into the device -------------------------------------------------

// Compares device rows [y0, y1) with the back buffer, byte by byte.
::testing::AssertionResult rows_match(fake_fb::device& d, int y0, int y1, int dev_line, int n) {
  const uint8_t* back = kivo_ui_back_buf();
  const int line = kivo_ui_back_buf_pitch();
  for (int y = y0; y < y1; y++)
    if (std::memcmp(d.mem() + (size_t)y * dev_line, back + (size_t)y * line, n) != 0)
      return ::testing::AssertionFailure() << "row " << y << " differs";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult rows_untouched(fake_fb::device& d, int y0, int y1, int dev_line) {
  for (int y = y0; y < y1; y++)
    for (int i = 0; i < dev_line; i++)
      if (d.mem()[(size_t)y * dev_line + i] != fake_fb::kFillByte)
        return ::testing::AssertionFailure() << "row " << y << " byte " << i << " was written";
  return ::testing::AssertionSuccess();
}

// The device's own request first; a driver that does not know it gets the
// kernel's FBIO_WAITFORVSYNC; when both are unknown, presents stop asking,
// also on a later surface of the same process.
TEST_F(Gfx, VsyncRequestFallsBackAndStopsWhenBothFail) {
  struct {
    int legacy_errno, fbio_errno;
    int legacy_calls, fbio_calls;  // over four presents
  } const cases[] = {
      {0, 0, 4, 0},            // the device's request answers
      {EIO, 0, 4, 0},          // a passing failure is no reason to switch
      {ENOTTY, 0, 1, 4},       // a standard driver
      {EINVAL, EINTR, 1, 4},   // an interrupted wait is asked again
      {ENOTTY, ENOTTY, 1, 1},  // neither: stop asking
      {EINVAL, EINVAL, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.legacy_errno << " then " << c.fbio_errno);
    fake_fb::device& d = fake_fb::install(32, 32, 16);
    d.vsync_errno = c.legacy_errno;
    d.fbio_errno = c.fbio_errno;
    ASSERT_EQ(init(), 0);
    kivo_ui_set_refresh_always_max(1);
    const uint64_t base = kivo_ui_frames_presented();
    for (int i = 0; i < 4; ++i) {
      kivo_gfx_mark_full();
      kivo_ui_flush();
    }
    EXPECT_EQ(kivo_ui_frames_presented(), base + 4);
    EXPECT_EQ(d.vsyncs, c.legacy_calls);
    EXPECT_EQ(d.fbio_vsyncs, c.fbio_calls);
    kivo_ui_shutdown();
  }
  // After both failed, a new surface on the same device asks nothing.
  fake_fb::device& d = fake_fb::dev();
  d.vsyncs = d.fbio_vsyncs = 0;
  ASSERT_EQ(init(), 0);
  kivo_ui_flush();
  EXPECT_EQ(d.vsyncs + d.fbio_vsyncs, 0);
}

// Each silent fallback is told once per process, naming what failed and what
// the SDK does instead: no framebuffer, no font, an unwritable dump path.
TEST_F(Gfx, FallbacksAreLoggedOncePerProcess) {
  setenv("KIVO_UI_DUMP", "/nonexistent-dir/frame.ppm", 1);
  testing::internal::CaptureStderr();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(init(8, 8), 0);
    kivo_ui_set_refresh_always_max(1);
    kivo_ui_flush();
    kivo_gfx_mark_full();
    kivo_ui_flush();
    kivo_ui_shutdown();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("KIVO_UI_DUMP");
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("no framebuffer at /dev/fb0"), 1u) << err;
  EXPECT_EQ(count("running off-screen"), 1u) << err;
  EXPECT_EQ(count("font engine: no font loaded"), 1u) << err;
  EXPECT_EQ(count("built-in font"), 1u) << err;
  EXPECT_EQ(count("cannot write KIVO_UI_DUMP=/nonexistent-dir/frame.ppm"), 1u) << err;
  EXPECT_EQ(count("frames are not dumped"), 1u) << err;
}

// What a flush held back is due once the interval has passed, and
// kivo_ui_flush_wait presents it after sleeping out only the rest of it.
TEST_F(Gfx, HeldBackFrameIsDueAfterTheIntervalAndFlushWaitPresentsIt) {
  // Application mode: a present copies below the status bar and draws no bar,
  // so it stays short next to the interval even under a sanitizer.
  fake_fb::device& d = fake_fb::install(64, 48, 16);
  ASSERT_EQ(init(), 0);
  const int prot = kivo_ui_statusbar_height();
  kivo_ui_set_refresh_always_max(0);
  kivo_ui_set_refresh_rate(15);  // a 66 ms interval: room for a loaded machine
  std::this_thread::sleep_for(std::chrono::milliseconds(70));  // since any earlier present
  EXPECT_EQ(kivo_ui_flush_due_ms(), 0) << "a fresh surface can be presented at once";
  kivo_ui_flush();
  const uint64_t base = kivo_ui_frames_presented();
  EXPECT_EQ(kivo_ui_flush_due_ms(), -1) << "nothing pending";
  kivo_ui_fill_rect(0, 30, 8, 8, 0xFFFFFF);
  kivo_ui_flush();
  ASSERT_EQ(kivo_ui_frames_presented(), base);
  const int due = kivo_ui_flush_due_ms();
  EXPECT_GT(due, 0);
  EXPECT_LE(due, 66);
  kivo_gfx_flush_hold(1);
  EXPECT_EQ(kivo_ui_flush_due_ms(), -1) << "held flushes present nothing";
  kivo_ui_flush_wait();
  EXPECT_EQ(kivo_ui_frames_presented(), base);
  kivo_gfx_flush_hold(0);

  const auto t0 = std::chrono::steady_clock::now();
  kivo_ui_flush_wait();
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(kivo_ui_frames_presented(), base + 1);
  EXPECT_TRUE(rows_match(d, prot, 48, 128, 128));
  EXPECT_LT(waited, std::chrono::milliseconds(66 + 30));
  kivo_ui_flush_wait();  // nothing pending: returns at once
  EXPECT_EQ(kivo_ui_frames_presented(), base + 1);
  kivo_ui_set_refresh_rate(60);
}

TEST_F(Gfx, FullCopySparesStatusBarRowsInAppMode) {
  fake_fb::device& d = fake_fb::install(480, 720, 16);
  ASSERT_EQ(init(), 0);
  kivo_ui_clear(0x3366CC);
  kivo_ui_flush();
  EXPECT_EQ(d.vsyncs, 1);
  const int prot = kivo_ui_statusbar_height();
  ASSERT_GT(prot, 0);
  EXPECT_TRUE(rows_untouched(d, 0, prot, 960));
  EXPECT_TRUE(rows_match(d, prot, 720, 960, 960));
  EXPECT_TRUE(d.guards_intact());
}

TEST_F(Gfx, RectangleCopiesOnlyDirtyBytes) {
  fake_fb::device& d = fake_fb::install(100, 80, 16);
  ASSERT_EQ(init(), 0);
  kivo_ui_clear(0);
  kivo_gfx_dirty_reset();
  const int prot = kivo_ui_statusbar_height();
  ASSERT_EQ(prot, 28);
  kivo_ui_fill_rect(10, 20, 5, 20, 0xFFFFFF);  // straddles the protected rows
  kivo_ui_fill_rect(50, 0, 5, 10, 0xFFFFFF);   // entirely inside them
  kivo_ui_flush();
  const uint8_t* m = d.mem();
  for (int y = 0; y < 80; y++)
    for (int x = 0; x < 100; x++) {
      const bool copied = x >= 10 && x < 15 && y >= 28 && y < 40;
      uint16_t v;
      std::memcpy(&v, m + y * 200 + x * 2, 2);
      ASSERT_EQ(v, copied ? 0xFFFF : 0x5A5A) << x << "," << y;
    }
  EXPECT_TRUE(d.guards_intact());
}

TEST_F(Gfx, SystemModeCopiesEveryRow) {
  fake_fb::device& d = fake_fb::install(64, 48, 16);
  ASSERT_EQ(init(), 0);
  kivo_ui_sys_set_system_mode(1);
  kivo_ui_set_refresh_always_max(1);
  kivo_ui_clear(0x808080);
  kivo_ui_flush();
  EXPECT_TRUE(rows_match(d, 0, 48, 128, 128));
}

TEST_F(Gfx, CopiesStayInsideSmallerDevice) {
  // Regression: a requested surface larger than the device used to be copied
  // with the surface's size and wrote past the end of the mapping.
  fake_fb::device& d = fake_fb::install(120, 90, 16);
  ASSERT_EQ(init(480, 720), 0);
  kivo_ui_sys_set_system_mode(1);
  kivo_ui_set_refresh_always_max(1);
  kivo_ui_clear(0x00FF00);
  kivo_ui_flush();
  EXPECT_TRUE(d.guards_intact());
  EXPECT_TRUE(rows_match(d, 0, 90, 240, 240));
  kivo_ui_fill_rect(100, 80, 300, 300, 0xFF0000);  // runs past both device edges
  kivo_ui_flush();
  EXPECT_TRUE(d.guards_intact());
  EXPECT_TRUE(rows_match(d, 0, 90, 240, 240));
}

TEST_F(Gfx, CopiesFollowDevicePitch) {
  // The driver pads its rows: 100 px at 16 bpp in 256-byte lines.
  fake_fb::device& d = fake_fb::install(100, 40, 16, 256);
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(kivo_ui_back_buf_pitch(), 200);
  kivo_ui_sys_set_system_mode(1);
  kivo_ui_set_refresh_always_max(1);
  kivo_ui_clear(0x0000FF);
  kivo_ui_fill_rect(90, 30, 20, 20, 0xFFFFFF);
  kivo_ui_flush();
  EXPECT_TRUE(rows_match(d, 0, 40, 256, 200));
  EXPECT_EQ(d.mem()[200], fake_fb::kFillByte) << "padding is left alone";
  EXPECT_TRUE(d.guards_intact());
}

}  // namespace
