// The font engine's TrueType source: the default fonts' coverage of
// GB2312 and the other default ranges, pixels against FreeType's own
// rendering at small and large sizes on both depths, 16 and 32 bpp drawing
// alike, the glyph cache's bound, fonts that must be refused, choosing fonts
// through the SDK, kerning, the missing-glyph warnings, and text cut and
// wrapped into boxes.
//
// Sections: Refused fonts; Kivo-fontgen's coverage; The SDK's calls.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coverage.h"
#include "gfx/internal.h"
#include "kivo_font_internal.h"
#include "kivo_test.h"
#include "kivo_ui.h"

namespace {

const char* const kLatin = KIVO_TEST_LATIN_TTF;
const char* const kCjk = KIVO_TEST_CJK_TTF;
const char* const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::string utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += (char)cp;
  } else if (cp < 0x800) {
    s += (char)(0xC0 | (cp >> 6));
    s += (char)(0x80 | (cp & 63));
  } else if (cp < 0x10000) {
    s += (char)(0xE0 | (cp >> 12));
    s += (char)(0x80 | ((cp >> 6) & 63));
    s += (char)(0x80 | (cp & 63));
  } else {
    s += (char)(0xF0 | (cp >> 18));
    s += (char)(0x80 | ((cp >> 12) & 63));
    s += (char)(0x80 | ((cp >> 6) & 63));
    s += (char)(0x80 | (cp & 63));
  }
  return s;
}

// A surface of either depth for the engine's own calls, background black.
template <typename P>
struct Surface {
  int w, h;
  std::vector<P> px;
  Surface(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_, sizeof(P) == 4 ? 0xFFu : 0) {}
  uint8_t* fb() { return reinterpret_cast<uint8_t*>(px.data()); }
  void text(int x, int y, const std::string& t, int size, uint32_t rgb = 0xFFFFFF) {
    kivo_font_set_fb(w, h, w * (int)sizeof(P));
    if constexpr (sizeof(P) == 4)
      kivo_font_drawtext32(fb(), x, y, t.c_str(), rgb, size);
    else
      kivo_font_drawtext(fb(), x, y, t.c_str(), kivo::gfx::rgb565(rgb), size);
  }
  // Green coverage (0..255) of white text on black.
  int level(int x, int y) const {
    const P v = px[(size_t)y * w + x];
    if constexpr (sizeof(P) == 4)
      return (int)((v >> 16) & 255);
    else
      return (int)kivo::gfx::ex6((v >> 5) & 63);
  }
  // The columns [x0, x1) that hold ink, or x0 = x1 = 0 when there is none.
  void ink_span(int* x0, int* x1) const {
    *x0 = w;
    *x1 = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (level(x, y)) {
          *x0 = std::min(*x0, x);
          *x1 = std::max(*x1, x + 1);
        }
    if (*x1 == 0) *x0 = 0;
  }
  int ink() const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += level(x, y) != 0;
    return n;
  }
};

// The engine with the default TrueType fonts and no atlas: what every
// character and size falls back to.
class Ttf : public ::testing::Test {
protected:
  void SetUp() override {
    kivo_font_unload();
    kivo_font_reload_tier(0, nullptr, nullptr);
    ASSERT_EQ(kivo_font_add_fallback(kLatin, nullptr), 0);
    ASSERT_EQ(kivo_font_add_fallback(kCjk, nullptr), 0);
  }
  void TearDown() override {
    kivo_font_unload();
    kivo_font_cache_limit(kivo::font::kDefaultCacheBytes);
  }
};

