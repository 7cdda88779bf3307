// Event queue, gesture classification, long press and the evdev reader.
// The reader is driven through its real path: FIFOs stand at
// /dev/input/eventN inside a private mount namespace and receive kernel
// input_event records.
//
// Sections: Queue; Gestures, through the synthetic touch operations; Long
// press; The evdev reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kivo_test.h"
#include "kivo_ui.h"
#include "input/internal.h"

namespace {

using Ev = kivo_input_event_t;

std::vector<Ev> pop_all() {
  std::vector<Ev> out;
  Ev ev;
  while (kivo_input_pop(&ev)) out.push_back(ev);
  return out;
}

// The share of one core the process used while this thread slept for ms:
// the reader thread's cost when nothing arrives.
double cpu_share_while_idle(int ms) {
  auto cpu_us = [] {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (long long)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec +
           u.ru_stime.tv_usec;
  };
  const long long c0 = cpu_us();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  const long long cpu = cpu_us() - c0;
  const long long wall = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - t0)
                             .count();
  return wall > 0 ? (double)cpu / (double)wall : 0.0;
}

::testing::AssertionResult same(const std::vector<Ev>& got, const std::vector<Ev>& want) {
  auto show = [](const std::vector<Ev>& v) {
    std::string s;
    for (const Ev& e : v)
      s.append("(")
          .append(std::to_string(e.type))
          .append(",")
          .append(std::to_string(e.a))
          .append(",")
          .append(std::to_string(e.b))
          .append(")");
    return s.empty() ? std::string("nothing") : s;
  };
  // The queue merges a move (or edge-drag step) into one of its kind still
  // waiting last, so depending on when the test pops, such an event of want
  // may be missing when the next one of want is of the same kind; every
  // other event, and the last of each run, must be there in order.
  auto droppable = [&](size_t i) {
    const int t = want[i].type;
    return (t == KIVO_EV_TOUCH_MOVE || t == KIVO_EV_EDGE_DRAG) && i + 1 < want.size() &&
           want[i + 1].type == t;
  };
  // ok[i][g]: want from i on matches got from g on.
  std::vector<std::vector<char>> ok(want.size() + 1, std::vector<char>(got.size() + 1, 0));
  ok[want.size()][got.size()] = 1;
  for (size_t i = want.size(); i-- > 0;)
    for (size_t g = got.size() + 1; g-- > 0;) {
      const Ev& w = want[i];
      const bool match = g < got.size() && got[g].type == w.type && got[g].a == w.a && got[g].b == w.b;
      ok[i][g] = (match && ok[i + 1][g + 1]) || (droppable(i) && ok[i + 1][g]);
    }
  const bool eq = ok[0][0] != 0;
  if (eq) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << show(got) << ", want " << show(want);
}

// ---- Queue ------------------------------------------------------------------

TEST(EventQueue, KeepsTheFirst127InOrderAndDropsTheRest) {
  for (int i = 0; i < 200; ++i) kivo_input_inject(KIVO_EV_KEY, i, 1);
  std::vector<Ev> got = pop_all();
  ASSERT_EQ(got.size(), 127u);
  for (int i = 0; i < 127; ++i) EXPECT_EQ(got[i].a, i);
  EXPECT_EQ(kivo_input_pop(nullptr), 0);

  // After a wrap the ring still works, and drain empties it.
  kivo_input_inject(KIVO_EV_TAP, 1, 2);
  kivo_input_inject(KIVO_EV_TAP, 3, 4);
  EXPECT_EQ(kivo_input_pop(nullptr), 0);  // null pops nothing
  EXPECT_TRUE(same(pop_all(), {{KIVO_EV_TAP, 1, 2}, {KIVO_EV_TAP, 3, 4}}));
  kivo_input_inject(KIVO_EV_TAP, 5, 6);
  kivo_input_drain();
  EXPECT_TRUE(same(pop_all(), {}));
}

