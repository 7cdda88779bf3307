// Per-widget handlers and the interaction a widget with a handler performs
// by itself: the run loop offers taps, long presses and touch moves here
// before the application's callbacks. The widget taken is the topmost (in
// the registry's paint order) enabled widget of the active activity under
// the point among those with a handler for the event; a handler returning
// non-zero consumes the touch. Also radio groups.
//
// Calls: the registry's paint order (scene/internal.h), the widget setters
// (which queue their repaint), the blocking keyboard through
// kivo_textfield_activate, the input module's long-press switch.
#include <cstdint>
#include <cstring>

#include "kivo_ui.h"
#include "input/internal.h"
#include "scene/internal.h"
#include "widget/internal.h"

namespace {

constexpr int kHandledMax = 256;
constexpr int kGroupedMax = 64;
// A list touch that moved further than this scrolls; its release selects nothing.
constexpr int kScrollSlop = 8;

kivo_widget_t* g_handled[kHandledMax];
int g_handled_n = 0;
int g_long_press_n = 0;  // widgets with a long-press handler
kivo_widget_t* g_grouped[kGroupedMax];
int g_grouped_n = 0;

// The widget following the finger from touch down (a slider or a list), or null.
struct capture {
  kivo_widget_t* w;
  int last_x, last_y;
  int moved;  // largest distance from the origin, either axis
  int ox, oy;
  bool consumed;  // a CHANGE handler of this touch returned non-zero
};
capture g_cap{};

bool has_any(const kivo_widget_t* w) { return w->on[0] || w->on[1] || w->on[2]; }

bool is_list_kind(const kivo_widget_t* w) {
  return w->kind == KIVO_WIDGET_LIST || w->kind == KIVO_WIDGET_LISTVIEW || w->kind == KIVO_WIDGET_SCROLL;
}

bool follows_finger(const kivo_widget_t* w) { return w->kind == KIVO_WIDGET_SLIDER || is_list_kind(w); }

bool is_scroll(const kivo_widget_t* w) { return w->kind == KIVO_WIDGET_SCROLL; }

// Kinds whose built-in interaction uses a tap.
bool taps_itself(const kivo_widget_t* w) {
  switch (w->kind) {
  case KIVO_WIDGET_SWITCH:
  case KIVO_WIDGET_CHECKBOX:
  case KIVO_WIDGET_RADIO:
  case KIVO_WIDGET_SLIDER:
  case KIVO_WIDGET_TEXTFIELD:
  case KIVO_WIDGET_LIST:
  case KIVO_WIDGET_LISTVIEW: return true;
  default: return false;
  }
}

int find(kivo_widget_t* const* table, int n, const kivo_widget_t* w) {
  for (int i = 0; i < n; ++i)
    if (table[i] == w) return i;
  return -1;
}

bool alive(const kivo_widget_t* w) { return find(g_handled, g_handled_n, w) >= 0; }

// Still handled, enabled and on the page shown: a touch it follows may go on.
// A scroll container follows the finger without a handler; a freed one
// drops the capture (handlers_forget), so the capture's is always live.
bool usable(const kivo_widget_t* w) {
  return (is_scroll(w) || alive(w)) && (w->flags & KIVO_STATE_ENABLED) &&
         w->owner == kivo_ui_activity_active();
}

// The topmost handled widget under the point that wants(); null when none.
template <typename Want>
kivo_widget_t* topmost(int x, int y, Want wants) {
  kivo_widget_t* best = nullptr;
  int best_rank = -1;
  for (int i = 0; i < g_handled_n; ++i) {
    kivo_widget_t* w = g_handled[i];
    if (!wants(w) || !kivo_widget_hit(w, x, y)) continue;
    const int rank = kivo::scene::draw_widget_rank(w);  // -1: not drawn, so not hit
    if (rank > best_rank) {
      best = w;
      best_rank = rank;
    }
  }
  return best;
}

// Runs w's handler of ev; true when it consumed the touch.
bool fire(kivo_widget_t* w, int ev, int value) {
  kivo_widget_event_fn fn = w->on[ev - 1];
  return fn && fn(w, ev, value, w->on_user[ev - 1]) != 0;
}

int slider_value_at(const kivo_widget_t* w, int x) {
  if (w->w <= 0) return w->slider_val;
  const int64_t span = (int64_t)w->slider_max - w->slider_min;
  int64_t off = (int64_t)x - w->x;
  if (off < 0) off = 0;
  if (off > w->w) off = w->w;
  // Rounded to the nearest value, the inverse of how the knob is placed.
  return (int)(w->slider_min + (off * span + w->w / 2) / w->w);
}

// Moves a slider to the finger; true when CHANGE consumed the touch.
bool slider_follow(kivo_widget_t* w, int x) {
  const int v = slider_value_at(w, x);
  if (v == w->slider_val) return false;
  kivo_slider_set(w, v);
  return fire(w, KIVO_WIDGET_EV_CHANGE, w->slider_val);
}

void radio_select(kivo_widget_t* w) {
  if (w->radio_group != 0)
    for (int i = 0; i < g_grouped_n; ++i) {
      kivo_widget_t* o = g_grouped[i];
      if (o != w && o->radio_group == w->radio_group && (o->flags & KIVO_STATE_SELECTED))
        kivo_widget_set_selected(o, 0);
    }
  kivo_widget_set_selected(w, 1);
}

int row_at(kivo_widget_t* w, int x, int y) {
  if (w->kind == KIVO_WIDGET_LIST) return kivo_list_hit_index(w, x, y);
  if (w->kind == KIVO_WIDGET_LISTVIEW) return kivo_listview_hit(w, x, y);
  return 0;
}

// The built-in use of a tap; true when its CHANGE handler consumed it.
// *value receives what a TAP handler is told.
bool tap_itself(kivo_widget_t* w, int x, int y, int* value) {
  switch (w->kind) {
  case KIVO_WIDGET_SWITCH:
    kivo_switch_set(w, !w->switch_on);
    return fire(w, KIVO_WIDGET_EV_CHANGE, w->switch_on);
  case KIVO_WIDGET_CHECKBOX: {
    const int on = (w->flags & KIVO_STATE_SELECTED) ? 0 : 1;
    kivo_widget_set_selected(w, on);
    return fire(w, KIVO_WIDGET_EV_CHANGE, on);
  }
  case KIVO_WIDGET_RADIO:
    if (w->flags & KIVO_STATE_SELECTED) return false;  // no change
    radio_select(w);
    return fire(w, KIVO_WIDGET_EV_CHANGE, 1);
  case KIVO_WIDGET_SLIDER: return slider_follow(w, x);
  case KIVO_WIDGET_TEXTFIELD:
    if (kivo_textfield_activate(w) != 1 || !alive(w)) return false;
    return fire(w, KIVO_WIDGET_EV_CHANGE, (int)strlen(kivo_textfield_text(w)));
  case KIVO_WIDGET_LIST:
  case KIVO_WIDGET_LISTVIEW: {
    const int row = w->kind == KIVO_WIDGET_LIST ? kivo_list_tap_at(w, x, y)
                                                : kivo_listview_tap_at(w, x, y);
    *value = row;
    if (row < 0 || !alive(w)) return false;
    return fire(w, KIVO_WIDGET_EV_CHANGE, row);
  }
  default: return false;
  }
}

void drop(kivo_widget_t** table, int* n, const kivo_widget_t* w) {
  const int i = find(table, *n, w);
  if (i < 0) return;
  table[i] = table[--*n];
  table[*n] = nullptr;
}

}  // namespace

