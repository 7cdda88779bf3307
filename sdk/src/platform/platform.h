// The one seam between the SDK and the device. Everything the SDK takes from
// the machine it runs on goes through the backend in use:
//   display ........ fb_ops (platform/fb.h): open, geometry, map, vsync
//   touch source ... evdev_ops (platform/evdev.h): the records the reader reads
//   clock .......... monotonic milliseconds
//   system nodes ... battery, Wi-Fi and Bluetooth nodes, the adapter query
//   settings file .. key=value lookups (platform/settings_file.h)
//   marker files ... the one-byte status-bar mode and activity files
//   socket ......... the notification socket's default path
//   console ........ console_ops (platform/console.h): the terminal's mode
//   DRM card ....... drm_ops (platform/drm.h): the display without fbdev
// Backends: the device (the real nodes and paths, the default), the host
// twin (platform/host.h: no display, in-memory nodes and files, a clock the
// caller can hold), and any table a tool supplies (the desktop simulator).
// A backend is chosen before kivo_ui_init and kept for the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/console.h"
#include "platform/drm.h"
#include "platform/evdev.h"
#include "platform/fb.h"
#include "platform/sysfs.h"

namespace kivo::platform {

struct sys_ops {
  // One read of at most size - 1 bytes of a system node into buf,
  // terminated, trailing newlines and carriage returns stripped; an
  // unreadable node leaves buf empty.
  void (*read_node)(const char* path, char* buf, size_t size);
  // True when something exists at path.
  bool (*node_exists)(const char* path);
  // Runs a command (argv[0] an absolute path) and captures its standard
  // output into out, terminated, within deadline_ms: the bytes captured, or
  // -1 when it could not start, ran too long or printed too much.
  long (*command_capture)(const char* const argv[], char* out, size_t size, int deadline_ms);
  // Settings-file lookup with the semantics of settings_lookup.
  bool (*settings_lookup)(const char* path, const char* key, char* out, size_t size);
  // Rewrites a one-byte marker file; false on any failure.
  bool (*write_marker)(const char* path, char byte);
};

struct backend {
  const char* name;
  const fb_ops* fb;
  const evdev_ops* evdev;
  const sys_ops* sys;
  uint64_t (*now_ms)(void);
  // The notification socket used when KIVO_IPC_SOCK is not set.
  const char* notify_socket;
  // The adapter query's program, run through sys->command_capture.
  const char* hci_tool = kHciTool;
  // The virtual terminal kept in graphics mode while a display is owned;
  // null: there is none.
  const console_ops* console = nullptr;
  // The DRM/KMS card used when there is no framebuffer device; null: none.
  const drm_ops* drm = nullptr;
};

// The backend in use (the device unless another was chosen).
const backend& current();
// Chooses the backend (null: the device): the one way to put something else
// behind the display, the touch source, the clock or the nodes. Call before
// kivo_ui_init and before the input reader starts; the table must outlive
// the process.
void use(const backend* b);
// The real device.
const backend& device_backend();

// Shorthands for the call sites.
inline const sys_ops& sys() { return *current().sys; }
inline uint64_t now_ms() { return current().now_ms(); }

// The device's own implementations, for backends that keep some of them.
uint64_t device_now_ms();
const sys_ops& device_sys_ops();

// The notification socket's default path on the device.
inline constexpr const char* kNotifySocketPath = "/usr/data/kivo_ipc.sock";

// The default font pairs handed to the font engine: the removable card's,
// then the system image's.
inline constexpr const char* kCardFontPng = "/usr/data/mnt/sd_0/VuzoVU/fonts/default/regular/font.png";
inline constexpr const char* kCardFontIdx = "/usr/data/mnt/sd_0/VuzoVU/fonts/default/regular/font.idx";
inline constexpr const char* kSystemFontPng = "/usr/share/vuzovu/font/font.png";
inline constexpr const char* kSystemFontIdx = "/usr/share/vuzovu/font/font.idx";
// The default TrueType fonts, where Debian's fonts-dejavu-core and
// fonts-wqy-microhei put them: Latin and symbols, then CJK.
inline constexpr const char* kLatinTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kCjkTtf = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

}  // namespace kivo::platform
