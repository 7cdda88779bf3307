// Drawing primitives at 16 and 32 bpp: pixel formats, blending, key pixels
// of each shape, span fills against a direct per-pixel evaluation of each
// shape's rule, clipping and dirty areas, the icon and RGBA blits.
//
// Sections: Rectangles; Shapes; Blits.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "backend.h"
#include "fake_fb.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "gfx/internal.h"
#include "platform/cpu.h"

using namespace kivo;

namespace {

using kivo_test::pixel;
using kivo_test::stored;

TEST(PixelFormat, ConversionsAndBlendArithmetic) {
  EXPECT_EQ(gfx::rgb565(0xFF8040), 0xFC08);
  EXPECT_EQ(gfx::rgb565(0xFFFFFF), 0xFFFF);
  EXPECT_EQ(gfx::rgb32(0x123456), 0x123456FFu);
  EXPECT_EQ(gfx::blend565(0xFFFF, 0x0000, 128), 0x7BEF);  // channels 15, 31, 15
  EXPECT_EQ(gfx::blend32(0xFFFFFF, 0x000000FF, 128), 0x808080FFu);
  // The shift form of / 255 is exact over every value a blend can produce.
  for (uint32_t x = 0; x <= 65534; x++) ASSERT_EQ(gfx::div255(x), x / 255) << x;
}

// A surface of the given depth: off-screen at 16 bpp, a fake device at 32.
class Prim : public ::testing::TestWithParam<int> {
protected:
  static constexpr int W = 120, H = 90;
  void SetUp() override {
    kivo_test::use_host();
    if (GetParam() == 32)
      fake_fb::install(W, H, 32);
    else
      fake_fb::install_absent();
    kivo_ui_size_t s{W, H};
    ASSERT_EQ(kivo_ui_init(&s), 0);
    ASSERT_EQ(kivo_ui_back_buf_bpp(), GetParam());
    kivo_ui_clear(kBg);
    kivo_gfx_dirty_reset();
  }
  void TearDown() override {
    kivo_ui_shutdown();
    kivo_test::use_display(nullptr);
  }

  static constexpr uint32_t kBg = 0x204060;
  static constexpr uint32_t kInk = 0xF0C020;

  // Every pixel is ink where rule(x, y) holds, background elsewhere.
  static ::testing::AssertionResult matches(const std::function<bool(int, int)>& rule) {
    const uint32_t ink = stored(kInk), bg = stored(kBg);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const uint32_t want = rule(x, y) ? ink : bg;
        if (pixel(x, y) != want)
          return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << std::hex
                                               << pixel(x, y) << ", want " << want;
      }
    return ::testing::AssertionSuccess();
  }

  static std::vector<kivo_rect_t> held() {
    const gfx::dirty_view v = gfx::dirty_state();
    return std::vector<kivo_rect_t>(v.rects, v.rects + v.n);
  }
  static ::testing::AssertionResult dirty_is(int x, int y, int w, int h) {
    const auto r = held();
    if (r.size() != 1) return ::testing::AssertionFailure() << r.size() << " rectangles held";
    if (r[0].x != x || r[0].y != y || r[0].w != w || r[0].h != h)
      return ::testing::AssertionFailure()
             << "held " << r[0].x << "," << r[0].y << " " << r[0].w << "x" << r[0].h;
    return ::testing::AssertionSuccess();
  }
};

INSTANTIATE_TEST_SUITE_P(Bpp, Prim, ::testing::Values(16, 32),
                         [](const auto& info) { return std::to_string(info.param) + "bpp"; });

int64_t sq(int64_t v) { return v * v; }

// ---- Rectangles -------------------------------------------------------------

TEST_P(Prim, ClearAndFillClipToSurface) {
  EXPECT_TRUE(matches([](int, int) { return false; }));
  EXPECT_TRUE(gfx::dirty_state().n == 0);
  kivo_ui_fill_rect(-5, 80, 20, 30, kInk);
  EXPECT_TRUE(matches([](int x, int y) { return x < 15 && y >= 80; }));
  EXPECT_TRUE(dirty_is(0, 80, 15, 10));
  kivo_ui_fill_rect(W, 0, 10, 10, kInk);  // starts at the right edge
  kivo_ui_fill_rect(0, 0, 0, 10, kInk);   // empty
  EXPECT_EQ(held().size(), 1u);
  if (GetParam() == 32) {
    uint32_t word;
    std::memcpy(&word, kivo_ui_back_buf(), 4);
    EXPECT_EQ(word, 0x204060FFu);
  }
}

