// Run loop: pops the input queue on the UI thread and routes each event to
// the on-screen keyboard, the global overlay hook, the status bar, the
// widgets' handlers or the application's callbacks; ticks the application,
// steps the running animations, repaints what widget setters queued,
// refreshes the status bar once a second, redraws an open keyboard and
// presents whatever the refresh rate limit held back. Also the exit request,
// the tick and the idle wait for nested loops, and the activity marker.
//
// Calls: the input queue and long-press poll (input/input.cpp), the
// keyboard (kivo_ime_*), the live-button feedback (kivo_widget_touch_refresh),
// the widget handlers (widget/handlers.cpp), the repaint queue (kivo_ui_update),
// the swipe hint and flushes (graphics), the status bar (kivo_ui_sys_*), and
// the overlay hook kivo_ui_global_hit supplied by the executable.
// Writes: /tmp/kivo_app_activity on the device (through platform/evdev).
#include <atomic>

#include "kivo_ui.h"
#include "input/internal.h"
#include "platform/evdev.h"
#include "platform/platform.h"
#include "scene/internal.h"
#include "widget/internal.h"

using namespace kivo;

namespace {

// ---- State ------------------------------------------------------------------

constexpr uint64_t kTickMs = 16;  // ticks at most this often
constexpr uint64_t kSysRefreshMs = 1000;
constexpr uint64_t kImeRedrawMs = 33;
constexpr uint64_t kActivityMs = 500;
constexpr int kIdleMs = 16;  // longest idle wait between passes
constexpr int kStatusBarBand = 28;
constexpr int kHintStrip = 6;

kivo_ui_callbacks_t g_events;
int g_events_set = 0;
// Set by kivo_ui_request_exit from any thread or a signal handler.
std::atomic<int> g_exit{0};
static_assert(std::atomic<int>::is_always_lock_free, "exit flag must be signal-safe");

uint64_t last_tick_ms = 0;
uint64_t startup_cooldown_until = 0;
uint64_t last_sys_ms = 0;
uint64_t last_ime_ms = 0;
uint64_t g_activity_last_ms = 0;

// ---- Internal steps ---------------------------------------------------------

bool exit_requested() { return g_exit.load(std::memory_order_relaxed) != 0; }

// The 6-px band under the status bar where the edge-swipe hint is drawn.
void hint_strip_flush() {
  kivo_ui_flush_region(0, kivo_ui_statusbar_height(), kivo_ui_width(), kHintStrip);
}

void hide_hint() {
  kivo_ui_swipe_hint(-1);
  hint_strip_flush();
}

void dispatch(const kivo_input_event_t& ev, bool cooldown) {
  const kivo_ui_callbacks_t* cb = g_events_set ? &g_events : nullptr;
  if (ev.type == KIVO_EV_KEY) {  // keys are delivered even in the cooldown
    if (kivo_ime_active() && kivo_ime_handle_key(ev.a, ev.b)) return;
    if (cb && cb->on_key) cb->on_key(ev.a, ev.b);
    return;
  }
  if (cooldown) return;
  switch (ev.type) {
  case KIVO_EV_TAP:
    if (scene::back_drag_end(false)) {  // an edge drag let go short: back
      kivo_ui_swipe_hint(-1);
      return;
    }
    hide_hint();  // before the keyboard or overlay may take the tap
    if (kivo_ime_active() && kivo_ime_handle_tap(ev.a, ev.b)) return;
    if (kivo_ui_global_hit(ev.a, ev.b)) return;
    if (widget::offer_tap(ev.a, ev.b)) return;
    if (cb && cb->on_tap) cb->on_tap(ev.a, ev.b);
    return;
  case KIVO_EV_SWIPE: {
    if (scene::back_drag_end(ev.a == KIVO_SWIPE_BACK && ev.b >= kivo_ui_width() / 3)) {
      kivo_ui_swipe_hint(-1);  // the slide's frames cover the strip
      return;
    }
    hide_hint();
    if (widget::offer_touch_end()) return;            // a slider or list followed it
    int bar_active = kivo_ui_sys_statusbar_active();  // before any callback runs
    if (cb && cb->on_swipe)
      cb->on_swipe(ev.a, ev.b, 0);
    else if (ev.a == KIVO_SWIPE_BACK && bar_active)
      kivo_ui_request_exit();
    return;
  }
  case KIVO_EV_EDGE_DRAG: {
    // A back drag composes the whole frame at the end of the pass.
    const bool dragging = scene::back_drag_to(ev.b);
    if (!dragging) kivo_ui_swipe_hint(ev.b);
    if (cb && cb->on_swipe_progress) cb->on_swipe_progress(ev.a, ev.b - ev.a);
    if (!dragging) hint_strip_flush();
    return;
  }
  case KIVO_EV_NOTIF_PULL: kivo_ui_sys_notif_pull(); return;
  case KIVO_EV_TOUCH_DOWN:
    if (kivo_ime_active()) return;
    if (widget::offer_touch_down(ev.a, ev.b)) return;
    if (cb && cb->on_touch_down) cb->on_touch_down(ev.a, ev.b);
    return;
  case KIVO_EV_TOUCH_MOVE:
    if (kivo_ime_active() || scene::back_dragging()) return;  // the finger moves the page
    if (widget::offer_touch_move(ev.a, ev.b)) return;
    if (cb && cb->on_touch_move) cb->on_touch_move(ev.a, ev.b);
    return;
  case KIVO_EV_LONG_PRESS: {
    if (widget::offer_long_press(ev.a, ev.b)) return;
    input::long_press_fn lp = input::long_press_cb();
    if (lp) lp(ev.a, ev.b);
    return;
  }
  default: return;
  }
}

// One pass of the loop; true when at least one event was dispatched.
bool iteration() {
  if (!kivo_ime_active()) {
    kivo_widget_touch_refresh();
    if (platform::now_ms() >= startup_cooldown_until) kivo_input_long_press_poll();
  }

  // Only the events that waited when the pass began: a finger that queues
  // moves faster than their callbacks return must not starve the tick, the
  // presents and the long-press poll. What came meanwhile waits for the next
  // pass. (A time budget per pass was tried: it put a present between every
  // two slow events and halved the throughput of a heavy drag.)
  bool had_event = false;
  kivo_input_event_t ev;
  for (int left = input::queued(); left > 0 && kivo_input_pop(&ev); --left) {
    if (exit_requested()) break;  // the event just popped is discarded
    had_event = true;
    kivo_ui_activity_ping();
    bool cooldown = platform::now_ms() < startup_cooldown_until;
    dispatch(ev, cooldown);
  }

  uint64_t now = platform::now_ms();
  if (g_events_set && g_events.on_tick && now - last_tick_ms >= kTickMs) {
    last_tick_ms = now;
    g_events.on_tick();
  }

  if (now - last_sys_ms >= kSysRefreshMs) {
    last_sys_ms = now;
    kivo_ui_sys_refresh();
    if (kivo_ui_sys_render_enabled() && kivo_ui_sys_statusbar_active())
      kivo_ui_flush_region(0, 0, kivo_ui_width(), kStatusBarBand);
  }

  // Animations step before the repaint, so what their setters change goes
  // out with this pass's frame.
  scene::anim_step();

  // What setters changed, repainted once for the whole pass; an open
  // keyboard is drawn again at once over whatever that repaint covered.
  const bool repainted = scene::repaint_pending() > 0;
  kivo_ui_update();

  if (kivo_ime_active()) {
    uint64_t t = platform::now_ms();
    if (repainted || t - last_ime_ms >= kImeRedrawMs) {
      last_ime_ms = t;
      kivo_ime_draw();
      kivo_ui_flush();
    }
  }

  // Whatever a callback drew but the rate limit held back goes out once its
  // interval has passed, with no further event needed.
  scene::back_drag_frame();
  kivo_ui_flush();
  return had_event;
}

}  // namespace