// Moves (and edge-drag steps) waiting last merge with the next of their kind;
// one already popped, or one with another event behind it, stays.
TEST(EventQueue, MergesWaitingMoves) {
  kivo_input_inject(KIVO_EV_TOUCH_DOWN, 1, 1);
  for (int i = 2; i <= 40; ++i) kivo_input_inject(KIVO_EV_TOUCH_MOVE, i, i);
  kivo_input_inject(KIVO_EV_EDGE_DRAG, 1, 5);
  kivo_input_inject(KIVO_EV_EDGE_DRAG, 1, 9);
  kivo_input_inject(KIVO_EV_TOUCH_MOVE, 50, 50);
  Ev ev;
  ASSERT_EQ(kivo_input_pop(&ev), 1);
  EXPECT_TRUE(
      same(pop_all(),
           {{KIVO_EV_TOUCH_MOVE, 40, 40}, {KIVO_EV_EDGE_DRAG, 1, 9}, {KIVO_EV_TOUCH_MOVE, 50, 50}}));
  kivo_input_inject(KIVO_EV_TOUCH_MOVE, 60, 60);
  ASSERT_EQ(kivo_input_pop(&ev), 1);
  kivo_input_inject(KIVO_EV_TOUCH_MOVE, 70, 70);
  kivo_input_inject(KIVO_EV_TAP, 70, 70);
  kivo_input_inject(KIVO_EV_TOUCH_MOVE, 80, 80);
  EXPECT_TRUE(same(pop_all(),
                   {{KIVO_EV_TOUCH_MOVE, 70, 70}, {KIVO_EV_TAP, 70, 70}, {KIVO_EV_TOUCH_MOVE, 80, 80}}));
}

// Producers on several threads while the UI thread pops: each producer keeps
// at most 30 events outstanding (4 x 30 < 127), so nothing may be lost and
// each producer's events arrive in the order it pushed them. Then, with the
// consumer stopped, a flood keeps exactly 127: for each producer a prefix of
// what it pushed (only the newest are dropped).
TEST(EventQueue, ConcurrentProducersLoseNothingWithRoomAndOverflowDropsNewest) {
  constexpr int kProducers = 4, kPerProducer = 20000, kWindow = 30;
  std::atomic<int> received[kProducers] = {};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, &received] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      for (int i = 0; i < kPerProducer; ++i) {
        while (i - received[p].load() >= kWindow) {
          if (std::chrono::steady_clock::now() > deadline) return;
          std::this_thread::yield();
        }
        kivo_input_inject(KIVO_EV_KEY, p, i);
      }
    });
  }
  int next[kProducers] = {};
  bool in_order = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int total = 0;
  while (total < kProducers * kPerProducer && std::chrono::steady_clock::now() < deadline) {
    Ev ev;
    if (!kivo_input_pop(&ev)) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(ev.type, KIVO_EV_KEY);
    ASSERT_TRUE(ev.a >= 0 && ev.a < kProducers);
    if (ev.b != next[ev.a]) in_order = false;
    next[ev.a] = ev.b + 1;
    received[ev.a].fetch_add(1);
    ++total;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(total, kProducers * kPerProducer);
  EXPECT_TRUE(in_order);

  producers.clear();
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([p] {
      for (int i = 0; i < 100; ++i) kivo_input_inject(KIVO_EV_KEY, p, i);
    });
  for (auto& t : producers) t.join();
  std::vector<Ev> kept = pop_all();
  EXPECT_EQ(kept.size(), 127u);
  int seen[kProducers] = {};
  for (const Ev& e : kept) {
    EXPECT_EQ(e.b, seen[e.a]) << "producer " << e.a << " lost an older event";
    ++seen[e.a];
  }
}

// ---- Gestures, through the synthetic touch operations -----------------------

struct Gesture {
  const char* what;
  int ox, oy, cx, cy;
  bool bar_on;  // status bar shown: hot zone 28 px, else 4 px
  Ev want;
};