TEST_P(Prim, ClearCoversOddPixelCount) {
  kivo_ui_shutdown();
  kivo_ui_size_t s{3, 3};  // nine pixels: the last one is a lone halfword
  if (GetParam() == 32) fake_fb::install(3, 3, 32);
  ASSERT_EQ(kivo_ui_init(&s), 0);
  kivo_ui_clear(0xFFFFFF);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++) EXPECT_EQ(pixel(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST_P(Prim, LongSpansCoverExactlyTheirPixels) {
  // Rows long enough for the library fill, at every start alignment.
  kivo_ui_shutdown();
  constexpr int LW = 1100, LH = 8;
  kivo_ui_size_t s{LW, LH};
  if (GetParam() == 32) fake_fb::install(LW, LH, 32);
  ASSERT_EQ(kivo_ui_init(&s), 0);
  kivo_ui_clear(kBg);
  for (int k = 0; k < 8; k++) kivo_ui_fill_rect(k, k, 1024 + k, 1, kInk);
  for (int y = 0; y < LH; y++)
    for (int x = 0; x < LW; x++)
      ASSERT_EQ(pixel(x, y), stored(x >= y && x < 1024 + 2 * y ? kInk : kBg)) << x << "," << y;
}

TEST_P(Prim, OutlineAndSinglePixel) {
  kivo_ui_draw_rect(10, 10, 6, 4, kInk);
  EXPECT_TRUE(matches([](int x, int y) {
    return x >= 10 && x < 16 && y >= 10 && y < 14 && (x == 10 || x == 15 || y == 10 || y == 13);
  }));
  kivo_ui_draw_rect(30, 30, 0, 5, kInk);  // nothing
  kivo_gfx_dirty_reset();
  kivo_ui_put_px(W, 5, kInk);  // outside: nothing drawn, nothing dirty
  EXPECT_EQ(held().size(), 0u);
  kivo_ui_put_px(3, 4, kInk);
  EXPECT_EQ(pixel(3, 4), stored(kInk));
  EXPECT_TRUE(dirty_is(3, 4, 1, 1));
}

TEST_P(Prim, BlendedRectangle) {
  kivo_ui_clear(0x000000);
  kivo_gfx_dirty_reset();
  kivo_ui_fill_rect_alpha(0, 0, 50, 3, 0xFFFFFF, 128);
  // 16 bpp: 0x7BEF expands to (123, 125, 123); 32 bpp: 128 per channel.
  EXPECT_EQ(pixel(49, 2), GetParam() == 32 ? 0x808080u : 0x7B7D7Bu);
  EXPECT_EQ(pixel(50, 2), 0u);
  EXPECT_TRUE(dirty_is(0, 0, 50, 3));

  kivo_gfx_dirty_reset();
  kivo_ui_fill_rect_alpha(0, 10, 40, 40, 0xFFFFFF, 0);  // nothing, nothing dirty
  EXPECT_EQ(pixel(0, 10), 0u);
  EXPECT_EQ(held().size(), 0u);
  kivo_ui_fill_rect_alpha(0, 10, 40, 40, 0x123456, 255);  // exactly the opaque fill
  EXPECT_EQ(pixel(39, 49), stored(0x123456));
}

// Opaque fills and dims run in copies for wide vectors where the processor
// has them; tests that hold for both run each way.
struct fill_code {
  bool was;
  explicit fill_code(bool wide) : was(platform::set_wide_vectors(wide)) {}
  ~fill_code() { platform::set_wide_vectors(was); }
};

TEST_P(Prim, BlendedSpansMatchPerPixelBlend) {
  // Every width 1..40 at several alphas, against put_px_blend pixel by pixel;
  // black (a dim, scaled in place) at every alpha, with and without the wide
  // vector copies.
  std::vector<std::tuple<uint32_t, int, bool>> cases;
  for (int a : {1, 77, 128, 254}) cases.push_back({0xC08040, a, false});
  for (bool wide : {true, false})
    for (int a = 1; a < 255; a++) cases.push_back({0x000000, a, wide});
  for (const auto& [colour, a, wide] : cases) {
    const fill_code code(wide);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) gfx::put_px(x, y, (uint32_t)(x * 0x030507 + y * 0x010101));
    std::vector<uint8_t> ref(kivo_ui_back_buf(),
                             kivo_ui_back_buf() + (size_t)kivo_ui_back_buf_pitch() * H);
    uint8_t* saved = gfx::g_fb;
    gfx::g_fb = ref.data();
    for (int w = 1; w <= 40; w++)
      for (int x = 0; x < w; x++) gfx::put_px_blend(x + 3, w, colour, a);
    gfx::g_fb = saved;
    for (int w = 1; w <= 40; w++) kivo_ui_fill_rect_alpha(3, w, w, 1, colour, a);
    ASSERT_EQ(std::memcmp(ref.data(), kivo_ui_back_buf(), ref.size()), 0)
        << "colour " << std::hex << colour << std::dec << " alpha " << a << (wide ? ", wide" : "");
  }
}

TEST_P(Prim, OpaqueSpansCoverExactlyTheirPixels) {
  // Widths around the store sizes at every alignment: no pixel before or
  // after the span is touched, none inside is missed.
  for (bool wide : {true, false}) {
    const fill_code code(wide);
    for (int x0 = 0; x0 < 4; x0++) {
      kivo_ui_clear(kBg);
      for (int w = 1; w <= H; w++) kivo_ui_fill_rect(x0 + w % 7, w - 1, w, 1, kInk);
      ASSERT_TRUE(matches([&](int x, int y) {
        const int w = y + 1, s = x0 + w % 7;
        return x >= s && x < s + w;
      })) << "offset "
          << x0 << (wide ? ", wide stores" : "");
    }
  }
}

// ---- Shapes -----------------------------------------------------------------

TEST_P(Prim, RoundedFillKeyPixels) {
  kivo_gfx_fill_round(0, 0, 10, 10, 3, kInk);
  EXPECT_EQ(pixel(0, 0), stored(kBg));
  EXPECT_EQ(pixel(1, 1), stored(kInk));
  EXPECT_EQ(pixel(0, 3), stored(kInk));
  // r = 0, and a box too small for the radius: plain rectangles.
  kivo_gfx_fill_round(20, 0, 6, 6, 0, kInk);
  kivo_gfx_fill_round(30, 0, 9, 20, 5, kInk);
  EXPECT_EQ(pixel(20, 0), stored(kInk));
  EXPECT_EQ(pixel(30, 0), stored(kInk));
  EXPECT_EQ(pixel(38, 19), stored(kInk));
}

TEST_P(Prim, DiscOfRadiusOneIsAPlus) {
  kivo_gfx_fill_circle(5, 5, 1, kInk);
  EXPECT_TRUE(matches([](int x, int y) { return std::abs(x - 5) + std::abs(y - 5) <= 1; }));
  EXPECT_TRUE(dirty_is(4, 4, 3, 3));
  kivo_gfx_dirty_reset();
  kivo_gfx_fill_circle(5, 5, 0, kInk);
  kivo_gfx_fill_circle(-50, 5, 10, kInk);  // clipped box empty: nothing dirty
  EXPECT_EQ(held().size(), 0u);
}

// One shape call and the rule it must reproduce, pixel for pixel.
struct shape_case {
  const char* name;
  std::function<void()> draw;
  std::function<bool(int, int)> rule;
};

bool disc_rule(int px, int py, int cx, int cy, int r) {
  return px >= cx - r && px <= cx + r && py >= cy - r && py <= cy + r &&
         sq(px - cx) + sq(py - cy) <= sq(r);
}

bool ring_rule(int px, int py, int cx, int cy, int r, int t) {
  const int ri = r - t / 2 > 0 ? r - t / 2 : 0, ro = r + t / 2;
  const int64_t d = sq(px - cx) + sq(py - cy);
  return std::abs(px - cx) <= ro && std::abs(py - cy) <= ro && d >= sq(ri) && d <= sq(ro);
}

bool border_rule(int px, int py, int x, int y, int w, int h, int r) {
  return gfx::rr_inside(px, py, x, y, w, h, r) &&
         !(w > 2 && h > 2 && gfx::rr_inside(px, py, x + 1, y + 1, w - 2, h - 2, r - 1 > 0 ? r - 1 : 0));
}

std::vector<shape_case> shape_cases() {
  constexpr uint32_t c = 0xF0C020;
  std::vector<shape_case> v;
  struct rr {
    int x, y, w, h, r;
  };
  // Odd and even sizes, exact 2r fits, radii beyond the box, clipped at every edge.
  const rr rrs[] = {{10, 10, 60, 40, 12}, {5, 5, 25, 25, 12},   {3, 7, 24, 24, 12},
                    {20, 20, 24, 31, 12}, {-8, -6, 40, 30, 10}, {90, 70, 50, 40, 15},
                    {10, 50, 7, 9, 3},    {40, 40, 2, 2, 1},    {30, 10, 3, 20, 1},
                    {0, 0, 120, 90, 45},  {50, 10, 30, 30, 100}};
  for (const rr& s : rrs) {
    v.push_back({"fill_round", [=] { kivo_gfx_fill_round(s.x, s.y, s.w, s.h, s.r, c); },
                 [=](int px, int py) { return gfx::rr_inside(px, py, s.x, s.y, s.w, s.h, s.r); }});
    v.push_back({"draw_rect_round", [=] { kivo_ui_draw_rect_round(s.x, s.y, s.w, s.h, s.r, c); },
                 [=](int px, int py) { return border_rule(px, py, s.x, s.y, s.w, s.h, s.r); }});
  }
  struct disc {
    int cx, cy, r;
  };
  for (const disc& d : {disc{60, 45, 40}, disc{10, 10, 1}, disc{0, 0, 17}, disc{115, 85, 30},
                        disc{60, 45, 200}, disc{30, 30, 2}})
    v.push_back({"fill_circle", [=] { kivo_gfx_fill_circle(d.cx, d.cy, d.r, c); },
                 [=](int px, int py) { return disc_rule(px, py, d.cx, d.cy, d.r); }});
  struct ring {
    int cx, cy, r, t;
  };
  for (const ring& g : {ring{60, 45, 30, 6}, ring{60, 45, 20, 1}, ring{5, 80, 25, 9},
                        ring{60, 45, 3, 10}, ring{60, 45, 40, 0}, ring{100, 10, 12, 4}})
    v.push_back({"ring", [=] { kivo_gfx_ring_arc(g.cx, g.cy, g.r, g.t, 0, 360, c); },
                 [=](int px, int py) { return ring_rule(px, py, g.cx, g.cy, g.r, g.t); }});
  return v;
}

TEST_P(Prim, SpanFillsMatchPerPixelRules) {
  for (bool wide : {true, false}) {
    const fill_code code(wide);
    int i = 0;
    for (const shape_case& s : shape_cases()) {
      kivo_ui_clear(kBg);
      s.draw();
      EXPECT_TRUE(matches(s.rule)) << s.name << " case " << i << (wide ? ", wide stores" : "");
      i++;
    }
  }
}

TEST_P(Prim, EveryDrawingCallKeepsToTheClip) {
  // Each call drawn under a clip leaves the surface as the same call drawn
  // unclipped would, inside the clip, and untouched outside it.
  std::vector<std::pair<std::string, std::function<void()>>> draws;
  for (const shape_case& s : shape_cases()) draws.push_back({s.name, s.draw});
  static uint8_t rgba[16 * 12 * 4];
  for (size_t i = 0; i < sizeof rgba; i++) rgba[i] = (uint8_t)(i * 37 + (i >> 2) * 11);
  draws.push_back({"clear", [] { kivo_ui_clear(kInk); }});
  draws.push_back({"pixels", [] {
                     for (int i = 0; i < 40; i++) kivo_ui_put_px(i * 3, i * 2, kInk);
                   }});
  draws.push_back({"blend", [] { kivo_ui_fill_rect_alpha(5, 5, 100, 70, kInk, 90); }});
  draws.push_back({"round_alpha", [] { kivo_gfx_fill_round_alpha(10, 8, 90, 60, 14, kInk, 140); }});
  draws.push_back({"outline", [] { kivo_ui_draw_rect_round(6, 4, 100, 70, 12, kInk); }});
  draws.push_back({"line", [] { kivo_gfx_line(-5, 3, 130, 80, 1, kInk); }});
  draws.push_back({"thick_line", [] { kivo_gfx_line(3, 85, 110, 2, 9, kInk); }});
  draws.push_back({"arc", [] { kivo_gfx_ring_arc(60, 45, 35, 7, 30, 250, kInk); }});
  draws.push_back({"rgba", [] { kivo_gfx_blit_rgba(40, 30, 16, 12, rgba, 200); }});
  draws.push_back({"icon", [] { kivo_gfx_blit_icon(3, 50, 0, 30, kInk, 40); }});
  draws.push_back({"text", [] { kivo_ui_text(2, 30, "Clip me", 20, kInk); }});
  const kivo_rect_t clips[] = {{20, 15, 50, 40},
                               {0, 0, 7, 90},
                               {59, 44, 1, 1},
                               {100, 70, 60, 60},
                               {30, 30, 0, 10}};
  const size_t n = (size_t)kivo_ui_back_buf_pitch() * H;
  std::vector<uint8_t> whole(n), got(n);
  for (const auto& [name, draw] : draws)
    for (const kivo_rect_t& c : clips) {
      kivo_ui_clear(kBg);
      draw();
      std::memcpy(whole.data(), kivo_ui_back_buf(), n);
      kivo_ui_clear(kBg);
      kivo_ui_set_clip(c.x, c.y, c.w, c.h);
      draw();
      kivo_ui_reset_clip();
      std::memcpy(got.data(), kivo_ui_back_buf(), n);
      kivo_ui_clear(kBg);  // the background, for the pixels outside
      int bad = 0, bx = 0, by = 0;
      const int bytes = GetParam() / 8;
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          const bool in = c.w > 0 && c.h > 0 && x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
          const size_t at = (size_t)y * kivo_ui_back_buf_pitch() + (size_t)x * bytes;
          const uint8_t* want = in ? &whole[at] : kivo_ui_back_buf() + at;
          if (std::memcmp(&got[at], want, (size_t)bytes) != 0 && bad++ == 0) bx = x, by = y;
        }
      EXPECT_EQ(bad, 0) << name << " under clip " << c.x << "," << c.y << " " << c.w << "x" << c.h
                        << ": first at (" << bx << "," << by << ")";
    }
}

