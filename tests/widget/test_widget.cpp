// Widget record basics: state bits, options, colour helpers, the state
// layer, hit testing by owner activity, freeing and live-button feedback.
//
// Sections: Live buttons; Registry membership; What marks the widget's area
// dirty.
#include <gtest/gtest.h>

#include <functional>

#include "backend.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "widget/internal.h"
#include "platform/fb.h"

using namespace kivo;

namespace {

// No framebuffer device: kivo_ui_init goes off-screen.
int no_open(const char*) { return -1; }
int no_query(int, platform::fb_screen*) { return -1; }
uint8_t* no_map(int, size_t) { return nullptr; }
void no_unmap(uint8_t*, size_t) {}
int no_vsync(int) { return -1; }
void no_close(int) {}
// The initialiser is positional, so the order must follow the fields of fb_ops. no_vsync fills two
// slots because both take an int and return an int, and -1 reports failure in either. With this
// table kivo_ui_init still returns 0, which the tests below assert before drawing.
const platform::fb_ops kNoDevice{no_open, no_query, no_map, no_unmap, no_vsync, no_close, no_vsync};

// The theme reads the settings file and repaints read the palette, so
// these tests run on the host backend (no settings file).
class WidgetTest : public ::testing::Test {
protected:
  // Runs before each TEST_F. The plain TEST cases skip it, so a new test that draws or refreshes
  // touch feedback belongs on this fixture.
  void SetUp() override { kivo_test::use_host(); }
};

// Counts repaints of the area a painter covers.
int g_paints = 0;
// The counter is global and ignores the user pointer. A test zeroes it after registering its
// painter, so repaints caused by the setup are not counted.
void count_paint(void*) { ++g_paints; }

}  // namespace

// For null the two state readers disagree: kivo_widget_state reports ENABLED, while
// kivo_widget_enabled reports 0.
TEST(WidgetNull, EveryOperationAcceptsNull) {
  EXPECT_EQ(kivo_widget_state(nullptr), KIVO_STATE_ENABLED);
  EXPECT_EQ(kivo_widget_enabled(nullptr), 0);
  EXPECT_EQ(kivo_widget_selected(nullptr), 0);
  EXPECT_EQ(kivo_widget_owner(nullptr), 0);
  EXPECT_EQ(kivo_widget_is_layout(nullptr), 0);
  EXPECT_EQ(kivo_widget_nchild(nullptr), 0);
  EXPECT_EQ(kivo_widget_child_at(nullptr, 0), nullptr);
  EXPECT_EQ(kivo_btn_pressed(nullptr), 0);
  EXPECT_EQ(kivo_widget_hit(nullptr, 0, 0), 0);
  kivo_widget_opts_t o{};
  EXPECT_EQ(kivo_widget_set_opts(nullptr, &o), -1);
  EXPECT_EQ(kivo_widget_opts_get(nullptr, &o), -1);
  // Starts with nonzero words, so the check passes only if the call writes zeros for a null
  // widget. The OR is 0 only when all four fields are 0.
  kivo_rect_t r{1, 2, 3, 4};
  kivo_widget_rect(nullptr, &r);
  EXPECT_EQ(r.x | r.y | r.w | r.h, 0);
  // These calls return nothing to compare; getting through them without a crash is the check.
  kivo_widget_set_state(nullptr, KIVO_STATE_SELECTED, 1);
  kivo_widget_set_enabled(nullptr, 0);
  kivo_widget_draw_state_layer(nullptr, nullptr);
  kivo_widget_free(nullptr);
}

TEST(WidgetState, BitsSetAndClearIndependently) {
  kivo_widget_t* w = kivo_card_create(0, 0, 10, 10);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(kivo_widget_state(w), KIVO_STATE_ENABLED);
  kivo_widget_set_state(w, KIVO_STATE_SELECTED | KIVO_STATE_FOCUSED, 1);
  EXPECT_EQ(kivo_widget_state(w), KIVO_STATE_ENABLED | KIVO_STATE_SELECTED | KIVO_STATE_FOCUSED);
  kivo_widget_set_enabled(w, 0);
  EXPECT_EQ(kivo_widget_enabled(w), 0);
  EXPECT_EQ(kivo_widget_selected(w), 1);
  kivo_widget_set_selected(w, 0);
  kivo_widget_set_state(w, KIVO_STATE_FOCUSED, 0);
  EXPECT_EQ(kivo_widget_state(w), 0u);
  // A nonzero argument counts as true and sets just the ENABLED bit. If 7 were ORed in as it
  // stands, other state bits could appear.
  kivo_widget_set_enabled(w, 7);
  EXPECT_EQ(kivo_widget_state(w), KIVO_STATE_ENABLED);
  kivo_widget_free(w);
}

