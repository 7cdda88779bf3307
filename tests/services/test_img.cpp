// Images: decoding the three formats, nearest-neighbour stretching, alpha,
// covering, clipping of huge boxes, survival of hostile input, and the
// header checks (pixel budget, data too short for its header).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "kivo_test.h"
#include "off_screen.h"
#include "kivo_ui.h"
#include "gfx/internal.h"

using namespace kivo;

using kivo_test::pixel;
using kivo_test::stored;

// Records the largest single allocation while a test asks for it. Sanitizer
// runtimes own malloc, so there the record stays empty and is not checked.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIVO_TEST_SEES_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIVO_TEST_SEES_MALLOC 0
#endif
#endif
#ifndef KIVO_TEST_SEES_MALLOC
#define KIVO_TEST_SEES_MALLOC 1
#endif

namespace {
std::atomic<bool> g_watch_allocs{false};
std::atomic<size_t> g_largest_alloc{0};
[[maybe_unused]] void note_alloc(size_t n) {
  if (!g_watch_allocs.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest_alloc.load();
  while (n > seen && !g_largest_alloc.compare_exchange_weak(seen, n)) {
  }
}
}  // namespace

#if KIVO_TEST_SEES_MALLOC
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) noexcept {
  note_alloc(n);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) noexcept {
  note_alloc(n * size);
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) noexcept {
  note_alloc(n);
  return __libc_realloc(p, n);
}
}
#endif

namespace {

using Bytes = std::vector<uint8_t>;

void append(void* ctx, void* data, int size) {
  auto* out = static_cast<Bytes*>(ctx);
  out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size);
}

// RGBA pixels from 0xRRGGBBAA words.
Bytes rgba(std::initializer_list<uint32_t> words) {
  Bytes px;
  for (uint32_t w : words)
    for (int s : {24, 16, 8, 0}) px.push_back((uint8_t)(w >> s));
  return px;
}

Bytes encode(char fmt, int w, int h, int comp, const Bytes& px) {
  Bytes out;
  if (fmt == 'p') stbi_write_png_to_func(append, &out, w, h, comp, px.data(), w * comp);
  if (fmt == 'b') stbi_write_bmp_to_func(append, &out, w, h, comp, px.data());
  if (fmt == 'j') stbi_write_jpg_to_func(append, &out, w, h, comp, px.data(), 95);
  return out;
}

// A decoded image, freed at scope end.
struct Img {
  explicit Img(const Bytes& b) : p(kivo_img_load_mem(b.data(), (int)b.size())) {}
  explicit Img(kivo_img_t* q) : p(q) {}
  ~Img() { kivo_img_free(p); }
  Img(const Img&) = delete;
  Img& operator=(const Img&) = delete;
  kivo_img_t* p;
};

Img png(int w, int h, std::initializer_list<uint32_t> words) {
  return Img(encode('p', w, h, 4, rgba(words)));
}

uint32_t rgb(uint32_t rgba_word) { return rgba_word >> 8; }

constexpr int W = 64, H = 48;

class ImgDraw : public kivo_test::OffScreenAt<W, H> {
protected:
  static constexpr uint32_t kBg = 0x204060;
  void SetUp() override {
    OffScreenAt::SetUp();
    kivo_ui_clear(kBg);
  }
};

constexpr uint32_t R = 0xFF0000FF, G = 0x00FF00FF, B = 0x0000FFFF, Y = 0xFFFF00FF, K = 0x000000FF;

}  // namespace

