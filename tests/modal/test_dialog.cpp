// Dialogs and bottom sheets: layout arithmetic, the nested loops fed from a
// second thread through the input queue, and the exact restore of the screen.
//
// Sections: Layout; Records; Dialog loops; Input dialogs; What reaches the
// display; Sheets.
#include <gtest/gtest.h>
#include <malloc.h>

#include <functional>
#include <string>

#include <unistd.h>

#include "modal/internal.h"
#include "modal_support.h"

using namespace kivo::modal;

namespace {

using modal_test::back_swipe;
using modal_test::call;
using modal_test::Feeder;
using modal_test::Step;
using modal_test::tap;
using modal_test::wait_ime;
using modal_test::wait_loops;

class Modal : public ::testing::Test {
protected:
  void SetUp() override {
    // The screen has to exist before the text and status bar heights are measured. Tests that
    // reopen it at another size still hold the values taken here.
    modal_test::open_screen();
    pal = kivo_theme_get();
    th = kivo_ui_text_height(static_cast<int>(pal->title_size));
    bh = kivo_ui_text_height(static_cast<int>(pal->body_size));
    sb = kivo_ui_statusbar_height();
  }
  // d and s are still null in tests that made no record, which the free calls accept (see
  // NullRecordsAreIgnored).
  void TearDown() override {
    kivo_dialog_free(d);
    kivo_sheet_free(s);
    kivo_ui_shutdown();
  }

  // Shows d while a second thread runs the steps; returns the result and
  // checks that the screen came back byte for byte.
  int show(std::vector<Step> steps) {
    std::vector<uint8_t> before = modal_test::snapshot();
    // The loop counter is read before the dialog opens, so wait_loops(1) means this show's loop:
    // with the counter at 7, the script goes on once it reaches 8.
    Feeder feed(std::move(steps), modal_loops_entered, modal_loops_entered());
    kivo_dialog_show(d);
    // finish() joins the feeder, so values a call() step stored in a test's locals can be read
    // without a race once show() returns.
    EXPECT_TRUE(feed.finish()) << "the dialog did not follow the script";
    EXPECT_TRUE(modal_test::snapshot() == before) << "screen not restored";
    return kivo_dialog_result(d);
  }

  int open(std::vector<Step> steps) {
    std::vector<uint8_t> before = modal_test::snapshot();
    Feeder feed(std::move(steps), modal_loops_entered, modal_loops_entered());
    // The return value and the result field of the record must agree, which is checked below for
    // each script.
    int r = kivo_sheet_open(s);
    EXPECT_TRUE(feed.finish()) << "the sheet did not follow the script";
    EXPECT_TRUE(modal_test::snapshot() == before) << "screen not restored";
    EXPECT_EQ(r, s->result);
    return r;
  }

  void make_list(int n, int selected) {
    static const char* const fruit[] = {"Apple", "Banana", "Cherry", "Date", "Elder"};
    d = kivo_dialog_create(KIVO_DIALOG_LIST, "Pick a fruit");
    kivo_dialog_set_items(d, fruit, n, selected);
  }