TEST(WidgetOpts, DefaultsReportRadiusMinusOneAndTheCurrentState) {
  kivo_widget_t* w = kivo_btn_create(0, 0, 10, 10, "b");
  ASSERT_NE(w, nullptr);
  kivo_widget_set_enabled(w, 0);
  kivo_widget_set_selected(w, 1);
  kivo_widget_opts_t o;
  // Fills the record with nonzero bytes, so a field that opts_get leaves unwritten fails the zero
  // checks below. No options were ever set here, so disabled and selected have to come from the
  // state bits.
  memset(&o, 0x55, sizeof o);
  ASSERT_EQ(kivo_widget_opts_get(w, &o), 0);
  EXPECT_EQ(o.radius, -1);
  EXPECT_EQ(o.disabled, 1);
  EXPECT_EQ(o.selected, 1);
  EXPECT_EQ(o.bg_color | o.fg_color | o.border_color | o.border_width | o.reserved | o.pad_y |
                o.margin_x | o.margin_y,
            0);
  EXPECT_EQ(kivo_widget_opts_get(w, nullptr), -1);
  kivo_widget_free(w);
}

TEST(WidgetOpts, SetAppliesStateAndGetReturnsTheRecordAsGiven) {
  kivo_widget_t* w = kivo_btn_create(0, 0, 10, 10, "b");
  ASSERT_NE(w, nullptr);
  // The values are given by position, so a field added to the middle of the record shifts the ones
  // after it. The 99 is expected back unchanged like the rest.
  kivo_widget_opts_t in{0x123456, 0x654321, 7, 2, 0, 99, 3, 4, 5, 0, 1};
  ASSERT_EQ(kivo_widget_set_opts(w, &in), 0);
  EXPECT_EQ(kivo_widget_enabled(w), 1);
  EXPECT_EQ(kivo_widget_selected(w), 1);
  EXPECT_EQ(kivo_widget_set_opts(w, nullptr), -1);

  kivo_widget_set_enabled(w, 0);  // the stored disabled word stays as given
  kivo_widget_set_selected(w, 0);
  kivo_widget_opts_t out{};
  ASSERT_EQ(kivo_widget_opts_get(w, &out), 0);
  EXPECT_EQ(memcmp(&in, &out, sizeof in), 0);

  kivo_widget_opts_t off{};
  // The widget is already disabled and deselected at this point, so the check is that a disabled
  // word of 5 does not switch it back on: nonzero means disabled, not just 1.
  off.disabled = 5;
  kivo_widget_set_opts(w, &off);
  EXPECT_EQ(kivo_widget_state(w), 0u);
  kivo_widget_free(w);
}

TEST(WidgetHelpers, BlendColourPerChannelTruncated) {
  struct Case {
    uint32_t a, b;
    int p;
    uint32_t want;
  };
  // p is the percentage of b, and each channel is cut down, not rounded. For p = 12 a white
  // channel over black gives 255 * 88 / 100 = 224 = 0xE0; for p = 50 it gives 127.5, cut to 127 =
  // 0x7F. The ends 0 and 100 must return a and b exactly.
  const Case cases[] = {
      {0xFFFFFF, 0x000000, 12, 0xE0E0E0},  {0x123456, 0xABCDEF, 0, 0x123456},
      {0x123456, 0xABCDEF, 100, 0xABCDEF}, {0xFF0000, 0x0000FF, 50, 0x7F007F},
      {0x0A1428, 0x000000, 33, 0x060D1A},  // 10*67/100=6, 20*67/100=13, 40*67/100=26
  };
  // std::hex stays in force for the rest of the message, so a failure prints the percentage in hex
  // too: 33 appears as 21.
  for (const Case& c : cases)
    EXPECT_EQ(widget::blend_color(c.a, c.b, c.p), c.want) << std::hex << c.a << " " << c.b << " " << c.p;
}

