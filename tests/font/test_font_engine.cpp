// The font engine: its index parser, loads that must fail cleanly, strict
// UTF-8, measuring, pixels against FreeType's own rendering, clipping at the
// surface's edges, hello's Chinese strings, multi-font classes, tiers, and
// the SDK drawing through it.
//
// Sections: Index parser; Loading; Characters; Measuring and drawing;
// Multi-font classes and tiers; The SDK on the engine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo_font_internal.h"
#include "kivo_test.h"
#include "kivo_ui.h"

using namespace kivo;

namespace {

const std::string kPng = KIVO_TEST_FONT_DIR "/font.png";
const std::string kIdx = KIVO_TEST_FONT_DIR "/font.idx";
const std::string kMonoPng = KIVO_TEST_MONO ".png";
const std::string kMonoIdx = KIVO_TEST_MONO ".idx";

// The default set's index as the engine parses it, all tiers.
const font::index& default_index() {
  static font::index ix;
  static bool done = false;
  if (!done) {
    const std::string t = kivo_test::read_file(kIdx);
    font::parse_error e;
    EXPECT_EQ(font::parse_index(t.data(), t.size(), -1, &ix, &e), 0) << e.reason;
    done = true;
  }
  return ix;
}

const font::strike& strike_of(int tier, int size) {
  const font::index& ix = default_index();
  for (int i = 0; i < ix.nstrikes; ++i)
    if (ix.strikes[i].tier == tier && ix.strikes[i].size == size) return ix.strikes[i];
  ADD_FAILURE() << "no strike " << tier << "/" << size;
  return ix.strikes[0];
}

int adv(uint32_t cp, int tier = 0, int size = 20) {
  const font::glyph* g = font::find_glyph(strike_of(tier, size), cp);
  EXPECT_NE(g, nullptr) << std::hex << cp;
  return g ? g->adv : 0;
}

std::vector<uint32_t> decode(const std::string& s) {
  std::vector<uint32_t> out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
  while (*p) out.push_back(font::utf8_next(&p));
  return out;
}

// A 16 bpp surface inside a guard band: each row has spare pixels on both
// sides and there are spare rows above and below, all holding a canary.
struct Canvas {
  static constexpr uint16_t kCanary = 0xA5A5;
  static constexpr int kGuard = 16;
  int w, h, stride;
  std::vector<uint16_t> px;

