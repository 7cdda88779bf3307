// Graphics primitives against the physical limit and the best peers, on one
// 480 x 720 RGB565 buffer (the SDK's own back buffer, which pixman and cairo
// draw into as well), all in the same run.
//
// For each operation the table shows the median time of ours, of the limit
// (memset or memcpy of the same bytes) and of each peer (pixman; cairo on a
// CAIRO_FORMAT_RGB16_565 surface with antialiasing off), the ratio of ours
// to the limit and to the fastest peer, and the bar that ratio must meet.
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kivo_ui.h"
#include "platform/fb.h"

namespace {

constexpr int W = 480, H = 720;
constexpr int RW = 200, RH = 100, RX = 140, RY = 300;  // the 200 x 100 rectangle
constexpr double kPi = std::numbers::pi;
constexpr int kReps = 21;
constexpr int kRadius = 12, kDisc = 40, CX = 240, CY = 360;

struct env {
  uint8_t* buf = nullptr;
  int pitch = 0;
  pixman_image_t* dst = nullptr;
  pixman_image_t* solid = nullptr;        // opaque colour
  pixman_image_t* solid_half = nullptr;   // the same colour at alpha 128
  pixman_image_t* rgba_img = nullptr;     // a8r8g8b8 200 x 100
  cairo_surface_t* surf = nullptr;
  cairo_t* cr = nullptr;
  cairo_surface_t* cimg = nullptr;        // ARGB32 200 x 100
  std::vector<uint8_t> rgba;              // our RGBA 200 x 100
  std::vector<uint32_t> argb;             // premultiplied a8r8g8b8 for the peers
  std::vector<uint8_t> src;               // memcpy source, a whole frame
};

env g;

// The SDK's surface without any device: off-screen 480 x 720 at 16 bpp.
void setup() {
  static const platform::fb_ops no_device{
      [](const char*) { return -1; }, nullptr, nullptr, nullptr, nullptr, nullptr};
  platform::fb_set_ops(&no_device);
  kivo_ui_size_t size{W, H};
  if (kivo_ui_init(&size) != 0 || kivo_ui_back_buf_bpp() != 16) {
    std::fprintf(stderr, "bench_gfx: cannot initialise a 480 x 720 RGB565 surface\n");
    std::exit(1);
  }
  kivo_ui_set_refresh_always_max(1);
  g.buf = kivo_ui_back_buf();
  g.pitch = kivo_ui_back_buf_pitch();
  g.dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(g.buf),
                                   g.pitch);
  pixman_color_t c{0x3000, 0x9000, 0xC000, 0xFFFF};
  g.solid = pixman_image_create_solid_fill(&c);
  pixman_color_t half{0x1818, 0x4848, 0x6060, 0x8080};  // premultiplied, alpha 128
  g.solid_half = pixman_image_create_solid_fill(&half);

  g.rgba.resize((size_t)RW * RH * 4);
  g.argb.resize((size_t)RW * RH);
  for (int i = 0; i < RW * RH; i++) {
    const uint8_t r = (uint8_t)(i * 7), gr = (uint8_t)(i * 3), b = (uint8_t)(i >> 3);
    const uint8_t a = (uint8_t)(i % 3 == 0 ? 255 : (i * 5) & 255);  // opaque, partial and clear
    g.rgba[i * 4 + 0] = r;
    g.rgba[i * 4 + 1] = gr;
    g.rgba[i * 4 + 2] = b;
    g.rgba[i * 4 + 3] = a;
    g.argb[i] = (uint32_t)a << 24 | (uint32_t)(r * a / 255) << 16 | (uint32_t)(gr * a / 255) << 8 |
                (uint32_t)(b * a / 255);
  }
  g.rgba_img = pixman_image_create_bits(PIXMAN_a8r8g8b8, RW, RH, g.argb.data(), RW * 4);

  g.surf = cairo_image_surface_create_for_data(g.buf, CAIRO_FORMAT_RGB16_565, W, H, g.pitch);
  g.cr = cairo_create(g.surf);
  cairo_set_antialias(g.cr, CAIRO_ANTIALIAS_NONE);
  g.cimg = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(g.argb.data()),
                                               CAIRO_FORMAT_ARGB32, RW, RH, RW * 4);
  g.src.assign((size_t)g.pitch * H, 0x42);
}

// Keeps the dirty set from saturating into full mode between iterations.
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

#define LOOP(body)                  \
  for (auto _ : st) {               \
    body;                           \
    benchmark::ClobberMemory();     \
  }

// ------------------------------------------------------------------ Clear

