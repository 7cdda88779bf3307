// Status-bar collapse (jump and animated offsets, the collapsed strip drawn
// by present in system mode) and the edge-swipe hint (drawing, shrinking and
// removal restoring the exact pixels). Runs on the host backend: collapse
// requests write the status-bar mode file, held there in memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo_test.h"
#include "kivo_ui.h"
#include "gfx/internal.h"
#include "platform/host.h"
#include "platform/sysfs.h"

using namespace kivo;

namespace {

// Time seen by the collapse code during these tests. It moves only when a test assigns it, so each
// animated offset can be worked out exactly; it counts in the same unit as the animation time,
// since 50 out of 200 gives a quarter of the way.
uint64_t g_now = 1000;
uint64_t fake_now() { return g_now; }

class Collapse : public ::testing::Test {
protected:
  // Leaves out kivo_ui_init on purpose: tests call init() with the size they need, and two of them
  // run without it. The two variables are cleared so that the caller's environment cannot change
  // the outcome.
  void SetUp() override {
    kivo_test::use_host();
    unsetenv("KIVO_FULLSCREEN");
    unsetenv("KIVO_UI_DUMP");
    g_now = 1000;
    gfx::collapse_set_clock(fake_now);
  }
  // Also runs after tests that never initialised the UI. The fake clock is taken out so that later
  // tests do not run on it.
  void TearDown() override {
    kivo_ui_shutdown();
    gfx::collapse_set_clock(nullptr);
  }
  void init(int w = 480, int h = 720) {
    kivo_ui_size_t sz = {w, h};
    ASSERT_EQ(kivo_ui_init(&sz), 0);
  }
  // Paints every pixel a different colour so that restored pixels are exact.
  void pattern() {
    for (int y = 0; y < kivo_ui_height(); ++y)
      for (int x = 0; x < kivo_ui_width(); ++x)
        gfx::put_px(x, y, (uint32_t)(x * 0x000537 + y * 0x0B0300));
    // Forgets what the painting marked, so a later dirty check sees only the call under test.
    kivo_gfx_dirty_reset();
  }
  // Returns a copy, so a snapshot keeps its pixels while drawing goes on; it covers whole rows by
  // pitch.
  std::vector<uint8_t> frame() const {
    const uint8_t* b = kivo_ui_back_buf();
    return std::vector<uint8_t>(b, b + (size_t)kivo_ui_back_buf_pitch() * kivo_ui_height());
  }
};

TEST_F(Collapse, JumpsWithoutAnimationAndPresentDrawsTheStrip) {
  init();
  kivo_ui_sys_set_system_mode(1);
  kivo_ui_clear(0x00FF00);
  kivo_ui_flush();  // first present: expanded bar
  EXPECT_EQ(kivo_ui_statusbar_collapse_offset(), 0);

  kivo_ui_statusbar_set_collapsed(1);
  EXPECT_EQ(kivo_ui_statusbar_collapsed(), 1);
  EXPECT_EQ(kivo_ui_statusbar_height(), 4);  // layout follows at once
  // The two parts move separately: the height drops to 4 at once, while the drawn offset stays put
  // until a flush advances it.
  EXPECT_EQ(kivo_ui_statusbar_collapse_offset(), 0);
  EXPECT_EQ(gfx::dirty_state().full, 1);
  // Rows 0 to 27 are green again, so the strip colours checked below must come from the flush, and
  // green at row 4 shows that the strip ends after four rows.
  kivo_ui_fill_rect(0, 0, 480, 28, 0x00FF00);
  kivo_ui_set_refresh_always_max(1);
  kivo_ui_flush();
  EXPECT_EQ(kivo_ui_statusbar_collapse_offset(), 28);
  EXPECT_EQ(kivo_ui_statusbar_animating(), 0);
  const kivo_palette_t* pal = kivo_theme_get();
  for (int x : {0, 240, 479}) {
    for (int y = 0; y < 3; ++y) EXPECT_EQ(kivo_test::pixel(x, y), kivo_test::stored(pal->bg));
    EXPECT_EQ(kivo_test::pixel(x, 3), kivo_test::stored(pal->accent));
    EXPECT_EQ(kivo_test::pixel(x, 4), kivo_test::stored(0x00FF00));
  }
}

TEST_F(Collapse, AnimatedOffsets) {
  kivo_ui_statusbar_animate(200);
  kivo_ui_statusbar_set_collapsed(1);  // at 1000, from 0
  EXPECT_EQ(kivo_ui_statusbar_animating(), 1);
  struct {
    uint64_t at;
    int offset;
  } steps[] = {{1000, 0}, {1050, 7}, {1100, 14}};
  // The offset is the start plus distance times elapsed over duration: 28 * 50 / 200 = 7, then 28
  // * 100 / 200 = 14.
  for (const auto& s : steps) {
    g_now = s.at;
    gfx::statusbar_collapse_step();
    EXPECT_EQ(kivo_ui_statusbar_collapse_offset(), s.offset) << "at " << s.at;
  }
  // Expanding mid-way starts from the offset reached: 14 - 14 * 50 / 200.
  kivo_ui_statusbar_set_collapsed(0);
  // The expansion began at 1100, where the loop left the clock, so this is 50 into its 200.
  g_now = 1150;
  gfx::statusbar_collapse_step();
  EXPECT_EQ(kivo_ui_statusbar_collapse_offset(), 11);  // -700 / 200 truncates to -3
  g_now = 1300;
  gfx::statusbar_collapse_step();
  EXPECT_EQ(kivo_ui_statusbar_collapse_offset(), 0);
  EXPECT_EQ(kivo_ui_statusbar_animating(), 0);
  // At or past the animation time the target is reached.
  kivo_ui_statusbar_set_collapsed(1);
  g_now = 1500;
  gfx::statusbar_collapse_step();
  EXPECT_EQ(kivo_ui_statusbar_collapse_offset(), 28);
  // A negative time means jump.
  kivo_ui_statusbar_animate(-5);
  kivo_ui_statusbar_set_collapsed(0);
  // Even a jump stays pending until a step runs; the clock does not have to advance for it.
  EXPECT_EQ(gfx::statusbar_collapse_in_transition(), 1);
  gfx::statusbar_collapse_step();
  EXPECT_EQ(kivo_ui_statusbar_collapse_offset(), 0);
}

TEST_F(Collapse, SameStateChangesNothing) {
  init();
  kivo_gfx_dirty_reset();
  // Removed after init, so that if the file exists later, the call below wrote it.
  platform::host::set_node(platform::kSbarModeFile, nullptr);
  kivo_ui_statusbar_set_collapsed(0);
  EXPECT_EQ(gfx::dirty_state().full, 0);
  EXPECT_EQ(gfx::dirty_state().n, 0);
  EXPECT_FALSE(platform::host::node(platform::kSbarModeFile, nullptr));
  kivo_ui_statusbar_set_collapsed(5);  // any non-zero collapses, writes '1'
  std::string mode;
  EXPECT_TRUE(platform::host::node(platform::kSbarModeFile, &mode));
  EXPECT_EQ(mode, "1");
  kivo_ui_statusbar_set_collapsed(1);
  EXPECT_EQ(kivo_ui_statusbar_collapsed(), 1);
}

// Without system mode a flush leaves the offset at 0, unlike in the first test, though the hot
// zone still follows the collapsed state.
TEST_F(Collapse, OffsetDoesNotMoveInApplicationMode) {
  init();
  kivo_ui_set_refresh_always_max(1);
  kivo_ui_statusbar_set_collapsed(1);
  kivo_ui_flush();
  EXPECT_EQ(kivo_ui_statusbar_collapse_offset(), 0);
  EXPECT_EQ(kivo_ui_statusbar_hotzone(), 28);
  kivo_ui_set_fullscreen(1);  // collapsed stays active in fullscreen
  EXPECT_EQ(kivo_ui_statusbar_hotzone(), 28);
  kivo_ui_statusbar_set_collapsed(0);
  EXPECT_EQ(kivo_ui_statusbar_hotzone(), 4);
}

TEST_F(Collapse, HintGrowsShrinksAndRestoresExactPixels) {
  init();
  pattern();
  const std::vector<uint8_t> orig = frame();
  const uint32_t ink = kivo_test::stored(kivo_theme_get()->on_bg);
  const int pitch = kivo_ui_back_buf_pitch();

  kivo_ui_swipe_hint(200);
  // The hint fills five rows directly below the 28-row bar, and a width of 200 covers columns 0 to
  // 199.
  for (int y = 28; y < 33; ++y) {
    EXPECT_EQ(kivo_test::pixel(0, y), ink);
    EXPECT_EQ(kivo_test::pixel(199, y), ink);
    EXPECT_NE(kivo_test::pixel(200, y), ink);
  }
  EXPECT_EQ(std::memcmp(frame().data(), orig.data(), (size_t)28 * pitch), 0);

  kivo_gfx_dirty_reset();
  kivo_ui_swipe_hint(120);
  std::vector<uint8_t> now = frame();
  for (int y = 28; y < 33; ++y) {
    EXPECT_EQ(kivo_test::pixel(119, y), ink);
    // Columns 120..199 are back exactly.
    EXPECT_EQ(
        std::memcmp(now.data() + (size_t)y * pitch + 240, orig.data() + (size_t)y * pitch + 240, 160), 0)
        << "row " << y;
  }
  const gfx::dirty_view d = gfx::dirty_state();
  // Must stop the test here, as the next lines read the first rectangle.
  ASSERT_GE(d.n, 1);
  EXPECT_EQ(d.rects[0].y, 28);
  EXPECT_EQ(d.rects[0].h, 5);

  kivo_ui_swipe_hint(-1);
  EXPECT_EQ(frame(), orig);
  kivo_ui_swipe_hint(0);  // no hint: nothing happens
  EXPECT_EQ(frame(), orig);
}

TEST_F(Collapse, HintSitsUnderTheCollapsedBarAndClipsToTheWidth) {
  init();
  pattern();
  const std::vector<uint8_t> orig = frame();
  kivo_ui_statusbar_set_collapsed(1);
  // The bar is now 4 rows high, so the hint takes rows 4 to 8, and 1000 is cut to the 480 columns.
  kivo_ui_swipe_hint(1000);
  const uint32_t ink = kivo_test::stored(kivo_theme_get()->on_bg);
  EXPECT_EQ(kivo_test::pixel(479, 4), ink);
  EXPECT_EQ(kivo_test::pixel(479, 8), ink);
  EXPECT_NE(kivo_test::pixel(479, 9), ink);
  kivo_ui_swipe_hint(-1);
  EXPECT_EQ(frame(), orig);
}

TEST_F(Collapse, HintWithoutSnapshotRemovesToBackground) {
  init(480, 30);  // bar 28 + 4 reaches past the last row: no snapshot
  pattern();
  kivo_ui_swipe_hint(50);
  const kivo_palette_t* pal = kivo_theme_get();
  EXPECT_EQ(kivo_test::pixel(10, 29), kivo_test::stored(pal->on_bg));
  kivo_ui_swipe_hint(-1);
  EXPECT_EQ(kivo_test::pixel(10, 29), kivo_test::stored(pal->bg));
  EXPECT_EQ(kivo_test::pixel(49, 28), kivo_test::stored(pal->bg));
  // Removal paints only the hint's own columns, 0 to 49; column 50 keeps its pattern.
  EXPECT_NE(kivo_test::pixel(50, 28), kivo_test::stored(pal->bg));
}

// With no init there is no back buffer, so both drawing and removing must return without touching
// pixels.
TEST_F(Collapse, HintDoesNothingBeforeInit) {
  kivo_ui_swipe_hint(100);
  kivo_ui_swipe_hint(-1);
  EXPECT_EQ(kivo_ui_back_buf(), nullptr);
}

}  // namespace
