// Framebuffer device seam: opening /dev/fb0, its two screen-information
// requests, the shared mapping, the two wait-for-vsync requests and closing all
// go through one table of operations, so tests can put a fake device (any
// memory block with a chosen geometry) behind the presentation code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo::platform {

// What the two screen-information requests report.
struct fb_screen {
  int xres = 0, yres = 0;
  int bits_per_pixel = 0;
  int line_length = 0;  // bytes per row as the driver reports it; may be 0
  // Bit of red and of blue in a 32 bpp word: 24 and 8 are the surface's own
  // 0xRRGGBBFF; 16 and 0 an XRGB8888 device (most DRM fbdev emulations).
  int red_offset = 24, blue_offset = 8;
};

struct fb_ops {
  // Opens the device read-write, close-on-exec; a descriptor or -1.
  int (*open)(const char* path);
  // Variable then fixed screen information; 0 ok, -1 when either fails.
  int (*query)(int fd, fb_screen* out);
  // Shared read/write mapping of len bytes at offset 0; null on failure.
  uint8_t* (*map)(int fd, size_t len);
  void (*unmap)(uint8_t* mem, size_t len);
  // Wait-for-vertical-sync request 0x4620 with a null argument, as this
  // device's own driver takes it; 0 ok, -1 with errno.
  int (*wait_vsync)(int fd);
  void (*close)(int fd);
  // The kernel's standard FBIO_WAITFORVSYNC (_IOW('F', 0x20, __u32)) with a
  // pointer to a zero screen number; 0 ok, -1 with errno. Null (also when a
  // table leaves it out): the device has no such request.
  int (*wait_vsync_fbio)(int fd) = nullptr;
};

// The device path the SDK opens.
inline constexpr const char* kFbPath = "/dev/fb0";

// The operations in use: those of the backend in use (platform/platform.h).
const fb_ops& fb();
// The real device's operations.
const fb_ops& fb_device_ops();

}  // namespace kivo::platform