TEST_P(Prim, HugeShapesFollowTheirRulesQuickly) {
  // The flat top of a circle a billion pixels across, and a rounded box as
  // large: only their visible rows cost anything, squares do not overflow.
  const int big = 1000000000;
  std::vector<shape_case> cases = {
      {"disc", [=] { kivo_gfx_fill_circle(60, big + 45, big, kInk); },
       [=](int x, int y) { return disc_rule(x, y, 60, big + 45, big); }},
      {"round", [=] { kivo_gfx_fill_round(-big + 100, 40, 2 * big, 2 * big, big, kInk); },
       [=](int x, int y) { return gfx::rr_inside(x, y, -big + 100, 40, 2 * big, 2 * big, big); }},
      // Lines two billion stamps long: every column of the surface gets one.
      {"line", [=] { kivo_gfx_line(-big, 5, big, 5, 6, kInk); },
       [](int, int y) { return std::abs(y - 5) <= 3; }},
      {"thin diagonal", [=] { kivo_gfx_line(-big, -big, big, big, 1, kInk); },
       [](int x, int y) { return x == y; }},
      // r + thickness / 2 squared needs more than 64 bits; here only the
      // inner edge (radius 2^30) crosses the surface.
      {"ring", [] { kivo_gfx_ring_arc(60 - (1 << 30), 45, INT32_MAX, INT32_MAX, 0, 360, kInk); },
       [](int x, int y) { return sq(x - (60 - (1 << 30))) + sq(y - 45) >= sq(1 << 30); }},
      // The far edges of an outline past the int range are off the surface.
      {"outline", [] { kivo_ui_draw_rect(10, 5, 20, INT32_MAX, kInk); },
       [](int x, int y) { return x >= 10 && x < 30 && y >= 5 && (y == 5 || x == 10 || x == 29); }},
  };
  for (const shape_case& s : cases) {
    kivo_ui_clear(kBg);
    s.draw();
    EXPECT_TRUE(matches(s.rule)) << s.name;
  }
  kivo_gfx_blit_icon(2, 0, 0, 1 << 30, kInk, 14);  // scaled far beyond the surface
}

