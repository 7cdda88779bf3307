// The backend switch and the device backend: the real framebuffer and
// evdev nodes, CLOCK_MONOTONIC, the sysfs nodes, the adapter query pipe, the
// settings file and the marker files at their fixed paths.
#include "platform/platform.h"

#include <atomic>
#include <ctime>

#include "platform/settings_file.h"
#include "platform/sysfs.h"

namespace kivo::platform {

uint64_t device_now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

namespace {

constexpr sys_ops kDeviceSys{sysfs_read, path_exists, command_capture, settings_lookup,
                             write_marker_byte};

// Read from every thread (the reader's clock), written once before start-up;
// null stands for the device.
std::atomic<const backend*> g_backend{nullptr};

}  // namespace

const sys_ops& device_sys_ops() { return kDeviceSys; }

const backend& device_backend() {
  static const backend b{"device",    &fb_device_ops(),      &evdev_device_ops(),
                         &kDeviceSys, device_now_ms,         kNotifySocketPath,
                         kHciTool,    &console_device_ops(), &drm_device_ops()};
  return b;
}

const backend& current() {
  const backend* b = g_backend.load(std::memory_order_acquire);
  return b ? *b : device_backend();
}

void use(const backend* b) { g_backend.store(b ? b : &device_backend(), std::memory_order_release); }

const fb_ops& fb() { return *current().fb; }
const evdev_ops& evdev() { return *current().evdev; }

}  // namespace kivo::platform
