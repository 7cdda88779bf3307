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
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
// Defined after the decoder, below: builds a JPEG Huffman table only when
// its code counts fit the table (see build_huffman_checked).
int build_huffman_checked(void* h, int* count);
void grow_buffer_checked(void* j);
int getn_checked(void* s, unsigned char* buffer, int n);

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
// Three steps of this decoder version are routed through checked wrappers
// (below); each keeps its own body under another name. The first token of
// the first argument tells the definition ("stbi__huffman *h") from the
// calls ("z->...", "j", "s"), so the calls alone go to the wrapper.
//  - A JPEG Huffman table is built from the 16 code counts of a DHT segment
//    without checking that they total at most 256, the table's size: a
//    crafted segment writes past it.
//  - The JPEG bit reader lets its bit count go negative when a block runs
//    into a marker, and then shifts by 32 or more.
//  - A zero-length PNG chunk copies 0 bytes to a null buffer.
#define stbi__build_huffman(a, b) KIVO_BH_##a, b)
#define KIVO_BH_stbi__huffman stbi__build_huffman_raw(stbi__huffman
#define KIVO_BH_z build_huffman_checked(z
#define stbi__grow_buffer_unsafe(a) KIVO_GB_##a)
#define KIVO_GB_stbi__jpeg stbi__grow_buffer_unsafe_raw(stbi__jpeg
#define KIVO_GB_j grow_buffer_checked(j
#define KIVO_GB_z grow_buffer_checked(z
#define stbi__getn(a, b, c) KIVO_GN_##a, b, c)
#define KIVO_GN_stbi__context stbi__getn_raw(stbi__context
#define KIVO_GN_s getn_checked(s
#include <stb_image.h>
#undef stbi__build_huffman
#undef KIVO_BH_stbi__huffman
#undef KIVO_BH_z
#undef stbi__grow_buffer_unsafe
#undef KIVO_GB_stbi__jpeg
#undef KIVO_GB_j
#undef KIVO_GB_z
#undef stbi__getn
#undef KIVO_GN_stbi__context
#undef KIVO_GN_s

namespace {
int build_huffman_checked(void* h, int* count) {
  int n = 0;
  for (int i = 0; i < 16; ++i) n += count[i];
  if (n > 256) return 0; // the segment fails, and with it the decode
  return stbi__build_huffman_raw(static_cast<stbi__huffman*>(h), count);
}

void grow_buffer_checked(void* jp) {
  auto* j = static_cast<stbi__jpeg*>(jp);
  // Bits were taken that the stream never had: it is corrupt already, so
  // restart the reader empty rather than shift by 32 or more.
  if (j->code_bits < 0) {
    j->code_bits = 0;
    j->code_buffer = 0;
  }
  stbi__grow_buffer_unsafe_raw(j);
}

int getn_checked(void* s, unsigned char* buffer, int n) {
  if (n == 0) return 1; // what the decoder answers, without the copy
  return stbi__getn_raw(static_cast<stbi__context*>(s), buffer, n);
}
} // namespace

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
  // Non-blocking so that opening a FIFO returns at once; only a regular file
  // is read, since a FIFO or device could hold the caller for ever.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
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
