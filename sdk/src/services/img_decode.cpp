// Image decoding: the one translation unit that compiles the stb_image
// decoder (PNG, JPEG and BMP only, private to the library) and wraps it.
// Calls only kivo_log (a malformed KIVO_IMG_MAX_PIXELS is ignored with a
// line); reads the files it is asked to load.
//
// The decoder checks some internal invariants with STBI_ASSERT. A crafted
// file can break them, and the default assert would end the process, so
// here a broken invariant only marks the current decode as failed (the
// result is thrown away). Every decoder allocation is zeroed so that tables
// a crafted stream never defines read as empty instead of as stale memory.
//
// Before the decoder runs, the header is read (stbi_info, or our own reading
// of a BMP header, which the decoder would negate as a signed int): an image
// above the pixel budget, or data too short for what its header declares, is
// refused. The decoder would otherwise allocate the whole picture first and
// report success for a 54-byte file declaring 8192 x 8192 pixels.
// Reads KIVO_IMG_MAX_PIXELS once, at the first load.
#include "services/internal.h"
#include "kivo_ui.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <errno.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Defined after the decoder, below: builds a JPEG Huffman table only when
// its code counts fit the table (see build_huffman_checked).
int build_huffman_checked(void* h, int* count);
void grow_buffer_checked(void* j);
int getn_checked(void* s, unsigned char* buffer, int n);
int zexpand_checked(void* z, char* zout, int n);
int parse_zlib_checked(void* a, int parse_header);

// Set when one of the decoder's invariants failed during the current decode
// on this thread; loading may run on any thread.
thread_local bool g_broken = false;
void mark_broken() { g_broken = true; }

// The bytes the PNG being decoded on this thread inflates to, as its header
// declares them (0: no PNG decode is running). Inflating stops there.
thread_local uint64_t g_inflate_cap = 0;
thread_local bool g_inflate_full = false;
}  // namespace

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
//  - Inflating grows its output for as long as the stream lasts: 1 MB of
//    compressed data declared as an 8 x 8 image took 1 GB. The growth stops
//    at the size the header declares, and the stream ends there.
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
// The decoder's 2:1 horizontal chroma resampler (4:2:2 JPEG) weights the
// wrong neighbour for the second-to-last output of a row; the decoder takes
// it by name, so the name is ours (below) and its body is kept as _raw.
static unsigned char* stbi__resample_row_h_2(unsigned char* out, unsigned char* in_near,
                                             unsigned char* in_far, int w, int hs);
#define stbi__resample_row_h_2(...) stbi__resample_row_h_2_raw(__VA_ARGS__)
#define stbi__zexpand(a, b, c) KIVO_ZX_##a, b, c)
#define KIVO_ZX_stbi__zbuf stbi__zexpand_raw(stbi__zbuf
#define KIVO_ZX_a zexpand_checked(a
#define stbi__parse_zlib(a, b) KIVO_PZ_##a, b)
#define KIVO_PZ_stbi__zbuf stbi__parse_zlib_raw(stbi__zbuf
#define KIVO_PZ_a parse_zlib_checked(a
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
#undef stbi__zexpand
#undef KIVO_ZX_stbi__zbuf
#undef KIVO_ZX_a
#undef stbi__parse_zlib
#undef KIVO_PZ_stbi__zbuf
#undef KIVO_PZ_a
#undef stbi__resample_row_h_2

// Output 2i is 3/4 of input i and 1/4 of input i-1; at the row's end that is
// 3/4 of the last input, not of the one before it.
static unsigned char* stbi__resample_row_h_2(unsigned char* out, unsigned char* in_near,
                                             unsigned char* in_far, int w, int hs) {
  stbi__resample_row_h_2_raw(out, in_near, in_far, w, hs);
  if (w >= 2) out[(w - 1) * 2] = stbi__div4(in_near[w - 1] * 3 + in_near[w - 2] + 2);
  return out;
}