// floor(a * b / n) for a, b, n < 2^34, by long division over the bits of b:
// a reference that needs no integer wider than the operands.
uint64_t mul_div(uint64_t a, uint64_t b, uint64_t n) {
  uint64_t p;
  if (!__builtin_mul_overflow(a, b, &p)) return p / n;
  uint64_t q = 0, r = 0;  // a * (bits of b so far) = q * n + r
  for (int bit = 63; bit >= 0; bit--) {
    const uint64_t t = 2 * r + ((b >> bit) & 1 ? a : 0);
    q = 2 * q + t / n;
    r = t % n;
  }
  return q;
}

// The line rule: stamps i = 0..n at (x0 + dx * i / n, y0 + dy * i / n)
// truncating, n = max(|dx|, |dy|) + 1; each a disc of radius width / 2 when
// that is above 1, else one pixel. Only stamps near the pixel are tried: the
// major coordinate of stamp m or m + 1 is offset m (or m - 1) from the start.
bool line_rule(int px, int py, int x0, int y0, int x1, int y1, int width) {
  const int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
  const uint64_t adx = (uint64_t)std::abs(dx), ady = (uint64_t)std::abs(dy);
  const uint64_t n = std::max(adx, ady) + 1;
  const int64_t half = std::max(width / 2, 1);
  const int64_t reach = half > 1 ? half : 0;
  auto at = [&](int64_t a0, int64_t d, uint64_t ad, uint64_t i) {
    const int64_t m = (int64_t)mul_div(ad, i, n);
    return d < 0 ? a0 - m : a0 + m;
  };
  const bool xmajor = adx >= ady;
  const int64_t p = xmajor ? px : py, s0 = xmajor ? x0 : y0;
  const int64_t sgn = (xmajor ? dx : dy) < 0 ? -1 : 1;
  for (int64_t c = p - reach; c <= p + reach; c++) {
    const int64_t m = (c - s0) * sgn;
    if (m < 0 || (uint64_t)m > n) continue;
    for (uint64_t i = (uint64_t)m; i <= (uint64_t)m + 1 && i <= n; i++) {
      const int64_t sx = at(x0, dx, adx, i), sy = at(y0, dy, ady, i);
      if (half > 1 ? sq(sx - px) + sq(sy - py) <= sq(half) : sx == px && sy == py) return true;
    }
  }
  return false;
}