void clear_ours(benchmark::State& st) { LOOP(kivo_ui_clear(0x3090C0); settle()) }
void clear_limit(benchmark::State& st) { LOOP(std::memset(g.buf, 0x5A, (size_t)g.pitch * H)) }
void clear_pixman(benchmark::State& st) {
  LOOP(pixman_fill(reinterpret_cast<uint32_t*>(g.buf), g.pitch / 4, 16, 0, 0, W, H, 0x34B8))
}
void clear_cairo(benchmark::State& st) {
  cairo_set_operator(g.cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(g.cr, 0.19, 0.56, 0.75);
  LOOP(cairo_paint(g.cr))
  cairo_set_operator(g.cr, CAIRO_OPERATOR_OVER);
}

// ------------------------------------------------------------ Fill 200x100

void fill_ours(benchmark::State& st) { LOOP(kivo_ui_fill_rect(RX, RY, RW, RH, 0x3090C0); settle()) }
void fill_limit(benchmark::State& st) { LOOP(rows_memset(RX, RY, RW, RH)) }
void fill_pixman(benchmark::State& st) {
  LOOP(pixman_fill(reinterpret_cast<uint32_t*>(g.buf), g.pitch / 4, 16, RX, RY, RW, RH, 0x34B8))
}
void fill_cairo(benchmark::State& st) {
  cairo_set_source_rgb(g.cr, 0.19, 0.56, 0.75);
  LOOP(cairo_rectangle(g.cr, RX, RY, RW, RH); cairo_fill(g.cr))
}

// ---------------------------------------------------- Blended fill 200x100

void alpha_ours(benchmark::State& st) {
  LOOP(kivo_ui_fill_rect_alpha(RX, RY, RW, RH, 0x3090C0, 128); settle())
}
void alpha_limit(benchmark::State& st) { LOOP(rows_memcpy(RX, RY, RW, RH, 2)) }
void alpha_pixman(benchmark::State& st) {
  LOOP(pixman_image_composite32(PIXMAN_OP_OVER, g.solid_half, nullptr, g.dst, 0, 0, 0, 0, RX, RY,
                                RW, RH))
}
void alpha_cairo(benchmark::State& st) {
  cairo_set_source_rgba(g.cr, 0.19, 0.56, 0.75, 128.0 / 255.0);
  LOOP(cairo_rectangle(g.cr, RX, RY, RW, RH); cairo_fill(g.cr))
}

// ------------------------------------------------------- RGBA blit 200x100

void blit_ours(benchmark::State& st) {
  LOOP(kivo_gfx_blit_rgba(RX, RY, RW, RH, g.rgba.data(), 255); settle())
}
void blit_limit(benchmark::State& st) { LOOP(rows_memcpy(RX, RY, RW, RH, 4)) }
void blit_pixman(benchmark::State& st) {
  LOOP(pixman_image_composite32(PIXMAN_OP_OVER, g.rgba_img, nullptr, g.dst, 0, 0, 0, 0, RX, RY,
                                RW, RH))
}
void blit_cairo(benchmark::State& st) {
  LOOP(cairo_set_source_surface(g.cr, g.cimg, RX, RY); cairo_rectangle(g.cr, RX, RY, RW, RH);
       cairo_fill(g.cr))
}

// -------------------------------------------------- Rounded fill and disc

void round_ours(benchmark::State& st) {
  LOOP(kivo_gfx_fill_round(RX, RY, RW, RH, kRadius, 0x3090C0); settle())
}
void round_limit(benchmark::State& st) { LOOP(rows_memset(RX, RY, RW, RH)) }
void round_cairo(benchmark::State& st) {
  cairo_set_source_rgb(g.cr, 0.19, 0.56, 0.75);
  LOOP(cairo_round_rect(RX, RY, RW, RH, kRadius); cairo_fill(g.cr))
}

void disc_ours(benchmark::State& st) { LOOP(kivo_gfx_fill_circle(CX, CY, kDisc, 0x3090C0); settle()) }
void disc_box_fill(benchmark::State& st) {
  LOOP(kivo_ui_fill_rect(CX - kDisc, CY - kDisc, 2 * kDisc + 1, 2 * kDisc + 1, 0x3090C0); settle())
}
void disc_limit(benchmark::State& st) {
  LOOP(rows_memset(CX - kDisc, CY - kDisc, 2 * kDisc + 1, 2 * kDisc + 1))
}
void disc_cairo(benchmark::State& st) {
  cairo_set_source_rgb(g.cr, 0.19, 0.56, 0.75);
  LOOP(cairo_new_path(g.cr); cairo_arc(g.cr, CX + 0.5, CY + 0.5, kDisc + 0.5, 0, 2 * kPi);
       cairo_fill(g.cr))
}

// ------------------------------------------------------------------- Table

struct row {
  const char* op;
  const char* ours;
  const char* limit;
  std::vector<const char*> peers;
  const char* bar_ref;  // what the bar compares with
  double bar;
};

const row kRows[] = {
    {"clear 480x720", "clear/ours", "clear/memset", {"clear/pixman_fill", "clear/cairo"},
     "clear/pixman_fill", 1.1},
    {"fill_rect 200x100", "fill/ours", "fill/memset", {"fill/pixman_fill", "fill/cairo"},
     "fill/pixman_fill", 1.1},
    {"fill_rect_alpha 200x100 a128", "alpha/ours", "alpha/memcpy",
     {"alpha/pixman_over", "alpha/cairo"}, "alpha/pixman_over", 0.75},
    {"blit_rgba 200x100", "blit/ours", "blit/memcpy", {"blit/pixman_over", "blit/cairo"},
     "blit/pixman_over", 1.0},
    {"fill_round 200x100 r12", "round/ours", "round/memset", {"round/cairo"}, "fill/ours", 2.0},
    {"fill_circle r40", "disc/ours", "disc/memset", {"disc/cairo"}, "disc/our_box_fill", 2.0},
};

// Collects the median of every benchmark instead of printing it.
class collector : public benchmark::BenchmarkReporter {
public:
  std::map<std::string, double> median_us;
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        median_us[r.run_name.function_name] = r.GetAdjustedRealTime();  // in the unit set below: us
  }
};