TEST(WidgetHelpers, OptionsOverrideOnlyWhenSet) {
  kivo_widget_t* w = kivo_card_create(0, 0, 10, 10);
  ASSERT_NE(w, nullptr);
  kivo_widget_opts_t o{};
  o.radius = 6;
  o.pad_y = 9;
  o.bg_color = 0x112233;
  // Without has_opts nothing is honoured, even with words in the record.
  w->opts = o;
  EXPECT_EQ(widget::widget_bg(w, 0xABCDEF), 0xABCDEFu);
  EXPECT_EQ(widget::widget_radius(w, 10), 10);
  EXPECT_EQ(widget::widget_pady(w), 0);

  struct Case {
    int32_t bg, fg, radius, pad_y;
    uint32_t want_bg, want_fg;
    int want_radius, want_pady;
  };
  // A colour of 0 means unset and yields the fallback, so black cannot be asked for this way.
  // Radius works differently: 0 is a real value and only negatives fall back, here to 10. A
  // negative pad_y reads as 0. The last row sets the background alone, which shows that each field
  // falls back by itself.
  const Case cases[] = {
      {0, 0, -1, 0, 0xAA, 0xBB, 10, 0},
      {0x010203, 0x040506, 0, 4, 0x010203, 0x040506, 0, 4},
      {0, 0, -5, -3, 0xAA, 0xBB, 10, 0},
      {0x7, 0, 24, 1, 0x7, 0xBB, 24, 1},
  };
  for (const Case& c : cases) {
    // Zeroed afresh in each round, and set_opts replaces the whole record, so nothing carries over
    // from the case before.
    kivo_widget_opts_t k{};
    k.bg_color = c.bg;
    k.fg_color = c.fg;
    k.radius = c.radius;
    k.pad_y = c.pad_y;
    kivo_widget_set_opts(w, &k);
    EXPECT_EQ(widget::widget_bg(w, 0xAA), c.want_bg);
    EXPECT_EQ(widget::widget_fg(w, 0xBB), c.want_fg);
    EXPECT_EQ(widget::widget_radius(w, 10), c.want_radius);
    EXPECT_EQ(widget::widget_pady(w), c.want_pady);
  }
  EXPECT_EQ(widget::widget_disabled(w), 0);
  // The last record stored has disabled = 0, yet the helper must now report 1: it follows the live
  // state bit, not the stored option.
  kivo_widget_set_enabled(w, 0);
  EXPECT_EQ(widget::widget_disabled(w), 1);
  kivo_widget_free(w);
}