TEST_F(Ttf, EveryGb2312CharacterAndTheDefaultRangesDrawAGlyph) {
  // Every character at one size, and a spread of them at the smallest and
  // largest sizes; each must draw ink (U+3000 is the ideographic space).
  Surface<uint16_t> s(200, 200);
  int checked = 0;
  for (size_t i = 0; i < std::size(kivo::fontgen::kGb2312); ++i) {
    const uint32_t cp = kivo::fontgen::kGb2312[i];
    const std::vector<int> sizes = i % 97 == 0 ? std::vector<int>{8, 20, 160} : std::vector<int>{20};
    for (int size : sizes) {
      ASSERT_TRUE(kivo::font::draws_glyph(cp, size)) << std::hex << cp << " at " << std::dec << size;
      if (cp == 0x3000) continue;
      std::fill(s.px.begin(), s.px.end(), 0);
      s.text(0, 0, utf8(cp), size);
      ASSERT_GT(s.ink(), 0) << std::hex << cp << " at " << std::dec << size;
      ++checked;
    }
  }
  EXPECT_GT(checked, 7400);
  // The other default ranges, less what neither default font has: format
  // and unassigned code points, the newest currency signs, and some rare
  // CJK marks.
  const std::vector<std::pair<uint32_t, uint32_t>> absent = {
      {0x2065, 0x2069}, {0x20B6, 0x20B7}, {0x20BB, 0x20BC}, {0x20BE, 0x20CF},
      {0x3004, 0x3004}, {0x3018, 0x301C}, {0x3020, 0x3020}, {0x302A, 0x303F}};
  for (const auto& r : kivo::fontgen::kDefaultRanges)
    for (uint32_t cp = r.first; cp <= r.last; ++cp) {
      bool skip = false;
      for (const auto& a : absent) skip = skip || (cp >= a.first && cp <= a.second);
      if (!skip) EXPECT_TRUE(kivo::font::draws_glyph(cp, 20)) << std::hex << cp;
    }
}

// FreeType's rendering of cp at px with the engine's load flags.
struct FtGlyph {
  int left, top, w, h, pitch;
  std::vector<uint8_t> bits;
};
FtGlyph ft_render(FT_Library lib, uint32_t cp, int px) {
  FT_Face latin, cjk;
  EXPECT_EQ(FT_New_Face(lib, kLatin, 0, &latin), 0);
  EXPECT_EQ(FT_New_Face(lib, kCjk, 0, &cjk), 0);
  FT_Face f = FT_Get_Char_Index(latin, cp) ? latin : cjk;
  EXPECT_EQ(FT_Set_Pixel_Sizes(f, 0, px), 0);
  EXPECT_EQ(FT_Load_Char(f, cp, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP), 0);
  const FT_Bitmap& bm = f->glyph->bitmap;
  FtGlyph g{f->glyph->bitmap_left, f->glyph->bitmap_top, (int)bm.width, (int)bm.rows, bm.pitch, {}};
  g.bits.assign(bm.buffer, bm.buffer + (size_t)bm.rows * bm.pitch);
  FT_Done_Face(latin);
  FT_Done_Face(cjk);
  return g;
}

template <typename P>
void expect_matches_freetype(FT_Library lib, uint32_t cp, int px) {
  SCOPED_TRACE(testing::Message() << std::hex << "U+" << cp << std::dec << " at " << px
                                  << (sizeof(P) == 4 ? " (32 bpp)" : " (16 bpp)"));
  const FtGlyph g = ft_render(lib, cp, px);
  const int line = kivo_font_line_height(px);
  int ascent = 0, descent = 0;
  {
    // The baseline: the largest ascent of the two faces at px.
    FT_Face a, b;
    FT_New_Face(lib, kLatin, 0, &a);
    FT_New_Face(lib, kCjk, 0, &b);
    for (FT_Face f : {a, b}) {
      FT_Set_Pixel_Sizes(f, 0, px);
      ascent = std::max(ascent, (int)((f->size->metrics.ascender + 63) >> 6));
      descent = std::max(descent, (int)((-f->size->metrics.descender + 63) >> 6));
    }
    FT_Done_Face(a);
    FT_Done_Face(b);
  }
  ASSERT_EQ(line, ascent + descent);
  const int ox = px / 2 + 4, oy = 4;
  Surface<P> s(px * 3 + 16, line + 8);
  const std::string t = utf8(cp);
  s.text(ox, oy, t, px);
  const int box_x1 = ox + kivo_font_width_text(t.c_str(), px);
  int worst = 0, inked = 0;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const int gx = x - ox - g.left, gy = y - (oy + ascent - g.top);
      int cov = 0;
      if (x >= ox && x < box_x1 && y >= oy && y < oy + line && gx >= 0 && gx < g.w && gy >= 0 &&
          gy < g.h)
        cov = g.bits[(size_t)gy * g.pitch + gx];
      const int want = sizeof(P) == 4 ? cov : (int)kivo::gfx::ex6((cov * 63 + 127) / 255);
      // One level of the surface's green channel: 1 of 255, or 1 of 63.
      const int diff = std::abs(s.level(x, y) - want);
      worst = std::max(worst, sizeof(P) == 4 ? diff : (diff + 3) / 4);
      inked += cov > 0;
    }
  EXPECT_LE(worst, 1);
  EXPECT_GT(inked, px / 2);
}

