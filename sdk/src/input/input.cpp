// Touch input: the evdev reader thread, the touch state of the one pointer
// it follows, the gesture classification at release, the long-press poll and
// the bounded event queue that the run loop and the modal loops pop. The
// reader keeps each absolute axis as state (single-touch ABS_X/ABS_Y,
// type-A contacts, type-B slots and tracking ids): the first contact drives
// the pointer, and a frame that brings no coordinate keeps the last one.
//
// Calls: the status-bar hot zone (kivo_ui_statusbar_hotzone) when a downward
// swipe is classified, and kivo_ui_time_ms for the clock.
// Reads: the touch source's nodes 0 .. 7 (through platform/evdev).
//
// Threads: the reader thread writes the touch state and pushes events; the
// UI thread reads the state, polls for a long press and pops. The queue is
// the only structure both write and has one mutex; every touch-state word is
// a relaxed atomic of its own.
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kivo_ui.h"
#include "input/internal.h"
#include "platform/evdev.h"

using namespace kivo;

namespace {

using input::kQueueSlots;

// ---------------------------------------------------------------------------
// State

kivo_input_event_t g_q[kQueueSlots];
int32_t g_qh = 0;  // next slot to pop
int32_t g_qt = 0;  // next slot to fill
std::mutex g_qm;
// Signalled after each push, for kivo_input_wait. Never destroyed: the
// detached reader thread may still push while the process exits.
std::condition_variable& queue_cv() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}

// The touch state. Relaxed single words: a momentarily stale read only
// delays feedback by one loop iteration.
template <typename T>
struct word {
  std::atomic<T> v;
  T get() const { return v.load(std::memory_order_relaxed); }
  void set(T x) { v.store(x, std::memory_order_relaxed); }
};

word<int> t_down{0};
word<int> t_dx{0}, t_dy{0};
word<int> t_origin_valid{0};
word<int> t_cx{0}, t_cy{0};
word<int> t_mv_x{-1}, t_mv_y{-1};
word<uint64_t> t_down_ms{0};
word<int> t_long_fired{0};

word<int> g_long_press_ms{input::kLongPressDefaultMs};
std::atomic<input::long_press_fn> g_long_press_cb{nullptr};
std::atomic<bool> g_long_press_wanted{false};  // a widget has a long-press handler

pthread_t g_thread;
std::atomic<int> g_thread_started{0};
word<int> g_thread_run{1};

// evdev event types and codes the reader understands.
constexpr uint16_t kEvSyn = 0, kEvKey = 1, kEvAbs = 3;
constexpr uint16_t kSynReport = 0, kSynMtReport = 2;
constexpr uint16_t kAbsX = 0, kAbsY = 1, kAbsMtSlot = 0x2f, kAbsMtX = 0x35, kAbsMtY = 0x36,
                   kAbsMtTrackingId = 0x39;
constexpr uint16_t kBtnTouch = 330;
// Keys the system handles itself (power, volume, media) and code 19.
constexpr uint16_t kIgnoredKeys[] = {116, 114, 115, 164, 165, 163, 19};

constexpr int kIdleMs = 20;

// The panel as evdev describes it: absolute axes are state, and the kernel
// sends a value only when it changed, so a second tap at the same spot
// brings no coordinates at all. Only the record handler (the reader thread)
// touches these.
constexpr int kSlots = 16;  // type-B slots followed; contacts in others are ignored
struct slot_state {
  int id = -1;        // tracking id, -1: no contact
  int x = -1, y = -1; // last position reported in this slot
};
struct panel_state {
  int x = -1, y = -1;       // last position of the pointer, kept across touches
  slot_state slots[kSlots];
  int slot = 0;             // slot the next type-B records are for; -1: one not followed
  int driver = -1;          // slot of the contact that drives the pointer
  bool type_b = false;      // slots or tracking ids seen
  bool btn_touch = false;   // BTN_TOUCH seen: it, not the contacts, presses
  bool mt_frame_done = false; // type A: the frame's first contact has ended
};
panel_state g_panel;

// ---------------------------------------------------------------------------
// Queue