  const kivo_palette_t* pal = nullptr;
  int th = 0, bh = 0, sb = 0;
  kivo_dialog_t* d = nullptr;
  kivo_sheet_t* s = nullptr;
};

// ---- layout -------------------------------------------------------------------

TEST_F(Modal, DialogLayoutTable) {
  ASSERT_EQ(sb, 28);
  struct Case {
    int kind, items;
    int x, w, h;
  } const cases[] = {
      {KIVO_DIALOG_CONFIRM, 0, 66, 348, th + (bh + 8) + 120},  // one line reserved
      {KIVO_DIALOG_CONFIRM, 3, 66, 348, th + 3 * (bh + 8) + 120},
      {5, 2, 66, 348, th + 2 * (bh + 8) + 120},  // unknown kind: confirm
      {KIVO_DIALOG_INPUT, 0, 66, 348, th + (bh + 8) + 120},
      {KIVO_DIALOG_LIST, 3, 66, 348, th + 3 * 48 + 60},
      {KIVO_DIALOG_LIST, 32, 66, 348, 720 - 28 - 20},  // capped
  };
  const char* texts[32];
  for (auto& t : texts) t = "row";
  for (const Case& c : cases) {
    kivo_dialog_t* dd = kivo_dialog_create(c.kind, "T");
    kivo_dialog_set_items(dd, texts, c.items, -1);
    modal_dialog_box b = modal_dialog_layout(dd);
    EXPECT_EQ(b.x, c.x) << c.kind << "/" << c.items;
    EXPECT_EQ(b.w, c.w) << c.kind << "/" << c.items;
    EXPECT_EQ(b.h, c.h) << c.kind << "/" << c.items;
    int y = (720 - c.h) / 2;
    EXPECT_EQ(b.y, y < sb ? sb : y) << c.kind << "/" << c.items;
    EXPECT_EQ(b.list_top, b.y + th + 36);
    EXPECT_EQ(b.btn_w, (c.w - 60) / 2);
    int content = c.kind == KIVO_DIALOG_LIST ? 48 * c.items : (bh + 8) * (c.items > 1 ? c.items : 1);
    EXPECT_EQ(b.btn_top, b.list_top + content + 16);
    kivo_dialog_free(dd);
  }
}

TEST_F(Modal, NarrowScreenCard) {
  // The card keeps 20 px free on both sides when 348 no longer fits: 380 - 40 = 340.
  modal_test::open_screen(380, 720);
  d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "T");
  modal_dialog_box b = modal_dialog_layout(d);
  EXPECT_EQ(b.w, 340);
  EXPECT_EQ(b.x, 20);
}

TEST_F(Modal, SheetHeightTable) {
  ASSERT_EQ(sb, 28);
  struct Case {
    int height, rows, want;
  } const cases[] = {
      {0, 3, th + 200},    // the row rule beats the minimum
      {0, 0, th + 104},    // the minimum
      {-40, 0, th + 104},  // negative requests are automatic
      {100, 0, th + 104},  // raised to the minimum
      {300, 1, 300},       // a roomy request stands
      {1000, 0, 672},      // lowered to H - sb - 20
      {0, 32, 672},
  };
  for (const Case& c : cases) {
    kivo_sheet_t* ss = kivo_sheet_create("Options", c.height);
    for (int i = 0; i < c.rows; ++i) kivo_sheet_add_item(ss, "row");
    EXPECT_EQ(modal_sheet_height(ss), c.want) << c.height << "/" << c.rows;
    kivo_sheet_free(ss);
  }
}

TEST_F(Modal, SheetOnAScreenShorterThanTheMinimum) {
  modal_test::open_screen(480, 150);
  s = kivo_sheet_create("Options", 0);
  // The upper limit wins over the minimum: with a 28 px bar it is 102, less than th + 104 for any
  // title height. The bar is measured again because the screen was reopened.
  EXPECT_EQ(modal_sheet_height(s), 150 - kivo_ui_statusbar_height() - 20);
}

// ---- records ------------------------------------------------------------------

TEST_F(Modal, DialogItemsSkipNullsAndAreCut) {
  d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->title, "");
  EXPECT_EQ(d->selected, -1);
  std::string longer(100, 'x');
  const char* items[] = {"one", nullptr, "three", longer.c_str()};
  kivo_dialog_set_items(d, items, 4, 99);
  EXPECT_EQ(d->count, 3);
  EXPECT_STREQ(d->items[1], "three");
  EXPECT_EQ(strlen(d->items[2]), 63u);
  EXPECT_EQ(d->selected, 99);  // stored unchecked
  const char* many[40];
  for (auto& t : many) t = "m";
  kivo_dialog_set_items(d, many, 40, 0);
  EXPECT_EQ(d->count, 32);
  kivo_dialog_set_items(d, items, 1, 0);
  EXPECT_EQ(d->count, 1);
  EXPECT_STREQ(d->items[1], "");  // emptied, not left over

  kivo_dialog_t* t = kivo_dialog_create(KIVO_DIALOG_CONFIRM, std::string(120, 't').c_str());
  EXPECT_EQ(strlen(t->title), 95u);
  kivo_dialog_free(t);
}

