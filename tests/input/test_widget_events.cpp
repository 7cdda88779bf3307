// Widget handlers and built-in interaction, driven the way a user drives
// them: touch records written to the host twin's touch node, read by the
// real reader thread, classified and dispatched by kivo_ui_run, and checked
// on the frames the loop presents to a display in memory. Also the repaint
// queue of the setters, and dialogs that tell a dismissal from an answer.
//
// Sections: A display in memory, read back as presented; The loop and the
// finger; Dispatch; Built-in interaction; Setters repaint; Dialogs: dismissal
// is not row 0.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kivo_test.h"
#include "kivo_ui.h"
#include "modal/internal.h"
#include "platform/fb.h"
#include "platform/host.h"
#include "ui_thread.h"

namespace {

using namespace std::chrono_literals;
namespace host = kivo::platform::host;
namespace platform = kivo::platform;
using namespace kivo::modal;
using clk = std::chrono::steady_clock;

// ---- a display in memory, read back as presented ----------------------------

std::vector<uint8_t> g_fb_mem;
const platform::fb_ops kMemFb{
    [](const char*) -> int { return 77; },
    [](int, platform::fb_screen* s) -> int {
      *s = platform::fb_screen{480, 720, 16, 960};
      return 0;
    },
    [](int, size_t len) -> uint8_t* {
      g_fb_mem.assign(len, 0);
      return g_fb_mem.data();
    },
    [](uint8_t*, size_t) {},
    [](int) -> int { return 0; },
    [](int) {},
    nullptr,
};

// The pixel of the last frame the UI thread copied (see Loop::frame).
std::vector<uint8_t> g_shot;
uint32_t shot_px(int x, int y) {
  uint16_t p;
  std::memcpy(&p, g_shot.data() + (size_t)y * 960 + (size_t)x * 2, 2);
  const uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
  return (((r5 << 3) | (r5 >> 2)) << 16) | (((g6 << 2) | (g6 >> 4)) << 8) | ((b5 << 3) | (b5 >> 2));
}

// ---- the loop and the finger ----------------------------------------------------

// Work handed to the UI thread, run at its next tick.
kivo_test::UiJobs g_ui;

std::vector<std::string> g_log;  // UI thread only; read after the run
std::atomic<int> g_taps{0};      // the application's on_tap
std::atomic<int> g_app_moves{0};
std::atomic<int> g_app_long{0};

void on_tick() { g_ui.run_pending(); }
void on_tap(int x, int y) {
  g_log.push_back("app tap " + std::to_string(x) + "," + std::to_string(y));
  g_taps.fetch_add(1);
}
void on_move(int, int) { g_app_moves.fetch_add(1); }

// Runs fn on the UI thread at its next tick and waits for it.
void on_ui(std::function<void()> fn) { g_ui.on_ui(std::move(fn)); }

// Lets the loop take in what was sent, then copies the presented frame.
void settle_and_shoot() {
  std::this_thread::sleep_for(80ms);
  on_ui([] { g_shot = g_fb_mem; });
}

void send(uint16_t type, uint16_t code, int32_t value) {
  const auto until = clk::now() + 2s;
  while (!host::touch_send(type, code, value) && clk::now() < until) std::this_thread::sleep_for(1ms);
}
void syn() { send(EV_SYN, SYN_REPORT, 0); }
void at(int x, int y) {
  send(EV_ABS, ABS_MT_POSITION_X, x);
  send(EV_ABS, ABS_MT_POSITION_Y, y);
  syn();
}
void down(int x, int y) {
  send(EV_KEY, BTN_TOUCH, 1);
  at(x, y);
}
void up() {
  send(EV_KEY, BTN_TOUCH, 0);
  syn();
}
// A tap; the loop is given time to take it in (but no frame is copied: a
// modal loop may be running, which does not tick).
void tap(int x, int y) {
  down(x, y);
  std::this_thread::sleep_for(20ms);
  up();
  std::this_thread::sleep_for(80ms);
}
// Press at (x0, y), move in steps of dx to x1 (and on past it by the steps
// given), release.
void drag_x(int x0, int x1, int y, int step) {
  down(x0, y);
  std::this_thread::sleep_for(20ms);
  for (int x = x0; step > 0 ? x <= x1 : x >= x1; x += step) {
    at(x, y);
    std::this_thread::sleep_for(8ms);
  }
  at(x1, y);
  std::this_thread::sleep_for(20ms);
  up();
  settle_and_shoot();
}

class Events : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("KIVO_LOG_LEVEL", "ERROR", 1);
    host::reset();
    static platform::backend b;
    b = host::backend();
    b.fb = &kMemFb;
    platform::use(&b);
    ASSERT_EQ(kivo_ui_init(nullptr), 0);
    ASSERT_EQ(kivo_gfx_is_device(), 1);
    kivo_ui_set_refresh_always_max(1);
    kivo_ui_activity_push(1);
    kivo_ui_set_page_bg(0x000000);
  }
  void TearDown() override { kivo_ui_shutdown(); }

  // Paints the page, runs the loop while `script` plays on another thread,
  // then stops it. The script starts once touches are taken.
  void run(std::function<void()> script) {
    kivo_ui_paint_full();
    std::thread driver([&] {
      std::this_thread::sleep_for(600ms);  // the loop's start-up cooldown
      script();
      kivo_ui_request_exit();
    });
    std::thread watchdog([] {
      std::this_thread::sleep_for(20s);
      kivo_ui_request_exit();
    });
    kivo_ui_callbacks_t cbs{};
    cbs.on_tap = on_tap;
    cbs.on_tick = on_tick;
    cbs.on_touch_move = on_move;
    kivo_ui_run(&cbs);
    driver.join();
    watchdog.detach();
  }
};

