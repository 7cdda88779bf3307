// Modal dialogs (confirm, single-choice list, text input) and bottom sheets.
// Each show is a blocking loop on the UI thread: it saves the whole back
// buffer, dims the screen and draws its card or panel, pops the shared input
// queue until the user answers or dismisses it, and then copies the saved
// picture back, so the application never repaints what was covered.
// A requested exit (SIGTERM, kivo_ui_request_exit) ends a show at once with
// its cancel result; a show before kivo_ui_init returns that result at once.
// Calls: the back buffer, flush and primitives, text, the palette, the
// status-bar height, the input queue, the exit flag and idle wait of the run
// loop, kivo_ui_activity_ping, the log, and the blocking keyboard for input
// dialogs. Reads no files or environment.
//
// Sections: State; Shared helpers; Dialogs; Sheets; Module-internal; Dialogs:
// public; Sheets: public.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "gfx/internal.h"
#include "kivo_ui.h"
#include "modal/internal.h"

using namespace kivo::modal;

namespace {

// ---- state -----------------------------------------------------------------

constexpr int kDim = 150;  // alpha of the black layer over the screen
constexpr int kRowH = 48;
constexpr int kBtnH = 44;
constexpr int kMargin = 24;  // inner margin of card and panel
constexpr int kIdleMs = 16;
constexpr int kTextMax = KIVO_TEXT_INPUT_MAX - 1;

uint8_t* g_modal_cap = nullptr;  // copy of the whole back buffer while a show runs
int g_modal_cap_line = 0;        // its pitch
int g_modal_cap_h = 0;           // its rows
int g_modal_cap_bpp = 0;
bool g_modal_cap_valid = false;  // the last capture holds a copy

std::atomic<unsigned> g_modal_loops{0};

// ---- shared helpers ------------------------------------------------------------

// Copies text (null allowed) into a field of cap bytes, cut and terminated.
void copy_field(char* dst, size_t cap, const char* src) {
  if (!src) {
    dst[0] = '\0';
    return;
  }
  size_t n = strnlen(src, cap - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// Division rounding toward minus infinity: a tap above the first row must
// give a negative row, not row 0.
int floor_div(int a, int b) {
  int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int status_bar() {
  int sb = kivo_ui_statusbar_height();
  return sb < 0 ? 0 : sb;
}

void dim_screen() { kivo_ui_fill_rect_alpha(0, 0, kivo_ui_width(), kivo_ui_height(), 0x000000, kDim); }

// Saves the whole back buffer and dims the screen under the card or panel,
// in one pass over the frame; without room for the copy it only dims.
void modal_capture_and_dim() {
  g_modal_cap_valid = false;
  uint8_t* buf = kivo_ui_back_buf();
  int pitch = kivo_ui_back_buf_pitch();
  int h = kivo_ui_height();
  int bpp = kivo_ui_back_buf_bpp();
  if (!buf || pitch <= 0 || h <= 0) return dim_screen();
  if (!g_modal_cap || pitch != g_modal_cap_line || h != g_modal_cap_h || bpp != g_modal_cap_bpp) {
    free(g_modal_cap);
    g_modal_cap = nullptr;
    g_modal_cap = static_cast<uint8_t*>(malloc(static_cast<size_t>(pitch) * h));
    if (!g_modal_cap) {
      g_modal_cap_line = g_modal_cap_h = g_modal_cap_bpp = 0;
      return dim_screen();
    }
    g_modal_cap_line = pitch;
    g_modal_cap_h = h;
    g_modal_cap_bpp = bpp;
  }
  if (kivo::gfx::g_fb == buf) {
    kivo::gfx::dim_saving(g_modal_cap, kDim);
  } else {  // drawing goes elsewhere (a kept page frame): the copy is still the screen's
    memcpy(g_modal_cap, buf, static_cast<size_t>(pitch) * h);
    dim_screen();
  }
  g_modal_cap_valid = true;
}

// The copy is given back once the screen is restored: a closed dialog
// keeps no frame (0.66 MiB at 480 x 720 x 16 bpp) for the next one.
void modal_release() {
  free(g_modal_cap);
  g_modal_cap = nullptr;
  g_modal_cap_line = g_modal_cap_h = g_modal_cap_bpp = 0;
  g_modal_cap_valid = false;
}

void modal_restore() {
  if (!g_modal_cap_valid) return modal_release();
  uint8_t* buf = kivo_ui_back_buf();
  // Put the copy back only into the surface it was taken from.
  if (!buf || kivo_ui_back_buf_pitch() != g_modal_cap_line || kivo_ui_height() != g_modal_cap_h ||
      kivo_ui_back_buf_bpp() != g_modal_cap_bpp)
    return modal_release();
  memcpy(buf, g_modal_cap, static_cast<size_t>(g_modal_cap_line) * g_modal_cap_h);
  modal_release();
  kivo_gfx_mark_full();
  // The caller may have no loop that would present a restore the rate limit
  // holds back; waiting out the interval costs one frame at most.
  kivo_ui_flush_wait();
}

// A show needs a surface to draw on and a screen to give back; without one
// it would wait for an answer to something nobody sees.
bool modal_ready(const char* what, bool& told) {
  if (kivo_ui_back_buf()) return true;
  if (!told)
    kivo_log(KIVO_LOG_WARN, "%s called before kivo_ui_init: nothing to draw on, returning cancel", what);
  told = true;
  return false;
}

// Start of a modal loop: the reader runs, stale input is gone.
void modal_begin() {
  kivo_input_start();
  kivo_input_drain();
}

// ---- dialogs ---------------------------------------------------------------------

struct dlg_layout {
  int n, m, content;
  int x, y, w, h;
  int list_top, btn_top, btn_w;
};

int dlg_kind(const kivo_dialog_t* d) {
  return d->kind == KIVO_DIALOG_LIST || d->kind == KIVO_DIALOG_INPUT ? d->kind : KIVO_DIALOG_CONFIRM;
}

dlg_layout dlg_calc(const kivo_dialog_t* d, const kivo_palette_t* pal) {
  int W = kivo_ui_width(), H = kivo_ui_height(), sb = status_bar();
  int th = kivo_ui_text_height(static_cast<int>(pal->title_size));
  int bh = kivo_ui_text_height(static_cast<int>(pal->body_size));
  bool list = dlg_kind(d) == KIVO_DIALOG_LIST;
  dlg_layout L{};
  L.n = list ? d->count : 0;
  L.m = list ? 0 : (d->count > 1 ? d->count : 1);
  L.content = 48 * L.n + (bh + 8) * L.m;
  L.w = W - 40 < 348 ? W - 40 : 348;
  L.x = (W - L.w) / 2;
  L.h = list ? th + L.content + 60 : th + L.content + 120;
  if (L.h > H - sb - 20) L.h = H - sb - 20;
  L.y = (H - L.h) / 2;
  if (L.y < sb) L.y = sb;
  L.list_top = L.y + th + 36;
  L.btn_top = L.list_top + L.content + 16;
  L.btn_w = (L.w - 60) / 2;
  return L;
}

void dlg_card(const kivo_dialog_t* d, const kivo_palette_t* pal, const dlg_layout& L) {
  int body = static_cast<int>(pal->body_size);
  int bh = kivo_ui_text_height(body);
  int r = static_cast<int>(pal->radius_lg);
  kivo_gfx_fill_round(L.x, L.y, L.w, L.h, r, pal->surface_container_highest);
  kivo_ui_draw_rect_round(L.x, L.y, L.w, L.h, r, pal->outline);
  // Texts longer than the card are cut with an ellipsis inside it.
  const int inner = L.w - 2 * kMargin;
  kivo::gfx::draw_text_ellipsized(L.x + kMargin, L.y + kMargin, inner, d->title,
                                  static_cast<int>(pal->title_size), pal->on_surface, KIVO_ALIGN_LEFT);
  int kind = dlg_kind(d);
  if (kind == KIVO_DIALOG_LIST) {
    for (int i = 0; i < d->count; ++i) {
      int top = L.list_top + kRowH * i;
      if (top + kRowH >= L.y + L.h - 11) break;
      uint32_t fg = pal->on_surface;
      if (i == d->selected) {
        kivo_ui_fill_rect(L.x + 8, top, L.w - 16, kRowH, pal->primary);
        fg = 0xFFFFFF;
      }
      kivo::gfx::draw_text_ellipsized(L.x + kMargin, top + (kRowH - bh) / 2, inner, d->items[i], body,
                                      fg, KIVO_ALIGN_LEFT);
      kivo_ui_fill_rect(L.x + kMargin, top + 47, L.w - 48, 1, pal->outline_variant);
    }
    return;
  }
  if (kind == KIVO_DIALOG_INPUT) {
    const char* line = d->ime.text[0] ? d->ime.text : "(tap OK to edit...)";
    kivo::gfx::draw_text_ellipsized(L.x + kMargin, L.list_top, inner, line, body,
                                    pal->on_surface_variant, KIVO_ALIGN_LEFT);
  } else {
    int ty = L.list_top;
    for (int j = 0; j < L.m; ++j) {
      if (j < d->count && d->items[j][0])
        kivo::gfx::draw_text_ellipsized(L.x + kMargin, ty, inner, d->items[j], body,
                                        pal->on_surface_variant, KIVO_ALIGN_LEFT);
      ty += bh + 8;
    }
  }
  int cancel_x = L.x + kMargin;
  int ok_x = L.x + kMargin + L.btn_w + 12;
  int label_y = L.btn_top + (kBtnH - bh) / 2;
  kivo_ui_draw_rect_round(cancel_x, L.btn_top, L.btn_w, kBtnH, 10, pal->primary);
  kivo::gfx::draw_text_ellipsized(cancel_x + 4, label_y, L.btn_w - 8,
                                  d->cancel_label[0] ? d->cancel_label : "CANCEL", body, pal->primary,
                                  KIVO_ALIGN_CENTER);
  kivo_gfx_fill_round(ok_x, L.btn_top, L.btn_w, kBtnH, 10, pal->primary);
  kivo::gfx::draw_text_ellipsized(ok_x + 4, label_y, L.btn_w - 8, d->ok_label[0] ? d->ok_label : "OK",
                                  body, pal->on_primary, KIVO_ALIGN_CENTER);
}

void dlg_paint(const kivo_dialog_t* d) {
  const kivo_palette_t* pal = kivo_theme_get();
  dlg_card(d, pal, dlg_calc(d, pal));
}

void dlg_repaint(const kivo_dialog_t* d) {
  const kivo_palette_t* pal = kivo_theme_get();
  dlg_layout L = dlg_calc(d, pal);
  dlg_card(d, pal, L);
  kivo_ui_flush_region(L.x, L.y, L.w, L.h);
}

// Mirrors every keyboard edit into the dialog so the card shows it.
void dlg_ime_change_cb(const char* text, void* user) {
  auto* d = static_cast<kivo_dialog_t*>(user);
  if (!d) return;
  if (text) copy_field(d->ime.text, sizeof d->ime.text, text);
  dlg_repaint(d);
}

void dlg_prep_ime(kivo_dialog_t* d) {
  d->ime.on_change = dlg_ime_change_cb;
  d->ime.user = d;
}

// Whether the running show ended through dlg_close (an answer or a
// dismissal it noted) rather than kivo_dialog_close from outside.
bool g_dlg_ended_inside = false;

void dlg_close(kivo_dialog_t* d, int result) {
  d->result = result;
  d->closed = 1;
  g_dlg_ended_inside = true;
}

// Ends the show without an answer.
void dlg_dismiss(kivo_dialog_t* d) {
  dlg_close(d, 0);
  d->dismissed = 1;
}

void dlg_tap(kivo_dialog_t* d, int x, int y) {
  dlg_layout L = dlg_calc(d, kivo_theme_get());
  if (x < L.x || x >= L.x + L.w || y < L.y || y >= L.y + L.h) {
    dlg_dismiss(d);
    return;
  }
  if (dlg_kind(d) == KIVO_DIALOG_LIST) {
    int row = floor_div(y - L.list_top, kRowH);
    if (row < 0 || row >= d->count) return;
    if (row != d->selected) {
      d->selected = row;
      dlg_repaint(d);
    } else {
      dlg_close(d, row);
    }
    return;
  }
  if (y < L.btn_top || y >= L.btn_top + kBtnH) return;
  if (x >= L.x + 24 && x < L.x + 24 + L.btn_w) {
    dlg_close(d, 0);
  } else if (x >= L.x + 36 + L.btn_w && x < L.x + 36 + 2 * L.btn_w) {
    int result = 1;
    if (dlg_kind(d) == KIVO_DIALOG_INPUT) {
      result = kivo_ui_text_input(&d->ime);
      if (d->ime_src) copy_field(d->ime_src->text, kTextMax + 1, d->ime.text);
    }
    dlg_close(d, result);
  }
}

// ---- sheets ----------------------------------------------------------------------

int sheet_h(const kivo_sheet_t* s, const kivo_palette_t* pal) {
  int H = kivo_ui_height(), sb = status_bar();
  int th = kivo_ui_text_height(static_cast<int>(pal->title_size));
  int minimum = th + 104;
  int h = s->height > 0 ? s->height : minimum;
  int rows = th + 48 * s->count + 56;
  if (h < rows) h = rows;
  int avail = H - sb - 20;
  if (h > avail) h = avail;
  if (h >= minimum) return h;
  return minimum < avail ? minimum : avail;
}

void sheet_paint(const kivo_sheet_t* s, const kivo_palette_t* pal, int top, int ph) {
  int W = kivo_ui_width(), H = kivo_ui_height();
  int th = kivo_ui_text_height(static_cast<int>(pal->title_size));
  int body = static_cast<int>(pal->body_size);
  int bh = kivo_ui_text_height(body);
  kivo_gfx_fill_round(0, top, W, ph, static_cast<int>(pal->radius_lg), pal->surface_container_highest);
  kivo::gfx::draw_text_ellipsized(kMargin, top + kMargin, W - 2 * kMargin, s->title,
                                  static_cast<int>(pal->title_size), pal->on_surface, KIVO_ALIGN_LEFT);
  for (int i = 0; i < s->count; ++i) {
    int row_top = top + th + 36 + kRowH * i;
    if (row_top + 47 >= H - 8) break;
    kivo::gfx::draw_text_ellipsized(kMargin, row_top + (kRowH - bh) / 2, W - 2 * kMargin, s->items[i],
                                    body, pal->on_surface, KIVO_ALIGN_LEFT);
    kivo_ui_fill_rect(kMargin, row_top + 47, W - 48, 1, pal->outline_variant);
  }
}

}  // namespace

// ---- module-internal ---------------------------------------------------------

namespace kivo::modal {

unsigned modal_loops_entered() { return g_modal_loops.load(std::memory_order_acquire); }

modal_dialog_box modal_dialog_layout(const kivo_dialog_t* d) {
  dlg_layout L = dlg_calc(d, kivo_theme_get());
  return modal_dialog_box{L.x, L.y, L.w, L.h, L.list_top, L.btn_top, L.btn_w};
}

int modal_sheet_height(const kivo_sheet_t* s) { return sheet_h(s, kivo_theme_get()); }

}  // namespace kivo::modal

extern "C" {

// ---- dialogs: public -------------------------------------------------------------

kivo_dialog_t* kivo_dialog_create(int kind, const char* title) {
  auto* d = static_cast<kivo_dialog_t*>(calloc(1, sizeof(kivo_dialog_t)));
  if (!d) return nullptr;
  d->kind = kind;
  copy_field(d->title, sizeof d->title, title);
  d->selected = -1;
  d->result = 0;
  return d;
}

void kivo_dialog_set_items(kivo_dialog_t* d, const char* const* items, int n, int selected) {
  if (!d) return;
  memset(d->items, 0, sizeof d->items);
  d->count = 0;
  if (items) {
    int limit = n < KIVO_MODAL_MAX_ITEMS ? n : KIVO_MODAL_MAX_ITEMS;
    for (int i = 0; i < limit; ++i) {
      if (!items[i]) continue;
      copy_field(d->items[d->count++], KIVO_MODAL_ITEM_LEN, items[i]);
    }
  }
  d->selected = selected;
}

void kivo_dialog_set_ime(kivo_dialog_t* d, kivo_text_input_t* req) {
  if (!d || !req) return;
  d->ime = *req;
  d->ime_src = req;
  d->has_ime = 1;
  dlg_prep_ime(d);
}

void kivo_dialog_show(kivo_dialog_t* d) {
  if (!d) return;
  static bool told = false;
  d->dismissed = 0;
  if (!modal_ready("kivo_dialog_show", told)) {
    dlg_dismiss(d);
    return;
  }
  if (dlg_kind(d) == KIVO_DIALOG_INPUT && !d->has_ime) {
    memset(&d->ime, 0, sizeof d->ime);
    d->ime.max_len = kTextMax;
    d->ime_src = nullptr;
    dlg_prep_ime(d);
  }
  modal_begin();
  d->closed = 0;
  d->result = 0;
  g_dlg_ended_inside = false;
  modal_capture_and_dim();
  dlg_paint(d);
  kivo_ui_flush();
  g_modal_loops.fetch_add(1, std::memory_order_release);
  while (!d->closed) {
    if (kivo_ui_exit_requested()) {
      dlg_dismiss(d);
      break;
    }
    kivo_input_event_t ev;
    while (!d->closed && kivo_input_pop(&ev)) {
      kivo_ui_activity_ping();
      if (ev.type == KIVO_EV_SWIPE && ev.a == KIVO_SWIPE_BACK)
        dlg_dismiss(d);
      else if (ev.type == KIVO_EV_TAP)
        dlg_tap(d, ev.a, ev.b);
    }
    if (!d->closed) kivo_ui_idle(kIdleMs);
  }
  // Closed from outside (kivo_dialog_close): no answer was given.
  if (!g_dlg_ended_inside) d->dismissed = 1;
  modal_restore();
}

int kivo_dialog_result(const kivo_dialog_t* d) { return d ? d->result : 0; }

int kivo_dialog_dismissed(const kivo_dialog_t* d) { return d && d->dismissed ? 1 : 0; }

void kivo_dialog_set_buttons(kivo_dialog_t* d, const char* cancel, const char* ok) {
  if (!d) return;
  if (cancel) copy_field(d->cancel_label, sizeof d->cancel_label, cancel);
  if (ok) copy_field(d->ok_label, sizeof d->ok_label, ok);
}

int kivo_dialog_confirm(kivo_dialog_t* d) {
  if (!d || d->kind != KIVO_DIALOG_CONFIRM) return 0;
  kivo_dialog_show(d);
  return d->result == 1 ? 1 : 0;
}

void kivo_dialog_close(kivo_dialog_t* d) {
  if (d) d->closed = 1;
}

void kivo_dialog_free(kivo_dialog_t* d) { free(d); }

// ---- sheets: public --------------------------------------------------------------

kivo_sheet_t* kivo_sheet_create(const char* title, int height) {
  auto* s = static_cast<kivo_sheet_t*>(calloc(1, sizeof(kivo_sheet_t)));
  if (!s) return nullptr;
  copy_field(s->title, sizeof s->title, title);
  s->height = height < 0 ? 0 : height;
  return s;
}

int kivo_sheet_add_item(kivo_sheet_t* s, const char* text) {
  if (!s || s->count >= KIVO_MODAL_MAX_ITEMS) return -1;
  copy_field(s->items[s->count], KIVO_MODAL_ITEM_LEN, text);
  return s->count++;
}

int kivo_sheet_open(kivo_sheet_t* s) {
  if (!s) return -1;
  static bool told = false;
  if (!modal_ready("kivo_sheet_open", told)) {
    s->result = -1;
    s->done = 1;
    s->dismissed = 1;
    return -1;
  }
  const kivo_palette_t* pal = kivo_theme_get();
  modal_begin();
  s->done = 0;
  s->result = -1;
  int ph = sheet_h(s, pal);
  int top = kivo_ui_height() - ph;
  int th = kivo_ui_text_height(static_cast<int>(pal->title_size));
  modal_capture_and_dim();
  sheet_paint(s, pal, top, ph);
  kivo_ui_flush();
  g_modal_loops.fetch_add(1, std::memory_order_release);
  while (!s->done) {
    if (kivo_ui_exit_requested()) {
      s->result = -1;
      s->done = 1;
      break;
    }
    kivo_input_event_t ev;
    while (!s->done && kivo_input_pop(&ev)) {
      kivo_ui_activity_ping();
      if (ev.type == KIVO_EV_TAP) {
        if (ev.b < top) {
          s->result = -1;
          s->done = 1;
        } else {
          int row = floor_div(ev.b - top - th - 36, kRowH);
          if (row >= 0 && row < s->count) {
            s->result = row;
            s->done = 1;
          }
        }
        break;  // one tap per pass
      }
      if (ev.type == KIVO_EV_SWIPE && ev.a == KIVO_SWIPE_BACK) {
        s->result = -1;
        s->done = 1;
      }
    }
    if (!s->done) kivo_ui_idle(kIdleMs);
  }
  s->dismissed = s->result < 0 ? 1 : 0;
  modal_restore();
  return s->result;
}

int kivo_sheet_dismissed(const kivo_sheet_t* s) { return s && s->dismissed ? 1 : 0; }

void kivo_sheet_free(kivo_sheet_t* s) { free(s); }

}  // extern "C"