// The neutral results differ: dialog calls give 0, but sheet calls give -1, because 0 is a valid
// row index there.
TEST_F(Modal, NullRecordsAreIgnored) {
  kivo_dialog_set_items(nullptr, nullptr, 3, 0);
  kivo_dialog_set_ime(nullptr, nullptr);
  kivo_dialog_show(nullptr);
  kivo_dialog_close(nullptr);
  kivo_dialog_free(nullptr);
  EXPECT_EQ(kivo_dialog_result(nullptr), 0);
  EXPECT_EQ(kivo_dialog_confirm(nullptr), 0);
  EXPECT_EQ(kivo_sheet_add_item(nullptr, "x"), -1);
  EXPECT_EQ(kivo_sheet_open(nullptr), -1);
  kivo_sheet_free(nullptr);
}

TEST_F(Modal, SheetTakesThirtyTwoRows) {
  s = kivo_sheet_create(nullptr, 0);
  // A null text still takes a row here, unlike in a dialog, so the returned index stays equal to
  // i. Rows 32 to 39 are refused with -1.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(kivo_sheet_add_item(s, i ? "row" : nullptr), i < 32 ? i : -1);
  EXPECT_EQ(s->count, 32);
  EXPECT_STREQ(s->items[0], "");
}

// ---- dialog loops --------------------------------------------------------------

TEST_F(Modal, ConfirmButtonsAndDismissal) {
  // 480 x 720, no items: card (66, y) 348 wide; CANCEL [90, 234), OK [246, 390).
  d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Delete?");
  modal_dialog_box b = modal_dialog_layout(d);
  int by = b.btn_top + 22;
  struct Case {
    const char* what;
    std::vector<Step> taps;
    int want;
    int dismissed;  // CANCEL answers; only leaving without a button dismisses
  } const cases[] = {
      {"OK", {tap(300, by)}, 1, 0},
      {"CANCEL", {tap(100, by)}, 0, 0},
      {"between buttons, then OK", {tap(240, by), tap(246, by)}, 1, 0},
      {"inside above the buttons, then OK", {tap(200, b.list_top), tap(389, by)}, 1, 0},
      {"below the buttons, then OK", {tap(300, b.btn_top + 44), tap(300, by)}, 1, 0},
      {"left card edge is inside", {tap(66, by), tap(300, by)}, 1, 0},
      {"outside", {tap(65, by)}, 0, 1},
      {"back swipe", {back_swipe()}, 0, 1},
      {"closed by the app", {call([&] { kivo_dialog_close(d); })}, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<Step> steps{wait_loops(1)};
    steps.insert(steps.end(), c.taps.begin(), c.taps.end());
    EXPECT_EQ(show(steps), c.want) << c.what;
    EXPECT_EQ(kivo_dialog_dismissed(d), c.dismissed) << c.what;
  }
  // kivo_dialog_confirm runs the same show.
  EXPECT_EQ(
      [&] {
        Feeder feed({wait_loops(1), tap(300, by)}, modal_loops_entered, modal_loops_entered());
        int r = kivo_dialog_confirm(d);
        EXPECT_TRUE(feed.finish());
        return r;
      }(),
      1);
}

TEST_F(Modal, AClosedDialogOrSheetKeepsNoCopyOfTheScreen) {
  // The heap in use after each show, against before it: the frame copy a
  // show takes (0.66 MiB here) is given back when it closes.
  auto in_use = [] {
    const struct mallinfo2 m = mallinfo2();
    return (int64_t)m.uordblks + (int64_t)m.hblkhd;
  };
  d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Keep nothing?");
  s = kivo_sheet_create("Options", 0);
  kivo_sheet_add_item(s, "One");
  const int64_t before = in_use();
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(show({wait_loops(1), back_swipe()}), 0);
    EXPECT_LT(in_use() - before, 64 * 1024) << "after dialog " << k;
    EXPECT_EQ(open({wait_loops(1), back_swipe()}), -1);
    EXPECT_LT(in_use() - before, 64 * 1024) << "after sheet " << k;
  }
}