struct Calls {
  std::vector<std::string> seen;  // "<name> <event> <value>"
  int ret = 1;
};

// A handler that notes its call and the widget's state at that moment.
int note(kivo_widget_t* w, int ev, int value, void* user) {
  auto* c = static_cast<Calls*>(user);
  std::string state;
  if (w->kind == KIVO_WIDGET_SWITCH) state = " on=" + std::to_string(kivo_switch_get(w));
  if (w->kind == KIVO_WIDGET_SLIDER) state = " v=" + std::to_string(kivo_slider_get(w));
  if (w->kind == KIVO_WIDGET_RADIO || w->kind == KIVO_WIDGET_CHECKBOX)
    state = " sel=" + std::to_string(kivo_widget_selected(w));
  c->seen.push_back(std::to_string(ev) + " " + std::to_string(value) + state);
  return c->ret;
}

// ---- dispatch ------------------------------------------------------------------

TEST_F(Events, TapsGoToTheTopmostEnabledVisibleHandlerOnceAndConsumedOnesStopThere) {
  kivo_widget_t* under = kivo_btn_create(40, 100, 200, 100, "under");
  kivo_widget_t* over = kivo_btn_create(140, 150, 200, 100, "over");  // later: drawn above
  kivo_widget_t* off = kivo_btn_create(40, 300, 200, 80, "disabled");
  kivo_widget_t* plain = kivo_btn_create(40, 600, 200, 80, "no handler");
  kivo_ui_activity_push(2);  // a widget of another page, on the same spot
  kivo_widget_t* other_page = kivo_btn_create(40, 420, 200, 80, "elsewhere");
  kivo_ui_activity_pop();
  kivo_widget_t* gone = kivo_btn_create(40, 500, 200, 80, "unregistered");
  Calls cu, co, cd, cp, cg;
  cu.ret = 0;  // lets the tap go on to the application
  kivo_widget_on(under, KIVO_WIDGET_EV_TAP, note, &cu);
  kivo_widget_on(over, KIVO_WIDGET_EV_TAP, note, &co);
  kivo_widget_on(off, KIVO_WIDGET_EV_TAP, note, &cd);
  kivo_widget_on(other_page, KIVO_WIDGET_EV_TAP, note, &cp);
  kivo_widget_on(gone, KIVO_WIDGET_EV_TAP, note, &cg);
  kivo_widget_set_enabled(off, 0);
  kivo_draw_widget_unregister(gone);
  (void)plain;

  run([] {
    tap(200, 180);  // both buttons: the one above takes it
    tap(60, 110);   // only the lower one, which returns 0
    tap(60, 320);   // disabled
    tap(60, 440);   // another page's
    tap(60, 520);   // not drawn
    tap(60, 620);   // no handler
  });
  EXPECT_EQ(co.seen, (std::vector<std::string>{"1 0"}));
  EXPECT_EQ(cu.seen, (std::vector<std::string>{"1 0"}));
  EXPECT_TRUE(cd.seen.empty());
  EXPECT_TRUE(cp.seen.empty());
  EXPECT_TRUE(cg.seen.empty());
  EXPECT_EQ(g_log, (std::vector<std::string>{"app tap 60,110", "app tap 60,320", "app tap 60,440",
                                             "app tap 60,520", "app tap 60,620"}));
  // Removing the handler gives the tap back to the application.
  EXPECT_EQ(kivo_widget_on(over, KIVO_WIDGET_EV_TAP, nullptr, nullptr), 0);
  for (kivo_widget_t* w : {under, over, off, plain, other_page, gone}) kivo_widget_free(w);
}

