// Kinetic scrolling of lists and list views (kivo_list_set_kinetic): the
// finger's positions of the last 100 ms give the velocity at release, and a
// fast release keeps the list moving on an animation that slows to a stop,
// optionally on a row boundary. The next touch on the list stops it before
// another frame is stepped. Lists without the flag scroll as before.
//
// Calls: the animation pool (kivo_anim_*), the list setters (which queue the
// row-shift repaint), the clock (platform).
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
  return w && (w->kind == KIVO_WIDGET_LIST || w->kind == KIVO_WIDGET_LISTVIEW);
}

int scroll_of(const kivo_widget_t* w) { return w->scroll; }
int max_of(const kivo_widget_t* w) {
  return w->kind == KIVO_WIDGET_LIST ? kivo_list_max_scroll(w) : kivo_listview_max_scroll(w);
}
void set_scroll(kivo_widget_t* w, int s) {
  if (w->kind == KIVO_WIDGET_LIST)
    kivo_list_set_scroll(w, s);
  else
    kivo_listview_set_scroll(w, s);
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

void step(int value, void* user) {
  kivo_widget_t* w = static_cast<kivo_widget_t*>(user);
  // A page switched away or a list disabled meanwhile: the fling ends there.
  if (!(w->flags & KIVO_STATE_ENABLED) || w->owner != kivo_ui_activity_active()) {
    stop(w);
    return;
  }
  const int before = scroll_of(w);
  set_scroll(w, value);
  // Held at an end (its count shrank under it): nothing further to move.
  if (scroll_of(w) == before && value != before) stop(w);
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
  if (!w || !scrolled) return;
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
  if (to < 0) to = 0;
  if (to > max) to = max;
  if (to == from) return;
  for (fling& f : g_flings) {
    if (kivo_anim_running(f.anim)) continue;
    f.w = w;
    f.anim = kivo_anim_start(from, (int)to, kFlingMs, KIVO_EASE_OUT, step, w);
    if (!f.anim) f = fling{};
    return;
  }
}

void kinetic_forget(kivo_widget_t* w) {
  stop(w);
  if (g_w == w) g_w = nullptr;
}

}  // namespace kivo::widget

extern "C" {

int kivo_list_set_kinetic(kivo_widget_t* w, int flags) {
  if (!is_list_kind(w)) return -1;
  w->kinetic = flags & (KIVO_KINETIC_ON | KIVO_KINETIC_SNAP);
  if (!(w->kinetic & KIVO_KINETIC_ON)) {
    w->kinetic = 0;
    kivo::widget::kinetic_forget(w);
  }
  return 0;
}

int kivo_list_flinging(const kivo_widget_t* w) { return fling_of(w) ? 1 : 0; }

}  // extern "C"