TEST(ImgLoad, DecodesPngBmpAndJpegFromMemoryAndFile) {
  const Bytes px = rgba({R, G, B, Y, 0x80402010, 0x00000000});
  Img p(encode('p', 3, 2, 4, px));
  ASSERT_NE(p.p, nullptr);
  EXPECT_EQ(kivo_img_w(p.p), 3);
  EXPECT_EQ(kivo_img_h(p.p), 2);
  EXPECT_EQ(Bytes(p.p->pixels, p.p->pixels + 24), px);

  Bytes rgb3;  // BMP stores no alpha: it decodes opaque
  for (size_t i = 0; i < px.size(); i += 4) rgb3.insert(rgb3.end(), {px[i], px[i + 1], px[i + 2]});
  Img b(encode('b', 3, 2, 3, rgb3));
  ASSERT_NE(b.p, nullptr);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Bytes(b.p->pixels + i * 4, b.p->pixels + i * 4 + 3),
              Bytes(&rgb3[i * 3], &rgb3[i * 3] + 3));
    EXPECT_EQ(b.p->pixels[i * 4 + 3], 255);
  }

  Bytes grey(16 * 8 * 3, 200);
  const Bytes jpg = encode('j', 16, 8, 3, grey);
  Img j(jpg);
  ASSERT_NE(j.p, nullptr);
  EXPECT_EQ(kivo_img_w(j.p), 16);
  EXPECT_EQ(kivo_img_h(j.p), 8);
  EXPECT_NEAR(j.p->pixels[0], 200, 3);
  EXPECT_EQ(j.p->pixels[3], 255);

  kivo_test::TempDir d;
  ASSERT_TRUE(kivo_test::write_file(d.file("a.jpg"), std::string(jpg.begin(), jpg.end())));
  Img f(kivo_img_load_file(d.file("a.jpg").c_str()));
  ASSERT_NE(f.p, nullptr);
  EXPECT_EQ(Bytes(f.p->pixels, f.p->pixels + 16 * 8 * 4), Bytes(j.p->pixels, j.p->pixels + 16 * 8 * 4));
}

TEST(ImgLoad, RefusesWhatItCannotDecode) {
  const Bytes ok = encode('p', 1, 1, 4, rgba({R}));
  EXPECT_EQ(kivo_img_load_mem(nullptr, 5), nullptr);
  EXPECT_EQ(kivo_img_load_mem(ok.data(), 0), nullptr);
  EXPECT_EQ(kivo_img_load_mem(ok.data(), -1), nullptr);
  const char gif[] =
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00"
      "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
  EXPECT_EQ(kivo_img_load_mem(gif, sizeof gif - 1), nullptr);
  EXPECT_EQ(kivo_img_load_file(nullptr), nullptr);
  EXPECT_EQ(kivo_img_load_file("/nonexistent/x.png"), nullptr);
  kivo_test::TempDir d;
  EXPECT_EQ(kivo_img_load_file(d.path().c_str()), nullptr);  // a directory
  EXPECT_EQ(kivo_img_w(nullptr), 0);
  EXPECT_EQ(kivo_img_h(nullptr), 0);
  kivo_img_free(nullptr);

  // The decoder's dimension limit.
  Img wide(encode('p', 8192, 1, 1, Bytes(8192, 7)));
  EXPECT_NE(wide.p, nullptr);
  Img too_wide(encode('p', 8193, 1, 1, Bytes(8193, 7)));
  EXPECT_EQ(too_wide.p, nullptr);
}

// Code counts of a Huffman table that total more than the table holds used
// to be written past it by the decoder.
TEST(ImgLoad, JpegTableCountsBeyondTheTableAreRefused) {
  Bytes jpg = encode('j', 8, 8, 3, Bytes(8 * 8 * 3, 90));
  size_t dht = 0;
  for (size_t i = 0; i + 1 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC4) {
      dht = i;
      break;
    }
  ASSERT_NE(dht, 0u);
  for (int k = 0; k < 16; ++k) jpg[dht + 5 + k] = 255;  // after marker, length, class/id
  EXPECT_EQ(kivo_img_load_mem(jpg.data(), (int)jpg.size()), nullptr);
}

