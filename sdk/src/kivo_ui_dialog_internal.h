// Dialog and sheet internals shared with their tests.
#pragma once

#include "kivo_ui.h"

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
