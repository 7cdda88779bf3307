// Images against the reference decoders: every PNG colour type, depth and
// interlacing written with libpng; baseline, progressive, restart-marked,
// grey and CMYK JPEG at every chroma subsampling written with libjpeg-turbo;
// BMP of 1 to 32 bits, bottom-up and top-down, written here. Each is decoded
// by the SDK and by the reference (for BMP, the pixels it was made from);
// no channel may differ by more than 3. The real-world pictures of Debian's
// image test packages are compared too where they are installed.
//
// Sections: PNG; JPEG; BMP; The real world.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "ref_decoders.h"

#include "kivo_test.h"
#include "kivo_ui.h"

namespace {

using kivo_test::Bytes;
using ref::compare;
using ref::Diff;
using ref::Rgba;

constexpr int kTolerance = 3;

bool ours(const Bytes& data, Rgba* out) {
  kivo_img_t* img = kivo_img_load_mem(data.data(), (int)data.size());
  if (!img) return false;
  out->w = img->w;
  out->h = img->h;
  out->px.assign(img->pixels, img->pixels + (size_t)img->w * img->h * 4);
  kivo_img_free(img);
  return true;
}

// Checks the SDK's decoding of data against ref.
void expect_match(const std::string& name, const Bytes& data, const Rgba& ref) {
  SCOPED_TRACE(name);
  Rgba got;
  ASSERT_TRUE(ours(data, &got));
  ASSERT_EQ(got.w, ref.w);
  ASSERT_EQ(got.h, ref.h);
  const Diff d = compare(got, ref);
  EXPECT_LE(d.most, kTolerance) << "at (" << d.x << ", " << d.y << ") channel " << d.channel;
}

// Test pictures: smooth ramps with a little noise and a hard edge, the kind
// of content a lossy coder keeps within a few levels.
uint8_t sample(int x, int y, int c, int w, int h, std::mt19937& rng) {
  const int ramp = c == 0 ? x * 255 / w : c == 1 ? y * 255 / h : (x + y) * 255 / (w + h);
  const int edge = (x > w / 2) != (y > h / 2) ? 40 : 0;
  const int v = ramp / 2 + edge + (int)(rng() % 16) + (c == 3 ? 90 : 0);
  return (uint8_t)(v > 255 ? 255 : v);
}

// ---- PNG ---------------------------------------------------------------------

void png_append(png_structp p, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
  out->insert(out->end(), data, data + n);
}

struct PngCase {
  int colour, depth;
  bool interlaced, trns;
};

// Writes a w x h PNG of random samples at the case's type and depth.
Bytes write_png(const PngCase& c, int w, int h, std::mt19937& rng) {
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const int ch = kChannels[c.colour], bytes = c.depth == 16 ? 2 : 1;
  const int max = (1 << c.depth) - 1;
  std::vector<Bytes> rows((size_t)h);
  for (int y = 0; y < h; ++y) {
    Bytes& row = rows[(size_t)y];
    row.assign((size_t)w * ch * bytes + 8, 0);
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < ch; ++k) {
        const uint32_t v = c.colour == 3 ? rng() % (uint32_t)(max + 1)
                                         : (uint32_t)sample(x, y, k, w, h, rng) * (uint32_t)max / 255u;
        if (c.depth >= 8) {
          const size_t at = ((size_t)x * ch + k) * bytes;
          if (bytes == 2) {
            row[at] = (uint8_t)(v >> 8);
            row[at + 1] = (uint8_t)(rng() & 0xFF);
          } else {
            row[at] = (uint8_t)v;
          }
        } else {
          const size_t bit = (size_t)x * c.depth;
          row[bit / 8] |= (uint8_t)(v << (8 - c.depth - bit % 8));
        }
      }
  }
  Bytes out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return {};
  }
  png_set_write_fn(p, &out, png_append, nullptr);
  png_set_IHDR(p, info, (png_uint_32)w, (png_uint_32)h, c.depth, c.colour,
               c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(p, 0, PNG_ALL_FILTERS);
  if (c.colour == 3) {
    std::vector<png_color> pal((size_t)max + 1);
    for (png_color& e : pal) e = {(png_byte)rng(), (png_byte)rng(), (png_byte)rng()};
    png_set_PLTE(p, info, pal.data(), (int)pal.size());
    if (c.trns) {
      std::vector<png_byte> alpha((size_t)max + 1);
      for (png_byte& a : alpha) a = (png_byte)rng();
      png_set_tRNS(p, info, alpha.data(), (int)alpha.size(), nullptr);
    }
  } else if (c.trns) {
    // The colour key: the value the top-left sample has.
    png_color_16 key{};
    const auto at = [&](int k) {
      return c.depth == 16  ? (png_uint_16)(rows[0][2 * k] << 8 | rows[0][2 * k + 1])
             : c.depth == 8 ? (png_uint_16)rows[0][k]
                            : (png_uint_16)(rows[0][0] >> (8 - c.depth));
    };
    if (c.colour == 0)
      key.gray = at(0);
    else
      key = {0, at(0), at(1), at(2), 0};
    png_set_tRNS(p, info, nullptr, 0, &key);
  }
  png_write_info(p, info);
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  png_write_image(p, pointers.data());  // every pass of an interlaced one
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

TEST(ImgDiff, PngOfEveryColourTypeDepthAndInterlacing) {
  std::mt19937 rng(7);
  const struct {
    int colour;
    std::vector<int> depths;
  } kTypes[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  int n = 0;
  for (const auto& t : kTypes)
    for (int depth : t.depths)
      for (bool interlaced : {false, true})
        for (bool trns : {false, true}) {
          if (trns && t.colour >= 4) continue;  // they have alpha of their own
          for (const auto& [w, h] : {std::pair{37, 29}, std::pair{1, 9}, std::pair{9, 1}}) {
            const PngCase c{t.colour, depth, interlaced, trns};
            const Bytes png = write_png(c, w, h, rng);
            Rgba ref;
            ASSERT_TRUE(ref::png(png, &ref))
                << t.colour << " " << depth << " " << interlaced << trns << " " << png.size();
            expect_match("PNG colour " + std::to_string(t.colour) + " depth " + std::to_string(depth) +
                             (interlaced ? " interlaced" : "") + (trns ? " tRNS" : "") + " " +
                             std::to_string(w) + "x" + std::to_string(h),
                         png, ref);
            ++n;
          }
        }
  EXPECT_EQ(n, 156);
}

// ---- JPEG --------------------------------------------------------------------

enum class Mode { baseline, progressive, restart, optimised };

struct JpegCase {
  int comps;  // 1 grey, 3 YCbCr, 4 CMYK
  int h, v;   // the first component's sampling; the others 1 x 1
  Mode mode;
};

Bytes write_jpeg(const JpegCase& c, int w, int h, std::mt19937& rng) {
  Bytes px((size_t)w * h * c.comps);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < c.comps; ++k)
        px[((size_t)y * w + x) * c.comps + k] = sample(x, y, k, w, h, rng);
  jpeg_compress_struct j;
  ref::JpegErr err;
  j.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = ref::jpeg_fail;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&j);
    std::free(mem);
    return {};
  }
  jpeg_create_compress(&j);
  jpeg_mem_dest(&j, &mem, &size);
  j.image_width = (JDIMENSION)w;
  j.image_height = (JDIMENSION)h;
  j.input_components = c.comps;
  j.in_color_space = c.comps == 1 ? JCS_GRAYSCALE : c.comps == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&j);
  jpeg_set_quality(&j, 92, TRUE);
  j.comp_info[0].h_samp_factor = c.h;
  j.comp_info[0].v_samp_factor = c.v;
  for (int k = 1; k < c.comps; ++k) j.comp_info[k].h_samp_factor = j.comp_info[k].v_samp_factor = 1;
  if (c.mode == Mode::progressive) jpeg_simple_progression(&j);
  if (c.mode == Mode::restart) j.restart_interval = 3;
  if (c.mode == Mode::optimised) j.optimize_coding = TRUE;
  jpeg_start_compress(&j, TRUE);
  while (j.next_scanline < j.image_height) {
    JSAMPROW row = &px[(size_t)j.next_scanline * w * c.comps];
    jpeg_write_scanlines(&j, &row, 1);
  }
  jpeg_finish_compress(&j);
  jpeg_destroy_compress(&j);
  Bytes out(mem, mem + size);
  std::free(mem);
  return out;
}