  Canvas(int w_, int h_)
      : w(w_), h(h_), stride(w_ + 2 * kGuard), px((size_t)stride * (h_ + 2 * kGuard), kCanary) {
    clear();
    kivo_font_set_fb(w, h, stride * 2);
  }
  uint8_t* fb() { return reinterpret_cast<uint8_t*>(&px[(size_t)kGuard * stride + kGuard]); }
  uint16_t& at(int x, int y) { return px[(size_t)(y + kGuard) * stride + x + kGuard]; }
  void clear() {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = 0;
  }
  void text(int x, int y, const char* t, int size = 20) {
    kivo_font_drawtext(fb(), x, y, t, 0xFFFF, size);
  }
  bool guards_intact() {
    for (int y = -kGuard; y < h + kGuard; ++y)
      for (int x = -kGuard; x < w + kGuard; ++x) {
        if (x >= 0 && x < w && y >= 0 && y < h) continue;
        if (px[(size_t)(y + kGuard) * stride + x + kGuard] != kCanary) return false;
      }
    return true;
  }
  int ink(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += at(x, y) != 0;
    return n;
  }
  int ink() { return ink(0, 0, w, h); }
};

class FontEngine : public ::testing::Test {
protected:
  void SetUp() override {
    kivo_font_unload();
    // A reload also puts the engine back on tier 0 after a test that left it.
    ASSERT_EQ(kivo_font_reload_tier(0, kPng.c_str(), kIdx.c_str()), 0);
  }
  void TearDown() override { kivo_font_unload(); }
};

// ---- index parser ----------------------------------------------------------------

TEST(FontIndex, RefusesMalformedIndexesWithTheirLine) {
  const std::string head = "kivo-font 1\natlas 8 4\n";
  const std::string ok = head + "strike 0 20 24 19 2\nU+0041 0 0 2 2 0 2 3\nU+4E2D 2 0 2 2 0 2 4\nend\n";
  struct Case {
    const char* name;
    std::string text;
    int line;  // 0: the whole file; -1: accepted
    const char* reason;
  } cases[] = {
      {"well formed", ok, -1, ""},
      {"comments, blanks, tabs, no final newline",
       "kivo-font 1\n# made by hand \xC2\xB7 fine\n\natlas\t8 4\nstrike 0 20 24 19 1\n"
       "  # inside a strike\nU+0041 0 0 2 2 0 2 3\nend",
       -1, ""},
      {"empty file", "", 0, "empty"},
      {"not an index", "P6\n", 1, "kivo-font"},
      {"future version", "kivo-font 2\n", 1, "version"},
      {"strike before atlas", "kivo-font 1\nstrike 0 20 24 19 1\n", 2, "before the atlas"},
      {"two atlases", head + "atlas 8 4\n", 3, "second atlas"},
      {"glyph outside atlas", head + "strike 0 20 24 19 1\nU+0041 7 0 2 2 0 2 3\nend\n", 4,
       "outside the atlas"},
      {"code points descend",
       head + "strike 0 20 24 19 2\nU+0042 0 0 1 1 0 1 3\nU+0041 0 0 1 1 0 1 3\nend\n", 5, "ascending"},
      {"fewer glyphs than declared", head + "strike 0 20 24 19 2\nU+0041 0 0 2 2 0 2 3\nend\n", 5,
       "fewer glyphs"},
      {"truncated (no end record)", head + "strike 0 20 24 19 1\nU+0041 0 0 2 2 0 2 3\n", 0,
       "truncated"},
      {"cut inside a record", head + "strike 0 20 24 19 1\nU+0041 0 0 2", 4, "bad glyph"},
      {"content after end", ok + "strike 0 12 15 12 1\n", 7, "after the end"},
      {"number too long", head + "strike 0 20 24 19 1\nU+0041 0 0 2 2 0 2 9999999999\nend\n", 4,
       "bad glyph"},
      {"negative width", head + "strike 0 20 24 19 1\nU+0041 0 0 -2 2 0 2 3\nend\n", 4, "bad glyph"},
      {"ascent below the line", head + "strike 0 20 24 25 1\n", 3, "bad strike"},
      {"tier 3", head + "strike 3 20 24 19 1\n", 3, "bad strike"},
      {"same strike twice", head + "strike 0 20 24 19 1\nU+0041 0 0 2 2 0 2 3\nstrike 0 20 24 19 1\n", 5,
       "same tier"},
      {"surrogate code point", head + "strike 0 20 24 19 1\nU+D800 0 0 2 2 0 2 3\nend\n", 4,
       "bad glyph"},
      {"control byte", head + "strike 0 20 24 19 1\nU+0041 0 0 2\x01 2 0 2 3\nend\n", 4, "control"},
      {"NUL byte", head + std::string("strike 0 20 24 19 1\0", 20), 3, "control"},
      {"unknown record", head + "glyphs 3\n", 3, "unknown"},
      {"glyph outside a strike", head + "U+0041 0 0 2 2 0 2 3\n", 3, "outside a strike"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    font::index ix;
    font::parse_error e;
    const int r = font::parse_index(c.text.data(), c.text.size(), -1, &ix, &e);
    if (c.line < 0) {
      EXPECT_EQ(r, 0) << e.line << ": " << e.reason;
      font::free_index(&ix);
      continue;
    }
    ASSERT_EQ(r, -1);
    EXPECT_EQ(ix.nstrikes, 0);
    EXPECT_EQ(e.line, c.line);
    ASSERT_NE(e.reason, nullptr);
    EXPECT_NE(std::string(e.reason).find(c.reason), std::string::npos) << e.reason;
  }
}

TEST(FontIndex, KeepsOnlyTheAskedTier) {
  const std::string t =
      "kivo-font 1\natlas 8 4\nstrike 0 20 24 19 1\nU+0041 0 0 2 2 0 2 3\n"
      "strike 1 20 30 24 1\nU+0041 2 0 3 3 0 3 4\nend\n";
  font::index ix;
  font::parse_error e;
  ASSERT_EQ(font::parse_index(t.data(), t.size(), 1, &ix, &e), 0);
  ASSERT_EQ(ix.nstrikes, 1);
  EXPECT_EQ(ix.strikes[0].tier, 1);
  EXPECT_EQ(font::find_glyph(ix.strikes[0], 'A')->adv, 4);
  font::free_index(&ix);
  EXPECT_EQ(font::parse_index(t.data(), t.size(), 2, &ix, &e), -1);
  EXPECT_NE(std::string(e.reason).find("no strike for this tier"), std::string::npos);
}

// ---- loading -----------------------------------------------------------------------

TEST_F(FontEngine, BrokenFilesFailTheLoadAndKeepTheLoadedFont) {
  kivo_test::TempDir d;
  const std::string idx = kivo_test::read_file(kIdx), png = kivo_test::read_file(kPng);
  const int width = kivo_font_width_text("Hello", 20);
  // The first 'A' of the default set, moved to the atlas's right edge.
  std::string outside = idx;
  const size_t g = outside.find("\nU+0041 ");
  ASSERT_NE(g, std::string::npos);
  outside.replace(g, outside.find(' ', g + 8) - g, "\nU+0041 1020");
  std::string bad_png_header = png;
  bad_png_header[1] = 'Q';
  struct Case {
    const char* name;
    std::string idx, png;
    const char* log;
  } cases[] = {
      {"index cut in half", idx.substr(0, idx.size() / 2), png, "font.idx:"},
      {"index without its end record", idx.substr(0, idx.rfind("end")), png, "truncated"},
      {"glyph outside the atlas", outside, png, "outside the atlas"},
      {"atlas cut in half", idx, png.substr(0, png.size() / 2), "cannot decode"},
      {"atlas not a PNG", idx, bad_png_header, "not a PNG"},
      {"atlas of another size", idx, kivo_test::read_file(kMonoPng), "the index says"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(kivo_test::write_file(d.file("font.idx"), c.idx));
    ASSERT_TRUE(kivo_test::write_file(d.file("font.png"), c.png));
    testing::internal::CaptureStderr();
    EXPECT_EQ(kivo_font_load(d.file("font.png").c_str(), d.file("font.idx").c_str()), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARN font: "), std::string::npos) << err;
    EXPECT_NE(err.find(c.log), std::string::npos) << err;
    EXPECT_EQ(kivo_font_width_text("Hello", 20), width);  // the old font still draws
  }
}

// Regression: a 16-bit RGBA atlas decoded to 1 GB and loaded, keeping 16
// rows of it. The engine takes what kivo-fontgen writes, one byte of
// coverage a pixel, and judges the header before decoding anything.
TEST_F(FontEngine, AtlasesOfAnotherFormatOrOverTheBudgetAreNotDecoded) {
  kivo_test::TempDir d;
  const int width = kivo_font_width_text("Hello", 20);
  struct Case {
    const char* name;
    uint32_t side;
    int depth, colour;
    bool interlaced;
    const char* log;
  } cases[] = {
      {"16-bit RGBA", 2048, 16, 6, false, "8-bit grey"},
      {"interlaced grey", 2048, 8, 0, true, "8-bit grey"},
      {"8-bit grey RGB", 2048, 8, 2, false, "8-bit grey"},
      {"grey of 8192 x 8192", 8192, 8, 0, false, "budget"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kivo_test::ZeroPng p;
    p.w = p.h = c.side;
    p.depth = c.depth;
    p.colour = c.colour;
    p.interlaced = c.interlaced;
    const kivo_test::Bytes png = kivo_test::zero_png(p);
    const std::string s = std::to_string(c.side), last = std::to_string(c.side - 16);
    ASSERT_TRUE(kivo_test::write_file(d.file("f.png"), std::string(png.begin(), png.end())));
    ASSERT_TRUE(kivo_test::write_file(d.file("f.idx"), "kivo-font 1\natlas " + s + " " + s +
                                                           "\nstrike 0 20 24 19 1\nU+0041 0 " + last +
                                                           " 16 16 0 16 17\nend\n"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(kivo_font_load(d.file("f.png").c_str(), d.file("f.idx").c_str()), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.log), std::string::npos) << err;
    EXPECT_EQ(kivo_font_width_text("Hello", 20), width);
  }
}

// Regression: an empty image data chunk was undefined behaviour in the
// engine's own copy of the decoder, which the image loader had mended. The
// two share one decoder now.
TEST_F(FontEngine, AnEmptyImageDataChunkIsNoFault) {
  kivo_test::TempDir d;
  const std::string orig = kivo_test::read_file(kPng);
  const kivo_test::Bytes png = kivo_test::png_with_chunk_before_idat(
      kivo_test::Bytes(orig.begin(), orig.end()), "IDAT", {});
  ASSERT_FALSE(png.empty());
  ASSERT_TRUE(kivo_test::write_file(d.file("font.png"), std::string(png.begin(), png.end())));
  const int width = kivo_font_width_text("Hello", 20);
  EXPECT_EQ(kivo_font_load(d.file("font.png").c_str(), kIdx.c_str()), 0);
  EXPECT_EQ(kivo_font_width_text("Hello", 20), width);
}

TEST_F(FontEngine, RefusesLinksAndNonRegularFilesWithoutBlocking) {
  kivo_test::TempDir d;
  ASSERT_EQ(symlink(kIdx.c_str(), d.file("link.idx").c_str()), 0);
  ASSERT_EQ(mkfifo(d.file("fifo.idx").c_str(), 0600), 0);
  for (const char* name : {"link.idx", "fifo.idx", "missing.idx"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kivo_font_load(kPng.c_str(), d.file(name).c_str()), -1);  // a FIFO would hang here
  }
  EXPECT_EQ(kivo_font_load(nullptr, kIdx.c_str()), -1);
  EXPECT_EQ(kivo_font_load(kPng.c_str(), ""), -1);
}

// ---- characters ----------------------------------------------------------------------

TEST(FontUtf8, DecodesStrictlyAndNeverPassesTheEnd) {
  constexpr uint32_t R = font::kReplacement;
  struct Case {
    const char* bytes;
    std::vector<uint32_t> cps;
  } cases[] = {
      {"Az", {'A', 'z'}},
      {"\xC3\xA9\xE6\xB5\x8B\xF0\x9F\x98\x80", {0xE9, 0x6D4B, 0x1F600}},
      {"\xEF\xBF\xBD", {0xFFFD}},
      {"\x80x", {R, 'x'}},                 // stray continuation byte
      {"\xC0\xAF", {R, R}},                // overlong '/'
      {"\xE0\x80\xAF", {R, R, R}},         // overlong, three bytes
      {"\xED\xA0\x80", {R, R, R}},         // surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},  // past U+10FFFF
      {"\xF5\x80", {R, R}},                // no such lead byte
      {"\xE6\xB5x", {R, 'x'}},             // cut short by a letter
      {"a\xE6\xB5", {'a', R}},             // cut short by the end
      {"\xF0\x9F\x98", {R}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // An exact-size copy, so that a read past the NUL is an ASan error.
    const size_t n = std::strlen(c.bytes) + 1;
    std::unique_ptr<char[]> buf(new char[n]);
    std::memcpy(buf.get(), c.bytes, n);
    std::vector<uint32_t> got;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buf.get());
    while (*p) got.push_back(font::utf8_next(&p));
    EXPECT_EQ(got, c.cps);
  }
}

TEST(FontUtf8, ClassesOfCharacters) {
  struct Case {
    uint32_t cp;
    int cls;
  } cases[] = {{0x6D4B, 0}, {0x3042, 0}, {0xAC00, 0}, {0x3001, 1}, {0xFF0C, 1}, {'7', 2},    {'q', 3},
               {0xE9, 3},   {'%', 4},    {0xB0, 4},   {0x2014, 4}, {0x0E01, 5}, {0x1F600, 5}};
  for (const Case& c : cases) EXPECT_EQ(font::char_class(c.cp), c.cls) << std::hex << c.cp;
}

// ---- measuring and drawing -------------------------------------------------------------

TEST_F(FontEngine, WidthIsTheSumOfAdvances) {
  const int box = 20 * 6 / 10;  // the missing-glyph box at size 20
  struct Case {
    const char* text;
    int width;
  } cases[] = {
      {"", 0},
      {"Hello, world", 0},
      {"测试-普通通知", 0},
      {"a\xFF"
       "b",
       adv('a') + adv(0xFFFD) + adv('b')},
      {"\xE0\xB8\x81", box},  // U+0E01: in no font of the set
  };
  for (Case& c : cases) {
    if (c.width == 0)
      for (uint32_t cp : decode(c.text)) c.width += adv(cp);
    EXPECT_EQ(kivo_font_width_text(c.text, 20), c.width) << c.text;
  }
  EXPECT_EQ(kivo_font_width_text(nullptr, 20), 0);
  EXPECT_EQ(kivo_font_line_height(20), strike_of(0, 20).line);
  // Sizes between strikes take the nearest one, the smaller on a tie.
  EXPECT_EQ(kivo_font_line_height(21), strike_of(0, 20).line);
  EXPECT_EQ(kivo_font_line_height(22), strike_of(0, 20).line);
  EXPECT_EQ(kivo_font_line_height(23), strike_of(0, 24).line);
  EXPECT_EQ(kivo_font_line_height(500), strike_of(0, 32).line);
}

TEST_F(FontEngine, GlyphsMatchFreeTypeWithinOneCoverageLevel) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face latin, cjk;
  ASSERT_EQ(FT_New_Face(lib, KIVO_TEST_LATIN_TTF, 0, &latin), 0);
  ASSERT_EQ(FT_New_Face(lib, KIVO_TEST_CJK_TTF, 0, &cjk), 0);
  const font::strike& s = strike_of(0, 20);
  for (const char* ch : {"A", "g", "j", "f", "@", "%", "\xE6\xB5\x8B", "\xE9\x80\x9A"}) {
    SCOPED_TRACE(ch);
    const uint32_t cp = decode(ch)[0];
    FT_Face face = FT_Get_Char_Index(latin, cp) ? latin : cjk;
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 20), 0);
    ASSERT_EQ(FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int ox = 16, oy = 8;
    const int box_x1 = ox + kivo_font_width_text(ch, 20), box_y1 = oy + s.line;
    Canvas c(64, 48);
    c.text(ox, oy, ch);
    const int gx = ox + face->glyph->bitmap_left, gy = oy + s.ascent - face->glyph->bitmap_top;
    int worst = 0, inked = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        int cov = 0;
        const bool in_box = x >= ox && x < box_x1 && y >= oy && y < box_y1;
        if (in_box && x >= gx && x < gx + (int)bm.width && y >= gy && y < gy + (int)bm.rows)
          cov = bm.buffer[(y - gy) * bm.pitch + (x - gx)];
        const int want_g = (cov * 63 + 127) / 255, want_r = (cov * 31 + 127) / 255;
        const int got_g = (c.at(x, y) >> 5) & 63, got_r = c.at(x, y) >> 11;
        worst = std::max({worst, std::abs(got_g - want_g), std::abs(got_r - want_r)});
        inked += cov > 0;
      }
    EXPECT_LE(worst, 1);
    EXPECT_GT(inked, 10);
  }
  FT_Done_Face(latin);
  FT_Done_Face(cjk);
  FT_Done_FreeType(lib);
}

TEST_F(FontEngine, BlendsCoverageIntoTheBackground) {
  // Half coverage of blue over red lands halfway in each channel.
  Canvas c(64, 48);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) c.at(x, y) = 0xF800;
  kivo_font_drawtext(c.fb(), 4, 4, "\xE6\xB5\x8B", 0x001F, 20);
  bool saw_partial = false;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const int r = c.at(x, y) >> 11, g = (c.at(x, y) >> 5) & 63, b = c.at(x, y) & 31;
      EXPECT_EQ(g, 0);
      EXPECT_NEAR(r + b, 31, 1) << x << "," << y;  // coverage a: r = 31(1-a), b = 31a
      saw_partial |= r > 2 && b > 2;
    }
  EXPECT_TRUE(saw_partial);
}

TEST_F(FontEngine, InvalidBytesDrawReplacementAndMissingCharactersTheBox) {
  Canvas a(200, 40), b(200, 40);
  a.text(0, 0,
         "x\xFF"
         "y");
  b.text(0, 0, "x\xEF\xBF\xBDy");  // U+FFFD itself
  EXPECT_EQ(a.px, b.px);
  EXPECT_GT(a.ink(adv('x'), 0, adv('x') + adv(0xFFFD), 40), 20);

  // Two characters no font has draw the same box, and it is not blank.
  a.clear();
  b.clear();
  a.text(0, 0, "\xE0\xB8\x81");      // U+0E01
  b.text(0, 0, "\xF0\x9F\x98\x80");  // U+1F600
  EXPECT_EQ(a.px, b.px);
  EXPECT_GT(a.ink(), 20);
  EXPECT_EQ(a.ink(12, 0, 200, 40), 0);  // within its 12 px advance

  // A sequence cut short by the end of an exact-size buffer.
  const char cut[] = {'x', '\xE6', '\xB5', 0};
  std::unique_ptr<char[]> buf(new char[sizeof cut]);
  std::memcpy(buf.get(), cut, sizeof cut);
  a.clear();
  a.text(0, 0, buf.get());
  EXPECT_EQ(kivo_font_width_text(buf.get(), 20), adv('x') + adv(0xFFFD));
  EXPECT_GT(a.ink(adv('x'), 0, 200, 40), 20);
  EXPECT_TRUE(a.guards_intact());
}

TEST_F(FontEngine, InkStaysInsideTheTextBox) {
  // 'j' reaches left of its pen and 'f' past its advance; the SDK marks only
  // (x, y, width, line height) dirty, so nothing may land outside it.
  Canvas c(120, 60);
  const int w = kivo_font_width_text("jWf", 20), h = kivo_font_line_height(20);
  c.text(30, 10, "jWf");
  EXPECT_GT(c.ink(), 50);
  EXPECT_EQ(c.ink() - c.ink(30, 10, 30 + w, 10 + h), 0);
}

TEST_F(FontEngine, ClipsAtTheSurfaceEdges) {
  // The same text drawn whole on a large surface, then at and past every
  // edge of a small one: what shows is the matching part of the whole one,
  // and nothing is written outside the surface. A short string and one long
  // enough to be kept drawn whole.
  for (const char* text : {"jW\xE6\xB5\x8B", "jWmy\xE6\xB5\x8B"}) {
    SCOPED_TRACE(text);
    const int tw = kivo_font_width_text(text, 20), th = kivo_font_line_height(20);
    Canvas whole(tw + 10, th + 10);
    whole.text(0, 0, text);
    std::vector<uint16_t> ref;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) ref.push_back(whole.at(x, y));

    Canvas c(40, 30);
    const int pos[][2] = {{-7, -9},          {-tw + 3, 5}, {30, 20},     {39, 29},
                          {5, -th + 2},      {40, 0},      {0, 30},      {INT_MIN, 0},
                          {0, INT_MIN},      {INT_MAX, 0}, {0, INT_MAX}, {INT_MAX - 2, INT_MAX - 2},
                          {INT_MIN, INT_MIN}};
    for (const auto& p : pos) {
      SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
      c.clear();
      c.text(p[0], p[1], text);
      ASSERT_TRUE(c.guards_intact());
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          const int64_t rx = (int64_t)x - p[0], ry = (int64_t)y - p[1];
          const uint16_t want = rx >= 0 && rx < tw && ry >= 0 && ry < th ? ref[ry * tw + rx] : 0;
          ASSERT_EQ(c.at(x, y), want) << x << "," << y;
        }
    }
  }
}