TEST_F(Events, ALongPressHandlerTakesTheHeldFingerFromTheApplication) {
  kivo_widget_t* b = kivo_btn_create(40, 100, 200, 100, "hold");
  Calls c;
  kivo_widget_on(b, KIVO_WIDGET_EV_LONG_PRESS, note, &c);
  kivo_widget_on(b, KIVO_WIDGET_EV_TAP, note, &c);
  kivo_ui_set_long_press_cb([](int, int) { g_app_long.fetch_add(1); });
  run([] {
    down(100, 150);
    std::this_thread::sleep_for(700ms);
    up();
    settle_and_shoot();
  });
  EXPECT_EQ(c.seen, (std::vector<std::string>{"2 0"}));  // no tap after the long press
  EXPECT_EQ(g_app_long.load(), 0);
  EXPECT_EQ(g_taps.load(), 0);
  kivo_ui_set_long_press_cb(nullptr);
  kivo_widget_free(b);
}

// ---- built-in interaction --------------------------------------------------------

TEST_F(Events, SwitchCheckboxAndRadiosChangeThemselvesAndShowIt) {
  const kivo_palette_t* pal = kivo_theme_get();
  kivo_widget_t* sw = kivo_switch_create(40, 100, 0);
  kivo_widget_t* cb = kivo_checkbox_create(40, 200);
  kivo_widget_t* r1 = kivo_radio_create(40, 300);
  kivo_widget_t* r2 = kivo_radio_create(140, 300);
  kivo_widget_t* r3 = kivo_radio_create(240, 300);  // another group
  kivo_radio_set_group(r1, 7);
  kivo_radio_set_group(r2, 7);
  kivo_radio_set_group(r3, 8);
  kivo_widget_set_selected(r1, 1);
  kivo_widget_set_selected(r3, 1);
  Calls cs, cc, cr;
  cc.ret = 0;
  for (kivo_widget_t* w : {sw}) kivo_widget_on(w, KIVO_WIDGET_EV_CHANGE, note, &cs);
  kivo_widget_on(cb, KIVO_WIDGET_EV_CHANGE, note, &cc);
  for (kivo_widget_t* w : {r1, r2, r3}) kivo_widget_on(w, KIVO_WIDGET_EV_CHANGE, note, &cr);

  uint32_t sw_before = 0, sw_after = 0, cb_after = 0;
  run([&] {
    settle_and_shoot();
    sw_before = shot_px(40 + 28, 100 + 1);
    tap(40 + 28, 100 + 16);
    settle_and_shoot();
    sw_after = shot_px(40 + 28, 100 + 1);  // track, clear of the thumb either way
    tap(40 + 17, 200 + 17);                // its handler returns 0: the tap goes on
    settle_and_shoot();
    cb_after = shot_px(40 + 3, 200 + 17);
    tap(140 + 17, 300 + 17);
    tap(140 + 17, 300 + 17);  // already selected: no change
  });
  EXPECT_EQ(cs.seen, (std::vector<std::string>{"3 1 on=1"}));
  EXPECT_EQ(cc.seen, (std::vector<std::string>{"3 1 sel=1"}));
  EXPECT_EQ(cr.seen, (std::vector<std::string>{"3 1 sel=1"}));
  EXPECT_EQ(kivo_widget_selected(r1), 0);
  EXPECT_EQ(kivo_widget_selected(r2), 1);
  EXPECT_EQ(kivo_widget_selected(r3), 1);  // its group is another
  // On screen with no invalidate by the application.
  EXPECT_EQ(sw_before, kivo_test::stored(pal->on_surface_variant));
  EXPECT_EQ(sw_after, kivo_test::stored(pal->primary));
  EXPECT_EQ(cb_after, kivo_test::stored(pal->primary));
  EXPECT_EQ(g_log, (std::vector<std::string>{"app tap 57,217", "app tap 157,317"}));
  for (kivo_widget_t* w : {sw, cb, r1, r2, r3}) kivo_widget_free(w);
}