TEST(ImgDiff, JpegOfEveryModeAndSubsampling) {
  std::mt19937 rng(11);
  // 4:4:4, 4:2:2, 4:2:0, 4:4:0, 4:1:1 and 4:1:0.
  static constexpr std::pair<int, int> kSampling[] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {4, 1}, {4, 2}};
  static constexpr const char* kModes[] = {"baseline", "progressive", "restart", "optimised"};
  int n = 0;
  for (int comps : {1, 3, 4})
    for (const auto& [sh, sv] : kSampling) {
      if (comps == 1 && (sh != 1 || sv != 1)) continue;
      if (comps == 4 && sh * sv + 3 > 10) continue;  // a scan's MCU holds at most 10 blocks
      for (int m = 0; m < 4; ++m)
        // 5 wide: libjpeg-turbo repeats a row of 2 chroma samples instead of
        // interpolating, so the narrowest fair row has 3.
        for (const auto& [w, h] : {std::pair{67, 43}, std::pair{16, 16}, std::pair{5, 70}}) {
          const JpegCase c{comps, sh, sv, (Mode)m};
          const Bytes jpg = write_jpeg(c, w, h, rng);
          ASSERT_FALSE(jpg.empty()) << comps << " " << sh << "x" << sv << " " << m << " " << w << "x"
                                    << h;
          Rgba ref;
          ASSERT_TRUE(ref::jpeg(jpg, &ref));
          expect_match(std::string("JPEG ") +
                           (comps == 1   ? "grey"
                            : comps == 3 ? "YCbCr"
                                         : "CMYK") +
                           " " + std::to_string(sh) + "x" + std::to_string(sv) + " " + kModes[m] + " " +
                           std::to_string(w) + "x" + std::to_string(h),
                       jpg, ref);
          ++n;
        }
    }
  EXPECT_EQ(n, 144);
}

