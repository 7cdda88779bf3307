// Widget constructors (clamping, sizes, copied text) and the per-kind
// operations, including the bar hit tests and text-field editing through
// the on-screen keyboard.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "kivo_test.h"
#include "kivo_ui.h"

namespace {

// Its field order lets the expected rectangle be written in place as {x, y, w, h}.
struct Rect {
  int x, y, w, h;
};

// Compares through the public accessor. The checks do not stop at the first mismatch, so one
// failure shows every field that is off.
void expect_rect(const kivo_widget_t* w, Rect want) {
  kivo_rect_t r{};
  kivo_widget_rect(w, &r);
  EXPECT_EQ(r.x, want.x);
  EXPECT_EQ(r.y, want.y);
  EXPECT_EQ(r.w, want.w);
  EXPECT_EQ(r.h, want.h);
}

}  // namespace

TEST(WidgetCtor, FrameSetsKindOwnerAndEnabledOnly) {
  kivo_ui_activity_push(4);
  kivo_widget_t* ws[] = {
      kivo_btn_create(0, 0, 1, 1, nullptr),
      kivo_slider_create(0, 0, 1, 0, 1, 0),
      kivo_switch_create(0, 0, 0),
      kivo_widget_custom_create(0, 0, 1, 1, nullptr, nullptr, nullptr),
      kivo_textfield_create(0, 0, 1, 1, nullptr, nullptr, 0, 0),
      kivo_card_create(0, 0, 1, 1),
      kivo_divider_create(0, 0, 1, 0),
      kivo_badge_create(0, 0),
      kivo_checkbox_create(0, 0),
      kivo_radio_create(0, 0),
      kivo_progress_create(0, 0, 1, 1, 0),
      kivo_topappbar_create(0, 0, 1, 1, nullptr),
      kivo_navigationbar_create(0, 0, 1, 1),
      kivo_tabbar_create(0, 0, 1, 1),
      kivo_fab_create(0, 0, 1, nullptr),
  };
  const int kinds[] = {KIVO_WIDGET_BTN,           KIVO_WIDGET_SLIDER,    KIVO_WIDGET_SWITCH,
                       KIVO_WIDGET_CUSTOM,        KIVO_WIDGET_TEXTFIELD, KIVO_WIDGET_CARD,
                       KIVO_WIDGET_DIVIDER,       KIVO_WIDGET_BADGE,     KIVO_WIDGET_CHECKBOX,
                       KIVO_WIDGET_RADIO,         KIVO_WIDGET_PROGRESS,  KIVO_WIDGET_TOPAPPBAR,
                       KIVO_WIDGET_NAVIGATIONBAR, KIVO_WIDGET_TABBAR,    KIVO_WIDGET_FAB};
  for (size_t i = 0; i < sizeof ws / sizeof ws[0]; ++i) {
    ASSERT_NE(ws[i], nullptr) << i;
    EXPECT_EQ(ws[i]->kind, kinds[i]);
    EXPECT_EQ(kivo_widget_owner(ws[i]), 4);
    EXPECT_EQ(kivo_widget_state(ws[i]), KIVO_STATE_ENABLED);
    EXPECT_EQ(kivo_draw_widget_registered(ws[i]), 1);
    kivo_widget_free(ws[i]);
  }
}

TEST(WidgetCtor, LabelsAreCutToTheirFields) {
  // Longer than every field it goes into. Each copy is cut and still ends with a terminator, so
  // the lengths below are the text that fits: 127 for a label, 63 for a placeholder and 23 for a
  // bar item.
  const std::string long_text(200, 'x');
  kivo_widget_t* b = kivo_btn_create(0, 0, 10, 10, long_text.c_str());
  EXPECT_EQ(strlen(b->label), 127u);
  kivo_widget_t* f = kivo_fab_create(0, 0, 10, long_text.c_str());
  EXPECT_EQ(strlen(f->label), 127u);
  kivo_widget_t* t = kivo_textfield_create(0, 0, 10, 10, long_text.c_str(), nullptr, 10, 0);
  EXPECT_EQ(strlen(t->placeholder), 63u);
  kivo_widget_t* bar = kivo_topappbar_create(0, 0, 10, 10, long_text.c_str());
  EXPECT_EQ(strlen(bar->label), 127u);
  EXPECT_EQ(kivo_topappbar_add_action(bar, long_text.c_str()), 0);
  EXPECT_EQ(strlen(bar->items[0]), 23u);
  // The result is the index of the new action. A null label is not refused: it adds an action with
  // empty text and uses up a place.
  EXPECT_EQ(kivo_topappbar_add_action(bar, nullptr), 1);
  EXPECT_STREQ(bar->items[1], "");
  kivo_widget_t* nolabel = kivo_btn_create(0, 0, 10, 10, nullptr);
  EXPECT_STREQ(nolabel->label, "");
  for (kivo_widget_t* w : {b, f, t, bar, nolabel}) kivo_widget_free(w);
}

