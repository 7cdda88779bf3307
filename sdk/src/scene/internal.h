// Draw registry internals shared with the widget and view modules.
#pragma once

#include <cstdint>

struct kivo_widget;

namespace kivo::scene {

// Tells the registry that the nesting its automatic z values come from has
// changed: a layout gained a child, or a view gained or lost one. The z
// order is recomputed at the next repaint, not at every repaint.
void draw_structure_changed();

// The widget's place in paint order (a widget drawn later has a higher
// one), -1 when it has no entry.
int draw_widget_rank(const kivo_widget* w);

// The repaint queue (scene/repaint.cpp), drained by kivo_ui_update.
// repaint_queue adds a rectangle (cut to the surface) that a widget setter
// changed; repaint_covered drops the queued rectangles inside one an
// invalidate repainted, repaint_forget all of them (a full paint), and
// repaint_pending tells how many wait.
void repaint_queue(int x, int y, int w, int h);
void repaint_covered(int x, int y, int w, int h);
void repaint_forget();
int repaint_pending();

}  // namespace kivo::scene

namespace kivo::scene {

// The animation pool (scene/anim.cpp). anim_step steps every running
// animation when a frame interval has passed since the last step and
// returns the ms until the next step is due, -1 with none running;
// anim_due_ms only tells that; anim_running counts them.
int anim_step();
int anim_due_ms();
int anim_running();
// One step of every running animation at time now, due or not (the gate of
// anim_step left out; for measuring a frame's share).
void anim_step_all(uint64_t now);

// The composition of an animated page change (scene/transition.cpp) at
// step k of 0..1024 into the back buffer, flushed; nothing when none runs.
void transition_frame(int k);

// The back drag (scene/transition.cpp), fed by the run loop. back_drag_to
// follows a left-edge drag at x, starting the drag (the pop) at its first
// step when kivo_view_set_back_drag allows it and a page lies under the one
// shown; true while a drag runs. back_drag_frame, once a pass, presents
// the composition at the finger (presents are held between). back_drag_end at the touch's end slides on and keeps the pop
// (finish) or slides back and shows the page again; true when a drag ran.
bool back_drag_to(int x);
void back_drag_frame();
bool back_drag_end(bool finish);
bool back_dragging();

// How many ids the activity stack holds (scene/activity.cpp).
int activity_depth();

}  // namespace kivo::scene
