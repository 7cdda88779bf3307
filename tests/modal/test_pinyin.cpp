// Pinyin on the on-screen keyboard: composing and choosing candidates with
// the real engine and dictionary, UTF-8 editing, the limit, the 中/EN key,
// keys from a PC keyboard, and a damaged or missing dictionary.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "modal/internal.h"
#include "modal_support.h"

namespace {

using namespace kivo::modal;
using modal_test::Feeder;
using modal_test::tap;
using modal_test::wait_ime;

const kivo_ime_key* find_key(int kind, char ch = 0, const char* str = nullptr) {
  for (int i = 0; i < ime_key_count(); ++i) {
    const kivo_ime_key* k = ime_key_at(i);
    if (k->kind != kind) continue;
    if (str ? (k->str && std::string(k->str) == str) : (kind != KIVO_IME_KEY_CHAR || k->ch == ch))
      return k;
  }
  return nullptr;
}

// The n-th candidate key of the shown page (0 first).
const kivo_ime_key* candidate(int n) {
  for (int i = 0; i < ime_key_count(); ++i) {
    const kivo_ime_key* k = ime_key_at(i);
    if (k->kind == KIVO_IME_KEY_CANDIDATE && n-- == 0) return k;
  }
  return nullptr;
}

::testing::AssertionResult press(const kivo_ime_key* k) {
  if (!k) return ::testing::AssertionFailure() << "no such key";
  if (kivo_ime_handle_tap(k->x + k->w / 2, k->y + k->h / 2) != 1)
    return ::testing::AssertionFailure() << "tap not taken";
  return ::testing::AssertionSuccess();
}

// Plays a little key script: letters tap their keys, '#' space, '<'
// backspace, '@' the 中/EN key, '!' OK, '1'..'9' the page's candidates,
// ',' the full-width comma.
::testing::AssertionResult play(const char* script) {
  for (const char* p = script; *p; ++p) {
    const kivo_ime_key* k = nullptr;
    char c = *p;
    if (c >= 'a' && c <= 'z')
      k = find_key(KIVO_IME_KEY_CHAR, c);
    else if (c == '#')
      k = find_key(KIVO_IME_KEY_SPACE);
    else if (c == '<')
      k = find_key(KIVO_IME_KEY_BACKSPACE);
    else if (c == '@')
      k = find_key(KIVO_IME_KEY_MODE);
    else if (c == '!')
      k = find_key(KIVO_IME_KEY_OK);
    else if (c >= '1' && c <= '9')
      k = candidate(c - '1');
    else if (c == ',')
      k = find_key(KIVO_IME_KEY_CHAR, 0, "，");
    auto r = press(k);
    if (!r) return r << " for '" << c << "' at " << (p - script) << " of \"" << script << "\"";
  }
  return ::testing::AssertionSuccess();
}

// Taps on the letter keys of a word, by where the letter layout puts them.
void tap_word(std::vector<modal_test::Step>* steps, const char* word) {
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  for (; *word; ++word)
    for (int r = 0; r < 3; ++r)
      if (const char* at = strchr(rows[r], *word))
        steps->push_back(tap(2 + 48 * static_cast<int>(at - rows[r]) + 22, 518 + 48 * r + 18));
}
constexpr int kSpace[] = {194, 680}, kComma[] = {26, 488}, kOk[] = {432, 680};

class Pinyin : public ::testing::Test {
protected:
  void SetUp() override {
    unsetenv("KIVO_PINYIN_DICT");
    kivo::modal::pinyin_reset();
    ime_reset_mode();
    modal_test::open_screen();
    ASSERT_TRUE(kivo::modal::pinyin_available()) << "the pinyin engine's dictionary is missing: "
                                                    "run scripts/bootstrap";
    req.kb_mode = KIVO_KB_PINYIN;
  }
  void TearDown() override {
    kivo_ime_close(0);
    kivo_ui_shutdown();
    kivo::modal::pinyin_reset();
  }
  kivo_text_input_t req{};
};

TEST_F(Pinyin, ScriptsGiveTheirText) {
  struct Case {
    const char *initial, *script, *text, *composing;
  } const cases[] = {
      {"", "nihao#", "你好", ""},
      {"", "zhongguo1", "中国", ""},
      {"", "nihao2", "你", "hao"},  // a one-character candidate keeps the rest
      {"", "nihao21", "你好", ""},
      {"", "nihao<", "", "niha"},  // backspace edits the letters first
      {"你好", "<", "你", ""},     // then whole characters of the text
      {"a你", "<<", "", ""},
      {"", "nihao#,shijie#", "你好，世界", ""},
      {"", "@wifi@mima#", "wifi密码", ""},  // English, then pinyin again
      {"", "ni@", "ni", ""},                // leaving pinyin keeps the letters as typed
      {"", "abc!", "abc", ""},              // a first OK keeps the letters
  };
  for (const Case& c : cases) {
    ime_reset_mode();
    strcpy(req.text, c.initial);
    kivo_ui_text_input_async(&req);
    ASSERT_EQ(ime_pinyin_mode(), 1);
    EXPECT_TRUE(play(c.script));
    EXPECT_STREQ(kivo_ime_text(), c.text) << c.script;
    EXPECT_STREQ(ime_composing(), c.composing) << c.script;
    kivo_ime_close(0);
  }
}

TEST_F(Pinyin, ModeIsRememberedAndLettersStayWhereTheyWere) {
  req.kb_mode = KIVO_KB_LETTERS;
  kivo_ui_text_input_async(&req);
  EXPECT_EQ(ime_pinyin_mode(), 0);
  const kivo_ime_key* mode = find_key(KIVO_IME_KEY_MODE);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->x, 340);
  EXPECT_EQ(mode->y, 662);
  struct Pos {
    int kind;
    char ch;
    int x, y, w;
  } before[] = {{KIVO_IME_KEY_CHAR, 'q', 0, 0, 0}, {KIVO_IME_KEY_CHAR, 'm', 0, 0, 0},
                {KIVO_IME_KEY_SPACE, 0, 0, 0, 0},  {KIVO_IME_KEY_BACKSPACE, 0, 0, 0, 0},
                {KIVO_IME_KEY_CANCEL, 0, 0, 0, 0}, {KIVO_IME_KEY_OK, 0, 0, 0, 0}};
  for (Pos& p : before) {
    const kivo_ime_key* k = find_key(p.kind, p.ch);
    ASSERT_NE(k, nullptr);
    p.x = k->x, p.y = k->y, p.w = k->w;
  }
  ASSERT_TRUE(play("@nihao"));
  EXPECT_EQ(ime_pinyin_mode(), 1);
  for (const Pos& p : before) {
    const kivo_ime_key* k = find_key(p.kind, p.ch);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->x, p.x) << p.kind << p.ch;
    EXPECT_EQ(k->y, p.y) << p.kind << p.ch;
    EXPECT_EQ(k->w, p.w) << p.kind << p.ch;
  }
  kivo_ime_close(0);
  // The next letters entry opens in pinyin, until the key says otherwise.
  kivo_ui_text_input_async(&req);
  EXPECT_EQ(ime_pinyin_mode(), 1);
  ASSERT_TRUE(play("@"));
  kivo_ime_close(0);
  kivo_ui_text_input_async(&req);
  EXPECT_EQ(ime_pinyin_mode(), 0);
}