namespace {
int build_huffman_checked(void* h, int* count) {
  int n = 0;
  for (int i = 0; i < 16; ++i) n += count[i];
  if (n > 256) return 0;  // the segment fails, and with it the decode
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
  if (n == 0) return 1;  // what the decoder answers, without the copy
  return stbi__getn_raw(static_cast<stbi__context*>(s), buffer, n);
}

// Room for n more bytes of output, up to the declared size. A request made
// below it is met whole (a match or stored block ends at most 64 KiB past
// it); once the output has reached it, the stream is over: g_inflate_full
// tells parse_zlib_checked that this was the end, not a fault.
int zexpand_checked(void* zp, char* zout, int n) {
  auto* z = static_cast<stbi__zbuf*>(zp);
  const uint64_t cap = g_inflate_cap;
  if (cap == 0) return stbi__zexpand_raw(z, zout, n);
  z->zout = zout;
  const uint64_t cur = (uint64_t)(zout - z->zout_start);
  if (cur >= cap || !z->z_expandable) {
    g_inflate_full = cur >= cap;
    return 0;
  }
  uint64_t want = (uint64_t)(z->zout_end - z->zout_start) * 2;
  if (want > cap) want = cap;
  if (want < cur + (uint64_t)n) want = cur + (uint64_t)n;
  char* q = static_cast<char*>(STBI_REALLOC(z->zout_start, want));
  if (!q) return 0;
  z->zout_start = q;
  z->zout = q + cur;
  z->zout_end = q + want;
  return 1;
}

int parse_zlib_checked(void* ap, int parse_header) {
  auto* a = static_cast<stbi__zbuf*>(ap);
  g_inflate_full = false;
  const int ok = stbi__parse_zlib_raw(a, parse_header);
  if (!ok && !g_inflate_full) return 0;
  // Whatever came past the declared size is not the image's.
  if (g_inflate_cap && (uint64_t)(a->zout - a->zout_start) > g_inflate_cap)
    a->zout = a->zout_start + g_inflate_cap;
  return 1;
}
}  // namespace

