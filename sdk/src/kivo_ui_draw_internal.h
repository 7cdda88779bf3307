// Draw registry internals shared with the widget and view modules.
#pragma once

// Tells the registry that the nesting its automatic z values come from has
// changed: a layout gained a child, or a view gained or lost one. The z
// order is recomputed at the next repaint, not at every repaint.
void draw_structure_changed();
