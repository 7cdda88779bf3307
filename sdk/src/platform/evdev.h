// Touch-panel and activity-marker seam: opening and reading the evdev nodes
// "/dev/input/event%d" and writing the activity marker file go through one
// table of operations, so a simulator or a test can feed input without a
// device.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace kivo::platform {

// Nodes tried at reader start-up: event0 .. event7.
inline constexpr int kEvdevNodes = 8;
inline constexpr const char* kEvdevPathFmt = "/dev/input/event%d";
// One byte "1", rewritten while the user is active (device only).
inline constexpr const char* kActivityPath = "/tmp/kivo_app_activity";

struct evdev_ops {
  // Opens node `index` read-only, non-blocking, close-on-exec; fd or -1.
  int (*open)(int index);
  // read(2) semantics: bytes read, 0, or -1 with errno.
  ssize_t (*read)(int fd, void* buf, size_t len);
  void (*close)(int fd);
  // Rewrites the activity marker; failures are ignored.
  void (*mark_activity)(void);
};

// The operations in use: those of the backend in use (platform/platform.h).
const evdev_ops& evdev();
// The real device's operations.
const evdev_ops& evdev_device_ops();

} // namespace kivo::platform