TEST_F(Events, ASliderFollowsTheFingerClampsAtItsEndsAndChangesOnlyOnChange) {
  kivo_widget_t* s = kivo_slider_create(40, 300, 400, 0, 10, 5);
  Calls c;
  kivo_widget_on(s, KIVO_WIDGET_EV_CHANGE, note, &c);
  const kivo_palette_t* pal = kivo_theme_get();
  uint32_t at_right = 0;
  run([&] {
    drag_x(240, 479, 320, 20);  // on past the right end
    at_right = shot_px(340, 318);
    drag_x(240, 0, 320, -40);  // and past the left one
  });
  // Up from 5 to 10 and no further, then from the second touch's 5 down to
  // 0: every change once (moves the queue merged may skip a value), each
  // handler seeing the slider already at the value it is told.
  ASSERT_FALSE(c.seen.empty());
  int prev = 5, turns = 0;
  bool rising = true;
  for (const std::string& e : c.seen) {
    int v = -1, now = -1;
    ASSERT_EQ(sscanf(e.c_str(), "3 %d v=%d", &v, &now), 2) << e;
    EXPECT_EQ(v, now);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 10);
    if (rising && v < prev) {
      EXPECT_EQ(prev, 10);  // turned only at the end
      rising = false;
      ++turns;
    }
    EXPECT_NE(v, prev) << "a CHANGE without a change";
    if (!rising) {
      EXPECT_LT(v, prev);
    }
    prev = v;
  }
  EXPECT_EQ(turns, 1);
  EXPECT_EQ(c.seen.back(), "3 0 v=0");
  EXPECT_EQ(kivo_slider_get(s), 0);
  EXPECT_EQ(at_right, kivo_test::stored(pal->primary));  // the track filled to the end
  EXPECT_EQ(g_app_moves.load(), 0);                      // the slider had the finger
  EXPECT_EQ(g_taps.load(), 0);
  kivo_widget_free(s);
}

int item(int i, char* buf, int size, void*) {
  snprintf(buf, (size_t)size, "row %d", i);
  return 1;
}

int row(int i, kivo_listview_row_t* r, void*) {
  static char title[32];
  snprintf(title, sizeof title, "row %d", i);
  r->title = title;
  r->enabled = 1;
  return 1;
}

TEST_F(Events, ListsScrollWithTheFingerAndATapChangesToItsRow) {
  // A list (44-px items) on the left, a list view (56-px rows) on the right.
  kivo_widget_t* l = kivo_list_create(0, 100, 240, 440, 40, item, nullptr);
  kivo_widget_t* v = kivo_listview_create(240, 100, 240, 440, 40, row, nullptr, KIVO_LISTV_SEL_SINGLE);
  Calls cl, cv;
  kivo_widget_on(l, KIVO_WIDGET_EV_CHANGE, note, &cl);
  kivo_widget_on(v, KIVO_WIDGET_EV_CHANGE, note, &cv);
  int scrolled_l = -1, scrolled_v = -1;
  run([&] {
    for (int x : {120, 360}) {
      down(x, 400);
      std::this_thread::sleep_for(20ms);
      for (int y = 400; y >= 300; y -= 10) {
        at(x, y);
        std::this_thread::sleep_for(8ms);
      }
      up();
      std::this_thread::sleep_for(80ms);
    }
    on_ui([&] {
      scrolled_l = kivo_list_scroll(l);
      scrolled_v = kivo_listview_scroll(v);
    });
    tap(120, 100 + 10);  // the row at the top now
    tap(360, 100 + 10);
  });
  EXPECT_EQ(scrolled_l, 100);
  EXPECT_EQ(scrolled_v, 100);
  EXPECT_EQ(cl.seen, (std::vector<std::string>{"3 2"}));  // (10 + 100) / 44
  EXPECT_EQ(cv.seen, (std::vector<std::string>{"3 1"}));  // (10 + 100) / 56
  EXPECT_EQ(kivo_list_selected(l), 2);
  EXPECT_EQ(kivo_listview_sel_count(v), 1);
  EXPECT_EQ(g_taps.load(), 0);  // neither the scrolls' releases nor the consumed taps
  kivo_widget_free(l);
  kivo_widget_free(v);
}

