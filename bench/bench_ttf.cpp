// TrueType text: the font engine drawing with the default TrueType fonts
// (DejaVu Sans, WenQuanYi Micro Hei) and no atlas, beside cairo's FreeType
// text of the same fonts on the same 480 x 720 RGB565 back buffer, in one
// run:
//   cold   1,000 distinct hanzi at size 20 drawn for the first time, both
//          glyph caches empty (ours emptied, cairo's a fresh font face; the
//          faces themselves are opened outside the timing for both);
//          bar: ours at least as fast as cairo;
//   warm   a 40-character Latin and a 20-character Chinese line at size 20,
//          every glyph cached; bar: ours 1.5 x the faster of cairo's
//          show_text and show_glyphs;
//   memory resident set of a fresh process after drawing every GB2312
//          character at sizes 20 and 28, above what it was right after
//          kivo_ui_init; bar: at most the glyph cache's bound plus 1 MiB.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "backend.h"
#include "coverage.h"
#include "kivo_ui.h"
#include "platform/fb.h"

using namespace kivo;

namespace {

constexpr int W = 480, H = 720, kSize = 20, kReps = 9, kColdGlyphs = 1000, kPerLine = 20;
constexpr const char* kLatin = "Sphinx of black quartz, judge my vow now";  // 40 characters
constexpr const char* kChinese =                                            // 20 characters
    "\xE6\x99\xAE\xE9\x80\x9A\xE9\x80\x9A\xE7\x9F\xA5\xE5\xAA\x92\xE4\xBD\x93\xE5\x8D\x95\xE4"
    "\xBE\x8B\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x92\xAD\xE6\x94\xBE\xE5\xB8\xB8\xE9\xA9\xBB\xE9\xAB"
    "\x98\xE7\xB4\xA7\xE6\x80\xA5\xE5\xBA\xA6\xE9\xA1\xB6\xE9\x83\xA8";
constexpr int kLatinGlyphs = 40, kChineseGlyphs = 20;
constexpr size_t kCacheBound = 2u << 20;

std::string utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += (char)cp;
  } else if (cp < 0x800) {
    s += (char)(0xC0 | (cp >> 6));
    s += (char)(0x80 | (cp & 63));
  } else {
    s += (char)(0xE0 | (cp >> 12));
    s += (char)(0x80 | ((cp >> 6) & 63));
    s += (char)(0x80 | (cp & 63));
  }
  return s;
}

struct peer_font {
  FT_Face face = nullptr;
  cairo_font_face_t* cface = nullptr;
  cairo_scaled_font_t* scaled = nullptr;
  std::vector<cairo_glyph_t> glyphs;  // the warm line, laid out at (0, 0)
};

struct env {
  FT_Library ft = nullptr;
  cairo_surface_t* surf = nullptr;
  cairo_t* cr = nullptr;
  peer_font latin, cjk;
  std::vector<std::string> cold_lines;  // 1,000 distinct hanzi, 20 a line
} g;

void die(const char* why) {
  std::fprintf(stderr, "bench_ttf: %s\n", why);
  std::exit(1);
}

void scale_peer(peer_font* p) {
  p->cface = cairo_ft_font_face_create_for_ft_face(p->face, 0);
  cairo_matrix_t size, ident;
  cairo_matrix_init_scale(&size, kSize, kSize);
  cairo_matrix_init_identity(&ident);
  cairo_font_options_t* opt = cairo_font_options_create();
  cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
  p->scaled = cairo_scaled_font_create(p->cface, &size, &ident, opt);
  cairo_font_options_destroy(opt);
}

void drop_peer(peer_font* p) {
  cairo_scaled_font_destroy(p->scaled);
  cairo_font_face_destroy(p->cface);
  FT_Done_Face(p->face);
  *p = peer_font{};
}

void open_peer(peer_font* p, const char* path, const char* text) {
  if (FT_New_Face(g.ft, path, 0, &p->face) != 0) die("cannot open a font with FreeType");
  scale_peer(p);
  if (!text) return;
  cairo_glyph_t* gl = nullptr;
  int n = 0;
  if (cairo_scaled_font_text_to_glyphs(p->scaled, 0, 0, text, -1, &gl, &n, nullptr, nullptr, nullptr) !=
      CAIRO_STATUS_SUCCESS)
    die("cairo cannot lay out a line");
  p->glyphs.assign(gl, gl + n);
  cairo_glyph_free(gl);
}