TEST_F(Pinyin, CandidatesPageForwardAndBack) {
  kivo_ui_text_input_async(&req);
  ASSERT_TRUE(play("shi"));
  const kivo_ime_key* first = candidate(0);
  ASSERT_NE(first, nullptr);
  std::string first_text = first->str;
  ASSERT_EQ(find_key(KIVO_IME_KEY_PREV), nullptr);
  ASSERT_TRUE(press(find_key(KIVO_IME_KEY_NEXT)));
  ASSERT_NE(candidate(0), nullptr);
  EXPECT_NE(candidate(0)->str, first_text);
  ASSERT_TRUE(press(find_key(KIVO_IME_KEY_PREV)));
  EXPECT_EQ(candidate(0)->str, first_text);
  // Every candidate key lies inside the row, clear of the arrow.
  for (int i = 0; candidate(i); ++i) EXPECT_LE(candidate(i)->x + candidate(i)->w, 434);
}

TEST_F(Pinyin, LimitCountsBytesAndNeverCutsACharacter) {
  req.max_len = 10;  // nine bytes: three hanzi
  kivo_ui_text_input_async(&req);
  ASSERT_TRUE(play("nihao#shijie#"));  // 你好 fits, 世界 would need 12 bytes
  EXPECT_STREQ(kivo_ime_text(), "你好");
  EXPECT_STREQ(ime_composing(), "shijie");
  ASSERT_TRUE(play("<<<1"));  // one more character, for "shi", fits
  EXPECT_EQ(strlen(kivo_ime_text()), 9u);
  EXPECT_EQ(strncmp(kivo_ime_text(), "你好", 6), 0);
  EXPECT_STREQ(ime_composing(), "");
  kivo_ime_close(0);

  // A 255-byte initial text that would end inside a character is cut before it.
  std::string text(253, 'a');
  text += "你";
  memcpy(req.text, text.data(), sizeof req.text);  // no terminator within the record
  req.max_len = 0;
  kivo_ui_text_input_async(&req);
  EXPECT_EQ(std::string(kivo_ime_text()), std::string(253, 'a'));
  ASSERT_TRUE(play("zhongguo#"));  // 6 more bytes do not fit under 255
  EXPECT_EQ(strlen(kivo_ime_text()), 253u);
}

