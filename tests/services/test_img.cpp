// Images: decoding the three formats, nearest-neighbour stretching, alpha,
// covering, clipping of huge boxes, and survival of hostile input.
#include <gtest/gtest.h>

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

#include "../gfx/fake_fb.h"
#include "kivo_test.h"
#include "kivo_ui.h"

using kivo_test::pixel;
using kivo_test::stored;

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

class ImgDraw : public ::testing::Test {
protected:
  static constexpr int W = 64, H = 48;
  static constexpr uint32_t kBg = 0x204060;
  void SetUp() override {
    KIVO_REQUIRE_SANDBOX();
    fake_fb::install_absent();
    kivo_ui_size_t s{W, H};
    ASSERT_EQ(kivo_ui_init(&s), 0);
    kivo_ui_clear(kBg);
  }
  void TearDown() override {
    kivo_ui_shutdown();
    platform::fb_set_ops(nullptr);
  }
};

constexpr uint32_t R = 0xFF0000FF, G = 0x00FF00FF, B = 0x0000FFFF, Y = 0xFFFF00FF, K = 0x000000FF;

} // namespace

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
    EXPECT_EQ(Bytes(b.p->pixels + i * 4, b.p->pixels + i * 4 + 3), Bytes(&rgb3[i * 3], &rgb3[i * 3] + 3));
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
  const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00"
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

// Box sizes whose w x h x 4 overflows or cannot be allocated used to be
// passed straight to the allocation; only the visible part is sampled now.
TEST_F(ImgDraw, HugeBoxesDrawTheirVisiblePart) {
  Img im = png(2, 2, {R, G, B, Y});
  kivo_ui_img_scaled(0, 0, INT_MAX, INT_MAX, im.p);
  EXPECT_EQ(pixel(0, 0), stored(rgb(R)));
  EXPECT_EQ(pixel(W - 1, H - 1), stored(rgb(R)));  // still the first quarter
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
