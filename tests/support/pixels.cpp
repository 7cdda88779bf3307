/*
 * Reads the back buffer as 24-bit colour and predicts what a given colour reads back as; pixel()
 * and stored() must expand RGB565 the same way, or comparisons at 16 bpp fail.
 */
#include "kivo_test.h"

#include <cstring>

#include "kivo_ui.h"
#include "backend.h"
#include "platform/fb.h"

using namespace kivo;

namespace kivo_test {

uint32_t pixel(int x, int y) {
  const uint8_t* buf = kivo_ui_back_buf();
  if (!buf || x < 0 || y < 0 || x >= kivo_ui_width() || y >= kivo_ui_height()) return 0xFF000000u;
  const int pitch = kivo_ui_back_buf_pitch();
  if (kivo_ui_back_buf_bpp() == 32) {
    uint32_t v;
    std::memcpy(&v, buf + (size_t)y * pitch + (size_t)x * 4, 4);
    // The colour sits in the top 24 bits: 0x11223344 gives 0x112233.
    return v >> 8;
  }
  uint16_t p;
  std::memcpy(&p, buf + (size_t)y * pitch + (size_t)x * 2, 2);
  const uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
  const uint32_t r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
  return (r << 16) | (g << 8) | b;
}

void use_no_framebuffer() {
  // Static because the installed table keeps a pointer to it after this call returns.
  static const platform::fb_ops no_device{[](const char*) { return -1; },
                                          [](int, platform::fb_screen*) { return -1; },
                                          [](int, size_t) -> uint8_t* { return nullptr; },
                                          [](uint8_t*, size_t) {},
                                          [](int) { return -1; },
                                          [](int) {},
                                          [](int) { return -1; }};
  kivo_test::use_display(&no_device);
}

uint32_t stored(uint32_t rgb) {
  rgb &= 0xFFFFFFu;
  if (kivo_ui_back_buf_bpp() == 32) return rgb;
  // At 16 bpp 0x123456 has r5 = 2, g6 = 13, b5 = 10 and comes back as 0x103452.
  const uint32_t r5 = rgb >> 19, g6 = (rgb >> 10) & 63, b5 = (rgb >> 3) & 31;
  const uint32_t r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
  return (r << 16) | (g << 8) | b;
}

}  // namespace kivo_test