TEST_F(Events, ATextFieldOpensTheKeyboardAndChangesToTheAcceptedText) {
  char text[32] = "";
  kivo_widget_t* f = kivo_textfield_create(40, 100, 400, 48, "name", text, sizeof text, KIVO_KB_LETTERS);
  Calls c;
  kivo_widget_on(f, KIVO_WIDGET_EV_CHANGE, note, &c);
  std::string in_handler;
  kivo_widget_on(
      f, KIVO_WIDGET_EV_TAP,
      [](kivo_widget_t* w, int, int, void* u) {
        *static_cast<std::string*>(u) = kivo_textfield_text(w);  // after the CHANGE, not stale
        return 0;
      },
      &in_handler);
  run([&] {
    tap(200, 124);
    // The keyboard's own loop ticks the application, so this waits for it.
    bool open = false;
    for (int i = 0; i < 100 && !open; ++i) on_ui([&] { open = kivo_ime_active() == 1; });
    ASSERT_TRUE(open);
    tap(24, 584);  // 'a'
    tap(24, 584);
    tap(432, 680);  // OK
  });
  EXPECT_EQ(c.seen, (std::vector<std::string>{"3 2"}));
  EXPECT_STREQ(kivo_textfield_text(f), "aa");
  EXPECT_EQ(in_handler, "aa");
  EXPECT_EQ(g_taps.load(), 0);  // consumed by the CHANGE handler
  kivo_widget_free(f);
}

// ---- setters repaint -----------------------------------------------------------

int g_paints = 0;
void count_paint(void*) { ++g_paints; }

TEST_F(Events, ASettersChangeIsOnTheNextFrameAndRepaintedOnceWhenTheAppInvalidatesToo) {
  const kivo_palette_t* pal = kivo_theme_get();
  kivo_widget_t* p = kivo_progress_create(40, 200, 400, 8, 0);
  kivo_draw_custom_register(300, 40, 200, 400, 8, count_paint, nullptr);  // under no one's eyes
  uint32_t before = 0, after = 0;
  int painted_set = 0, painted_both = 0;
  run([&] {
    settle_and_shoot();
    before = shot_px(300, 204);
    on_ui([&] {
      g_paints = 0;
      kivo_progress_set(p, 100);
    });
    settle_and_shoot();
    after = shot_px(300, 204);
    on_ui([&] {
      painted_set = g_paints;
      g_paints = 0;
      kivo_progress_set(p, 50);
      kivo_ui_invalidate(40, 200, 400, 8);
    });
    settle_and_shoot();
    on_ui([&] { painted_both = g_paints; });
  });
  EXPECT_EQ(before, kivo_test::stored(pal->surface_variant));
  EXPECT_EQ(after, kivo_test::stored(pal->primary));
  EXPECT_EQ(painted_set, 1);
  EXPECT_EQ(painted_both, 1);
  kivo_widget_free(p);
}

