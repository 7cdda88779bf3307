// Touch-panel and activity-marker seam: finding, opening, describing and
// reading the evdev nodes "/dev/input/event%d", the device's own state after
// lost records, the calibration file, and writing the activity marker go
// through one table of operations, so a simulator or a test can feed input
// without a device. The operations after mark_activity may be null in a
// table that feeds keys only: the reader then tries event0 .. event7, sees
// no panel and rescans every second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace kivo::platform {

// Nodes tried when the table cannot list them: event0 .. event7.
inline constexpr int kEvdevNodes = 8;
// Nodes the reader keeps open at once.
inline constexpr int kEvdevMaxNodes = 32;
inline constexpr const char* kEvdevPathFmt = "/dev/input/event%d";
inline constexpr const char* kEvdevDir = "/dev/input";
// One byte "1", rewritten while the user is active (device only).
inline constexpr const char* kActivityPath = "/tmp/kivo_app_activity";
// The touch calibration used when KIVO_TOUCH_CALIBRATION is not set.
inline constexpr const char* kTouchCalibrationPath = "/etc/pointercal";
// Contact slots followed; a panel that reports more has the rest ignored.
inline constexpr int kEvdevMaxSlots = 64;

// One absolute axis as EVIOCGABS reports it.
struct evdev_axis {
  bool present = false;
  int32_t value = 0, min = 0, max = 0;
};

// What a node is: its name, whether it is a touch screen, and its axes.
struct evdev_caps {
  char name[64] = {};
  uint64_t id = 0;         // the same device opened twice has the same id
  bool direct = false;     // INPUT_PROP_DIRECT
  bool btn_touch = false;  // reports BTN_TOUCH
  evdev_axis x, y;         // ABS_X, ABS_Y
  evdev_axis mt_x, mt_y;   // ABS_MT_POSITION_X / _Y
  evdev_axis slot;         // ABS_MT_SLOT: max + 1 slots
};

// The device's state right now (EVIOCGKEY, EVIOCGABS, EVIOCGMTSLOTS).
struct evdev_state {
  bool btn_touch = false;
  int32_t x = 0, y = 0;  // ABS_X, ABS_Y
  int32_t slot = 0;      // ABS_MT_SLOT
  int32_t id[kEvdevMaxSlots];
  int32_t mt_x[kEvdevMaxSlots];
  int32_t mt_y[kEvdevMaxSlots];
};

struct evdev_ops {
  // Opens node `index` read-only, non-blocking, close-on-exec; fd or -1.
  int (*open)(int index);
  // read(2) semantics: bytes read, 0, or -1 with errno (ENODEV: unplugged).
  ssize_t (*read)(int fd, void* buf, size_t len);
  void (*close)(int fd);
  // Rewrites the activity marker; failures are ignored.
  void (*mark_activity)(void);
  // Opens a node by path, as open does; fd or -1.
  int (*open_path)(const char* path) = nullptr;
  // The indexes of the nodes present, ascending, at most max of them; the
  // count, or -1 when the directory cannot be read.
  int (*list)(int* index, int max) = nullptr;
  // Describes the node open at fd; false when it is no input device.
  bool (*caps)(int fd, evdev_caps* out) = nullptr;
  // The state of the node open at fd, its first `slots` slots; false when it
  // cannot be read.
  bool (*state)(int fd, int slots, evdev_state* out) = nullptr;
  // A descriptor that polls readable when nodes appear or go away, or -1;
  // watch_drain empties it without waiting.
  int (*watch)(void) = nullptr;
  void (*watch_drain)(int fd) = nullptr;
  // Reads a small text file (a regular file, not through a link, never
  // waiting) into buf, terminated; false when it cannot or it is larger.
  bool (*read_file)(const char* path, char* buf, size_t size) = nullptr;
};

// The operations in use: those of the backend in use (platform/platform.h).
const evdev_ops& evdev();
// The real device's operations.
const evdev_ops& evdev_device_ops();

}  // namespace kivo::platform