TEST_F(Pinyin, OverlongLettersAreCut) {
  kivo_ui_text_input_async(&req);
  std::string many;
  for (int i = 0; i < 10; ++i) many += "zhuang";
  ASSERT_TRUE(play(many.c_str()));
  EXPECT_EQ(strlen(ime_composing()), static_cast<size_t>(kivo::modal::kPinyinMaxLetters));
  ASSERT_TRUE(play("#"));
  EXPECT_GT(strlen(kivo_ime_text()), 0u);
}

TEST_F(Pinyin, PcKeysTypeAndDigitsChoose) {
  kivo_ui_text_input_async(&req);
  for (int code : {KEY_N, KEY_I, KEY_H, KEY_A, KEY_O}) {
    EXPECT_EQ(kivo_ime_handle_key(code, 1), 1);
    EXPECT_EQ(kivo_ime_handle_key(code, 0), 1);
  }
  EXPECT_STREQ(ime_composing(), "nihao");
  kivo_ime_handle_key(KEY_2, 1);
  EXPECT_STREQ(kivo_ime_text(), "你");
  kivo_ime_handle_key(KEY_SPACE, 1);
  EXPECT_STREQ(kivo_ime_text(), "你好");
  kivo_ime_handle_key(KEY_BACKSPACE, 1);
  EXPECT_STREQ(kivo_ime_text(), "你");
  kivo_ime_handle_key(KEY_ENTER, 1);
  EXPECT_EQ(kivo_ime_active(), 0);  // finished with OK
}

// The user types 你好，世界 into a blocking entry through the input queue,
// as taps on the presented keyboard; the candidate bar reaches the display,
// and the covered rows come back when it closes.
TEST_F(Pinyin, BlockingEntryTypesChineseThroughTheQueue) {
  modal_test::open_device_screen();
  std::vector<uint8_t> before = modal_test::snapshot();
  std::vector<modal_test::Step> steps{wait_ime()};
  bool bar_presented = false;
  tap_word(&steps, "nihao");
  steps.push_back(modal_test::call([&] {
    // Wait until the loop has drawn and presented the bar for "nihao".
    for (int i = 0; i < 250 && std::string(ime_composing()) != "nihao"; ++i) usleep(2000);
    usleep(60000);
    const kivo_ime_key* c = candidate(0);
    bar_presented = c && modal_test::rows_not_presented(KIVO_IME_TOP) == 0;
  }));
  steps.push_back(tap(kSpace[0], kSpace[1]));  // the first candidate
  steps.push_back(tap(kComma[0], kComma[1]));
  tap_word(&steps, "shijie");
  steps.push_back(tap(kSpace[0], kSpace[1]));
  steps.push_back(tap(kOk[0], kOk[1]));
  Feeder feed(steps, nullptr, 0);
  int r = kivo_ui_text_input(&req);
  EXPECT_TRUE(feed.finish());
  EXPECT_EQ(r, 1);
  EXPECT_STREQ(req.text, "你好，世界");
  EXPECT_TRUE(bar_presented);
  EXPECT_TRUE(modal_test::snapshot() == before);
  EXPECT_EQ(modal_test::rows_not_presented(KIVO_IME_TOP), 0);
}

// The same words through an input dialog: its keyboard opens in pinyin,
// and the dialog's text is whole characters.
TEST_F(Pinyin, InputDialogTakesChinese) {
  strcpy(req.text, "");
  kivo_dialog_t* d = kivo_dialog_create(KIVO_DIALOG_INPUT, "名字");
  kivo_dialog_set_ime(d, &req);
  modal_dialog_box b = modal_dialog_layout(d);
  std::vector<modal_test::Step> steps{modal_test::wait_loops(1),
                                      tap(b.x + 36 + b.btn_w + 10, b.btn_top + 22), wait_ime()};
  tap_word(&steps, "nihao");
  steps.push_back(tap(kSpace[0], kSpace[1]));
  steps.push_back(tap(kComma[0], kComma[1]));
  tap_word(&steps, "shijie");
  steps.push_back(tap(kSpace[0], kSpace[1]));
  steps.push_back(tap(kOk[0], kOk[1]));
  Feeder feed(steps, modal_loops_entered, modal_loops_entered());
  kivo_dialog_show(d);
  EXPECT_EQ(kivo_dialog_result(d), 1);
  EXPECT_TRUE(feed.finish());
  EXPECT_STREQ(req.text, "你好，世界");
  kivo_dialog_free(d);
}

