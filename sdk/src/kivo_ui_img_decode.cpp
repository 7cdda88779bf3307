// Image decoding: the one translation unit that compiles the stb_image
// decoder (PNG, JPEG and BMP only, private to the library) and wraps it.
// Calls nothing else in the SDK; reads the files it is asked to load.
//
// The decoder checks some internal invariants with STBI_ASSERT. A crafted
// file can break them, and the default assert would end the process, so
// here a broken invariant only marks the current decode as failed (the
// result is thrown away). Every decoder allocation is zeroed so that tables
// a crafted stream never defines read as empty instead of as stale memory.
#include "kivo_ui_img_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
// Set when one of the decoder's invariants failed during the current decode
// on this thread; loading may run on any thread.
thread_local bool g_broken = false;
void mark_broken() { g_broken = true; }
} // namespace

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 8192
#define STBI_ASSERT(x) ((x) ? (void)0 : mark_broken())
#define STBI_MALLOC(sz) calloc(1, (sz))
#define STBI_REALLOC(p, newsz) realloc((p), (newsz))
#define STBI_FREE(p) free(p)
#include <stb_image.h>

namespace img {

namespace {
uint8_t* finish(stbi_uc* px, int w, int h) {
  if (g_broken) {
    stbi_image_free(px);
    return nullptr;
  }
  if (px && (w <= 0 || h <= 0)) {
    stbi_image_free(px);
    return nullptr;
  }
  return px;
}
} // namespace

uint8_t* decode_mem(const uint8_t* data, int len, int* w, int* h) {
  int n = 0;
  *w = *h = 0;
  g_broken = false;
  stbi_uc* px = stbi_load_from_memory(data, len, w, h, &n, 4);
  return finish(px, *w, *h);
}

uint8_t* decode_file(const char* path, int* w, int* h) {
  *w = *h = 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return nullptr;
  }
  int n = 0;
  g_broken = false;
  stbi_uc* px = stbi_load_from_file(f, w, h, &n, 4);
  fclose(f);
  return finish(px, *w, *h);
}

void decode_free(void* pixels) {
  if (pixels) stbi_image_free(pixels);
}

} // namespace img