TEST_F(Ttf, GlyphsMatchFreeTypeWithinOneLevelOnBothDepths) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (int px : {12, 20, 48, 128})
    for (uint32_t cp : {(uint32_t)'A', (uint32_t)'g', (uint32_t)'@', 0x6D4Bu, 0x9F98u, 0xFF1Fu}) {
      expect_matches_freetype<uint16_t>(lib, cp, px);
      expect_matches_freetype<uint32_t>(lib, cp, px);
    }
  FT_Done_FreeType(lib);
}

TEST_F(Ttf, ThirtyTwoBppCoverageEqualsSixteenAndWidthsAgree) {
  const std::string text =
      "Temp 23\xC2\xB0"
      "C \xE6\xB8\xA9\xE5\xBA\xA6 AVA +=*/%?";  // 温度
  for (int size : {12, 20, 33, 96}) {
    SCOPED_TRACE(size);
    const int w = kivo_font_width_text(text.c_str(), size);
    Surface<uint16_t> a(w + 40, kivo_font_line_height(size) + 4);
    Surface<uint32_t> b(w + 40, kivo_font_line_height(size) + 4);
    a.text(20, 2, text, size);
    b.text(20, 2, text, size);
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x) {
        ASSERT_LE(std::abs(a.level(x, y) - b.level(x, y)), 5) << x << "," << y;
      }
    int x0, x1;
    b.ink_span(&x0, &x1);
    EXPECT_GE(x0, 20);
    EXPECT_LE(x1, 20 + w);
    EXPECT_GT(x1, 20 + w - size);  // ink reaches the measured end
  }
}

TEST_F(Ttf, AnySizeFromEightTo160) {
  int last = 0;
  for (int size : {8, 9, 13, 31, 33, 64, 96, 120, 160}) {
    const int h = kivo_font_line_height(size);
    EXPECT_GT(h, last) << size;
    last = h;
  }
  // Beyond the range the nearest end is drawn.
  EXPECT_EQ(kivo_font_line_height(4), kivo_font_line_height(8));
  EXPECT_EQ(kivo_font_line_height(500), kivo_font_line_height(160));
  // A size-96 digit is about 96 px of type, not a size-32 one.
  Surface<uint16_t> s(200, kivo_font_line_height(96));
  s.text(0, 0, "8", 96);
  int top = s.h, bottom = 0;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      if (s.level(x, y)) top = std::min(top, y), bottom = std::max(bottom, y + 1);
  EXPECT_GT(bottom - top, 60);
}

TEST_F(Ttf, ASmallCacheEvictsAndRedrawsTheSamePixels) {
  std::string text;
  for (uint32_t cp = 0x4E00; cp < 0x4E00 + 120; ++cp) text += utf8(cp);
  Surface<uint16_t> first(120 * 20 + 10, 30);
  first.text(0, 0, text, 20);
  EXPECT_GT(kivo::font::cache_bytes(), 32u * 1024);  // 120 hanzi at 20 px
  kivo_font_cache_limit(16 * 1024);
  EXPECT_LE(kivo::font::cache_bytes(), 16u * 1024);
  Surface<uint16_t> again(120 * 20 + 10, 30);
  again.text(0, 0, text, 20);
  EXPECT_LE(kivo::font::cache_bytes(), 16u * 1024);
  EXPECT_TRUE(first.px == again.px);
  // A bound smaller than one glyph still draws it.
  kivo_font_cache_limit(1);
  Surface<uint16_t> tiny(120 * 20 + 10, 30);
  tiny.text(0, 0, text, 20);
  EXPECT_TRUE(first.px == tiny.px);
}