namespace kivo::widget {

bool offer_tap(int x, int y) {
  if (g_cap.w) {
    // The release of a touch a widget followed: it belongs to that widget.
    capture c = g_cap;
    g_cap = capture{};
    kinetic_release(c.moved > kScrollSlop);
    if (!usable(c.w)) return false;
    bool consumed = c.consumed;
    int value = 0;
    if (is_scroll(c.w)) {
      if (c.moved > kScrollSlop) return true;  // a scroll, not a tap
      return offer_tap(x, y);                  // a tap on what it shows
    }
    if (c.w->kind == KIVO_WIDGET_SLIDER) {
      consumed = slider_follow(c.w, x) || consumed;
    } else if (c.moved > kScrollSlop) {
      return true;  // a scroll, not a choice
    } else {
      consumed = tap_itself(c.w, x, y, &value) || consumed;
    }
    if (alive(c.w)) consumed = fire(c.w, KIVO_WIDGET_EV_TAP, value) || consumed;
    return consumed;
  }
  kivo_widget_t* w = topmost(x, y, [](const kivo_widget_t* c) {
    return c->on[KIVO_WIDGET_EV_TAP - 1] || (taps_itself(c) && has_any(c));
  });
  if (!w) return false;
  int value = 0;
  bool consumed = has_any(w) && taps_itself(w) ? tap_itself(w, x, y, &value) : false;
  if (alive(w)) consumed = fire(w, KIVO_WIDGET_EV_TAP, value) || consumed;
  return consumed;
}

bool offer_long_press(int x, int y) {
  kivo_widget_t* w = topmost(
      x, y, [](const kivo_widget_t* c) { return c->on[KIVO_WIDGET_EV_LONG_PRESS - 1] != nullptr; });
  if (!w) return false;
  if (g_cap.w == w || (g_cap.w && is_scroll(g_cap.w) && g_cap.moved <= kScrollSlop)) {
    // A held finger chose the long press.
    g_cap = capture{};
    kinetic_release(false);
  }
  return fire(w, KIVO_WIDGET_EV_LONG_PRESS, is_list_kind(w) ? row_at(w, x, y) : 0);
}

bool offer_touch_down(int x, int y) {
  g_cap = capture{};
  kivo_widget_t* w = topmost(x, y, [](const kivo_widget_t*) { return true; });
  // Elsewhere on a scroll container (also on a child button) the container
  // follows the finger.
  if (!w || !follows_finger(w)) w = scroll_at(x, y);
  if (!w) return false;
  g_cap = capture{w, x, y, 0, x, y, false};
  if (w->kind == KIVO_WIDGET_SLIDER) g_cap.consumed = slider_follow(w, x);
  // A touch that stops a fling only stops it: its release chooses no row.
  else if (kinetic_touch_down(w, x, y))
    g_cap.moved = kScrollSlop + 1;
  return true;
}

bool offer_touch_move(int x, int y) {
  kivo_widget_t* w = g_cap.w;
  if (!w) return false;
  if (!usable(w)) {
    g_cap = capture{};
    return false;
  }
  const int dx = x > g_cap.ox ? x - g_cap.ox : g_cap.ox - x;
  const int dy = y > g_cap.oy ? y - g_cap.oy : g_cap.oy - y;
  if (dx > g_cap.moved) g_cap.moved = dx;
  if (dy > g_cap.moved) g_cap.moved = dy;
  if (w->kind == KIVO_WIDGET_SLIDER) {
    if (slider_follow(w, x)) g_cap.consumed = true;
  } else {
    const int delta = w->horizontal ? g_cap.last_x - x : g_cap.last_y - y;
    kinetic_drag(w, delta);
    kinetic_touch_move(x, y);
  }
  g_cap.last_x = x;
  g_cap.last_y = y;
  return true;
}

bool offer_touch_end() {
  const bool had = g_cap.w != nullptr;
  kinetic_release(g_cap.moved > kScrollSlop);
  g_cap = capture{};
  return had;
}

void handlers_forget(kivo_widget_t* w) {
  if (!w) return;
  if (w->on[KIVO_WIDGET_EV_LONG_PRESS - 1] && find(g_handled, g_handled_n, w) >= 0 &&
      --g_long_press_n == 0)
    kivo::input::want_long_press(false);
  drop(g_handled, &g_handled_n, w);
  drop(g_grouped, &g_grouped_n, w);
  if (g_cap.w == w) g_cap = capture{};
  kinetic_forget(w);
}

}  // namespace kivo::widget

