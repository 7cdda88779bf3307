// Shared steps of the widget module (kivo_ui_widget*.cpp): colour helpers,
// option lookups, the rectangle test and the live-button table. Nothing
// outside the module includes this, except its tests.
#pragma once

#include <cstdint>

#include "kivo_ui.h"

namespace kivo::widget {

// Per channel of 0xRRGGBB: (a * (100 - p) + b * p) / 100, unsigned, truncated.
uint32_t blend_color(uint32_t a, uint32_t b, int p);
// c blended towards the palette's on_surface by p percent.
uint32_t state_tint(uint32_t c, const kivo_palette_t* pal, int p);

// Option lookups: the option when the widget has options and the option is
// set (colour non-zero, radius >= 0, pad_y > 0), else the default.
uint32_t widget_bg(const kivo_widget_t* w, uint32_t def);
uint32_t widget_fg(const kivo_widget_t* w, uint32_t def);
int widget_radius(const kivo_widget_t* w, int def);
int widget_pady(const kivo_widget_t* w);
// 1 when KIVO_STATE_ENABLED is clear.
int widget_disabled(const kivo_widget_t* w);

// 1 when w is non-null and x <= px < x + w, y <= py < y + h.
int hit(const kivo_widget_t* w, int px, int py);

// Marks the widget's rectangle dirty and, for a widget of the active
// activity in the registry, queues its repaint (no-op for null).
void mark(const kivo_widget_t* w);

// 1 when target is c or is drawn as part of c: among a layout's children or
// as a card's content, at any depth. Containers refuse a child or content
// that holds them, so the walk ends.
int holds(const kivo_widget_t* c, const kivo_widget_t* target);

// The layouts and cards that hold other widgets, so that a widget freed
// before its holder leaves it: holder_track records c (false when the
// record cannot grow), holders_forget takes w out of every holder's children
// and, when w is a holder, forgets it.
bool holder_track(kivo_widget_t* c);
void holders_forget(kivo_widget_t* w);

// Allocates a zeroed record and applies the common constructor frame
// (kind, rectangle, owner, enabled). Null on allocation failure. The caller
// fills its own fields, then calls finish().
kivo_widget_t* alloc(int kind, int x, int y, int w, int h);
// Registers the widget (buttons also as live buttons) and returns it.
kivo_widget_t* finish(kivo_widget_t* w);

// Live-button table (touch press feedback for buttons).
void live_btn_register(kivo_widget_t* w);
void live_btn_unregister(kivo_widget_t* w);
kivo_widget_t* live_btn_hit(int px, int py);
void live_btn_redraw(kivo_widget_t* w);

// Handlers (widget/handlers.cpp), offered the run loop's touches first.
// Each returns true when the widgets took the touch: the application's
// callback for it is then not called. offer_touch_end ends a touch that
// left as a swipe.
bool offer_tap(int x, int y);
bool offer_long_press(int x, int y);
bool offer_touch_down(int x, int y);
bool offer_touch_move(int x, int y);
bool offer_touch_end();
// Forgets a widget being freed: its handlers, radio group and capture.
void handlers_forget(kivo_widget_t* w);

// Kinetic scrolling (widget/kinetic.cpp), fed by the handlers: a touch down
// on a list (stopping its fling), each position it scrolled to, and the
// release (scrolled: it moved past the slop), which may start a fling;
// kinetic_forget stops a freed or plain-again list's fling.
bool kinetic_touch_down(kivo_widget_t* w, int x, int y);  // true: it stopped a fling
void kinetic_touch_move(int x, int y);
// Scrolls a followed list or container by the finger's delta (past an end
// at half the pace when it bounces).
void kinetic_drag(kivo_widget_t* w, int delta);
// A list's or list view's scroll set to s as given (a bounce goes past the
// ends), with the repaint queued as its setters do (widget/list.cpp).
void list_place(kivo_widget_t* w, int s);
void kinetic_release(bool scrolled);
void kinetic_forget(kivo_widget_t* w);

// Drawing of the containers, bars and lists (widget/render_lists.cpp);
// kivo_widget_draw dispatches these kinds here. dis is widget_disabled(w).
void draw_custom(kivo_widget_t* w, const kivo_palette_t* pal);
void draw_layout(kivo_widget_t* w);
void draw_card(kivo_widget_t* w, const kivo_palette_t* pal, int dis);
void draw_topappbar(kivo_widget_t* w, const kivo_palette_t* pal);
void draw_navigationbar(kivo_widget_t* w, const kivo_palette_t* pal);
void draw_tabbar(kivo_widget_t* w, const kivo_palette_t* pal);
void draw_list(kivo_widget_t* w, const kivo_palette_t* pal, int dis);
void draw_listview(kivo_widget_t* w, const kivo_palette_t* pal, int dis);
// Labels and images (widget/render_label.cpp).
void draw_label(kivo_widget_t* w, const kivo_palette_t* pal);
void draw_image(kivo_widget_t* w);
// Draws img fitted (KIVO_FIT_*) into the box, cut to it and to the surface,
// at alpha; marks what it drew dirty.
void draw_fitted(const kivo_img_t* img, int fit, int x, int y, int w, int h, int alpha);

// Scroll repaint of lists and list views (widget/render_lists.cpp), for the
// registry. list_drawn records that the registry has just drawn w with
// nothing else over its rectangle; list_move_repaint then redraws a scrolled
// w by moving its drawn pixels and drawing only the uncovered strip and the
// items whose look changed with their place (bg is the page background
// under it), or returns false when the back buffer no longer holds that
// repaint.
void list_drawn(kivo_widget_t* w);
bool list_move_repaint(kivo_widget_t* w, uint32_t bg);

// Moves w's drawn pixels in the back buffer by d along its axis (towards
// the start for d > 0), one memmove per row (widget/render_lists.cpp).
void shift_pixels(const kivo_widget_t* w, bool horiz, int d);

// Scroll containers (widget/scroll.cpp). scroll_adopt points w and what it
// holds at the container sc that clips it; scroll_shows tells whether the
// point is inside every container that clips w; scroll_holds whether sc
// clips w at some depth; scroll_at finds the topmost container of the page
// under the point; scroll_place scrolls to any offset (past the ends too);
// scroll_forget drops a freed container. For the registry: scroll_drawn
// records that it just drew the container whole with nothing else over
// it, and scroll_move, when only the scroll changed since, moves the drawn
// pixels and tells the strip left to draw (false: draw it all).
void scroll_adopt(kivo_widget_t* w, kivo_widget_t* sc);
bool scroll_shows(const kivo_widget_t* w, int px, int py);
bool scroll_holds(const kivo_widget_t* sc, const kivo_widget_t* w);
kivo_widget_t* scroll_at(int px, int py);
void scroll_place(kivo_widget_t* sc, int s);
void scroll_forget(kivo_widget_t* w);
void scroll_drawn(kivo_widget_t* sc);
bool scroll_move(kivo_widget_t* sc, kivo_rect_t* strip);

// The box a badge paints as x, y, w, h (its record holds its centre), for
// the registry (widget/render.cpp).
void badge_paint_box(const kivo_widget_t* w, int32_t out[4]);

}  // namespace kivo::widget