// Every prefix and thousands of random byte flips of small valid files:
// each load gives an image or null, never a crash, leak or stray access
// (run under the sanitizers).
TEST(ImgLoad, HostileInputNeverHurts) {
  Bytes px(7 * 5 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (uint8_t)(i * 37);
  std::mt19937 rng(12345);
  for (char fmt : {'p', 'j', 'b'}) {
    const Bytes good = encode(fmt, 7, 5, fmt == 'b' ? 3 : 4, px);
    ASSERT_FALSE(good.empty());
    for (size_t n = 1; n <= good.size(); ++n) {
      kivo_img_t* im = kivo_img_load_mem(good.data(), (int)n);
      if (im) {
        EXPECT_TRUE(im->w > 0 && im->h > 0 && im->pixels);
      }
      kivo_img_free(im);
    }
    for (int round = 0; round < 3000; ++round) {
      Bytes bad = good;
      const int flips = 1 + (int)(rng() % 4);
      for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] ^= (uint8_t)(1u << (rng() % 8));
      if (round % 5 == 0) bad.resize(1 + rng() % bad.size());
      kivo_img_t* im = kivo_img_load_mem(bad.data(), (int)bad.size());
      if (im) {
        EXPECT_TRUE(im->w > 0 && im->h > 0 && im->w <= 8192 && im->h <= 8192);
        volatile uint8_t last = im->pixels[(size_t)im->w * im->h * 4 - 1];
        (void)last;
      }
      kivo_img_free(im);
    }
  }
}

TEST_F(ImgDraw, NaturalSizeAndClipping) {
  Img im = png(2, 2, {R, G, B, Y});
  kivo_ui_img(10, 10, im.p);
  EXPECT_EQ(pixel(10, 10), stored(rgb(R)));
  EXPECT_EQ(pixel(11, 10), stored(rgb(G)));
  EXPECT_EQ(pixel(10, 11), stored(rgb(B)));
  EXPECT_EQ(pixel(11, 11), stored(rgb(Y)));
  EXPECT_EQ(pixel(12, 10), stored(kBg));
  kivo_ui_img(-1, -1, im.p);
  EXPECT_EQ(pixel(0, 0), stored(rgb(Y)));
  kivo_ui_img(0, 0, nullptr);
}

TEST_F(ImgDraw, StretchingIsNearestNeighbourFromTheTopLeft) {
  Img im = png(2, 2, {R, G, B, Y});
  kivo_ui_img_scaled(0, 0, 4, 4, im.p);
  const uint32_t want[4][4] = {{R, R, G, G}, {R, R, G, G}, {B, B, Y, Y}, {B, B, Y, Y}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(x, y), stored(rgb(want[y][x]))) << x << "," << y;
  kivo_ui_img_scaled(10, 0, 1, 1, im.p);
  EXPECT_EQ(pixel(10, 0), stored(rgb(R)));
  EXPECT_EQ(pixel(11, 0), stored(kBg));

  Img row = png(3, 1, {R, G, B});
  kivo_ui_img_scaled(20, 0, 2, 1, row.p);  // columns 0 and 1 (1.5 truncated)
  EXPECT_EQ(pixel(20, 0), stored(rgb(R)));
  EXPECT_EQ(pixel(21, 0), stored(rgb(G)));

  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-3, 4}}) kivo_ui_img_scaled(30, 0, w, h, im.p);
  kivo_ui_img_scaled(30, 0, 4, 4, nullptr);
  EXPECT_EQ(pixel(30, 0), stored(kBg));
}

TEST_F(ImgDraw, AlphaBlendsLikeATranslucentFill) {
  Img im = png(2, 1, {0xFF000000, 0xE0A020FF});  // transparent, opaque
  kivo_ui_img_scaled(0, 0, 2, 1, im.p);
  EXPECT_EQ(pixel(0, 0), stored(kBg));
  EXPECT_EQ(pixel(1, 0), stored(0xE0A020));
  kivo_ui_img_alpha(0, 2, 2, 1, im.p, 128);
  kivo_ui_fill_rect_alpha(5, 2, 1, 1, 0xE0A020, 128);
  EXPECT_EQ(pixel(0, 2), stored(kBg));
  EXPECT_EQ(pixel(1, 2), pixel(5, 2));
  EXPECT_NE(pixel(1, 2), stored(kBg));
  kivo_ui_img_alpha(0, 4, 2, 1, im.p, 0);
  EXPECT_EQ(pixel(1, 4), stored(kBg));
}

