// Text drawing: glyphs per second for a 40-character Latin line and a
// 20-character Chinese line at body size (20), ours (kivo_ui_text through the
// font engine and the default font set) beside cairo's FreeType text of the
// same fonts and size on the same 480 x 720 RGB565 back buffer, in one run.
//
// cairo is measured twice: cairo_show_text (UTF-8 in, as ours) and
// cairo_show_glyphs (glyph ids and positions worked out beforehand); the bar
// is against the faster of the two: ours at least as fast.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "backend.h"
#include "kivo_ui.h"
#include "platform/fb.h"

using namespace kivo;

namespace {

// An odd number of repetitions makes the median one that was really measured, not the mean of two.
constexpr int W = 480, H = 720, kSize = 20, kReps = 21;
constexpr const char* kLatin = "Sphinx of black quartz, judge my vow now";  // 40 characters
// Three UTF-8 bytes per character. A character's bytes can run across two adjacent literals, so
// the pieces only make sense joined in this order.
constexpr const char* kChinese =                                            // 20 characters
    "\xE6\x99\xAE\xE9\x80\x9A\xE9\x80\x9A\xE7\x9F\xA5\xE5\xAA\x92\xE4\xBD\x93\xE5\x8D\x95\xE4"
    "\xBE\x8B\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x92\xAD\xE6\x94\xBE\xE5\xB8\xB8\xE9\xA9\xBB\xE9\xAB"
    "\x98\xE7\xB4\xA7\xE6\x80\xA5\xE5\xBA\xA6\xE9\xA1\xB6\xE9\x83\xA8";
constexpr int kLatinGlyphs = 40, kChineseGlyphs = 20;

// Plain handles with no destructor: copying one shares the handles, and main releases them.
struct peer_font {
  FT_Face face = nullptr;
  cairo_font_face_t* cface = nullptr;
  cairo_scaled_font_t* scaled = nullptr;
  std::vector<cairo_glyph_t> glyphs;  // the line, laid out at (0, 0)
};

struct env {
  FT_Library ft = nullptr;
  cairo_surface_t* surf = nullptr;
  cairo_t* cr = nullptr;
  peer_font latin, cjk;
} g;

void die(const char* why) {
  std::fprintf(stderr, "bench_text: %s\n", why);
  std::exit(1);
}

// Needs g.ft to be initialised. Any failure ends the program, so a return means every field is
// filled.
void open_peer(peer_font* p, const char* path, const char* text) {
  if (FT_New_Face(g.ft, path, 0, &p->face) != 0) die("cannot open a font with FreeType");
  p->cface = cairo_ft_font_face_create_for_ft_face(p->face, 0);
  cairo_matrix_t size, ident;
  // The font matrix makes the em 20 units and the identity CTM makes a unit one pixel. cairo
  // expects that CTM to agree with the context's, so scaling g.cr would call for a change here
  // too.
  cairo_matrix_init_scale(&size, kSize, kSize);
  cairo_matrix_init_identity(&ident);
  cairo_font_options_t* opt = cairo_font_options_create();
  cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
  p->scaled = cairo_scaled_font_create(p->cface, &size, &ident, opt);
  cairo_font_options_destroy(opt);
  cairo_glyph_t* gl = nullptr;
  int n = 0;
  // The length -1 means text ends at its NUL. With gl null, cairo allocates the array itself,
  // hence the cairo_glyph_free after the copy.
  if (cairo_scaled_font_text_to_glyphs(p->scaled, 0, 0, text, -1, &gl, &n, nullptr, nullptr, nullptr) !=
      CAIRO_STATUS_SUCCESS)
    die("cairo cannot lay out a line");
  p->glyphs.assign(gl, gl + n);
  cairo_glyph_free(gl);
}

// The order matters: font paths before kivo_ui_init, the back buffer before the cairo surface over
// it, and FreeType before open_peer.
void setup() {
  // Static, so the table outlives this function whether or not use_display keeps the pointer.
  static const platform::fb_ops no_device{
      [](const char*) { return -1; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  kivo_test::use_display(&no_device);
  // The final 1 overwrites values inherited from the shell, so the caller's environment cannot
  // swap the fonts.
  setenv("KIVO_FONT_PNG", KIVO_BENCH_FONT_DIR "/font.png", 1);
  setenv("KIVO_FONT_IDX", KIVO_BENCH_FONT_DIR "/font.idx", 1);
  kivo_ui_size_t size{W, H};
  if (kivo_ui_init(&size) != 0 || kivo_ui_back_buf_bpp() != 16)
    die("cannot initialise a 480 x 720 RGB565 surface");
  if (!kivo_gfx_mfont_ready()) die("the font engine did not load the default font set");
  kivo_ui_set_refresh_always_max(1);
  // cairo draws straight into the SDK's pixels and does not own them. The depth check above is
  // what makes the RGB16_565 format valid here.
  g.surf = cairo_image_surface_create_for_data(kivo_ui_back_buf(), CAIRO_FORMAT_RGB16_565, W, H,
                                               kivo_ui_back_buf_pitch());
  g.cr = cairo_create(g.surf);
  cairo_set_source_rgb(g.cr, 0.1, 0.1, 0.16);
  if (FT_Init_FreeType(&g.ft) != 0) die("FreeType does not start");
  open_peer(&g.latin, KIVO_BENCH_LATIN_TTF, kLatin);
  open_peer(&g.cjk, KIVO_BENCH_CJK_TTF, kChinese);
  // The rates divide by these constants, so a line laid out as 39 glyphs would give a false
  // glyphs/s figure.
  if ((int)g.latin.glyphs.size() != kLatinGlyphs || (int)g.cjk.glyphs.size() != kChineseGlyphs)
    die("the lines do not have 40 and 20 characters");
  kivo_ui_clear(0xE8EAF0);
}

// Expects a benchmark::State named st in scope. Commas in body must sit inside parentheses, or the
// preprocessor splits the argument. ClobberMemory makes the compiler treat the pixel writes as
// observed.
#define LOOP(body)              \
  for (auto _ : st) {           \
    body;                       \
    benchmark::ClobberMemory(); \
  }

// Ours, as an app draws text: through the SDK (which also marks the dirty
// rectangle).
void ours_latin(benchmark::State& st) { LOOP(kivo_ui_text(20, 300, kLatin, kSize, 0x1A1A2A)) }
void ours_cjk(benchmark::State& st) { LOOP(kivo_ui_text(20, 340, kChinese, kSize, 0x1A1A2A)) }

// The font is chosen outside the timed loop. cairo_show_text advances the current point, so
// without the move in each pass the line would creep to the right.
void cairo_text(benchmark::State& st, peer_font& p, const char* text, double y) {
  cairo_set_scaled_font(g.cr, p.scaled);
  LOOP(cairo_move_to(g.cr, 20, y); cairo_show_text(g.cr, text))
}
void cairo_glyphs(benchmark::State& st, peer_font& p, double y) {
  cairo_set_scaled_font(g.cr, p.scaled);
  // Shifts a copy, because this function runs again for each repetition and moving p.glyphs itself
  // would add the offset every time. The positions are absolute, so the loop needs no
  // cairo_move_to.
  std::vector<cairo_glyph_t> placed = p.glyphs;
  for (cairo_glyph_t& gl : placed) {
    gl.x += 20;
    gl.y += y;
  }
  LOOP(cairo_show_glyphs(g.cr, placed.data(), (int)placed.size()))
}
void cairo_text_latin(benchmark::State& st) { cairo_text(st, g.latin, kLatin, 400); }
void cairo_text_cjk(benchmark::State& st) { cairo_text(st, g.cjk, kChinese, 440); }
void cairo_glyphs_latin(benchmark::State& st) { cairo_glyphs(st, g.latin, 480); }
void cairo_glyphs_cjk(benchmark::State& st) { cairo_glyphs(st, g.cjk, 520); }

class collector : public benchmark::BenchmarkReporter {
public:
  // Keyed by the registered name alone, without the suffixes the library adds for repetitions and
  // minimum time. The values are microseconds because main sets that unit.
  std::map<std::string, double> median_us;
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        median_us[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
};

void print_table(const collector& c) {
  // Returns -1 for a benchmark with no median, for example one filtered out on the command line;
  // the > 0 tests below rely on that.
  auto us = [&](const std::string& n) {
    auto it = c.median_us.find(n);
    return it == c.median_us.end() ? -1.0 : it->second;
  };
  struct line {
    const char* name;
    const char* key;
    int glyphs;
  } lines[] = {{"40-char Latin line, size 20", "latin", kLatinGlyphs},
               {"20-char Chinese line, size 20", "cjk", kChineseGlyphs}};
  std::printf("%-31s %12s %14s %16s %9s  %s\n", "text", "ours us", "ours glyphs/s", "cairo glyphs/s",
              "x cairo", "bar: at least as fast as cairo");
  int met = 0;
  for (const line& l : lines) {
    const double o = us(std::string("text/ours_") + l.key);
    const double t = us(std::string("text/cairo_show_text_") + l.key);
    const double gl = us(std::string("text/cairo_show_glyphs_") + l.key);
    // The smaller positive time wins. With show_text 12 us and show_glyphs 10, best is 10, and
    // ours at 8 gives 1.25 x cairo and a met bar. If show_glyphs is missing (-1), best is 12; if
    // both are, best stays negative and the bar is missed.
    const double best = t > 0 && (gl <= 0 || t < gl) ? t : gl;
    const bool ok = o > 0 && best > 0 && o <= best;
    met += ok;
    std::printf("%-31s %12.2f %14.0f %16.0f %9.2f  %s (show_text %.0f/s, show_glyphs %.0f/s)\n", l.name,
                o, l.glyphs / o * 1e6, l.glyphs / best * 1e6, best / o, ok ? "met" : "MISSED",
                l.glyphs / t * 1e6, l.glyphs / gl * 1e6);
  }
  std::printf("%d of 2 bars met (medians of %d interleaved repetitions, one run)\n", met, kReps);
}

}  // namespace

int main(int argc, char** argv) {
  setup();
  // print_table rebuilds these names from a prefix and "latin" or "cjk", so a rename here must be
  // made there too, or the result counts as missing.
  struct entry {
    const char* name;
    void (*fn)(benchmark::State&);
  } const entries[] = {
      {"text/ours_latin", ours_latin},
      {"text/ours_cjk", ours_cjk},
      {"text/cairo_show_text_latin", cairo_text_latin},
      {"text/cairo_show_text_cjk", cairo_text_cjk},
      {"text/cairo_show_glyphs_latin", cairo_glyphs_latin},
      {"text/cairo_show_glyphs_cjk", cairo_glyphs_cjk},
  };
  for (const entry& e : entries)
    benchmark::RegisterBenchmark(e.name, e.fn)
        ->Repetitions(kReps)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.02)
        ->Unit(benchmark::kMicrosecond);
  std::vector<char*> args(argv, argv + argc);
  // Shuffles the repetitions of all six benchmarks, so a drift in processor speed does not fall on
  // one side only. It goes right after the program name, letting a later flag from the user
  // override it.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int nargs = (int)args.size();
  benchmark::Initialize(&nargs, args.data());
  collector c;
  benchmark::RunSpecifiedBenchmarks(&c);
  print_table(c);
  for (peer_font* p : {&g.latin, &g.cjk}) {
    cairo_scaled_font_destroy(p->scaled);
    cairo_font_face_destroy(p->cface);
    FT_Done_Face(p->face);
  }
  cairo_destroy(g.cr);
  // The surface borrows the SDK's back buffer, so it goes before kivo_ui_shutdown.
  cairo_surface_destroy(g.surf);
  FT_Done_FreeType(g.ft);
  kivo_ui_shutdown();
  benchmark::Shutdown();
  // A missed bar shows only in the table; the exit status stays 0.
  return 0;
}
