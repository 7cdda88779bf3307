// On-screen keyboard: layouts, editing rules, limits, the covered-row save
// and restore, and the blocking loop fed from a second thread.
#include <gtest/gtest.h>

#include <string>

#include "modal/internal.h"
#include "modal_support.h"

using namespace kivo::modal;

namespace {

using modal_test::Feeder;
using modal_test::tap;
using modal_test::wait_ime;

// Drives the on-screen keyboard by taps and checks its key geometry, editing rules, text limits
// and the restoring of the screen rows it covers. The helpers look a key up by kind and character
// and tap its centre, so most tests type without knowing coordinates. A request opened with
// kivo_ui_text_input_async is edited in the keyboard's own text, and req.text changes only when
// kivo_ime_close(1) commits it. The blocking tests build a Feeder before calling
// kivo_ui_text_input, because that call does not return until events from the second thread end
// the entry.
const kivo_ime_key* find_key(int kind, char ch = 0) {
  for (int i = 0; i < ime_key_count(); ++i) {
    const kivo_ime_key* k = ime_key_at(i);
    // The character counts only for KIVO_IME_KEY_CHAR; other kinds match on kind alone, which lets
    // type() pass ' ' along with the space kind.
    if (k->kind == kind && (kind != KIVO_IME_KEY_CHAR || k->ch == ch)) return k;
  }
  return nullptr;
}

// Centre of a key, for taps.
int cx(const kivo_ime_key* k) { return k->x + k->w / 2; }
int cy(const kivo_ime_key* k) { return k->y + k->h / 2; }

// A failed ASSERT_NE leaves only this helper, not the calling test, which then carries on with the
// key press missing.
void press(int kind, char ch = 0) {
  const kivo_ime_key* k = find_key(kind, ch);
  ASSERT_NE(k, nullptr) << "kind " << kind << " char " << ch;
  EXPECT_EQ(kivo_ime_handle_tap(cx(k), cy(k)), 1);
}

// Give letters in lower case even while shift is on: the lookup uses the key's own character, so
// 'q' finds the key that then types "Q".
void type(const char* s) {
  for (; *s; ++s) press(*s == ' ' ? KIVO_IME_KEY_SPACE : KIVO_IME_KEY_CHAR, *s);
}

struct Changes {
  int calls = 0;
  std::string last;
  // Static so that it fits the plain callback pointer; the counter object travels through user,
  // and last keeps its own copy of the text.
  static void cb(const char* text, void* user) {
    auto* c = static_cast<Changes*>(user);
    ++c->calls;
    c->last = text;
  }
};

class Ime : public ::testing::Test {
protected:
  void SetUp() override { modal_test::open_screen(); }
  // Closing puts the covered rows back, so it comes before the shutdown; the 0 discards whatever a
  // test left typed.
  void TearDown() override {
    kivo_ime_close(0);
    kivo_ui_shutdown();
  }
  // Zeroed for each test, since gtest builds a new fixture every time: empty text, no callback,
  // and max_len 0, which selects the default limit.
  kivo_text_input_t req{};
};

TEST_F(Ime, LettersLayoutHasTheFixedKeys) {
  req.kb_mode = KIVO_KB_LETTERS;
  kivo_ui_text_input_async(&req);
  // 41 keys, and the 中/EN key between space and OK where pinyin is available.
  const kivo_ime_key* mode = find_key(KIVO_IME_KEY_MODE);
  // 10 digits, 26 letters, shift, backspace, cancel, space and OK make 41.
  ASSERT_EQ(ime_key_count(), mode ? 42 : 41);
  if (mode) {
    EXPECT_EQ(mode->x, 340);
    EXPECT_EQ(mode->y, 662);
    EXPECT_EQ(mode->w, 44);
  }
  // Keys start every 48 pixels from x 2, so '0', the tenth, is at 2 + 9 * 48 = 434. Space ends at
  // 338 and OK starts at 386 whether or not the mode key fills the gap between them.
  struct Want {
    int kind;
    char ch;
    int x, y, w;
  } const want[] = {
      {KIVO_IME_KEY_CHAR, '1', 2, 470, 44},   {KIVO_IME_KEY_CHAR, '0', 434, 470, 44},
      {KIVO_IME_KEY_CHAR, 'q', 2, 518, 44},   {KIVO_IME_KEY_CHAR, 'p', 434, 518, 44},
      {KIVO_IME_KEY_CHAR, 'a', 2, 566, 44},   {KIVO_IME_KEY_CHAR, 'l', 386, 566, 44},
      {KIVO_IME_KEY_SHIFT, 0, 434, 566, 44},  {KIVO_IME_KEY_CHAR, 'z', 2, 614, 44},
      {KIVO_IME_KEY_CHAR, 'm', 290, 614, 44}, {KIVO_IME_KEY_BACKSPACE, 0, 338, 614, 144},
      {KIVO_IME_KEY_CANCEL, 0, 2, 662, 44},   {KIVO_IME_KEY_SPACE, 0, 50, 662, 288},
      {KIVO_IME_KEY_OK, 0, 386, 662, 92},
  };
  for (const Want& w : want) {
    const kivo_ime_key* k = find_key(w.kind, w.ch);
    ASSERT_NE(k, nullptr) << w.ch;
    EXPECT_EQ(k->x, w.x) << w.kind << " " << w.ch;
    EXPECT_EQ(k->y, w.y) << w.kind << " " << w.ch;
    EXPECT_EQ(k->w, w.w) << w.kind << " " << w.ch;
    EXPECT_EQ(k->h, 36);
  }
}

TEST_F(Ime, SymbolLayoutHasTheFixedKeys) {
  req.kb_mode = 7;  // any non-zero mode
  kivo_ui_text_input_async(&req);
  ASSERT_EQ(ime_key_count(), 22);
  EXPECT_EQ(find_key(KIVO_IME_KEY_CHAR, '-')->x, 50);
  // Seven columns of 48 to the right of x 50, which is 386.
  EXPECT_EQ(find_key(KIVO_IME_KEY_CHAR, '=')->x, 50 + 48 * 7);
  EXPECT_EQ(find_key(KIVO_IME_KEY_CHAR, '=')->y, 518);
  EXPECT_EQ(find_key(KIVO_IME_KEY_SPACE)->w, 336);
  EXPECT_EQ(find_key(KIVO_IME_KEY_BACKSPACE)->x, 386);
  EXPECT_EQ(find_key(KIVO_IME_KEY_OK)->x, 194);
  EXPECT_EQ(find_key(KIVO_IME_KEY_OK)->y, 614);
  EXPECT_EQ(find_key(KIVO_IME_KEY_CHAR, 'q'), nullptr);
}

TEST_F(Ime, ShiftIsALockAndEditsReportTheWholeText) {
  Changes ch;
  req.on_change = Changes::cb;
  req.user = &ch;
  kivo_ui_text_input_async(&req);
  press(KIVO_IME_KEY_SHIFT);
  type("qw");
  EXPECT_STREQ(kivo_ime_text(), "QW");
  EXPECT_EQ(ime_shift(), 1);
  press(KIVO_IME_KEY_SHIFT);
  type("e 1");
  EXPECT_STREQ(kivo_ime_text(), "QWe 1");
  // The five calls are q, w, e, space and 1.
  EXPECT_EQ(ch.calls, 5);  // shift presses report nothing
  EXPECT_EQ(ch.last, "QWe 1");
  press(KIVO_IME_KEY_BACKSPACE);
  EXPECT_STREQ(kivo_ime_text(), "QWe ");
  EXPECT_EQ(ch.last, "QWe ");
}

TEST_F(Ime, BackspaceOnEmptyTextCallsNothing) {
  Changes ch;
  req.on_change = Changes::cb;
  req.user = &ch;
  kivo_ui_text_input_async(&req);
  // press() still expects the tap to be consumed; only the callback stays silent.
  press(KIVO_IME_KEY_BACKSPACE);
  EXPECT_EQ(ch.calls, 0);
  EXPECT_STREQ(kivo_ime_text(), "");
}

// Characters that can be typed for a given max_len; a limit above the
// 256-byte buffers once let the text run past them.
TEST_F(Ime, LimitTable) {
  // A positive max_len includes the terminator, so 5 allows 4 characters and 1 allows none. Zero
  // and negative values give 254, and anything above 256 is held to 255.
  struct Case {
    int max_len, typeable;
  } const cases[] = {{5, 4}, {1, 0}, {0, 254}, {-3, 254}, {256, 255}, {1000, 255}};
  for (const Case& c : cases) {
    Changes ch;
    // The previous round committed its text into req.text, which would otherwise become this
    // round's initial text.
    req = kivo_text_input_t{};
    req.max_len = c.max_len;
    req.on_change = Changes::cb;
    req.user = &ch;
    kivo_ui_text_input_async(&req);
    // 300 presses overrun even the largest limit, 255, so every case reaches its full state.
    for (int i = 0; i < 300; ++i) press(KIVO_IME_KEY_CHAR, 'a');
    EXPECT_EQ(static_cast<int>(strlen(kivo_ime_text())), c.typeable) << "max_len " << c.max_len;
    EXPECT_EQ(ch.calls, c.typeable) << "max_len " << c.max_len;  // a full text reports nothing
    // Closing with 1 commits the text even though OK was never pressed.
    kivo_ime_close(1);
    EXPECT_EQ(static_cast<int>(strlen(req.text)), c.typeable) << "max_len " << c.max_len;
  }
}

TEST_F(Ime, InitialTextIsEditedAndCommittedOnlyWithCommit) {
  strcpy(req.text, "ab");
  kivo_ui_text_input_async(&req);
  EXPECT_STREQ(kivo_ime_text(), "ab");
  type("c");
  kivo_ime_close(0);
  EXPECT_STREQ(req.text, "ab");
  // Reopening starts again from req.text, still "ab", so one more "c" gives "abc" and not "abcc".
  kivo_ui_text_input_async(&req);
  type("c");
  press(KIVO_IME_KEY_OK);
  EXPECT_EQ(kivo_ime_active(), 0);  // finished, still open until closed
  kivo_ime_close(1);
  EXPECT_STREQ(req.text, "abc");
}

TEST_F(Ime, InitialTextWithoutTerminatorIsCut) {
  // Fills the whole record and leaves no terminator; the keyboard must stop at 255 characters to
  // keep room for its own.
  memset(req.text, 'x', sizeof req.text);
  kivo_ui_text_input_async(&req);
  EXPECT_EQ(strlen(kivo_ime_text()), 255u);
}

TEST_F(Ime, TapRouting) {
  EXPECT_EQ(kivo_ime_handle_tap(100, 500), 0);  // nothing open: not consumed
  strcpy(req.text, "hi");
  kivo_ui_text_input_async(&req);
  EXPECT_EQ(kivo_ime_active(), 1);
  // The OK key spans x 386 to 478 and y 662 to 698, so this point lies just outside it.
  EXPECT_EQ(kivo_ime_handle_tap(479, 700), 1);  // no key there: consumed, no effect
  EXPECT_EQ(kivo_ime_active(), 1);
  EXPECT_STREQ(kivo_ime_text(), "hi");
  EXPECT_EQ(kivo_ime_handle_tap(100, 300), 1);  // above the keyboard: cancel
  EXPECT_EQ(kivo_ime_active(), 0);
  EXPECT_EQ(kivo_ime_handle_tap(100, 500), 0);  // finished: no longer consumed
}

TEST_F(Ime, CoveredRowsComeBackExactly) {
  std::vector<uint8_t> before = modal_test::snapshot();
  kivo_ui_text_input_async(&req);
  kivo_ime_draw();
  const kivo_palette_t* pal = kivo_theme_get();
  // These two pixels prove that the keyboard was painted; without them the comparison after
  // closing could pass with nothing drawn.
  EXPECT_EQ(kivo_test::pixel(240, 421), kivo_test::stored(pal->surface_container_high));
  EXPECT_EQ(kivo_test::pixel(1, 715), kivo_test::stored(pal->surface_container_highest));
  kivo_ime_close(0);
  EXPECT_TRUE(modal_test::snapshot() == before);
  // Closed: drawing does nothing.
  kivo_ime_draw();
  EXPECT_TRUE(modal_test::snapshot() == before);
}

TEST_F(Ime, ShortScreensSaveOnlyTheRowsThatExist) {
  struct Case {
    // At height 700 the row 715 checked in the test above does not exist, and at 420 row 421 is
    // missing as well.
    int h;
  } const cases[] = {{700}, {420}};
  for (const Case& c : cases) {
    modal_test::open_screen(480, c.h);
    // Taken again for each height, because the screen was just reopened at another size.
    std::vector<uint8_t> before = modal_test::snapshot();
    kivo_ui_text_input_async(&req);
    kivo_ime_draw();
    kivo_ime_close(0);
    EXPECT_TRUE(modal_test::snapshot() == before) << "height " << c.h;
  }
}

TEST_F(Ime, BlockingInputReturnsOneWithTheTypedText) {
  strcpy(req.text, "x");
  // Key centres of the letter layout: h, i, OK.
  Feeder feed({wait_ime(),
               {modal_test::Step::kSwipe, KIVO_SWIPE_BACK, 90},
               tap(264, 584),
               tap(362, 536),
               tap(432, 680)},
              nullptr, 0);
  std::vector<uint8_t> before = modal_test::snapshot();
  int r = kivo_ui_text_input(&req);
  EXPECT_TRUE(feed.finish());
  EXPECT_EQ(r, 1);
  EXPECT_STREQ(req.text, "xhi");
  EXPECT_EQ(kivo_ime_active(), 0);
  EXPECT_TRUE(modal_test::snapshot() == before);
}

// The keyboard's loop used to pop on after OK within the same pass, so a
// touch right after the answer never reached the application.
TEST_F(Ime, BlockingInputLeavesWhatFollowsItsAnswerQueued) {
  strcpy(req.text, "x");
  // Typing h queues OK and a touch behind it while the loop is popping.
  req.on_change = [](const char*, void*) {
    kivo_input_inject(KIVO_EV_TAP, 432, 680);
    kivo_input_inject(KIVO_EV_TOUCH_DOWN, 10, 20);
  };
  Feeder feed({wait_ime(), tap(264, 584)}, nullptr, 0);
  EXPECT_EQ(kivo_ui_text_input(&req), 1);
  EXPECT_TRUE(feed.finish());
  EXPECT_STREQ(req.text, "xh");
  kivo_input_event_t ev{};
  // The OK tap was used up by the keyboard, so the touch must be the first event left, and the
  // only one.
  ASSERT_EQ(kivo_input_pop(&ev), 1);
  EXPECT_EQ(ev.type, KIVO_EV_TOUCH_DOWN);
  EXPECT_EQ(ev.a, 10);
  EXPECT_EQ(ev.b, 20);
  EXPECT_EQ(kivo_input_pop(&ev), 0);
}

TEST_F(Ime, BlockingInputCancelledByATapAboveLeavesTheText) {
  strcpy(req.text, "keep");
  // The letter h is typed first, so the unchanged "keep" shows that cancelling drops a real edit.
  Feeder feed({wait_ime(), tap(264, 584), tap(100, 300)}, nullptr, 0);
  int r = kivo_ui_text_input(&req);
  EXPECT_TRUE(feed.finish());
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(req.text, "keep");
  // No feeder is running here, so a null request has to return 0 at once instead of waiting for
  // input.
  EXPECT_EQ(kivo_ui_text_input(nullptr), 0);
}

}  // namespace