TEST_P(Prim, ExtremeLinesAndRingsMatchTheirRules) {
  constexpr int lo = INT32_MIN, hi = INT32_MAX;
  struct line {
    int x0, y0, x1, y1, width;
  };
  // Ends at the int range's ends, both directions, both majors, thin and thick.
  const line lines[] = {{lo, 5, hi, 5, 6},
                        {lo, lo, hi, hi, 1},
                        {lo, lo, hi, hi, 5},
                        {hi, -3, lo, 80, 4},
                        {30, lo, 70, hi, 6},
                        {70, hi, 30, lo, 1},
                        {lo + 100, hi, hi, lo + 100, 4},
                        {lo, 0, hi, 1, 3},
                        {hi, hi, hi - 5, lo, 7},
                        {-5, 40, 130, 41, 8},
                        {60, -1000, 61, 1000, 4}};
  for (const line& l : lines) {
    kivo_ui_clear(kBg);
    kivo_gfx_line(l.x0, l.y0, l.x1, l.y1, l.width, kInk);
    EXPECT_TRUE(matches([&](int x, int y) { return line_rule(x, y, l.x0, l.y0, l.x1, l.y1, l.width); }))
        << l.x0 << "," << l.y0 << " - " << l.x1 << "," << l.y1 << " width " << l.width;
  }
  // A width whose discs cover the surface many times over, and one far away.
  kivo_ui_clear(kBg);
  kivo_gfx_line(lo, 45, hi, 46, hi, kInk);
  EXPECT_TRUE(matches([](int, int) { return true; }));
  kivo_ui_clear(kBg);
  kivo_gfx_line(lo, lo, lo + 10, lo, hi, kInk);
  EXPECT_TRUE(matches([](int, int) { return false; }));

  // Rings whose outer radius squared is past 64 bits, centred off the surface.
  struct ring {
    int cx, cy, r, t;
  };
  for (const ring& g : {ring{60, lo, hi, 2}, ring{60, lo + 40, hi, 4}, ring{lo, 45, hi, hi},
                        ring{hi, hi, hi, 600}, ring{60, 45 - (1 << 30), 1 << 30, 40}}) {
    kivo_ui_clear(kBg);
    kivo_gfx_ring_arc(g.cx, g.cy, g.r, g.t, 0, 360, kInk);
    const int64_t ri = std::max<int64_t>((int64_t)g.r - g.t / 2, 0), ro = (int64_t)g.r + g.t / 2;
    EXPECT_TRUE(matches([&](int x, int y) {
      const uint64_t ax = (uint64_t)std::abs((int64_t)x - g.cx),
                     ay = (uint64_t)std::abs((int64_t)y - g.cy);
      if (ax > (uint64_t)ro || ay > (uint64_t)ro) return false;
      const uint64_t d = ax * ax + ay * ay;  // each below 2^62
      return d >= (uint64_t)(ri * ri) && d <= (uint64_t)ro * (uint64_t)ro;
    })) << g.cx
        << "," << g.cy << " r " << g.r << " t " << g.t;
  }
}

TEST_P(Prim, ThickLinesAreTheUnionOfTheirStampDiscs) {
  struct seg {
    int x0, y0, x1, y1;
  };
  // Shallow, steep, diagonal, both directions, axis-aligned, a few pixels
  // long, and crossing or running along the surface's edges.
  const seg segs[] = {{10, 10, 110, 50},  {110, 80, 10, 40}, {20, 5, 50, 85},      {55, 88, 45, 2},
                      {5, 5, 85, 85},     {100, 10, 30, 80}, {10, 45, 110, 45},    {60, 80, 60, 10},
                      {40, 40, 42, 41},   {40, 40, 41, 43},  {-30, -20, 150, 110}, {-5, 60, 30, -8},
                      {100, 95, 130, 40}, {2, 0, 118, 1},    {119, 89, 119, 85}};
  for (int width : {2, 3, 4, 5, 8, 13, 40})
    for (const seg& l : segs) {
      kivo_ui_clear(kBg);
      kivo_gfx_line(l.x0, l.y0, l.x1, l.y1, width, kInk);
      ASSERT_TRUE(matches([&](int x, int y) { return line_rule(x, y, l.x0, l.y0, l.x1, l.y1, width); }))
          << l.x0 << "," << l.y0 << " - " << l.x1 << "," << l.y1 << " width " << width;
    }
  // A line marks the squares of its stamps on the surface, as one box.
  kivo_ui_clear(kBg);
  kivo_gfx_dirty_reset();
  kivo_gfx_line(-3, 10, 40, 30, 6, kInk);
  EXPECT_TRUE(dirty_is(0, 7, 44, 27));
}

