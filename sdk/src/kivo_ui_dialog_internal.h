// Dialog and sheet internals shared with their tests.
#pragma once

// How many dialog or sheet loops have started popping input since the
// process began: a loop counts once its screen is saved and painted and the
// stale queue drained, so events injected after the count grows reach it.
// Safe to read from any thread.
unsigned modal_loops_entered();
