// Modal internals shared with their tests: dialogs and sheets, and the keyboard.
#pragma once

#include "kivo_ui.h"

namespace kivo::modal {

// How many dialog or sheet loops have started popping input since the
// process began: a loop counts once its screen is saved and painted and the
// stale queue drained, so events injected after the count grows reach it.
// Safe to read from any thread.
unsigned modal_loops_entered();

// The card of a dialog as the show and its taps compute it right now.
struct modal_dialog_box {
  int x, y, w, h;
  int list_top;  // first list row, or the first message line
  int btn_top;
  int btn_w;     // each of the two buttons; both are 44 high
};
modal_dialog_box modal_dialog_layout(const kivo_dialog_t *d);

// The panel height a sheet opens with right now.
int modal_sheet_height(const kivo_sheet_t *s);

// ---- Keyboard: the key table of the open (or last) entry and the effective limit and shift state.

// Key kinds of the table.
enum : int {
  KIVO_IME_KEY_CHAR = 0,
  KIVO_IME_KEY_SHIFT = 1,
  KIVO_IME_KEY_SPACE = 2,
  KIVO_IME_KEY_BACKSPACE = 3,
  KIVO_IME_KEY_OK = 4,
  KIVO_IME_KEY_CANCEL = 5,
};

// One key: screen rectangle, kind and (for character keys) its character.
struct kivo_ime_key {
  int x, y, w, h;
  int kind;
  char ch;
};

// Number of keys in the current layout (up to 96).
int ime_key_count();
// Key i of the current layout, null when out of range.
const kivo_ime_key *ime_key_at(int i);
// The effective typing limit: at most limit - 1 characters.
int ime_limit();
// 1 while shift is locked on.
int ime_shift();

} // namespace kivo::modal