// ---- BMP ---------------------------------------------------------------------

void le(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

// A w x h BMP of random pixels at bpp (16: 5-5-5, or 5-6-5 through bit
// masks), with the RGBA it must decode to. A 32-bit one keeps its fourth
// byte 0: the decoders that read it as alpha take an all-zero one as opaque.
Bytes write_bmp(int bpp, bool masks, bool top_down, int w, int h, std::mt19937& rng, Rgba* want) {
  const int pal = bpp <= 8 ? 1 << bpp : 0;
  const size_t stride = ((size_t)w * bpp + 31) / 32 * 4;
  const size_t hdr = 14 + 40 + (masks ? 12 : 0) + (size_t)pal * 4;
  Bytes b(hdr + stride * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  le(b, 2, (uint32_t)b.size(), 4);
  le(b, 10, (uint32_t)hdr, 4);
  le(b, 14, 40, 4);
  le(b, 18, (uint32_t)w, 4);
  le(b, 22, (uint32_t)(top_down ? -h : h), 4);
  le(b, 26, 1, 2);
  le(b, 28, (uint32_t)bpp, 2);
  le(b, 30, masks ? 3 : 0, 4);
  le(b, 46, (uint32_t)pal, 4);
  uint32_t rm = 0, gm = 0, bm = 0;
  if (masks) {
    if (bpp == 16)
      rm = 0xF800, gm = 0x07E0, bm = 0x001F;
    else
      rm = 0x00FF0000, gm = 0x0000FF00, bm = 0x000000FF;
    le(b, 54, rm, 4);
    le(b, 58, gm, 4);
    le(b, 62, bm, 4);
  } else if (bpp == 16) {
    rm = 0x7C00, gm = 0x03E0, bm = 0x001F;
  } else if (bpp >= 24) {
    rm = 0xFF0000, gm = 0xFF00, bm = 0xFF;
  }
  std::vector<uint32_t> colours((size_t)pal);
  for (int i = 0; i < pal; ++i) {
    colours[(size_t)i] = rng() & 0xFFFFFF;
    le(b, 14 + 40 + (size_t)i * 4, colours[(size_t)i], 4);
  }
  // A mask's value scaled to 8 bits, as exactly as it can be.
  const auto scale = [](uint32_t v, uint32_t m) {
    if (!m) return 255u;
    int shift = 0;
    while (!((m >> shift) & 1)) ++shift;
    const uint32_t max = m >> shift;
    return (((v & m) >> shift) * 255u + max / 2) / max;
  };
  want->w = w;
  want->h = h;
  want->px.assign((size_t)w * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    const size_t row = hdr + stride * (size_t)(top_down ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      uint8_t* o = &want->px[((size_t)y * w + x) * 4];
      const uint32_t v = rng();
      uint32_t rgb;
      if (pal) {
        const uint32_t i = v % (uint32_t)pal;
        const size_t bit = (size_t)x * bpp;
        b[row + bit / 8] |= (uint8_t)(i << (8 - bpp - bit % 8));
        rgb = colours[i];
        o[3] = 255;
      } else {
        const uint32_t stored = bpp == 32 ? v & 0xFFFFFF : v & ((1u << bpp) - 1);
        le(b, row + (size_t)x * bpp / 8, stored, bpp / 8);
        rgb = scale(stored, rm) << 16 | scale(stored, gm) << 8 | scale(stored, bm);
        o[3] = 255;
      }
      o[0] = (uint8_t)(rgb >> 16);
      o[1] = (uint8_t)(rgb >> 8);
      o[2] = (uint8_t)rgb;
    }
  }
  return b;
}

TEST(ImgDiff, BmpOfEveryDepthBothWays) {
  std::mt19937 rng(13);
  static constexpr struct {
    int bpp;
    bool masks;
  } kForms[] = {{1, false}, {4, false},  {8, false},  {16, false},
                {16, true}, {24, false}, {32, false}, {32, true}};
  for (const auto& f : kForms)
    for (bool top_down : {false, true})
      for (const auto& [w, h] : {std::pair{37, 29}, std::pair{1, 5}, std::pair{6, 1}}) {
        Rgba want;
        const Bytes bmp = write_bmp(f.bpp, f.masks, top_down, w, h, rng, &want);
        expect_match("BMP " + std::to_string(f.bpp) + (f.masks ? " bit masks" : "") +
                         (top_down ? " top-down " : " bottom-up ") + std::to_string(w) + "x" +
                         std::to_string(h),
                     bmp, want);
      }
}

// ---- the real world -------------------------------------------------------------

void walk(const std::string& dir, std::vector<std::string>* files) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    if (e->d_type == DT_DIR)
      walk(path, files);
    else
      files->push_back(path);
  }
  closedir(d);
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Every PNG and JPEG of the packages that both decoders take must agree;
// one that only the SDK takes is shown. BMPs only have to decode safely.
TEST(ImgDiff, RealWorldPicturesOfTheImageTestPackages) {
  std::vector<std::string> files;
  for (const char* dir :
       {"/usr/libexec/installed-tests/gdk-pixbuf", "/usr/libexec/installed-tests/SDL2_image"})
    walk(dir, &files);
  int compared = 0;
  for (const std::string& f : files) {
    const bool png = ends_with(f, ".png"), jpg = ends_with(f, ".jpg") || ends_with(f, ".jpeg");
    if (!png && !jpg && !ends_with(f, ".bmp")) continue;
    const std::string s = kivo_test::read_file(f);
    const Bytes data(s.begin(), s.end());
    Rgba got, ref;
    const bool we = ours(data, &got);
    if (!png && !jpg) continue;
    const bool they = png ? ref::png(data, &ref) : ref::jpeg(data, &ref);
    if (!we || !they) {
      if (we) std::printf("only the SDK decodes %s\n", f.c_str());
      continue;
    }
    SCOPED_TRACE(f);
    ASSERT_EQ(got.w, ref.w);
    ASSERT_EQ(got.h, ref.h);
    const Diff d = compare(got, ref);
    EXPECT_LE(d.most, kTolerance) << "at (" << d.x << ", " << d.y << ") channel " << d.channel;
    ++compared;
  }
  if (compared == 0)
    GTEST_SKIP() << "no image test package installed (gdk-pixbuf-tests, libsdl2-image-tests)";
  std::printf("%d real-world pictures compared\n", compared);
}

}  // namespace