TEST_P(Prim, PartialArcsAreTheirChords) {
  // An arc of sweep s is s / 2 + 1 chords (at least 2) between points at
  // whole degrees, each drawn as a line of the arc's thickness; it marks the
  // box that holds all the chords' boxes.
  struct bbox {
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    void add(const kivo_rect_t& r) {
      x0 = std::min(x0, r.x);
      y0 = std::min(y0, r.y);
      x1 = std::max(x1, r.x + r.w);
      y1 = std::max(y1, r.y + r.h);
    }
  };
  auto chords = [](int cx, int cy, int r, int t, int start, int sweep, bbox& marked) {
    int s = sweep % 360;
    if (s < 0) s += 360;
    const int n = std::max(s / 2 + 1, 2);
    auto at = [&](int i, int* x, int* y) {
      const int a = (int)(((int64_t)start + s * i / n) % 360);
      *x = (int)(cx + (int64_t)r * gfx::cos_deg(a) / 1024);
      *y = (int)(cy - (int64_t)r * gfx::sin_deg(a) / 1024);
    };
    for (int i = 1; i <= n; i++) {
      int px, py, qx, qy;
      at(i - 1, &px, &py);
      at(i, &qx, &qy);
      kivo_gfx_dirty_reset();
      kivo_gfx_line(px, py, qx, qy, t, kInk);
      for (const kivo_rect_t& m : held()) marked.add(m);
    }
  };
  auto snapshot = [] {
    return std::vector<uint8_t>(kivo_ui_back_buf(),
                                kivo_ui_back_buf() + (size_t)kivo_ui_back_buf_pitch() * H);
  };
  struct arc {
    int cx, cy, r, t, start, sweep;
  };
  // Small and large radii, thin to thick, every quadrant's turns, and arcs
  // that leave the surface and come back.
  std::vector<arc> arcs{arc{60, 45, 17, 4, 90, 270},   arc{60, 45, 30, 6, 0, 359},
                        arc{60, 45, 40, 13, 200, 100}, arc{30, 30, 5, 4, 10, 300},
                        arc{60, 45, 20, 1, 45, 180},   arc{60, 45, 25, 3, 0, 200},
                        arc{10, 45, 30, 8, 0, 350},    arc{60, 85, 50, 5, 0, 180},
                        arc{60, 45, 70, 10, 30, 300},  arc{60, 45, 35, 600, 0, 90}};
  // Short chords, many of them a single point: small radii at the common
  // widths, whole and clipped, from starts on and off the axes.
  for (int r : {3, 9, 17, 26})
    for (int t : {4, 5, 7, 9})
      for (int start : {0, 37, 90, 181, 300})
        for (int sweep : {45, 170, 270, -1})
          for (int cx : {60, 8}) arcs.push_back(arc{cx, cx == 60 ? 45 : 84, r, t, start, sweep});
  for (const arc& a : arcs) {
    kivo_ui_clear(kBg);
    bbox want_box;
    chords(a.cx, a.cy, a.r, a.t, a.start, a.sweep, want_box);
    const auto want = snapshot();
    kivo_ui_clear(kBg);
    kivo_gfx_dirty_reset();
    kivo_gfx_ring_arc(a.cx, a.cy, a.r, a.t, a.start, a.sweep, kInk);
    const std::string where = "arc at " + std::to_string(a.cx) + "," + std::to_string(a.cy) + " r " +
                              std::to_string(a.r) + " t " + std::to_string(a.t) + " from " +
                              std::to_string(a.start) + " by " + std::to_string(a.sweep);
    ASSERT_EQ(snapshot(), want) << where;
    if (want_box.x0 < want_box.x1)
      ASSERT_TRUE(
          dirty_is(want_box.x0, want_box.y0, want_box.x1 - want_box.x0, want_box.y1 - want_box.y0))
          << where;
    else
      ASSERT_EQ(held().size(), 0u) << where;
  }
}

TEST_P(Prim, ShapesMarkTheirClippedBox) {
  kivo_gfx_fill_round(-10, 80, 30, 30, 5, kInk);
  EXPECT_TRUE(dirty_is(0, 80, 20, 10));
  kivo_gfx_dirty_reset();
  kivo_ui_draw_rect_round(100, 5, 40, 10, 3, kInk);
  EXPECT_TRUE(dirty_is(100, 5, 20, 10));
  kivo_gfx_dirty_reset();
  kivo_gfx_ring_arc(5, 5, 10, 4, 0, 360, kInk);
  EXPECT_TRUE(dirty_is(0, 0, 18, 18));
}

TEST_P(Prim, RoundedAlphaFillBlendsInsideTheShape) {
  kivo_gfx_fill_round_alpha(10, 10, 30, 20, 8, 0xFFFFFF, 100);
  const uint32_t blended = [] {
    if (kivo_ui_back_buf_bpp() == 32) return gfx::blend32(0xFFFFFF, gfx::rgb32(kBg), 100) >> 8;
    const uint16_t p = gfx::blend565(0xFFFF, gfx::rgb565(kBg), 100);
    return (gfx::ex5(p >> 11) << 16) | (gfx::ex6((p >> 5) & 63) << 8) | gfx::ex5(p & 31);
  }();
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      ASSERT_EQ(pixel(x, y), gfx::rr_inside(x, y, 10, 10, 30, 20, 8) ? blended : stored(kBg))
          << x << "," << y;
  kivo_gfx_fill_round_alpha(50, 50, 10, 10, 2, kInk, 255);  // opaque
  EXPECT_EQ(pixel(55, 55), stored(kInk));
  kivo_gfx_dirty_reset();
  kivo_gfx_fill_round_alpha(50, 50, 10, 10, 2, kInk, 0);
  kivo_gfx_fill_round_alpha(50, 50, 0, 10, 2, kInk, 100);
  EXPECT_EQ(held().size(), 0u);
}

