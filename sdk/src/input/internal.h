// Shared between the input module's files (queue and gestures in
// input/input.cpp, run loop in input/run_loop.cpp) and its tests.
#pragma once

#include <cstdint>

namespace kivo::input {

// Queue capacity in slots; one always stays free, so 127 events wait at most.
inline constexpr int kQueueSlots = 128;
// Release: net movement of at most this many px on each axis is a tap.
inline constexpr int kTapSlop = 64;
// Origins with x in 0..kEdgeZoneMax start left-edge gestures.
inline constexpr int kEdgeZoneMax = 23;
// A long press allows the finger up to this many px from its origin.
inline constexpr int kLongPressSlop = 12;
inline constexpr int kLongPressDefaultMs = 500;
// kivo_ui_run delivers only keys for this long after it starts the reader.
inline constexpr uint64_t kStartupCooldownMs = 500;

// The long-press callback of kivo_ui_set_long_press_cb, or null.
using long_press_fn = void (*)(int x, int y);
long_press_fn long_press_cb();
// Whether some widget handles long presses: the poll then queues them even
// without a long-press callback.
void want_long_press(bool on);

// Events waiting in the queue right now.
int queued();

// Handles one evdev record exactly as the reader thread does, on the
// caller's thread: lets a record stream be replayed without a device.
void handle_record(uint16_t type, uint16_t code, int32_t value);

// The touch-state words, read one by one (each is a relaxed atomic).
struct touch_state {
  int down, origin_valid, long_fired;
  int dx, dy, cx, cy, mv_x, mv_y;
  uint64_t down_ms;
};
touch_state touch_snapshot();

// Forgets what the record handler keeps of the panel between records (the
// last axis values, slots and contacts, the kind of panel), as at start-up.
// Only for a replay on the caller's thread while no reader runs.
void reset_panel();


// How panel coordinates become screen pixels: the orientation and the
// calibration read at reader start-up (KIVO_TOUCH_* or the settings keys
// touch.*, the calibration file), and the screen's size.
struct touch_config {
  int width = 480, height = 720;
  int rotate = 0;  // 0, 90, 180 or 270, clockwise
  bool swap_xy = false, invert_x = false, invert_y = false;
  bool calibrated = false;
  int64_t cal[7] = {1, 0, 0, 0, 1, 0, 1};  // a b c d e f s
  char device[128] = {};                   // KIVO_TOUCH_DEVICE, or empty
};

// Reads the environment, the settings file and the calibration file (with a
// log line for each value refused); the screen size given.
touch_config load_touch_config(int width, int height);
// The configuration the reader started with.
const touch_config& touch_settings();

// Seven integers "a b c d e f s" (s != 0, the linear part invertible);
// false for anything else.
bool parse_calibration(const char* text, int64_t out[7]);

// The orientation on a point of the unit square (u right, v down), and its
// inverse.
void orient(const touch_config& c, double* u, double* v);
void unorient(const touch_config& c, double* u, double* v);

// One panel axis: its range as EVIOCGABS reports it.
struct axis_range {
  bool present = false;
  int32_t min = 0, max = 0;
};

// The mapping from one panel's axes to the screen.
struct touch_map {
  touch_config cfg;
  axis_range x, y;        // single-touch axes
  axis_range mt_x, mt_y;  // contact axes
  bool identity = true;   // raw values are screen pixels: passed through unchanged
  bool mixes = false;     // a screen coordinate depends on both panel axes
};
touch_map make_touch_map(const touch_config& cfg, axis_range x, axis_range y, axis_range mt_x,
                         axis_range mt_y);

// A panel position in screen pixels; rx/ry known or not (has_*), from the
// contact axes or the single-touch ones (mt_*). Unknown results are -1.
void to_screen(const touch_map& m, int32_t rx, bool has_x, bool mt_x, int32_t ry, bool has_y, bool mt_y,
               int* sx, int* sy);

// The panel position (raw units) of the last touch point the reader
// reported, for calibration.
void last_raw(int32_t* x, int32_t* y);

}  // namespace kivo::input
