// Touch panels as they come, through the reader's real path: the host
// twin's input nodes are pipes that take kernel records and answer the
// capability and state queries a real node answers. Panels of other axis
// ranges, turned or calibrated panels, lost records, several contacts,
// the choice among nodes and nodes that come and go.
//
// Sections: Mapping: ranges x orientation x calibration; Contacts; Which node,
// and nodes that come and go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kivo_test.h"
#include "kivo_ui.h"
#include "input/internal.h"
#include "platform/evdev.h"
#include "platform/host.h"
#include "platform/settings_file.h"

using namespace kivo;

namespace {

namespace host = platform::host;
using Ev = kivo_input_event_t;
using clk = std::chrono::steady_clock;

constexpr uint16_t kSentinel = 0x2ff;

struct Rec {
  uint16_t type, code;
  int32_t value;
};

constexpr Rec press{EV_KEY, BTN_TOUCH, 1}, lift{EV_KEY, BTN_TOUCH, 0}, syn{EV_SYN, SYN_REPORT, 0},
    dropped{EV_SYN, SYN_DROPPED, 0};
constexpr Rec x(int v) { return {EV_ABS, ABS_X, v}; }
constexpr Rec y(int v) { return {EV_ABS, ABS_Y, v}; }
constexpr Rec mtx(int v) { return {EV_ABS, ABS_MT_POSITION_X, v}; }
constexpr Rec mty(int v) { return {EV_ABS, ABS_MT_POSITION_Y, v}; }
constexpr Rec slot(int s) { return {EV_ABS, ABS_MT_SLOT, s}; }
constexpr Rec track(int id) { return {EV_ABS, ABS_MT_TRACKING_ID, id}; }

std::string show(const std::vector<Ev>& v) {
  std::string s;
  for (const Ev& e : v)
    s += "(" + std::to_string(e.type) + "," + std::to_string(e.a) + "," + std::to_string(e.b) + ")";
  return s.empty() ? "nothing" : s;
}

::testing::AssertionResult same(const std::vector<Ev>& got, const std::vector<Ev>& want) {
  bool eq = got.size() == want.size();
  for (size_t i = 0; eq && i < got.size(); ++i)
    eq = got[i].type == want[i].type && got[i].a == want[i].a && got[i].b == want[i].b;
  if (eq) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << show(got) << ", want " << show(want);
}

platform::evdev_axis axis(int min, int max) { return {true, 0, min, max}; }

// A touch screen of the given ranges, with slots when slots > 0.
platform::evdev_caps panel(int x0, int x1, int y0, int y1, int slots = 0) {
  platform::evdev_caps c = host::touch_screen_caps("test panel");
  c.x = c.mt_x = axis(x0, x1);
  c.y = c.mt_y = axis(y0, y1);
  if (slots > 0) c.slot = axis(0, slots - 1);
  return c;
}

platform::evdev_caps keyboard() {
  platform::evdev_caps c;
  std::snprintf(c.name, sizeof c.name, "test keyboard");
  return c;
}

// True once the reader has opened the node (bounded).
bool opened(int node, int ms = 5000) {
  const auto until = clk::now() + std::chrono::milliseconds(ms);
  while (clk::now() < until) {
    if (host::touch_send_to(node, EV_SYN, SYN_REPORT, 0)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Sends the records to the node, then a sentinel key, and returns every
// event queued before the sentinel.
std::vector<Ev> run(int node, std::vector<Rec> recs) {
  recs.push_back({EV_KEY, kSentinel, 1});
  recs.push_back(syn);
  for (const Rec& r : recs) EXPECT_TRUE(host::touch_send_to(node, r.type, r.code, r.value));
  std::vector<Ev> out;
  const auto until = clk::now() + std::chrono::seconds(5);
  while (clk::now() < until) {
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

// The events of a list that are taps, downs or swipes (moves left out).
std::vector<Ev> gestures(const std::vector<Ev>& in) {
  std::vector<Ev> out;
  for (const Ev& e : in)
    if (e.type != KIVO_EV_TOUCH_MOVE && e.type != KIVO_EV_EDGE_DRAG) out.push_back(e);
  return out;
}

class Touch : public ::testing::Test {
protected:
  void SetUp() override {
    kivo_test::use_host();
    kivo_input_drain();
  }
  // Node 0 gets the caps; the reader starts and opens it.
  void start(const platform::evdev_caps& caps) {
    host::touch_describe(0, caps);
    kivo_input_start();
    ASSERT_TRUE(opened(0));
  }
};

// ---- Mapping: ranges x orientation x calibration ----------------------------

struct Range {
  const char* name;
  int x0, x1, y0, y1;
};
constexpr Range kRanges[] = {
    {"screen", 0, 479, 0, 719},
    {"r4096", 0, 4095, 0, 4095},
    {"r800x1280", 0, 799, 0, 1279},
    {"centred", -2048, 2047, -2048, 2047},
};

struct MapCase {
  Range range;
  int rotate;
  bool skewed;
};

std::vector<MapCase> map_cases() {
  std::vector<MapCase> v;
  for (const Range& r : kRanges)
    for (int rot : {0, 90, 180, 270})
      for (bool skew : {false, true}) v.push_back({r, rot, skew});
  return v;
}

// A skewed panel: what it reports is off from its nominal ranges by a
// scale, a shear and a shift, which a calibration file corrects. Given in
// screen pixels of the unturned screen per normalised panel unit.
struct Skew {
  double a = 0.93, b = 0.04, c = 14, d = -0.03, e = 1.06, f = -20;
};

class Mapping : public Touch, public ::testing::WithParamInterface<MapCase> {};

// The panel value that a finger at screen pixel (sx, sy) gives.
void raw_for(const MapCase& m, const input::touch_config& cfg, int sx, int sy, int* rx, int* ry) {
  double u = sx / 479.0, v = sy / 719.0;
  input::unorient(cfg, &u, &v);
  if (m.skewed) {
    // The finger at unturned pixel (X, Y) reads (p, q) normalised, with
    // X = 479 (a p + b q) + c and Y = 719 (d p + e q) + f: solve for p, q.
    const Skew k;
    const double X = u * 479 - k.c, Y = v * 719 - k.f;
    const double det = k.a * 479 * k.e * 719 - k.b * 719 * k.d * 479;
    const double p = (X * k.e * 719 - k.b * 479 * Y) / det;
    const double q = (k.a * 479 * Y - k.d * 719 * X) / det;
    u = p;
    v = q;
  }
  *rx = (int)std::lround(m.range.x0 + u * (m.range.x1 - m.range.x0));
  *ry = (int)std::lround(m.range.y0 + v * (m.range.y1 - m.range.y0));
}

// The calibration file for the skewed panel: raw -> unturned screen pixels.
std::string calibration_for(const Range& r) {
  const Skew k;
  const double s = 65536;
  const double sx = 479.0 / (r.x1 - r.x0), sy = 719.0 / (r.y1 - r.y0);
  // X = a*479*p + b*479*q + c with p = (rx - x0)/(x1 - x0), q likewise.
  const double A = k.a * sx, B = k.b * 479.0 / (r.y1 - r.y0), C = k.c - A * r.x0 - B * r.y0;
  const double D = k.d * 719.0 / (r.x1 - r.x0), E = k.e * sy, F = k.f - D * r.x0 - E * r.y0;
  char buf[200];
  std::snprintf(buf, sizeof buf, "%ld %ld %ld %ld %ld %ld %ld\n", std::lround(A * s), std::lround(B * s),
                std::lround(C * s), std::lround(D * s), std::lround(E * s), std::lround(F * s), (long)s);
  return buf;
}

// A tap over a widget's centre lands on it (within 2 px) on every panel,
// turned every way and with a skewed panel corrected by calibration; a
// short roll of the finger stays a tap in screen pixels.
TEST_P(Mapping, TapOverAWidgetCentreLandsOnIt) {
  const MapCase& m = GetParam();
  setenv("KIVO_TOUCH_ROTATE", std::to_string(m.rotate).c_str(), 1);
  if (m.skewed) host::set_node(platform::kTouchCalibrationPath, calibration_for(m.range).c_str());
  start(panel(m.range.x0, m.range.x1, m.range.y0, m.range.y1, 10));
  const input::touch_config& cfg = input::touch_settings();
  ASSERT_EQ(cfg.rotate, m.rotate);
  ASSERT_EQ(cfg.calibrated, m.skewed);
  // The centres of a button near each corner and of one in the middle.
  const int targets[][2] = {{240, 360}, {60, 80}, {420, 90}, {70, 650}, {400, 640}};
  int id = 1;
  for (const auto& t : targets) {
    int rx, ry;
    raw_for(m, cfg, t[0], t[1], &rx, &ry);
    const std::vector<Ev> got = gestures(
        run(0, {slot(0), track(id++), mtx(rx), mty(ry), syn, slot(0), track(-1), syn}));
    ASSERT_EQ(got.size(), 2u) << show(got);
    EXPECT_EQ(got[1].type, KIVO_EV_TAP) << show(got);
    EXPECT_NEAR(got[1].a, t[0], 2) << "target " << t[0] << "," << t[1];
    EXPECT_NEAR(got[1].b, t[1], 2) << "target " << t[0] << "," << t[1];
  }
  // A roll of 9 screen pixels is a tap, whatever it is in panel units.
  int rx0, ry0, rx1, ry1;
  raw_for(m, cfg, 200, 300, &rx0, &ry0);
  raw_for(m, cfg, 209, 300, &rx1, &ry1);
  const std::vector<Ev> roll = gestures(
      run(0, {slot(0), track(id++), mtx(rx0), mty(ry0), syn, mtx(rx1), mty(ry1), syn, track(-1), syn}));
  ASSERT_EQ(roll.size(), 2u) << show(roll);
  EXPECT_EQ(roll[1].type, KIVO_EV_TAP) << show(roll);
}

INSTANTIATE_TEST_SUITE_P(Panels, Mapping, ::testing::ValuesIn(map_cases()),
                         [](const testing::TestParamInfo<MapCase>& i) {
                           return std::string(i.param.range.name) + "_rot" +
                                  std::to_string(i.param.rotate) + (i.param.skewed ? "_calibrated" : "");
                         });

// The screen's own panel with one contact is passed through untouched,
// even values past its edge, and the log names the device and its ranges.
TEST_F(Touch, ScreenSizedPanelIsPassedThroughAndLogged) {
  testing::internal::CaptureStderr();
  start(panel(0, 479, 0, 719));
  EXPECT_TRUE(
      same(run(0, {press, x(479), y(719), syn, x(500), syn, lift, syn}),
           {{KIVO_EV_TOUCH_DOWN, 479, 719}, {KIVO_EV_TOUCH_MOVE, 500, 719}, {KIVO_EV_TAP, 500, 719}}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("touch device /dev/input/event0 \"test panel\": x 0..479, y 0..719"),
            std::string::npos)
      << log;
}

// Orientation from the settings file; the environment wins over it.
TEST_F(Touch, OrientationFromSettingsKeys) {
  host::set_node(platform::kSettingsPath, "touch.swap_xy=1\ntouch.invert_x=yes\ntouch.rotate=180\n");
  setenv("KIVO_TOUCH_ROTATE", "0", 1);
  start(panel(0, 4095, 0, 4095));
  const input::touch_config& c = input::touch_settings();
  EXPECT_TRUE(c.swap_xy);
  EXPECT_TRUE(c.invert_x);
  EXPECT_FALSE(c.invert_y);
  EXPECT_EQ(c.rotate, 0);
  // Swapped, then x inverted: panel (0, 4095) -> (1 - 1, 0) -> top-left.
  const std::vector<Ev> got = gestures(run(0, {press, x(0), y(4095), syn, lift, syn}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].a, 0);
  EXPECT_EQ(got[1].b, 0);
}

// A panel turned for the display (KIVO_UI_ROTATE) turns its touches the
// same way when the touch keys say nothing: a 720 x 480 panel standing
// upright, touched where it shows surface point (100, 600), gives that point.
struct Turn {
  int rot, px, py;
};
class TurnedDisplay : public Touch, public ::testing::WithParamInterface<Turn> {};

TEST_P(TurnedDisplay, TouchesFollowTheDisplaysTurn) {
  const Turn& c = GetParam();
  host::set_display(720, 480, 16);
  setenv("KIVO_UI_ROTATE", std::to_string(c.rot).c_str(), 1);
  unsetenv("KIVO_TOUCH_ROTATE");
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  ASSERT_EQ(kivo_ui_width(), 480);
  start(panel(0, 719, 0, 479));
  const std::vector<Ev> got = gestures(run(0, {press, x(c.px), y(c.py), syn, lift, syn}));
  const bool ok = got.size() == 2 && std::abs(got[1].a - 100) <= 1 && std::abs(got[1].b - 600) <= 1;
  EXPECT_TRUE(ok) << show(got);
  kivo_ui_shutdown();
  unsetenv("KIVO_UI_ROTATE");
}
INSTANTIATE_TEST_SUITE_P(Turns, TurnedDisplay,
                         ::testing::Values(Turn{90, 600, 379}, Turn{270, 119, 100}));

// A malformed calibration is refused with a log line, and the panel's
// ranges map it instead.
TEST_F(Touch, MalformedCalibrationIsRefused) {
  host::set_node(platform::kTouchCalibrationPath, "1 0 0 0 1 0\n");
  testing::internal::CaptureStderr();
  start(panel(0, 4095, 0, 4095));
  EXPECT_FALSE(input::touch_settings().calibrated);
  EXPECT_TRUE(same(gestures(run(0, {press, x(4095), y(0), syn, lift, syn})),
                   {{KIVO_EV_TOUCH_DOWN, 479, 0}, {KIVO_EV_TAP, 479, 0}}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("calibration /etc/pointercal refused"), std::string::npos) << log;
}

TEST(Calibration, SevenIntegersOnly) {
  int64_t c[7];
  EXPECT_TRUE(input::parse_calibration("65536 0 0 0 65536 0 65536\n", c));
  EXPECT_EQ(c[6], 65536);
  EXPECT_TRUE(input::parse_calibration("  -3 1 -400 2 5 6 -7 ", c));
  EXPECT_EQ(c[2], -400);
  for (const char* bad : {"", "1 0 0 0 1 0", "1 0 0 0 1 0 1 9", "1 0 0 0 1 0 0", "0 0 0 0 0 0 1",
                          "1 0 0 0 1 0 1x", "1.5 0 0 0 1 0 1", "1 0 0 0 1 0 99999999999"})
    EXPECT_FALSE(input::parse_calibration(bad, c)) << '"' << bad << '"';
}

// ---------------------------------------------------------------------------
// Records lost (SYN_DROPPED): the device's own state is read back

struct LostCase {
  const char* name;
  bool slots;
};

class Resync : public Touch, public ::testing::WithParamInterface<LostCase> {
protected:
  // The records of a contact going down, moving, lifting, on either kind.
  std::vector<Rec> down(int X, int Y) {
    if (GetParam().slots) return {slot(0), track(++id_), mtx(X), mty(Y), press, x(X), y(Y), syn};
    return {press, x(X), y(Y), syn};
  }
  std::vector<Rec> move(int X, int Y) {
    if (GetParam().slots) return {slot(0), mtx(X), mty(Y), x(X), y(Y), syn};
    return {x(X), y(Y), syn};
  }
  std::vector<Rec> up() {
    if (GetParam().slots) return {slot(0), track(-1), lift, syn};
    return {lift, syn};
  }
  void lose(const std::vector<Rec>& recs) {
    for (const Rec& r : recs) host::touch_lose(0, r.type, r.code, r.value);
  }
  // SYN_DROPPED, then the rest of a frame the reader skips.
  std::vector<Rec> drop() { return {dropped, {EV_MSC, MSC_TIMESTAMP, 5}, syn}; }
  int id_ = 0;
};

TEST_P(Resync, LostLiftPressAndMovesRecoverFromTheDeviceState) {
  start(panel(0, 479, 0, 719, GetParam().slots ? 10 : 0));
  // A lost lift ends the touch; the next tap is a tap, not a swipe from
  // the stale origin.
  EXPECT_TRUE(same(run(0, down(100, 100)), {{KIVO_EV_TOUCH_DOWN, 100, 100}}));
  lose(up());
  EXPECT_TRUE(same(run(0, drop()), {{KIVO_EV_TAP, 100, 100}}));
  EXPECT_EQ(kivo_input_touch_down(), 0);
  std::vector<Rec> tap = down(300, 500);
  for (const Rec& r : up()) tap.push_back(r);
  EXPECT_TRUE(same(run(0, tap), {{KIVO_EV_TOUCH_DOWN, 300, 500}, {KIVO_EV_TAP, 300, 500}}));

  // A lost press starts the touch where the device says.
  lose(down(200, 250));
  EXPECT_TRUE(same(run(0, drop()), {{KIVO_EV_TOUCH_DOWN, 200, 250}}));
  EXPECT_EQ(kivo_input_touch_down(), 1);
  EXPECT_TRUE(same(run(0, up()), {{KIVO_EV_TAP, 200, 250}}));

  // Lost moves: the touch goes on from where the finger is now.
  EXPECT_TRUE(same(run(0, down(100, 600)), {{KIVO_EV_TOUCH_DOWN, 100, 600}}));
  lose(move(100, 500));
  lose(move(100, 400));
  EXPECT_TRUE(same(run(0, drop()), {{KIVO_EV_TOUCH_MOVE, 100, 400}}));
  EXPECT_TRUE(same(run(0, up()), {{KIVO_EV_SWIPE, KIVO_SWIPE_UP, 200}}));
  EXPECT_EQ(kivo_input_touch_down(), 0);
}

INSTANTIATE_TEST_SUITE_P(Panels, Resync,
                         ::testing::Values(LostCase{"single_touch", false}, LostCase{"slots", true}),
                         [](const testing::TestParamInfo<LostCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- Contacts ---------------------------------------------------------------

// Two fingers, the second landing while the first is down, lifting in
// either order: one tap where the first finger was. The single-touch axes
// jump to the remaining finger when the first lifts, as the kernel's
// emulation does; a panel with slots does not follow them.
TEST_F(Touch, TwoFingerTapIsOneTapAtTheFirstFinger) {
  start(panel(0, 479, 0, 719, 10));
  const std::vector<Rec> both = {slot(0), track(1), mtx(100), mty(300), press,    x(100), y(300),
                                 syn,     slot(1),  track(2), mtx(298), mty(300), syn};
  // First finger lifts first.
  std::vector<Rec> a = both;
  for (const Rec& r : {slot(0), track(-1), x(298), syn, slot(1), track(-1), lift, syn}) a.push_back(r);
  EXPECT_TRUE(same(gestures(run(0, a)), {{KIVO_EV_TOUCH_DOWN, 100, 300}, {KIVO_EV_TAP, 100, 300}}));
  EXPECT_EQ(kivo_input_touch_down(), 0);
  // Second finger lifts first.
  std::vector<Rec> b = both;
  b[1] = track(3);
  b[9] = track(4);
  for (const Rec& r : {slot(1), track(-1), syn, slot(0), track(-1), lift, syn}) b.push_back(r);
  EXPECT_TRUE(same(gestures(run(0, b)), {{KIVO_EV_TOUCH_DOWN, 100, 300}, {KIVO_EV_TAP, 100, 300}}));
  // The finger left behind does not start a touch of its own when it moves
  // and lifts.
  std::vector<Rec> c = both;
  c[1] = track(5);
  c[9] = track(6);
  for (const Rec& r :
       {slot(0), track(-1), x(298), syn, slot(1), mtx(400), x(400), syn, track(-1), lift, syn})
    c.push_back(r);
  EXPECT_TRUE(same(gestures(run(0, c)), {{KIVO_EV_TOUCH_DOWN, 100, 300}, {KIVO_EV_TAP, 100, 300}}));
}

// A contact in slot 20 of a 32-slot panel taps where it is.
TEST_F(Touch, HighSlotTapsWhereItIs) {
  start(panel(0, 479, 0, 719, 32));
  EXPECT_TRUE(same(gestures(run(0, {slot(0), track(1), mtx(100), mty(100), syn, track(-1), syn})),
                   {{KIVO_EV_TOUCH_DOWN, 100, 100}, {KIVO_EV_TAP, 100, 100}}));
  EXPECT_TRUE(same(gestures(run(0, {slot(20), track(2), mtx(300), mty(500), syn, track(-1), syn})),
                   {{KIVO_EV_TOUCH_DOWN, 300, 500}, {KIVO_EV_TAP, 300, 500}}));
}

// A tracking id replaced without -1 is a new contact: two taps.
TEST_F(Touch, ReplacedTrackingIdIsANewContact) {
  start(panel(0, 479, 0, 719, 10));
  EXPECT_TRUE(same(gestures(run(0, {slot(0), track(7), mtx(100), mty(100), syn, track(8), mtx(300),
                                    mty(500), syn, track(-1), syn})),
                   {{KIVO_EV_TOUCH_DOWN, 100, 100},
                    {KIVO_EV_TAP, 100, 100},
                    {KIVO_EV_TOUCH_DOWN, 300, 500},
                    {KIVO_EV_TAP, 300, 500}}));
}

// ---- Which node, and nodes that come and go ---------------------------------

// A keyboard before the panel: the panel is chosen, the keyboard's keys
// still arrive, and touch records from a node that is no panel are not
// touches.
TEST_F(Touch, KeyboardBeforeThePanel) {
  testing::internal::CaptureStderr();
  host::touch_describe(0, keyboard());
  host::touch_describe(1, panel(0, 4095, 0, 4095));
  kivo_input_start();
  ASSERT_TRUE(opened(0));
  ASSERT_TRUE(opened(1));
  EXPECT_TRUE(same(run(1, {press, x(2048), y(2048), syn, lift, syn}),
                   {{KIVO_EV_TOUCH_DOWN, 240, 360}, {KIVO_EV_TAP, 240, 360}}));
  EXPECT_TRUE(same(run(0, {{EV_KEY, 28, 1}, press, x(10), y(10), syn, lift, syn, {EV_KEY, 28, 0}}),
                   {{KIVO_EV_KEY, 28, 1}, {KIVO_EV_KEY, 28, 0}}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("touch device /dev/input/event1 \"test panel\": x 0..4095, y 0..4095"),
            std::string::npos)
      << log;
}

// KIVO_TOUCH_DEVICE names the node to use, even past another panel.
TEST_F(Touch, NamedDeviceIsUsed) {
  setenv("KIVO_TOUCH_DEVICE", "/dev/input/event2", 1);
  host::touch_describe(0, panel(0, 479, 0, 719));
  host::touch_describe(2, panel(0, 4095, 0, 4095));
  kivo_input_start();
  ASSERT_TRUE(opened(2));
  EXPECT_TRUE(same(run(2, {press, x(4095), y(4095), syn, lift, syn}),
                   {{KIVO_EV_TOUCH_DOWN, 479, 719}, {KIVO_EV_TAP, 479, 719}}));
  ASSERT_TRUE(opened(0));
  EXPECT_TRUE(same(run(0, {press, x(100), y(100), syn, lift, syn}), {}));
}

double cpu_share_while_idle(int ms) {
  auto cpu_us = [] {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (long long)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec +
           u.ru_stime.tv_usec;
  };
  const long long c0 = cpu_us();
  const auto t0 = clk::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  const long long wall = std::chrono::duration_cast<std::chrono::microseconds>(clk::now() - t0).count();
  return wall > 0 ? (double)(cpu_us() - c0) / (double)wall : 0.0;
}

// No panel at start (one WARN naming the nodes tried); one plugged in later
// is used within a second; unplugged mid-touch, the touch ends and the
// reader idles; plugged back, it is used again.
TEST_F(Touch, PanelAppearingAfterStartAndComingBack) {
  testing::internal::CaptureStderr();
  host::touch_describe(0, keyboard());
  kivo_input_start();
  ASSERT_TRUE(opened(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("no touch device found; tried: event0 \"test keyboard\""), std::string::npos)
      << log;

  auto t0 = clk::now();
  host::touch_describe(3, panel(0, 4095, 0, 4095));
  ASSERT_TRUE(opened(3, 1000)) << "the new panel was not opened within a second";
  EXPECT_LT(clk::now() - t0, std::chrono::seconds(1));
  EXPECT_TRUE(same(run(3, {press, x(0), y(4095), syn}), {{KIVO_EV_TOUCH_DOWN, 0, 719}}));

  host::touch_unplug(3);
  const auto until = clk::now() + std::chrono::seconds(1);
  while (kivo_input_touch_down() && clk::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(kivo_input_touch_down(), 0);
  EXPECT_LT(cpu_share_while_idle(300), 0.1) << "the reader spins after the unplug";

  kivo_input_drain();  // the tap the unplug ended
  host::touch_describe(3, panel(0, 4095, 0, 4095));
  ASSERT_TRUE(opened(3, 1000));
  EXPECT_TRUE(same(gestures(run(3, {press, x(4095), y(0), syn, lift, syn})),
                   {{KIVO_EV_TOUCH_DOWN, 479, 0}, {KIVO_EV_TAP, 479, 0}}));
}

}  // namespace

namespace {

// The device's calibration file at its fixed path, in a private mount
// namespace: read when it is a regular file, refused (without waiting) when
// a link, a FIFO or too large stands there.
TEST(DeviceCalibrationFile, ReadSafelyAtItsFixedPath) {
  KIVO_REQUIRE_SANDBOX({"/etc", "/tmp"});
  unsetenv("KIVO_TOUCH_CALIBRATION");
  const char* path = platform::kTouchCalibrationPath;
  ASSERT_TRUE(kivo_test::write_file(path, "65536 0 100 0 65536 -50 65536\n"));
  input::touch_config c = input::load_touch_config(480, 720);
  EXPECT_TRUE(c.calibrated);
  EXPECT_EQ(c.cal[2], 100);
  EXPECT_EQ(c.cal[5], -50);

  ASSERT_EQ(unlink(path), 0);
  ASSERT_TRUE(kivo_test::write_file("/tmp/elsewhere", "65536 0 0 0 65536 0 65536\n"));
  ASSERT_EQ(symlink("/tmp/elsewhere", path), 0);
  EXPECT_FALSE(input::load_touch_config(480, 720).calibrated);

  ASSERT_EQ(unlink(path), 0);
  ASSERT_EQ(mkfifo(path, 0600), 0);
  const auto t0 = clk::now();
  EXPECT_FALSE(input::load_touch_config(480, 720).calibrated);
  EXPECT_LT(clk::now() - t0, std::chrono::seconds(1));

  ASSERT_EQ(unlink(path), 0);
  ASSERT_TRUE(kivo_test::write_file(path, "65536 0 0 0 65536 0 65536" + std::string(400, ' ') + "\n"));
  EXPECT_FALSE(input::load_touch_config(480, 720).calibrated);
}

}  // namespace