void init_sdk() {
  static const platform::fb_ops no_device{
      [](const char*) { return -1; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  kivo_test::use_display(&no_device);
  unsetenv("KIVO_FONT_PNG");
  unsetenv("KIVO_FONT_IDX");
  kivo_ui_size_t size{W, H};
  if (kivo_ui_init(&size) != 0 || kivo_ui_back_buf_bpp() != 16)
    die("cannot initialise a 480 x 720 RGB565 surface");
  if (!kivo_gfx_mfont_ready()) die("the default TrueType fonts did not load");
}

void setup() {
  init_sdk();
  kivo_ui_set_refresh_always_max(1);
  g.surf = cairo_image_surface_create_for_data(kivo_ui_back_buf(), CAIRO_FORMAT_RGB16_565, W, H,
                                               kivo_ui_back_buf_pitch());
  g.cr = cairo_create(g.surf);
  cairo_set_source_rgb(g.cr, 0.1, 0.1, 0.16);
  if (FT_Init_FreeType(&g.ft) != 0) die("FreeType does not start");
  open_peer(&g.latin, KIVO_BENCH_LATIN_TTF, kLatin);
  open_peer(&g.cjk, KIVO_BENCH_CJK_TTF, kChinese);
  if ((int)g.latin.glyphs.size() != kLatinGlyphs || (int)g.cjk.glyphs.size() != kChineseGlyphs)
    die("the lines do not have 40 and 20 characters");
  // The first 1,000 hanzi of GB2312 (level 1, by pinyin): common ones.
  std::string line;
  int n = 0;
  for (uint16_t cp : kivo::fontgen::kGb2312) {
    if (cp < 0x4E00 || n == kColdGlyphs) continue;
    line += utf8(cp);
    if (++n % kPerLine == 0) {
      g.cold_lines.push_back(line);
      line.clear();
    }
  }
  kivo_ui_clear(0xE8EAF0);
}

#define LOOP(body)              \
  for (auto _ : st) {           \
    body;                       \
    benchmark::ClobberMemory(); \
  }

int cold_y(size_t i) { return 30 + (int)(i % 24) * 28; }

// Ours cold: the glyph cache emptied and the faces reopened (not timed).
void ours_cold(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    kivo_font_unload();
    if (kivo_font_add_fallback(KIVO_BENCH_LATIN_TTF, nullptr) != 0 ||
        kivo_font_add_fallback(KIVO_BENCH_CJK_TTF, nullptr) != 0)
      die("cannot reopen the default fonts");
    st.ResumeTiming();
    for (size_t i = 0; i < g.cold_lines.size(); ++i)
      kivo_ui_text(20, cold_y(i), g.cold_lines[i].c_str(), kSize, 0x1A1A2A);
    benchmark::ClobberMemory();
  }
}

// cairo cold: a fresh FreeType face and cairo font for each pass (not
// timed), so no glyph of it is cached anywhere. cairo finds its fonts by the
// FreeType face's address, so the faces stay open to the end: a new one at
// an old one's address would bring back that one's glyphs.
std::vector<peer_font> g_spent;
void cairo_cold(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    peer_font p;
    open_peer(&p, KIVO_BENCH_CJK_TTF, nullptr);
    cairo_set_scaled_font(g.cr, p.scaled);
    st.ResumeTiming();
    for (size_t i = 0; i < g.cold_lines.size(); ++i) {
      cairo_move_to(g.cr, 20, cold_y(i) + 19);
      cairo_show_text(g.cr, g.cold_lines[i].c_str());
    }
    cairo_surface_flush(g.surf);
    benchmark::ClobberMemory();
    st.PauseTiming();
    cairo_set_scaled_font(g.cr, g.cjk.scaled);
    g_spent.push_back(p);
    st.ResumeTiming();
  }
}

void ours_latin(benchmark::State& st) { LOOP(kivo_ui_text(20, 300, kLatin, kSize, 0x1A1A2A)) }
void ours_cjk(benchmark::State& st) { LOOP(kivo_ui_text(20, 340, kChinese, kSize, 0x1A1A2A)) }

void cairo_text(benchmark::State& st, peer_font& p, const char* text, double y) {
  cairo_set_scaled_font(g.cr, p.scaled);
  LOOP(cairo_move_to(g.cr, 20, y); cairo_show_text(g.cr, text))
}
void cairo_glyphs(benchmark::State& st, peer_font& p, double y) {
  cairo_set_scaled_font(g.cr, p.scaled);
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
  std::map<std::string, double> median_us;
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        median_us[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
};

// Resident kilobytes of this process (VmRSS).
long rss_kb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kb;
}