constexpr Gesture kGestures[] = {
    {"64 right and 64 down is a tap at the release point",
     200,
     300,
     264,
     364,
     true,
     {KIVO_EV_TAP, 264, 364}},
    {"65 right from x 100 is a right swipe",
     100,
     300,
     165,
     310,
     true,
     {KIVO_EV_SWIPE, KIVO_SWIPE_RIGHT, 65}},
    {"from the edge zone, 70 right is back",
     10,
     300,
     80,
     300,
     true,
     {KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 70}},
    {"x 24 is outside the edge zone", 24, 300, 94, 300, true, {KIVO_EV_SWIPE, KIVO_SWIPE_RIGHT, 70}},
    {"edge origin moving mostly down is vertical",
     10,
     300,
     70,
     370,
     true,
     {KIVO_EV_SWIPE, KIVO_SWIPE_DOWN, 70}},
    {"edge origin in the hot zone moving down pulls",
     10,
     20,
     70,
     90,
     true,
     {KIVO_EV_NOTIF_PULL, 20, 70}},
    {"100 left is a tap at the release point", 300, 300, 200, 310, true, {KIVO_EV_TAP, 200, 310}},
    {"a tie counts as horizontal", 200, 300, 280, 380, true, {KIVO_EV_SWIPE, KIVO_SWIPE_RIGHT, 80}},
    {"up", 200, 500, 190, 300, true, {KIVO_EV_SWIPE, KIVO_SWIPE_UP, 200}},
    {"down from y 27 with the bar shown pulls", 200, 27, 200, 200, true, {KIVO_EV_NOTIF_PULL, 27, 173}},
    {"down from y 28 with the bar shown",
     200,
     28,
     200,
     200,
     true,
     {KIVO_EV_SWIPE, KIVO_SWIPE_DOWN, 172}},
    {"down from y 3 with the bar hidden pulls", 200, 3, 200, 200, false, {KIVO_EV_NOTIF_PULL, 3, 197}},
    {"down from y 4 with the bar hidden",
     200,
     4,
     200,
     200,
     false,
     {KIVO_EV_SWIPE, KIVO_SWIPE_DOWN, 196}},
};

TEST(Gestures, ReleaseClassification) {
  kivo_test::use_host();  // hiding the bar rewrites its mode file
  for (const Gesture& g : kGestures) {
    SCOPED_TRACE(g.what);
    kivo_ui_set_statusbar(g.bar_on ? 1 : 0);
    kivo_input_touch_set(1, g.ox, g.oy, 0);
    kivo_input_touch_move(g.cx, g.cy);
    kivo_input_touch_release();
    EXPECT_TRUE(same(pop_all(), {g.want}));
    EXPECT_EQ(kivo_input_touch_down(), 0);
    EXPECT_EQ(kivo_input_touch_x(), -1);
    kivo_input_touch_release();  // already up: nothing more
    EXPECT_TRUE(same(pop_all(), {}));
  }
}

TEST(Gestures, SyntheticTouchStateAndNotifPullZone) {
  kivo_input_touch_set(0, 0, 0, 0);
  kivo_input_touch_move(50, 50);  // up: ignored
  EXPECT_EQ(kivo_input_touch_x(), -1);
  EXPECT_EQ(kivo_input_touch_down(), 0);
  kivo_input_touch_set(1, 40, 60, 250);
  EXPECT_EQ(kivo_input_touch_down(), 1);
  EXPECT_EQ(kivo_input_touch_x(), 40);
  EXPECT_EQ(kivo_input_touch_y(), 60);
  uint32_t held = kivo_input_touch_hold_ms();
  EXPECT_GE(held, 250u);
  EXPECT_LT(held, 5000u);
  kivo_input_touch_set(0, 40, 60, 0);
  EXPECT_EQ(kivo_input_touch_down(), 0);
  EXPECT_EQ(kivo_input_touch_hold_ms(), 0u);
  EXPECT_EQ(kivo_input_touch_x(), -1);
  EXPECT_EQ(kivo_input_touch_y(), -1);
  kivo_input_touch_release();  // cleared state: no event
  EXPECT_TRUE(same(pop_all(), {}));

  EXPECT_EQ(kivo_ui_input_is_notif_pull(0, 28), 1);
  EXPECT_EQ(kivo_ui_input_is_notif_pull(27, 28), 1);
  EXPECT_EQ(kivo_ui_input_is_notif_pull(28, 28), 0);
  EXPECT_EQ(kivo_ui_input_is_notif_pull(-1, 28), 0);
}

// ---- Long press -------------------------------------------------------------

std::atomic<int> g_lp_calls{0};
void on_long_press(int, int) { g_lp_calls++; }

