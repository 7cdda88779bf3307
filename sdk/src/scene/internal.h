// Draw registry internals shared with the widget and view modules.
#pragma once

#include <cstdint>

// Tells the registry that the nesting its automatic z values come from has
// changed: a layout gained a child, or a view gained or lost one. The z
// order is recomputed at the next repaint, not at every repaint.
void draw_structure_changed();

// Whether an invalidate tests the entries four to a 32-byte vector (x86-64
// processors with AVX2; never elsewhere). Tests turn it off to check the
// baseline too. Returns the previous setting.
bool draw_set_wide_scan(bool on);

struct kivo_widget;

// The box a badge paints as x, y, w, h (its record holds its centre), in the
// widget module.
void badge_paint_box(const kivo_widget* w, int32_t out[4]);

// The graphics module's drawing counter: equal values mean nothing was drawn.
namespace gfx {
uint32_t draw_stamp();
}

// List-view scroll repaint, in the widget module. listview_drawn records that
// the registry has just drawn w with nothing else over its rectangle;
// listview_shift_repaint then redraws a scrolled w by moving its drawn rows
// and painting only what changed (bg is the page background under it), or
// returns false when the back buffer no longer holds that repaint.
void listview_drawn(kivo_widget* w);
bool listview_shift_repaint(kivo_widget* w, uint32_t bg);
