// Modal internals shared with their tests: dialogs and sheets, and the keyboard.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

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
  int btn_w;  // each of the two buttons; both are 44 high
};
modal_dialog_box modal_dialog_layout(const kivo_dialog_t* d);

// The panel height a sheet opens with right now.
int modal_sheet_height(const kivo_sheet_t* s);

// ---- Keyboard: the key table of the open (or last) entry, the effective limit, shift
// and pinyin state.

// Key kinds of the table.
enum : int {
  KIVO_IME_KEY_CHAR = 0,  // types ch, or str when it is set (UTF-8)
  KIVO_IME_KEY_SHIFT = 1,
  KIVO_IME_KEY_SPACE = 2,
  KIVO_IME_KEY_BACKSPACE = 3,
  KIVO_IME_KEY_OK = 4,
  KIVO_IME_KEY_CANCEL = 5,
  KIVO_IME_KEY_MODE = 6,       // 中/EN: pinyin or English letters
  KIVO_IME_KEY_CANDIDATE = 7,  // a pinyin candidate; cand is its index
  KIVO_IME_KEY_PREV = 8,       // the previous page of candidates
  KIVO_IME_KEY_NEXT = 9,       // the next page of candidates
};

// One key: screen rectangle, kind and (for character keys) its character.
struct kivo_ime_key {
  int x, y, w, h;
  int kind;
  char ch;
  const char* str;  // the key's text when it is not one ASCII character, else null
  int cand;         // candidate index, -1 for other keys
};

// Number of keys in the current layout (up to 96).
int ime_key_count();
// Key i of the current layout, null when out of range.
const kivo_ime_key* ime_key_at(int i);
// The effective typing limit: at most limit - 1 bytes.
int ime_limit();
// 1 while shift is locked on.
int ime_shift();
// 1 while the open entry types pinyin.
int ime_pinyin_mode();
// The pinyin letters being composed ("" when none).
const char* ime_composing();
// Forgets the process's remembered keyboard mode (tests).
void ime_reset_mode();

// ---- Pinyin candidates (pinyin.cpp): the engine behind a small interface.

// Longest letter string a search takes; more letters are not added.
constexpr int kPinyinMaxLetters = 32;

// True when an engine and its dictionary are loaded (tried once, at the
// first call; one INFO line says why when not).
bool pinyin_available();
// Searches the letters afresh; the number of candidates.
int pinyin_search(std::string_view letters);
// Candidate i of the last search as UTF-8 into out; its number of
// characters, or -1 when there is none or out is too small.
int pinyin_candidate(int i, char* out, size_t cap);
// How many letters of the last search the first chars syllables cover.
int pinyin_consumed(int chars);
// Records candidate i of the last search as chosen (the user dictionary
// learns it); the search is spent afterwards.
void pinyin_learn(int i);
// Teaches the user dictionary a phrase the user built from several
// choices: parts, in order, typed from letters. No user dictionary: no-op.
void pinyin_learn_phrase(std::string_view letters, std::span<const std::string_view> parts);
// Closes the engine, so the next call tries again (tests).
void pinyin_reset();

}  // namespace kivo::modal