TEST(LongPress, FiresOnceWithinTwelvePxAndSuppressesTheRelease) {
  EXPECT_EQ(kivo_ui_long_press_ms(), 500);
  kivo_ui_set_long_press_ms(0);
  EXPECT_EQ(kivo_ui_long_press_ms(), 500);
  kivo_ui_set_long_press_ms(-3);
  EXPECT_EQ(kivo_ui_long_press_ms(), 500);

  kivo_input_touch_set(1, 100, 200, 600);
  EXPECT_EQ(kivo_input_long_press_poll(), 0);  // no callback set
  kivo_ui_set_long_press_cb(on_long_press);

  kivo_input_touch_set(1, 100, 200, 100);
  EXPECT_EQ(kivo_input_long_press_poll(), 0);  // held too briefly
  kivo_input_touch_set(1, 100, 200, 600);
  kivo_input_touch_move(113, 200);
  EXPECT_EQ(kivo_input_long_press_poll(), 0);  // 13 px away
  kivo_input_touch_move(112, 188);
  EXPECT_EQ(kivo_input_long_press_poll(), 1);  // back within 12 px
  EXPECT_EQ(kivo_input_long_press_poll(), 0);  // once per touch
  kivo_input_touch_release();
  EXPECT_TRUE(same(pop_all(), {{KIVO_EV_LONG_PRESS, 112, 188}}));  // no tap

  kivo_ui_set_long_press_ms(1000);
  kivo_input_touch_set(1, 10, 10, 900);
  EXPECT_EQ(kivo_input_long_press_poll(), 0);
  kivo_input_touch_set(1, 10, 10, 1000);
  EXPECT_EQ(kivo_input_long_press_poll(), 1);
  kivo_input_touch_set(0, 0, 0, 0);
  EXPECT_EQ(kivo_input_long_press_poll(), 0);  // finger up
  EXPECT_TRUE(same(pop_all(), {{KIVO_EV_LONG_PRESS, 10, 10}}));
  EXPECT_EQ(g_lp_calls.load(), 0);  // the poll only queues; the run loop calls back
}

// A poll racing a lift: whichever comes first wins, so each touch yields
// exactly one event, a long press or the tap. The next touch starts only
// once the poller has finished a poll begun before the lift.
TEST(LongPress, RacingTheReleaseYieldsOneEventPerTouch) {
  kivo_ui_set_long_press_cb(on_long_press);
  std::atomic<bool> stop{false};
  std::atomic<unsigned> polls{0};
  std::thread poller([&] {
    while (!stop.load()) {
      kivo_input_long_press_poll();
      polls.fetch_add(1);
    }
  });
  long touches = 0, events = 0, long_presses = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 200; ++i) {
      kivo_input_touch_set(1, 100, 100, 1000);
      kivo_input_touch_release();
      ++touches;
      unsigned p0 = polls.load();
      while (polls.load() - p0 < 2 && !stop.load()) std::this_thread::yield();
      Ev ev;
      while (kivo_input_pop(&ev)) {
        ++events;
        if (ev.type == KIVO_EV_LONG_PRESS) ++long_presses;
      }
    }
  }
  stop = true;
  poller.join();
  Ev ev;
  while (kivo_input_pop(&ev)) ++events;
  EXPECT_EQ(events, touches) << long_presses << " long presses";
}

// ---- The evdev reader -------------------------------------------------------

constexpr uint16_t kSentinel = 0x2ff;  // a key code ending each scenario

struct Rec {
  uint16_t type, code;
  int32_t value;
};

// FIFOs at /dev/input/event0 and event2 (event1 missing: skipped), opened
// read-write here so they never report a hang-up, then the reader started.
class EvdevReader : public ::testing::Test {
protected:
  int fd0 = -1, fd2 = -1;