TEST(WidgetCtor, SizesAndDefaultsOfFixedShapeKinds) {
  struct Case {
    kivo_widget_t* w;
    Rect want;
  };
  // A divider has a length of at least 1, and its last argument turns it vertical: 30 gives 1 by
  // 30 or 30 by 1. A progress height or FAB size of 0 or less takes the default, 4 or 48. The
  // circular progress is given by its centre and radius: with 3 px added around 17 the half size
  // is 20, so the box starts at 433-20 = 413 and 597-20 = 577 and is 40 wide.
  const Case cases[] = {
      {kivo_switch_create(5, 6, 0), {5, 6, 56, 32}},
      {kivo_slider_create(5, 6, 200, 0, 10, 3), {5, 6, 200, 40}},
      {kivo_divider_create(5, 6, 0, 0), {5, 6, 1, 1}},
      {kivo_divider_create(5, 6, -4, 1), {5, 6, 1, 1}},
      {kivo_divider_create(5, 6, 30, 1), {5, 6, 1, 30}},
      {kivo_divider_create(5, 6, 30, 0), {5, 6, 30, 1}},
      {kivo_badge_create(100, 200), {100, 200, 24, 24}},
      {kivo_checkbox_create(5, 6), {5, 6, 34, 34}},
      {kivo_radio_create(5, 6), {5, 6, 34, 34}},
      {kivo_progress_create(5, 6, 100, 0, 0), {5, 6, 100, 4}},
      {kivo_progress_create(5, 6, 100, -2, 0), {5, 6, 100, 4}},
      {kivo_progress_create(5, 6, 100, 9, 0), {5, 6, 100, 9}},
      {kivo_progress_circular_create(433, 597, 17, 50), {413, 577, 40, 40}},
      {kivo_fab_create(5, 6, 0, "+"), {5, 6, 48, 48}},
      {kivo_fab_create(5, 6, -1, "+"), {5, 6, 48, 48}},
      {kivo_fab_create(5, 6, 56, "+"), {5, 6, 56, 56}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.w, nullptr);
    expect_rect(c.w, c.want);
    kivo_widget_free(c.w);
  }
}

TEST(WidgetCtor, SliderRangeAndValueClamping) {
  struct Case {
    int min, max, value, want_max, want_val;
  };
  const Case cases[] = {
      {10, 5, 0, 11, 10},    {10, 5, 50, 11, 11},     {10, 10, 10, 11, 10},
      {0, 100, 42, 100, 42}, {0, 100, 101, 100, 100}, {-5, 5, -6, 5, -5},
  };
  for (const Case& c : cases) {
    kivo_widget_t* s = kivo_slider_create(0, 0, 100, c.min, c.max, c.value);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->slider_min, c.min);
    EXPECT_EQ(s->slider_max, c.want_max);
    EXPECT_EQ(kivo_slider_get(s), c.want_val) << c.min << " " << c.max << " " << c.value;
    kivo_widget_free(s);
  }
}

TEST(WidgetCtor, ProgressAndVariantClamping) {
  struct Case {
    int value, want;
  };
  const Case cases[] = {{150, 100}, {-7, -1}, {0, 0}, {100, 100}, {55, 55}};
  for (const Case& c : cases) {
    kivo_widget_t* p = kivo_progress_create(0, 0, 10, 4, c.value);
    kivo_widget_t* r = kivo_progress_circular_create(50, 50, 10, c.value);
    EXPECT_EQ(p->level, c.want);
    EXPECT_EQ(p->variant, 0);
    EXPECT_EQ(r->level, c.want);
    EXPECT_EQ(r->variant, 1);
    kivo_progress_set(p, c.value + 0);
    EXPECT_EQ(p->level, c.want);
    kivo_widget_free(p);
    kivo_widget_free(r);
  }
  const int variants[][2] = {{7, KIVO_BTN_FILLED},
                             {-1, KIVO_BTN_FILLED},
                             {4, KIVO_BTN_ELEVATED},
                             {2, KIVO_BTN_OUTLINED}};
  for (const auto& v : variants) {
    kivo_widget_t* b = kivo_btn_create_variant(0, 0, 10, 10, "v", v[0]);
    EXPECT_EQ(b->variant, v[1]);
    kivo_widget_free(b);
  }
}

