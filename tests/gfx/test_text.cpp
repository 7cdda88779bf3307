// Text drawing and measuring: the built-in 5 x 7 font, alignment, measuring
// with and without the font engine, font search order, tiers and the
// multi-font class configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "gfx/internal.h"
#include "platform/fb.h"

using namespace kivo;

// ---- a scriptable engine behind the host stubs -------------------------------

namespace {

// The tests draw and measure text through the public kivo_ui calls, then compare back-buffer
// pixels, dirty rectangles and recorded engine calls with worked values. Calls to the wrapped
// font-engine functions land in the __wrap_ functions, which note their arguments in the shared
// g_eng and answer from its settings or pass the call on to the __real_ function. The fixture
// resets that script and the environment before each test. A test that scripts font loading, the
// environment or the display for init must do so before calling init(), because the font search
// runs there.
struct engine_script {
  std::string load_ok_png;  // kivo_font_load succeeds for this image path
  int reload_ok = 0;        // kivo_font_reload_tier succeeds
  int config_result = -1;
  int config_count = 0, config_capped = 0;
  std::vector<std::string> loads;    // "png|idx" per call
  std::vector<std::string> reloads;  // "tier|png|idx" per call
  int config_calls = 0, config_enabled = -1;
  std::string config_png, config_idx;
  std::string classes[6][2];
  std::vector<std::string> draws32;  // "x|y|text|colour|size" per 32 bpp draw
};
engine_script g_eng;

// Building a std::string from a null pointer is undefined, so null gets a visible marker. This
// also keeps a null path distinct from an empty one in the recorded calls.
std::string str(const char* s) { return s ? s : "(null)"; }

}  // namespace

extern "C" {
int __real_kivo_font_load(const char* png, const char* idx);
// The call is recorded before the outcome is decided, so failed attempts show up in the search
// order too. Only the image path is matched, not the index. The emptiness check stops an unset
// script from accepting an empty path.
int __wrap_kivo_font_load(const char* png, const char* idx) {
  g_eng.loads.push_back(str(png) + "|" + str(idx));
  if (!g_eng.load_ok_png.empty() && g_eng.load_ok_png == str(png)) return 0;
  return __real_kivo_font_load(png, idx);
}
int __real_kivo_font_reload_tier(int tier, const char* png, const char* idx);
// With reload_ok set, every tier and pair is accepted; otherwise the host stub decides.
int __wrap_kivo_font_reload_tier(int tier, const char* png, const char* idx) {
  g_eng.reloads.push_back(std::to_string(tier) + "|" + str(png) + "|" + str(idx));
  if (g_eng.reload_ok) return 0;
  return __real_kivo_font_reload_tier(tier, png, idx);
}
// Unlike the other wrappers this one never reaches a __real_ function: the script alone answers,
// and its default of -1 means refusal. It reads six class entries and writes both outputs
// unconditionally, so the caller must pass a full array and valid pointers.
int __wrap_kivo_font_config_multifont(int enabled, const char* png, const char* idx,
                                      const kivo_font_class_t* classes, int* count, int* capped) {
  ++g_eng.config_calls;
  g_eng.config_enabled = enabled;
  g_eng.config_png = str(png);
  g_eng.config_idx = str(idx);
  for (int i = 0; i < 6; ++i) {
    g_eng.classes[i][0] = str(classes[i].png);
    g_eng.classes[i][1] = str(classes[i].idx);
  }
  *count = g_eng.config_count;
  *capped = g_eng.config_capped;
  return g_eng.config_result;
}
int __real_kivo_font_drawtext32_w(uint8_t* fb, int x, int y, const char* text, uint32_t rgb, int size,
                                  int* line_h);
int __wrap_kivo_font_drawtext32_w(uint8_t* fb, int x, int y, const char* text, uint32_t rgb, int size,
                                  int* line_h) {
  // %06X pads to six digits but does not cut longer values: 0xFF123456 would be recorded as
  // FF123456. A top byte left in the colour is therefore visible to the test. Eight digits and the
  // terminator fit in the buffer.
  char c[16];
  std::snprintf(c, sizeof c, "%06X", (unsigned)rgb);
  g_eng.draws32.push_back(std::to_string(x) + "|" + std::to_string(y) + "|" + str(text) + "|" + c + "|" +
                          std::to_string(size));
  return __real_kivo_font_drawtext32_w(fb, x, y, text, rgb, size, line_h);
}
}

