// Keyboard internals shared with the keyboard's tests: the key table of the
// open (or last) entry and the effective limit and shift state.
#pragma once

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