TEST_F(ImgDraw, CoverCropsTheCentredSquare) {
  Img wide = png(4, 2, {R, G, B, Y, K, G, B, K});
  kivo_ui_img_cover(0, 0, 2, wide.p);  // columns 1 and 2
  EXPECT_EQ(pixel(0, 0), stored(rgb(G)));
  EXPECT_EQ(pixel(1, 0), stored(rgb(B)));
  EXPECT_EQ(pixel(0, 1), stored(rgb(G)));
  EXPECT_EQ(pixel(1, 1), stored(rgb(B)));
  EXPECT_EQ(pixel(2, 0), stored(kBg));

  Img tall = png(1, 3, {R, G, B});
  kivo_ui_img_cover(10, 0, 4, tall.p);  // the middle row, scaled up
  for (int y = 0; y < 4; ++y)
    for (int x = 10; x < 14; ++x) EXPECT_EQ(pixel(x, y), stored(rgb(G)));
  EXPECT_EQ(pixel(10, 4), stored(kBg));

  Img sq = png(2, 2, {R, G, B, Y});
  kivo_ui_img_cover(20, 0, 4, sq.p);
  EXPECT_EQ(pixel(21, 1), stored(rgb(R)));
  EXPECT_EQ(pixel(22, 3), stored(rgb(Y)));
  kivo_ui_img_cover(30, 0, 0, sq.p);
  kivo_ui_img_cover(30, 0, 4, nullptr);
  EXPECT_EQ(pixel(30, 0), stored(kBg));
}

// A box partly off the surface shows exactly the pixels of the whole box.
TEST_F(ImgDraw, ClippedBoxMatchesTheWholeBox) {
  Img im = png(3, 3, {R, G, B, Y, K, R, G, B, Y});
  kivo_ui_img_scaled(30, 20, 20, 20, im.p);
  kivo_ui_img_scaled(-5, -7, 20, 20, im.p);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 15; ++x) ASSERT_EQ(pixel(x, y), pixel(30 + 5 + x, 20 + 7 + y)) << x << "," << y;
  kivo_ui_img_cover(40, -3, 7, im.p);
  kivo_ui_img_cover(20, 5, 7, im.p);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(pixel(40 + x, y), pixel(20 + x, 5 + 3 + y));
}

// Scaled and cover draws are the nearest-neighbour samples of the rule
// (scaled: j x image size / box size in single precision, truncated; cover:
// exact integers into the centred square) blitted as one RGBA picture.
TEST_F(ImgDraw, StretchesAreTheSampledPictureBlitted) {
  kivo_img_t pic{13, 9, nullptr};
  std::vector<uint8_t> px((size_t)13 * 9 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (uint8_t)(i * 37 + i / 4 * 11);
  for (size_t i = 3; i < px.size(); i += 8) px[i] = 255;  // opaque, clear and partial alphas
  for (size_t i = 7; i < px.size(); i += 24) px[i] = 0;
  pic.pixels = px.data();
  struct draw {
    int x, y, w, h, alpha;
    bool cover;
  };
  const draw draws[] = {{3, 2, 50, 40, 255, false},        {-20, -9, 100, 70, 255, false},
                        {10, 5, 7, 5, 128, false},         {40, 30, 300, 1000, 300, false},
                        {5, 5, 37, 37, 255, true},         {-11, 20, 61, 61, 255, true},
                        {30, -200, 1000, 1000, 255, true}, {0, 0, 64, 48, 1, false}};
  const uint8_t* back = kivo_ui_back_buf();
  const size_t bytes = (size_t)kivo_ui_back_buf_pitch() * H;
  for (const draw& d : draws) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) gfx::put_px(x, y, (uint32_t)(x * 0x050301 + y * 0x020406));
    std::vector<uint8_t> before(back, back + bytes);
    // The reference: the whole box sampled, then blitted.
    const int side = 9, ox = 2, oy = 0;
    std::vector<uint8_t> sampled((size_t)d.w * d.h * 4);
    for (int i = 0; i < d.h; ++i)
      for (int j = 0; j < d.w; ++j) {
        int sx, sy;
        if (d.cover) {
          sx = std::min((int)((int64_t)j * side / d.w), side - 1) + ox;
          sy = std::min((int)((int64_t)i * side / d.h), side - 1) + oy;
        } else {
          sx = std::min((int)((float)j * 13.0f / (float)d.w), 12);
          sy = std::min((int)((float)i * 9.0f / (float)d.h), 8);
        }
        std::memcpy(&sampled[((size_t)i * d.w + j) * 4], &px[((size_t)sy * 13 + sx) * 4], 4);
      }
    kivo_gfx_blit_rgba(d.x, d.y, d.w, d.h, sampled.data(), d.alpha);
    std::vector<uint8_t> want(back, back + bytes);
    std::memcpy(kivo_ui_back_buf(), before.data(), bytes);
    if (d.cover)
      kivo_ui_img_cover(d.x, d.y, d.w, &pic);
    else
      kivo_ui_img_alpha(d.x, d.y, d.w, d.h, &pic, d.alpha);
    ASSERT_EQ(std::memcmp(back, want.data(), bytes), 0)
        << (d.cover ? "cover " : "scaled ") << d.x << "," << d.y << " " << d.w << "x" << d.h << " alpha "
        << d.alpha;
  }
}