// The user dictionary in the data directory. The engine is opened once per
// test here: it cannot be opened twice in one process cleanly.
class PinyinLearning : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("KIVO_DATA_DIR", dir.path().c_str(), 1);
    unsetenv("KIVO_PINYIN_DICT");
    modal_test::open_screen();
  }
  void TearDown() override {
    kivo_ime_close(0);
    kivo_ui_shutdown();
    unsetenv("KIVO_DATA_DIR");
  }
  kivo_test::TempDir dir;
};

// A phrase built from several choices is written to the user dictionary.
TEST_F(PinyinLearning, BuiltPhrasesAreLearnt) {
  kivo_text_input_t req{};
  req.kb_mode = KIVO_KB_PINYIN;
  kivo_ui_text_input_async(&req);
  ASSERT_EQ(ime_pinyin_mode(), 1);
  ASSERT_TRUE(play("shijie"));
  const kivo_ime_key* shi = nullptr;
  for (int page = 0; page < 8 && !shi; ++page) {
    shi = find_key(KIVO_IME_KEY_CANDIDATE, 0, "是");
    if (!shi) {
      ASSERT_TRUE(press(find_key(KIVO_IME_KEY_NEXT)));
    }
  }
  ASSERT_TRUE(press(shi));
  EXPECT_STREQ(ime_composing(), "jie");
  ASSERT_TRUE(play("2"));  // not the engine's own first guess, which it does not learn
  EXPECT_STREQ(ime_composing(), "");
  kivo_ime_close(0);
  kivo::modal::pinyin_reset();
  EXPECT_GT(kivo_test::read_file(dir.file("pinyin_user.dat")).size(), 40u)
      << "the phrase was not written";
}

// A link planted at the user dictionary's name is not followed.
TEST_F(PinyinLearning, PlantedLinkIsRefused) {
  kivo_test::TempDir other;
  ASSERT_TRUE(kivo_test::write_file(other.file("precious"), "keep"));
  ASSERT_EQ(symlink(other.file("precious").c_str(), dir.file("pinyin_user.dat").c_str()), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(kivo::modal::pinyin_available());  // pinyin works, without learning
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("user dictionary"), std::string::npos) << log;
  kivo::modal::pinyin_reset();
  EXPECT_EQ(kivo_test::read_file(other.file("precious")), "keep");
}

class PinyinDictionary : public ::testing::Test {
protected:
  void TearDown() override {
    unsetenv("KIVO_PINYIN_DICT");
    kivo::modal::pinyin_reset();
    kivo_ime_close(0);
    kivo_ui_shutdown();
  }
};

// A damaged dictionary used to be the engine's to open: truncated it is
// refused, and with its tables scrambled the engine aborted the process.
TEST_F(PinyinDictionary, DamagedMissingOrPlantedTurnsPinyinOff) {
  kivo_test::TempDir dir;
  unsetenv("KIVO_PINYIN_DICT");
  kivo::modal::pinyin_reset();
  ASSERT_TRUE(kivo::modal::pinyin_available());
  // The real dictionary's path, as the engine found it.
  std::string real = KIVO_TEST_PINYIN_DICT;
  std::string bytes = kivo_test::read_file(real);
  ASSERT_GT(bytes.size(), 100000u);
  std::string scrambled = bytes;
  for (size_t i = 64; i < 4096; i += 7) scrambled[i] = static_cast<char>(scrambled[i] * 31 + 7);
  ASSERT_TRUE(kivo_test::write_file(dir.file("truncated.dat"), bytes.substr(0, bytes.size() / 2)));
  ASSERT_TRUE(kivo_test::write_file(dir.file("scrambled.dat"), scrambled));
  ASSERT_EQ(symlink(real.c_str(), dir.file("link.dat").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo.dat").c_str(), 0600), 0);
  for (const char* name : {"truncated.dat", "scrambled.dat", "link.dat", "fifo.dat", "missing.dat"}) {
    setenv("KIVO_PINYIN_DICT", dir.file(name).c_str(), 1);
    kivo::modal::pinyin_reset();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(kivo::modal::pinyin_available()) << name;
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("pinyin: input off"), std::string::npos) << name << ": " << log;
    // The keyboard then has no 中/EN key, and pinyin requests type letters.
    modal_test::open_screen();
    kivo_text_input_t req{};
    req.kb_mode = KIVO_KB_PINYIN;
    kivo_ui_text_input_async(&req);
    EXPECT_EQ(find_key(KIVO_IME_KEY_MODE), nullptr) << name;
    EXPECT_EQ(ime_key_count(), 41) << name;
    ASSERT_TRUE(play("ni"));
    EXPECT_STREQ(kivo_ime_text(), "ni");
    kivo_ime_close(0);
  }
}

}  // namespace