TEST(WidgetCtor, TextFieldKeepsTheBufferAndClampsCapacity) {
  char buf[32] = "hello";
  const int caps[][2] = {{32, 32}, {1, 1}, {256, 256}, {0, 256}, {-3, 256}, {257, 256}};
  for (const auto& c : caps) {
    kivo_widget_t* t = kivo_textfield_create(0, 0, 100, 40, "ph", buf, c[0], 1);
    EXPECT_EQ(t->text_cap, c[1]);
    EXPECT_EQ(t->kb_mode, 1);
    EXPECT_EQ(kivo_textfield_text(t), buf);
    kivo_widget_free(t);
  }
  EXPECT_STREQ(buf, "hello");  // freeing never touches the caller's buffer
  kivo_widget_t* none = kivo_textfield_create(0, 0, 100, 40, nullptr, nullptr, 0, 0);
  EXPECT_STREQ(kivo_textfield_text(none), "");
  EXPECT_STREQ(kivo_textfield_text(nullptr), "");
  kivo_textfield_set_placeholder(none, "name");
  EXPECT_STREQ(none->placeholder, "name");
  kivo_textfield_set_placeholder(none, nullptr);
  EXPECT_STREQ(none->placeholder, "name");
  kivo_textfield_set_text(none, "no buffer");  // nothing to write to
  EXPECT_STREQ(kivo_textfield_text(none), "");
  kivo_widget_free(none);
}

TEST(WidgetOps, TextFieldTextIsCutAtACharacterInsideItsCapacity) {
  char buf[5] = "";
  kivo_widget_t* t = kivo_textfield_create(0, 0, 100, 40, nullptr, buf, sizeof buf, 0);
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"abcd", "abcd"},
               {"abcdef", "abcd"},
               {"a\xC3\xA9\xE4\xB8\xAD", "a\xC3\xA9"},
               {"ab\xC3\xA9", "ab\xC3\xA9"},
               {nullptr, ""}};
  for (const auto& c : cases) {
    kivo_textfield_set_text(t, c.in);
    EXPECT_STREQ(buf, c.out) << (c.in ? c.in : "null");
  }
  kivo_widget_free(t);
}

TEST(WidgetOps, SliderSwitchBadgeAndButtonVariant) {
  kivo_widget_t* s = kivo_slider_create(0, 0, 100, 0, 100, 50);
  kivo_slider_set(s, 200);
  EXPECT_EQ(kivo_slider_get(s), 100);
  kivo_slider_set(s, -1);
  EXPECT_EQ(kivo_slider_get(s), 0);

  // Any nonzero value turns the switch on and reads back as 1. The value and the SELECTED bit
  // describe the same thing and must change together, which is why both are checked after each
  // step.
  kivo_widget_t* sw = kivo_switch_create(0, 0, 5);
  EXPECT_EQ(kivo_switch_get(sw), 1);
  EXPECT_EQ(kivo_widget_state(sw), KIVO_STATE_ENABLED | KIVO_STATE_SELECTED);
  kivo_switch_set(sw, 0);
  EXPECT_EQ(kivo_switch_get(sw), 0);
  EXPECT_EQ(kivo_widget_selected(sw), 0);
  kivo_switch_set(sw, -3);
  EXPECT_EQ(kivo_switch_get(sw), 1);
  EXPECT_EQ(kivo_widget_selected(sw), 1);

  kivo_widget_t* badge = kivo_badge_create(10, 10);
  EXPECT_EQ(badge->level, 0);
  // A badge keeps its number as given, with no clamping, unlike the slider above and the progress
  // bar.
  kivo_badge_set(badge, -4);
  EXPECT_EQ(badge->level, -4);
  kivo_badge_set(badge, 1000);
  EXPECT_EQ(badge->level, 1000);

  kivo_widget_t* b = kivo_btn_create(0, 0, 10, 10, "b");
  EXPECT_EQ(kivo_btn_set_variant(b, 7), -1);
  EXPECT_EQ(b->variant, KIVO_BTN_FILLED);
  EXPECT_EQ(kivo_btn_set_variant(b, KIVO_BTN_TONAL), 0);
  // Setting the variant it already has still counts as success, so -1 is left for a bad variant or
  // a widget that is not a button.
  EXPECT_EQ(kivo_btn_set_variant(b, KIVO_BTN_TONAL), 0);
  EXPECT_EQ(b->variant, KIVO_BTN_TONAL);

  kivo_widget_t* card = kivo_card_create(0, 0, 100, 100);
  kivo_card_set_content(card, b);
  kivo_card_set_content(card, nullptr);  // null keeps the content
  EXPECT_EQ(card->children[0], b);
  EXPECT_EQ(card->child_count, 1);
  // A card holds a single content widget: the new one replaces the old in place and the count
  // stays 1. The replaced button is not freed by the card, so the test frees it below.
  kivo_card_set_content(card, s);
  EXPECT_EQ(card->children[0], s);
  EXPECT_EQ(card->child_count, 1);
  for (kivo_widget_t* w : {s, sw, badge, b, card}) kivo_widget_free(w);
}