TEST_F(Ttf, KernsPairsOfOneFace) {
  const int av = kivo_font_width_text("AV", 48);
  EXPECT_LT(av, kivo_font_width_text("A", 48) + kivo_font_width_text("V", 48));
  // Drawn where measured: the V starts left of where it would unkerned.
  Surface<uint32_t> s(200, kivo_font_line_height(48));
  s.text(0, 0, "AV", 48);
  int x0, x1;
  s.ink_span(&x0, &x1);
  EXPECT_LE(x1, av);
  // No kerning across faces.
  EXPECT_EQ(kivo_font_width_text("A\xE6\xB5\x8B", 48),
            kivo_font_width_text("A", 48) + kivo_font_width_text("\xE6\xB5\x8B", 48));
}

TEST_F(Ttf, MissingCharactersDrawABoxAndAreLoggedOnce) {
  // Plane 15 private use: in no font.
  std::string text;
  for (uint32_t cp = 0xF0000; cp < 0xF0000 + 40; ++cp) text += utf8(cp);
  Surface<uint16_t> s(40 * 20, 30);
  testing::internal::CaptureStderr();
  s.text(0, 0, text, 20);
  s.text(0, 0, text, 20);  // the same again: nothing new to say
  kivo_font_unload();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GT(s.ink(), 40 * 20);  // 40 outlined boxes
  int named = 0;
  for (size_t i = err.find("no font has U+"); i != std::string::npos;
       i = err.find("no font has U+", i + 1))
    ++named;
  EXPECT_EQ(named, 32) << err;
  EXPECT_NE(err.find("U+F0000;"), std::string::npos);
  EXPECT_NE(err.find("U+F001F;"), std::string::npos);
  EXPECT_EQ(err.find("U+F0020;"), std::string::npos);
  EXPECT_NE(err.find("40 distinct characters had no glyph"), std::string::npos) << err;
}

TEST_F(Ttf, TiersScaleTheFaces) {
  // Tier 2 draws at 150 %: size 20 is 30 px.
  const int h20 = kivo_font_line_height(20), h30 = kivo_font_line_height(30);
  ASSERT_EQ(kivo_font_reload_tier(2, nullptr, nullptr), 0);
  EXPECT_EQ(kivo_font_line_height(20), h30);
  ASSERT_EQ(kivo_font_reload_tier(0, nullptr, nullptr), 0);
  EXPECT_EQ(kivo_font_line_height(20), h20);
}

// ---- refused fonts ---------------------------------------------------------------------

TEST_F(Ttf, BadFontFilesFailWithTheirReasonAndTheFontStays) {
  kivo_test::TempDir d;
  const std::string font = kivo_test::read_file(kMono);
  ASSERT_GT(font.size(), 100000u);
  ASSERT_TRUE(kivo_test::write_file(d.file("cut.ttf"), font.substr(0, font.size() / 2)));
  ASSERT_TRUE(kivo_test::write_file(d.file("head.ttf"), font.substr(0, 12)));
  ASSERT_TRUE(kivo_test::write_file(d.file("text.ttf"), std::string(4096, 'x')));
  ASSERT_TRUE(kivo_test::write_file(d.file("empty.ttf"), ""));
  ASSERT_EQ(mkfifo(d.file("fifo.ttf").c_str(), 0600), 0);
  ASSERT_EQ(symlink(kMono, d.file("link.ttf").c_str()), 0);
  ASSERT_EQ(mkdir(d.file("dir.ttf").c_str(), 0700), 0);
  ASSERT_TRUE(kivo_test::write_file(d.file("pair.idx"), "kivo-font 1\natlas 8 4\n"));
  struct Case {
    const char* name;
    const char* reason;
  } cases[] = {
      {"cut.ttf", "truncated"}, {"head.ttf", "truncated"},    {"text.ttf", "not a TrueType"},
      {"empty.ttf", "empty"},   {"fifo.ttf", "FIFO"},         {"link.ttf", "symbolic link"},
      {"dir.ttf", "directory"}, {"none.ttf", "No such file"}, {"pair.idx", ""},
  };
  // The main font in use, and how a text looks with it.
  ASSERT_EQ(kivo_font_open(-1, kMono, nullptr), 0);
  Surface<uint16_t> before(300, 40);
  before.text(0, 0, "iiWW 12", 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* why = nullptr;
    EXPECT_EQ(kivo_font_open(-1, d.file(c.name).c_str(), &why), -1);
    ASSERT_NE(why, nullptr);
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << why;
    EXPECT_EQ(kivo_font_open(2, d.file(c.name).c_str(), &why), -1);
    EXPECT_EQ(kivo_font_add_fallback(d.file(c.name).c_str(), &why), -1);
    Surface<uint16_t> after(300, 40);
    after.text(0, 0, "iiWW 12", 20);
    EXPECT_TRUE(before.px == after.px);
  }
}