// Box sizes whose w x h x 4 overflows or cannot be allocated used to be
// passed straight to the allocation; only the visible part is sampled now.
TEST_F(ImgDraw, HugeBoxesDrawTheirVisiblePart) {
  Img im = png(2, 2, {R, G, B, Y});
  kivo_ui_img_scaled(0, 0, INT_MAX, INT_MAX, im.p);
  EXPECT_EQ(pixel(0, 0), stored(rgb(R)));
  EXPECT_EQ(pixel(W - 1, H - 1), stored(rgb(R)));                // still the first quarter
  kivo_ui_img_scaled(INT_MIN, INT_MIN, INT_MAX, INT_MAX, im.p);  // ends before the surface
  kivo_ui_img_alpha(-2000000000, 0, 2000000000 + 10, 70000, im.p, 255);
  EXPECT_EQ(pixel(0, 0), stored(rgb(G)));  // the right half of the box
  kivo_ui_img_cover(INT_MAX - 5, 0, INT_MAX, im.p);
  kivo_ui_img_cover(-100000, -100000, 1 << 30, im.p);
  EXPECT_EQ(pixel(0, 0), stored(rgb(R)));
}

TEST(ImgNoDisplay, DrawingBeforeInitDoesNothing) {
  Img im = png(2, 2, {R, G, B, Y});
  ASSERT_NE(im.p, nullptr);
  kivo_ui_img(0, 0, im.p);
  kivo_ui_img_scaled(0, 0, 10, 10, im.p);
  kivo_ui_img_alpha(0, 0, 10, 10, im.p, 100);
  kivo_ui_img_cover(0, 0, 10, im.p);
  EXPECT_EQ(kivo_ui_back_buf(), nullptr);
}

// Loading may run on any thread: the decoder keeps no shared state.
TEST(ImgLoad, LoadsOnSeveralThreadsAtOnce) {
  Bytes px(9 * 6 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (uint8_t)(i * 13);
  const Bytes files[] = {encode('p', 9, 6, 4, px), encode('j', 9, 6, 4, px), encode('b', 9, 6, 4, px)};
  Bytes broken = files[1];
  broken.resize(broken.size() / 2);
  std::vector<std::thread> th;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    th.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        const Bytes& f = (i + t) % 4 == 3 ? broken : files[(i + t) % 4 % 3];
        kivo_img_t* im = kivo_img_load_mem(f.data(), (int)f.size());
        if (&f != &broken && (!im || im->w != 9 || im->h != 6)) wrong++;
        kivo_img_free(im);
      }
    });
  for (auto& t : th) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// ---- header checks ----------------------------------------------------------

namespace {

// A w x h all-zero RGBA PNG of the given bit depth; idat_max cuts its data.
Bytes zero_png(uint32_t w, uint32_t h, int depth, size_t idat_max = SIZE_MAX) {
  kivo_test::ZeroPng p;
  p.w = w;
  p.h = h;
  p.depth = depth;
  p.idat_max = idat_max;
  return kivo_test::zero_png(p);
}

// The 54 bytes of a BMP header, no pixels.
Bytes bmp_header(int32_t w, int32_t h, int bpp = 32) {
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  auto le = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
  };
  le(2, 54);
  le(10, 54);
  le(14, 40);
  le(18, (uint32_t)w);
  le(22, (uint32_t)h);
  b[26] = 1;
  b[28] = (uint8_t)bpp;
  return b;
}

