// Anti-aliased edges: off by default and off again leaves every pixel as the
// integer rules draw it; on, rounded rectangles, discs, rings, lines and arcs
// match cairo's anti-aliased fills and round-capped strokes of the same
// shapes within a few levels, inside and out exactly; the settings key turns
// the mode on at start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#ifdef KIVO_TEST_HAVE_CAIRO
#include <cairo.h>
#endif

#include "fake_fb.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "platform/host.h"
#include "platform/settings_file.h"

namespace {

constexpr int W = 240, H = 160;
constexpr uint32_t kBg = 0x204060, kInk = 0xF0C020;

class Aa : public ::testing::Test {
protected:
  void SetUp() override {
    kivo_test::use_host();
    fake_fb::install(W, H, 32);
    kivo_ui_size_t s{W, H};
    ASSERT_EQ(kivo_ui_init(&s), 0);
    ASSERT_EQ(kivo_ui_back_buf_bpp(), 32);
    kivo_ui_clear(kBg);
  }
  void TearDown() override {
    kivo_ui_set_antialias(0);
    kivo_ui_shutdown();
    kivo_test::use_display(nullptr);
  }
};

std::vector<uint8_t> frame() {
  const uint8_t* b = kivo_ui_back_buf();
  return std::vector<uint8_t>(b, b + (size_t)H * kivo_ui_back_buf_pitch());
}

struct Shape {
  const char* name;
  // 0: rounded rectangle, 1: disc, 2: 1-px rounded outline, 3: ring (w: thickness),
  // 4: line from (x, y) to (w, h) of width r, 5: arc about (x, y) of radius r,
  // thickness w, from start degrees by sweep
  int kind;
  int x, y, w, h, r, alpha;
  int start = 0, sweep = 0;
};
const Shape kShapes[] = {
    {"200x100 r12", 0, 20, 30, 200, 100, 12, 255},
    {"radius past half the height", 0, 30, 40, 150, 40, 30, 255},
    {"blended r20", 0, 10, 10, 120, 90, 20, 128},
    {"odd origin r7", 0, 13, 17, 61, 33, 7, 255},
    {"disc r40", 1, 120, 80, 0, 0, 40, 255},
    {"disc r3", 1, 50, 50, 0, 0, 3, 255},
    {"outline 150x80 r20", 2, 40, 40, 150, 80, 20, 255},
    {"outline 31x21 r12", 2, 100, 20, 31, 21, 12, 255},
    {"ring r45 t8", 3, 120, 80, 8, 0, 45, 255},
    {"ring r20 t3", 3, 60, 60, 3, 0, 20, 255},
    {"hairline, shallow", 4, 10, 20, 230, 31, 1, 255},
    {"hairline, steep", 4, 100, 5, 117, 150, 1, 255},
    {"line width 6, diagonal", 4, 30, 130, 200, 20, 6, 255},
    {"line width 9, nearly flat", 4, 20, 80, 220, 84, 9, 255},
    {"line width 12, vertical", 4, 120, 20, 120, 140, 12, 255},
    {"line width 2 as the integer line: one pixel", 4, 15, 150, 225, 110, 2, 255},
    {"arc r50 t8, quarter", 5, 120, 80, 8, 0, 50, 255, 30, 90},
    {"arc r60 t10, past half a turn", 5, 120, 80, 10, 0, 60, 255, 200, 250},
    {"arc r30 t1, negative sweep", 5, 80, 70, 1, 0, 30, 255, 45, -120},
    {"arc r40 t4, wrapping start", 5, 150, 90, 4, 0, 40, 255, -30, 359},
};

void draw(const Shape& s) {
  if (s.kind == 5)
    kivo_gfx_ring_arc(s.x, s.y, s.r, s.w, s.start, s.sweep, kInk);
  else if (s.kind == 4)
    kivo_gfx_line(s.x, s.y, s.w, s.h, s.r, kInk);
  else if (s.kind == 3)
    kivo_gfx_ring_arc(s.x, s.y, s.r, s.w, 0, 360, kInk);
  else if (s.kind == 2)
    kivo_ui_draw_rect_round(s.x, s.y, s.w, s.h, s.r, kInk);
  else if (s.kind == 1)
    kivo_gfx_fill_circle(s.x, s.y, s.r, kInk);
  else if (s.alpha < 255)
    kivo_gfx_fill_round_alpha(s.x, s.y, s.w, s.h, s.r, kInk, s.alpha);
  else
    kivo_gfx_fill_round(s.x, s.y, s.w, s.h, s.r, kInk);
}

TEST_F(Aa, OffByDefaultAndOffAgainDrawsTheIntegerPixels) {
  EXPECT_EQ(kivo_ui_antialias(), 0);
  for (const Shape& s : kShapes) draw(s);
  const std::vector<uint8_t> plain = frame();
  kivo_ui_clear(kBg);
  kivo_ui_set_antialias(1);
  for (const Shape& s : kShapes) draw(s);
  EXPECT_NE(frame(), plain);
  kivo_ui_set_antialias(0);
  kivo_ui_clear(kBg);
  for (const Shape& s : kShapes) draw(s);
  EXPECT_EQ(frame(), plain);
}

TEST_F(Aa, TheSettingsKeyTurnsItOnAtStartUp) {
  kivo_ui_shutdown();
  kivo::platform::host::set_node(kivo::platform::kSettingsPath, "ui.antialias=1\n");
  fake_fb::install(W, H, 32);
  kivo_ui_size_t s{W, H};
  ASSERT_EQ(kivo_ui_init(&s), 0);
  EXPECT_EQ(kivo_ui_antialias(), 1);
  kivo_ui_shutdown();
  kivo::platform::host::set_node(kivo::platform::kSettingsPath, "ui.antialias=yes\n");
  ASSERT_EQ(kivo_ui_init(&s), 0);
  EXPECT_EQ(kivo_ui_antialias(), 0);
}

#ifdef KIVO_TEST_HAVE_CAIRO
// The same shape through cairo, anti-aliased, on an RGB24 image drawn at
// kScale times the size and averaged back down: cairo's own rows of samples
// then err by a fraction of a level, and what is left is ours.
constexpr int kScale = 4;
std::vector<uint32_t> cairo_frame(const Shape& s) {
  constexpr int SW = W * kScale, SH = H * kScale;
  std::vector<uint32_t> big((size_t)SW * SH);
  cairo_surface_t* surf = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(big.data()), CAIRO_FORMAT_RGB24, SW, SH, SW * 4);
  cairo_t* cr = cairo_create(surf);
  cairo_scale(cr, kScale, kScale);
  cairo_set_tolerance(cr, 0.01);  // arcs flattened finely: the curve itself, not its polygon
  cairo_set_source_rgb(cr, ((kBg >> 16) & 255) / 255.0, ((kBg >> 8) & 255) / 255.0, (kBg & 255) / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, ((kInk >> 16) & 255) / 255.0, ((kInk >> 8) & 255) / 255.0,
                        (kInk & 255) / 255.0, s.alpha / 255.0);
  const double pi = M_PI;
  auto rounded = [&](double x, double y, double w, double h, double r) {
    r = std::max(0.0, std::min({r, w / 2.0, h / 2.0}));
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
  };
  // The integer line's and arc's reach: a pixel's width up to a half-width
  // of 1, else a disc of that radius about each stamp.
  auto stroke_width = [](int width) { return width / 2 > 1 ? width / 2 * 2 + 1.0 : 1.0; };
  if (s.kind == 4 || s.kind == 5) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (s.kind == 4) {
      cairo_set_line_width(cr, stroke_width(s.r));
      cairo_move_to(cr, s.x + 0.5, s.y + 0.5);
      cairo_line_to(cr, s.w + 0.5, s.h + 0.5);
    } else {
      // Counter-clockwise on the screen by the sweep taken in [0, 360).
      const int sweep = ((s.sweep % 360) + 360) % 360;
      cairo_set_line_width(cr, stroke_width(s.w));
      cairo_arc_negative(cr, s.x + 0.5, s.y + 0.5, s.r, -s.start * pi / 180,
                         -(s.start + sweep) * pi / 180);
    }
    cairo_stroke(cr);
  } else if (s.kind == 1) {
    cairo_arc(cr, s.x + 0.5, s.y + 0.5, s.r + 0.5, 0, 2 * pi);
  } else if (s.kind == 3) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_new_sub_path(cr);
    cairo_arc(cr, s.x + 0.5, s.y + 0.5, s.r + s.w / 2 + 0.5, 0, 2 * pi);
    cairo_new_sub_path(cr);
    cairo_arc(cr, s.x + 0.5, s.y + 0.5, s.r - s.w / 2 - 0.5, 0, 2 * pi);
  } else if (s.kind == 2) {
    // The band between the shape and the shape inset by one pixel.
    const double r = std::min({(double)s.r, s.w / 2.0, s.h / 2.0});
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    rounded(s.x, s.y, s.w, s.h, r);
    rounded(s.x + 1, s.y + 1, s.w - 2, s.h - 2, r - 1);
  } else {
    rounded(s.x, s.y, s.w, s.h, s.r);
  }
  if (s.kind != 4 && s.kind != 5) cairo_fill(cr);
  cairo_surface_flush(surf);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  std::vector<uint32_t> px((size_t)W * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint32_t sum[3] = {0, 0, 0};
      for (int j = 0; j < kScale; j++)
        for (int i = 0; i < kScale; i++) {
          const uint32_t v = big[(size_t)(y * kScale + j) * SW + x * kScale + i];
          for (int c = 0; c < 3; c++) sum[c] += (v >> (16 - 8 * c)) & 255;
        }
      uint32_t out = 0;
      for (int c = 0; c < 3; c++)
        out |= (sum[c] + kScale * kScale / 2) / (kScale * kScale) << (16 - 8 * c);
      px[(size_t)y * W + x] = out;
    }
  return px;
}

