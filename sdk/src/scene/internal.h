// Draw registry internals shared with the widget and view modules.
#pragma once

namespace kivo::scene {

// Tells the registry that the nesting its automatic z values come from has
// changed: a layout gained a child, or a view gained or lost one. The z
// order is recomputed at the next repaint, not at every repaint.
void draw_structure_changed();

// Whether an invalidate tests the entries four to a 32-byte vector (x86-64
// processors with AVX2; never elsewhere). Tests turn it off to check the
// baseline too. Returns the previous setting.
bool draw_set_wide_scan(bool on);

} // namespace kivo::scene