namespace {

constexpr uint32_t kInk = 0xFFFFFF;

// Cleared before each test, so neither the caller's shell nor a setenv in an earlier test can
// change which fonts are tried. Any further variable a test sets here needs an entry, since
// TearDown does not unset them.
const char* const kFontEnv[] = {
    "KIVO_FONT_PNG",           "KIVO_FONT_IDX",         "KIVO_FONT_TIER",
    "KIVO_MULTI_FONT",         "KIVO_FONT_CLS_CJK_PNG", "KIVO_FONT_CLS_CJK_IDX",
    "KIVO_FONT_CLS_NUM_PNG",   "KIVO_FONT_CLS_NUM_IDX", "KIVO_FONT_CLS_LATIN_PNG",
    "KIVO_FONT_CLS_LATIN_IDX", "KIVO_FULLSCREEN",       "KIVO_UI_DUMP",
};

class Text : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* v : kFontEnv) unsetenv(v);
    g_eng = engine_script{};
  }
  // Runs after every test, including those that never called init() or have already shut down, so
  // shutdown has to tolerate both. It happens while the test's own display table is still
  // selected.
  void TearDown() override {
    kivo_ui_shutdown();
    kivo_test::use_display(nullptr);
  }
  // The dirty state is reset after the clear, so later checks see only what the test itself draws.
  // A failed ASSERT here leaves this helper only, not the calling test.
  void init() {
    kivo_ui_size_t sz = {480, 720};
    ASSERT_EQ(kivo_ui_init(&sz), 0);
    kivo_ui_clear(0);
    kivo_gfx_dirty_reset();
  }
  // Snapshot of the back buffer for whole-surface comparisons.
  std::vector<uint8_t> frame() const {
    // Copies pitch times height bytes, so the snapshot stays unchanged while later draws alter the
    // buffer. It needs a prior init(), as the back buffer is null before that.
    const uint8_t* b = kivo_ui_back_buf();
    return std::vector<uint8_t>(b, b + (size_t)kivo_ui_back_buf_pitch() * kivo_ui_height());
  }
};

// Expected ink of glyph rows (bit 4 leftmost) drawn at (x, y) with scale s.
void expect_glyph(const uint8_t rows[7], int x, int y, int s) {
  // Covers the whole 6 x 7 cell, so the blank sixth column that separates letters is checked as
  // well as the ink.
  for (int r = 0; r < 7 * s; ++r)
    for (int c = 0; c < 6 * s; ++c) {
      // Maps a screen pixel back to its font column. Row 0x0E is 01110, so columns 1 to 3 are ink;
      // at scale 2 these are cell pixels 2 to 7.
      const int col = c / s;
      const bool ink = col < 5 && (rows[r / s] & (0x10 >> col));
      ASSERT_EQ(kivo_test::pixel(x + c, y + r), ink ? kivo_test::stored(kInk) : 0u)
          << "at cell pixel (" << c << ", " << r << ") scale " << s;
    }
}

TEST_F(Text, BuiltinGlyphPixelsAtScaleOneAndTwo) {
  init();
  const uint8_t kA[7] = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
  const uint8_t k4[7] = {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02};
  kivo_ui_text(10, 20, "a", 12, kInk);  // lower case draws as upper case
  expect_glyph(kA, 10, 20, 1);
  kivo_ui_text(100, 200, "4", 16, kInk);
  expect_glyph(k4, 100, 200, 2);
}