void print_table(const collector& c) {
  auto us = [&](const char* name) {
    auto it = c.median_us.find(name);
    return it == c.median_us.end() ? -1.0 : it->second;
  };
  std::printf("%-30s %10s %10s %7s  %-18s %10s %7s  %-22s %s\n", "operation", "ours us", "limit us",
              "x limit", "fastest peer", "peer us", "x peer", "bar", "verdict");
  int missed = 0;
  for (const row& r : kRows) {
    const double o = us(r.ours), l = us(r.limit);
    const char* best = nullptr;
    double best_us = 0;
    for (const char* p : r.peers) {
      const double v = us(p);
      if (v > 0 && (!best || v < best_us)) {
        best = p;
        best_us = v;
      }
    }
    const double ref = us(r.bar_ref);
    const double ratio = ref > 0 ? o / ref : 0;
    const bool ok = ref > 0 && ratio <= r.bar;
    missed += !ok;
    char bar[64];
    std::snprintf(bar, sizeof bar, "<= %.2f x %s", r.bar, r.bar_ref);
    std::printf("%-30s %10.2f %10.2f %7.2f  %-18s %10.2f %7.2f  %-22s %s (%.2f)\n", r.op, o, l,
                l > 0 ? o / l : 0, best ? best : "-", best_us, best_us > 0 ? o / best_us : 0, bar,
                ok ? "met" : "MISSED", ratio);
  }
  std::printf("%d of %zu bars met (medians of %d interleaved repetitions, one run)\n",
              (int)(sizeof kRows / sizeof kRows[0]) - missed, sizeof kRows / sizeof kRows[0], kReps);
}

} // namespace

int main(int argc, char** argv) {
  setup();
  struct entry {
    const char* name;
    void (*fn)(benchmark::State&);
  };
  const entry entries[] = {
      {"clear/ours", clear_ours},         {"clear/memset", clear_limit},
      {"clear/pixman_fill", clear_pixman}, {"clear/cairo", clear_cairo},
      {"fill/ours", fill_ours},           {"fill/memset", fill_limit},
      {"fill/pixman_fill", fill_pixman},   {"fill/cairo", fill_cairo},
      {"alpha/ours", alpha_ours},         {"alpha/memcpy", alpha_limit},
      {"alpha/pixman_over", alpha_pixman}, {"alpha/cairo", alpha_cairo},
      {"blit/ours", blit_ours},           {"blit/memcpy", blit_limit},
      {"blit/pixman_over", blit_pixman},   {"blit/cairo", blit_cairo},
      {"round/ours", round_ours},         {"round/memset", round_limit},
      {"round/cairo", round_cairo},       {"disc/ours", disc_ours},
      {"disc/our_box_fill", disc_box_fill}, {"disc/memset", disc_limit},
      {"disc/cairo", disc_cairo},
  };
  for (const entry& e : entries)
    benchmark::RegisterBenchmark(e.name, e.fn)
        ->Repetitions(kReps)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.02)
        ->Unit(benchmark::kMicrosecond);
  // Repetitions of all operations run interleaved in random order, so a
  // change in machine load hits ours, the limit and the peers alike.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int nargs = (int)args.size();
  benchmark::Initialize(&nargs, args.data());
  collector c;
  benchmark::RunSpecifiedBenchmarks(&c);
  print_table(c);
  cairo_destroy(g.cr);
  cairo_surface_destroy(g.surf);
  cairo_surface_destroy(g.cimg);
  pixman_image_unref(g.dst);
  pixman_image_unref(g.solid);
  pixman_image_unref(g.solid_half);
  pixman_image_unref(g.rgba_img);
  kivo_ui_shutdown();
  benchmark::Shutdown();
  return 0;
}