TEST(WidgetHit, EdgesOwnerAndEnabledState) {
  // Pushed before the widget is created, because the owner is the activity that is current at
  // creation.
  kivo_ui_activity_push(2);
  kivo_widget_t* w = kivo_card_create(10, 20, 30, 40);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(kivo_widget_owner(w), 2);
  struct Case {
    int x, y, want;
  };
  // The rectangle is half open: x runs over 10..39 and y over 20..59. So 10 + 30 = 40 and 20 + 40
  // = 60 are already outside, while the last pixel (39, 59) still hits.
  const Case cases[] = {{10, 20, 1}, {39, 59, 1}, {40, 30, 0}, {20, 60, 0}, {9, 30, 0}, {20, 19, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(kivo_widget_hit(w, c.x, c.y) != 0, c.want != 0) << c.x << "," << c.y;

  kivo_widget_set_enabled(w, 0);
  EXPECT_EQ(kivo_widget_hit(w, 15, 25), 0);
  // Enabled again first, so that the next miss can come only from activity 3 being on top. Popping
  // it makes activity 2 current and the same point hits again.
  kivo_widget_set_enabled(w, 1);
  kivo_ui_activity_push(3);
  EXPECT_EQ(kivo_widget_hit(w, 15, 25), 0);
  kivo_ui_activity_pop();
  EXPECT_NE(kivo_widget_hit(w, 15, 25), 0);
  kivo_widget_free(w);
}

namespace {
int g_hit_calls = 0;
// There is no right bound and y is ignored. For a widget at 0 with width 100, each x from 50 up is
// a hit, even far outside the rectangle.
int right_half(kivo_widget_t* w, int x, int, void* user) {
  ++g_hit_calls;
  EXPECT_EQ(user, (void*)&g_hit_calls);
  return x >= w->x + w->w / 2;
}
}  // namespace

TEST(WidgetHit, CustomHitCallbackDecidesOutsideTheRectangleToo) {
  kivo_widget_t* w = kivo_widget_custom_create(0, 0, 100, 10, nullptr, right_half, &g_hit_calls);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(kivo_widget_hit(w, 10, 5), 0);
  EXPECT_NE(kivo_widget_hit(w, 60, 5), 0);
  // (200, 500) lies outside the rectangle, so a bounds check made before asking the callback would
  // break this.
  EXPECT_NE(kivo_widget_hit(w, 200, 500), 0);
  kivo_widget_set_enabled(w, 0);
  EXPECT_EQ(kivo_widget_hit(w, 60, 5), 0);
  EXPECT_EQ(g_hit_calls, 3);  // a disabled widget does not ask
  kivo_widget_free(w);

  // Without a hit callback the plain rectangle test applies: x = 99 is the last column inside and
  // 100 is out.
  kivo_widget_t* plain = kivo_widget_custom_create(0, 0, 100, 10, nullptr, nullptr, nullptr);
  EXPECT_NE(kivo_widget_hit(plain, 99, 9), 0);
  EXPECT_EQ(kivo_widget_hit(plain, 100, 9), 0);
  kivo_widget_free(plain);
}

TEST(WidgetTree, AccessorsSeeLayoutChildrenButNotCardContent) {
  kivo_widget_t* col = kivo_column_create(0, 0, 100, 100, 0);
  kivo_widget_t* card = kivo_card_create(0, 0, 50, 50);
  kivo_widget_t* a = kivo_checkbox_create(1, 2);
  // The same checkbox goes into both containers. Only the column reports it through nchild and
  // child_at; card content stays hidden from these accessors, so code that walks the tree with
  // them does not reach it.
  ASSERT_EQ(kivo_layout_add(col, a), 0);
  kivo_card_set_content(card, a);
  EXPECT_EQ(kivo_widget_is_layout(col), 1);
  EXPECT_EQ(kivo_widget_is_layout(card), 0);
  EXPECT_EQ(kivo_widget_nchild(col), 1);
  EXPECT_EQ(kivo_widget_nchild(card), 0);
  EXPECT_EQ(kivo_widget_child_at(col, 0), a);
  EXPECT_EQ(kivo_widget_child_at(col, 1), nullptr);
  EXPECT_EQ(kivo_widget_child_at(col, -1), nullptr);
  EXPECT_EQ(kivo_widget_child_at(card, 0), nullptr);
  kivo_rect_t r{};
  // The position is still the one given at creation: neither joining the column nor becoming card
  // content moves the checkbox. The 34 by 34 size comes from the constructor, which takes only a
  // position.
  kivo_widget_rect(a, &r);
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.y, 2);
  EXPECT_EQ(r.w, 34);
  EXPECT_EQ(r.h, 34);
  kivo_widget_rect(a, nullptr);
  // Freeing a container leaves its children alone, so the checkbox is freed separately, and just
  // once although two containers held it.
  kivo_widget_free(col);
  kivo_widget_free(card);
  kivo_widget_free(a);
}

TEST_F(WidgetTest, StateLayerPicksVeilPressedAlphaAndFocusOutline) {
  // The device table has to be in place before kivo_ui_init, which chooses the display.
  kivo_test::use_display(&kNoDevice);
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  const kivo_palette_t* pal = kivo_theme_get();
  ASSERT_NE(pal, nullptr);

  // References drawn with the alphas the layer must use, over black.
  kivo_ui_fill_rect(0, 0, 480, 720, 0x000000);
  // One patch for each alpha: 90 for the disabled veil, 30 for a press on a widget without a
  // background option, 61 for a press when bg_color is set. Comparing drawn pixels avoids
  // repeating the blending arithmetic here.
  kivo_ui_fill_rect_alpha(400, 0, 10, 10, pal->on_surface, 90);
  kivo_ui_fill_rect_alpha(400, 20, 10, 10, pal->on_surface, 30);
  kivo_ui_fill_rect_alpha(400, 40, 10, 10, pal->on_surface, 61);

  kivo_widget_t* w = kivo_widget_custom_create(10, 10, 40, 40, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // All three conditions hold at once, and disabled has to win. The pixel at (10, 30) is on the
  // left edge, where a focus outline would show.
  kivo_widget_set_state(w, KIVO_STATE_PRESSED | KIVO_STATE_FOCUSED, 1);
  kivo_widget_set_enabled(w, 0);
  kivo_widget_draw_state_layer(w, pal);
  EXPECT_EQ(kivo_test::pixel(30, 30), kivo_test::pixel(405, 5));  // veil only
  EXPECT_EQ(kivo_test::pixel(10, 30), kivo_test::pixel(405, 5));  // no outline over it

  kivo_widget_t* p = kivo_widget_custom_create(100, 10, 40, 40, nullptr, nullptr, nullptr);
  kivo_widget_set_state(p, KIVO_STATE_PRESSED, 1);
  kivo_widget_draw_state_layer(p, pal);
  EXPECT_EQ(kivo_test::pixel(120, 30), kivo_test::pixel(405, 25));

  kivo_widget_t* c = kivo_widget_custom_create(200, 10, 40, 40, nullptr, nullptr, nullptr);
  kivo_widget_opts_t o{};
  // The state layer does not paint this colour; setting it only selects the stronger press alpha.
  // That is why the centre is compared with the 61 patch drawn over plain black.
  o.bg_color = 0x102030;
  o.radius = 0;
  kivo_widget_set_opts(c, &o);
  kivo_widget_set_state(c, KIVO_STATE_PRESSED | KIVO_STATE_FOCUSED, 1);
  kivo_widget_draw_state_layer(c, pal);
  EXPECT_EQ(kivo_test::pixel(220, 30), kivo_test::pixel(405, 45));
  // Radius 0: the outline reaches the very corner.
  EXPECT_EQ(kivo_test::pixel(200, 10), kivo_test::stored(pal->primary));
  // The opposite corner: 200 + 40 - 1 = 239 and 10 + 40 - 1 = 49.
  EXPECT_EQ(kivo_test::pixel(239, 49), kivo_test::stored(pal->primary));

  kivo_widget_free(w);
  kivo_widget_free(p);
  kivo_widget_free(c);
  kivo_ui_shutdown();
}

// ---- Live buttons -----------------------------------------------------------

TEST_F(WidgetTest, LiveButtonPressesOnceRedrawsAtLongHoldAndReleases) {
  kivo_widget_t* b = kivo_btn_create(10, 10, 100, 40, "OK");
  ASSERT_NE(b, nullptr);
  // Covers exactly the button's rectangle, so a redraw of the button runs the painter and g_paints
  // counts it.
  const int painter = kivo_draw_custom_register(500, 10, 10, 100, 40, count_paint, nullptr);
  ASSERT_GT(painter, 0);
  g_paints = 0;

  // The arguments are down, x, y and the time held in ms. Setting the hold time directly lets the
  // test reach the long press without waiting.
  kivo_input_touch_set(1, 50, 30, 0);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(b), 1);
  EXPECT_EQ(g_paints, 1);
  kivo_widget_touch_refresh();  // still short of the long-press time
  EXPECT_EQ(g_paints, 1);

  // A hold equal to the limit already counts as long. The crossing redraws the button once; the
  // second refresh with the same hold must add nothing, or a resting finger would repaint on each
  // refresh.
  kivo_input_touch_set(1, 50, 30, (uint32_t)kivo_ui_long_press_ms());
  kivo_widget_touch_refresh();
  EXPECT_EQ(g_paints, 2);
  EXPECT_EQ(kivo_btn_pressed(b), 1);
  kivo_widget_touch_refresh();
  EXPECT_EQ(g_paints, 2);

  // The release costs one redraw, and later refreshes with no finger down cost none. That makes
  // three in all: press, long hold, release.
  kivo_input_touch_set(0, 0, 0, 0);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(b), 0);
  EXPECT_EQ(g_paints, 3);
  kivo_widget_touch_refresh();
  EXPECT_EQ(g_paints, 3);
  kivo_draw_unregister(painter);
  kivo_widget_free(b);
}

