// Kinetic scrolling of lists, list views and scroll containers
// (kivo_list_set_kinetic): the finger's positions of the last 100 ms give
// the velocity at release, and a fast release keeps the list moving on an
// animation that slows to a stop, optionally on a row boundary. The next
// touch on the list stops it before another frame is stepped. With
// KIVO_KINETIC_BOUNCE a drag past an end follows the finger at half its
// pace and a fling runs past the end; a second animation springs it back.
// Lists without the flags scroll as before.
//
// Calls: the animation pool (kivo_anim_*), the list setters (which queue the
// row-shift repaint), the clock (platform).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "kivo_ui.h"
#include "platform/platform.h"
#include "widget/internal.h"

using namespace kivo;

namespace {

constexpr int kSamples = 16;
constexpr uint64_t kWindowMs = 100;  // samples older than this say nothing of the release
constexpr int kMinSpeed = 150;       // px/s: slower releases just stop
constexpr int kMaxSpeed = 8000;
constexpr int kFlingMs = 800;  // the slow-down, whatever the speed
constexpr int kFlings = 8;
constexpr int kBackMs = 300;  // the spring back to an end

struct sample {
  uint64_t t;
  int pos;
};

// The touch being followed: its widget and its recent positions on the
// list's axis.
kivo_widget_t* g_w = nullptr;
sample g_ring[kSamples];
int g_n = 0, g_head = 0;

// Running flings by widget; the widget pointer is the step's argument.
struct fling {
  kivo_widget_t* w;
  kivo_anim_t* anim;
};
fling g_flings[kFlings];

bool is_list_kind(const kivo_widget_t* w) {
  return w && (w->kind == KIVO_WIDGET_LIST || w->kind == KIVO_WIDGET_LISTVIEW ||
               w->kind == KIVO_WIDGET_SCROLL);
}

bool bounces(const kivo_widget_t* w) { return (w->kinetic & KIVO_KINETIC_BOUNCE) != 0; }

int scroll_of(const kivo_widget_t* w) { return w->scroll; }
int max_of(const kivo_widget_t* w) {
  switch (w->kind) {
  case KIVO_WIDGET_LIST: return kivo_list_max_scroll(w);
  case KIVO_WIDGET_LISTVIEW: return kivo_listview_max_scroll(w);
  default: return kivo_scroll_max_scroll(w);
  }
}
int extent_of(const kivo_widget_t* w) {
  return w->kind == KIVO_WIDGET_LIST && w->horizontal ? w->w : w->h;
}
// The scroll's offset past the nearer end: < 0 before the start, > 0 past the end.
int past_end(const kivo_widget_t* w) {
  const int s = scroll_of(w), max = max_of(w);
  return s < 0 ? s : s > max ? s - max : 0;
}
// Scrolls to s, held to the ends unless the widget bounces; a bouncing one
// goes at most a quarter of its extent past them.
void set_scroll(kivo_widget_t* w, int s) {
  if (bounces(w)) {
    const int reach = extent_of(w) / 4, max = max_of(w);
    s = std::clamp(s, -reach, max > INT32_MAX - reach ? INT32_MAX : max + reach);
    if (w->kind == KIVO_WIDGET_SCROLL)
      widget::scroll_place(w, s);
    else
      widget::list_place(w, s);
    return;
  }
  switch (w->kind) {
  case KIVO_WIDGET_LIST: kivo_list_set_scroll(w, s); break;
  case KIVO_WIDGET_LISTVIEW: kivo_listview_set_scroll(w, s); break;
  default: kivo_scroll_set_scroll(w, s); break;
  }
}
int row_size(const kivo_widget_t* w) {
  if (w->item_size > 0) return w->item_size;
  return w->kind == KIVO_WIDGET_LISTVIEW ? 56 : 44;
}

fling* fling_of(const kivo_widget_t* w) {
  for (fling& f : g_flings)
    if (f.w == w && kivo_anim_running(f.anim)) return &f;
  return nullptr;
}

void stop(const kivo_widget_t* w) {
  fling* f = fling_of(w);
  if (!f) return;
  kivo_anim_cancel(f->anim);
  *f = fling{};
}

void step(int value, void* user);

// Starts w moving from its scroll to `to`; false when no slot is free.
bool run(kivo_widget_t* w, int to, int ms, int easing) {
  for (fling& f : g_flings) {
    if (kivo_anim_running(f.anim)) continue;
    f.w = w;
    f.anim = kivo_anim_start(scroll_of(w), to, ms, easing, step, w);
    if (!f.anim) f = fling{};
    return f.anim != nullptr;
  }
  return false;
}

// A bouncing widget left past an end springs back to it.
void spring_back(kivo_widget_t* w) {
  const int over = past_end(w);
  if (over != 0) run(w, scroll_of(w) - over, kBackMs, KIVO_EASE_OUT);
}

void step(int value, void* user) {
  kivo_widget_t* w = static_cast<kivo_widget_t*>(user);
  // A page switched away or a list disabled meanwhile: the fling ends there.
  if (!(w->flags & KIVO_STATE_ENABLED) || w->owner != kivo_ui_activity_active()) {
    stop(w);
    if (bounces(w)) set_scroll(w, scroll_of(w) - past_end(w));
    return;
  }
  const int before = scroll_of(w);
  set_scroll(w, value);
  // Held at an end (its count shrank under it): nothing further to move.
  if (scroll_of(w) == before && value != before) stop(w);
  // The last step of a fling that ran past an end: back to it.
  if (bounces(w) && !fling_of(w)) spring_back(w);
}

// The list's scroll velocity in px/s at time now from the samples kept.
int velocity(uint64_t now) {
  if (g_n < 2) return 0;
  const sample& last = g_ring[(g_head + kSamples - 1) % kSamples];
  if (now - last.t > kWindowMs / 2) return 0;  // the finger rested before it left
  const sample* first = &last;
  for (int i = 2; i <= g_n; ++i) {
    const sample& s = g_ring[(g_head + kSamples - i) % kSamples];
    if (last.t - s.t > kWindowMs) break;
    first = &s;
  }
  const uint64_t dt = last.t - first->t;
  if (dt < 8) return 0;  // too little time to tell a speed from jitter
  // The finger moving down (positions rising) scrolls back: velocity is the scroll's.
  const int64_t v = (int64_t)(first->pos - last.pos) * 1000 / (int64_t)dt;
  return (int)(v > kMaxSpeed ? kMaxSpeed : v < -kMaxSpeed ? -kMaxSpeed : v);
}

}  // namespace