TEST_F(Modal, ConfirmPaintsDimLayerCardAndButtons) {
  const char* lines[] = {"Line one"};
  d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Title");
  kivo_dialog_set_items(d, lines, 1, -1);
  modal_dialog_box b = modal_dialog_layout(d);
  uint32_t under = kivo_test::pixel(5, 710);
  uint32_t dim = 0, card = 0, ok = 0, cancel_inside = 0;
  show({wait_loops(1), call([&] {
          dim = kivo_test::pixel(5, 710);
          card = kivo_test::pixel(b.x + b.w / 2, b.y + b.h - 4);
          ok = kivo_test::pixel(b.x + 36 + b.btn_w + 5, b.btn_top + 22);
          cancel_inside = kivo_test::pixel(b.x + 24 + 5, b.btn_top + 22);
        }),
        tap(0, 0)});
  EXPECT_NE(dim, under);
  EXPECT_LT(dim & 0xFF, (under & 0xFF) + 1);  // darker, never lighter
  EXPECT_EQ(card, kivo_test::stored(pal->surface_container_highest));
  EXPECT_EQ(ok, kivo_test::stored(pal->primary));
  EXPECT_EQ(cancel_inside, kivo_test::stored(pal->surface_container_highest));  // outlined only
}

// The buttons' rows as drawn while the dialog waits, with the labels set.
TEST_F(Modal, ButtonLabelsAreTheAppsAndANullOneKeepsItsLabel) {
  d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Title");
  modal_dialog_box b = modal_dialog_layout(d);
  auto buttons = [&] {
    std::vector<uint32_t> px;
    show({wait_loops(1), call([&] {
            for (int y = b.btn_top; y < b.btn_top + 44; ++y)
              for (int x = b.x; x < b.x + b.w; ++x) px.push_back(kivo_test::pixel(x, y));
          }),
          tap(0, 0)});
    return px;
  };
  const std::vector<uint32_t> plain = buttons();
  kivo_dialog_set_buttons(d, "No", "Yes");
  const std::vector<uint32_t> own = buttons();
  EXPECT_NE(own, plain);
  kivo_dialog_set_buttons(d, nullptr, nullptr);
  EXPECT_EQ(buttons(), own);
  kivo_dialog_set_buttons(d, "CANCEL", "OK");
  EXPECT_EQ(buttons(), plain);
  kivo_dialog_set_buttons(nullptr, "a", "b");
}

TEST_F(Modal, LongTextsAreCutInsideTheCard) {
  // Title, message line and button labels each far wider than the card:
  // right of the card the screen is what it is with short texts.
  auto right_of_card = [&](const std::string& text) {
    const char* lines[] = {text.c_str()};
    kivo_dialog_free(d);
    d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, text.c_str());
    kivo_dialog_set_items(d, lines, 1, -1);
    kivo_dialog_set_buttons(d, text.c_str(), text.c_str());
    modal_dialog_box b = modal_dialog_layout(d);
    std::vector<uint32_t> px;
    show({wait_loops(1), call([&] {
            for (int y = b.y; y < b.y + b.h; ++y)
              for (int x = b.x + b.w + 1; x < kivo_ui_width(); ++x) px.push_back(kivo_test::pixel(x, y));
          }),
          tap(0, 0)});
    return px;
  };
  const std::vector<uint32_t> short_texts = right_of_card("W");
  ASSERT_FALSE(short_texts.empty());
  EXPECT_TRUE(right_of_card(std::string(60, 'W')) == short_texts);
}