// A small JPEG whose frame header claims w x h.
Bytes jpeg_claiming(int w, int h) {
  Bytes j = encode('j', 8, 8, 3, Bytes(8 * 8 * 3, 90));
  for (size_t i = 0; i + 9 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xC0) {
      j[i + 5] = (uint8_t)(h >> 8);
      j[i + 6] = (uint8_t)h;
      j[i + 7] = (uint8_t)(w >> 8);
      j[i + 8] = (uint8_t)w;
      return j;
    }
  return {};
}

// Loads from memory and from a file; both must agree. The largest single
// allocation made meanwhile goes to *largest.
kivo_img_t* load_both(const Bytes& b, size_t* largest) {
  kivo_test::TempDir d;
  const std::string path = d.file("img");
  EXPECT_TRUE(kivo_test::write_file(path, std::string(b.begin(), b.end())));
  g_largest_alloc = 0;
  g_watch_allocs = true;
  kivo_img_t* from_file = kivo_img_load_file(path.c_str());
  kivo_img_t* from_mem = kivo_img_load_mem(b.data(), (int)b.size());
  g_watch_allocs = false;
  *largest = g_largest_alloc;
  EXPECT_EQ(from_file == nullptr, from_mem == nullptr);
  kivo_img_free(from_file);
  return from_mem;
}

}  // namespace

// Regression: each of these reported success or took hundreds of MiB: a
// 54-byte BMP header decoded as 8192 x 8192 zeros (260 MiB), a 633-byte
// JPEG likewise, an 8 KB PNG took 330 MiB and a 16-bit PNG 1 GiB.
TEST(ImgLoad, BombsAreRefusedBeforeAnyPixelMemory) {
  const struct {
    const char* name;
    Bytes data;
  } bombs[] = {
      {"54-byte BMP of 8192 x 8192", bmp_header(8192, 8192)},
      {"small JPEG of 8192 x 8192", jpeg_claiming(8192, 8192)},
      {"8 KB PNG of 8192 x 8192", zero_png(8192, 8192, 8, 8192)},
      {"16-bit PNG of 8192 x 8192", zero_png(8192, 8192, 16)},
  };
  for (const auto& b : bombs) {
    SCOPED_TRACE(testing::Message() << b.name << ", " << b.data.size() << " bytes");
    ASSERT_GT(b.data.size(), 50u);
    size_t largest = 0;
    EXPECT_EQ(load_both(b.data, &largest), nullptr);
    if (KIVO_TEST_SEES_MALLOC) {
      EXPECT_LT(largest, (size_t)1 << 20);
    }
  }
  // The same 16-bit stream under the budget is a real image.
  size_t largest = 0;
  Img ok(load_both(zero_png(1024, 1024, 16), &largest));
  ASSERT_NE(ok.p, nullptr);
  EXPECT_EQ(ok.p->w, 1024);
  EXPECT_EQ(ok.p->pixels[(size_t)1024 * 1024 * 4 - 1], 0);
}

// Regression: an 8 x 8 PNG whose 1 MB of data inflates to 1 GB took all of
// it. Inflating stops at the size the header declares, and what the image
// needs decodes as it should, interlaced or not.
TEST(ImgLoad, ImageDataPastTheDeclaredSizeIsNeverInflated) {
  for (const bool interlaced : {false, true}) {
    for (const int colour : {0, 2, 3, 6}) {
      SCOPED_TRACE(testing::Message() << "colour type " << colour << (interlaced ? ", interlaced" : ""));
      kivo_test::ZeroPng p;
      p.w = p.h = 8;
      p.colour = colour;
      p.interlaced = interlaced;
      p.extra = 64u << 20;  // 400 KB of data
      size_t largest = 0;
      Img img(load_both(kivo_test::zero_png(p), &largest));
      ASSERT_NE(img.p, nullptr);
      EXPECT_EQ(img.p->w, 8);
      EXPECT_EQ(img.p->pixels[8 * 8 * 4 - 2], 0);
      if (KIVO_TEST_SEES_MALLOC) {
        EXPECT_LT(largest, (size_t)1 << 20);
      }
    }
  }
}