TEST_P(Prim, LinesStampDiscsOrPixels) {
  kivo_gfx_line(5, 5, 5, 5, 2, kInk);  // both ends equal: disc of radius 2
  EXPECT_TRUE(matches([](int x, int y) { return disc_rule(x, y, 5, 5, 2); }));
  kivo_ui_clear(kBg);
  kivo_gfx_dirty_reset();
  kivo_gfx_line(10, 20, 30, 20, 3, kInk);  // thin: one pixel wide, nothing dirty
  EXPECT_TRUE(matches([](int x, int y) { return y == 20 && x >= 10 && x <= 30; }));
  EXPECT_EQ(held().size(), 0u);
  kivo_ui_clear(kBg);
  kivo_gfx_line(10, 40, 50, 40, 6, kInk);  // discs of radius 3 along the row
  EXPECT_TRUE(matches([](int x, int y) {
    for (int i = 0; i <= 41; i++)
      if (disc_rule(x, y, 10 + 40 * i / 41, 40, 3)) return true;
    return false;
  }));
}

TEST_P(Prim, ArcSweeps) {
  auto snapshot = [] {
    return std::vector<uint8_t>(kivo_ui_back_buf(),
                                kivo_ui_back_buf() + (size_t)kivo_ui_back_buf_pitch() * H);
  };
  kivo_gfx_ring_arc(60, 45, 30, 4, 0, 0, kInk);
  EXPECT_TRUE(matches([](int, int) { return false; }));
  kivo_gfx_ring_arc(60, 45, 30, 4, 10, 360, kInk);
  const auto full = snapshot();
  kivo_ui_clear(kBg);
  kivo_gfx_ring_arc(60, 45, 30, 4, 10, -720, kInk);
  EXPECT_EQ(snapshot(), full);

  kivo_ui_clear(kBg);
  kivo_gfx_ring_arc(60, 45, 30, 4, 90, -90, kInk);
  const auto neg = snapshot();
  kivo_ui_clear(kBg);
  kivo_gfx_ring_arc(60, 45, 30, 4, 90, 270, kInk);
  EXPECT_EQ(snapshot(), neg);
  // 270 degrees counter-clockwise from the top: left, bottom and right, not
  // the upper-right quadrant.
  EXPECT_EQ(pixel(30, 45), stored(kInk));
  EXPECT_EQ(pixel(60, 75), stored(kInk));
  EXPECT_EQ(pixel(60 + 21, 45 - 21), stored(kBg));

  // A start at the end of the int range is an angle like any other.
  kivo_ui_clear(kBg);
  kivo_gfx_ring_arc(60, 45, 30, 4, INT32_MAX % 360, 100, kInk);
  const auto reduced = snapshot();
  kivo_ui_clear(kBg);
  kivo_gfx_ring_arc(60, 45, 30, 4, INT32_MAX, 100, kInk);
  EXPECT_EQ(snapshot(), reduced);
}

// ---- Blits ------------------------------------------------------------------

TEST_P(Prim, RgbaBlitAlphaRules) {
  // Four source pixels: opaque red, half green, transparent blue, 1/255 white.
  const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 1};
  kivo_ui_clear(0x000000);
  kivo_gfx_dirty_reset();
  kivo_gfx_blit_rgba(-1, 0, 4, 1, px, 255);                          // first pixel clipped away
  EXPECT_EQ(pixel(0, 0), GetParam() == 32 ? 0x008000u : 0x007D00u);  // green at 128
  EXPECT_EQ(pixel(1, 0), 0u);
  EXPECT_EQ(pixel(2, 0), GetParam() == 32 ? 0x010101u : 0u);
  EXPECT_TRUE(dirty_is(0, 0, 3, 1));
  kivo_gfx_blit_rgba(10, 10, 1, 1, px, 255);
  EXPECT_EQ(pixel(10, 10), stored(0xFF0000));
  kivo_gfx_blit_rgba(20, 10, 1, 1, px, 128);  // opaque source at global 128
  EXPECT_EQ(pixel(20, 10), GetParam() == 32 ? 0x800000u : 0x7B0000u);
  kivo_gfx_dirty_reset();
  kivo_gfx_blit_rgba(0, 0, 1, 1, nullptr, 255);
  kivo_gfx_blit_rgba(0, 0, 1, 1, px, 0);
  EXPECT_EQ(held().size(), 0u);
}

TEST_P(Prim, RgbaBlitMatchesPerPixelRule) {
  // A 37 x 23 gradient with every kind of alpha, at several global alphas.
  const int w = 37, h = 23;
  std::vector<uint8_t> img((size_t)w * h * 4);
  for (int i = 0; i < w * h; i++) {
    img[i * 4 + 0] = (uint8_t)(i * 7);
    img[i * 4 + 1] = (uint8_t)(i * 13);
    img[i * 4 + 2] = (uint8_t)(i * 29);
    img[i * 4 + 3] = (uint8_t)(i % 5 == 0 ? 255 : i % 7 == 0 ? 0 : i * 11);
  }
  for (int ga : {255, 200, 128, 1, 300}) {
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) gfx::put_px(x, y, (uint32_t)(x * 0x070503 + y * 0x010203));
    std::vector<uint8_t> ref(kivo_ui_back_buf(),
                             kivo_ui_back_buf() + (size_t)kivo_ui_back_buf_pitch() * H);
    uint8_t* saved = gfx::g_fb;
    gfx::g_fb = ref.data();
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint8_t* s = &img[((size_t)y * w + x) * 4];
        const int ea = s[3] * ga / 255;
        const uint32_t c = (uint32_t)(s[0] << 16 | s[1] << 8 | s[2]);
        if (ea <= 0) continue;
        if (ea >= 255)
          gfx::put_px(x + 100, y + 70, c);
        else
          gfx::put_px_blend(x + 100, y + 70, c, ea);
      }
    gfx::g_fb = saved;
    kivo_gfx_blit_rgba(100, 70, w, h, img.data(), ga);
    ASSERT_EQ(std::memcmp(ref.data(), kivo_ui_back_buf(), ref.size()), 0) << "alpha " << ga;
  }
}