TEST_F(FontEngine, ClippedAndRepeatedDrawsMatchTheWholeDraw) {
  // Strings short enough to keep laid out and one too long for that, with a
  // glyph reaching left of its pen ('j') and a missing-glyph box: drawn
  // again through a clip window, each shows inside it exactly the whole
  // draw's pixels (every row width of the blend, at every offset) and
  // nothing outside it.
  const std::string long_text(70, 'W');
  for (const char* text : {"jWf g\xE0\xB8\x81jy", "Living room 21.5 degrees", long_text.c_str()}) {
    SCOPED_TRACE(text);
    const int tw = kivo_font_width_text(text, 20), th = kivo_font_line_height(20);
    Canvas once(tw + 8, th), c(tw + 8, th);
    once.text(4, 0, text);
    c.text(4, 0, text);
    ASSERT_EQ(c.px, once.px);
    for (int x0 = 0; x0 < tw + 8; x0 += 3)
      for (int cw : {1, 5, 9, 17, 40}) {
        c.clear();
        kivo_font_set_clip(x0, 0, x0 + cw, th);
        c.text(4, 0, text);
        kivo_font_set_clip(0, 0, c.w, c.h);
        for (int y = 0; y < th; ++y)
          for (int x = 0; x < c.w; ++x) {
            const uint16_t want = x >= x0 && x < x0 + cw ? once.at(x, y) : 0;
            ASSERT_EQ(c.at(x, y), want) << x0 << "+" << cw << " at " << x << "," << y;
          }
      }
  }
  // The same bytes changed in place are drawn and measured as they are now.
  char buf[] = "slider = 12";
  Canvas a(200, 40), b(200, 40);
  a.text(0, 0, buf);
  std::memcpy(buf, "Ranger = 79", sizeof buf);
  a.clear();
  a.text(0, 0, buf);
  b.text(0, 0, "Ranger = 79");
  EXPECT_EQ(a.px, b.px);
  EXPECT_EQ(kivo_font_width_text(buf, 20), kivo_font_width_text("Ranger = 79", 20));
}

