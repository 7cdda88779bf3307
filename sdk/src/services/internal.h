// The image module's decoder seam (services/img.cpp, services/img_decode.cpp).
// Nothing outside the module includes this, except its tests and fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo::services {

// Decodes len bytes of PNG, JPEG or BMP to 8-bit RGBA. Null on any failure,
// including a decoder consistency check that did not hold (hostile input
// then yields null instead of ending the process), an image of more than
// max_pixels() pixels, or data too short for the size its header declares.
uint8_t* decode_mem(const uint8_t* data, int len, int* w, int* h);

// The same for a file (opened close-on-exec).
uint8_t* decode_file(const char* path, int* w, int* h);

// The pixel budget: what set_max_pixels gave, else KIVO_IMG_MAX_PIXELS
// (a positive integer, read once), else 4096 x 4096.
int64_t max_pixels();
// pixels <= 0 puts the environment's or the default budget back.
void set_max_pixels(int64_t pixels);

// Decodes rows [0, rows) of the 8-bit grey, non-interlaced PNG open on fd,
// which must be w x h pixels and at most max_bytes decoded; the rest of its
// image data is never inflated. Returns rows * w bytes (release with free),
// or null with *why saying what was wrong (another format, another size,
// over the budget, damaged data, no memory). Reads fd with pread.
uint8_t* decode_grey_rows(int fd, int w, int h, int rows, size_t max_bytes, const char** why);

// Releases pixels returned by either decoder; null is ignored.
void decode_free(void* pixels);

}  // namespace kivo::services