  bool start() {
    if (mkfifo("/dev/input/event0", 0600) != 0 || mkfifo("/dev/input/event2", 0600) != 0) return false;
    fd0 = open("/dev/input/event0", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    fd2 = open("/dev/input/event2", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd0 < 0 || fd2 < 0) return false;
    kivo_input_start();
    kivo_input_start();  // a second start does nothing
    return true;
  }

  static bool send(int fd, const std::vector<Rec>& recs) {
    std::vector<struct input_event> buf(recs.size());
    std::memset(buf.data(), 0, buf.size() * sizeof buf[0]);
    for (size_t i = 0; i < recs.size(); ++i) {
      buf[i].type = recs[i].type;
      buf[i].code = recs[i].code;
      buf[i].value = recs[i].value;
    }
    const char* p = reinterpret_cast<const char*>(buf.data());
    size_t left = buf.size() * sizeof buf[0];
    while (left) {
      ssize_t n = write(fd, p, left);
      if (n <= 0) return false;
      p += n;
      left -= (size_t)n;
    }
    return true;
  }

  // Sends the records and a sentinel key, then returns every event queued
  // before the sentinel (bounded wait).
  std::vector<Ev> run(int fd, std::vector<Rec> recs) {
    recs.push_back({EV_KEY, kSentinel, 1});
    EXPECT_TRUE(send(fd, recs));
    std::vector<Ev> out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      Ev ev;
      if (!kivo_input_pop(&ev)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (ev.type == KIVO_EV_KEY && ev.a == kSentinel) return out;
      out.push_back(ev);
    }
    ADD_FAILURE() << "the reader never delivered the sentinel";
    return out;
  }
};

constexpr Rec press{EV_KEY, BTN_TOUCH, 1}, lift{EV_KEY, BTN_TOUCH, 0}, syn{EV_SYN, SYN_REPORT, 0};
constexpr Rec x(int v) { return {EV_ABS, ABS_X, v}; }
constexpr Rec y(int v) { return {EV_ABS, ABS_Y, v}; }
constexpr Rec mtx(int v) { return {EV_ABS, ABS_MT_POSITION_X, v}; }
constexpr Rec mty(int v) { return {EV_ABS, ABS_MT_POSITION_Y, v}; }
constexpr Rec key(int code, int v) { return {EV_KEY, (uint16_t)code, v}; }

TEST_F(EvdevReader, TouchRecordsBecomeDownMoveAndTap) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_TRUE(start());
  // Origin from x then y: a touch down and no move; a repeated x is silent.
  EXPECT_TRUE(same(run(fd0, {press, x(100), y(200), syn}), {{KIVO_EV_TOUCH_DOWN, 100, 200}}));
  EXPECT_EQ(kivo_input_touch_down(), 1);
  EXPECT_TRUE(same(run(fd0, {x(110), syn, x(110), syn}), {{KIVO_EV_TOUCH_MOVE, 110, 200}}));
  EXPECT_TRUE(same(run(fd0, {lift, syn}), {{KIVO_EV_TAP, 110, 200}}));
  EXPECT_EQ(kivo_input_touch_down(), 0);

  // Positions sent after the press in its frame give the origin, whichever
  // order and code family; the pair sent after the press wins over one before.
  EXPECT_TRUE(same(run(fd0, {press, y(400), mtx(300), syn, lift, syn}),
                   {{KIVO_EV_TOUCH_DOWN, 300, 400}, {KIVO_EV_TAP, 300, 400}}));
  EXPECT_TRUE(same(run(fd0, {mtx(5), mty(6), press, x(320), y(410), syn, lift, syn}),
                   {{KIVO_EV_TOUCH_DOWN, 320, 410}, {KIVO_EV_TAP, 320, 410}}));
  // An axis the frame does not bring keeps its last value (the kernel sends
  // only changes): x alone after the press stands at the last y.
  EXPECT_TRUE(
      same(run(fd0, {press, x(50), syn, x(60), syn, lift, syn}),
           {{KIVO_EV_TOUCH_DOWN, 50, 410}, {KIVO_EV_TOUCH_MOVE, 60, 410}, {KIVO_EV_TAP, 60, 410}}));
  // No coordinate at all: the touch is where the last one ended; a second
  // release does nothing.
  EXPECT_TRUE(same(run(fd0, {press, syn, lift, syn, lift, syn}),
                   {{KIVO_EV_TOUCH_DOWN, 60, 410}, {KIVO_EV_TAP, 60, 410}}));
  // Pressed and lifted within one frame: still a tap.
  EXPECT_TRUE(
      same(run(fd0, {press, lift, syn}), {{KIVO_EV_TOUCH_DOWN, 60, 410}, {KIVO_EV_TAP, 60, 410}}));
}

// ---- panel kinds

// What the input core passes on from a driver: a key whose state did not
// change is dropped, and so is an absolute value equal to the last one (per
// slot for type-B contact axes; type-A contact axes always pass). This is
// why a second tap at the same spot arrives without coordinates.
class KernelFilter {
public:
  std::vector<Rec> pass(const std::vector<Rec>& frame) {
    std::vector<Rec> out;
    for (const Rec& r : frame) {
      if (r.type == EV_KEY) {
        if (keys_.count(r.code) && keys_[r.code] == r.value) continue;
        keys_[r.code] = r.value;
      } else if (r.type == EV_ABS) {
        const bool contact = r.code >= ABS_MT_TOUCH_MAJOR && r.code != ABS_MT_SLOT;
        if (contact && !slotted_) {
          out.push_back(r);
          continue;
        }
        if (r.code == ABS_MT_SLOT) {
          if (r.value == slot_) continue;
          slot_ = r.value;
        } else {
          const long key = (long)r.code << 8 | (contact ? slot_ : 0);
          if (abs_.count(key) && abs_[key] == r.value) continue;
          abs_[key] = r.value;
        }
      }
      out.push_back(r);
    }
    return out;
  }
  bool slotted_ = false;

private:
  std::map<int, int> keys_;
  std::map<long, int> abs_;
  int slot_ = 0;
};