TEST_F(Text, BuiltinGlyphsClipAtEveryEdge) {
  init();
  const uint8_t kW[7] = {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11};  // three runs in a row
  struct at {
    int x, y, size;
  };
  // The starts cut the glyph at each edge and at two corners. At scale 2, x = -7, x = 471, y = -9
  // and y = 709 fall inside a doubled font pixel: from 471, column 4 covers 479 and 480, so one
  // half is drawn and the other clipped.
  for (const at& a :
       {at{-3, 5, 12}, at{-7, 5, 20}, at{476, 5, 12}, at{471, 300, 20}, at{10, -4, 12}, at{10, -9, 20},
        at{10, 716, 12}, at{10, 709, 20}, at{-2, -3, 20}, at{475, 714, 20}}) {
    kivo_ui_clear(0);
    kivo_ui_text(a.x, a.y, "W", a.size, kInk);
    const int s = a.size < 16 ? 1 : 2;
    // Looks two pixels beyond the cell on each side, within the surface, to catch ink that spills
    // past the glyph.
    for (int y = std::max(a.y - 2, 0); y < std::min(a.y + 7 * s + 2, 720); ++y)
      for (int x = std::max(a.x - 2, 0); x < std::min(a.x + 6 * s + 2, 480); ++x) {
        const int c = (x - a.x) / s, r = (y - a.y) / s;
        // Division truncates towards zero, so at scale 2 a pixel one left of the glyph also gives
        // column 0; the x and y comparisons rule it out. They come first so that no negative shift
        // or row index is evaluated.
        const bool ink = x >= a.x && y >= a.y && c < 5 && r < 7 && (kW[r] & (0x10 >> c));
        ASSERT_EQ(kivo_test::pixel(x, y), ink ? kivo_test::stored(kInk) : 0u)
            << "pixel " << x << "," << y << " of W at " << a.x << "," << a.y << " size " << a.size;
      }
  }
}

TEST_F(Text, ThreeGlyphsAtScaleTwoAndTheirDirtyRectangle) {
  init();
  kivo_ui_text(0, 0, "a-b", 20, kInk);
  const uint8_t kA[7] = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
  const uint8_t kDash[7] = {0, 0, 0, 0x1F, 0, 0, 0};
  const uint8_t kB[7] = {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E};
  expect_glyph(kA, 0, 0, 2);
  expect_glyph(kDash, 12, 0, 2);
  expect_glyph(kB, 24, 0, 2);
  // Three cells of 6 columns at scale 2 give 36 pixels, including the blank column after the last
  // letter; 7 rows give 14.
  const gfx::dirty_view d = gfx::dirty_state();
  ASSERT_EQ(d.n, 1);
  EXPECT_EQ(d.rects[0].x, 0);
  EXPECT_EQ(d.rects[0].y, 0);
  EXPECT_EQ(d.rects[0].w, 36);
  EXPECT_EQ(d.rects[0].h, 14);
}

TEST_F(Text, UnknownBytesDrawAsFullWidthBlanks) {
  init();
  const std::vector<uint8_t> blank = frame();
  kivo_ui_text(50, 50, ": %/\xC3\xA9", 20, kInk);
  EXPECT_EQ(frame(), blank);
  // The colon has no glyph but still advances a full cell: 5 x 6 x 2 = 60.
  EXPECT_EQ(kivo_ui_text_width("12:30", 20), 60);
}

TEST_F(Text, NullTextDrawsMarksAndMeasuresNothing) {
  init();
  kivo_ui_text(0, 0, nullptr, 20, kInk);
  kivo_ui_text_right(100, 0, nullptr, 20, kInk);
  kivo_ui_text_center(100, 0, nullptr, 20, kInk);
  EXPECT_EQ(gfx::dirty_state().n, 0);
  EXPECT_EQ(gfx::dirty_state().full, 0);
  EXPECT_EQ(kivo_ui_text_width(nullptr, 20), 0);
}

TEST_F(Text, NothingIsDrawnBeforeInit) {
  kivo_ui_text(0, 0, "A", 20, kInk);  // must not touch a missing buffer
  EXPECT_EQ(kivo_ui_back_buf(), nullptr);
  // Measuring needs no surface, so it works before init: 5 x 12 = 60.
  EXPECT_EQ(kivo_ui_text_width("hello", 20), 60);
}

