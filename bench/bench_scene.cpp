// Scene repaint cost: a full repaint and a one-widget invalidate of a page
// of about 60 widgets of mixed kinds, and a full repaint of a registry
// holding its maximum of 256 entries. Off-screen 480 x 720 surface.
//
// Then the bars, timed in paired rounds (see bench_gfx.cpp): a 40 x 40
// invalidate over one of 64 or 256 registered widgets against the same over
// one of 16, and a dialog's open and close (CPU time of the showing thread,
// the dialog answered by a back swipe from another thread).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "backend.h"
#include "modal/internal.h"

#include "kivo_ui.h"
#include "platform/fb.h"

using namespace kivo;

namespace {

const platform::fb_ops kNoDevice{
    [](const char*) { return -1; }, [](int, platform::fb_screen*) { return -1; },
    [](int, size_t) -> uint8_t* { return nullptr; }, [](uint8_t*, size_t) {},
    [](int) { return -1; }, [](int) {}, [](int) { return -1; }};

bool init_surface() {
  static bool ok = [] {
    unsetenv("KIVO_UI_DUMP");
    kivo_test::use_display(&kNoDevice);
    kivo_ui_size_t size{480, 720};
    if (kivo_ui_init(&size) != 0) return false;
    kivo_ui_set_refresh_always_max(1);
    return true;
  }();
  return ok;
}

int item_text(int index, char* buf, int size, void*) {
  std::snprintf(buf, static_cast<size_t>(size), "Item %d", index);
  return 1;
}

int row_fn(int index, kivo_listview_row_t* row, void*) {
  static const char* titles[] = {"Music", "Pictures", "A rather long document title that gets cut",
                                 "Settings"};
  row->title = titles[index % 4];
  row->subtitle = index % 2 ? "Subtitle" : nullptr;
  row->icon_kind = 2 + index % 2;
  row->trailing = 1 + index % 4;
  row->trailing_on = index % 3 == 0;
  row->enabled = index % 5 != 4;
  return 1;
}

// Widgets owned by the page, freed in reverse at the end.
struct Page {
  std::vector<kivo_widget_t*> all;
  kivo_widget_t* progress = nullptr;
  kivo_widget_t* add(kivo_widget_t* w) {
    if (w) all.push_back(w);
    return w;
  }
  ~Page() {
    for (auto it = all.rbegin(); it != all.rend(); ++it) kivo_widget_free(*it);
  }
};

// About 60 widgets laid out like a busy settings page.
void build_page(Page& p) {
  kivo_widget_t* bar = p.add(kivo_topappbar_create(0, 28, 480, 56, "Widgets"));
  kivo_topappbar_set_back(bar, 1);
  kivo_topappbar_add_action(bar, "A");
  kivo_topappbar_add_action(bar, "B");
  kivo_widget_t* tabs = p.add(kivo_tabbar_create(0, 84, 480, 44));
  kivo_tabbar_add_tab(tabs, "One");
  kivo_tabbar_add_tab(tabs, "Two");
  kivo_tabbar_add_tab(tabs, "Three");

  for (int i = 0; i < 10; ++i)  // two rows of buttons, every variant
    p.add(kivo_btn_create_variant(16 + (i % 5) * 90, 136 + (i / 5) * 48, 84, 40, "Btn", i % 5));

  kivo_widget_t* col = p.add(kivo_column_create(16, 236, 140, 200, 6));
  for (int i = 0; i < 4; ++i) kivo_layout_add(col, p.add(kivo_btn_create(0, 0, 120, 40, "Col")));
  kivo_layout_arrange(col);

  for (int i = 0; i < 4; ++i) {
    p.add(kivo_switch_create(170, 236 + i * 44, i % 2));
    kivo_widget_t* cb = p.add(kivo_checkbox_create(240, 236 + i * 44));
    kivo_widget_set_selected(cb, i % 2);
    kivo_widget_t* rb = p.add(kivo_radio_create(290, 236 + i * 44));
    kivo_widget_set_selected(rb, i == 1);
  }
  for (int i = 0; i < 3; ++i) p.add(kivo_slider_create(330, 236 + i * 44, 134, 0, 100, 30 * i));

  static char text[64] = "hello";
  p.add(kivo_textfield_create(16, 444, 220, 44, "Name", text, sizeof text, 0));
  p.add(kivo_textfield_create(244, 444, 220, 44, "Empty", nullptr, 0, 0));

  kivo_widget_t* card = p.add(kivo_card_create(16, 496, 220, 80));
  kivo_card_set_content(card, p.add(kivo_btn_create(28, 516, 100, 40, "In card")));
  for (int i = 0; i < 3; ++i) {
    kivo_widget_t* b = p.add(kivo_badge_create(260 + i * 40, 510));
    kivo_badge_set(b, i * 7);
  }
  for (int i = 0; i < 3; ++i) p.add(kivo_divider_create(16, 584 + i * 4, 448, 0));

  kivo_widget_t* row = p.add(kivo_row_create(0, 192 + 44, 480, 0, 4));  // chips under the buttons
  for (int i = 0; i < 6; ++i) kivo_layout_add(row, p.add(kivo_btn_create_variant(0, 0, 40, 20, "c", 1)));
  kivo_layout_arrange(row);
  for (int i = 0; i < 6; ++i) p.add(kivo_radio_create(16 + i * 40, 420));

  p.add(kivo_lazycolumn_create(244, 530, 220, 120, 40, 100, item_text, nullptr));
  kivo_widget_t* lv = p.add(kivo_listview_create(16, 596, 220, 112, 20, row_fn, nullptr, 1));
  kivo_listview_set_sel(lv, 1);

  p.add(kivo_progress_create(16, 660, 448, 4, 40));
  p.progress = p.add(kivo_progress_circular_create(433, 625, 17, 30));
  kivo_widget_t* fab = p.add(kivo_fab_create(406, 616, 56, "+"));
  kivo_widget_set_z(fab, 999);
  kivo_widget_t* nav = p.add(kivo_navigationbar_create(0, 656, 480, 64));
  for (const char* l : {"Home", "Find", "Me"}) kivo_navigationbar_add_item(nav, l);
}

void BM_PageFullRepaint(benchmark::State& state) {
  if (!init_surface()) return state.SkipWithError("kivo_ui_init failed");
  Page p;
  build_page(p);
  state.counters["widgets"] = static_cast<double>(p.all.size());
  for (auto _ : state) kivo_ui_paint_full();
}
BENCHMARK(BM_PageFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_PageInvalidateOneWidget(benchmark::State& state) {
  if (!init_surface()) return state.SkipWithError("kivo_ui_init failed");
  Page p;
  build_page(p);
  kivo_ui_paint_full();
  kivo_rect_t r{};
  kivo_widget_rect(p.progress, &r);
  int v = 0;
  for (auto _ : state) {
    kivo_progress_set(p.progress, v++ % 100);
    kivo_ui_invalidate(r.x, r.y, r.w, r.h);
  }
}
BENCHMARK(BM_PageInvalidateOneWidget)->Unit(benchmark::kMicrosecond);

void BM_Registry256FullRepaint(benchmark::State& state) {
  if (!init_surface()) return state.SkipWithError("kivo_ui_init failed");
  // 256 small widgets of mixed kinds: eight columns of 31 (nested, so depth
  // and the container walk are exercised; a column also paints its children,
  // so those are drawn twice) plus the columns themselves.
  Page p;
  for (int c = 0; c < 8; ++c) {
    kivo_widget_t* col = p.add(kivo_column_create(c * 60, 0, 60, 720, 0));
    for (int i = 0; i < 31; ++i) {
      kivo_widget_t* w = nullptr;
      switch (i % 4) {
      case 0: w = kivo_btn_create_variant(0, 0, 56, 22, "B", i % 5); break;
      case 1: w = kivo_switch_create(0, 0, i % 2); break;
      case 2: w = kivo_checkbox_create(0, 0); break;
      default: w = kivo_progress_create(0, 0, 56, 4, 50); break;
      }
      kivo_layout_add(col, p.add(w));
    }
    kivo_layout_arrange(col);
  }
  int registered = 0;
  for (kivo_widget_t* w : p.all) registered += kivo_draw_widget_registered(w);
  state.counters["entries"] = registered;
  for (auto _ : state) kivo_ui_paint_full();
}
BENCHMARK(BM_Registry256FullRepaint)->Unit(benchmark::kMicrosecond);

// The registry's own share: 256 painters that draw nothing but a pixel, so the
// time is z recomputation, selection, sort and the surface clear.
void dot(void* arg) {
  const int i = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  kivo_ui_put_px(i % 480, i / 480, 0xFFFFFF);
}

void BM_Registry256Overhead(benchmark::State& state) {
  if (!init_surface()) return state.SkipWithError("kivo_ui_init failed");
  Page p;  // 128 automatic widget entries (custom, drawing nothing) ...
  for (int i = 0; i < 128; ++i) p.add(kivo_widget_custom_create(i, 0, 1, 1, nullptr, nullptr, nullptr));
  std::vector<int> handles;  // ... and 128 painters
  for (int i = 0; i < 128; ++i)
    handles.push_back(kivo_draw_custom_register(i % 300, i, 1, 1, 1, dot, reinterpret_cast<void*>(static_cast<intptr_t>(i))));
  for (auto _ : state) kivo_ui_paint_full();
  for (int h : handles) kivo_draw_unregister(h);
}
BENCHMARK(BM_Registry256Overhead)->Unit(benchmark::kMicrosecond);

// Baseline for the above: the same repaint of an empty registry (clear and flush).
void BM_EmptyRegistryRepaint(benchmark::State& state) {
  if (!init_surface()) return state.SkipWithError("kivo_ui_init failed");
  for (auto _ : state) kivo_ui_paint_full();
}
BENCHMARK(BM_EmptyRegistryRepaint)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------- Bars

double batch_us(const std::function<void()>& f, int n) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; i++) f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Median over rounds of (time of ours) / (time of ref), each timed in a
// batch of about 200 us, with set-up hooks run outside the timing.
struct paired {
  double ours_us, ref_us, ratio;
};
paired pair_rounds(const std::function<void()>& ours, const std::function<void()>& ours_setup,
                   const std::function<void()>& ref, const std::function<void()>& ref_setup) {
  auto count = [](const std::function<void()>& f, const std::function<void()>& setup) {
    setup();
    int n = 1;
    while (n < (1 << 20) && batch_us(f, n) < 50) n *= 2;
    return std::max(1, (int)(n * 200 / std::max(1.0, batch_us(f, n))));
  };
  const int no = count(ours, ours_setup), nr = count(ref, ref_setup);
  std::vector<double> o, r, q;
  for (int k = 0; k < 15; k++) {
    ours_setup();
    const double a = batch_us(ours, no) / no;
    ref_setup();
    const double b = batch_us(ref, nr) / nr;
    o.push_back(a);
    r.push_back(b);
    q.push_back(a / b);
  }
  return paired{median(o), median(r), median(q)};
}

// n buttons 28 x 28, one per 40 x 40 cell from the top left; those past
// the surface's cells lie below it. Unregistered until used.
struct grid {
  std::vector<kivo_widget_t*> ws;
  explicit grid(int n) {
    for (int i = 0; i < n; i++) {
      const int cx = i % 12, cy = i / 12;
      ws.push_back(kivo_btn_create(cx * 40 + 6, cy * 40 + 6, 28, 28, "B"));
    }
    use(false);
  }
  void use(bool on) {
    for (kivo_widget_t* w : ws) on ? kivo_draw_widget_register(w) : kivo_draw_widget_unregister(w);
  }
  ~grid() {
    for (kivo_widget_t* w : ws) kivo_widget_free(w);
  }
};

double median_us(const std::function<void()>& f) {
  int n = 1;
  while (n < (1 << 20) && batch_us(f, n) < 100) n *= 2;
  std::vector<double> t;
  for (int k = 0; k < 11; k++) t.push_back(batch_us(f, n) / n);
  return median(t);
}

// A device for the presents: a block of memory of the chosen depth.
int g_fake_bpp = 16;
std::vector<uint8_t> g_fake_mem;
const platform::fb_ops kFakeDevice{
    [](const char*) { return 3; },
    [](int, platform::fb_screen* s) {
      *s = platform::fb_screen{480, 720, g_fake_bpp, 480 * g_fake_bpp / 8};
      return 0;
    },
    [](int, size_t len) -> uint8_t* {
      g_fake_mem.assign(len, 0);
      return g_fake_mem.data();
    },
    [](uint8_t*, size_t) {}, [](int) { return -1; }, [](int) {}};

// Measured, no bar: each beside one frame copy of the same depth.
void measured() {
  std::printf("\n%-44s %10s %10s %8s\n", "measured (no bar)", "us", "copy us", "x copy");
  const size_t frame16 = (size_t)480 * 720 * 2;
  std::vector<uint8_t> a(frame16 * 2, 1), b(frame16 * 2, 2);
  const double copy16 = median_us([&] { std::memcpy(b.data(), a.data(), frame16); });
  const double copy32 = median_us([&] { std::memcpy(b.data(), a.data(), frame16 * 2); });
  auto line = [](const char* what, double us, double copy) {
    std::printf("%-44s %10.2f %10.2f %8.2f\n", what, us, copy, us / copy);
  };
  {
    Page p;
    build_page(p);
    line("page of ~60 widgets, full repaint (16 bpp)", median_us([] { kivo_ui_paint_full(); }), copy16);
  }
  {
    kivo_text_input_t req{};
    req.max_len = 64;
    kivo_ui_text_input_async(&req);
    line("keyboard full draw (16 bpp)", median_us([] { kivo_ime_draw(); }), copy16);
    kivo_ime_close(0);
  }
  {
    // A 1-px scroll of a 100,000-row list view, and the repaint of its box.
    kivo_widget_t* lv = kivo_listview_create(0, 60, 480, 600, 100000, row_fn, nullptr, 1);
    kivo_ui_paint_full();
    int dir = 1;
    const double us = median_us([&] {
      kivo_listview_scroll_by(lv, dir);
      dir = -dir;
      kivo_ui_invalidate(0, 60, 480, 600);
    });
    line("list view 1-px scroll frame (bar 1.5 x copy)", us, copy16);
    kivo_widget_free(lv);
  }
  for (int bpp : {16, 32}) {
    kivo_ui_shutdown();
    g_fake_bpp = bpp;
    kivo_test::use_display(&kFakeDevice);
    kivo_ui_size_t size{480, 720};
    if (kivo_ui_init(&size) != 0 || kivo_ui_back_buf_bpp() != bpp) continue;
    kivo_ui_set_refresh_always_max(1);
    const double us = median_us([] {
      kivo_gfx_mark_full();
      kivo_ui_flush();
    });
    char what[64];
    std::snprintf(what, sizeof what, "full present at %d bpp: %.0f per second", bpp, 1e6 / us);
    line(what, us, bpp == 16 ? copy16 : copy32);
  }
  kivo_ui_shutdown();
  kivo_test::use_display(&kNoDevice);
}

bool print_bars() {
  if (!init_surface()) return false;
  int met = 0, bars = 0;
  auto verdict = [&](bool ok) {
    bars++;
    met += ok;
    return ok ? "met" : "MISSED";
  };
  std::printf("\n%-44s %10s %10s %8s  %-14s %s\n", "scene bar", "ours us", "ref us", "ratio", "bar", "verdict");
  {
    grid g16(16), g64(64), g256(256);
    // Over widget 5 (cell 5, 0), the same in every grid.
    auto inval = [] { kivo_ui_invalidate(200, 0, 40, 40); };
    grid* on = nullptr;
    auto pick = [&](grid* g) {
      return [&on, g] {
        if (on == g) return;
        if (on) on->use(false);
        g->use(true);
        on = g;
        kivo_ui_paint_full();  // the order settles once, as on a page
      };
    };
    for (grid* g : {&g64, &g256}) {
      const paired p = pair_rounds(inval, pick(g), inval, pick(&g16));
      char name[64];
      std::snprintf(name, sizeof name, "invalidate 40x40, %zu widgets vs 16", g->ws.size());
      std::printf("%-44s %10.2f %10.2f %8.2f  %-14s %s\n", name, p.ours_us, p.ref_us, p.ratio, "<= 1.50 x",
                  verdict(p.ratio <= 1.5));
    }
    if (on) on->use(false);
  }
  {
    // Dialog open + close: CPU time of kivo_dialog_show, answered at once.
    kivo_dialog_t* d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Delete the file?");
    std::vector<double> cpu;
    for (int k = 0; k < 31; k++) {
      const unsigned before = modal::modal_loops_entered();
      std::thread answer([before] {
        while (modal::modal_loops_entered() == before) std::this_thread::yield();
        kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 100);
      });
      timespec a, b;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
      kivo_dialog_show(d);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
      answer.join();
      cpu.push_back((b.tv_sec - a.tv_sec) * 1e6 + (b.tv_nsec - a.tv_nsec) / 1e3);
    }
    kivo_dialog_free(d);
    const double m = median(cpu);
    std::printf("%-44s %10.2f %10s %8s  %-14s %s\n", "dialog open + close, 16 bpp (CPU us)", m, "-", "-",
                "<= 200 us", verdict(m <= 200));
  }
  std::printf("%d of %d scene bars met (medians, one run)\n", met, bars);
  measured();
  return true;
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!print_bars()) {
    std::fprintf(stderr, "bench_scene: kivo_ui_init failed\n");
    return 1;
  }
  return 0;
}