extern "C" {

int kivo_widget_on(kivo_widget_t* w, int event, kivo_widget_event_fn fn, void* user) {
  if (!w || event < KIVO_WIDGET_EV_TAP || event > KIVO_WIDGET_EV_CHANGE) return -1;
  const bool listed = find(g_handled, g_handled_n, w) >= 0;
  if (fn && !listed) {
    if (g_handled_n >= kHandledMax) return -1;
    g_handled[g_handled_n++] = w;
  }
  if (event == KIVO_WIDGET_EV_LONG_PRESS && (fn != nullptr) != (w->on[event - 1] != nullptr)) {
    g_long_press_n += fn ? 1 : -1;
    kivo::input::want_long_press(g_long_press_n > 0);
  }
  w->on[event - 1] = fn;
  w->on_user[event - 1] = fn ? user : nullptr;
  if (!has_any(w)) {
    drop(g_handled, &g_handled_n, w);
    if (g_cap.w == w) g_cap = capture{};
  }
  return 0;
}

int kivo_radio_set_group(kivo_widget_t* w, int group) {
  if (!w || w->kind != KIVO_WIDGET_RADIO) return -1;
  const bool listed = find(g_grouped, g_grouped_n, w) >= 0;
  if (group != 0 && !listed) {
    if (g_grouped_n >= kGroupedMax) return -1;
    g_grouped[g_grouped_n++] = w;
  }
  if (group == 0) drop(g_grouped, &g_grouped_n, w);
  w->radio_group = group;
  return 0;
}

}  // extern "C"
