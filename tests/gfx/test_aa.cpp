// Anti-aliased edges: off by default and off again leaves every pixel as the
// integer rules draw it; on, rounded rectangles and discs match cairo's
// anti-aliased fills of the same shapes within a few levels, inside and out
// exactly; the settings key turns the mode on at start-up.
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
  int kind;  // 0: rounded rectangle, 1: disc, 2: 1-px rounded outline, 3: ring (w: thickness)
  int x, y, w, h, r, alpha;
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
};

void draw(const Shape& s) {
  if (s.kind == 3)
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
// The same shape through cairo, anti-aliased, on an RGB24 image.
std::vector<uint32_t> cairo_frame(const Shape& s) {
  std::vector<uint32_t> px((size_t)W * H);
  cairo_surface_t* surf = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(px.data()), CAIRO_FORMAT_RGB24, W, H, W * 4);
  cairo_t* cr = cairo_create(surf);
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
  if (s.kind == 1) {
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
  cairo_fill(cr);
  cairo_surface_flush(surf);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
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
