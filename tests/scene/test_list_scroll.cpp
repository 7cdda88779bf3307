// A list view scrolled and repainted through the registry moves its drawn
// rows and paints only the rows that changed; the frame must equal a full
// repaint at the same scroll, at 16 and 32 bpp, and fall back to the whole
// list when something else may have drawn over it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "../gfx/fake_fb.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "widget/internal.h"

using namespace kivo;

namespace {

constexpr int kX = 20, kY = 100, kW = 300, kH = 250;  // 250 = 4 rows of 56 and a part

int g_fetches = 0;

// Rows with every part a row can show: subtitles, icons, trailing elements,
// and a disabled row (left zeroed) every seventh.
int row_fn(int index, kivo_listview_row_t* row, void*) {
  ++g_fetches;
  if (index % 7 == 5) return 1;
  static char title[40][16];
  std::snprintf(title[index % 40], sizeof title[0], "Row %d", index);
  row->title = title[index % 40];
  row->subtitle = index % 2 ? "details" : nullptr;
  row->icon_kind = index % 3 ? KIVO_LISTV_ICON_FOLDER : KIVO_LISTV_ICON_FILE;
  row->trailing = index % 4 ? KIVO_LISTV_TRAIL_CHEVRON : KIVO_LISTV_TRAIL_SWITCH;
  row->trailing_on = index % 8 == 0;
  row->enabled = 1;
  return 1;
}

// The list's rectangle as stored in the back buffer. (Only the rectangle: a
// repaint of it leaves the rest of the screen as it was, a full one does not.)
std::vector<uint8_t> frame() {
  const uint8_t* b = kivo_ui_back_buf();
  const size_t pitch = kivo_ui_back_buf_pitch(), px = kivo_ui_back_buf_bpp() / 8;
  std::vector<uint8_t> out;
  for (int y = kY; y < kY + kH; ++y) {
    const uint8_t* row = b + y * pitch + kX * px;
    out.insert(out.end(), row, row + kW * px);
  }
  return out;
}

// The first differing pixel, for a readable failure.
std::string first_diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t line = kW * (kivo_ui_back_buf_bpp() / 8);
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "(" + std::to_string(kX + i % line / (kivo_ui_back_buf_bpp() / 8)) + ", " +
             std::to_string(kY + i / line) + ")";
  return "none";
}

class ListScroll : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    kivo_test::use_host();
    if (GetParam() == 32)
      fake_fb::install(480, 720, 32);
    else
      fake_fb::install_absent();
    kivo_ui_size_t s{480, 720};
    ASSERT_EQ(kivo_ui_init(&s), 0);
    ASSERT_EQ(kivo_ui_back_buf_bpp(), GetParam());
    kivo_theme_set_mode(KIVO_THEME_LIGHT);
    lv = kivo_listview_create(kX, kY, kW, kH, 60, row_fn, nullptr, KIVO_LISTV_SEL_SINGLE);
    ASSERT_NE(lv, nullptr);
    kivo_listview_set_sel(lv, 3);
    kivo_ui_paint_full();
  }
  void TearDown() override {
    kivo_widget_free(lv);
    kivo_ui_shutdown();
    kivo_test::use_display(nullptr);
  }

  // Scrolls by each delta and repaints the list's rectangle, then replays
  // every scroll reached with a full repaint: the frames must match.
  void expect_same_as_full(const std::vector<int>& deltas) {
    std::vector<int> scrolls;
    std::vector<std::vector<uint8_t>> shifted;
    for (int d : deltas) {
      kivo_listview_scroll_by(lv, d);
      kivo_ui_invalidate(kX, kY, kW, kH);
      scrolls.push_back(kivo_listview_scroll(lv));
      shifted.push_back(frame());
    }
    for (size_t k = 0; k < deltas.size(); ++k) {
      kivo_listview_set_scroll(lv, scrolls[k]);
      kivo_ui_paint_full();
      const auto full = frame();
      ASSERT_TRUE(shifted[k] == full)
          << "step " << k << " (delta " << deltas[k] << ", scroll " << scrolls[k]
          << "): first difference at " << first_diff(shifted[k], full);
    }
  }

  kivo_widget_t* lv = nullptr;
};

TEST_P(ListScroll, ShiftedFramesMatchFullRepaint) {
  // Small steps both ways with rows cut at both edges, steps of a whole row
  // and more, one past the list's height, and both ends (clamped steps).
  expect_same_as_full({1,   1,   3,    -2,   20,     55, 56, 57, -1,      -56, -30,
                       249, 250, -251, 1000, 100000, 1,  -1, -7, -100000, -1,  2});
}

TEST_P(ListScroll, DisabledListMatchesFullRepaint) {
  kivo_widget_set_state(lv, KIVO_STATE_ENABLED, 0);
  kivo_ui_paint_full();
  expect_same_as_full({1, 5, -3, 60, -61});
}

TEST_P(ListScroll, OnePixelStepFetchesOnlyTheEdgeRows) {
  kivo_listview_set_scroll(lv, 10);
  kivo_ui_invalidate(kX, kY, kW, kH);  // the whole list: 6 rows meet it
  g_fetches = 0;
  kivo_listview_scroll_by(lv, 1);
  kivo_ui_invalidate(kX, kY, kW, kH);
  // The row cut at the top, and the two meeting the bottom strip.
  EXPECT_LE(g_fetches, 3);
  EXPECT_EQ(kivo_ui_back_buf_bpp(), GetParam());
}

// Drawing over the list between frames, a widget over it, or a theme change
// must make the next scroll repaint the list whole.
TEST_P(ListScroll, RepaintsWholeAfterOtherDrawing) {
  kivo_listview_scroll_by(lv, 4);
  kivo_ui_invalidate(kX, kY, kW, kH);
  kivo_ui_fill_rect(kX + 10, kY + 100, 50, 50, 0xFF0000);  // not through the registry
  expect_same_as_full({1});

  kivo_widget_t* over = kivo_btn_create(kX + 20, kY + 60, 80, 40, "Over");
  ASSERT_NE(over, nullptr);
  kivo_ui_paint_full();
  expect_same_as_full({2, -1});
  kivo_widget_free(over);
  kivo_ui_paint_full();

  kivo_theme_set_mode(KIVO_THEME_DARK);
  expect_same_as_full({1, -3});
}

// Bounced past either end the moved rows still match a full repaint: the
// gap before the first row and after the last shows the page.
TEST_P(ListScroll, BouncedPastTheEndsMatchesFullRepaint) {
  ASSERT_EQ(kivo_list_set_kinetic(lv, KIVO_KINETIC_BOUNCE), 0);
  const int max = kivo_listview_max_scroll(lv);
  const std::vector<int> to = {-1, -9, -40, -3, 0, 5, max - 2, max + 1, max + 30, max + 62, max - 7};
  std::vector<std::vector<uint8_t>> moved;
  for (int s : to) {
    kivo::widget::list_place(lv, s);
    kivo_ui_invalidate(kX, kY, kW, kH);
    moved.push_back(frame());
  }
  for (size_t k = 0; k < to.size(); ++k) {
    kivo::widget::list_place(lv, to[k]);
    kivo_ui_paint_full();
    const auto full = frame();
    ASSERT_TRUE(moved[k] == full) << "scroll " << to[k] << ": first difference at "
                                  << first_diff(moved[k], full);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, ListScroll, ::testing::Values(16, 32),
                         [](const auto& info) { return std::to_string(info.param) + "bpp"; });

}  // namespace