// A panel kind: the records a driver sends for a finger that goes down at,
// moves to, or lifts from a point. Every frame ends with SYN_REPORT.
struct Panel {
  const char* name;
  bool slotted;
  std::function<std::vector<Rec>(int, int)> down, move;
  std::function<std::vector<Rec>()> up;
};

constexpr Rec mt_report{EV_SYN, SYN_MT_REPORT, 0};
constexpr Rec slot(int s) { return {EV_ABS, ABS_MT_SLOT, s}; }
constexpr Rec track(int id) { return {EV_ABS, ABS_MT_TRACKING_ID, id}; }
int g_next_id = 10;

const Panel kPanels[] = {
    {"single_touch", false,
     [](int X, int Y) {
       return std::vector<Rec>{press, x(X), y(Y), syn};
     },
     [](int X, int Y) {
       return std::vector<Rec>{x(X), y(Y), syn};
     },
     [] {
       return std::vector<Rec>{lift, syn};
     }},
    {"type_a", false,
     [](int X, int Y) {
       return std::vector<Rec>{press, mtx(X), mty(Y), mt_report, syn};
     },
     [](int X, int Y) {
       return std::vector<Rec>{mtx(X), mty(Y), mt_report, syn};
     },
     [] {
       return std::vector<Rec>{lift, mt_report, syn};
     }},
    {"type_a_contact_before_btn_touch", false,
     [](int X, int Y) {
       return std::vector<Rec>{mtx(X), mty(Y), mt_report, press, syn};
     },
     [](int X, int Y) {
       return std::vector<Rec>{mtx(X), mty(Y), mt_report, syn};
     },
     [] {
       return std::vector<Rec>{mt_report, lift, syn};
     }},
    // A second finger rests at (400, 650) while the first one acts.
    {"type_a_two_contacts", false,
     [](int X, int Y) {
       return std::vector<Rec>{press, mtx(X), mty(Y), mt_report, mtx(400), mty(650), mt_report, syn};
     },
     [](int X, int Y) {
       return std::vector<Rec>{mtx(X), mty(Y), mt_report, mtx(400), mty(650), mt_report, syn};
     },
     [] {
       return std::vector<Rec>{lift, mt_report, syn};
     }},
    {"type_b", true,
     [](int X, int Y) {
       return std::vector<Rec>{slot(0), track(g_next_id++), mtx(X), mty(Y), press, x(X), y(Y), syn};
     },
     [](int X, int Y) { return std::vector<Rec>{slot(0), mtx(X), mty(Y), x(X), y(Y), syn}; },
     [] {
       return std::vector<Rec>{slot(0), track(-1), lift, syn};
     }},
    // The first contact drives: a second finger in slot 1 lands after it,
    // moves while it moves, and lifts with it.
    {"type_b_two_contacts", true,
     [](int X, int Y) {
       return std::vector<Rec>{slot(0), track(g_next_id++), mtx(X),   mty(Y),   press, x(X), y(Y),
                               slot(1), track(g_next_id++), mtx(400), mty(650), syn};
     },
     [](int X, int Y) {
       return std::vector<Rec>{slot(1), mtx(400 - X / 10), slot(0), mtx(X), mty(Y), x(X), y(Y), syn};
     },
     [] { return std::vector<Rec>{slot(1), track(-1), slot(0), track(-1), lift, syn}; }},
    // Contacts only: no BTN_TOUCH and no single-touch axes.
    {"type_b_contacts_only", true,
     [](int X, int Y) {
       return std::vector<Rec>{slot(0), track(g_next_id++), mtx(X), mty(Y), syn};
     },
     [](int X, int Y) {
       return std::vector<Rec>{slot(0), mtx(X), mty(Y), syn};
     },
     [] {
       return std::vector<Rec>{slot(0), track(-1), syn};
     }},
};

void PrintTo(const Panel& p, std::ostream* os) { *os << p.name; }

class PanelKinds : public EvdevReader, public ::testing::WithParamInterface<Panel> {};

