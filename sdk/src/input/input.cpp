// Touch input: the evdev reader thread, the touch state of the one pointer
// it follows, the gesture classification at release, the long-press poll and
// the bounded event queue that the run loop and the modal loops pop.
//
// The reader opens every input node (keys come from any of them), picks one
// touch screen (KIVO_TOUCH_DEVICE, else the first node that describes
// itself as one) and follows the node directory so that a panel plugged in
// later, or back, is used at once. The panel's absolute axes are state
// (single-touch ABS_X/ABS_Y, type-A contacts, type-B slots and tracking
// ids); positions reach the touch at the end of each frame, mapped to
// screen pixels from the panel's own ranges, orientation and calibration
// (input/touch_map.cpp), so gesture thresholds are screen pixels. On a
// panel with slots the contacts alone count: the first contact drives the
// pointer and the touch ends with it. After SYN_DROPPED the records up to
// the next SYN_REPORT are skipped and the device's own state is read back.
//
// Calls: the status-bar hot zone (kivo_ui_statusbar_hotzone) when a downward
// swipe is classified, kivo_ui_time_ms for the clock, kivo_log.
// Reads: the input nodes and their state (through platform/evdev).
//
// Threads: the reader thread writes the touch state and pushes events; the
// UI thread reads the state, polls for a long press and pops. The queue is
// the only structure both write and has one mutex; every touch-state word is
// a relaxed atomic of its own.
//
// Sections: State; Queue; Gestures; Reader thread; Module-internal; Public
// functions.
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kivo_ui.h"
#include "input/internal.h"
#include "platform/evdev.h"

using namespace kivo;