TEST_F(FontEngine, GlyphsBlendExactlyOverAnyBackground) {
  // Each glyph in turn blends (d (255 - a) + s a) / 255 per channel, rounded,
  // at the surface's own precision into what lies under it, inside the text
  // box: over a plain colour (drawn twice, so the second draw finds what was
  // kept), a gradient, and the plain colour with a few pixels or half a row changed, for
  // single glyphs and a string whose 'j' reaches back over the glyph before.
  const font::strike& st = strike_of(0, 20);
  const font::font* f = font::loaded().fonts[0];
  ASSERT_NE(f, nullptr);
  const uint16_t ink = 0x3A6F;
  auto div255 = [](int v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
  auto blend = [&](uint16_t d, int a) {
    const int r = div255((d >> 11) * (255 - a) + (ink >> 11) * a);
    const int g = div255(((d >> 5) & 63) * (255 - a) + ((ink >> 5) & 63) * a);
    const int b = div255((d & 31) * (255 - a) + (ink & 31) * a);
    return (uint16_t)(r << 11 | g << 5 | b);
  };
  struct Case {
    const char* name;
    uint16_t (*bg)(int x, int y);
  } cases[] = {
      {"plain", [](int, int) -> uint16_t { return 0x8410; }},
      {"plain again", [](int, int) -> uint16_t { return 0x8410; }},
      {"gradient", [](int x, int y) -> uint16_t { return (uint16_t)(x * 37 + y * 2113); }},
      {"plain with changes",
       [](int x, int y) -> uint16_t { return (x + y) % 7 == 0 ? 0x8411 : 0x8410; }},
      // Plain down to a row, and in it up to a column, not from there on.
      {"plain but half a row",
       [](int x, int y) -> uint16_t { return x >= 60 && y == 16 ? 0x8411 : 0x8410; }},
  };
  for (const char* text : {"W", "j", "m", "Wjmy", "Hello, jimmy", "Hi    jimmy"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << text << " over " << c.name);
      Canvas cv(160, 40), want(160, 40);
      for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) cv.at(x, y) = want.at(x, y) = c.bg(x, y);
      const int ox = 8, oy = 4;
      kivo_font_drawtext(cv.fb(), ox, oy, text, ink, 20);
      const int bx1 = ox + kivo_font_width_text(text, 20), by1 = oy + st.line;
      int pen = ox;
      for (uint32_t cp : decode(text)) {
        const font::glyph* g = font::find_glyph(st, cp);
        ASSERT_NE(g, nullptr);
        const int gx = pen + g->left, gy = oy + st.ascent - g->top;
        for (int y = std::max(gy, oy); y < std::min(gy + (int)g->h, by1); ++y)
          for (int x = std::max(gx, ox); x < std::min(gx + (int)g->w, bx1); ++x)
            want.at(x, y) = blend(want.at(x, y),
                                  f->atlas[(size_t)(g->y + y - gy) * f->atlas_w + g->x + x - gx]);
        pen += g->adv;
      }
      for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) ASSERT_EQ(cv.at(x, y), want.at(x, y)) << x << "," << y;
    }
  }
}