void push_ev(int type, int a, int b) {
  kivo_input_event_t ev;
  ev.type = (uint8_t)type;
  ev.a = a;
  ev.b = b;
  {
    std::lock_guard<std::mutex> lock(g_qm);
    // A move (or edge-drag step) right behind one of its kind that is still
    // waiting replaces it: only the newest position matters, so a finger
    // that outruns a slow handler costs one call per pass, not one per
    // sample, and a drag cannot fill the queue and push out its release.
    if ((type == KIVO_EV_TOUCH_MOVE || type == KIVO_EV_EDGE_DRAG) && g_qt != g_qh) {
      kivo_input_event_t& last = g_q[(g_qt + kQueueSlots - 1) % kQueueSlots];
      if (last.type == type) {
        last = ev;
        return;
      }
    }
    int32_t next = (g_qt + 1) % kQueueSlots;
    if (next == g_qh) return;  // full: the newest is dropped
    g_q[g_qt] = ev;
    g_qt = next;
  }
  queue_cv().notify_one();
}

// ---------------------------------------------------------------------------
// Gestures

// |a - b| in 64 bits, held at INT_MAX: synthetic touches may put the ends
// anywhere in the int range.
int dist(int a, int b) {
  int64_t d = (int64_t)a - b;
  if (d < 0) d = -d;
  return d > INT32_MAX ? INT32_MAX : (int)d;
}

bool in_edge_zone(int x) { return x >= 0 && x <= input::kEdgeZoneMax; }

void press() {
  t_down.set(1);
  t_origin_valid.set(0);
  t_long_fired.set(0);
  t_cx.set(-1);
  t_cy.set(-1);
  t_dx.set(0);
  t_dy.set(0);
  t_mv_x.set(-1);
  t_mv_y.set(-1);
  t_down_ms.set(kivo_ui_time_ms());
}

// A candidate position; either coordinate may be negative (not known yet).
void coord_update(int x, int y) {
  bool down = t_down.get() != 0;
  if (down && !t_origin_valid.get() && x >= 0 && y >= 0) {
    t_dx.set(x);
    t_dy.set(y);
    t_origin_valid.set(1);
    t_mv_x.set(x);
    t_mv_y.set(y);
    push_ev(KIVO_EV_TOUCH_DOWN, x, y);
  }
  if (x >= 0) t_cx.set(x);
  if (y >= 0) t_cy.set(y);
  if (!down || !t_origin_valid.get()) return;
  int cx = t_cx.get(), cy = t_cy.get();
  if (cx < 0 || cy < 0) return;
  if (cx == t_mv_x.get() && cy == t_mv_y.get()) return;
  t_mv_x.set(cx);
  t_mv_y.set(cy);
  push_ev(KIVO_EV_TOUCH_MOVE, cx, cy);
}

void classify(int ox, int oy, int cx, int cy) {
  const int64_t dx = (int64_t)cx - ox, dy = (int64_t)cy - oy;
  const int adx = dist(cx, ox), ady = dist(cy, oy);
  if (adx <= input::kTapSlop && ady <= input::kTapSlop) {
    push_ev(KIVO_EV_TAP, cx, cy);
  } else if (adx >= ady) {  // a tie counts as horizontal
    if (in_edge_zone(ox) && dx > input::kTapSlop)
      push_ev(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, adx);
    else if (dx > 0)
      push_ev(KIVO_EV_SWIPE, KIVO_SWIPE_RIGHT, adx);
    else
      push_ev(KIVO_EV_TAP, cx, cy);  // no left swipe: a move left is a tap
  } else if (dy <= 0) {
    push_ev(KIVO_EV_SWIPE, KIVO_SWIPE_UP, ady);
  } else if (kivo_ui_input_is_notif_pull(oy, kivo_ui_statusbar_hotzone())) {
    push_ev(KIVO_EV_NOTIF_PULL, oy, ady);
  } else {
    push_ev(KIVO_EV_SWIPE, KIVO_SWIPE_DOWN, ady);
  }
}

void release() {
  if (!t_down.get()) return;
  // Lift, then read and clear the long-press mark, both in one total order
  // with the poll's mark-then-look (see kivo_input_long_press_poll): the
  // first of the two wins and only its event is queued.
  t_down.v.store(0, std::memory_order_seq_cst);
  int fired = t_long_fired.v.exchange(0, std::memory_order_seq_cst);
  if (t_origin_valid.get() && !fired) classify(t_dx.get(), t_dy.get(), t_cx.get(), t_cy.get());
  t_origin_valid.set(0);
  t_cx.set(-1);
  t_cy.set(-1);
  t_dx.set(0);
  t_dy.set(0);
  t_down_ms.set(0);
  t_mv_x.set(-1);
  t_mv_y.set(-1);
}