// Right alignment starts at x minus the width, centring at x minus half of it. HELLO at 240 starts
// at 240 - 60 = 180 or 240 - 30 = 210. The expected frame comes from plain left-aligned drawing at
// that start.
TEST_F(Text, RightAndCentreStartWhereTheWidthSays) {
  init();
  struct {
    const char* text;
    int size, x, start_right, start_center;
  } cases[] = {
      {"HELLO", 20, 240, 180, 210},  // 60 px wide
      {"ABC", 12, 100, 82, 91},      // 18 px wide: 100 - 9
      {"W", 20, 5, -7, -1},          // 12 px wide, partly off the left edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    kivo_ui_clear(0);
    kivo_ui_text(c.start_right, 300, c.text, c.size, kInk);
    const std::vector<uint8_t> want_right = frame();
    kivo_ui_clear(0);
    kivo_ui_text_right(c.x, 300, c.text, c.size, kInk);
    EXPECT_EQ(frame(), want_right);

    kivo_ui_clear(0);
    kivo_ui_text(c.start_center, 300, c.text, c.size, kInk);
    const std::vector<uint8_t> want_center = frame();
    kivo_ui_clear(0);
    kivo_ui_text_center(c.x, 300, c.text, c.size, kInk);
    EXPECT_EQ(frame(), want_center);
  }
}

TEST_F(Text, TextFarOffTheSurfaceIsClippedAway) {
  init();
  const std::vector<uint8_t> blank = frame();
  // Starts and pen positions at the ends of the int range must clip, not
  // wrap (the sanitizer build also checks that no int overflows).
  struct {
    // op selects the call: 0 left, 1 right, 2 centred. The string is 11 x 12 = 132 pixels wide, so
    // from INT32_MAX - 5 the second pen position would pass the int range, and right-aligning at
    // INT32_MIN + 5 would put the start below it.
    int op, x, y;
  } cases[] = {
      {0, INT32_MAX - 5, 10},    {0, INT32_MAX, 10},     {0, 10, INT32_MAX - 3},
      {0, INT32_MIN, 10},        {0, 10, INT32_MIN},     {1, INT32_MIN + 5, 10},
      {1, INT32_MIN, INT32_MIN}, {2, INT32_MIN + 5, 10}, {2, INT32_MAX, INT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " at " << c.x << ", " << c.y);
    if (c.op == 0) kivo_ui_text(c.x, c.y, "HELLO WORLD", 20, kInk);
    if (c.op == 1) kivo_ui_text_right(c.x, c.y, "HELLO WORLD", 20, kInk);
    if (c.op == 2) kivo_ui_text_center(c.x, c.y, "HELLO WORLD", 20, kInk);
    EXPECT_EQ(frame(), blank);
    EXPECT_EQ(gfx::dirty_state().n, 0);
  }
  // Glyphs wholly outside are skipped; the visible ones are drawn as usual.
  kivo_ui_text(-4, 100, "IJKLMNOPQRST", 20, kInk);
  kivo_ui_text(470, 200, "A", 20, kInk);
  const std::vector<uint8_t> want = frame();
  kivo_ui_clear(0);
  kivo_ui_text(-100, 100, "ABCDEFGHIJKLMNOPQRST", 20, kInk);
  kivo_ui_text(470, 200, "ABCDEF", 20, kInk);
  EXPECT_EQ(frame(), want);
}

TEST_F(Text, MeasuresWithoutTheEngine) {
  init();
  ASSERT_EQ(kivo_gfx_mfont_ready(), 0);  // the host stubs never load
  EXPECT_EQ(kivo_ui_text_width("hello", 20), 60);
  EXPECT_EQ(kivo_ui_text_height(20), 14);
  EXPECT_EQ(kivo_ui_text_width("hello", 12), 30);
  EXPECT_EQ(kivo_ui_text_height(12), 7);
  // Scale switches from 1 to 2 between sizes 15 and 16; it does not grow smoothly with the size.
  EXPECT_EQ(kivo_ui_text_height(15), 7);
  EXPECT_EQ(kivo_ui_text_height(16), 14);
}