TEST_F(WidgetTest, LiveButtonPressFollowsTheFingerAndSkipsDisabled) {
  kivo_widget_t* a = kivo_btn_create(0, 0, 100, 40, "A");
  kivo_widget_t* b = kivo_btn_create(200, 0, 100, 40, "B");
  kivo_widget_t* d = kivo_btn_create(0, 100, 100, 40, "D");
  kivo_widget_t* fab = kivo_fab_create(0, 200, 56, "+");
  ASSERT_TRUE(a && b && d && fab);
  kivo_widget_set_enabled(d, 0);

  kivo_input_touch_set(1, 10, 10, 0);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(a), 1);
  // One refresh both releases A and presses B; no state with the two pressed, or with neither, is
  // left behind.
  kivo_input_touch_move(210, 10);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(a), 0);
  EXPECT_EQ(kivo_btn_pressed(b), 1);

  // Over a disabled button the old press is dropped and no button takes it.
  kivo_input_touch_move(10, 110);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(b), 0);
  EXPECT_EQ(kivo_widget_state(d) & KIVO_STATE_PRESSED, 0u);

  kivo_input_touch_move(10, 210);  // FABs are not live
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_widget_state(fab) & KIVO_STATE_PRESSED, 0u);
  // Touch state outlives the test, so the finger is lifted, and the press cleared, before the
  // widgets are freed.
  kivo_input_touch_set(0, 0, 0, 0);
  kivo_widget_touch_refresh();
  for (kivo_widget_t* w : {a, b, d, fab}) kivo_widget_free(w);
}