TEST(WidgetOps, WrongKindAndNullAreIgnored) {
  kivo_widget_t* card = kivo_card_create(0, 0, 100, 100);
  kivo_widget_t* sw = kivo_switch_create(0, 0, 0);
  // Calls on the wrong kind fail quietly. Those that return an index, a hit or a status give -1,
  // plain getters give 0, and setters must leave the fields of the card as they were.
  EXPECT_EQ(kivo_btn_set_variant(card, 1), -1);
  EXPECT_EQ(kivo_btn_set_variant(nullptr, 1), -1);
  kivo_slider_set(card, 5);
  EXPECT_EQ(kivo_slider_get(card), 0);
  EXPECT_EQ(card->slider_val, 0);
  kivo_switch_set(card, 1);
  EXPECT_EQ(kivo_switch_get(card), 0);
  EXPECT_EQ(kivo_widget_selected(card), 0);
  kivo_progress_set(card, 50);
  kivo_badge_set(card, 3);
  EXPECT_EQ(card->level, 0);
  kivo_card_set_content(sw, card);
  EXPECT_EQ(sw->child_count, 0);
  kivo_topappbar_set_back(card, 1);
  EXPECT_EQ(card->back, 0);
  kivo_topappbar_set_title(card, "t");
  EXPECT_STREQ(card->label, "");
  EXPECT_EQ(kivo_topappbar_add_action(card, "a"), -1);
  EXPECT_EQ(kivo_navigationbar_add_item(card, "a"), -1);
  EXPECT_EQ(kivo_tabbar_add_tab(card, "a"), -1);
  EXPECT_EQ(kivo_topappbar_hit(card, 1, 1), -1);
  EXPECT_EQ(kivo_navigationbar_hit(card, 1, 1), -1);
  EXPECT_EQ(kivo_tabbar_hit(card, 1, 1), -1);
  EXPECT_EQ(kivo_navigationbar_selected(card), 0);
  EXPECT_EQ(kivo_textfield_activate(card), 0);
  EXPECT_EQ(kivo_btn_pressed(card), 0);
  kivo_textfield_set_placeholder(card, "p");
  kivo_widget_free(card);
  kivo_widget_free(sw);
}

TEST(WidgetOps, NavigationAndTabSelectionClamp) {
  kivo_widget_t* nav = kivo_navigationbar_create(0, 0, 480, 80);
  kivo_widget_t* tab = kivo_tabbar_create(0, 0, 480, 48);
  // With no items there is nothing to select, so any request gives -1.
  kivo_navigationbar_set_selected(nav, 3);
  EXPECT_EQ(kivo_navigationbar_selected(nav), -1);
  kivo_tabbar_set_selected(tab, 0);
  EXPECT_EQ(tab->item_sel, -1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kivo_navigationbar_add_item(nav, "n"), i);
    EXPECT_EQ(kivo_tabbar_add_tab(tab, "t"), i);
  }
  // With three items the request is clamped to 0 to 2: 5 becomes 2 and -3 becomes 0, so a bar with
  // items cannot be cleared by a negative index.
  const int cases[][2] = {{5, 2}, {-3, 0}, {1, 1}, {2, 2}, {3, 2}};
  for (const auto& c : cases) {
    kivo_navigationbar_set_selected(nav, c[0]);
    EXPECT_EQ(kivo_navigationbar_selected(nav), c[1]);
    kivo_tabbar_set_selected(tab, c[0]);
    EXPECT_EQ(tab->item_sel, c[1]);
  }
  // Fills the bar up to its limit of eight. The ninth item is refused with -1 and must not change
  // the count.
  for (int i = 3; i < 8; ++i) EXPECT_EQ(kivo_navigationbar_add_item(nav, "n"), i);
  EXPECT_EQ(kivo_navigationbar_add_item(nav, "ninth"), -1);
  EXPECT_EQ(nav->item_n, 8);
  kivo_widget_free(nav);
  kivo_widget_free(tab);
}