TEST_F(Text, FontSearchOrderAndEngineMeasuring) {
  setenv("KIVO_FONT_PNG", "/f/a.png", 1);
  setenv("KIVO_FONT_IDX", "/f/a.idx", 1);
  // Only the last place searched is accepted, so the environment pair and the card path are both
  // tried and refused first.
  g_eng.load_ok_png = "/usr/share/vuzovu/font/font.png";
  init();
  ASSERT_EQ(g_eng.loads.size(), 3u);
  EXPECT_EQ(g_eng.loads[0], "/f/a.png|/f/a.idx");
  EXPECT_EQ(g_eng.loads[1],
            "/usr/data/mnt/sd_0/VuzoVU/fonts/default/regular/font.png|"
            "/usr/data/mnt/sd_0/VuzoVU/fonts/default/regular/font.idx");
  EXPECT_EQ(g_eng.loads[2], "/usr/share/vuzovu/font/font.png|/usr/share/vuzovu/font/font.idx");
  ASSERT_EQ(kivo_gfx_mfont_ready(), 1);
  EXPECT_EQ(g_eng.config_calls, 1);  // multi-font configured once a font loaded
  // The stub engine measures 6 px a byte and 20 px a line at every size.
  EXPECT_EQ(kivo_ui_text_width("hello", 20), 30);
  EXPECT_EQ(kivo_ui_text_height(12), 20);
  // Drawing goes to the engine (the stub draws nothing) and marks its box.
  kivo_ui_text(10, 10, "hello", 20, kInk);
  EXPECT_EQ(kivo_test::pixel(12, 10), 0u);
  const gfx::dirty_view d = gfx::dirty_state();
  ASSERT_EQ(d.n, 1);
  EXPECT_EQ(d.rects[0].w, 30);
  EXPECT_EQ(d.rects[0].h, 20);
  kivo_ui_shutdown();
  EXPECT_EQ(kivo_gfx_mfont_ready(), 0);
}

// An empty index counts as unset, so the pair is dropped before the engine is asked and two
// attempts remain instead of three. Neither loads, and without a loaded font the multi-font setup
// is not called.
TEST_F(Text, HalfSetEnvironmentPairIsSkipped) {
  setenv("KIVO_FONT_PNG", "/f/a.png", 1);
  setenv("KIVO_FONT_IDX", "", 1);
  init();
  ASSERT_EQ(g_eng.loads.size(), 2u);
  EXPECT_EQ(g_eng.loads[0].substr(0, 18), "/usr/data/mnt/sd_0");
  EXPECT_EQ(kivo_gfx_mfont_ready(), 0);
  EXPECT_EQ(g_eng.config_calls, 0);
}

// A fake 32 bpp device.
std::vector<uint8_t> g_dev;
int fake_open(const char*) { return 99; }
// Rows are packed without padding: 480 pixels of 4 bytes give 1920 bytes a line.
int fake_query(int, platform::fb_screen* s) {
  s->xres = 480;
  s->yres = 720;
  s->bits_per_pixel = 32;
  s->line_length = 480 * 4;
  return 0;
}
// g_dev owns the mapped memory, so the pointer holds until the next map call resizes it;
// fake_unmap has nothing to free.
uint8_t* fake_map(int, size_t len) {
  g_dev.assign(len, 0);
  return g_dev.data();
}
void fake_unmap(uint8_t*, size_t) {}
int fake_vsync(int) { return 0; }
void fake_close(int) {}
// Filled by position, so the order must follow the members of fb_ops.
const platform::fb_ops kFake32 = {fake_open,  fake_query, fake_map,  fake_unmap,
                                  fake_vsync, fake_close, fake_vsync};

TEST_F(Text, ThirtyTwoBppDrawsThroughTheEngineWhereItMeasures) {
  kivo_test::use_display(&kFake32);
  g_eng.load_ok_png = "/usr/share/vuzovu/font/font.png";
  init();
  ASSERT_EQ(kivo_ui_back_buf_bpp(), 32);
  ASSERT_EQ(kivo_gfx_mfont_ready(), 1);
  // Engine width of "AB" is 12, so the right-aligned text starts at 88; the
  // colour goes over as 0xRRGGBB, its top byte dropped.
  const std::vector<uint8_t> before = frame();
  kivo_ui_text_right(100, 50, "AB", 20, 0xFF123456);
  ASSERT_EQ(g_eng.draws32.size(), 1u);
  EXPECT_EQ(g_eng.draws32[0], "88|50|AB|123456|20");
  EXPECT_TRUE(frame() == before);  // the built-in font drew nothing
}