TEST_F(Events, UpdateRepaintsMergedQueuedRectanglesForProgramsWithoutALoop) {
  kivo_widget_t* a = kivo_label_create(40, 100, 200, 40, "a");
  kivo_widget_t* b = kivo_label_create(40, 130, 200, 40, "b");  // meets a
  kivo_widget_t* c = kivo_label_create(40, 400, 200, 40, "c");
  kivo_draw_custom_register(300, 0, 0, 480, 720, count_paint, nullptr);
  kivo_ui_paint_full();
  g_paints = 0;
  kivo_label_set_text(a, "A");
  kivo_label_set_text(b, "B");
  kivo_label_set_text(c, "C");
  kivo_label_set_text(c, "C");  // the same rectangle again
  kivo_ui_update();
  EXPECT_EQ(g_paints, 2);  // a and b as one, then c
  kivo_ui_update();
  EXPECT_EQ(g_paints, 2);  // nothing left
  kivo_label_set_text(a, "x");
  kivo_ui_paint_full();  // covers it
  g_paints = 0;
  kivo_ui_update();
  EXPECT_EQ(g_paints, 0);
  for (kivo_widget_t* w : {a, b, c}) kivo_widget_free(w);
}

// ---- dialogs: dismissal is not row 0 ---------------------------------------------

struct DialogRun {
  kivo_dialog_t* d;
  int result = -9, dismissed = -9;
};

int show_dialog(kivo_widget_t*, int, int, void* user) {
  auto* r = static_cast<DialogRun*>(user);
  const char* rows[] = {"Cool", "Heat", "Auto"};
  kivo_dialog_set_items(r->d, rows, 3, -1);
  kivo_dialog_show(r->d);
  r->result = kivo_dialog_result(r->d);
  r->dismissed = kivo_dialog_dismissed(r->d);
  return 1;
}

TEST_F(Events, AListDialogTellsADismissalFromChoosingRowZero) {
  kivo_dialog_t* d = kivo_dialog_create(KIVO_DIALOG_LIST, "Mode");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(kivo_dialog_dismissed(d), 0);
  kivo_widget_t* open = kivo_btn_create(40, 640, 400, 60, "mode");
  DialogRun outside{d}, chosen{d};
  modal_dialog_box box{};
  run([&] {
    on_ui([&] { kivo_widget_on(open, KIVO_WIDGET_EV_TAP, show_dialog, &outside); });
    const unsigned loops = modal_loops_entered();
    tap(200, 660);
    while (modal_loops_entered() == loops) std::this_thread::sleep_for(5ms);
    tap(5, 40);  // outside the card
    std::this_thread::sleep_for(50ms);
    on_ui([&] { kivo_widget_on(open, KIVO_WIDGET_EV_TAP, show_dialog, &chosen); });
    const unsigned again = modal_loops_entered();
    tap(200, 660);
    while (modal_loops_entered() == again) std::this_thread::sleep_for(5ms);
    box = modal_dialog_layout(d);        // read while the show waits
    tap(box.x + 40, box.list_top + 20);  // selects row 0
    tap(box.x + 40, box.list_top + 20);  // and chooses it
  });
  EXPECT_EQ(outside.result, 0);
  EXPECT_EQ(outside.dismissed, 1);
  EXPECT_EQ(chosen.result, 0);
  EXPECT_EQ(chosen.dismissed, 0);
  EXPECT_EQ(g_taps.load(), 0);
  kivo_widget_free(open);
  kivo_dialog_free(d);
}

}  // namespace

// ---- kinetic scrolling ----------------------------------------------------------

