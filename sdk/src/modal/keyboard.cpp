// On-screen keyboard and text input. One entry at a time: opening saves the
// back-buffer rows the keyboard covers (420 to the bottom), builds the letter
// or digit/symbol key table, and turns taps into edits reported through the
// request's on_change; closing puts the rows back and, on commit, copies the
// text into the caller's record. The blocking form runs its own loop on the
// input queue; the asynchronous form is drawn and fed taps by kivo_ui_run.
// A requested exit ends the blocking form at once as a cancel; before
// kivo_ui_init it returns cancel at once.
// Calls: the back buffer, flush and primitives, text, the palette, the input
// queue, the exit flag, kivo_ui_feed_tick, kivo_ui_idle, kivo_ui_activity_ping
// and the log. Reads no files.
//
// Sections: State; Key table; Editing; Covered pixels; Drawing;
// Module-internal; Public.
#include <linux/input-event-codes.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "kivo_ui.h"
#include "modal/internal.h"

using namespace kivo::modal;

namespace {

// ---- state -----------------------------------------------------------------

constexpr int kMaxKeys = 96;
constexpr int kTop = KIVO_IME_TOP;  // first covered row
constexpr int kBufSize = KIVO_TEXT_INPUT_MAX;
constexpr int kDefaultLimit = 255;  // max_len 0 or negative
constexpr int kKeyH = 36;
constexpr int kLabelSize = 20;
constexpr int kRowY[] = {470, 518, 566, 614, 662};
constexpr int kTextX = 14;
constexpr int kTextRight = 466;  // the text line's right edge
constexpr int kCandMax = 16;     // candidates shown on one page
constexpr int kCandBytes = 4 * kPinyinMaxLetters + 1;
constexpr int kPageMax = 64;  // pages a user can step back through

using ime_key = kivo_ime_key;

ime_key g_keys[kMaxKeys];
int g_nkeys = 0;
// Read by kivo_ime_active, which tests and bridges may poll from another
// thread; published only after the queue was drained for the new entry.
std::atomic<int> g_ime_active{0};
std::atomic<int> g_ime_done{0};
int g_ime_result = 0;
int g_shift = 0;
int g_maxlen = kDefaultLimit;
kivo_text_input_t g_ime_ctx;              // copy of the request
kivo_text_input_t* g_ime_orig = nullptr;  // the caller's record
char g_ime_buf[kBufSize];                 // the text being edited

// Pinyin: the letters being composed, the candidates they give, and which
// page of them the bar shows.
int g_layout = KIVO_KB_LETTERS;    // layout of the open entry
bool g_pinyin = false;             // the open entry types pinyin
bool g_pinyin_remembered = false;  // the mode the last 中/EN tap chose
char g_comp[kPinyinMaxLetters + 1];
int g_comp_len = 0;
int g_ncand = 0;             // candidates for g_comp
int g_page_first[kPageMax];  // first candidate of each page seen
int g_page = 0;
char g_cand_text[kCandMax][kCandBytes];  // texts of the page's candidates
// The choices made so far for one run of letters, which the user
// dictionary learns as one phrase once they have used all the letters.
constexpr int kChainMax = 8;
char g_chain_letters[kPinyinMaxLetters + 1];
char g_chain_parts[kChainMax][kCandBytes];
int g_chain_n = 0;

// Full-width punctuation on the candidate row while nothing is composed.
constexpr const char* kPunct[] = {"，", "。", "？", "！", "、", "：", "；", "“", "”", "…"};

uint8_t* g_ime_cap = nullptr;  // saved rows kTop.. of the back buffer
int g_ime_cap_pitch = 0;
int g_ime_cap_rows = 0;
bool g_ime_cap_valid = false;  // this entry has a saved copy

// ---- key table -----------------------------------------------------------------

void add_key(int x, int y, int w, int kind, char ch, const char* str = nullptr, int cand = -1) {
  if (g_nkeys >= kMaxKeys) return;
  g_keys[g_nkeys++] = ime_key{x, y, w, kKeyH, kind, ch, str, cand};
}

// n keys 44 wide on a 48-px pitch, centred for a 480-px row.
void add_ch_row(const char* chars, int y) {
  int n = static_cast<int>(strlen(chars));
  int x0 = (484 - 48 * n) / 2;
  for (int i = 0; i < n; ++i) add_key(x0 + 48 * i, y, 44, KIVO_IME_KEY_CHAR, chars[i]);
}

// Characters from x 2 on the 48-px pitch, not centred.
void add_left_row(const char* chars, int y) {
  for (int i = 0; chars[i]; ++i) add_key(2 + 48 * i, y, 44, KIVO_IME_KEY_CHAR, chars[i]);
}

// The candidate row of pinyin mode: the page of candidates that fits, with
// arrows to page, or the full-width punctuation while nothing is composed.
void add_candidate_row() {
  const int y = kRowY[0];
  if (g_comp_len == 0) {
    for (int i = 0; i < 10; ++i) add_key(2 + 48 * i, y, 44, KIVO_IME_KEY_CHAR, 0, kPunct[i]);
    return;
  }
  const int first = g_page_first[g_page];
  int x = 2;
  if (g_page > 0) {
    add_key(x, y, 44, KIVO_IME_KEY_PREV, 0, "<");
    x += 48;
  }
  const int size = kLabelSize;
  int shown = 0;
  for (int i = first; i < g_ncand && shown < kCandMax; ++i) {
    char* text = g_cand_text[shown];
    if (pinyin_candidate(i, text, kCandBytes) < 0) break;
    int w = kivo_ui_text_width(text, size) + 20;
    if (w < 44) w = 44;
    // Room for the next-page arrow unless this is the last candidate.
    const int limit = i + 1 < g_ncand ? 434 : 478;
    if (x + w > limit) {
      if (shown > 0) break;
      w = limit - x;  // a candidate wider than the row takes what there is
    }
    add_key(x, y, w, KIVO_IME_KEY_CANDIDATE, 0, text, i);
    x += w + 4;
    ++shown;
  }
  if (first + shown < g_ncand) add_key(434, y, 44, KIVO_IME_KEY_NEXT, 0, ">");
}

void build_layout() {
  g_nkeys = 0;
  if (g_layout == KIVO_KB_LETTERS) {
    if (g_pinyin)
      add_candidate_row();
    else
      add_ch_row("1234567890", kRowY[0]);
    add_ch_row("qwertyuiop", kRowY[1]);
    add_left_row("asdfghjkl", kRowY[2]);
    add_key(434, kRowY[2], 44, KIVO_IME_KEY_SHIFT, 0);
    add_left_row("zxcvbnm", kRowY[3]);
    add_key(338, kRowY[3], 144, KIVO_IME_KEY_BACKSPACE, 0);
    add_key(2, kRowY[4], 44, KIVO_IME_KEY_CANCEL, 0);
    add_key(50, kRowY[4], 288, KIVO_IME_KEY_SPACE, 0);
    if (pinyin_available()) add_key(340, kRowY[4], 44, KIVO_IME_KEY_MODE, 0, g_pinyin ? "中" : "EN");
    add_key(386, kRowY[4], 92, KIVO_IME_KEY_OK, 0);
  } else {
    add_ch_row("1234567890", kRowY[0]);
    add_ch_row("-/.:*#+=", kRowY[1]);
    add_key(2, kRowY[2], 44, KIVO_IME_KEY_CANCEL, 0);
    add_key(50, kRowY[2], 336, KIVO_IME_KEY_SPACE, 0);
    add_key(386, kRowY[2], 92, KIVO_IME_KEY_BACKSPACE, 0);
    add_key(194, kRowY[3], 92, KIVO_IME_KEY_OK, 0);
  }
}

// ---- editing -------------------------------------------------------------------

void changed() {
  if (g_ime_ctx.on_change) g_ime_ctx.on_change(g_ime_buf, g_ime_ctx.user);
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the longest prefix of s[0..n) that ends on a character boundary.
size_t whole_chars(const char* s, size_t n) {
  size_t cut = n;
  // Step back over a character whose bytes do not all fit.
  while (cut > 0 && is_continuation(static_cast<unsigned char>(s[cut]))) --cut;
  return cut;
}

// Appends n bytes (whole characters) when they all fit under the limit.
bool append(const char* s, size_t n) {
  size_t len = strlen(g_ime_buf);
  if (len + n > static_cast<size_t>(g_maxlen - 1)) return false;
  memcpy(g_ime_buf + len, s, n);
  g_ime_buf[len + n] = '\0';
  changed();
  return true;
}

void append(char c) { append(&c, 1); }

// Removes the last character (all of its bytes).
void backspace() {
  size_t len = strlen(g_ime_buf);
  if (len == 0) return;
  size_t cut = len - 1;
  for (int k = 0; k < 3 && cut > 0 && is_continuation(static_cast<unsigned char>(g_ime_buf[cut])); ++k)
    --cut;
  g_ime_buf[cut] = '\0';
  changed();
}

void search_composing() {
  g_ncand = pinyin_search(std::string_view(g_comp, static_cast<size_t>(g_comp_len)));
  g_page = 0;
  g_page_first[0] = 0;
  build_layout();
}

void set_composing(const char* s, int n) {
  if (n > kPinyinMaxLetters) n = kPinyinMaxLetters;
  memmove(g_comp, s, static_cast<size_t>(n));
  g_comp_len = n;
  g_comp[n] = '\0';
  search_composing();
}

// The composed letters go into the text as they are.
void commit_letters() {
  g_chain_n = 0;
  if (g_comp_len == 0) return;
  append(g_comp, static_cast<size_t>(g_comp_len));
  set_composing("", 0);
}

// Inserts candidate i and keeps composing the letters it did not use.
void choose(int i) {
  char text[kCandBytes];
  int chars = pinyin_candidate(i, text, sizeof text);
  if (chars <= 0) return;
  int used = pinyin_consumed(chars);
  if (used <= 0 || used > g_comp_len) used = g_comp_len;
  if (!append(text, strlen(text))) return;  // over the limit: nothing changes
  if (g_chain_n == 0) memcpy(g_chain_letters, g_comp, sizeof g_comp);
  if (g_chain_n < kChainMax) memcpy(g_chain_parts[g_chain_n++], text, sizeof text);
  const bool done = used == g_comp_len;
  if (done && g_chain_n == 1) pinyin_learn(i);
  set_composing(g_comp + used, g_comp_len - used);
  if (!done) return;
  if (g_chain_n > 1 && g_chain_n < kChainMax) {
    std::string_view parts[kChainMax];
    for (int k = 0; k < g_chain_n; ++k) parts[k] = g_chain_parts[k];
    pinyin_learn_phrase(g_chain_letters, std::span(parts, static_cast<size_t>(g_chain_n)));
  }
  g_chain_n = 0;
}

void set_mode(bool pinyin) {
  if (!pinyin) commit_letters();
  g_pinyin = pinyin && pinyin_available();
  g_pinyin_remembered = g_pinyin;
  set_composing("", 0);
}

void pinyin_letter(char c) {
  if (g_comp_len >= kPinyinMaxLetters) return;  // the engine takes no more
  g_chain_n = 0;
  g_comp[g_comp_len++] = c;
  g_comp[g_comp_len] = '\0';
  search_composing();
}

void finish(int result) {
  g_ime_result = result;
  g_ime_done.store(1, std::memory_order_relaxed);
}

void apply_key(const ime_key& k) {
  switch (k.kind) {
  case KIVO_IME_KEY_CHAR: {
    if (k.str) {
      commit_letters();
      append(k.str, strlen(k.str));
      break;
    }
    char c = k.ch;
    if (g_pinyin && !g_shift && c >= 'a' && c <= 'z') {
      pinyin_letter(c);
      break;
    }
    if (g_shift && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    commit_letters();
    append(c);
    break;
  }
  case KIVO_IME_KEY_SHIFT: g_shift = !g_shift; break;
  case KIVO_IME_KEY_SPACE:
    if (g_comp_len > 0 && g_ncand > 0)
      choose(0);
    else if (g_comp_len > 0)
      commit_letters();
    else
      append(' ');
    break;
  case KIVO_IME_KEY_BACKSPACE:
    if (g_comp_len > 0) {
      g_chain_n = 0;
      set_composing(g_comp, g_comp_len - 1);
    } else
      backspace();
    break;
  case KIVO_IME_KEY_OK:
    if (g_comp_len > 0)
      commit_letters();  // a first OK keeps the letters, a second one answers
    else
      finish(1);
    break;
  case KIVO_IME_KEY_CANCEL: finish(0); break;
  case KIVO_IME_KEY_MODE: set_mode(!g_pinyin); break;
  case KIVO_IME_KEY_CANDIDATE: choose(k.cand); break;
  case KIVO_IME_KEY_NEXT: {
    int shown = 0;
    for (int i = 0; i < g_nkeys; ++i) shown += g_keys[i].kind == KIVO_IME_KEY_CANDIDATE;
    if (g_page + 1 < kPageMax && shown > 0) {
      g_page_first[g_page + 1] = g_page_first[g_page] + shown;
      ++g_page;
      build_layout();
    }
    break;
  }
  case KIVO_IME_KEY_PREV:
    if (g_page > 0) {
      --g_page;
      build_layout();
    }
    break;
  default: break;
  }
}

// Copies at most 255 bytes of src (which need not be terminated) into a
// 256-byte buffer, always terminated and never ending inside a character.
void copy_text(char* dst, const char* src) {
  size_t n = strnlen(src, kBufSize - 1);
  if (n == kBufSize - 1) n = whole_chars(src, n);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// ---- covered pixels ------------------------------------------------------------

void save_rows() {
  g_ime_cap_valid = false;
  uint8_t* buf = kivo_ui_back_buf();
  int pitch = kivo_ui_back_buf_pitch();
  int h = kivo_ui_height();
  if (!buf || pitch <= 0 || h <= kTop) return;
  int rows = h - kTop;
  if (!g_ime_cap || pitch != g_ime_cap_pitch || rows != g_ime_cap_rows) {
    free(g_ime_cap);
    g_ime_cap = static_cast<uint8_t*>(malloc(static_cast<size_t>(pitch) * rows));
    g_ime_cap_pitch = g_ime_cap ? pitch : 0;
    g_ime_cap_rows = g_ime_cap ? rows : 0;
    if (!g_ime_cap) return;
  }
  memcpy(g_ime_cap, buf + static_cast<size_t>(pitch) * kTop, static_cast<size_t>(pitch) * rows);
  g_ime_cap_valid = true;
}

void restore_rows() {
  if (!g_ime_cap_valid) return;
  g_ime_cap_valid = false;
  uint8_t* buf = kivo_ui_back_buf();
  // The surface may have been re-created meanwhile; copy only into the
  // geometry the rows were taken from.
  if (!buf || kivo_ui_back_buf_pitch() != g_ime_cap_pitch || kivo_ui_height() - kTop != g_ime_cap_rows)
    return;
  memcpy(buf + static_cast<size_t>(g_ime_cap_pitch) * kTop, g_ime_cap,
         static_cast<size_t>(g_ime_cap_pitch) * g_ime_cap_rows);
  kivo_gfx_mark_dirty(0, kTop, kivo_ui_width(), g_ime_cap_rows);
  kivo_ui_flush();
}

// ---- drawing ---------------------------------------------------------------------

void draw_key(const ime_key& k, const kivo_palette_t* pal) {
  uint32_t bg = pal->primary_container, fg = pal->on_primary_container;
  char label[2] = {0, 0};
  const char* text = k.str ? k.str : label;
  int size = kLabelSize;
  switch (k.kind) {
  case KIVO_IME_KEY_CHAR: {
    bg = pal->surface_container_low;
    fg = pal->on_surface;
    char c = k.ch;
    if (c >= 'a' && c <= 'z' && g_shift) c = static_cast<char>(c - 'a' + 'A');
    label[0] = c;
    break;
  }
  case KIVO_IME_KEY_SHIFT: text = "^"; break;
  case KIVO_IME_KEY_SPACE:
    text = "SPACE";
    size = static_cast<int>(pal->body_size);
    break;
  case KIVO_IME_KEY_BACKSPACE: text = "<"; break;
  case KIVO_IME_KEY_OK:
    text = "OK";
    bg = pal->primary;
    fg = pal->on_primary;
    break;
  case KIVO_IME_KEY_CANCEL: text = "X"; break;
  case KIVO_IME_KEY_MODE: size = static_cast<int>(pal->body_size); break;
  case KIVO_IME_KEY_CANDIDATE:
    bg = pal->surface_container_low;
    fg = k.cand == g_page_first[g_page] ? pal->primary : pal->on_surface;
    break;
  default: break;
  }
  kivo_gfx_fill_round(k.x, k.y, k.w, k.h, 8, bg);
  kivo_ui_text_center(k.x + k.w / 2, k.y + (k.h - kivo_ui_text_height(kLabelSize)) / 2, text, size, fg);
}

// The text line: the text, the letters being composed and the cursor; when
// they are wider than the line its start scrolls out of view.
void draw_text_line(const kivo_palette_t* pal) {
  const int size = static_cast<int>(pal->body_size);
  const int y = 429;
  const int comp_w = g_comp_len ? kivo_ui_text_width(g_comp, size) : 0;
  const int cursor_w = kivo_ui_text_width("_", size);
  const char* shown = g_ime_buf;
  const int room = kTextRight - kTextX - comp_w - cursor_w;
  while (*shown && kivo_ui_text_width(shown, size) > room) {
    ++shown;
    while (is_continuation(static_cast<unsigned char>(*shown))) ++shown;
  }
  if (!g_comp_len) {  // one string, as the line has always been drawn
    char line[kBufSize + 2];
    size_t n = strlen(shown);
    memcpy(line, shown, n);
    line[n] = '_';
    line[n + 1] = '\0';
    kivo_ui_text(kTextX, y, line, size, pal->on_surface);
    return;
  }
  kivo_ui_text(kTextX, y, shown, size, pal->on_surface);
  int x = kTextX + kivo_ui_text_width(shown, size);
  {
    kivo_ui_text(x, y, g_comp, size, pal->primary);
    kivo_ui_fill_rect(x, y + kivo_ui_text_height(size), comp_w, 1, pal->primary);
    x += comp_w;
  }
  kivo_ui_text(x, y, "_", size, pal->on_surface);
}

}  // namespace

// ---- module-internal ---------------------------------------------------------

namespace kivo::modal {

int ime_key_count() { return g_nkeys; }

const kivo_ime_key* ime_key_at(int i) { return i >= 0 && i < g_nkeys ? &g_keys[i] : nullptr; }

int ime_limit() { return g_maxlen; }

int ime_shift() { return g_shift; }

int ime_pinyin_mode() { return g_pinyin ? 1 : 0; }

const char* ime_composing() { return g_comp; }

void ime_reset_mode() { g_pinyin_remembered = false; }

}  // namespace kivo::modal

extern "C" {

// ---- public ------------------------------------------------------------------------

void kivo_ui_text_input_async(kivo_text_input_t* req) {
  if (!req) return;
  g_ime_orig = req;
  g_ime_ctx = *req;
  copy_text(g_ime_buf, req->text);
  g_maxlen = req->max_len > 0 ? req->max_len : kDefaultLimit;
  // The edit buffer holds 256 bytes: a larger limit would let the text run
  // past it, so anything above 256 acts as 256.
  if (g_maxlen > kBufSize) g_maxlen = kBufSize;
  g_shift = 0;
  g_ime_result = 0;
  g_ime_done.store(0, std::memory_order_relaxed);
  // Symbols are any mode but letters and pinyin, as before pinyin existed.
  g_layout = req->kb_mode == KIVO_KB_LETTERS || req->kb_mode == KIVO_KB_PINYIN ? KIVO_KB_LETTERS
                                                                               : KIVO_KB_SYMBOLS;
  g_pinyin = g_layout == KIVO_KB_LETTERS && (req->kb_mode == KIVO_KB_PINYIN || g_pinyin_remembered) &&
             pinyin_available();
  g_comp_len = 0;
  g_comp[0] = '\0';
  g_chain_n = 0;
  g_ncand = 0;
  g_page = 0;
  g_page_first[0] = 0;
  build_layout();
  save_rows();
  kivo_input_start();
  kivo_input_drain();
  g_ime_active.store(1, std::memory_order_release);
}

int kivo_ime_active(void) {
  return g_ime_active.load(std::memory_order_acquire) && !g_ime_done.load(std::memory_order_relaxed) ? 1
                                                                                                     : 0;
}

void kivo_ime_draw(void) {
  if (!g_ime_active.load(std::memory_order_relaxed)) return;
  const kivo_palette_t* pal = kivo_theme_get();
  kivo_ui_fill_rect(0, kTop, 480, 300, pal->surface_container_highest);
  kivo_ui_fill_rect(0, kTop, 480, 42, pal->surface_container_high);
  draw_text_line(pal);
  for (int i = 0; i < g_nkeys; ++i) draw_key(g_keys[i], pal);
}

int kivo_ime_handle_tap(int x, int y) {
  if (!kivo_ime_active()) return 0;
  if (y < kTop) {
    g_ime_result = 0;
    g_ime_done.store(1, std::memory_order_relaxed);
    return 1;
  }
  for (int i = 0; i < g_nkeys; ++i) {
    const ime_key& k = g_keys[i];
    if (x >= k.x && x < k.x + k.w && y >= k.y && y < k.y + k.h) {
      apply_key(k);
      break;
    }
  }
  return 1;
}

int kivo_ime_handle_key(int code, int value) {
  if (!kivo_ime_active()) return 0;
  if (value == 0) return 1;  // releases are the keyboard's too, and do nothing
  if (code >= KEY_1 && code <= KEY_9 && g_pinyin && g_comp_len > 0) {
    // Digits pick the page's candidates, as on a desktop.
    int nth = code - KEY_1;
    for (int i = 0; i < g_nkeys; ++i)
      if (g_keys[i].kind == KIVO_IME_KEY_CANDIDATE && nth-- == 0) {
        apply_key(g_keys[i]);
        break;
      }
    return 1;
  }
  static constexpr char kLetterRow1[] = "qwertyuiop", kLetterRow2[] = "asdfghjkl",
                        kLetterRow3[] = "zxcvbnm";
  char c = 0;
  if (code >= KEY_Q && code <= KEY_P)
    c = kLetterRow1[code - KEY_Q];
  else if (code >= KEY_A && code <= KEY_L)
    c = kLetterRow2[code - KEY_A];
  else if (code >= KEY_Z && code <= KEY_M)
    c = kLetterRow3[code - KEY_Z];
  else if (code >= KEY_1 && code <= KEY_9)
    c = static_cast<char>('1' + (code - KEY_1));
  else if (code == KEY_0)
    c = '0';
  int kind = KIVO_IME_KEY_CHAR;
  switch (code) {
  case KEY_SPACE: kind = KIVO_IME_KEY_SPACE; break;
  case KEY_BACKSPACE: kind = KIVO_IME_KEY_BACKSPACE; break;
  case KEY_ENTER: kind = KIVO_IME_KEY_OK; break;
  case KEY_ESC: kind = KIVO_IME_KEY_CANCEL; break;
  default:
    if (!c) return 1;
  }
  ime_key k{0, 0, 0, 0, kind, c, nullptr, -1};
  apply_key(k);
  return 1;
}

const char* kivo_ime_text(void) { return g_ime_buf; }

void kivo_ime_close(int commit) {
  if (!g_ime_active.load(std::memory_order_relaxed)) return;
  if (commit && g_ime_orig) copy_text(g_ime_orig->text, g_ime_buf);
  g_ime_active.store(0, std::memory_order_relaxed);
  g_ime_done.store(0, std::memory_order_relaxed);
  restore_rows();
}

int kivo_ui_text_input(kivo_text_input_t* req) {
  if (!req) return 0;
  if (!kivo_ui_back_buf()) {
    static bool told = false;
    if (!told)
      kivo_log(KIVO_LOG_WARN,
               "kivo_ui_text_input called before kivo_ui_init: nothing to draw on, returning cancel");
    told = true;
    return 0;
  }
  kivo_ui_text_input_async(req);
  while (kivo_ime_active()) {
    if (kivo_ui_exit_requested()) {
      g_ime_result = 0;
      break;
    }
    kivo_gfx_flush_hold(1);
    kivo_input_event_t ev;
    // Stop at the answer: what follows it is the application's.
    while (kivo_ime_active() && kivo_input_pop(&ev)) {
      kivo_ui_activity_ping();
      if (ev.type == KIVO_EV_TAP)
        kivo_ime_handle_tap(ev.a, ev.b);
      else if (ev.type == KIVO_EV_KEY)
        kivo_ime_handle_key(ev.a, ev.b);
    }
    kivo_ui_feed_tick();
    kivo_gfx_flush_hold(0);
    kivo_ime_draw();
    kivo_ui_flush();
    kivo_ui_idle(16);
  }
  int result = g_ime_result;
  kivo_ime_close(result);
  kivo_ui_flush_wait();  // the restored rows reach the display before the caller goes on
  return result;
}

}  // extern "C"