// At 16 bpp the same, against cairo's result stored as RGB565 is: the
// channels' steps (8 and 4 levels) and the 32 steps of edge alpha allow more.
TEST_F(Aa, EdgesMatchCairoAt16Bpp) {
  kivo_ui_shutdown();
  fake_fb::install(W, H, 16);
  kivo_ui_size_t sz{W, H};
  ASSERT_EQ(kivo_ui_init(&sz), 0);
  ASSERT_EQ(kivo_ui_back_buf_bpp(), 16);
  kivo_ui_set_antialias(1);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    kivo_ui_clear(kBg);
    draw(s);
    const std::vector<uint32_t> ref = cairo_frame(s);
    int worst = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const uint32_t ours = kivo_test::pixel(x, y);
        const uint32_t theirs = kivo_test::stored(ref[(size_t)y * W + x] & 0xFFFFFF);
        for (int sh : {16, 8, 0})
          worst = std::max(worst, std::abs((int)((ours >> sh) & 255) - (int)((theirs >> sh) & 255)));
      }
    EXPECT_LE(worst, 12) << "largest difference in one channel";
  }
}

TEST_F(Aa, EdgesMatchCairoWithinAFewLevels) {
  kivo_ui_set_antialias(1);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    kivo_ui_clear(kBg);
    draw(s);
    const std::vector<uint32_t> ref = cairo_frame(s);
    const uint8_t* b = kivo_ui_back_buf();
    const int pitch = kivo_ui_back_buf_pitch();
    int worst = 0, edge = 0;
    double sum = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        uint32_t ours;
        std::memcpy(&ours, b + (size_t)y * pitch + (size_t)x * 4, 4);
        ours >>= 8;  // 0xRRGGBB
        const uint32_t theirs = ref[(size_t)y * W + x] & 0xFFFFFF;
        int d = 0;
        for (int sh : {16, 8, 0})
          d = std::max(d, std::abs((int)((ours >> sh) & 255) - (int)((theirs >> sh) & 255)));
        worst = std::max(worst, d);
        sum += std::max(0, d - 1);  // blends round differently by a level
        if (theirs != kBg && ours != (kInk & 0xFFFFFF) && ours != kBg) ++edge;
      }
    EXPECT_LE(worst, 6) << "largest difference in one channel";
    EXPECT_LT(sum / (W * H), 0.05) << "mean difference beyond one level";
    EXPECT_GT(edge, 0) << "no blended edge pixel";
  }
}
#endif

}  // namespace