TEST_F(Text, TierFromEnvironmentIsClamped) {
  setenv("KIVO_FONT_TIER", "7", 1);
  init();
  EXPECT_EQ(kivo_font_tier(), 2);
  // No pair accepts a new tier with the stubs: the old one stays.
  EXPECT_EQ(kivo_font_set_tier(-3), 2);
  // With no environment pair set, the two built-in places are each asked once.
  ASSERT_EQ(g_eng.reloads.size(), 2u);
  EXPECT_EQ(g_eng.reloads[0].substr(0, 2), "0|");  // -3 requests tier 0
  EXPECT_EQ(kivo_font_tier(), 2);
  // The same tier again asks nobody.
  EXPECT_EQ(kivo_font_set_tier(9), 2);
  EXPECT_EQ(g_eng.reloads.size(), 2u);
}

TEST_F(Text, TierChangeKeptWhenAPairReloads) {
  EXPECT_EQ(kivo_font_set_tier(1), kivo_font_tier());  // stubs: unchanged
  g_eng.reload_ok = 1;
  setenv("KIVO_FONT_PNG", "/f/a.png", 1);
  setenv("KIVO_FONT_IDX", "/f/a.idx", 1);
  // Picks a tier other than the current one, since asking for the same tier never reaches the
  // engine.
  const int target = kivo_font_tier() == 1 ? 2 : 1;
  EXPECT_EQ(kivo_font_set_tier(target), target);
  EXPECT_EQ(kivo_font_tier(), target);
  ASSERT_FALSE(g_eng.reloads.empty());
  // The last entry is checked rather than the first, because the refused request at the top of the
  // test may already have recorded others.
  EXPECT_EQ(g_eng.reloads.back(), std::to_string(target) + "|/f/a.png|/f/a.idx");
}

// Calls the loader directly, without init(). A class is passed on only when both its paths are
// non-empty, while the main pair goes over as it is, with a null index here. The value 1yes still
// counts as enabled.
TEST_F(Text, MultiFontClassesFromEnvironment) {
  setenv("KIVO_MULTI_FONT", "1yes", 1);
  setenv("KIVO_FONT_PNG", "/f/a.png", 1);
  setenv("KIVO_FONT_CLS_NUM_PNG", "/f/n.png", 1);
  setenv("KIVO_FONT_CLS_NUM_IDX", "/f/n.idx", 1);
  setenv("KIVO_FONT_CLS_LATIN_PNG", "/f/l.png", 1);  // no index: class unset
  setenv("KIVO_FONT_CLS_CJK_PNG", "/f/c.png", 1);
  setenv("KIVO_FONT_CLS_CJK_IDX", "", 1);  // empty: class unset
  g_eng.config_result = 0;
  testing::internal::CaptureStderr();
  kivo_gfx_load_multifont();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_eng.config_enabled, 1);
  EXPECT_EQ(g_eng.config_png, "/f/a.png");
  EXPECT_EQ(g_eng.config_idx, "(null)");
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Slot 2 holds the number class, the one class with a complete pair.
    if (i == 2) {
      EXPECT_EQ(g_eng.classes[i][0], "/f/n.png");
      EXPECT_EQ(g_eng.classes[i][1], "/f/n.idx");
    } else {
      EXPECT_EQ(g_eng.classes[i][0], "(null)");
      EXPECT_EQ(g_eng.classes[i][1], "(null)");
    }
  }
  EXPECT_EQ(err.find("multi_font"), std::string::npos);  // configured, not capped
}

TEST_F(Text, MultiFontWarnings) {
  setenv("KIVO_MULTI_FONT", "0", 1);
  testing::internal::CaptureStderr();
  // The script still has its default result of -1. The engine is called even with multi-font off,
  // and receives enabled = 0.
  kivo_gfx_load_multifont();  // the engine refuses
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_eng.config_enabled, 0);
  EXPECT_NE(err.find("multi_font: config failed, single-font fallback"), std::string::npos);

  g_eng.config_result = 0;
  // The configuration now succeeds, yet the capped flag alone must still produce a warning.
  g_eng.config_capped = 1;
  g_eng.config_count = 5;
  testing::internal::CaptureStderr();
  kivo_gfx_load_multifont();
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("multi_font: >5 distinct fonts -> capped (more memory!)"), std::string::npos);
}

}  // namespace