bool ignored_key(uint16_t code) {
  for (uint16_t k : kIgnoredKeys)
    if (k == code) return true;
  return false;
}

// A new x of the pointer (from ABS_X or the driving contact).
void pointer_x(int value) {
  g_panel.x = value;
  if (t_down.get())
    coord_update(value, t_cy.get());
  else
    t_cx.set(value);
  // Runs after every x record, even one that did not change x.
  if (t_down.get() && t_origin_valid.get()) {
    int ox = t_dx.get(), cx = t_cx.get();
    if (in_edge_zone(ox) && cx > ox) push_ev(KIVO_EV_EDGE_DRAG, ox, cx);
  }
}

void pointer_y(int value) {
  g_panel.y = value;
  if (t_down.get())
    coord_update(t_cx.get(), value);
  else
    t_cy.set(value);
}

// A touch whose frame brought no coordinate (or only one) stands where the
// pointer was last reported: the kernel does not resend unchanged axes.
void fill_origin() {
  if (!t_down.get() || t_origin_valid.get()) return;
  const int cx = t_cx.get(), cy = t_cy.get();
  coord_update(cx >= 0 ? cx : g_panel.x, cy >= 0 ? cy : g_panel.y);
}

void touch_press() {
  if (!t_down.get()) press();
}

void touch_release() {
  if (!t_down.get()) return;
  fill_origin();  // pressed and lifted within one frame
  release();
}

bool contact_active() {
  for (const slot_state& c : g_panel.slots)
    if (c.id >= 0) return true;
  return false;
}

// ABS_MT_TRACKING_ID in the current slot: a contact begins (id >= 0) or
// ends (-1). The first contact while none is down drives the pointer; a
// panel without BTN_TOUCH presses and lifts with it.
void contact_id(int id) {
  g_panel.type_b = true;
  if (g_panel.slot < 0) return;
  slot_state& c = g_panel.slots[g_panel.slot];
  if (id >= 0 && c.id < 0) {
    const bool first = !contact_active();
    c.id = id;
    if (!first || g_panel.driver >= 0) return;
    g_panel.driver = g_panel.slot;
    if (c.x >= 0) g_panel.x = c.x;
    if (c.y >= 0) g_panel.y = c.y;
    if (!g_panel.btn_touch) touch_press();
  } else if (id < 0 && c.id >= 0) {
    c.id = -1;
    if (g_panel.driver != g_panel.slot) return;
    g_panel.driver = -1;
    if (!g_panel.btn_touch) touch_release();
  } else {
    c.id = id;  // a new contact took the slot over at once: it drives on if this one did
  }
}

// ABS_MT_POSITION_X / _Y. Type B: the slot keeps it, the driving contact
// moves the pointer. Type A: only the frame's first contact does.
void contact_pos(bool is_x, int value) {
  if (g_panel.type_b) {
    if (g_panel.slot < 0) return;
    slot_state& c = g_panel.slots[g_panel.slot];
    (is_x ? c.x : c.y) = value;
    if (g_panel.driver != g_panel.slot) return;
  } else if (g_panel.mt_frame_done) {
    return;
  }
  if (is_x)
    pointer_x(value);
  else
    pointer_y(value);
}

void handle_record(uint16_t type, uint16_t code, int32_t value) {
  if (type == kEvAbs) {
    switch (code) {
    case kAbsX: pointer_x(value); break;
    case kAbsY: pointer_y(value); break;
    case kAbsMtX: contact_pos(true, value); break;
    case kAbsMtY: contact_pos(false, value); break;
    case kAbsMtSlot:
      g_panel.type_b = true;
      g_panel.slot = value >= 0 && value < kSlots ? value : -1;
      break;
    case kAbsMtTrackingId: contact_id(value); break;
    default: break;
    }
  } else if (type == kEvKey) {
    if (code == kBtnTouch) {
      g_panel.btn_touch = true;
      if (value != 0)
        touch_press();
      else
        touch_release();
    } else if (!ignored_key(code) && (value == 0 || value == 1)) {
      push_ev(KIVO_EV_KEY, code, value);  // autorepeat (2) is not a key event
    }
  } else if (type == kEvSyn) {
    if (code == kSynMtReport) {
      g_panel.mt_frame_done = true;
    } else if (code == kSynReport) {
      g_panel.mt_frame_done = false;
      fill_origin();
    }
  }
}

