// Graphics primitives against the physical limit and the best peers, on one
// 480 x 720 RGB565 buffer (the SDK's own back buffer, which pixman and cairo
// draw into as well), all in the same run.
//
// For each operation the table shows the median time of ours, of the limit
// (memset or memcpy of the same bytes) and of each peer (pixman; cairo on a
// CAIRO_FORMAT_RGB16_565 surface with antialiasing off), the ratio of ours
// to the limit and to the fastest peer, and the bar that ratio must meet.
//
// Measurement: the operations of one row are timed in rounds, each round one
// batch of about kBatchUs of every operation back to back, and the bar's
// ratio is taken round by round before the median is; a change of machine
// load between rounds therefore hits both sides of a ratio alike.
//
// Placement: every row runs at several placements, its stack moved by a
// sweep of offsets across one 4 KiB page (what a change in the size of the
// environment does to a process) and its rectangles shifted by a pixel (the
// alignment of rows to vectors). A row reports its worst placement, the one
// where ours compares worst with the bar's reference, so a bar holds
// wherever the code happens to land.
//
// Sections: Operations; Table.
#include <alloca.h>
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "backend.h"
#include "kivo_ui.h"
#include "platform/fb.h"

using namespace kivo;

namespace {

constexpr int W = 480, H = 720;
constexpr int RW = 200, RH = 100, RX0 = 140, RY = 300;  // the 200 x 100 rectangle
constexpr int SW = 20, SH = 10;                         // the small one, at the same place
constexpr double kPi = std::numbers::pi;
constexpr int kRadius = 12, kDisc = 40, CX0 = 240, CY = 360;
constexpr int kRounds = 11;
constexpr double kBatchUs = 150;

// Placements: stack offsets (bytes) times rectangle shifts (pixels).
constexpr int kStackPads[] = {0, 528, 1056, 1584, 2112, 2640, 3168, 3696};
constexpr int kShifts[] = {0, 1};
int g_dx = 0;  // the current shift
int RX() { return RX0 + g_dx; }
int CX() { return CX0 + g_dx; }

struct env {
  uint8_t* buf = nullptr;
  int pitch = 0;
  pixman_image_t* dst = nullptr;
  pixman_image_t* solid = nullptr;       // opaque colour
  pixman_image_t* solid_half = nullptr;  // the same colour at alpha 128
  pixman_image_t* rgba_img = nullptr;    // a8r8g8b8 200 x 100
  pixman_image_t* pic = nullptr;         // a8r8g8b8 picture for the scaled draws
  cairo_surface_t* surf = nullptr;
  cairo_t* cr = nullptr;
  cairo_surface_t* cimg = nullptr;  // ARGB32 200 x 100
  std::vector<uint8_t> rgba;        // our RGBA 200 x 100
  std::vector<uint32_t> argb;       // premultiplied a8r8g8b8 for the peers
  std::vector<uint8_t> pic_rgba;    // our picture, 160 x 120
  std::vector<uint32_t> pic_argb;
  kivo_img_t pic_img{};
  std::vector<uint8_t> src;  // memcpy source, a whole frame
};

env g;
constexpr int PW = 160, PH = 120;  // the picture

void fill_pattern(std::vector<uint8_t>& rgba, std::vector<uint32_t>& argb, int n) {
  rgba.resize((size_t)n * 4);
  argb.resize((size_t)n);
  for (int i = 0; i < n; i++) {
    const uint8_t r = (uint8_t)(i * 7), gr = (uint8_t)(i * 3), b = (uint8_t)(i >> 3);
    const uint8_t a = (uint8_t)(i % 3 == 0 ? 255 : (i * 5) & 255);  // opaque, partial and clear
    rgba[i * 4 + 0] = r;
    rgba[i * 4 + 1] = gr;
    rgba[i * 4 + 2] = b;
    rgba[i * 4 + 3] = a;
    argb[i] = (uint32_t)a << 24 | (uint32_t)(r * a / 255) << 16 | (uint32_t)(gr * a / 255) << 8 |
              (uint32_t)(b * a / 255);
  }
}

// The SDK's surface without any device: off-screen 480 x 720 at 16 bpp.
void setup() {
  static const platform::fb_ops no_device{
      [](const char*) { return -1; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  kivo_test::use_display(&no_device);
  kivo_ui_size_t size{W, H};
  if (kivo_ui_init(&size) != 0 || kivo_ui_back_buf_bpp() != 16) {
    std::fprintf(stderr, "bench_gfx: cannot initialise a 480 x 720 RGB565 surface\n");
    std::exit(1);
  }
  kivo_ui_set_refresh_always_max(1);
  g.buf = kivo_ui_back_buf();
  g.pitch = kivo_ui_back_buf_pitch();
  g.dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(g.buf), g.pitch);
  pixman_color_t c{0x3000, 0x9000, 0xC000, 0xFFFF};
  g.solid = pixman_image_create_solid_fill(&c);
  pixman_color_t half{0x1818, 0x4848, 0x6060, 0x8080};  // premultiplied, alpha 128
  g.solid_half = pixman_image_create_solid_fill(&half);

  fill_pattern(g.rgba, g.argb, RW * RH);
  g.rgba_img = pixman_image_create_bits(PIXMAN_a8r8g8b8, RW, RH, g.argb.data(), RW * 4);
  fill_pattern(g.pic_rgba, g.pic_argb, PW * PH);
  g.pic = pixman_image_create_bits(PIXMAN_a8r8g8b8, PW, PH, g.pic_argb.data(), PW * 4);
  pixman_image_set_filter(g.pic, PIXMAN_FILTER_NEAREST, nullptr, 0);
  g.pic_img = kivo_img_t{PW, PH, g.pic_rgba.data()};

  g.surf = cairo_image_surface_create_for_data(g.buf, CAIRO_FORMAT_RGB16_565, W, H, g.pitch);
  g.cr = cairo_create(g.surf);
  cairo_set_antialias(g.cr, CAIRO_ANTIALIAS_NONE);
  g.cimg = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(g.argb.data()),
                                               CAIRO_FORMAT_ARGB32, RW, RH, RW * 4);
  g.src.assign((size_t)g.pitch * H, 0x42);
}

// Keeps the dirty set from saturating into full mode between calls.
inline void settle() { kivo_gfx_dirty_reset(); }

void rows_memset(int x, int y, int w, int h) {
  for (int r = y; r < y + h; r++) std::memset(g.buf + (size_t)r * g.pitch + x * 2, 0x5A, (size_t)w * 2);
}
void rows_memcpy(int x, int y, int w, int h, int bpp_bytes) {
  const size_t n = (size_t)w * bpp_bytes;
  for (int r = y; r < y + h; r++)
    std::memcpy(g.buf + (size_t)r * g.pitch + x * 2, g.src.data() + (size_t)r * g.pitch, n);
}

void cairo_round_rect(double x, double y, double w, double h, double r) {
  cairo_new_path(g.cr);
  cairo_arc(g.cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(g.cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(g.cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(g.cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(g.cr);
}

void cairo_colour() {
  cairo_set_operator(g.cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgb(g.cr, 0.19, 0.56, 0.75);
}

// pixman's nearest-filter scaled OVER of the picture onto a size x size box
// at (x, y), clipped to the surface; cover scales the centred square.
void pixman_scaled(int x, int y, int size, bool cover) {
  const int side = std::min(PW, PH);
  const double sx = cover ? (double)side / size : (double)PW / size;
  const double sy = cover ? (double)side / size : (double)PH / size;
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
  if (cover)
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed((PW - side) / 2),
                               pixman_int_to_fixed((PH - side) / 2));
  pixman_image_set_transform(g.pic, &t);
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + size, W), y1 = std::min(y + size, H);
  pixman_image_composite32(PIXMAN_OP_OVER, g.pic, nullptr, g.dst, x0 - x, y0 - y, 0, 0, x0, y0, x1 - x0,
                           y1 - y0);
}

// The line and the arc: 300 px across, width 4; radius 17, 270 degrees.
constexpr int LX0 = 90, LY0 = 200, LX1 = 390, LY1 = 320, LW = 4;
constexpr int AR = 17, AT = 4, ACX = 240, ACY = 500;

// ---- Operations -------------------------------------------------------------

std::map<std::string, std::function<void()>> ops() {
  std::map<std::string, std::function<void()>> m;
  auto fb16 = [] { return reinterpret_cast<uint32_t*>(g.buf); };
  m["clear/ours"] = [] {
    kivo_ui_clear(0x3090C0);
    settle();
  };
  m["clear/memset"] = [] { std::memset(g.buf, 0x5A, (size_t)g.pitch * H); };
  m["clear/pixman_fill"] = [=] { pixman_fill(fb16(), g.pitch / 4, 16, 0, 0, W, H, 0x34B8); };
  m["clear/cairo"] = [] {
    cairo_set_operator(g.cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(g.cr, 0.19, 0.56, 0.75);
    cairo_paint(g.cr);
  };
  for (auto [name, w, h] : {std::tuple{"fill", RW, RH}, std::tuple{"small", SW, SH}}) {
    const std::string n = name;
    m[n + "/ours"] = [=] {
      kivo_ui_fill_rect(RX(), RY, w, h, 0x3090C0);
      settle();
    };
    m[n + "/memset"] = [=] { rows_memset(RX(), RY, w, h); };
    m[n + "/pixman_fill"] = [=] { pixman_fill(fb16(), g.pitch / 4, 16, RX(), RY, w, h, 0x34B8); };
    m[n + "/cairo"] = [=] {
      cairo_colour();
      cairo_rectangle(g.cr, RX(), RY, w, h);
      cairo_fill(g.cr);
    };
  }
  m["alpha/ours"] = [] {
    kivo_ui_fill_rect_alpha(RX(), RY, RW, RH, 0x3090C0, 128);
    settle();
  };
  m["alpha/memcpy"] = [] { rows_memcpy(RX(), RY, RW, RH, 2); };
  m["alpha/pixman_over"] = [] {
    pixman_image_composite32(PIXMAN_OP_OVER, g.solid_half, nullptr, g.dst, 0, 0, 0, 0, RX(), RY, RW, RH);
  };
  m["alpha/cairo"] = [] {
    cairo_set_operator(g.cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(g.cr, 0.19, 0.56, 0.75, 128.0 / 255.0);
    cairo_rectangle(g.cr, RX(), RY, RW, RH);
    cairo_fill(g.cr);
  };
  m["blit/ours"] = [] {
    kivo_gfx_blit_rgba(RX(), RY, RW, RH, g.rgba.data(), 255);
    settle();
  };
  m["blit/memcpy"] = [] { rows_memcpy(RX(), RY, RW, RH, 4); };
  m["blit/pixman_over"] = [] {
    pixman_image_composite32(PIXMAN_OP_OVER, g.rgba_img, nullptr, g.dst, 0, 0, 0, 0, RX(), RY, RW, RH);
  };
  m["blit/cairo"] = [] {
    cairo_set_operator(g.cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(g.cr, g.cimg, RX(), RY);
    cairo_rectangle(g.cr, RX(), RY, RW, RH);
    cairo_fill(g.cr);
  };
  m["round/ours"] = [] {
    kivo_gfx_fill_round(RX(), RY, RW, RH, kRadius, 0x3090C0);
    settle();
  };
  m["round/memset"] = [] { rows_memset(RX(), RY, RW, RH); };
  m["round/cairo"] = [] {
    cairo_colour();
    cairo_round_rect(RX(), RY, RW, RH, kRadius);
    cairo_fill(g.cr);
  };
  // The same with anti-aliased edges, cairo's with its default antialiasing.
  m["round_aa/ours"] = [] {
    kivo_ui_set_antialias(1);
    kivo_gfx_fill_round(RX(), RY, RW, RH, kRadius, 0x3090C0);
    kivo_ui_set_antialias(0);
    settle();
  };
  m["round_aa/cairo"] = [] {
    cairo_set_antialias(g.cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_colour();
    cairo_round_rect(RX(), RY, RW, RH, kRadius);
    cairo_fill(g.cr);
    cairo_set_antialias(g.cr, CAIRO_ANTIALIAS_NONE);
  };
  m["disc_aa/ours"] = [] {
    kivo_ui_set_antialias(1);
    kivo_gfx_fill_circle(CX(), CY, kDisc, 0x3090C0);
    kivo_ui_set_antialias(0);
    settle();
  };
  m["disc_aa/cairo"] = [] {
    cairo_set_antialias(g.cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_colour();
    cairo_new_path(g.cr);
    cairo_arc(g.cr, CX() + 0.5, CY + 0.5, kDisc + 0.5, 0, 2 * kPi);
    cairo_fill(g.cr);
    cairo_set_antialias(g.cr, CAIRO_ANTIALIAS_NONE);
  };
  m["disc/ours"] = [] {
    kivo_gfx_fill_circle(CX(), CY, kDisc, 0x3090C0);
    settle();
  };
  m["disc/our_box_fill"] = [] {
    kivo_ui_fill_rect(CX() - kDisc, CY - kDisc, 2 * kDisc + 1, 2 * kDisc + 1, 0x3090C0);
    settle();
  };
  m["disc/memset"] = [] { rows_memset(CX() - kDisc, CY - kDisc, 2 * kDisc + 1, 2 * kDisc + 1); };
  m["disc/cairo"] = [] {
    cairo_colour();
    cairo_new_path(g.cr);
    cairo_arc(g.cr, CX() + 0.5, CY + 0.5, kDisc + 0.5, 0, 2 * kPi);
    cairo_fill(g.cr);
  };
  m["line/ours"] = [] {
    kivo_gfx_line(LX0 + g_dx, LY0, LX1 + g_dx, LY1, LW, 0x3090C0);
    settle();
  };
  m["line/cairo_stroke"] = [] {
    cairo_colour();
    cairo_set_line_width(g.cr, LW);
    cairo_set_line_cap(g.cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(g.cr);
    cairo_move_to(g.cr, LX0 + g_dx + 0.5, LY0 + 0.5);
    cairo_line_to(g.cr, LX1 + g_dx + 0.5, LY1 + 0.5);
    cairo_stroke(g.cr);
  };
  m["arc/ours"] = [] {
    kivo_gfx_ring_arc(ACX + g_dx, ACY, AR, AT, 90, 270, 0x3090C0);
    settle();
  };
  // The same two with anti-aliased edges, cairo's with its default antialiasing
  // and as wide as ours reach (a width of 4 stamps discs of radius 2: 5 px).
  m["line_aa/ours"] = [] {
    kivo_ui_set_antialias(1);
    kivo_gfx_line(LX0 + g_dx, LY0, LX1 + g_dx, LY1, LW, 0x3090C0);
    kivo_ui_set_antialias(0);
    settle();
  };
  m["line_aa/cairo_stroke"] = [] {
    cairo_set_antialias(g.cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_colour();
    cairo_set_line_width(g.cr, LW / 2 * 2 + 1);
    cairo_set_line_cap(g.cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(g.cr);
    cairo_move_to(g.cr, LX0 + g_dx + 0.5, LY0 + 0.5);
    cairo_line_to(g.cr, LX1 + g_dx + 0.5, LY1 + 0.5);
    cairo_stroke(g.cr);
    cairo_set_antialias(g.cr, CAIRO_ANTIALIAS_NONE);
  };
  m["arc_aa/ours"] = [] {
    kivo_ui_set_antialias(1);
    kivo_gfx_ring_arc(ACX + g_dx, ACY, AR, AT, 90, 270, 0x3090C0);
    kivo_ui_set_antialias(0);
    settle();
  };
  m["arc_aa/cairo_stroke"] = [] {
    cairo_set_antialias(g.cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_colour();
    cairo_set_line_width(g.cr, AT / 2 * 2 + 1);
    cairo_set_line_cap(g.cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(g.cr);
    cairo_arc_negative(g.cr, ACX + g_dx + 0.5, ACY + 0.5, AR, -kPi / 2, -kPi / 2 - 1.5 * kPi);
    cairo_stroke(g.cr);
    cairo_set_antialias(g.cr, CAIRO_ANTIALIAS_NONE);
  };
  m["arc/cairo_stroke"] = [] {
    cairo_colour();
    cairo_set_line_width(g.cr, AT);
    cairo_set_line_cap(g.cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(g.cr);
    // 90 degrees up, counter-clockwise on screen through 270 degrees.
    cairo_arc_negative(g.cr, ACX + g_dx + 0.5, ACY + 0.5, AR, -kPi / 2, -kPi / 2 - 1.5 * kPi);
    cairo_stroke(g.cr);
  };
  for (int size : {100, 480, 1000}) {
    const std::string s = std::to_string(size);
    m["scaled" + s + "/ours"] = [=] {
      kivo_ui_img_scaled(g_dx, 0, size, size, &g.pic_img);
      settle();
    };
    m["scaled" + s + "/pixman_over"] = [=] { pixman_scaled(g_dx, 0, size, false); };
    m["cover" + s + "/ours"] = [=] {
      kivo_ui_img_cover(g_dx, 0, size, &g.pic_img);
      settle();
    };
    m["cover" + s + "/pixman_over"] = [=] { pixman_scaled(g_dx, 0, size, true); };
  }
  m["text/ours"] = [] {
    kivo_ui_text(20 + g_dx, 100, "The quick brown fox jumps over the lazy dog 0123456789", 2, 0xFFFFFF);
    settle();
  };
  m["text/our_fill"] = [] {
    kivo_ui_fill_rect(20 + g_dx, 100,
                      kivo_ui_text_width("The quick brown fox jumps over the lazy dog 0123456789", 2),
                      kivo_ui_text_height(2), 0x3090C0);
    settle();
  };
  return m;
}

// ---- Table ------------------------------------------------------------------

struct row {
  const char* op;
  const char* ours;
  const char* limit;  // null: none
  std::vector<const char*> peers;
  const char* bar_ref;
  double bar;  // 0: measured, no bar
};

const row kRows[] = {
    {"clear 480x720",
     "clear/ours",
     "clear/memset",
     {"clear/pixman_fill", "clear/cairo"},
     "clear/pixman_fill",
     1.05},
    {"fill_rect 200x100",
     "fill/ours",
     "fill/memset",
     {"fill/pixman_fill", "fill/cairo"},
     "fill/pixman_fill",
     1.0},
    {"fill_rect 20x10",
     "small/ours",
     "small/memset",
     {"small/pixman_fill", "small/cairo"},
     "small/pixman_fill",
     1.0},
    {"fill_rect_alpha 200x100 a128",
     "alpha/ours",
     "alpha/memcpy",
     {"alpha/pixman_over", "alpha/cairo"},
     "alpha/pixman_over",
     0.5},
    {"blit_rgba 200x100",
     "blit/ours",
     "blit/memcpy",
     {"blit/pixman_over", "blit/cairo"},
     "blit/pixman_over",
     0.75},
    {"fill_round 200x100 r12", "round/ours", "round/memset", {"round/cairo"}, "fill/ours", 1.5},
    {"fill_circle r40", "disc/ours", "disc/memset", {"disc/cairo"}, "disc/our_box_fill", 1.5},
    {"fill_round AA, x no-AA", "round_aa/ours", "round/memset", {"round_aa/cairo"}, "round/ours", 2.0},
    {"fill_round AA, x cairo AA",
     "round_aa/ours",
     "round/memset",
     {"round_aa/cairo"},
     "round_aa/cairo",
     1.0},
    {"fill_circle AA r40, x cairo AA",
     "disc_aa/ours",
     "disc/memset",
     {"disc_aa/cairo"},
     "disc_aa/cairo",
     1.0},
    {"line 300 px w4", "line/ours", nullptr, {"line/cairo_stroke"}, "line/cairo_stroke", 1.0},
    {"arc r17 t4 270 deg", "arc/ours", nullptr, {"arc/cairo_stroke"}, "arc/cairo_stroke", 1.0},
    {"line 300 px w4 AA, x cairo AA",
     "line_aa/ours",
     nullptr,
     {"line_aa/cairo_stroke"},
     "line_aa/cairo_stroke",
     1.0},
    {"arc r17 t4 270 deg AA, x cairo AA",
     "arc_aa/ours",
     nullptr,
     {"arc_aa/cairo_stroke"},
     "arc_aa/cairo_stroke",
     1.0},
    {"img_scaled 100",
     "scaled100/ours",
     nullptr,
     {"scaled100/pixman_over"},
     "scaled100/pixman_over",
     1.0},
    {"img_scaled 480",
     "scaled480/ours",
     nullptr,
     {"scaled480/pixman_over"},
     "scaled480/pixman_over",
     1.0},
    {"img_scaled 1000",
     "scaled1000/ours",
     nullptr,
     {"scaled1000/pixman_over"},
     "scaled1000/pixman_over",
     1.0},
    {"img_cover 100", "cover100/ours", nullptr, {"cover100/pixman_over"}, "cover100/pixman_over", 1.0},
    {"img_cover 480", "cover480/ours", nullptr, {"cover480/pixman_over"}, "cover480/pixman_over", 1.0},
    {"img_cover 1000",
     "cover1000/ours",
     nullptr,
     {"cover1000/pixman_over"},
     "cover1000/pixman_over",
     1.0},
    {"text 54 glyphs size 2", "text/ours", nullptr, {}, "text/our_fill", 0},
};

using clock_type = std::chrono::steady_clock;

double batch_us(const std::function<void()>& f, int n) {
  const auto t0 = clock_type::now();
  for (int i = 0; i < n; i++) {
    f();
    asm volatile("" ::: "memory");
  }
  return std::chrono::duration<double, std::micro>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// One row at one placement: per operation its median time per call, and the
// median of the round-by-round ratio of ours to the bar's reference.
struct result {
  std::map<std::string, double> us;
  double ratio = -1;
};

result measure(const row& r, const std::map<std::string, std::function<void()>>& m) {
  std::vector<std::string> names{r.ours, r.bar_ref};
  if (r.limit) names.push_back(r.limit);
  for (const char* p : r.peers)
    if (std::find(names.begin(), names.end(), p) == names.end()) names.push_back(p);
  std::vector<int> count(names.size());
  for (size_t i = 0; i < names.size(); i++) {  // calibrate, warm
    const auto& f = m.at(names[i]);
    int n = 1;
    while (n < (1 << 20) && batch_us(f, n) < kBatchUs / 4) n *= 2;
    count[i] = std::max(1, (int)(n * kBatchUs / std::max(1.0, batch_us(f, n))));
  }
  std::vector<std::vector<double>> t(names.size());
  std::vector<double> ratios;
  for (int k = 0; k < kRounds; k++) {
    std::vector<double> now(names.size());
    for (size_t j = 0; j < names.size(); j++) {
      const size_t i = (j + k) % names.size();  // rotate the order
      now[i] = batch_us(m.at(names[i]), count[i]) / count[i];
      t[i].push_back(now[i]);
    }
    ratios.push_back(now[0] / now[1]);
  }
  result res;
  for (size_t i = 0; i < names.size(); i++) res.us[names[i]] = median(t[i]);
  res.ratio = median(ratios);
  return res;
}

// Runs the measurement with the stack moved down by pad bytes.
__attribute__((noinline)) result measure_placed(const row& r,
                                                const std::map<std::string, std::function<void()>>& m,
                                                int pad) {
  volatile char* frame = static_cast<char*>(alloca((size_t)pad + 16));
  frame[0] = 0;
  result res = measure(r, m);
  frame[0] = 1;
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : nullptr;  // a substring of the rows to run
  setup();
  const auto m = ops();
  const int placements = (int)(std::size(kStackPads) * std::size(kShifts));
  std::printf("%-28s %9s %9s %7s  %-22s %9s %7s  %-28s %s\n", "operation", "ours us", "limit us",
              "x limit", "fastest peer", "peer us", "x peer", "bar (worst placement)", "verdict");
  int missed = 0, bars = 0;
  for (const row& r : kRows) {
    if (only && !std::strstr(r.op, only)) continue;
    result worst;
    double best_ratio = 1e9;
    for (int dx : kShifts)
      for (int pad : kStackPads) {
        g_dx = dx;
        const result res = measure_placed(r, m, pad);
        best_ratio = std::min(best_ratio, res.ratio);
        if (worst.ratio < 0 || res.ratio > worst.ratio) worst = res;
      }
    g_dx = 0;
    auto us = [&](const char* n) { return n && worst.us.count(n) ? worst.us.at(n) : -1.0; };
    const double o = us(r.ours), l = us(r.limit);
    const char* best = nullptr;
    double best_us = 0;
    for (const char* p : r.peers)
      if (us(p) > 0 && (!best || us(p) < best_us)) {
        best = p;
        best_us = us(p);
      }
    char bar[64] = "measured only";
    const char* verdict = "-";
    if (r.bar > 0) {
      bars++;
      const bool ok = worst.ratio <= r.bar;
      missed += !ok;
      verdict = ok ? "met" : "MISSED";
      std::snprintf(bar, sizeof bar, "<= %.2f x %s", r.bar, r.bar_ref);
    }
    std::printf(
        "%-28s %9.2f %9.2f %7.2f  %-22s %9.2f %7.2f  %-28s %s (%.2f x %s; best "
        "placement %.2f)\n",
        r.op, o, l, l > 0 ? o / l : 0, best ? best : "-", best_us, best_us > 0 ? o / best_us : 0, bar,
        verdict, worst.ratio, r.bar_ref, best_ratio);
  }
  std::printf(
      "%d of %d bars met at the worst of %d placements (medians of %d paired rounds, "
      "one run)\n",
      bars - missed, bars, placements, kRounds);
  cairo_destroy(g.cr);
  cairo_surface_destroy(g.surf);
  cairo_surface_destroy(g.cimg);
  pixman_image_unref(g.dst);
  pixman_image_unref(g.solid);
  pixman_image_unref(g.solid_half);
  pixman_image_unref(g.rgba_img);
  pixman_image_unref(g.pic);
  kivo_ui_shutdown();
  return 0;
}