TEST_F(FontEngine, TenThousandCharacters) {
  std::string mixed, invalid(10000, '\x80');
  for (int i = 0; i < 5000; ++i)
    mixed +=
        "\xE6\xB5\x8B"
        "a";
  EXPECT_EQ(kivo_font_width_text(mixed.c_str(), 20), 5000 * (adv(0x6D4B) + adv('a')));
  EXPECT_EQ(kivo_font_width_text(invalid.c_str(), 20), 10000 * adv(0xFFFD));
  Canvas c(480, 40);
  c.text(-1000, 0, mixed.c_str());
  c.text(0, 0, invalid.c_str());
  EXPECT_TRUE(c.guards_intact());
  EXPECT_GT(c.ink(470, 0, 480, 40), 0);  // drawn out to the right edge
}

TEST_F(FontEngine, HelloChineseStringsHaveEveryGlyphAndDrawIt) {
  // Every non-ASCII string literal of hello's notification presets.
  const std::string src = kivo_test::read_file(KIVO_TEST_APP_DIR "/notify.cpp");
  std::vector<std::string> strings;
  for (size_t i = src.find('"'); i != std::string::npos; i = src.find('"', i + 1)) {
    const size_t j = src.find('"', i + 1);
    if (j == std::string::npos) break;
    const std::string s = src.substr(i + 1, j - i - 1);
    for (char ch : s)
      if ((unsigned char)ch >= 0x80) {
        strings.push_back(s);
        break;
      }
    i = j;
  }
  ASSERT_GE(strings.size(), 12u);
  const font::strike& st = strike_of(0, 20);
  for (const std::string& s : strings) {
    SCOPED_TRACE(s);
    Canvas c(480, 40);
    c.text(0, 0, s.c_str());
    int pen = 0;
    for (uint32_t cp : decode(s)) {
      const font::glyph* g = font::find_glyph(st, cp);
      ASSERT_NE(g, nullptr) << std::hex << cp;
      if (cp >= 0x4E00 && cp <= 0x9FFF && pen + g->adv <= c.w) {
        EXPECT_GT(c.ink(pen, 0, pen + g->adv, 40), 8) << std::hex << cp << " is blank";
      }
      pen += g->adv;
    }
  }
}