// Taps, a second tap at the same spot, a drag right and a swipe up, each
// followed by a tap where it ended: every one registers on every panel kind.
TEST_P(PanelKinds, EveryTapDragAndSwipeRegisters) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_TRUE(start());
  const Panel& p = GetParam();
  KernelFilter kernel;
  kernel.slotted_ = p.slotted;
  std::vector<Rec> recs;
  auto add = [&](const std::vector<Rec>& frame) {
    for (const Rec& r : kernel.pass(frame)) recs.push_back(r);
  };
  auto tap = [&](int X, int Y) {
    add(p.down(X, Y));
    add(p.up());
  };
  tap(100, 200);
  tap(100, 200);
  add(p.down(100, 300));
  for (int X = 150; X <= 300; X += 50) add(p.move(X, 300));
  add(p.up());
  tap(300, 300);
  add(p.down(300, 600));
  add(p.move(300, 500));
  add(p.move(300, 400));
  add(p.up());
  tap(300, 400);
  EXPECT_TRUE(same(run(fd0, recs), {{KIVO_EV_TOUCH_DOWN, 100, 200},
                                    {KIVO_EV_TAP, 100, 200},
                                    {KIVO_EV_TOUCH_DOWN, 100, 200},
                                    {KIVO_EV_TAP, 100, 200},
                                    {KIVO_EV_TOUCH_DOWN, 100, 300},
                                    {KIVO_EV_TOUCH_MOVE, 150, 300},
                                    {KIVO_EV_TOUCH_MOVE, 200, 300},
                                    {KIVO_EV_TOUCH_MOVE, 250, 300},
                                    {KIVO_EV_TOUCH_MOVE, 300, 300},
                                    {KIVO_EV_SWIPE, KIVO_SWIPE_RIGHT, 200},
                                    {KIVO_EV_TOUCH_DOWN, 300, 300},
                                    {KIVO_EV_TAP, 300, 300},
                                    {KIVO_EV_TOUCH_DOWN, 300, 600},
                                    {KIVO_EV_TOUCH_MOVE, 300, 500},
                                    {KIVO_EV_TOUCH_MOVE, 300, 400},
                                    {KIVO_EV_SWIPE, KIVO_SWIPE_UP, 200},
                                    {KIVO_EV_TOUCH_DOWN, 300, 400},
                                    {KIVO_EV_TAP, 300, 400}}));
  EXPECT_EQ(kivo_input_touch_down(), 0);
}

INSTANTIATE_TEST_SUITE_P(Reader, PanelKinds, ::testing::ValuesIn(kPanels),
                         [](const testing::TestParamInfo<Panel>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(EvdevReader, EdgeDragAndBackSwipe) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_TRUE(start());
  EXPECT_TRUE(same(run(fd0, {press, x(5), y(300), syn}), {{KIVO_EV_TOUCH_DOWN, 5, 300}}));
  EXPECT_TRUE(same(run(fd0, {x(30), syn, x(30), syn, x(4), syn, x(5), syn, x(90), syn, lift}),
                   {{KIVO_EV_TOUCH_MOVE, 30, 300},
                    {KIVO_EV_EDGE_DRAG, 5, 30},
                    {KIVO_EV_EDGE_DRAG, 5, 30},  // every x record, changed or not
                    {KIVO_EV_TOUCH_MOVE, 4, 300},
                    {KIVO_EV_TOUCH_MOVE, 5, 300},
                    {KIVO_EV_TOUCH_MOVE, 90, 300},
                    {KIVO_EV_EDGE_DRAG, 5, 90},
                    {KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 85}}));
}

TEST_F(EvdevReader, KeysOnASecondNode) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_TRUE(start());
  EXPECT_TRUE(same(run(fd2, {key(28, 1), syn, key(28, 2), key(28, 2), key(28, 0), key(KEY_VOLUMEUP, 1),
                             key(KEY_POWER, 1), key(KEY_VOLUMEDOWN, 0), key(KEY_PLAYPAUSE, 1),
                             key(KEY_PREVIOUSSONG, 1), key(KEY_NEXTSONG, 1), key(19, 1), key(30, 1)}),
                   {{KIVO_EV_KEY, 28, 1}, {KIVO_EV_KEY, 28, 0}, {KIVO_EV_KEY, 30, 1}}));
}