// ---- Public functions -------------------------------------------------------

extern "C" {

void kivo_ui_run(const kivo_ui_callbacks_t* cbs) {
  if (cbs) {
    g_events = *cbs;
    g_events_set = 1;
  }
  g_exit.store(0, std::memory_order_relaxed);
  static bool said = false;
  if (!kivo_ui_back_buf() && !said) {
    said = true;
    kivo_log(KIVO_LOG_WARN, "run: kivo_ui_run called before kivo_ui_init; nothing is drawn");
  }
  kivo_input_start();
  uint64_t now = platform::now_ms();
  last_tick_ms = now;
  startup_cooldown_until = now + input::kStartupCooldownMs;
  // An iteration without events waits even when it ended with an exit
  // request: the pacing does not depend on how the loop is left.
  while (!exit_requested()) {
    if (!iteration()) kivo_ui_idle(kIdleMs);
  }
}

void kivo_ui_request_exit(void) { g_exit.store(1, std::memory_order_relaxed); }

int kivo_ui_exit_requested(void) { return exit_requested() ? 1 : 0; }

void kivo_ui_idle(int max_ms) {
  // Nested loops come here once a pass: their animations step too.
  const int anim_due = scene::anim_step();
  kivo_ui_flush();
  int wait = max_ms;
  if (anim_due >= 0 && anim_due < wait) wait = anim_due > 0 ? anim_due : 1;
  int due = kivo_ui_flush_due_ms();
  // A frame still due now was not presented (nothing else holds it back):
  // wait at least 1 ms so the loop cannot spin on it.
  if (due >= 0 && due < wait) wait = due > 0 ? due : 1;
  kivo_input_wait(wait);
}

void kivo_ui_feed_tick(void) {
  if (!g_events_set || !g_events.on_tick) return;
  uint64_t now = platform::now_ms();
  if (now - last_tick_ms < kTickMs) return;
  last_tick_ms = now;
  g_events.on_tick();
}

void kivo_ui_activity_ping(void) {
  uint64_t now = platform::now_ms();
  if (now - g_activity_last_ms < kActivityMs) return;
  g_activity_last_ms = now;  // also when nothing is written
  if (!kivo_gfx_is_device()) return;
  platform::evdev().mark_activity();
}

}  // extern "C"
