// ppm2png IN.ppm OUT.png [X Y W H]
// Turns a binary PPM ("P6", maxval 255) such as the SDK's frame dump into a
// PNG, optionally cropped to a rectangle. Exit status 0 on success, 1 on a
// usage error, 2 when the input cannot be read or parsed, 3 when the PNG
// cannot be written.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kivo_ui.h"

namespace {

// Reads one header number, skipping blanks and '#' comments; -1 on error.
long header_num(FILE* f) {
  int c = fgetc(f);
  for (;;) {
    while (c != EOF && isspace(c)) c = fgetc(f);
    if (c != '#') break;
    while (c != EOF && c != '\n') c = fgetc(f);
  }
  if (c == EOF || !isdigit(c)) return -1;
  long v = 0;
  while (c != EOF && isdigit(c)) {
    v = v * 10 + (c - '0');
    if (v > 1000000) return -1;
    c = fgetc(f);
  }
  // Exactly one blank ends the header's last number.
  if (c == EOF || !isspace(c)) return -1;
  return v;
}

bool read_ppm(const char* path, int* w, int* h, std::vector<unsigned char>* rgb) {
  FILE* f = fopen(path, "rbe");
  if (!f) return false;
  bool ok = fgetc(f) == 'P' && fgetc(f) == '6';
  long lw = ok ? header_num(f) : -1;
  long lh = lw > 0 ? header_num(f) : -1;
  long maxval = lh > 0 ? header_num(f) : -1;
  ok = lw > 0 && lh > 0 && lw <= 16384 && lh <= 16384 && maxval == 255;
  if (ok) {
    rgb->resize(static_cast<size_t>(lw) * static_cast<size_t>(lh) * 3);
    ok = fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
  }
  fclose(f);
  *w = static_cast<int>(lw);
  *h = static_cast<int>(lh);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 7) {
    fprintf(stderr, "usage: %s IN.ppm OUT.png [X Y W H]\n", argv[0]);
    return 1;
  }
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!read_ppm(argv[1], &w, &h, &rgb)) {
    fprintf(stderr, "ppm2png: cannot read a P6 image from %s\n", argv[1]);
    return 2;
  }
  int cx = 0, cy = 0, cw = w, ch = h;
  if (argc == 7) {
    cx = kivo_parse_int(argv[3], 0);
    cy = kivo_parse_int(argv[4], 0);
    cw = kivo_parse_int(argv[5], 0);
    ch = kivo_parse_int(argv[6], 0);
    if (cx < 0 || cy < 0 || cw <= 0 || ch <= 0 || cx > w - cw || cy > h - ch) {
      fprintf(stderr, "ppm2png: crop rectangle outside the %dx%d image\n", w, h);
      return 1;
    }
  }
  const unsigned char* first = rgb.data() + (static_cast<size_t>(cy) * w + cx) * 3;
  if (!stbi_write_png(argv[2], cw, ch, 3, first, w * 3)) {
    fprintf(stderr, "ppm2png: cannot write %s\n", argv[2]);
    return 3;
  }
  return 0;
}