namespace kivo::services {

namespace {

constexpr int64_t kDefaultMaxPixels = 4096 * 4096;
constexpr size_t kHeadLen = 64;        // enough for every header field read here
std::atomic<int64_t> g_max_pixels{0};  // 0: not set by the application
pthread_once_t g_env_once = PTHREAD_ONCE_INIT;
int64_t g_env_max_pixels = kDefaultMaxPixels;

void read_env() {
  const char* env = getenv("KIVO_IMG_MAX_PIXELS");
  if (!env || !*env) return;
  char* end = nullptr;
  errno = 0;
  const long long v = strtoll(env, &end, 10);
  if (*end == '\0' && v > 0 && errno == 0)
    g_env_max_pixels = v;
  else
    kivo_log(KIVO_LOG_WARN,
             "image: KIVO_IMG_MAX_PIXELS=%s is not a positive integer; the budget stays %lld pixels",
             env, (long long)g_env_max_pixels);
}

uint32_t le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

enum class Verdict { refuse, admit, not_bmp };

// Judges a BMP header before the decoder reads it. The decoder takes the
// absolute value of the height as a signed int (undefined for INT_MIN) and
// pads rows past the end of the data with zeros.
Verdict bmp_check(const uint8_t* d, size_t n, uint64_t total) {
  if (n < 2 || d[0] != 'B' || d[1] != 'M') return Verdict::not_bmp;
  if (n < 26) return Verdict::refuse;
  const uint32_t hsz = le32(d + 14);
  int64_t w, h;
  uint32_t bpp, compression = 0;
  if (hsz == 12) {
    w = le16(d + 18);
    h = le16(d + 20);
    bpp = le16(d + 24);
  } else {
    if (n < 34) return Verdict::refuse;
    w = (int32_t)le32(d + 18);
    const int32_t sh = (int32_t)le32(d + 22);
    if (sh == INT_MIN) return Verdict::refuse;
    h = sh < 0 ? -(int64_t)sh : sh;  // rows stored top-down
    bpp = le16(d + 28);
    compression = le32(d + 30);
  }
  if (w <= 0 || h <= 0 || w > STBI_MAX_DIMENSIONS || h > STBI_MAX_DIMENSIONS) return Verdict::refuse;
  if (w * h > max_pixels()) return Verdict::refuse;
  if (compression == 0 || compression == 3) {  // uncompressed rows, 4-byte aligned
    const uint64_t row = ((uint64_t)w * bpp + 7) / 8;
    const uint64_t stride = ((uint64_t)w * bpp + 31) / 32 * 4;
    if (total < 14 + (uint64_t)hsz + stride * (uint64_t)(h - 1) + row) return Verdict::refuse;
  }
  return Verdict::admit;
}

// Judges a PNG or JPEG of w x h pixels (from stbi_info) in total bytes: the
// budget, and the fewest bytes that can encode that many pixels. Deflate
// expands at most 1032-fold; a JPEG spends at least one bit on each 8 x 8
// block of its first component.
bool declared_ok(const uint8_t* d, size_t n, uint64_t total, int64_t w, int64_t h) {
  if (w <= 0 || h <= 0 || w * h > max_pixels()) return false;
  if (n >= 26 && memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
    static constexpr uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint8_t depth = d[24], type = d[25];
    const uint64_t bits = (uint64_t)(type < 7 ? kChannels[type] : 4) * (depth ? depth : 8);
    const uint64_t raw = (uint64_t)h * (1 + ((uint64_t)w * bits + 7) / 8);
    return total * 1032 >= raw;
  }
  if (n >= 2 && d[0] == 0xFF && d[1] == 0xD8) {
    const uint64_t blocks = (uint64_t)((w + 7) / 8) * (uint64_t)((h + 7) / 8);
    return total * 8 >= blocks;
  }
  return true;
}

uint32_t be32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

constexpr uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool is_png(const uint8_t* d, size_t n) { return n >= 29 && memcmp(d, kPngSig, 8) == 0; }

// The bytes a PNG's image data inflates to, by its header (rows, each with
// its filter byte; the seven passes of an interlaced one); 0 when the header
// cannot be read.
uint64_t png_inflated_bytes(const uint8_t* d, size_t n) {
  if (!is_png(d, n)) return 0;
  static constexpr uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t w = be32(d + 16), h = be32(d + 20);
  const uint8_t depth = d[24], type = d[25];
  const uint64_t bits = (uint64_t)(type < 7 && kChannels[type] ? kChannels[type] : 4) *
                        (depth ? depth : 8);
  if (w == 0 || h == 0 || w > STBI_MAX_DIMENSIONS || h > STBI_MAX_DIMENSIONS) return 0;
  if (d[28] == 0) return h * (1 + (w * bits + 7) / 8);
  static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr int kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    const uint64_t pw = (w - kX0[p] + kDx[p] - 1) / kDx[p], ph = (h - kY0[p] + kDy[p] - 1) / kDy[p];
    if (pw && ph) total += ph * (1 + (pw * bits + 7) / 8);
  }
  return total;
}

// Sets the inflate limit for one decode on this thread.
struct InflateCap {
  explicit InflateCap(uint64_t cap) { g_inflate_cap = cap; }
  ~InflateCap() { g_inflate_cap = 0; }
};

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

struct File {
  FILE* f = nullptr;
  ~File() {
    if (f) fclose(f);
  }
};

}  // namespace

int64_t max_pixels() {
  const int64_t set = g_max_pixels.load(std::memory_order_relaxed);
  if (set > 0) return set;
  pthread_once(&g_env_once, read_env);
  return g_env_max_pixels;
}

void set_max_pixels(int64_t pixels) {
  g_max_pixels.store(pixels > 0 ? pixels : 0, std::memory_order_relaxed);
}

uint8_t* decode_mem(const uint8_t* data, int len, int* w, int* h) {
  int n = 0;
  *w = *h = 0;
  const Verdict bmp = bmp_check(data, (size_t)len, (uint64_t)len);
  if (bmp == Verdict::refuse) return nullptr;
  if (bmp == Verdict::not_bmp) {
    int iw = 0, ih = 0, ic = 0;
    if (!stbi_info_from_memory(data, len, &iw, &ih, &ic) ||
        !declared_ok(data, (size_t)len, (uint64_t)len, iw, ih))
      return nullptr;
  }
  g_broken = false;
  const InflateCap cap(png_inflated_bytes(data, (size_t)len));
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
  File file{fdopen(fd, "rb")};
  if (!file.f) {
    close(fd);
    return nullptr;
  }
  uint8_t head[kHeadLen];
  const ssize_t got = pread(fd, head, sizeof head, 0);
  if (got <= 0) return nullptr;
  const uint64_t total = (uint64_t)st.st_size;
  const Verdict bmp = bmp_check(head, (size_t)got, total);
  if (bmp == Verdict::refuse) return nullptr;
  if (bmp == Verdict::not_bmp) {
    int iw = 0, ih = 0, ic = 0;  // stbi_info_from_file puts the position back
    if (!stbi_info_from_file(file.f, &iw, &ih, &ic) || !declared_ok(head, (size_t)got, total, iw, ih))
      return nullptr;
  }
  int n = 0;
  g_broken = false;
  const InflateCap cap(png_inflated_bytes(head, (size_t)got));
  stbi_uc* px = stbi_load_from_file(file.f, w, h, &n, 4);
  return finish(px, *w, *h);
}