// A 2,000 px/s flick of 200 px: the list goes on past the drag, slows, stops
// within a second on a row boundary (snapping); a touch during the next fling
// stops it at once; a finger that rests before it lifts leaves no fling.
TEST_F(Events, AFlungListGoesOnStopsWithinASecondAndATouchStopsIt) {
  kivo_widget_t* v = kivo_listview_create(0, 100, 480, 560, 1000, row, nullptr, KIVO_LISTV_SEL_NONE);
  Calls cv;
  kivo_widget_on(v, KIVO_WIDGET_EV_CHANGE, note, &cv);
  ASSERT_EQ(kivo_list_set_kinetic(v, KIVO_KINETIC_ON | KIVO_KINETIC_SNAP), 0);
  auto scroll = [&] {
    int s = -1;
    on_ui([&] { s = kivo_listview_scroll(v); });
    return s;
  };
  auto flick = [&](int y0) {
    down(240, y0);
    std::this_thread::sleep_for(20ms);
    for (int k = 1; k <= 10; ++k) {  // 20 px every 10 ms
      at(240, y0 - 20 * k);
      std::this_thread::sleep_for(10ms);
    }
    up();
  };
  int at_release = -1, final_scroll = -1, travelled_late = -1, flinging_after = -1;
  int64_t stop_ms = -1;
  int held_a = -1, held_b = -1, rested = -1, rested_after = -1;
  run([&] {
    flick(600);
    const auto released = clk::now();
    at_release = scroll();
    int last = at_release;
    auto changed = released;
    while (clk::now() - released < 1500ms) {
      std::this_thread::sleep_for(10ms);
      const int s = scroll();
      if (s != last) changed = clk::now();
      last = s;
    }
    final_scroll = last;
    stop_ms = std::chrono::duration_cast<std::chrono::milliseconds>(changed - released).count();
    on_ui([&] { flinging_after = kivo_list_flinging(v); });

    // A second fling, stopped by a touch 150 ms in.
    flick(600);
    std::this_thread::sleep_for(150ms);
    down(240, 400);
    std::this_thread::sleep_for(40ms);
    held_a = scroll();
    std::this_thread::sleep_for(200ms);
    held_b = scroll();
    on_ui([&] { travelled_late = kivo_list_flinging(v); });
    up();
    std::this_thread::sleep_for(80ms);

    // A drag whose finger rests 120 ms before it lifts.
    rested = scroll();
    down(240, 600);
    std::this_thread::sleep_for(20ms);
    for (int k = 1; k <= 10; ++k) {
      at(240, 600 - 20 * k);
      std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(120ms);
    up();
    std::this_thread::sleep_for(300ms);
    rested_after = scroll();
  });
  EXPECT_GE(at_release, 150);  // the drag itself, about 200 px
  EXPECT_LE(at_release, 260);
  EXPECT_GT(final_scroll - at_release, at_release) << "the fling went less far than the drag";
  EXPECT_EQ(final_scroll % 56, 0) << "not snapped to a row";
  EXPECT_LE(stop_ms, 1000);
  EXPECT_EQ(flinging_after, 0);
  EXPECT_EQ(held_a, held_b) << "the fling went on under the finger";
  EXPECT_EQ(travelled_late, 0);
  EXPECT_EQ(rested_after - rested, 200);
  EXPECT_TRUE(cv.seen.empty());  // none of it chose a row
  kivo_widget_free(v);
}

// ---- scroll container and bounce --------------------------------------------------

// A drag that starts on a child button scrolls the container instead of
// tapping the button; afterwards taps reach the children where they are
// shown and not where the container hides them, and the presented frame
// shows nothing of a child outside it.
TEST_F(Events, AScrollContainerScrollsByDragAndItsChildrenWorkWhereShown) {
  kivo_widget_t* sc = kivo_scroll_create(0, 100, 480, 400);
  kivo_widget_t* btn[8];
  Calls calls[8];
  for (int i = 0; i < 8; ++i) {
    btn[i] = kivo_btn_create(40, 110 + i * 100, 400, 80, "child");
    kivo_widget_on(btn[i], KIVO_WIDGET_EV_TAP, note, &calls[i]);
    ASSERT_EQ(kivo_scroll_add(sc, btn[i]), 0);
  }
  ASSERT_EQ(kivo_scroll_max_scroll(sc), 390);
  const uint32_t face = kivo_theme_get()->primary;
  uint32_t below_before = 1, hidden_after = 1, shown_after = 0;
  int scrolled = -1;
  run([&] {
    settle_and_shoot();
    below_before = shot_px(240, 550);  // button 4, below the container
    // 200 px up from button 1, resting before the lift: no fling.
    down(240, 250);
    std::this_thread::sleep_for(20ms);
    for (int k = 1; k <= 10; ++k) {
      at(240, 250 - 20 * k);
      std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(120ms);
    up();
    std::this_thread::sleep_for(80ms);
    on_ui([&] { scrolled = kivo_scroll_scroll(sc); });
    tap(240, 350);  // button 4, now at 310..390
    tap(240, 50);   // button 1's rectangle, above the container
    settle_and_shoot();
    hidden_after = shot_px(240, 50);
    shown_after = shot_px(240, 350);
  });
  EXPECT_EQ(below_before, 0u);
  EXPECT_EQ(scrolled, 200);
  EXPECT_TRUE(calls[1].seen.empty()) << "the drag tapped the button it started on";
  EXPECT_EQ(calls[4].seen.size(), 1u);
  EXPECT_EQ(g_taps.load(), 1) << "the hidden button took the tap";
  EXPECT_EQ(hidden_after, 0u);
  EXPECT_EQ(shown_after & 0xE0E0E0, face & 0xE0E0E0);
  kivo_widget_free(sc);
  for (kivo_widget_t* b : btn) kivo_widget_free(b);
}

// For a bouncing list view and a scroll container: a drag past the start
// follows the finger at half its pace and springs back to 0 on release; a
// fling towards the end runs past it and comes back to rest exactly there.
TEST_F(Events, BouncingScrollersRunPastTheirEndsAndComeBack) {
  kivo_widget_t* lv = kivo_listview_create(0, 100, 480, 560, 20, row, nullptr, KIVO_LISTV_SEL_NONE);
  Calls cv;
  kivo_widget_on(lv, KIVO_WIDGET_EV_CHANGE, note, &cv);
  ASSERT_EQ(kivo_list_set_kinetic(lv, KIVO_KINETIC_ON | KIVO_KINETIC_BOUNCE), 0);
  kivo_ui_activity_push(2);
  kivo_widget_t* sc = kivo_scroll_create(0, 100, 480, 400);
  kivo_widget_t* inner = kivo_btn_create(40, 110, 400, 80, "child");
  kivo_scroll_add(sc, inner);
  kivo_scroll_set_content_h(sc, 900);
  kivo_ui_activity_pop();
  struct seen {
    int dragged_min = 0, after_drag = -1, peak = 0, rest = -1, flinging = -1;
  } s[2];
  auto scroll_of = [&](kivo_widget_t* w) {
    int v = 0;
    on_ui([&] { v = w->kind == KIVO_WIDGET_SCROLL ? kivo_scroll_scroll(w) : kivo_listview_scroll(w); });
    return v;
  };
  run([&] {
    for (int k = 0; k < 2; ++k) {
      kivo_widget_t* w = k == 0 ? lv : sc;
      if (k == 1)
        on_ui([] {
          kivo_ui_activity_push(2);
          kivo_ui_paint_full();
        });
      // 200 px down from the start: the content follows 100 px at most.
      down(240, 200);
      std::this_thread::sleep_for(20ms);
      for (int j = 1; j <= 10; ++j) {
        at(240, 200 + 20 * j);
        std::this_thread::sleep_for(10ms);
      }
      s[k].dragged_min = scroll_of(w);
      up();
      std::this_thread::sleep_for(600ms);
      s[k].after_drag = scroll_of(w);
      // A 2,000 px/s flick up: past the end, then back to it.
      down(240, 450);
      std::this_thread::sleep_for(20ms);
      for (int j = 1; j <= 10; ++j) {
        at(240, 450 - 20 * j);
        std::this_thread::sleep_for(10ms);
      }
      up();
      const auto released = clk::now();
      while (clk::now() - released < 1800ms) {
        std::this_thread::sleep_for(10ms);
        s[k].peak = std::max(s[k].peak, scroll_of(w));
      }
      s[k].rest = scroll_of(w);
      on_ui([&] { s[k].flinging = kivo_list_flinging(w); });
    }
  });
  const int max[2] = {kivo_listview_max_scroll(lv), kivo_scroll_max_scroll(sc)};
  const int extent[2] = {560, 400};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k == 0 ? "list view" : "scroll container");
    EXPECT_LT(s[k].dragged_min, -50);
    EXPECT_GE(s[k].dragged_min, -extent[k] / 4);
    EXPECT_EQ(s[k].after_drag, 0);
    EXPECT_GT(s[k].peak, max[k]);
    EXPECT_LE(s[k].peak, max[k] + extent[k] / 8);
    EXPECT_EQ(s[k].rest, max[k]);
    EXPECT_EQ(s[k].flinging, 0);
  }
  EXPECT_TRUE(cv.seen.empty());
  kivo_widget_free(lv);
  kivo_widget_free(sc);
  kivo_widget_free(inner);
}
