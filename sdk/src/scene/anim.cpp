// Animations: a fixed pool of running values, each eased from `from` to `to`
// over a duration and handed to its step callback once per presented frame.
// The loops (kivo_ui_run's pass, kivo_ui_idle for nested loops) call
// anim_step; with nothing running it returns at once and the idle wait is
// left as it was, so an app that never animates behaves as before.
//
// Handles are not pointers into the pool: each one carries its slot and the
// slot's generation, so a handle kept after its animation ended cancels
// nothing that reused the slot.
//
// Calls: the clock (platform), the refresh rate (kivo_ui_effective_rate).
#include <cmath>
#include <cstdint>

#include "kivo_ui.h"
#include "platform/platform.h"
#include "scene/internal.h"

using namespace kivo;

namespace {

constexpr int kSlots = 64;
constexpr int kSlotBits = 6;  // 1 << kSlotBits == kSlots
static_assert((1 << kSlotBits) == kSlots);

struct anim {
  bool live;
  uint32_t gen;
  int from, to, duration_ms, easing;
  uint64_t start_ms;
  uint64_t pass;  // the pass that started it (0: none): stepped from the next one on
  void (*step)(int value, void* user);
  void* user;
};

anim g_pool[kSlots];
int g_live = 0;
uint64_t g_pass = 0;
uint64_t g_last_step_ms = 0;
bool g_stepping = false;

uint64_t interval_ms() {
  const int hz = kivo_ui_effective_rate();
  return hz > 0 ? (uint64_t)(1000 / hz) : 16u;
}

double ease(int easing, double p) {
  switch (easing) {
  case KIVO_EASE_OUT: {
    const double q = 1.0 - p;
    return 1.0 - q * q * q;
  }
  case KIVO_EASE_IN_OUT:
    if (p < 0.5)
      return 4.0 * p * p * p;
    else {
      const double q = -2.0 * p + 2.0;
      return 1.0 - q * q * q / 2.0;
    }
  case KIVO_EASE_OVERSHOOT: {
    // Passes the end by about a tenth of the way and settles back.
    constexpr double s = 1.70158;
    const double q = p - 1.0;
    return 1.0 + (s + 1.0) * q * q * q + s * q * q;
  }
  default: return p;
  }
}

int value_at(const anim& a, uint64_t now, bool* done) {
  const uint64_t elapsed = now - a.start_ms;
  if (a.duration_ms <= 0 || elapsed >= (uint64_t)a.duration_ms) {
    *done = true;
    return a.to;
  }
  *done = false;
  const double p = (double)elapsed / a.duration_ms;
  const double v = a.from + ((double)a.to - a.from) * ease(a.easing, p);
  if (v >= INT32_MAX) return INT32_MAX;
  if (v <= INT32_MIN) return INT32_MIN;
  return (int)std::lround(v);
}

kivo_anim_t* handle_of(int slot) {
  const uintptr_t h = ((uintptr_t)g_pool[slot].gen << kSlotBits | (uintptr_t)slot) + 1;
  return reinterpret_cast<kivo_anim_t*>(h);
}

anim* from_handle(const kivo_anim_t* a) {
  if (!a) return nullptr;
  const uintptr_t h = reinterpret_cast<uintptr_t>(a) - 1;
  const int slot = (int)(h & (kSlots - 1));
  anim& s = g_pool[slot];
  if (!s.live || s.gen != (uint32_t)(h >> kSlotBits)) return nullptr;
  return &s;
}

void end(anim& a) {
  a.live = false;
  a.gen = (a.gen + 1) & 0xffffffu;  // handles stay far from the top bits
  --g_live;
}

}  // namespace

namespace kivo::scene {

int anim_running() { return g_live; }

int anim_step() {
  if (g_live == 0) return -1;
  const uint64_t now = platform::now_ms();
  const uint64_t iv = interval_ms();
  if (g_last_step_ms != 0 && now - g_last_step_ms < iv) return (int)(iv - (now - g_last_step_ms));
  g_last_step_ms = now;
  anim_step_all(now);
  return g_live > 0 ? (int)iv : -1;
}

void anim_step_all(uint64_t now) {
  const uint64_t pass = ++g_pass;
  g_stepping = true;
  for (anim& a : g_pool) {
    // Started by a step of this pass: its first step is the next frame's.
    if (!a.live || a.pass == pass) continue;
    bool done = false;
    const int v = value_at(a, now, &done);
    void (*fn)(int, void*) = a.step;
    void* user = a.user;
    if (done) end(a);  // before the call: the callback may start another here
    fn(v, user);
  }
  g_stepping = false;
}

int anim_due_ms() {
  if (g_live == 0) return -1;
  const uint64_t now = platform::now_ms(), iv = interval_ms();
  if (g_last_step_ms == 0 || now - g_last_step_ms >= iv) return 0;
  return (int)(iv - (now - g_last_step_ms));
}

}  // namespace kivo::scene

extern "C" {

kivo_anim_t* kivo_anim_start(int from, int to, int duration_ms, int easing,
                             void (*step)(int value, void* user), void* user) {
  if (!step) return nullptr;
  for (int i = 0; i < kSlots; ++i) {
    anim& a = g_pool[i];
    if (a.live) continue;
    a.live = true;
    a.from = from;
    a.to = to;
    a.duration_ms = duration_ms < 0 ? 0 : duration_ms;
    a.easing = easing;
    a.start_ms = platform::now_ms();
    a.pass = g_stepping ? g_pass : 0;
    a.step = step;
    a.user = user;
    // A pool that was empty starts its frames now, not at a stale step time.
    if (g_live++ == 0) g_last_step_ms = a.start_ms;
    return handle_of(i);
  }
  kivo_log(KIVO_LOG_WARN, "anim: all %d animations are running; this one is not started", kSlots);
  return nullptr;
}

void kivo_anim_cancel(kivo_anim_t* a) {
  anim* s = from_handle(a);
  if (s) end(*s);
}

int kivo_anim_running(const kivo_anim_t* a) { return from_handle(a) ? 1 : 0; }

}  // extern "C"