// ---- kivo-fontgen's coverage -----------------------------------------------------------

// Runs kivo-fontgen with args; its exit status, its stderr in *err.
int fontgen(const std::string& args, const std::string& dir, std::string* err) {
  const std::string log = dir + "/fontgen.log";
  const int r = std::system(
      (std::string(KIVO_TEST_FONTGEN) + " " + args + " >/dev/null 2>" + log).c_str());
  *err = kivo_test::read_file(log);
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

TEST(Fontgen, ListsWhatItsFontsLackAndStrictFailsOnIt) {
  kivo_test::TempDir d;
  std::string err;
  const std::string base = "--font " + std::string(kLatin) +
                           " --range 41-43 --range 4E2D --range 6587 --sizes 20 --tiers 100";
  EXPECT_EQ(fontgen("-o " + d.file("a") + " " + base, d.path(), &err), 0);
  EXPECT_NE(err.find("2 of the 5 requested characters are in none of the fonts"), std::string::npos)
      << err;
  EXPECT_NE(err.find("U+4E2D U+6587"), std::string::npos) << err;
  EXPECT_EQ(fontgen("-o " + d.file("b") + " --strict " + base, d.path(), &err), 1);
  EXPECT_NE(err.find("U+4E2D"), std::string::npos) << err;
  EXPECT_NE(access(d.file("a.idx").c_str(), F_OK), -1);
  EXPECT_EQ(access(d.file("b.idx").c_str(), F_OK), -1);  // --strict wrote nothing
  // With the CJK font too, nothing is missing and --strict passes.
  EXPECT_EQ(fontgen("-o " + d.file("c") + " --strict --font " + kCjk + " " + base, d.path(), &err), 0)
      << err;
}

TEST(Fontgen, RendersTheDefaultCoverageWithoutRanges) {
  kivo_test::TempDir d;
  std::string err;
  ASSERT_EQ(
      fontgen("-o " + d.file("f") + " --font " + kLatin + " --font " + kCjk + " --sizes 12 --tiers 100",
              d.path(), &err),
      0)
      << err;
  const std::string idx = kivo_test::read_file(d.file("f.idx"));
  kivo::font::index ix;
  kivo::font::parse_error e;
  ASSERT_EQ(kivo::font::parse_index(idx.data(), idx.size(), 0, &ix, &e), 0) << e.reason;
  ASSERT_EQ(ix.nstrikes, 1);
  for (uint16_t cp : kivo::fontgen::kGb2312)
    ASSERT_NE(kivo::font::find_glyph(ix.strikes[0], cp), nullptr) << std::hex << cp;
  for (uint32_t cp : {0x20u, 0x17Fu, 0x2026u, 0x20ACu, 0x2192u, 0x3002u, 0xFF01u, 0xFF5Eu})
    EXPECT_NE(kivo::font::find_glyph(ix.strikes[0], cp), nullptr) << std::hex << cp;
  kivo::font::free_index(&ix);
}

// ---- the SDK's calls -------------------------------------------------------------------

class TtfSdk : public ::testing::Test {
protected:
  void SetUp() override {
    // No atlas anywhere: a new app's first run, with only the defaults.
    KIVO_REQUIRE_SANDBOX({"/usr/data", "/usr/share/vuzovu"});
    kivo_test::use_no_framebuffer();
    unsetenv("KIVO_FONT_PNG");
    unsetenv("KIVO_FONT_IDX");
    const kivo_ui_size_t size = {480, 720};
    ASSERT_EQ(kivo_ui_init(&size), 0);
    ASSERT_EQ(kivo_gfx_mfont_ready(), 1);
    kivo_ui_fill_rect(0, 0, 480, 720, 0x000000);
  }
  void TearDown() override { kivo_ui_shutdown(); }
  static int lit(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += kivo_test::pixel(x, y) != 0;
    return n;
  }
};

TEST_F(TtfSdk, NewAppsDrawChineseAndLargeTextWithNoFontStep) {
  const char* hello = "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C";  // 你好世界
  kivo_ui_text(10, 10, hello, 20, 0xFFFFFF);
  EXPECT_GT(lit(10, 10, 10 + kivo_ui_text_width(hello, 20), 10 + kivo_ui_text_height(20)), 100);
  EXPECT_EQ(kivo_ui_text_width(hello, 20), 80);
  EXPECT_GT(kivo_ui_text_height(96), 100);
  EXPECT_GT(kivo_ui_text_width("23", 96), 100);
}

TEST_F(TtfSdk, FontSetChoosesTheMainAndClassFontsAndRefusesBadOnes) {
  // DejaVu Sans Mono: every character one advance.
  EXPECT_NE(kivo_ui_text_width("iii", 20), kivo_ui_text_width("WWW", 20));
  ASSERT_EQ(kivo_ui_font_set(kMono), 0);
  EXPECT_EQ(kivo_ui_text_width("iii", 20), kivo_ui_text_width("WWW", 20));
  // Hanzi still come from the defaults.
  EXPECT_EQ(kivo_ui_text_width("\xE6\xB5\x8B", 20), 20);

  kivo_test::TempDir d;
  ASSERT_TRUE(kivo_test::write_file(d.file("bad.ttf"), "not a font at all"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(kivo_ui_font_set(d.file("bad.ttf").c_str()), -1);
  EXPECT_EQ(kivo_ui_font_set_class(KIVO_FONT_CLASS_DIGITS, d.file("none.ttf").c_str()), -1);
  EXPECT_EQ(kivo_ui_font_set(nullptr), -1);
  EXPECT_EQ(kivo_ui_font_set_class(6, kMono), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(d.file("bad.ttf") + " not set: not a TrueType"), std::string::npos) << err;
  EXPECT_NE(err.find(d.file("none.ttf") + " not set: No such file"), std::string::npos) << err;
  EXPECT_EQ(kivo_ui_text_width("iii", 20), kivo_ui_text_width("WWW", 20));  // still the mono

  // A class font: digits from the proportional face, the rest mono.
  ASSERT_EQ(kivo_ui_font_set_class(KIVO_FONT_CLASS_DIGITS, kLatin), 0);
  EXPECT_EQ(kivo_ui_text_width("iii", 20), kivo_ui_text_width("WWW", 20));
  EXPECT_NE(kivo_ui_text_width("111", 20), kivo_ui_text_width("iii", 20));
  // An atlas pair through its index.
  ASSERT_EQ(kivo_ui_font_set(KIVO_TEST_FONT_DIR "/font.idx"), 0);
  EXPECT_NE(kivo_ui_text_width("iii", 20), kivo_ui_text_width("WWW", 20));
  // The chosen font keeps through a tier change.
  EXPECT_EQ(kivo_font_set_tier(1), 1);
  EXPECT_EQ(kivo_font_set_tier(0), 0);
}

TEST_F(TtfSdk, FontSetBeforeInitFails) {
  kivo_ui_shutdown();
  testing::internal::CaptureStderr();
  EXPECT_EQ(kivo_ui_font_set(kMono), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not initialised"), std::string::npos);
}

TEST_F(TtfSdk, TextBoxWrapsLatinAtSpacesAndCjkAnywhere) {
  struct Case {
    const char* text;
    int w, max_lines;
    std::vector<std::string> lines;  // as they must be drawn
  } cases[] = {
      {"one two three", 1000, 0, {"one two three"}},
      {"one two three", 0, 0, {"one two", "three"}},  // w: the width of "one two"
      {"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C",
       40,
       0,  // 你好世界
       {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xB8\x96\xE7\x95\x8C"}},
      // "。" may not start a line: "好" goes down with it.
      {"\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82\xE4\xB8\x96",
       40,
       0,
       {"\xE4\xBD\xA0", "\xE5\xA5\xBD\xE3\x80\x82", "\xE4\xB8\x96"}},
      {"one two three four", 0, 1, {"one\xE2\x80\xA6"}},
      {"line one\nline two", 1000, 0, {"line one", "line two"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.w == 0) c.w = kivo_ui_text_width("one two", 20);
    if (c.max_lines == 1) c.w = kivo_ui_text_width("one two", 20) - 1;
    const int lh = kivo_ui_text_height(20);
    kivo_ui_fill_rect(0, 0, 480, 720, 0);
    const int n = kivo_ui_text_box(10, 40, c.w, 600, c.text, 20, 0xFFFFFF, KIVO_ALIGN_LEFT, c.max_lines);
    const std::vector<uint8_t> got(kivo_ui_back_buf(), kivo_ui_back_buf() + 720 * 480 * 2);
    EXPECT_EQ(n, (int)c.lines.size());
    kivo_ui_fill_rect(0, 0, 480, 720, 0);
    for (size_t i = 0; i < c.lines.size(); ++i)
      kivo_ui_text(10, 40 + (int)i * lh, c.lines[i].c_str(), 20, 0xFFFFFF);
    const std::vector<uint8_t> want(kivo_ui_back_buf(), kivo_ui_back_buf() + 720 * 480 * 2);
    EXPECT_TRUE(got == want);
    EXPECT_EQ(lit(10 + c.w + 1, 0, 480, 720), 0);  // nothing right of the box
  }
}

TEST_F(TtfSdk, TextBoxStopsAtItsHeightWithAnEllipsis) {
  const std::string para =
      "The quick brown fox jumps over the lazy dog again and again until the box is full";
  const int lh = kivo_ui_text_height(20);
  const int n = kivo_ui_text_box(20, 100, 200, 2 * lh + lh / 2, para.c_str(), 20, 0xFFFFFF,
                                 KIVO_ALIGN_CENTER, 0);
  EXPECT_EQ(n, 2);
  EXPECT_GT(lit(20, 100, 220, 100 + 2 * lh), 100);
  EXPECT_EQ(lit(0, 100 + 2 * lh, 480, 720), 0);
  EXPECT_EQ(lit(0, 0, 20, 720) + lit(220, 0, 480, 720), 0);
  EXPECT_EQ(kivo_ui_text_box(0, 0, 100, lh - 1, "x", 20, 0xFFFFFF, 0, 0), 0);  // no line fits
  EXPECT_EQ(kivo_ui_text_box(0, 0, 100, 100, "", 20, 0xFFFFFF, 0, 0), 0);
  EXPECT_EQ(kivo_ui_text_box(0, 0, 100, 100, nullptr, 20, 0xFFFFFF, 0, 0), 0);
  // A word wider than the box is broken, one character a line at worst.
  EXPECT_EQ(kivo_ui_text_box(0, 200, 1, 10 * lh, "WWW", 20, 0xFFFFFF, 0, 0), 3);
}

TEST_F(TtfSdk, EllipsizedTextFitsItsWidth) {
  char out[128];
  const char* title = "A dialog title far too long for its card";
  for (int w : {1, 30, 120, 250, 1000}) {
    SCOPED_TRACE(w);
    kivo::gfx::text_ellipsize(title, 20, w, out, sizeof out);
    if (w == 1000 || w == 1) {
      EXPECT_STREQ(out, w == 1 ? "" : title);  // not even the ellipsis fits in 1 px
      continue;
    }
    EXPECT_LE(kivo_ui_text_width(out, 20), w) << out;
    EXPECT_NE(std::strstr(out, "\xE2\x80\xA6"), nullptr);
    EXPECT_EQ(std::strncmp(out, title, std::strlen(out) - 3), 0);
  }
  // Never cuts inside a character.
  kivo::gfx::text_ellipsize("\xE6\xB8\xA9\xE5\xBA\xA6\xE8\xAE\xBE\xE7\xBD\xAE", 20, 60, out, sizeof out);
  EXPECT_STREQ(out, "\xE6\xB8\xA9\xE5\xBA\xA6\xE2\x80\xA6");
  kivo_ui_fill_rect(0, 0, 480, 720, 0);
  const int drawn = kivo::gfx::draw_text_ellipsized(100, 10, 120, title, 20, 0xFFFFFF, KIVO_ALIGN_RIGHT);
  EXPECT_LE(drawn, 120);
  EXPECT_EQ(lit(0, 0, 100, 720) + lit(220, 0, 480, 720), 0);
  EXPECT_GT(lit(100, 10, 220, 40), 50);
}

}  // namespace
