// A scroll container repainted through the registry: its children are cut
// to it, a scroll moves the drawn pixels and draws only the children that
// meet the uncovered strip, and every frame equals a full repaint at the
// same scroll (bounced past the ends too), at 16 and 32 bpp, whole screen.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../gfx/fake_fb.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "widget/internal.h"

namespace {

constexpr int kX = 0, kY = 120, kW = 480, kH = 400;

int row_fn(int index, kivo_listview_row_t* row, void*) {
  static char title[40][16];
  std::snprintf(title[index % 40], sizeof title[0], "Row %d", index);
  row->title = title[index % 40];
  row->subtitle = index % 2 ? "details" : nullptr;
  row->trailing = KIVO_LISTV_TRAIL_CHEVRON;
  row->enabled = 1;
  return 1;
}

int g_draws[8];  // draws of each counting child
void count_draw(kivo_widget_t*, const kivo_palette_t*, void* user) {
  const int i = (int)(intptr_t)user;
  ++g_draws[i];
  kivo_ui_fill_rect(20, 0, 10, 10, 0);  // off the container: must be cut away
}

std::vector<uint8_t> screen() {
  const uint8_t* b = kivo_ui_back_buf();
  return std::vector<uint8_t>(b, b + (size_t)kivo_ui_height() * kivo_ui_back_buf_pitch());
}

std::string first_diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t pitch = kivo_ui_back_buf_pitch(), px = kivo_ui_back_buf_bpp() / 8;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "(" + std::to_string(i % pitch / px) + ", " + std::to_string(i / pitch) + ")";
  return "none";
}

class ScrollBox : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    kivo_test::use_host();
    if (GetParam() == 32)
      fake_fb::install(480, 720, 32);
    else
      fake_fb::install_absent();
    kivo_ui_size_t s{480, 720};
    ASSERT_EQ(kivo_ui_init(&s), 0);
    kivo_theme_set_mode(KIVO_THEME_LIGHT);
    above = kivo_btn_create(20, 40, 200, 56, "Above");
    below = kivo_btn_create(20, 560, 200, 56, "Below");
    sc = kivo_scroll_create(kX, kY, kW, kH);
    ASSERT_NE(sc, nullptr);
    // A column of buttons, a card holding a switch, a list view and custom
    // children that count their draws, reaching past the container's bottom.
    kivo_widget_t* col = kivo_column_create(0, kY, 480, 300, 8);
    for (int i = 0; i < 4; ++i) kivo_layout_add(col, kivo_btn_create(0, 0, 300, 60, "Button"));
    kivo_layout_arrange(col);
    ASSERT_EQ(kivo_scroll_add(sc, col), 0);
    kivo_widget_t* card = kivo_card_create(20, kY + 320, 440, 100);
    kivo_card_set_content(card, kivo_switch_create(40, kY + 350, 1));
    ASSERT_EQ(kivo_scroll_add(sc, card), 0);
    ASSERT_EQ(kivo_scroll_add(sc, kivo_listview_create(0, kY + 440, 480, 250, 30, row_fn, nullptr,
                                                       KIVO_LISTV_SEL_NONE)),
              0);
    for (int i = 0; i < 4; ++i) {
      kivo_widget_t* c = kivo_widget_custom_create(300, kY + 20 + 200 * i, 150, 40, count_draw, nullptr,
                                                   (void*)(intptr_t)i);
      ASSERT_EQ(kivo_scroll_add(sc, c), 0);
    }
    ASSERT_EQ(kivo_scroll_content_h(sc), 690);  // the list view's bottom
    ASSERT_EQ(kivo_scroll_max_scroll(sc), 290);
    kivo_ui_paint_full();
  }
  void TearDown() override {
    kivo_widget_free(sc);  // its children stay registered until shutdown
    kivo_widget_free(above);
    kivo_widget_free(below);
    kivo_ui_shutdown();
    kivo_test::use_display(nullptr);
  }

  // Scrolls by each delta (through the bouncing setter when over is set)
  // and lets the setters' repaint run, then replays each scroll reached
  // with a full repaint: the screens must match.
  void expect_same_as_full(const std::vector<int>& deltas, bool over) {
    std::vector<int> scrolls;
    std::vector<std::vector<uint8_t>> moved;
    for (int d : deltas) {
      if (over)
        kivo::widget::scroll_place(sc, kivo_scroll_scroll(sc) + d);
      else
        kivo_scroll_set_scroll(sc, kivo_scroll_scroll(sc) + d);
      kivo_ui_update();
      scrolls.push_back(kivo_scroll_scroll(sc));
      moved.push_back(screen());
    }
    for (size_t k = 0; k < deltas.size(); ++k) {
      kivo::widget::scroll_place(sc, scrolls[k]);
      kivo_ui_paint_full();
      const auto full = screen();
      ASSERT_TRUE(moved[k] == full) << "step " << k << " (scroll " << scrolls[k]
                                    << "): first difference at " << first_diff(moved[k], full);
    }
  }

  kivo_widget_t *sc = nullptr, *above = nullptr, *below = nullptr;
};

