// libFuzzer entry: the image loader beside the reference decoders on mutated
// pictures. Whatever the SDK decodes that libpng (checksums not read, as
// the SDK reads none) or libjpeg-turbo (without a warning about damaged
// data, and with coefficients a picture can have) also decodes cleanly must
// have the same size and differ by at most 3 in any channel.
#include <cstdio>

#include "fuzz_support.h"
#include "kivo_ui.h"
#include "ref_decoders.h"
#include "services/internal.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Small pictures only: a large one costs time and finds nothing new.
  kivo::services::set_max_pixels(256 * 256);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 0x7FFFFFFF) return 0;
  kivo_img_t* im = kivo_img_load_mem(data, (int)size);
  if (!im) return 0;
  const ref::Bytes bytes(data, data + size);
  ref::Rgba theirs;
  bool clean = false;
  if (std::memcmp(data, "\x89PNG", 4) == 0) {
    clean = ref::png(bytes, &theirs, true);
  } else if (data[0] == 0xFF && data[1] == 0xD8) {
    bool warned = false;
    clean = ref::jpeg(bytes, &theirs, &warned) && !warned && ref::jpeg_coefficients_tame(bytes);
  }
  if (clean) {
    FUZZ_CHECK(theirs.w == im->w && theirs.h == im->h);
    ref::Rgba ours;
    ours.w = im->w;
    ours.h = im->h;
    ours.px.assign(im->pixels, im->pixels + (size_t)im->w * im->h * 4);
    const ref::Diff d = ref::compare(ours, theirs);
    if (d.most > 3)
      std::fprintf(stderr, "differs by %d at (%d, %d) channel %d\n", d.most, d.x, d.y, d.channel);
    FUZZ_CHECK(d.most <= 3);
  }
  kivo_img_free(im);
  return 0;
}