TEST_F(Modal, ListSelectionAndConfirmation) {
  struct Case {
    const char* what;
    int selected;
    std::vector<int> rows;  // taps on row i; -1 the title, 3 below the last row
    int want, selected_after;
  } const cases[] = {
      {"preselected row confirms with one tap", 1, {1}, 1, 1},
      {"first tap highlights, second confirms", -1, {2, 2}, 2, 2},
      {"changing the highlight keeps it open", 0, {2, 1, 1}, 1, 1},
      {"title selects nothing", -1, {-1, 1, 1}, 1, 1},
      {"empty space below the rows is ignored", -1, {3, 1, 1}, 1, 1},
  };
  make_list(3, -1);
  modal_dialog_box b = modal_dialog_layout(d);
  for (const Case& c : cases) {
    d->selected = c.selected;
    std::vector<Step> steps{wait_loops(1)};
    for (int r : c.rows)  // row 3 lies in the card's last 24 px
      steps.push_back(tap(b.x + 100, r < 0 ? b.y + 20 : b.list_top + 48 * r + (r == 3 ? 5 : 24)));
    EXPECT_EQ(show(steps), c.want) << c.what;
    EXPECT_EQ(d->selected, c.selected_after) << c.what;
  }
}

TEST_F(Modal, PreselectedRowIsHighlightedAndDismissalGivesZero) {
  make_list(3, 1);
  modal_dialog_box b = modal_dialog_layout(d);
  uint32_t bar = 0, plain = 0;
  int r = show({wait_loops(1), call([&] {
                  // Both samples are 2 px below the top of their row and near the card's left
                  // edge, one in row 1 and one in row 0.
                  bar = kivo_test::pixel(b.x + 10, b.list_top + 48 + 2);
                  plain = kivo_test::pixel(b.x + 10, b.list_top + 2);
                }),
                back_swipe()});
  EXPECT_EQ(r, 0);
  EXPECT_EQ(bar, kivo_test::stored(pal->primary));
  EXPECT_EQ(plain, kivo_test::stored(pal->surface_container_highest));
}

TEST_F(Modal, ManyRowsStopShortOfTheCardBottom) {
  const char* texts[32];
  for (auto& t : texts) t = "row";
  d = kivo_dialog_create(KIVO_DIALOG_LIST, "Long");
  kivo_dialog_set_items(d, texts, 32, -1);
  modal_dialog_box b = modal_dialog_layout(d);
  ASSERT_EQ(b.h, 672);
  int last = -1;
  std::vector<uint32_t> seps(32);
  show({wait_loops(1), call([&] {
          for (int i = 0; i < 32; ++i) seps[i] = kivo_test::pixel(b.x + 30, b.list_top + 48 * i + 47);
        }),
        tap(0, 0)});
  for (int i = 0; i < 32; ++i)
    if (seps[i] == kivo_test::stored(pal->outline_variant)) last = i;
  // Row i is drawn while its bottom stays above y + h - 11.
  int want = -1;
  for (int i = 0; b.list_top + 48 * i + 48 < b.y + b.h - 11; ++i) want = i;
  EXPECT_EQ(last, want);
}

TEST_F(Modal, OtherKindsAreDismissedByOutsideTapsAndBackSwipes) {
  for (int kind : {KIVO_DIALOG_CONFIRM, KIVO_DIALOG_LIST, KIVO_DIALOG_INPUT, 3}) {
    kivo_dialog_t* dd = kivo_dialog_create(kind, "K");
    const char* one[] = {"a", "b"};
    kivo_dialog_set_items(dd, one, 2, 1);
    std::swap(d, dd);
    EXPECT_EQ(show({wait_loops(1), tap(10, 700)}), 0) << kind;
    EXPECT_EQ(show({wait_loops(1), back_swipe()}), 0) << kind;
    std::swap(d, dd);
    kivo_dialog_free(dd);
  }
}

TEST_F(Modal, ConfirmOnAnotherKindShowsNothing) {
  make_list(3, 1);
  std::vector<uint8_t> before = modal_test::snapshot();
  unsigned loops = modal_loops_entered();
  EXPECT_EQ(kivo_dialog_confirm(d), 0);
  // An unchanged counter proves that no loop was entered, not just that one ended quickly.
  EXPECT_EQ(modal_loops_entered(), loops);
  EXPECT_TRUE(modal_test::snapshot() == before);
}

