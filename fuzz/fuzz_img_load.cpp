// libFuzzer entry: decodes arbitrary bytes as an image. The loader must
// return an image or null, never crash, leak or read out of bounds; a decoded
// image is also drawn scaled and covered so the sampling paths see odd sizes.
#include <cstddef>
#include <cstdint>

#include "backend.h"
#include "kivo_ui.h"
#include "platform/fb.h"

using namespace kivo;

namespace {
// No display device, whatever the host has: drawing stays off-screen.
const platform::fb_ops kNoDevice = {
    [](const char*) { return -1; },
    [](int, platform::fb_screen*) { return -1; },
    [](int, size_t) -> uint8_t* { return nullptr; },
    [](uint8_t*, size_t) {},
    [](int) { return -1; },
    [](int) {},
    [](int) { return -1; },
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kivo_test::use_display(&kNoDevice);
    kivo_ui_size_t sz = {64, 64};
    return kivo_ui_init(&sz) == 0;
  }();
  if (size > 0x7FFFFFFF) return 0;
  kivo_img_t* im = kivo_img_load_mem(data, (int)size);
  if (im) {
    // Every pixel of the record must be readable.
    volatile uint32_t sum = 0;
    const size_t n = (size_t)kivo_img_w(im) * (size_t)kivo_img_h(im) * 4u;
    for (size_t i = 0; i < n; i += 61) sum = sum + im->pixels[i];
    sum = sum + im->pixels[n - 1];
    if (ready) {
      kivo_ui_img(-3, -5, im);
      kivo_ui_img_scaled(5, 7, 17, 9, im);
      kivo_ui_img_cover(-2, 3, 20, im);
    }
    kivo_img_free(im);
  }
  return 0;
}