// ---------------------------------------------------------------------------
// Reader thread

void sleep_ms(int ms) {
  struct timespec ts = {0, (long)ms * 1000000L};
  nanosleep(&ts, nullptr);
}

// Reads everything waiting on one device, one record per read, and handles
// it. A read that does not return a whole record ends the batch: the device
// has no more data now (or failed), and the bytes of a cut record are not
// kept, so the next whole record is read as it was written.
// True when the node said it was readable but its first read found neither
// data nor "no data yet": an end of file or an error, as a regular file or a
// directory standing at the node's path gives on every poll.
bool drain_device(int fd, const platform::evdev_ops& ops) {
  for (bool first = true;; first = false) {
    struct input_event ev;
    ssize_t n = ops.read(fd, &ev, sizeof ev);
    if (n != (ssize_t)sizeof ev) return first && (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK));
    handle_record(ev.type, ev.code, ev.value);
  }
}

void* reader_main(void*) {
  const platform::evdev_ops& ops = platform::evdev();
  int fds[platform::kEvdevNodes];
  uint64_t rest_until[platform::kEvdevNodes] = {};
  struct pollfd pfds[platform::kEvdevNodes];
  int ndev = 0;
  for (int i = 0; i < platform::kEvdevNodes; ++i) {
    int fd = ops.open(i);
    if (fd >= 0) fds[ndev++] = fd;
  }
  while (g_thread_run.get()) {
    if (ndev == 0) {
      sleep_ms(kIdleMs);
      continue;
    }
    uint64_t now = kivo_ui_time_ms();
    for (int i = 0; i < ndev; ++i) {
      pfds[i].fd = now < rest_until[i] ? -1 : fds[i];  // poll skips -1
      pfds[i].events = POLLIN;
      pfds[i].revents = 0;
    }
    int r = poll(pfds, (nfds_t)ndev, kIdleMs);
    if (r < 0) {
      if (errno != EINTR) sleep_ms(kIdleMs);
      continue;
    }
    if (r == 0) continue;
    bool dead_read[platform::kEvdevNodes] = {};
    for (int i = 0; i < ndev; ++i)
      if (pfds[i].revents & POLLIN) dead_read[i] = drain_device(fds[i], ops);
    // A device in error (an unplugged node) stays so: it is closed and left
    // out, as devices are not re-scanned. A hang-up alone (a pipe whose
    // writer went away) is kept, since a writer may come back; as it would
    // wake every poll at once, it rests out of the poll set for the idle
    // time before it is asked again; so does a node that is readable
    // without ever giving data.
    now = kivo_ui_time_ms();
    int kept = 0;
    for (int i = 0; i < ndev; ++i) {
      short ev = pfds[i].revents;
      if (!(ev & POLLIN) && (ev & POLLNVAL)) continue;  // not open: nothing to close
      if (!(ev & POLLIN) && (ev & POLLERR)) {
        ops.close(fds[i]);
        continue;
      }
      fds[kept] = fds[i];
      bool rest = ((ev & POLLHUP) && !(ev & POLLIN)) || dead_read[i];
      rest_until[kept] = rest ? now + kIdleMs : rest_until[i];
      ++kept;
    }
    ndev = kept;
  }
  for (int i = 0; i < ndev; ++i) ops.close(fds[i]);
  return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Module-internal

namespace kivo::input {

long_press_fn long_press_cb() { return g_long_press_cb.load(std::memory_order_relaxed); }

void want_long_press(bool on) { g_long_press_wanted.store(on, std::memory_order_relaxed); }

uint64_t now_ms() { return kivo_ui_time_ms(); }

int queued() {
  std::lock_guard<std::mutex> lock(g_qm);
  return (g_qt - g_qh + kQueueSlots) % kQueueSlots;
}

void handle_record(uint16_t type, uint16_t code, int32_t value) { ::handle_record(type, code, value); }

void reset_panel() { g_panel = panel_state{}; }

touch_state touch_snapshot() {
  return {t_down.get(), t_origin_valid.get(), t_long_fired.get(), t_dx.get(), t_dy.get(),
          t_cx.get(),   t_cy.get(),           t_mv_x.get(),       t_mv_y.get(), t_down_ms.get()};
}

} // namespace kivo::input

// ---------------------------------------------------------------------------
// Public functions

extern "C" {

void kivo_input_start(void) {
  if (g_thread_started.exchange(1)) return;  // a failed creation is not retried
  g_thread_run.set(1);
  if (pthread_create(&g_thread, nullptr, reader_main, nullptr) == 0) pthread_detach(g_thread);
}

int kivo_input_pop(kivo_input_event_t *ev) {
  if (!ev) return 0;
  std::lock_guard<std::mutex> lock(g_qm);
  if (g_qh == g_qt) return 0;
  *ev = g_q[g_qh];
  g_qh = (g_qh + 1) % kQueueSlots;
  return 1;
}

void kivo_input_drain(void) {
  std::lock_guard<std::mutex> lock(g_qm);
  g_qh = 0;
  g_qt = 0;
}

void kivo_input_inject(int type, int a, int b) { push_ev(type, a, b); }

int kivo_input_wait(int timeout_ms) {
  std::unique_lock<std::mutex> lock(g_qm);
  if (timeout_ms <= 0) return g_qh != g_qt;
  return queue_cv().wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return g_qh != g_qt; })
             ? 1
             : 0;
}