// ---- multi-font classes and tiers --------------------------------------------------------

TEST_F(FontEngine, ClassFontsFallBackToTheMainFont) {
  const kivo_font_class_t none = {nullptr, nullptr};
  const kivo_font_class_t mono = {kMonoPng.c_str(), kMonoIdx.c_str()};
  const int main_digit = adv('0'), main_a = adv('A');
  int count = -1, capped = -1;

  // Digits from the monospaced pair; its missing letters from the main font.
  kivo_font_class_t cls[6] = {none, none, mono, mono, none, none};
  ASSERT_EQ(kivo_font_config_multifont(1, kPng.c_str(), kIdx.c_str(), cls, &count, &capped), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(capped, 0);
  const int mono_digit = kivo_font_width_text("0", 20);
  EXPECT_NE(mono_digit, main_digit);
  EXPECT_EQ(kivo_font_width_text("0A", 20), mono_digit + main_a);
  Canvas c(100, 40);
  c.text(0, 0, "A");
  EXPECT_GT(c.ink(), 20);

  // Off: one font, the classes ignored.
  ASSERT_EQ(kivo_font_config_multifont(0, nullptr, nullptr, cls, &count, &capped), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(kivo_font_width_text("0", 20), main_digit);

  // The main pair named for a class is not a second font.
  const kivo_font_class_t main_pair = {kPng.c_str(), kIdx.c_str()};
  kivo_font_class_t same[6] = {main_pair, none, none, none, none, none};
  ASSERT_EQ(kivo_font_config_multifont(1, nullptr, nullptr, same, &count, &capped), 0);
  EXPECT_EQ(count, 1);

  // A class font that cannot load: failure, and single-font drawing.
  const kivo_font_class_t gone = {"/nonexistent/a.png", "/nonexistent/a.idx"};
  kivo_font_class_t bad[6] = {none, none, mono, gone, none, none};
  EXPECT_EQ(kivo_font_config_multifont(1, nullptr, nullptr, bad, &count, &capped), -1);
  EXPECT_EQ(kivo_font_width_text("0", 20), main_digit);
}

TEST_F(FontEngine, MoreThanFourDistinctFontsAreCapped) {
  kivo_test::TempDir d;
  std::vector<std::string> paths;
  kivo_font_class_t cls[6];
  for (int i = 0; i < 6; ++i) {
    paths.push_back(d.file("m" + std::to_string(i) + ".png"));
    paths.push_back(d.file("m" + std::to_string(i) + ".idx"));
    ASSERT_TRUE(kivo_test::write_file(paths[2 * i], kivo_test::read_file(kMonoPng)));
    ASSERT_TRUE(kivo_test::write_file(paths[2 * i + 1], kivo_test::read_file(kMonoIdx)));
  }
  for (int i = 0; i < 6; ++i) cls[i] = {paths[2 * i].c_str(), paths[2 * i + 1].c_str()};
  int count = 0, capped = 0;
  ASSERT_EQ(kivo_font_config_multifont(1, nullptr, nullptr, cls, &count, &capped), 0);
  EXPECT_EQ(capped, 1);
  EXPECT_EQ(count, 4);
  // Classes 0..2 got fonts of their own (digits among them); 3.. the main one.
  EXPECT_NE(kivo_font_width_text("0", 20), adv('0'));
  EXPECT_EQ(kivo_font_width_text("%", 20), adv('%'));
}

TEST_F(FontEngine, TiersSelectLargerStrikesAndKeepTheOldOneOnFailure) {
  const kivo_font_class_t none = {nullptr, nullptr};
  const kivo_font_class_t mono = {kMonoPng.c_str(), kMonoIdx.c_str()};
  kivo_font_class_t cls[6] = {none, none, mono, none, none, none};
  int count = 0, capped = 0;
  ASSERT_EQ(kivo_font_config_multifont(1, nullptr, nullptr, cls, &count, &capped), 0);

  EXPECT_EQ(kivo_font_reload_tier(3, kPng.c_str(), kIdx.c_str()), -1);
  EXPECT_EQ(kivo_font_reload_tier(1, kMonoPng.c_str(), kMonoIdx.c_str()), -1);  // tier 0 only
  EXPECT_EQ(kivo_font_line_height(20), strike_of(0, 20).line);

  testing::internal::CaptureStderr();
  ASSERT_EQ(kivo_font_reload_tier(1, kPng.c_str(), kIdx.c_str()), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GT(strike_of(1, 20).line, strike_of(0, 20).line);
  EXPECT_EQ(kivo_font_line_height(20), strike_of(1, 20).line);
  EXPECT_EQ(kivo_font_width_text("Hi", 20), adv('H', 1) + adv('i', 1));
  // The digits' font has no tier 1: digits come from the main font now.
  EXPECT_NE(err.find("has no tier 1"), std::string::npos) << err;
  EXPECT_EQ(kivo_font_width_text("0", 20), adv('0', 1));
}

// ---- the SDK on the engine -----------------------------------------------------------------

TEST(FontEngineSdk, TextCallsDrawAndMeasureThroughTheEngine) {
  kivo_test::use_no_framebuffer();
  kivo_font_reload_tier(0, kPng.c_str(), kIdx.c_str());  // the SDK's own tier, 0
  kivo_font_unload();
  setenv("KIVO_FONT_PNG", kPng.c_str(), 1);
  setenv("KIVO_FONT_IDX", kIdx.c_str(), 1);
  const kivo_ui_size_t size = {480, 720};
  ASSERT_EQ(kivo_ui_init(&size), 0);
  ASSERT_EQ(kivo_gfx_mfont_ready(), 1);
  EXPECT_EQ(kivo_ui_text_width("Hello", 20), adv('H') + adv('e') + 2 * adv('l') + adv('o'));
  EXPECT_EQ(kivo_ui_text_height(28), strike_of(0, 28).line);
  kivo_ui_fill_rect(0, 0, 480, 720, 0x000000);
  kivo_ui_text(10, 10, "\xE6\xB5\x8B\xE8\xAF\x95", 20, 0xFFFFFF);  // 测试
  int lit = 0;
  for (int y = 10; y < 10 + kivo_ui_text_height(20); ++y)
    for (int x = 10; x < 10 + kivo_ui_text_width("\xE6\xB5\x8B\xE8\xAF\x95", 20); ++x)
      lit += kivo_test::pixel(x, y) != 0;
  EXPECT_GT(lit, 40);
  EXPECT_EQ(kivo_font_set_tier(2), 2);
  EXPECT_EQ(kivo_ui_text_height(20), strike_of(2, 20).line);
  EXPECT_EQ(kivo_font_set_tier(0), 0);
  kivo_ui_shutdown();
  EXPECT_EQ(kivo_gfx_mfont_ready(), 0);

  // The engine starts on the tier the SDK reads from the environment (a
  // number past 32 bits is held at the top, not wrapped to 1).
  setenv("KIVO_FONT_TIER", "4294967297", 1);
  ASSERT_EQ(kivo_ui_init(&size), 0);
  EXPECT_EQ(kivo_font_tier(), 2);
  EXPECT_EQ(kivo_ui_text_height(20), strike_of(2, 20).line);
  unsetenv("KIVO_FONT_TIER");
  EXPECT_EQ(kivo_font_set_tier(0), 0);
  EXPECT_EQ(kivo_ui_text_height(20), strike_of(0, 20).line);
  kivo_ui_shutdown();
  unsetenv("KIVO_FONT_PNG");
  unsetenv("KIVO_FONT_IDX");
}

TEST(FontEngineSdk, ABrokenFontLeavesTheBuiltInFont) {
  // Nothing at the card's, the system image's and the default fonts' paths.
  KIVO_REQUIRE_SANDBOX({"/usr/data", "/usr/share/vuzovu", "/usr/share/fonts"});
  kivo_test::use_no_framebuffer();
  kivo_test::TempDir d;
  const std::string idx = kivo_test::read_file(kIdx);
  ASSERT_TRUE(kivo_test::write_file(d.file("font.idx"), idx.substr(0, idx.size() - 5)));
  setenv("KIVO_FONT_PNG", kPng.c_str(), 1);
  setenv("KIVO_FONT_IDX", d.file("font.idx").c_str(), 1);
  const kivo_ui_size_t size = {480, 720};
  testing::internal::CaptureStderr();
  ASSERT_EQ(kivo_ui_init(&size), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("font: " + d.file("font.idx")), std::string::npos) << err;
  EXPECT_EQ(kivo_gfx_mfont_ready(), 0);
  EXPECT_EQ(kivo_ui_text_width("Hello", 20), 5 * 12);  // the built-in font's cells
  EXPECT_EQ(kivo_ui_text_height(20), 14);
  kivo_ui_shutdown();
  unsetenv("KIVO_FONT_PNG");
  unsetenv("KIVO_FONT_IDX");
}

}  // namespace