TEST(WidgetBars, NavigationAndTabHitCells) {
  kivo_widget_t* nav = kivo_navigationbar_create(0, 640, 480, 80);
  kivo_widget_t* tab = kivo_tabbar_create(0, 100, 480, 48);
  EXPECT_EQ(kivo_navigationbar_hit(nav, 10, 650), -1);  // no items yet
  for (int i = 0; i < 7; ++i) kivo_navigationbar_add_item(nav, "n");
  for (int i = 0; i < 3; ++i) kivo_tabbar_add_tab(tab, "t");
  struct Case {
    int x, y, want;
  };
  // Seven cells of 68 px; the last 4 px hit nothing.
  const Case nav_cases[] = {{0, 640, 0},    {67, 700, 0},   {68, 700, 1},  {475, 700, 6}, {476, 700, -1},
                            {477, 700, -1}, {480, 700, -1}, {10, 639, -1}, {10, 720, -1}};
  for (const Case& c : nav_cases) EXPECT_EQ(kivo_navigationbar_hit(nav, c.x, c.y), c.want) << c.x;
  const Case tab_cases[] = {{159, 120, 0}, {160, 120, 1}, {479, 147, 2}, {479, 148, -1}};
  for (const Case& c : tab_cases) EXPECT_EQ(kivo_tabbar_hit(tab, c.x, c.y), c.want) << c.x;

  // The bar hit tests ignore owner and enabled state.
  kivo_widget_set_enabled(tab, 0);
  kivo_ui_activity_push(9);
  EXPECT_EQ(kivo_tabbar_hit(tab, 200, 120), 1);
  kivo_ui_activity_pop();

  kivo_widget_t* tiny = kivo_tabbar_create(0, 0, 2, 10);  // cells of 0 px
  for (int i = 0; i < 3; ++i) kivo_tabbar_add_tab(tiny, "t");
  EXPECT_EQ(kivo_tabbar_hit(tiny, 1, 5), 0);
  for (kivo_widget_t* w : {nav, tab, tiny}) kivo_widget_free(w);
}

class WidgetOnHost : public ::testing::Test {
protected:
  // The app bar test reads the theme and measures text, and the text-field tests run the keyboard,
  // so all of them need the host backend.
  void SetUp() override { kivo_test::use_host(); }
};

TEST_F(WidgetOnHost, TopAppBarHitBackArrowAndActionCells) {
  kivo_widget_t* bar = kivo_topappbar_create(0, 0, 480, 56, "Title");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(kivo_topappbar_hit(bar, 10, 10), -1);
  kivo_topappbar_set_back(bar, 3);
  EXPECT_EQ(bar->back, 1);
  EXPECT_EQ(kivo_topappbar_hit(bar, 0, 10), -2);
  EXPECT_EQ(kivo_topappbar_hit(bar, 43, 10), -2);
  EXPECT_EQ(kivo_topappbar_hit(bar, 44, 10), -1);
  EXPECT_EQ(kivo_topappbar_hit(bar, 43, 56), -1);

  const int size = (int)kivo_theme_get()->body_size;
  ASSERT_EQ(kivo_topappbar_add_action(bar, "EDIT"), 0);
  ASSERT_EQ(kivo_topappbar_add_action(bar, "GO"), 1);
  const int go_left = 470 - (kivo_ui_text_width("GO", size) + 12);
  const int edit_left = go_left - (kivo_ui_text_width("EDIT", size) + 12);
  struct Case {
    int x, want;
  };
  const Case cases[] = {{469, 1},         {470, -1},      {479, -1},          {go_left, 1},
                        {go_left - 1, 0}, {edit_left, 0}, {edit_left - 1, -1}};
  for (const Case& c : cases) EXPECT_EQ(kivo_topappbar_hit(bar, c.x, 20), c.want) << c.x;
  kivo_widget_free(bar);

  // Cells reaching left of x + 100 stop counting there.
  kivo_widget_t* wide = kivo_topappbar_create(20, 0, 460, 56, "T");
  const char* label = "ABCDEFGH";
  const int cell = kivo_ui_text_width(label, size) + 12;
  int left = 20 + 460 - 10;
  int n = 0;
  while (left > 20 + 99 && n < 8) {
    kivo_topappbar_add_action(wide, label);
    left -= cell;
    ++n;
  }
  ASSERT_LT(left, 20 + 100);  // the leftmost cell straddles x + 100
  EXPECT_EQ(kivo_topappbar_hit(wide, 20 + 100, 20), 0);
  EXPECT_EQ(kivo_topappbar_hit(wide, 20 + 99, 20), -1);
  kivo_widget_free(wide);
}