TEST_F(WidgetTest, LaterOverlappingButtonWinsAndOtherActivitiesAreIgnored) {
  kivo_ui_activity_push(1);
  kivo_widget_t* under = kivo_btn_create(0, 0, 100, 100, "U");
  kivo_widget_t* over = kivo_btn_create(50, 50, 100, 100, "O");
  kivo_ui_activity_push(2);
  kivo_widget_t* other = kivo_btn_create(60, 60, 10, 10, "X");
  // Activity 1 is on top again. The point (65, 65) lies in all three buttons: 0..99, 50..149 and
  // 60..69. The newest one belongs to activity 2 and is passed over, so the later of the other two
  // wins.
  kivo_ui_activity_pop();
  kivo_input_touch_set(1, 65, 65, 0);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(over), 1);
  EXPECT_EQ(kivo_btn_pressed(under), 0);
  EXPECT_EQ(kivo_btn_pressed(other), 0);

  // The page changes under the finger: the press is dropped without a redraw.
  const int painter = kivo_draw_custom_register(500, 50, 50, 100, 100, count_paint, nullptr);
  ASSERT_GT(painter, 0);
  g_paints = 0;
  kivo_ui_activity_push(2);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(over), 0);
  EXPECT_EQ(kivo_btn_pressed(other), 1);
  // The painter's area, 50..149, contains both buttons. Had the dropped press also been redrawn,
  // the count would be 2.
  EXPECT_EQ(g_paints, 1);  // only the newly pressed button was redrawn
  kivo_draw_unregister(painter);
  kivo_input_touch_set(0, 0, 0, 0);
  kivo_widget_touch_refresh();
  for (kivo_widget_t* w : {under, over, other}) kivo_widget_free(w);
}

TEST_F(WidgetTest, FreeingThePressedButtonLeavesNoDanglingPress) {
  kivo_widget_t* b = kivo_btn_create(0, 0, 100, 40, "B");
  // Stays live and registered, so the refreshes and the full paint below still have an entry to
  // visit. The finger at (10, 10) does not touch it.
  kivo_widget_t* keep = kivo_btn_create(0, 100, 100, 40, "K");
  kivo_input_touch_set(1, 10, 10, 0);
  kivo_widget_touch_refresh();
  ASSERT_EQ(kivo_btn_pressed(b), 1);
  kivo_widget_free(b);
  kivo_widget_touch_refresh();  // must not read the freed record (ASan lane)
  // A long hold and then a release take the two other paths that would use a remembered press, so
  // a pointer kept past the free would be read in one of them.
  kivo_input_touch_set(1, 10, 10, (uint32_t)kivo_ui_long_press_ms());
  kivo_widget_touch_refresh();
  kivo_input_touch_set(0, 0, 0, 0);
  kivo_widget_touch_refresh();
  kivo_ui_paint_full();  // nor may the registry
  kivo_widget_free(keep);
}

TEST_F(WidgetTest, LiveTableHolds64ButtonsAndReusesFreedSlots) {
  kivo_widget_t* btn[65];
  // The buttons stand side by side without overlap: button i covers x from 7 * i to 7 * i + 6, so
  // a touch picks out exactly one.
  for (int i = 0; i < 65; ++i) {
    btn[i] = kivo_btn_create(i * 7, 0, 7, 10, "b");
    ASSERT_NE(btn[i], nullptr);
  }
  // 64 * 7 + 1 = 449 falls within the last button, 448..454.
  kivo_input_touch_set(1, 64 * 7 + 1, 5, 0);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(btn[64]), 0);  // the 65th is not live
  kivo_input_touch_set(0, 0, 0, 0);
  kivo_widget_touch_refresh();

  // The freed slot goes to the next button created, not to the 65th, which was made while the
  // table was full. The new button takes the same place, 21..27, and is touched at 22.
  kivo_widget_free(btn[3]);
  kivo_widget_t* late = kivo_btn_create(3 * 7, 0, 7, 10, "l");
  kivo_input_touch_set(1, 3 * 7 + 1, 5, 0);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(late), 1);
  kivo_input_touch_set(0, 0, 0, 0);
  kivo_widget_touch_refresh();
  kivo_widget_free(late);
  // Button 3 has already been freed above.
  for (int i = 0; i < 65; ++i)
    if (i != 3) kivo_widget_free(btn[i]);
}