int kivo_input_touch_down(void) { return t_down.get(); }

int kivo_input_touch_x(void) { return t_cx.get(); }

int kivo_input_touch_y(void) { return t_cy.get(); }

uint32_t kivo_input_touch_hold_ms(void) {
  if (!t_down.get()) return 0;
  uint64_t held = kivo_ui_time_ms() - t_down_ms.get();
  return held > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)held;
}

void kivo_input_touch_set(int pressed, int x, int y, uint32_t held_ms) {
  if (pressed) {
    uint64_t now = kivo_ui_time_ms();
    t_down_ms.set(held_ms >= now ? 0 : now - held_ms);
    t_dx.set(x);
    t_dy.set(y);
    t_cx.set(x);
    t_cy.set(y);
    t_long_fired.set(0);
    t_origin_valid.set(1);
    t_down.set(1);
    return;
  }
  t_down.set(0);
  t_origin_valid.set(0);
  t_long_fired.set(0);
  t_cx.set(-1);
  t_cy.set(-1);
  t_mv_x.set(-1);
  t_mv_y.set(-1);
  t_dx.set(0);
  t_dy.set(0);
  t_down_ms.set(0);
}

void kivo_input_touch_move(int x, int y) {
  if (!t_down.get() || !t_origin_valid.get()) return;
  t_cx.set(x);
  t_cy.set(y);
  t_mv_x.set(x);
  t_mv_y.set(y);
}

void kivo_input_touch_release(void) { release(); }

void kivo_ui_set_long_press_cb(void (*cb)(int x, int y)) {
  g_long_press_cb.store(cb, std::memory_order_relaxed);
}

void kivo_ui_set_long_press_ms(int ms) {
  g_long_press_ms.set(ms <= 0 ? input::kLongPressDefaultMs : ms);
}

int kivo_ui_long_press_ms(void) { return g_long_press_ms.get(); }

int kivo_input_long_press_poll(void) {
  if (!g_long_press_cb.load(std::memory_order_relaxed) &&
      !g_long_press_wanted.load(std::memory_order_relaxed))
    return 0;
  if (!t_down.get() || t_long_fired.get() || !t_origin_valid.get()) return 0;
  int cx = t_cx.get(), cy = t_cy.get();
  if (cx < 0 || cy < 0) return 0;
  int ax = dist(cx, t_dx.get()), ay = dist(cy, t_dy.get());
  if ((ax > ay ? ax : ay) > input::kLongPressSlop) return 0;
  if (kivo_input_touch_hold_ms() < (uint32_t)g_long_press_ms.get()) return 0;
  // Mark first, then look at the finger again. Still down: the release has
  // not read the mark yet and will queue no tap. Lifted meanwhile: a mark
  // still there is taken back, and the release taps (or already did); a mark
  // the release already took made it queue nothing, so the long press stands.
  if (t_long_fired.v.exchange(1, std::memory_order_seq_cst)) return 0;
  if (!t_down.v.load(std::memory_order_seq_cst)) {
    int mark = 1;
    if (t_long_fired.v.compare_exchange_strong(mark, 0, std::memory_order_seq_cst)) return 0;
  }
  push_ev(KIVO_EV_LONG_PRESS, cx, cy);
  return 1;
}

int kivo_ui_input_is_notif_pull(int y, int hot_zone) { return y >= 0 && y < hot_zone ? 1 : 0; }

} // extern "C"