// Before kivo_ui_init there is nothing to show a question on: every modal
// call returns its cancel result at once (it used to wait for ever), and
// says so in the log once.
TEST_F(Modal, CallsBeforeInitCancelAtOnceAndSaySoOnce) {
  kivo_ui_shutdown();
  d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "T");
  kivo_dialog_t* list = kivo_dialog_create(KIVO_DIALOG_LIST, "L");
  const char* rows[] = {"a", "b"};
  kivo_dialog_set_items(list, rows, 2, 1);
  s = kivo_sheet_create("S", 0);
  kivo_sheet_add_item(s, "x");
  kivo_text_input_t req{};
  const unsigned loops = modal_loops_entered();
  testing::internal::CaptureStderr();
  const auto t0 = std::chrono::steady_clock::now();
  {
    // Without a script the feeder only ends a loop that should never have
    // waited, after its time-out: a regression fails instead of hanging.
    Feeder feed({}, modal_loops_entered, loops);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(kivo_dialog_confirm(d), 0);
      kivo_dialog_show(list);
      EXPECT_EQ(kivo_dialog_result(list), 0);
      EXPECT_EQ(kivo_sheet_open(s), -1);
      EXPECT_EQ(kivo_ui_text_input(&req), 0);
    }
    EXPECT_TRUE(feed.finish());
  }
  const auto took = std::chrono::steady_clock::now() - t0;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LT(took, std::chrono::milliseconds(100));
  EXPECT_EQ(modal_loops_entered(), loops);
  EXPECT_EQ(kivo_ime_active(), 0);
  for (const char* call : {"kivo_dialog_show", "kivo_sheet_open", "kivo_ui_text_input"}) {
    const std::string line = std::string(call) + " called before kivo_ui_init";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said twice: " << err;
  }
  EXPECT_NE(err.find("returning cancel"), std::string::npos) << err;
  kivo_dialog_free(list);
}

TEST_F(Modal, CloseBeforeShowHasNoEffect) {
  d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "T");
  kivo_dialog_close(d);
  modal_dialog_box b = modal_dialog_layout(d);
  // A close that was remembered would end this show before the OK tap and give something other
  // than 1.
  EXPECT_EQ(show({wait_loops(1), tap(300, b.btn_top + 22)}), 1);
}

// ---- input dialogs ---------------------------------------------------------------

// Keyboard key centres of the letter layout.
const int kKeyA[] = {24, 584};
// These centres hold for the 480 x 720 screen only. They lie on a 48 px grid: 216 = 24 + 4 * 48,
// with rows at 584, 632 and 680.
const int kKeyB[] = {216, 632};
const int kKeyOk[] = {432, 680};
// Not the letter x, but the key that cancels the keyboard.
const int kKeyX[] = {24, 680};

TEST_F(Modal, InputDialogWithItsOwnRecord) {
  d = kivo_dialog_create(KIVO_DIALOG_INPUT, "Name");
  modal_dialog_box b = modal_dialog_layout(d);
  int ok_x = b.x + 36 + b.btn_w + 10, by = b.btn_top + 22;
  // OK does not end an input dialog but opens the keyboard. wait_ime() holds the key taps back
  // until it is up, as they are meant for the keyboard and not the dialog.
  EXPECT_EQ(show({wait_loops(1), tap(ok_x, by), wait_ime(), tap(kKeyA[0], kKeyA[1]),
                  tap(kKeyB[0], kKeyB[1]), tap(kKeyOk[0], kKeyOk[1])}),
            1);
  EXPECT_STREQ(d->ime.text, "ab");
  EXPECT_EQ(d->ime.max_len, 255);
  EXPECT_EQ(d->ime_src, nullptr);
  // A new show starts from an empty text again; CANCEL gives 0 without a keyboard.
  EXPECT_EQ(show({wait_loops(1), tap(b.x + 30, by)}), 0);
  EXPECT_STREQ(d->ime.text, "");
}