// Several hundred records written at once (more than one pipe buffer's atomic
// write, so reads may split a record): all arrive, in order.
TEST_F(EvdevReader, BurstOfRecords) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_TRUE(start());
  std::vector<Rec> recs = {press, x(100), y(100), syn};
  std::vector<Ev> want = {{KIVO_EV_TOUCH_DOWN, 100, 100}};
  for (int i = 1; i <= 120; ++i) {
    recs.push_back(mtx(100 + i / 2));
    recs.push_back(mty(100 + (i + 1) / 2));
    recs.push_back(syn);
    // x then y each change the position on alternate records
    if (i % 2 == 0)
      want.push_back({KIVO_EV_TOUCH_MOVE, 100 + i / 2, 100 + i / 2});
    else
      want.push_back({KIVO_EV_TOUCH_MOVE, 100 + i / 2, 100 + (i + 1) / 2});
  }
  recs.push_back(lift);
  want.push_back({KIVO_EV_TAP, 160, 160});
  ASSERT_LT(want.size(), 127u);
  ASSERT_GT(recs.size() * sizeof(struct input_event), 4096u);
  EXPECT_TRUE(same(run(fd0, recs), want));
}

// True once the reader has taken every byte written to the FIFO (bounded).
bool consumed(int fd) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    int n = -1;
    if (ioctl(fd, FIONREAD, &n) == 0 && n == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Half a record read on its own ends the batch and is lost; the records
// written after it are read whole, not shifted by the stray bytes.
TEST_F(EvdevReader, CutRecordIsDroppedAndTheNextOnesReadWhole) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_TRUE(start());
  unsigned char half[sizeof(struct input_event) / 2];
  std::memset(half, 0x5a, sizeof half);
  ASSERT_EQ(write(fd0, half, sizeof half), (ssize_t)sizeof half);
  ASSERT_TRUE(consumed(fd0));
  EXPECT_TRUE(same(run(fd0, {key(28, 1), key(28, 0)}), {{KIVO_EV_KEY, 28, 1}, {KIVO_EV_KEY, 28, 0}}));
}

// A node whose only writer went away (a pipe hang-up) stays in use without
// the reader spinning on it, and a writer that comes back is read again.
TEST_F(EvdevReader, HungUpNodeIsKeptWithoutSpinning) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_EQ(mkfifo("/dev/input/event0", 0600), 0);
  kivo_input_start();
  auto open_writer = [] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int fd = -1;  // fails until the reader has the FIFO open
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
      fd = open("/dev/input/event0", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return fd;
  };
  int w = open_writer();
  ASSERT_GE(w, 0);
  EXPECT_TRUE(same(run(w, {key(28, 1)}), {{KIVO_EV_KEY, 28, 1}}));
  close(w);

  EXPECT_LT(cpu_share_while_idle(400), 0.1) << "the reader spins on the hung-up node";

  w = open_writer();
  ASSERT_GE(w, 0) << "the reader gave the node up";
  EXPECT_TRUE(same(run(w, {key(29, 0)}), {{KIVO_EV_KEY, 29, 0}}));
  close(w);
}

// Paths at the node names that are no input devices (a regular file, a
// directory) poll readable forever and never give a record: the reader
// keeps idling cheaply and still reads the real node beside them.
TEST_F(EvdevReader, NodesThatNeverGiveDataDoNotSpinTheReader) {
  KIVO_REQUIRE_SANDBOX();
  ASSERT_TRUE(kivo_test::write_file("/dev/input/event1", ""));
  ASSERT_EQ(mkdir("/dev/input/event3", 0755), 0);
  ASSERT_TRUE(start());
  EXPECT_TRUE(same(run(fd0, {key(28, 1)}), {{KIVO_EV_KEY, 28, 1}}));

  EXPECT_LT(cpu_share_while_idle(400), 0.1) << "the reader spins on a node without data";
  EXPECT_TRUE(same(run(fd2, {key(29, 0)}), {{KIVO_EV_KEY, 29, 0}}));
}

}  // namespace

namespace {

// A node that appears after start (the directory watch) is read within a
// second; with none at start, one WARN says so.
TEST_F(EvdevReader, NodeAppearingAfterStartIsReadWithinASecond) {
  KIVO_REQUIRE_SANDBOX();
  testing::internal::CaptureStderr();
  kivo_input_start();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("no touch device found; tried: no nodes"), std::string::npos) << log;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(mkfifo("/dev/input/event5", 0600), 0);
  fd0 = open("/dev/input/event5", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd0, 0);
  EXPECT_TRUE(same(run(fd0, {press, x(10), y(20), syn, lift, syn}),
                   {{KIVO_EV_TOUCH_DOWN, 10, 20}, {KIVO_EV_TAP, 10, 20}}));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
}

}  // namespace
