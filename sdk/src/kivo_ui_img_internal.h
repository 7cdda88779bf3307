// The image module's decoder seam (kivo_ui_img.cpp, kivo_ui_img_decode.cpp).
// Nothing outside the module includes this, except its tests and fuzz target.
#pragma once

#include <cstdint>

namespace img {

// Decodes len bytes of PNG, JPEG or BMP to 8-bit RGBA. Null on any failure,
// including a decoder consistency check that did not hold: hostile input
// then yields null instead of ending the process.
uint8_t* decode_mem(const uint8_t* data, int len, int* w, int* h);

// The same for a file (opened close-on-exec).
uint8_t* decode_file(const char* path, int* w, int* h);

// Releases pixels returned by either decoder; null is ignored.
void decode_free(void* pixels);

} // namespace img