namespace {

// Reads the file for the decoder, with the header's height replaced by the
// rows wanted: the decoder then inflates and unfilters those rows alone (a
// PNG's rows come in order, each needing only the one above).
struct RowsReader {
  int fd;
  uint64_t off;
  uint8_t height[4];
  bool eof;
};

int rows_read(void* user, char* data, int size) {
  auto* r = static_cast<RowsReader*>(user);
  ssize_t n;
  do n = pread(r->fd, data, (size_t)size, (off_t)r->off);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    r->eof = true;
    return 0;
  }
  for (uint64_t i = 20; i < 24; ++i)
    if (i >= r->off && i < r->off + (uint64_t)n) data[i - r->off] = (char)r->height[i - 20];
  r->off += (uint64_t)n;
  return (int)n;
}

void rows_skip(void* user, int n) {
  auto* r = static_cast<RowsReader*>(user);
  if (n < 0 && (uint64_t) - (int64_t)n > r->off)
    r->off = 0;
  else
    r->off += (uint64_t)(int64_t)n;
}

int rows_eof(void* user) { return static_cast<RowsReader*>(user)->eof; }

}  // namespace

uint8_t* decode_grey_rows(int fd, int w, int h, int rows, size_t max_bytes, const char** why) {
  uint8_t head[33];
  ssize_t got;
  do got = pread(fd, head, sizeof head, 0);
  while (got < 0 && errno == EINTR);
  if (got != (ssize_t)sizeof head || !is_png(head, sizeof head) || memcmp(head + 12, "IHDR", 4) != 0) {
    *why = "not a PNG image";
    return nullptr;
  }
  if ((int64_t)be32(head + 16) != w || (int64_t)be32(head + 20) != h) {
    *why = "the atlas is not the size the index says";
    return nullptr;
  }
  // Only what the engine draws with: one byte of coverage per pixel.
  if (head[24] != 8 || head[25] != 0 || head[28] != 0) {
    *why = "the atlas is not an 8-bit grey, non-interlaced PNG";
    return nullptr;
  }
  if (w <= 0 || h <= 0 || rows < 0 || rows > h || (uint64_t)w * (uint64_t)h > max_bytes) {
    *why = "the atlas is larger than the decoding budget";
    return nullptr;
  }
  if (rows == 0) {
    auto* none = static_cast<uint8_t*>(calloc(1, 1));
    if (!none) *why = "out of memory";
    return none;
  }
  RowsReader r{fd,
               0,
               {(uint8_t)(rows >> 24), (uint8_t)(rows >> 16), (uint8_t)(rows >> 8), (uint8_t)rows},
               false};
  const stbi_io_callbacks io{rows_read, rows_skip, rows_eof};
  int ow = 0, oh = 0, n = 0;
  g_broken = false;
  stbi_uc* px;
  {
    const InflateCap cap((uint64_t)rows * (1 + (uint64_t)w));
    px = stbi_load_from_callbacks(&io, &r, &ow, &oh, &n, 1);
  }
  px = finish(px, ow, oh);
  if (px && (ow != w || oh != rows)) {
    stbi_image_free(px);
    px = nullptr;
  }
  if (!px) *why = "cannot decode the atlas (damaged, short, or out of memory)";
  return px;
}

void decode_free(void* pixels) {
  if (pixels) stbi_image_free(pixels);
}

}  // namespace kivo::services