// The smallest box of mask bytes above 31.
void ink_box(int index, int* bx, int* by, int* bw, int* bh) {
  const uint8_t* m = gfx::sb_icon_mask(index);
  int x0 = 32, y0 = 32, x1 = -1, y1 = -1;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      if (m[y * 32 + x] > 31) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  *bx = x0;
  *by = y0;
  *bw = x1 - x0 + 1;
  *bh = y1 - y0 + 1;
}

TEST(IconArt, MasksHaveInkMarginsAndSharedArt) {
  for (int i = 0; i < gfx::kIconCount; i++) {
    const uint8_t* m = gfx::sb_icon_mask(i);
    ASSERT_NE(m, nullptr);
    int bx, by, bw, bh, partial = 0;
    ink_box(i, &bx, &by, &bw, &bh);
    EXPECT_GT(bw, 4) << i;
    EXPECT_GT(bh, 4) << i;
    for (int k = 0; k < 32 * 32; k++) partial += m[k] > 0 && m[k] < 255;
    EXPECT_GT(partial, 10) << "icon " << i << " has no anti-aliased edge";
  }
  EXPECT_EQ(gfx::sb_icon_mask(-1), nullptr);
  EXPECT_EQ(gfx::sb_icon_mask(14), nullptr);
  EXPECT_EQ(std::memcmp(gfx::sb_icon_mask(0), gfx::sb_icon_mask(5), 1024), 0);
  EXPECT_EQ(std::memcmp(gfx::sb_icon_mask(0), gfx::sb_icon_mask(8), 1024), 0);
  EXPECT_EQ(std::memcmp(gfx::sb_icon_mask(1), gfx::sb_icon_mask(10), 1024), 0);
  EXPECT_NE(std::memcmp(gfx::sb_icon_mask(0), gfx::sb_icon_mask(9), 1024), 0);
}

TEST_P(Prim, IconBlitSizesAndPlacement) {
  for (int h : {0, 16}) {
    kivo_ui_clear(0x000000);
    kivo_gfx_dirty_reset();
    const int index = 2;  // the battery
    int bx, by, bw, bh;
    ink_box(index, &bx, &by, &bw, &bh);
    kivo_gfx_blit_icon(index, 40, 999, h, 0xFFFFFF, 30);
    const int Ht = h > 0 ? h : bh, Wt = std::clamp(bw * Ht / bh, 1, 64);
    const int left = 40 + (32 - Wt) / 2, top = 30 - Ht / 2;
    int x0 = W, x1 = -1, y0 = H, y1 = -1;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (pixel(x, y) != 0) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
    EXPECT_GE(x0, left) << h;
    EXPECT_LT(x1, left + Wt) << h;
    EXPECT_GE(y0, top) << h;
    EXPECT_LT(y1, top + Ht) << h;
    EXPECT_GE(y1 - y0 + 1, Ht - 1) << "ink fills the target height " << h;
    // Each target pixel follows its source byte.
    for (int i = 0; i < Ht; i++)
      for (int j = 0; j < Wt; j++) {
        const int v = gfx::sb_icon_mask(index)[(by + i * bh / Ht) * 32 + bx + j * bw / Wt];
        const uint32_t got = pixel(left + j, top + i);
        if (v <= 7) {
          ASSERT_EQ(got, 0u);
        }
        if (v >= 240) {
          ASSERT_EQ(got, 0xFFFFFFu);
        }
      }
    EXPECT_TRUE(dirty_is(40, 0, 32, 28));
  }
  kivo_gfx_dirty_reset();
  kivo_gfx_blit_icon(14, 0, 0, 0, 0xFFFFFF, 14);
  EXPECT_EQ(held().size(), 0u);
}

TEST_P(Prim, IconBlendWeightsAreSixteenths) {
  // A mid-coverage byte blends with k = v >> 4 on the surface's own channels.
  const uint8_t* m = gfx::sb_icon_mask(0);
  int bx, by, bw, bh;
  ink_box(0, &bx, &by, &bw, &bh);
  kivo_ui_clear(0x000000);
  kivo_gfx_blit_icon(0, 0, 0, 0, 0xFFFFFF, 40);
  const int left = (32 - bw) / 2, top = 40 - bh / 2;
  int checked = 0;
  for (int i = 0; i < bh; i++)
    for (int j = 0; j < bw; j++) {
      const int v = m[(by + i) * 32 + bx + j];
      if (v <= 7 || v >= 240) continue;
      const uint32_t k = (uint32_t)v >> 4;
      uint32_t want;
      if (GetParam() == 32) {
        const uint32_t c = 255 * k >> 4;
        want = c << 16 | c << 8 | c;
      } else {
        const uint32_t r = 31 * k >> 4, g = 63 * k >> 4;
        want = gfx::ex5(r) << 16 | gfx::ex6(g) << 8 | gfx::ex5(r);
      }
      ASSERT_EQ(pixel(left + j, top + i), want) << "coverage " << v;
      checked++;
    }
  EXPECT_GT(checked, 0);
}

}  // namespace