namespace kivo::widget {

bool kinetic_touch_down(kivo_widget_t* w, int x, int y) {
  g_w = nullptr;
  if (!is_list_kind(w) || !w->kinetic) return false;
  const bool flinging = fling_of(w) != nullptr;
  stop(w);
  g_w = w;
  g_n = 0;
  g_head = 0;
  kinetic_touch_move(x, y);
  return flinging;
}

void kinetic_touch_move(int x, int y) {
  if (!g_w) return;
  g_ring[g_head] = sample{platform::now_ms(), g_w->horizontal ? x : y};
  g_head = (g_head + 1) % kSamples;
  if (g_n < kSamples) ++g_n;
}

void kinetic_release(bool scrolled) {
  kivo_widget_t* w = g_w;
  g_w = nullptr;
  if (!w) return;
  // Let go past an end: straight back, whatever the speed.
  if (bounces(w) && past_end(w) != 0) {
    spring_back(w);
    return;
  }
  if (!scrolled || !(w->kinetic & KIVO_KINETIC_ON)) return;
  const int v = velocity(platform::now_ms());
  if (std::abs(v) < kMinSpeed) return;
  // Eased out over kFlingMs the cubic starts at 3 * distance / duration:
  // the distance that starts at the finger's speed.
  const int from = scroll_of(w);
  int64_t to = from + (int64_t)v * kFlingMs / 3000;
  if (w->kinetic & KIVO_KINETIC_SNAP) {
    const int r = row_size(w);
    to = (to + (to >= 0 ? r / 2 : -r / 2)) / r * r;
  }
  const int max = max_of(w);
  // A bouncing fling that would pass an end runs past it by a quarter of
  // the excess (an eighth of the extent at most), then springs back.
  const int64_t room = bounces(w) ? extent_of(w) / 8 : 0;
  if (to < 0) to = -std::min<int64_t>(-to / 4, room);
  if (to > max) to = max + std::min<int64_t>((to - max) / 4, room);
  if (to == from) return;
  run(w, (int)to, kFlingMs, KIVO_EASE_OUT);
}

void kinetic_drag(kivo_widget_t* w, int delta) {
  if (!bounces(w)) {
    set_scroll(w, (int)std::clamp<int64_t>((int64_t)scroll_of(w) + delta, INT32_MIN, INT32_MAX));
    return;
  }
  // Past an end (or going past it) the content follows at half the pace.
  const int s = scroll_of(w), max = max_of(w);
  int64_t t = (int64_t)s + delta;
  if (t < 0 && delta < 0) t = s < 0 ? s + delta / 2 : t / 2;
  if (t > max && delta > 0) t = s > max ? s + delta / 2 : max + (t - max) / 2;
  set_scroll(w, (int)std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

void kinetic_forget(kivo_widget_t* w) {
  stop(w);
  if (g_w == w) g_w = nullptr;
}

}  // namespace kivo::widget

extern "C" {

int kivo_list_set_kinetic(kivo_widget_t* w, int flags) {
  if (!is_list_kind(w)) return -1;
  w->kinetic = flags & (KIVO_KINETIC_ON | KIVO_KINETIC_SNAP | KIVO_KINETIC_BOUNCE);
  if (!(w->kinetic & (KIVO_KINETIC_ON | KIVO_KINETIC_BOUNCE))) {
    w->kinetic = 0;
    kivo::widget::kinetic_forget(w);
  }
  // Left past an end by a bounce now turned off: back to the end.
  if (!(w->kinetic & KIVO_KINETIC_BOUNCE) && past_end(w) != 0) {
    kivo::widget::kinetic_forget(w);
    set_scroll(w, scroll_of(w) - past_end(w));
  }
  return 0;
}

int kivo_list_flinging(const kivo_widget_t* w) { return fling_of(w) ? 1 : 0; }

}  // extern "C"