namespace {

using input::kQueueSlots;

// ---- State ------------------------------------------------------------------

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
constexpr uint16_t kSynReport = 0, kSynMtReport = 2, kSynDropped = 3;
constexpr uint16_t kAbsX = 0, kAbsY = 1, kAbsMtSlot = 0x2f, kAbsMtX = 0x35, kAbsMtY = 0x36,
                   kAbsMtTrackingId = 0x39;
constexpr uint16_t kBtnTouch = 330;
// BTN_TOOL_PEN .. BTN_TOOL_QUADTAP: what touches the panel, not keys.
constexpr uint16_t kBtnDigiFirst = 0x140, kBtnDigiLast = 0x14f;
// Keys the system handles itself (power, volume, media) and code 19.
constexpr uint16_t kIgnoredKeys[] = {116, 114, 115, 164, 165, 163, 19};

constexpr int kIdleMs = 20;
// Without a watch on the node directory, nodes are looked for this often.
constexpr int kRescanMs = 1000;

constexpr int kSlots = platform::kEvdevMaxSlots;

// The panel as evdev describes it: absolute axes are state, and the kernel
// sends a value only when it changed, so a second tap at the same spot
// brings no coordinates at all. Positions reach the touch state at the end
// of each frame (SYN_REPORT), presses and lifts when they arrive. Only the
// record handler (the reader thread) touches these.
struct slot_state {
  int id = -1;  // tracking id, -1: no contact
  int32_t x = 0, y = 0;
  bool has_x = false, has_y = false;
};
struct panel_state {
  // The pointer of a panel without slots, kept across touches, and which
  // axis family each coordinate came from.
  int32_t x = 0, y = 0;
  bool has_x = false, has_y = false, mt_x = false, mt_y = false;
  bool btn = false;  // BTN_TOUCH as last reported
  slot_state slots[kSlots];
  int nslots = kSlots;                    // the panel's slots (ABS_MT_SLOT maximum + 1)
  int slot = 0;                           // slot the next contact records are for; -1: one not followed
  int driver = -1;                        // slot of the contact that drives the pointer
  bool slotted = false;                   // contacts in slots: they alone press, move and lift
  bool caps_known = false;                // the node described itself (slots or none)
  bool touching = false;                  // the reader pressed and has not lifted yet
  bool mt_frame_done = false;             // type A: the frame's first contact has ended
  bool dropping = false;                  // records lost: skipping to the next SYN_REPORT
  bool frame_x = false, frame_y = false;  // the frame brought a pointer coordinate
};
panel_state g_panel;
input::touch_map g_map;  // identity until a panel is chosen
int g_touch_fd = -1;     // the chosen panel's node, for its state after lost records
std::atomic<int32_t> g_raw_x{0}, g_raw_y{0};

// ---- Queue ------------------------------------------------------------------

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

// ---- Gestures ---------------------------------------------------------------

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

void key_record(uint16_t code, int32_t value) {
  if (code == kBtnTouch || (code >= kBtnDigiFirst && code <= kBtnDigiLast)) return;
  if (!ignored_key(code) && (value == 0 || value == 1))
    push_ev(KIVO_EV_KEY, code, value);  // autorepeat (2) is not a key event
}

// The pointer's raw position: the driving contact's, or the single-touch one.
void pointer_raw(int32_t* x, bool* hx, bool* mx, int32_t* y, bool* hy, bool* my) {
  if (g_panel.slotted) {
    const slot_state* c = g_panel.driver >= 0 ? &g_panel.slots[g_panel.driver] : nullptr;
    *x = c ? c->x : 0;
    *y = c ? c->y : 0;
    *hx = c && c->has_x;
    *hy = c && c->has_y;
    *mx = *my = true;
    return;
  }
  *x = g_panel.x;
  *y = g_panel.y;
  *hx = g_panel.has_x;
  *hy = g_panel.has_y;
  *mx = g_panel.mt_x;
  *my = g_panel.mt_y;
}

// Moves the touch to the pointer's current position.
void apply_position() {
  int32_t rx, ry;
  bool hx, hy, mx, my;
  pointer_raw(&rx, &hx, &mx, &ry, &hy, &my);
  int sx, sy;
  input::to_screen(g_map, rx, hx, mx, ry, hy, my, &sx, &sy);
  if (sx >= 0 && sy >= 0) {
    g_raw_x.store(rx, std::memory_order_relaxed);
    g_raw_y.store(ry, std::memory_order_relaxed);
  }
  // A coordinate not known stands where the pointer last was.
  coord_update(sx >= 0 ? sx : t_cx.get(), sy >= 0 ? sy : t_cy.get());
}

void touch_press() {
  if (!t_down.get()) press();
  g_panel.touching = true;
}

// The pointer's contact lifted: the touch ends where it was last seen.
void touch_end() {
  if (!g_panel.touching) return;
  g_panel.touching = false;
  if (!t_down.get()) return;
  apply_position();
  release();
}

// End of a frame: positions reach the touch.
void commit() {
  if (g_panel.touching && (g_panel.slotted ? g_panel.driver < 0 : !g_panel.btn)) touch_end();
  const bool brought_x = g_panel.frame_x || (g_map.mixes && g_panel.frame_y);
  g_panel.frame_x = g_panel.frame_y = false;
  if (!g_panel.touching || !t_down.get()) return;
  apply_position();
  // Every frame that brings an x, changed or not.
  if (brought_x && t_origin_valid.get()) {
    const int ox = t_dx.get(), cx = t_cx.get();
    if (in_edge_zone(ox) && cx > ox) push_ev(KIVO_EV_EDGE_DRAG, ox, cx);
  }
}

void become_slotted() {
  if (g_panel.slotted || g_panel.caps_known) return;
  g_panel.slotted = true;  // a panel that did not describe itself shows its slots
}

// ABS_MT_TRACKING_ID in the current slot. A contact ends with -1 or when
// another id takes the slot over; a contact that begins while no touch is
// in progress drives the pointer, and the touch ends with it.
void contact_id(int32_t id) {
  if (g_panel.slot < 0) return;
  slot_state& c = g_panel.slots[g_panel.slot];
  if (c.id >= 0 && id != c.id) {
    c.id = -1;
    if (g_panel.driver == g_panel.slot) {
      touch_end();
      g_panel.driver = -1;
    }
  }
  if (id >= 0 && c.id < 0) {
    c.id = id;
    if (g_panel.driver < 0 && !g_panel.touching) {
      g_panel.driver = g_panel.slot;
      touch_press();
    }
  }
}

// ABS_MT_POSITION_X / _Y. Slots keep it; without slots (type A) only the
// frame's first contact moves the pointer.
void contact_pos(bool is_x, int32_t value) {
  if (g_panel.slotted) {
    if (g_panel.slot < 0) return;
    slot_state& c = g_panel.slots[g_panel.slot];
    (is_x ? c.x : c.y) = value;
    (is_x ? c.has_x : c.has_y) = true;
    if (g_panel.driver == g_panel.slot) (is_x ? g_panel.frame_x : g_panel.frame_y) = true;
    return;
  }
  if (g_panel.mt_frame_done) return;
  if (is_x) {
    g_panel.x = value;
    g_panel.has_x = g_panel.mt_x = g_panel.frame_x = true;
  } else {
    g_panel.y = value;
    g_panel.has_y = g_panel.mt_y = g_panel.frame_y = true;
  }
}

// After lost records: the device's own state says what is down and where.
void resync() {
  const platform::evdev_ops& ops = platform::evdev();
  platform::evdev_state st;
  const bool ok = g_touch_fd >= 0 && ops.state && ops.state(g_touch_fd, g_panel.nslots, &st);
  if (g_touch_fd >= 0)
    kivo_log(KIVO_LOG_INFO,
             "[input] records lost (SYN_DROPPED): the touch goes on from the device's state%s",
             ok ? "" : ", which cannot be read: any touch ended");
  g_panel.mt_frame_done = false;
  if (!ok) {  // nothing known: whatever was down is up
    touch_end();
    g_panel.driver = -1;
    g_panel.btn = false;
    for (slot_state& c : g_panel.slots) c.id = -1;
    g_panel.frame_x = g_panel.frame_y = false;
    return;
  }
  if (g_panel.slotted) {
    g_panel.slot = st.slot >= 0 && st.slot < g_panel.nslots ? st.slot : -1;
    for (int s = 0; s < g_panel.nslots; ++s) {
      slot_state& c = g_panel.slots[s];
      if (c.id < 0 || st.id[s] < 0 || st.id[s] == c.id) {  // the same contact, or its last place
        c.x = st.mt_x[s];
        c.y = st.mt_y[s];
        c.has_x = c.has_y = true;
      }
      if (c.id >= 0 && st.id[s] != c.id) {
        c.id = -1;
        if (g_panel.driver == s) {
          touch_end();
          g_panel.driver = -1;
        }
      }
      if (st.id[s] >= 0 && c.id < 0) {
        c.id = st.id[s];
        c.x = st.mt_x[s];
        c.y = st.mt_y[s];
        c.has_x = c.has_y = true;
        if (g_panel.driver < 0 && !g_panel.touching) {
          g_panel.driver = s;
          touch_press();
        }
      }
    }
    g_panel.frame_x = g_panel.frame_y = true;
  } else {
    if (g_map.x.present || !g_map.mt_x.present) {
      g_panel.x = st.x;
      g_panel.has_x = true;
      g_panel.mt_x = false;
      g_panel.frame_x = true;
    }
    if (g_map.y.present || !g_map.mt_y.present) {
      g_panel.y = st.y;
      g_panel.has_y = true;
      g_panel.mt_y = false;
      g_panel.frame_y = true;
    }
    if (g_panel.btn && !st.btn_touch) {
      g_panel.btn = false;
      touch_end();
    } else if (!g_panel.btn && st.btn_touch) {
      g_panel.btn = true;
      touch_press();
    }
  }
  commit();
}

void handle_record(uint16_t type, uint16_t code, int32_t value) {
  if (g_panel.dropping) {
    if (type == kEvSyn && code == kSynReport) {
      g_panel.dropping = false;
      resync();
    }
    return;
  }
  if (type == kEvAbs) {
    switch (code) {
    case kAbsX:
    case kAbsY:
      // Single-touch emulation on a panel with slots follows whichever
      // finger is left: the contacts alone count there.
      if (g_panel.slotted) break;
      if (code == kAbsX) {
        g_panel.x = value;
        g_panel.has_x = g_panel.frame_x = true;
        g_panel.mt_x = false;
      } else {
        g_panel.y = value;
        g_panel.has_y = g_panel.frame_y = true;
        g_panel.mt_y = false;
      }
      break;
    case kAbsMtX: contact_pos(true, value); break;
    case kAbsMtY: contact_pos(false, value); break;
    case kAbsMtSlot:
      become_slotted();
      if (g_panel.slotted) g_panel.slot = value >= 0 && value < g_panel.nslots ? value : -1;
      break;
    case kAbsMtTrackingId:
      become_slotted();
      if (g_panel.slotted) contact_id(value);
      break;
    default: break;
    }
  } else if (type == kEvKey) {
    if (code == kBtnTouch) {
      if (g_panel.slotted) return;
      g_panel.btn = value != 0;
      if (value != 0)
        touch_press();
      else
        touch_end();
    } else {
      key_record(code, value);
    }
  } else if (type == kEvSyn) {
    if (code == kSynMtReport) {
      g_panel.mt_frame_done = true;
    } else if (code == kSynReport) {
      g_panel.mt_frame_done = false;
      commit();
    } else if (code == kSynDropped) {
      g_panel.dropping = true;
    }
  }
}

// Sets the panel up for a node that described itself.
void use_panel(const platform::evdev_caps& caps, int fd) {
  auto range = [](const platform::evdev_axis& a) {
    input::axis_range r;
    r.present = a.present;
    r.min = a.min;
    r.max = a.max;
    return r;
  };
  g_panel = panel_state{};
  g_panel.caps_known = true;
  g_panel.slotted = caps.slot.present;
  if (caps.slot.present) {
    const int64_t n = (int64_t)caps.slot.max + 1;
    g_panel.nslots = n < 1 ? 1 : n > kSlots ? kSlots : (int)n;
  }
  g_map = input::make_touch_map(input::touch_settings(), range(caps.x), range(caps.y), range(caps.mt_x),
                                range(caps.mt_y));
  g_touch_fd = fd;
}

// A node that gave no description: its records are screen pixels, and it
// shows slots by using them.
void use_stream(int fd) {
  g_panel = panel_state{};
  g_map = input::touch_map{};
  g_touch_fd = fd;
}

// The chosen panel went away: a touch in progress ends.
void drop_panel() {
  touch_end();
  g_panel.driver = -1;
  g_touch_fd = -1;
}

// ---- Reader thread ----------------------------------------------------------

void sleep_ms(int ms) {
  struct timespec ts = {0, (long)ms * 1000000L};
  nanosleep(&ts, nullptr);
}

// The reader's own timers (rests, rescans) run on the real monotonic clock:
// a test that holds the SDK's clock must not stop them.
uint64_t reader_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

enum class drained { ok, dead, gone };

// Reads everything waiting on one device, one record per read, and handles
// it. A read that does not return a whole record ends the batch: the device
// has no more data now (or failed), and the bytes of a cut record are not
// kept, so the next whole record is read as it was written.
// dead: the node said it was readable but its first read found neither
// data nor "no data yet": an end of file or an error, as a regular file or a
// directory standing at the node's path gives on every poll. gone: the
// device was unplugged.
drained drain_device(int fd, bool panel, const platform::evdev_ops& ops) {
  for (bool first = true;; first = false) {
    struct input_event ev;
    ssize_t n = ops.read(fd, &ev, sizeof ev);
    if (n != (ssize_t)sizeof ev) {
      if (n < 0 && errno == ENODEV) return drained::gone;
      return first && (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ? drained::dead
                                                                                     : drained::ok;
    }
    if (panel)
      handle_record(ev.type, ev.code, ev.value);
    else if (ev.type == kEvKey)
      key_record(ev.code, ev.value);
  }
}

struct node {
  int fd = -1;
  int index = -1;  // eventN; -1: the node KIVO_TOUCH_DEVICE names
  uint64_t rest_until = 0;
  bool panel = false;
};

struct reader {
  const platform::evdev_ops* ops = nullptr;
  node nodes[platform::kEvdevMaxNodes];
  int n = 0;
  uint64_t panel_id = 0;
  bool have_panel = false;
  bool warned = false;
  int watch = -1;
  uint64_t next_scan = 0;
};

bool is_touch_screen(const platform::evdev_caps& c) {
  const bool axes = c.x.present || c.mt_x.present;
  return axes && (c.direct || c.btn_touch);
}

void log_panel(const node& nd, const platform::evdev_caps& c, const char* forced) {
  char path[40] = "";
  if (nd.index >= 0) std::snprintf(path, sizeof path, platform::kEvdevPathFmt, nd.index);
  const platform::evdev_axis& x = c.slot.present || !c.x.present ? c.mt_x : c.x;
  const platform::evdev_axis& y = c.slot.present || !c.y.present ? c.mt_y : c.y;
  if (!c.x.present && !c.mt_x.present) {
    kivo_log(KIVO_LOG_INFO, "[input] touch device %s: no description, read as screen pixels", path);
    return;
  }
  char slots[24] = "";
  if (c.slot.present) std::snprintf(slots, sizeof slots, ", %d slots", c.slot.max + 1);
  kivo_log(KIVO_LOG_INFO, "[input] touch device %s \"%s\": x %d..%d, y %d..%d%s%s%s",
           nd.index >= 0 ? path : forced, c.name, x.min, x.max, y.min, y.max, slots,
           g_map.identity ? "" : ", mapped to the screen",
           input::touch_settings().calibrated ? ", calibrated" : "");
}

void close_node(reader& r, int i) {
  if (r.nodes[i].panel) {
    drop_panel();
    r.have_panel = false;
  }
  if (r.nodes[i].fd >= 0) r.ops->close(r.nodes[i].fd);
  r.nodes[i] = r.nodes[--r.n];
}

// Opens the nodes not open yet, closes those gone, and picks the panel when
// there is none: the node KIVO_TOUCH_DEVICE names, else the first touch
// screen (direct, or absolute axes with BTN_TOUCH).
void rescan(reader& r) {
  const platform::evdev_ops& ops = *r.ops;
  const char* forced = input::touch_settings().device;
  char tried[512];
  size_t used = 0;
  tried[0] = '\0';
  auto note = [&](const char* what) {
    if (used < sizeof tried - 1) {
      const int k = std::snprintf(tried + used, sizeof tried - used, "%s%s", used ? ", " : "", what);
      if (k > 0) used += (size_t)k < sizeof tried - used ? (size_t)k : sizeof tried - 1 - used;
    }
  };

  if (forced[0] && !r.have_panel && ops.open_path && r.n < platform::kEvdevMaxNodes) {
    const int fd = ops.open_path(forced);
    platform::evdev_caps c;
    if (fd >= 0 && ops.caps && ops.caps(fd, &c)) {
      node& nd = r.nodes[r.n++];
      nd = node{fd, -1, 0, true};
      use_panel(c, fd);
      r.have_panel = true;
      r.panel_id = c.id;
      log_panel(nd, c, forced);
    } else {
      if (fd >= 0) ops.close(fd);
      char what[200];
      std::snprintf(what, sizeof what, "%s (%s)", forced, fd >= 0 ? "no input device" : "cannot open");
      note(what);
    }
  }

  int idx[platform::kEvdevMaxNodes];
  int listed = -1;
  if (ops.list) {
    listed = ops.list(idx, platform::kEvdevMaxNodes);
  } else {
    for (int i = 0; i < platform::kEvdevNodes; ++i) idx[i] = i;
    listed = platform::kEvdevNodes;
  }
  // Nodes no longer listed went away.
  if (listed >= 0)
    for (int i = r.n - 1; i >= 0; --i) {
      if (r.nodes[i].index < 0) continue;
      bool still = false;
      for (int k = 0; k < listed; ++k) still |= idx[k] == r.nodes[i].index;
      if (!still) close_node(r, i);
    }
  int best = -1, best_score = 0;
  platform::evdev_caps best_caps;
  for (int k = 0; k < listed; ++k) {
    bool open = false;
    for (int i = 0; i < r.n; ++i) open |= r.nodes[i].index == idx[k];
    if (open || r.n >= platform::kEvdevMaxNodes) continue;
    char what[120];
    std::snprintf(what, sizeof what, platform::kEvdevPathFmt, idx[k]);
    if (forced[0] && r.have_panel && std::strcmp(what, forced) == 0) continue;  // open already
    const int fd = ops.open(idx[k]);
    if (fd < 0) {
      std::snprintf(what, sizeof what, "event%d (cannot open)", idx[k]);
      note(what);
      continue;
    }
    platform::evdev_caps c;
    const bool known = ops.caps && ops.caps(fd, &c);
    if (known && r.have_panel && c.id == r.panel_id && forced[0]) {  // the forced node again
      ops.close(fd);
      continue;
    }
    r.nodes[r.n++] = node{fd, idx[k], 0, false};
    // A node that cannot describe itself (not an evdev device, a bare
    // record stream) is taken only when no touch screen is there, its
    // values read as screen pixels.
    int score = 0;
    if (!forced[0] && !r.have_panel)
      score = !known ? 1 : c.direct && is_touch_screen(c) ? 3 : is_touch_screen(c) ? 2 : 0;
    if (!known) c = platform::evdev_caps{};
    if (score > best_score) {
      best = r.n - 1;
      best_score = score;
      best_caps = c;
    }
    std::snprintf(what, sizeof what, "event%d \"%s\"", idx[k], known ? c.name : "no input device");
    note(what);
  }
  if (best >= 0) {
    r.nodes[best].panel = true;
    if (best_score == 1)
      use_stream(r.nodes[best].fd);
    else
      use_panel(best_caps, r.nodes[best].fd);
    r.have_panel = true;
    r.panel_id = best_caps.id;
    log_panel(r.nodes[best], best_caps, forced);
  } else if (!r.have_panel && !r.warned) {
    r.warned = true;
    kivo_log(KIVO_LOG_WARN, "[input] no touch device found; tried: %s", used ? tried : "no nodes");
  }
}

void* reader_main(void*) {
  reader r;
  r.ops = &platform::evdev();
  const platform::evdev_ops& ops = *r.ops;
  r.watch = ops.watch ? ops.watch() : -1;
  rescan(r);
  r.next_scan = reader_ms() + kRescanMs;
  struct pollfd pfds[platform::kEvdevMaxNodes + 1];
  while (g_thread_run.get()) {
    uint64_t now = reader_ms();
    if (r.watch < 0 && now >= r.next_scan) {
      rescan(r);
      r.next_scan = now + kRescanMs;
    }
    const int ndev = r.n;
    for (int i = 0; i < ndev; ++i) {
      pfds[i].fd = now < r.nodes[i].rest_until ? -1 : r.nodes[i].fd;  // poll skips -1
      pfds[i].events = POLLIN;
      pfds[i].revents = 0;
    }
    pfds[ndev] = {r.watch, POLLIN, 0};
    if (ndev == 0 && r.watch < 0) {
      sleep_ms(kIdleMs);
      continue;
    }
    int ready = poll(pfds, (nfds_t)ndev + 1, kIdleMs);
    if (ready < 0) {
      if (errno != EINTR) sleep_ms(kIdleMs);
      continue;
    }
    if (ready == 0) continue;
    drained got[platform::kEvdevMaxNodes];
    for (int i = 0; i < ndev; ++i) {
      got[i] = drained::ok;
      if (pfds[i].revents & (POLLIN | POLLHUP))
        got[i] = drain_device(r.nodes[i].fd, r.nodes[i].panel, ops);
    }
    // A device in error or unplugged is closed; the watch (or the next
    // scan) opens it again if it comes back. A hang-up alone (a pipe whose
    // writer went away) is kept, since a writer may come back; as it would
    // wake every poll at once, it rests out of the poll set for the idle
    // time before it is asked again; so does a node that is readable
    // without ever giving data.
    now = reader_ms();
    for (int i = ndev - 1; i >= 0; --i) {
      const short ev = pfds[i].revents;
      if (!(ev & POLLIN) && (ev & POLLNVAL)) {  // not open: nothing to close
        r.nodes[i].fd = -1;
        close_node(r, i);
        continue;
      }
      if (got[i] == drained::gone || (!(ev & POLLIN) && (ev & POLLERR))) {
        close_node(r, i);
        continue;
      }
      const bool rest = ((ev & POLLHUP) && !(ev & POLLIN)) || got[i] == drained::dead;
      if (rest) r.nodes[i].rest_until = now + kIdleMs;
    }
    if (pfds[ndev].revents & POLLIN) {
      if (ops.watch_drain) ops.watch_drain(r.watch);
      rescan(r);
    }
  }
  for (int i = 0; i < r.n; ++i) ops.close(r.nodes[i].fd);
  if (r.watch >= 0) ops.close(r.watch);
  return nullptr;
}

}  // namespace

// ---- Module-internal --------------------------------------------------------

namespace kivo::input {

long_press_fn long_press_cb() { return g_long_press_cb.load(std::memory_order_relaxed); }

void want_long_press(bool on) { g_long_press_wanted.store(on, std::memory_order_relaxed); }

int queued() {
  std::lock_guard<std::mutex> lock(g_qm);
  return (g_qt - g_qh + kQueueSlots) % kQueueSlots;
}

void handle_record(uint16_t type, uint16_t code, int32_t value) { ::handle_record(type, code, value); }

void reset_panel() {
  g_panel = panel_state{};
  g_map = touch_map{};
  g_touch_fd = -1;
}

void last_raw(int32_t* x, int32_t* y) {
  *x = g_raw_x.load(std::memory_order_relaxed);
  *y = g_raw_y.load(std::memory_order_relaxed);
}

touch_state touch_snapshot() {
  return {t_down.get(), t_origin_valid.get(), t_long_fired.get(), t_dx.get(),   t_dy.get(),
          t_cx.get(),   t_cy.get(),           t_mv_x.get(),       t_mv_y.get(), t_down_ms.get()};
}

}  // namespace kivo::input

// ---- Public functions -------------------------------------------------------

extern "C" {

void kivo_input_start(void) {
  if (g_thread_started.exchange(1)) return;  // a failed creation is not retried
  g_thread_run.set(1);
  // Read here, on the caller's thread, before the reader exists.
  (void)input::load_touch_config(kivo_ui_width(), kivo_ui_height());
  const int err = pthread_create(&g_thread, nullptr, reader_main, nullptr);
  if (err == 0)
    pthread_detach(g_thread);
  else  // (a small address-space limit, say): the loop runs on, without touches
    kivo_log(KIVO_LOG_ERROR, "input: cannot start the touch reader: %s; no touch input will arrive",
             strerror(err));
}

int kivo_input_pop(kivo_input_event_t* ev) {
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

}  // extern "C"
