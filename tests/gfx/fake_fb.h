// A stand-in framebuffer device for the graphics tests: a chosen geometry
// and a heap "mapping" with guard bytes on both sides, so a copy that leaves
// the mapping shows up as damaged guards.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "backend.h"
#include "gfx/internal.h"
#include "platform/fb.h"

namespace fake_fb {

using namespace kivo;

inline constexpr size_t kGuard = 4096;
inline constexpr uint8_t kGuardByte = 0xA5;
inline constexpr uint8_t kFillByte = 0x5A;  // initial mapping contents

struct device {
  bool present = true;  // false: open fails
  bool query_ok = true;
  bool map_ok = true;
  platform::fb_screen screen{480, 720, 16, 0};
  std::vector<uint8_t> block;  // guard + mapping + guard
  size_t len = 0;
  int opens = 0, closes = 0, unmaps = 0, vsyncs = 0;
  // errno each vsync request fails with; 0: it succeeds. fbio_vsyncs counts
  // the kernel's standard request, vsyncs the device's own 0x4620.
  int vsync_errno = 0, fbio_errno = ENOTTY;
  int fbio_vsyncs = 0;

  uint8_t* mem() { return block.data() + kGuard; }
  bool guards_intact() const {
    for (size_t i = 0; i < kGuard; i++)
      if (block[i] != kGuardByte || block[kGuard + len + i] != kGuardByte) return false;
    return true;
  }
};

inline device& dev() {
  static device d;
  return d;
}

inline const platform::fb_ops& ops() {
  static const platform::fb_ops o{
      [](const char*) -> int {
        dev().opens++;
        return dev().present ? 77 : -1;
      },
      [](int, platform::fb_screen* s) -> int {
        if (!dev().query_ok) return -1;
        *s = dev().screen;
        return 0;
      },
      [](int, size_t len) -> uint8_t* {
        if (!dev().map_ok) return nullptr;
        device& d = dev();
        d.len = len;
        d.block.assign(len + 2 * kGuard, kGuardByte);
        std::memset(d.block.data() + kGuard, kFillByte, len);
        return d.mem();
      },
      [](uint8_t*, size_t) { dev().unmaps++; },
      [](int) -> int {
        dev().vsyncs++;
        errno = dev().vsync_errno;
        return errno ? -1 : 0;
      },
      [](int) { dev().closes++; },
      [](int) -> int {
        dev().fbio_vsyncs++;
        errno = dev().fbio_errno;
        return errno ? -1 : 0;
      },
  };
  return o;
}

// Installs the fake with the given geometry (line_length 0 = derived).
inline device& install(int xres, int yres, int bpp, int line_length = 0) {
  device& d = dev();
  d = device{};
  d.screen = platform::fb_screen{xres, yres, bpp, line_length};
  kivo_test::use_display(&ops());
  gfx::forget_learnt();  // a new device: nothing learnt about it yet
  return d;
}

// Installs a device that cannot be opened: the SDK goes off-screen.
inline void install_absent() {
  gfx::forget_learnt();
  dev() = device{};
  dev().present = false;
  kivo_test::use_display(&ops());
}

}  // namespace fake_fb