// ---- Registry membership ----------------------------------------------------

TEST_F(WidgetTest, ConstructorsRegisterAndFreeUnregisters) {
  kivo_widget_t* w = kivo_slider_create(0, 0, 100, 0, 10, 5);
  ASSERT_NE(w, nullptr);
  // The constructor registers the widget by itself; no separate call is needed before it can be
  // painted.
  EXPECT_EQ(kivo_draw_widget_registered(w), 1);
  kivo_widget_free(w);
  kivo_ui_paint_full();  // a stale entry would be a use after free (ASan lane)
}

TEST_F(WidgetTest, The257thWidgetIsNotRegisteredButStillWorks) {
  kivo_widget_t* w[257];
  for (int i = 0; i < 257; ++i) {
    w[i] = kivo_card_create(i, 0, 10, 10);
    ASSERT_NE(w[i], nullptr);
  }
  // The registry takes 256 widgets, so index 255 is the last one in and index 256 is left out.
  // Creation succeeds all the same.
  EXPECT_EQ(kivo_draw_widget_registered(w[255]), 1);
  EXPECT_EQ(kivo_draw_widget_registered(w[256]), 0);
  // The card covers x 256..265, so 260 is inside. Hit testing works on the widget passed in and
  // does not need the registry.
  EXPECT_NE(kivo_widget_hit(w[256], 260, 5), 0);
  kivo_widget_free(w[256]);  // unregistering an absent widget is harmless
  kivo_widget_free(w[0]);
  // Takes the place that freeing w[0] opened. The full paint below then runs with 256 entries:
  // this card and w[1] to w[255].
  kivo_widget_t* again = kivo_card_create(0, 0, 10, 10);
  EXPECT_EQ(kivo_draw_widget_registered(again), 1);
  kivo_ui_paint_full();
  kivo_widget_free(again);
  for (int i = 1; i < 256; ++i) kivo_widget_free(w[i]);
}

// ---- What marks the widget's area dirty -------------------------------------

namespace {

// 1 when fn left something in the dirty set: with the rate limit off, a
// flush presents exactly when the set is not empty.
template <class Fn>
int marks(Fn fn) {
  // Clears what creating the widgets or an earlier case left dirty, so that only fn can cause the
  // flush to present.
  kivo_gfx_dirty_reset();
  fn();
  // Read after fn has run, so a frame presented inside fn would not be taken for the flush's own.
  const uint64_t before = kivo_ui_frames_presented();
  kivo_ui_flush();
  return kivo_ui_frames_presented() > before ? 1 : 0;
}

}  // namespace

