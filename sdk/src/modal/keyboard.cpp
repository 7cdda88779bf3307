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
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kivo_ui.h"
#include "modal/internal.h"

using namespace kivo::modal;

namespace {

// ---- state -----------------------------------------------------------------

constexpr int kMaxKeys = 96;
constexpr int kTop = KIVO_IME_TOP;       // first covered row
constexpr int kBufSize = KIVO_TEXT_INPUT_MAX;
constexpr int kDefaultLimit = 255;       // max_len 0 or negative
constexpr int kKeyH = 36;
constexpr int kLabelSize = 20;
constexpr int kRowY[] = {470, 518, 566, 614, 662};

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
kivo_text_input_t g_ime_ctx;             // copy of the request
kivo_text_input_t *g_ime_orig = nullptr; // the caller's record
char g_ime_buf[kBufSize];                // the text being edited

uint8_t *g_ime_cap = nullptr;            // saved rows kTop.. of the back buffer
int g_ime_cap_pitch = 0;
int g_ime_cap_rows = 0;
bool g_ime_cap_valid = false;            // this entry has a saved copy

// ---- key table -----------------------------------------------------------------

void add_key(int x, int y, int w, int kind, char ch) {
  if (g_nkeys >= kMaxKeys) return;
  g_keys[g_nkeys++] = ime_key{x, y, w, kKeyH, kind, ch};
}

// n keys 44 wide on a 48-px pitch, centred for a 480-px row.
void add_ch_row(const char *chars, int y) {
  int n = static_cast<int>(strlen(chars));
  int x0 = (484 - 48 * n) / 2;
  for (int i = 0; i < n; ++i) add_key(x0 + 48 * i, y, 44, KIVO_IME_KEY_CHAR, chars[i]);
}

// Characters from x 2 on the 48-px pitch, not centred.
void add_left_row(const char *chars, int y) {
  for (int i = 0; chars[i]; ++i) add_key(2 + 48 * i, y, 44, KIVO_IME_KEY_CHAR, chars[i]);
}

void build_layout(int kb_mode) {
  g_nkeys = 0;
  add_ch_row("1234567890", kRowY[0]);
  if (kb_mode == KIVO_KB_LETTERS) {
    add_ch_row("qwertyuiop", kRowY[1]);
    add_left_row("asdfghjkl", kRowY[2]);
    add_key(434, kRowY[2], 44, KIVO_IME_KEY_SHIFT, 0);
    add_left_row("zxcvbnm", kRowY[3]);
    add_key(338, kRowY[3], 144, KIVO_IME_KEY_BACKSPACE, 0);
    add_key(2, kRowY[4], 44, KIVO_IME_KEY_CANCEL, 0);
    add_key(50, kRowY[4], 288, KIVO_IME_KEY_SPACE, 0);
    add_key(386, kRowY[4], 92, KIVO_IME_KEY_OK, 0);
  } else {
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

void append(char c) {
  size_t len = strlen(g_ime_buf);
  if (static_cast<int>(len) >= g_maxlen - 1) return;
  g_ime_buf[len] = c;
  g_ime_buf[len + 1] = '\0';
  changed();
}

void apply_key(const ime_key &k) {
  switch (k.kind) {
  case KIVO_IME_KEY_CHAR: {
    char c = k.ch;
    if (g_shift && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    append(c);
    break;
  }
  case KIVO_IME_KEY_SHIFT: g_shift = !g_shift; break;
  case KIVO_IME_KEY_SPACE: append(' '); break;
  case KIVO_IME_KEY_BACKSPACE: {
    size_t len = strlen(g_ime_buf);
    if (len == 0) return;
    g_ime_buf[len - 1] = '\0';
    changed();
    break;
  }
  case KIVO_IME_KEY_OK:
    g_ime_result = 1;
    g_ime_done.store(1, std::memory_order_relaxed);
    break;
  case KIVO_IME_KEY_CANCEL:
    g_ime_result = 0;
    g_ime_done.store(1, std::memory_order_relaxed);
    break;
  default: break;
  }
}

// Copies at most 255 characters of src (which need not be terminated) into
// a 256-byte buffer, always terminated.
void copy_text(char *dst, const char *src) {
  size_t n = strnlen(src, kBufSize - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// ---- covered pixels ------------------------------------------------------------

void save_rows() {
  g_ime_cap_valid = false;
  uint8_t *buf = kivo_ui_back_buf();
  int pitch = kivo_ui_back_buf_pitch();
  int h = kivo_ui_height();
  if (!buf || pitch <= 0 || h <= kTop) return;
  int rows = h - kTop;
  if (!g_ime_cap || pitch != g_ime_cap_pitch || rows != g_ime_cap_rows) {
    free(g_ime_cap);
    g_ime_cap = static_cast<uint8_t *>(malloc(static_cast<size_t>(pitch) * rows));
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
  uint8_t *buf = kivo_ui_back_buf();
  // The surface may have been re-created meanwhile; copy only into the
  // geometry the rows were taken from.
  if (!buf || kivo_ui_back_buf_pitch() != g_ime_cap_pitch ||
      kivo_ui_height() - kTop != g_ime_cap_rows)
    return;
  memcpy(buf + static_cast<size_t>(g_ime_cap_pitch) * kTop, g_ime_cap,
         static_cast<size_t>(g_ime_cap_pitch) * g_ime_cap_rows);
  kivo_gfx_mark_dirty(0, kTop, kivo_ui_width(), g_ime_cap_rows);
  kivo_ui_flush();
}

// ---- drawing ---------------------------------------------------------------------

void draw_key(const ime_key &k, const kivo_palette_t *pal) {
  uint32_t bg = pal->primary_container, fg = pal->on_primary_container;
  char label[2] = {0, 0};
  const char *text = label;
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
  default: break;
  }
  kivo_gfx_fill_round(k.x, k.y, k.w, k.h, 8, bg);
  kivo_ui_text_center(k.x + k.w / 2, k.y + (k.h - kivo_ui_text_height(kLabelSize)) / 2, text, size,
                      fg);
}

} // namespace

// ---- module-internal ---------------------------------------------------------

namespace kivo::modal {

int ime_key_count() { return g_nkeys; }

const kivo_ime_key *ime_key_at(int i) { return i >= 0 && i < g_nkeys ? &g_keys[i] : nullptr; }

int ime_limit() { return g_maxlen; }

int ime_shift() { return g_shift; }

} // namespace kivo::modal

extern "C" {

// ---- public ------------------------------------------------------------------------

void kivo_ui_text_input_async(kivo_text_input_t *req) {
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
  build_layout(req->kb_mode);
  save_rows();
  kivo_input_start();
  kivo_input_drain();
  g_ime_active.store(1, std::memory_order_release);
}

int kivo_ime_active(void) {
  return g_ime_active.load(std::memory_order_acquire) && !g_ime_done.load(std::memory_order_relaxed)
             ? 1
             : 0;
}

void kivo_ime_draw(void) {
  if (!g_ime_active.load(std::memory_order_relaxed)) return;
  const kivo_palette_t *pal = kivo_theme_get();
  kivo_ui_fill_rect(0, kTop, 480, 300, pal->surface_container_highest);
  kivo_ui_fill_rect(0, kTop, 480, 42, pal->surface_container_high);
  char line[kBufSize + 2];
  size_t n = strlen(g_ime_buf);
  memcpy(line, g_ime_buf, n);
  line[n] = '_';
  line[n + 1] = '\0';
  kivo_ui_text(14, 429, line, static_cast<int>(pal->body_size), pal->on_surface);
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
    const ime_key &k = g_keys[i];
    if (x >= k.x && x < k.x + k.w && y >= k.y && y < k.y + k.h) {
      apply_key(k);
      break;
    }
  }
  return 1;
}

const char *kivo_ime_text(void) { return g_ime_buf; }

void kivo_ime_close(int commit) {
  if (!g_ime_active.load(std::memory_order_relaxed)) return;
  if (commit && g_ime_orig) copy_text(g_ime_orig->text, g_ime_buf);
  g_ime_active.store(0, std::memory_order_relaxed);
  g_ime_done.store(0, std::memory_order_relaxed);
  restore_rows();
}

int kivo_ui_text_input(kivo_text_input_t *req) {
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
      if (ev.type == KIVO_EV_TAP) kivo_ime_handle_tap(ev.a, ev.b);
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

} // extern "C"