// Regression: data shorter than its header declares decoded as zeros and
// was reported as a success.
TEST(ImgLoad, DataTooShortForItsHeaderIsRefused) {
  Bytes px(7 * 5 * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (uint8_t)(i * 7);
  const Bytes bmp = encode('b', 7, 5, 3, px);  // rows of 21 bytes padded to 24
  const struct {
    const char* name;
    Bytes data;
    bool loads;
  } cases[] = {
      {"whole BMP", bmp, true},
      {"BMP without the last row's padding", Bytes(bmp.begin(), bmp.end() - 3), true},
      {"BMP one byte into the last row", Bytes(bmp.begin(), bmp.end() - 4), false},
      {"BMP of half its rows", Bytes(bmp.begin(), bmp.end() - 60), false},
      {"JPEG claiming 4000 x 4000", jpeg_claiming(4000, 4000), false},
      {"PNG claiming 4000 x 4000 in 200-odd bytes", zero_png(4000, 4000, 8, 150), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t largest = 0;
    Img im(load_both(c.data, &largest));
    EXPECT_EQ(im.p != nullptr, c.loads);
    if (KIVO_TEST_SEES_MALLOC && !c.loads) {
      EXPECT_LT(largest, (size_t)1 << 20);
    }
  }
}

// Regression: a BMP height of INT_MIN reached a signed negation inside the
// decoder (undefined behaviour). Negative heights (rows top-down) still load.
TEST(ImgLoad, BmpHeightsAreCheckedBeforeTheDecoder) {
  Bytes px(7 * 5 * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (uint8_t)(i * 7);
  Bytes bmp = encode('b', 7, 5, 3, px);
  for (int32_t h : {INT_MIN, INT_MIN + 1, 0, 8193, -8193}) {
    SCOPED_TRACE(h);
    Bytes bad = bmp;
    for (int i = 0; i < 4; ++i) bad[22 + i] = (uint8_t)((uint32_t)h >> (8 * i));
    EXPECT_EQ(kivo_img_load_mem(bad.data(), (int)bad.size()), nullptr);
  }
  Img up(bmp);
  for (int i = 0; i < 4; ++i) bmp[22 + i] = (uint8_t)((uint32_t)-5 >> (8 * i));
  Img down(bmp);
  ASSERT_NE(up.p, nullptr);
  ASSERT_NE(down.p, nullptr);
  EXPECT_EQ(down.p->h, 5);
  // Row 0 of the top-down reading is the last row of the bottom-up one.
  EXPECT_EQ(Bytes(down.p->pixels, down.p->pixels + 28),
            Bytes(up.p->pixels + 4 * 28, up.p->pixels + 5 * 28));
}

TEST(ImgLoad, PixelBudgetIsSetByCallOrEnvironment) {
  auto loads = [](int w, int h) {
    Img im(encode('p', w, h, 1, Bytes((size_t)w * h, 9)));
    return im.p != nullptr;
  };
  // Each case in a child: the environment is read once a process.
  const struct {
    const char* env;
    int64_t want;
  } envs[] = {{nullptr, 4096 * 4096}, {"50", 50},          {"", 4096 * 4096},
              {"0", 4096 * 4096},     {"-3", 4096 * 4096}, {"12x", 4096 * 4096}};
  for (const auto& c : envs) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.env)
        setenv("KIVO_IMG_MAX_PIXELS", c.env, 1);
      else
        unsetenv("KIVO_IMG_MAX_PIXELS");
      int bad = kivo_img_max_pixels() == c.want ? 0 : 1;
      if (c.want == 50 && (!loads(7, 7) || loads(10, 6))) bad |= 2;
      // The call overrides the environment; <= 0 puts it back.
      kivo_img_set_max_pixels(100);
      if (!loads(10, 10) || loads(11, 10) || loads(10, 11)) bad |= 4;
      kivo_img_set_max_pixels(0);
      if (kivo_img_max_pixels() != c.want) bad |= 8;
      _exit(bad);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_TRUE(loads(8192, 1));  // the budget counts pixels, not a side
}