TEST_F(Modal, InputDialogFillsTheCallersRecord) {
  struct Caller {
    int calls = 0;
    static void cb(const char*, void* u) { ++static_cast<Caller*>(u)->calls; }
  } caller;
  kivo_text_input_t req{};
  strcpy(req.text, "q");
  req.on_change = Caller::cb;
  req.user = &caller;
  d = kivo_dialog_create(KIVO_DIALOG_INPUT, "Name");
  kivo_dialog_set_ime(d, &req);
  EXPECT_EQ(d->has_ime, 1);
  EXPECT_NE(d->ime.on_change, req.on_change);  // the dialog's own handler
  modal_dialog_box b = modal_dialog_layout(d);
  int ok_x = b.x + 36 + b.btn_w + 10, by = b.btn_top + 22;

  EXPECT_EQ(show({wait_loops(1), tap(ok_x, by), wait_ime(), tap(kKeyA[0], kKeyA[1]),
                  tap(kKeyOk[0], kKeyOk[1])}),
            1);
  EXPECT_STREQ(req.text, "qa");

  // X cancels the keyboard: result 0, but the text typed before X is kept.
  EXPECT_EQ(
      show({wait_loops(1), tap(ok_x, by), wait_ime(), tap(kKeyB[0], kKeyB[1]), tap(kKeyX[0], kKeyX[1])}),
      0);
  EXPECT_STREQ(req.text, "qab");
  EXPECT_EQ(caller.calls, 0);
}

// ---- what reaches the display ------------------------------------------------------

// Each modal presents what it paints and, when it ends, presents the restored
// picture again: a restore left in the back buffer alone would keep the
// dialog on the display. Rows under the status bar are not the app's to show.
TEST_F(Modal, OpenAndRestoredPicturesArePresented) {
  modal_test::open_device_screen();
  const int from = kivo_ui_statusbar_height();
  const char* rows[] = {"Copy", "Delete", "Share"};
  kivo_dialog_t* confirm = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Delete?");
  kivo_dialog_t* list = kivo_dialog_create(KIVO_DIALOG_LIST, "Pick");
  kivo_dialog_set_items(list, rows, 3, -1);
  modal_dialog_box lb = modal_dialog_layout(list);
  s = kivo_sheet_create("Options", 0);
  for (const char* r : rows) kivo_sheet_add_item(s, r);
  kivo_text_input_t req{};
  int open_rows = -1, changed_rows = -1;
  // The rows the display still lacks, looked at until a pass of the loop has
  // presented them: the keyboard redraws itself every pass, and on a loaded
  // machine the loop may wake well after its frame interval.
  auto unpresented = [&] {
    int n = -1;
    for (int i = 0; i < 2000 && (n = modal_test::rows_not_presented(from)) != 0; ++i) usleep(1000);
    return n;
  };
  auto seen_open = call([&] { open_rows = unpresented(); });
  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<Step> steps;
  } const cases[] = {
      {"confirm", [&] { kivo_dialog_show(confirm); }, {wait_loops(1), seen_open, tap(0, 700)}},
      {"list after a new highlight",
       [&] { kivo_dialog_show(list); },
       {wait_loops(1), seen_open, tap(lb.x + 40, lb.list_top + 60), call([&] {
          // Once the new highlight is in the back buffer (the selection
          // alone is set before the repaint), the display must get it too.
          const uint32_t hl = kivo_test::stored(pal->primary);
          for (int i = 0; i < 1000 && kivo_test::pixel(lb.x + 10, lb.list_top + 50) != hl; ++i)
            usleep(2000);
          changed_rows = unpresented();
        }),
        back_swipe()}},
      {"sheet", [&] { kivo_sheet_open(s); }, {wait_loops(1), seen_open, tap(200, 100)}},
      {"keyboard", [&] { kivo_ui_text_input(&req); }, {wait_ime(), seen_open, tap(100, 300)}},
  };
  // Also with the rate limit on, each picture opened right after a present:
  // its first flush is held back, and the loop must present it unprompted.
  for (int limited : {0, 1}) {
    kivo_ui_set_refresh_always_max(!limited);
    for (const Case& c : cases) {
      SCOPED_TRACE(limited ? "rate limited" : "no rate limit");
      std::vector<uint8_t> before = modal_test::snapshot();
      kivo_gfx_mark_full();
      kivo_ui_flush_wait();
      open_rows = changed_rows = -1;
      {
        Feeder feed(c.steps, modal_loops_entered, modal_loops_entered());
        c.run();
        EXPECT_TRUE(feed.finish()) << c.what;
      }
      EXPECT_EQ(open_rows, 0) << c.what << ": the open picture was not presented";
      EXPECT_TRUE(modal_test::snapshot() == before) << c.what;
      EXPECT_EQ(modal_test::rows_not_presented(from), 0) << c.what << ": the restore was not presented";
      if (changed_rows != -1) {
        EXPECT_EQ(changed_rows, 0) << "the repainted card was not presented";
      }
    }
  }
  kivo_dialog_free(confirm);
  kivo_dialog_free(list);
}