TEST_F(WidgetTest, OperationsMarkDirtyExactlyWhenTheirRulesSay) {
  kivo_test::use_display(&kNoDevice);
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  // Without this the rate limit could hold a flush back, and marks would return 0 although the
  // area is dirty.
  kivo_ui_set_refresh_always_max(1);

  // The starting values matter to the table below: the slider stands at its maximum of 100, the
  // switch is on, progress is 40, the first list view has 5 items and the second has none.
  kivo_widget_t* btn = kivo_btn_create(10, 10, 100, 40, "b");
  kivo_widget_t* sl = kivo_slider_create(10, 60, 200, 0, 100, 100);
  kivo_widget_t* sw = kivo_switch_create(10, 110, 1);
  kivo_widget_t* pr = kivo_progress_create(10, 150, 200, 4, 40);
  kivo_widget_t* tf = kivo_textfield_create(10, 160, 200, 40, "p", nullptr, 0, 0);
  kivo_widget_t* bar = kivo_topappbar_create(0, 200, 480, 56, "t");
  kivo_widget_t* nav = kivo_navigationbar_create(0, 640, 480, 80);
  kivo_widget_t* card = kivo_card_create(10, 300, 100, 100);
  kivo_widget_t* badge = kivo_badge_create(300, 300);
  kivo_widget_t* row = kivo_row_create(0, 420, 480, 60, 8);
  kivo_widget_t* list = kivo_list_create(0, 480, 480, 100, 10, nullptr, nullptr);
  kivo_widget_t* one = kivo_listview_create(0, 500, 480, 100, 5, nullptr, nullptr, 1);
  kivo_widget_t* many = kivo_listview_create(0, 500, 480, 100, 0, nullptr, nullptr, 2);
  // Fills the bar with eight actions, so that the one added in the table is the ninth and is
  // refused.
  for (int i = 0; i < 8; ++i) kivo_topappbar_add_action(bar, "a");

  struct Case {
    // Printed on failure; the cases share one loop, so this text is what tells them apart.
    const char* what;
    std::function<void()> op;
    int want;
  };
  // The order counts, since the cases share widgets and each starts from the state the previous
  // one left. Setting the slider to 200 clamps to 100 and changes nothing, then 50 does. The multi
  // selection has to be tried while its list is empty, before the count becomes 3. The setters
  // follow different rules: variant, slider, list scroll and list selection mark only a real
  // change, while state, switch and progress mark even when the value stays the same. Adding
  // content or children marks nothing.
  const Case cases[] = {
      {"state set to what it was", [&] { kivo_widget_set_enabled(card, 1); }, 1},
      {"options",
       [&] {
         kivo_widget_opts_t o{};
         kivo_widget_set_opts(card, &o);
       },
       1},
      {"variant unchanged", [&] { kivo_btn_set_variant(btn, KIVO_BTN_FILLED); }, 0},
      {"variant out of range", [&] { kivo_btn_set_variant(btn, 9); }, 0},
      {"variant changed", [&] { kivo_btn_set_variant(btn, KIVO_BTN_TEXT); }, 1},
      {"slider clamped to its value", [&] { kivo_slider_set(sl, 200); }, 0},
      {"slider changed", [&] { kivo_slider_set(sl, 50); }, 1},
      {"switch unchanged", [&] { kivo_switch_set(sw, 1); }, 1},
      {"progress unchanged", [&] { kivo_progress_set(pr, 40); }, 1},
      {"null placeholder", [&] { kivo_textfield_set_placeholder(tf, nullptr); }, 1},
      {"null title", [&] { kivo_topappbar_set_title(bar, nullptr); }, 1},
      {"back arrow", [&] { kivo_topappbar_set_back(bar, 0); }, 1},
      {"ninth action", [&] { kivo_topappbar_add_action(bar, "x"); }, 0},
      {"navigation selection", [&] { kivo_navigationbar_set_selected(nav, 0); }, 1},
      {"card content", [&] { kivo_card_set_content(card, btn); }, 0},
      {"badge", [&] { kivo_badge_set(badge, 0); }, 1},
      {"layout add", [&] { kivo_layout_add(row, btn); }, 0},
      {"layout arrange", [&] { kivo_layout_arrange(row); }, 0},
      {"list item size 0", [&] { kivo_list_set_item_h(list, 0); }, 0},
      {"list item size as before", [&] { kivo_list_set_item_h(list, 44); }, 1},
      {"list scroll unchanged", [&] { kivo_list_set_scroll(list, 0); }, 0},
      {"list selection unchanged", [&] { kivo_list_set_selected(list, -5); }, 0},
      {"list selection changed", [&] { kivo_list_set_selected(list, 3); }, 1},
      {"list view count unchanged", [&] { kivo_listview_set_count(one, 5); }, 0},
      {"single selection unchanged", [&] { kivo_listview_set_sel(one, -1); }, 0},
      {"single selection cleared again", [&] { kivo_listview_set_sel(one, -7); }, 1},
      {"multi selection without items", [&] { kivo_listview_set_sel(many, 2); }, 0},
      {"list view count changed", [&] { kivo_listview_set_count(many, 3); }, 1},
      {"multi clear with nothing selected", [&] { kivo_listview_set_sel(many, -1); }, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(marks(c.op), c.want) << c.what;

  // The button is also the card's content and a child of the row, but it is freed once, from this
  // list, since containers do not free what they hold.
  for (kivo_widget_t* w : {btn, sl, sw, pr, tf, bar, nav, card, badge, row, list, one, many})
    kivo_widget_free(w);
  kivo_ui_shutdown();
}
