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

// Monotonic milliseconds.
uint64_t now_ms();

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

} // namespace kivo::input