TEST_P(ScrollBox, MovedFramesMatchAFullRepaintAndNothingSpillsOut) {
  // The list view reaches 290 px below the container and the custom
  // children draw at the top of the screen: none of it shows there.
  auto px = [](int x, int y) {
    const int n = kivo_ui_back_buf_bpp() / 8;
    const uint8_t* p = kivo_ui_back_buf() + (size_t)y * kivo_ui_back_buf_pitch() + (size_t)x * n;
    return std::vector<uint8_t>(p, p + n);
  };
  const auto bg = px(470, 110);
  for (const auto& [x, y] : {std::pair{25, 5}, {400, 600}, {470, 700}, {240, kY + kH}})
    EXPECT_EQ(px(x, y), bg) << x << "," << y;
  expect_same_as_full({1, 3, -2, 57, 120, -41, 399, 400, -1000, 1000, -7, -290}, false);
  // Bounced past both ends, and back.
  kivo_scroll_set_scroll(sc, 0);
  kivo_ui_update();
  expect_same_as_full({-30, -50, 80, 290, 60, 40, -100}, true);
}

TEST_P(ScrollBox, AStepDrawsOnlyTheChildrenAtTheUncoveredStrip) {
  kivo_scroll_set_scroll(sc, 100);
  kivo_ui_update();
  std::memset(g_draws, 0, sizeof g_draws);
  kivo_scroll_set_scroll(sc, 104);  // uncovers the bottom 4 rows: content 500..503
  kivo_ui_update();
  // Children at content 20, 220, 420, 620: only the one at 420..460 is
  // shown near the bottom, and it does not reach the strip.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_draws[i], 0) << "child " << i;
  kivo_scroll_set_scroll(sc, 290);  // the last child comes into view
  kivo_ui_update();
  EXPECT_EQ(g_draws[3], 1);
  EXPECT_EQ(g_draws[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, ScrollBox, ::testing::Values(16, 32),
                         [](const auto& info) { return std::to_string(info.param) + "bpp"; });

// The container's own API at its edges.
TEST(ScrollBoxApi, RefusesWhatItCannotHoldAndClampsItsScroll) {
  kivo_test::use_host();
  fake_fb::install_absent();
  kivo_ui_size_t s{480, 720};
  ASSERT_EQ(kivo_ui_init(&s), 0);
  kivo_widget_t* sc = kivo_scroll_create(0, 100, 480, 300);
  kivo_widget_t* btn = kivo_btn_create(0, 150, 100, 40, "b");
  kivo_widget_t* col = kivo_column_create(0, 0, 480, 100, 0);
  EXPECT_EQ(kivo_scroll_add(nullptr, btn), -1);
  EXPECT_EQ(kivo_scroll_add(sc, nullptr), -1);
  EXPECT_EQ(kivo_scroll_add(btn, sc), -1);  // not a container
  EXPECT_EQ(kivo_scroll_add(sc, sc), -1);
  EXPECT_EQ(kivo_scroll_add(sc, btn), 0);
  EXPECT_EQ(kivo_scroll_add(sc, btn), -1);    // already there
  EXPECT_EQ(kivo_scroll_content_h(sc), 300);  // the button ends inside
  EXPECT_EQ(kivo_scroll_set_content_h(sc, 1000), 0);
  kivo_scroll_set_scroll(sc, 5000);
  EXPECT_EQ(kivo_scroll_scroll(sc), 700);
  EXPECT_EQ(btn->y, 150 - 700);        // moved with the content
  kivo_scroll_set_content_h(sc, 100);  // lower than the container: its height
  EXPECT_EQ(kivo_scroll_content_h(sc), 300);
  EXPECT_EQ(kivo_scroll_scroll(sc), 0);
  EXPECT_EQ(btn->y, 150);
  // Added while scrolled: placed as at scroll 0, and a layout child added
  // later is clipped with it.
  kivo_scroll_set_content_h(sc, 600);
  kivo_scroll_set_scroll(sc, 50);
  EXPECT_EQ(kivo_scroll_add(sc, col), 0);
  EXPECT_EQ(col->y, -50);
  kivo_widget_t* inner = kivo_btn_create(0, 0, 10, 10, "i");
  kivo_layout_add(col, inner);
  EXPECT_EQ(inner->scroll_in, sc);
  EXPECT_EQ(kivo_scroll_set_content_h(btn, 10), -1);
  EXPECT_EQ(kivo_scroll_scroll(btn), 0);
  EXPECT_EQ(kivo_scroll_max_scroll(nullptr), 0);
  // Freed in either order: a child freed first leaves the container (which
  // then scrolls without it), a container freed first unclips what it held.
  kivo_widget_free(btn);
  kivo_scroll_set_scroll(sc, 10);
  EXPECT_EQ(col->y, -10);
  kivo_widget_free(sc);
  EXPECT_EQ(col->scroll_in, nullptr);
  EXPECT_EQ(inner->scroll_in, nullptr);
  EXPECT_EQ(kivo_widget_hit(inner, inner->x + 1, inner->y + 1), 1);
  kivo_widget_free(inner);
  kivo_widget_free(col);
  kivo_ui_shutdown();
  kivo_test::use_display(nullptr);
}

}  // namespace