// ---- sheets ------------------------------------------------------------------------

TEST_F(Modal, SheetTapsAndDismissal) {
  s = kivo_sheet_create("Options", 0);
  for (const char* t : {"Copy", "Delete", "Share"}) kivo_sheet_add_item(s, t);
  int top = 720 - modal_sheet_height(s);
  auto row_y = [&](int i) { return top + th + 36 + 48 * i + 24; };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int want;
  } const cases[] = {
      {"second row", {tap(200, row_y(1))}, 1},
      {"first row", {tap(200, row_y(0))}, 0},
      {"above the panel", {tap(200, top - 1)}, -1},
      {"back swipe", {back_swipe()}, -1},
      {"title is ignored", {tap(200, top + 10), tap(200, row_y(2))}, 2},
      {"space below the rows is ignored", {tap(200, row_y(3) - 20), tap(200, row_y(1))}, 1},
      {"other swipes are ignored", {{Step::kSwipe, KIVO_SWIPE_UP, 80}, tap(200, row_y(0))}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Step> steps{wait_loops(1)};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    EXPECT_EQ(open(steps), c.want) << c.what;
    EXPECT_EQ(kivo_sheet_dismissed(s), c.want < 0 ? 1 : 0) << c.what;
  }
  EXPECT_EQ(kivo_sheet_dismissed(nullptr), 0);
}

TEST_F(Modal, CappedSheetStillChoosesUndrawnRows) {
  s = kivo_sheet_create("Many", 0);
  for (int i = 0; i < 32; ++i) kivo_sheet_add_item(s, "ROW");
  int ph = modal_sheet_height(s);
  ASSERT_EQ(ph, 672);
  int top = 720 - ph;
  // Rows stop before the first whose top + 47 reaches H - 8.
  int last = -1;
  // With a 20 px title the panel's rows start at 48 + 56 = 104: row 11 ends at 679 and is drawn,
  // row 12 would end at 727 and is not.
  for (int i = 0; top + th + 36 + 48 * i + 47 < 712; ++i) last = i;
  int undrawn_top = top + th + 36 + 48 * (last + 1);
  // The first undrawn row must still begin on the screen, or the tap below could not reach it.
  ASSERT_LT(undrawn_top + 10, 720);
  uint32_t sep = 0, blank = 0;
  int r = open({wait_loops(1), call([&] {
                  sep = kivo_test::pixel(100, top + th + 36 + 48 * last + 47);
                  // Where the row's text would begin if it were drawn, centred in its 48 px; the
                  // plain panel colour there proves it was left out.
                  blank = kivo_test::pixel(30, undrawn_top + (48 - bh) / 2 + 1);
                }),
                tap(200, undrawn_top + 10)});
  // The choice follows from the tap's position alone, so a row that was not painted can still be
  // picked.
  EXPECT_EQ(r, last + 1);
  EXPECT_EQ(sep, kivo_test::stored(pal->outline_variant));
  EXPECT_EQ(blank, kivo_test::stored(pal->surface_container_highest));
}

}  // namespace