namespace {

// Types on the letter keyboard once it is open: '1', '2', then OK (accept)
// or X (cancel); keeps tapping above the keyboard (cancel) until told to stop,
// so the blocking entry always ends.
void keyboard_script(std::atomic<bool>* done, bool accept) {
  using namespace std::chrono_literals;
  // The keyboard opens on the other thread, which is blocked inside the entry, so this wait gives
  // it time to appear before the first tap.
  std::this_thread::sleep_for(300ms);
  // The taps are fixed screen positions on the keyboard, so they must be adjusted if its layout
  // changes.
  kivo_input_inject(KIVO_EV_TAP, 20, 480);  // '1'
  std::this_thread::sleep_for(80ms);
  kivo_input_inject(KIVO_EV_TAP, 68, 480);  // '2'
  std::this_thread::sleep_for(80ms);
  if (accept)
    kivo_input_inject(KIVO_EV_TAP, 420, 680);  // OK
  else
    kivo_input_inject(KIVO_EV_TAP, 20, 680);  // X
  // Runs for at most 100 * 50 ms, about 5 seconds. The flag is read again after each wait so that
  // no tap is sent once the entry is known to have ended.
  for (int i = 0; i < 100 && !done->load(); ++i) {
    std::this_thread::sleep_for(50ms);
    if (!done->load()) kivo_input_inject(KIVO_EV_TAP, 10, 10);
  }
}

// The keyboard needs a surface (before kivo_ui_init it cancels at once), so
// the entry runs on an off-screen one.
int run_activate(kivo_widget_t* t, bool accept) {
  kivo_test::use_no_framebuffer();
  // -1 marks a failed setup and cannot be mistaken for the entry's own results, 1 for accepted and
  // 0 for cancelled.
  if (kivo_ui_init(nullptr) != 0) return -1;
  std::atomic<bool> done{false};
  // Started before the entry because kivo_textfield_activate blocks until the keyboard closes.
  std::thread script(keyboard_script, &done, accept);
  const int r = kivo_textfield_activate(t);
  // Set before the join so that the script leaves its loop early. The join has to come before the
  // shutdown and the return, because the thread still injects input and uses the local flag.
  done = true;
  script.join();
  kivo_ui_shutdown();
  return r;
}

}  // namespace

TEST_F(WidgetOnHost, TextFieldActivateAcceptsTypedText) {
  char buf[8] = "ab";
  kivo_widget_t* t = kivo_textfield_create(0, 0, 200, 40, "name", buf, sizeof buf, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(run_activate(t, true), 1);
  // The typed characters go after the text already in the buffer.
  EXPECT_STREQ(buf, "ab12");
  EXPECT_EQ(kivo_widget_state(t) & KIVO_STATE_FOCUSED, 0u);
  kivo_widget_free(t);
}

TEST_F(WidgetOnHost, TextFieldCancelKeepsTheLastEdit) {
  char buf[4] = "a";  // room for three characters: "a1" then "a12"
  kivo_widget_t* t = kivo_textfield_create(0, 0, 200, 40, nullptr, buf, sizeof buf, 0);
  ASSERT_NE(t, nullptr);
  // Cancel returns 0 but undoes nothing: each key was written to the caller's buffer as it was
  // typed. The capacity of 4 includes the terminator, so "a12" fills it exactly.
  EXPECT_EQ(run_activate(t, false), 0);
  EXPECT_STREQ(buf, "a12");
  EXPECT_EQ(kivo_widget_state(t), KIVO_STATE_ENABLED);
  kivo_widget_free(t);
}

TEST_F(WidgetOnHost, TextFieldWithoutBufferStillRunsTheKeyboard) {
  kivo_widget_t* t = kivo_textfield_create(0, 0, 200, 40, nullptr, nullptr, 0, 0);
  ASSERT_NE(t, nullptr);
  // The entry can be accepted with nowhere to store the text: it returns 1, the typed characters
  // are dropped and the field still reads as empty.
  EXPECT_EQ(run_activate(t, true), 1);
  EXPECT_STREQ(kivo_textfield_text(t), "");
  kivo_widget_free(t);
}