// Run as "bench_ttf --rss": prints the growth in resident kilobytes from
// just after kivo_ui_init to after every GB2312 character was drawn at 20
// and 28, in this fresh process.
int rss_child() {
  init_sdk();
  const long start = rss_kb();
  for (int size : {20, 28})
    for (size_t i = 0; i < std::size(kivo::fontgen::kGb2312); i += kPerLine) {
      std::string line;
      for (size_t j = i; j < i + kPerLine && j < std::size(kivo::fontgen::kGb2312); ++j)
        line += utf8(kivo::fontgen::kGb2312[j]);
      kivo_ui_text(10, 40 + (int)(i / kPerLine % 20) * 32, line.c_str(), size, 0x1A1A2A);
    }
  std::printf("%ld\n", rss_kb() - start);
  kivo_ui_shutdown();
  return 0;
}

long memory_growth_kb() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  const std::string cmd = "exec '" + std::string(self) + "' --rss 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long kb = -1;
  if (std::fscanf(p, "%ld", &kb) != 1) kb = -1;
  pclose(p);
  return kb;
}

void print_table(const collector& c, long grown_kb) {
  auto us = [&](const std::string& n) {
    auto it = c.median_us.find(n);
    return it == c.median_us.end() ? -1.0 : it->second;
  };
  int met = 0;
  std::printf("%-40s %12s %12s %9s  %s\n", "TrueType text (no atlas)", "ours", "cairo", "x cairo",
              "bar");
  {
    const double o = us("ttf/ours_cold_1000_hanzi"), t = us("ttf/cairo_cold_1000_hanzi");
    const bool ok = o > 0 && t > 0 && o <= t;
    met += ok;
    std::printf("%-40s %10.0f/s %10.0f/s %9.2f  at least as fast: %s\n",
                "first draw, 1,000 hanzi, size 20", kColdGlyphs / o * 1e6, kColdGlyphs / t * 1e6, t / o,
                ok ? "met" : "MISSED");
  }
  struct line {
    const char* name;
    const char* key;
    int glyphs;
  } lines[] = {{"warm 40-char Latin line, size 20", "latin", kLatinGlyphs},
               {"warm 20-char Chinese line, size 20", "cjk", kChineseGlyphs}};
  for (const line& l : lines) {
    const double o = us(std::string("ttf/ours_") + l.key);
    const double t = us(std::string("ttf/cairo_show_text_") + l.key);
    const double gl = us(std::string("ttf/cairo_show_glyphs_") + l.key);
    const double best = t > 0 && (gl <= 0 || t < gl) ? t : gl;
    const bool ok = o > 0 && best > 0 && best / o >= 1.5;
    met += ok;
    std::printf(
        "%-40s %10.0f/s %10.0f/s %9.2f  1.5 x cairo: %s (show_text %.0f/s, show_glyphs "
        "%.0f/s)\n",
        l.name, l.glyphs / o * 1e6, l.glyphs / best * 1e6, best / o, ok ? "met" : "MISSED",
        l.glyphs / t * 1e6, l.glyphs / gl * 1e6);
  }
  const long bound_kb = (long)(kCacheBound >> 10) + 1024;
  const bool ok = grown_kb >= 0 && grown_kb <= bound_kb;
  met += ok;
  std::printf("%-40s %10ld KiB %23s  at most %ld KiB: %s\n", "resident growth, GB2312 at 20 + 28",
              grown_kb, "", bound_kb, ok ? "met" : "MISSED");
  std::printf("%d of 4 bars met (medians of %d interleaved repetitions, one run)\n", met, kReps);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--rss") == 0) return rss_child();
  setup();
  struct entry {
    const char* name;
    void (*fn)(benchmark::State&);
    bool cold;
  } const entries[] = {
      {"ttf/ours_cold_1000_hanzi", ours_cold, true},
      {"ttf/cairo_cold_1000_hanzi", cairo_cold, true},
      {"ttf/ours_latin", ours_latin, false},
      {"ttf/ours_cjk", ours_cjk, false},
      {"ttf/cairo_show_text_latin", cairo_text_latin, false},
      {"ttf/cairo_show_text_cjk", cairo_text_cjk, false},
      {"ttf/cairo_show_glyphs_latin", cairo_glyphs_latin, false},
      {"ttf/cairo_show_glyphs_cjk", cairo_glyphs_cjk, false},
  };
  for (const entry& e : entries) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(e.name, e.fn);
    b->Repetitions(kReps)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    if (e.cold)
      b->Iterations(3);
    else
      b->MinTime(0.02);
  }
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int nargs = (int)args.size();
  benchmark::Initialize(&nargs, args.data());
  collector c;
  benchmark::RunSpecifiedBenchmarks(&c);
  const long grown = memory_growth_kb();
  print_table(c, grown);
  for (peer_font* p : {&g.latin, &g.cjk}) drop_peer(p);
  for (peer_font& p : g_spent) drop_peer(&p);
  cairo_destroy(g.cr);
  cairo_surface_destroy(g.surf);
  FT_Done_FreeType(g.ft);
  kivo_ui_shutdown();
  benchmark::Shutdown();
  return 0;
}
