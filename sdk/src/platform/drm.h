// DRM/KMS display seam: for boards whose kernels drive the panel through a
// DRM card and offer no framebuffer device. The first connected connector
// and its preferred mode, two dumb XRGB8888 buffers scanned out in turn, and
// page flips on vertical blank whose events pace the presents.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo::platform {

// What the card was set up with: both buffers have this geometry.
struct drm_screen {
  int width = 0, height = 0;
  int pitch = 0;  // bytes per row of each buffer
};

struct drm_ops {
  // Opens the card at path and sets it up, showing buffer 0: true with the
  // geometry and both buffers' mappings, else false with the reason.
  bool (*open)(const char* path, drm_screen* out, uint8_t* bufs[2], char* why, size_t why_size);
  // Queues a flip to buffer i at the next vertical blank; 0, or -1 with
  // errno (EACCES: this process is no longer the card's master).
  int (*flip)(int i);
  // Waits up to ms for the queued flip to happen: 1 it did, 0 not yet, -1 error.
  int (*wait_flip)(int ms);
  // Takes the card's master role again (after a switch away and back); 0 or -1.
  int (*acquire)(void);
  // Drops the master role, restores what the card showed before and frees
  // the buffers.
  void (*close)(void);
  // Lets the card go (drops the master role) for a switch of the terminal,
  // keeping the buffers for acquire; async-signal-safe. Null: not offered.
  void (*release)(void);
};

// The card the SDK opens when there is no framebuffer device.
inline constexpr const char* kDrmPath = "/dev/dri/card0";

// The real card's operations (a stand-in that fails when the SDK was built
// without libdrm).
const drm_ops& drm_device_ops();

}  // namespace kivo::platform
