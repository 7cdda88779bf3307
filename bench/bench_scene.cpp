// Scene repaint cost on a 480 x 720 RGB565 surface whose device is a mapped
// block of memory of the panel's layout, with the default font set: every
// repaint below is presented (what it changed is copied into that buffer)
// and timed by the wall clock.
//
// Google Benchmark rows: a full repaint and a one-widget invalidate of a
// page of about 60 widgets of mixed kinds, a full repaint of a registry
// holding its maximum of 256 entries, the registry's own share of it, and
// an empty registry's repaint (clear and present).
//
// Then the bars (see bar_table): each row a median of paired rounds against
// its reference, the worst over a few stack placements; and rows measured
// without a bar beside one frame copy.

#include <benchmark/benchmark.h>

#include <time.h>

#include <alloca.h>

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
#include "pairs.h"
#include "hello.h"
#include "modal/internal.h"
#include "scene/internal.h"
#include "scene_ops.h"

#include "kivo_ui.h"
#include "platform/fb.h"

using namespace kivo;

namespace {

bool init_surface() {
  static bool ok = [] {
    unsetenv("KIVO_UI_DUMP");
    setenv("KIVO_FONT_PNG", KIVO_BENCH_FONT_DIR "/font.png", 1);
    setenv("KIVO_FONT_IDX", KIVO_BENCH_FONT_DIR "/font.idx", 1);
    kivo_test::use_display(&scene_ops::kPanel);
    kivo_ui_size_t size{480, 720};
    if (kivo_ui_init(&size) != 0 || !kivo_gfx_is_device()) return false;
    kivo_ui_set_refresh_always_max(1);
    return true;
  }();
  return ok;
}

int item_text(int index, char* buf, int size, void*) {
  std::snprintf(buf, static_cast<size_t>(size), "Item %d", index);
  return 1;
}

using scene_ops::row_fn;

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

void BM_PageFullRepaintPresented(benchmark::State& state) {
  if (!init_surface()) return state.SkipWithError("kivo_ui_init failed");
  Page p;
  build_page(p);
  state.counters["widgets"] = static_cast<double>(p.all.size());
  for (auto _ : state) kivo_ui_paint_full();
}
BENCHMARK(BM_PageFullRepaintPresented)->Unit(benchmark::kMicrosecond);

void BM_PageInvalidateOneWidgetPresented(benchmark::State& state) {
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
BENCHMARK(BM_PageInvalidateOneWidgetPresented)->Unit(benchmark::kMicrosecond);

void BM_Registry256FullRepaintPresented(benchmark::State& state) {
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
BENCHMARK(BM_Registry256FullRepaintPresented)->Unit(benchmark::kMicrosecond);

// The registry's own share: 256 painters that draw nothing but a pixel, so the
// time is z recomputation, selection, sort and the surface clear.
void dot(void* arg) {
  const int i = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  kivo_ui_put_px(i % 480, i / 480, 0xFFFFFF);
}

void BM_Registry256OverheadPresented(benchmark::State& state) {
  if (!init_surface()) return state.SkipWithError("kivo_ui_init failed");
  Page p;  // 128 automatic widget entries (custom, drawing nothing) ...
  for (int i = 0; i < 128; ++i) p.add(kivo_widget_custom_create(i, 0, 1, 1, nullptr, nullptr, nullptr));
  std::vector<int> handles;  // ... and 128 painters
  for (int i = 0; i < 128; ++i)
    handles.push_back(kivo_draw_custom_register(i % 300, i, 1, 1, 1, dot,
                                                reinterpret_cast<void*>(static_cast<intptr_t>(i))));
  for (auto _ : state) kivo_ui_paint_full();
  for (int h : handles) kivo_draw_unregister(h);
}
BENCHMARK(BM_Registry256OverheadPresented)->Unit(benchmark::kMicrosecond);

// Baseline for the above: the same repaint of an empty registry (clear and flush).
void BM_EmptyRegistryRepaintPresented(benchmark::State& state) {
  if (!init_surface()) return state.SkipWithError("kivo_ui_init failed");
  for (auto _ : state) kivo_ui_paint_full();
}
BENCHMARK(BM_EmptyRegistryRepaintPresented)->Unit(benchmark::kMicrosecond);

// ---- Bars -------------------------------------------------------------------


// The reference of most bars: one copy of a 480 x 720 RGB565 frame between
// two buffers, timed in the same rounds as the operation (paired).
struct frame_copy {
  std::vector<uint8_t> a = std::vector<uint8_t>((size_t)480 * 720 * 2, 1);
  std::vector<uint8_t> b = std::vector<uint8_t>((size_t)480 * 720 * 2, 2);
  void operator()() { std::memcpy(b.data(), a.data(), a.size()); }
};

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

// The bar table: each row names what it times; "presented" rows include
// the copy of what changed into the device's mapped buffer (480 x 720
// RGB565, the panel's layout), and every time is wall-clock. A bar's ratio
// is the worst over a few stack placements (the stack moved by a sweep of
// offsets across a page), of medians of paired rounds.
struct bar_table {
  int met = 0, bars = 0;
  void head() {
    std::printf("\n%-58s %9s %9s %7s  %-16s %s\n", "scene bar (wall clock)", "ours us", "ref us",
                "ratio", "bar", "verdict");
  }
  void row(const char* what, const paired& p, const char* bar, bool ok) {
    bars++;
    met += ok;
    std::printf("%-58s %9.2f %9.2f %7.2f  %-16s %s\n", what, p.ours_us, p.ref_us, p.ratio, bar,
                ok ? "met" : "MISSED");
  }
};

constexpr int kStackPads[] = {0, 1040, 2080, 3120};

// The worst placement of a paired measurement.
__attribute__((noinline)) paired placed(int pad, const std::function<paired()>& f) {
  volatile char* frame = static_cast<char*>(alloca((size_t)pad + 16));
  frame[0] = 0;
  paired p = f();
  frame[0] = 1;
  return p;
}
paired worst(const std::function<paired()>& f) {
  paired w{0, 0, -1};
  for (int pad : kStackPads) {
    const paired p = placed(pad, f);
    if (p.ratio > w.ratio) w = p;
  }
  return w;
}

// A custom painter of engine text, as a label shows it.
void label_text(void*) {
  kivo_ui_text(20, 300, "Living room 21.5 degrees, humidity 48 %", 20, kivo_theme_get()->on_surface);
}
void plain_box(void*) { kivo_ui_fill_rect(20, 300, 440, 24, kivo_theme_get()->surface_container); }

// A press of a button and its release, each one redraw and present.
struct presser {
  int x, y;
  bool down = false;
  void operator()() {
    down = !down;
    kivo_input_touch_set(down ? 1 : 0, x, y, 0);
    kivo_widget_touch_refresh();
  }
};

// hello's demo page as its main builds it, scrolled to the end where its
// lazy column shows: a full repaint of the page, and a 1-px drag step of
// the list (scroll and invalidate of its rectangle, as hello does).
void hello_bars(bar_table& t, frame_copy& copy) {
  auto nothing = [] {};
  home_view_create();
  full_view_create();
  demo_view_create();
  kivo_view_page_push(kHomePage);
  kivo_view_page_push(kDemoPage);
  demo_rebuild_to(100000);
  {
    const paired p = worst([&] { return pair_rounds([] { demo_paint(); }, nothing, copy, nothing); });
    t.row("hello demo page full repaint presented vs frame copy", p, "<= 3.00 x", p.ratio <= 3.0);
  }
  if (g_dlc) {
    const kivo_rect_t r = r_list;
    int dir = 1;
    auto step = [&] {
      kivo_list_scroll_by(g_dlc, dir);
      dir = -dir;
      kivo_ui_invalidate(r.x, r.y, r.w, r.h);
    };
    kivo_list_set_scroll(g_dlc, 300);
    demo_paint();
    const paired p = worst([&] { return pair_rounds(step, nothing, copy, nothing); });
    t.row("1-px scroll presented, hello demo lazy column vs frame copy", p, "<= 1.50 x", p.ratio <= 1.5);
  }
}

// Measured, no bar: each beside one frame copy of the same depth, with what
// it includes in its name.
void measured() {
  std::printf("\n%-58s %9s %9s %7s\n", "measured, no bar (wall clock)", "us", "copy us", "x copy");
  const size_t frame16 = (size_t)480 * 720 * 2;
  std::vector<uint8_t> a(frame16 * 2, 1), b(frame16 * 2, 2);
  const double copy16 = median_us([&] { std::memcpy(b.data(), a.data(), frame16); });
  const double copy32 = median_us([&] { std::memcpy(b.data(), a.data(), frame16 * 2); });
  auto line = [](const char* what, double us, double copy) {
    std::printf("%-58s %9.2f %9.2f %7.2f\n", what, us, copy, us / copy);
  };
  {
    Page p;
    build_page(p);
    line("page of ~60 widgets, full repaint presented (16 bpp)", median_us([] { kivo_ui_paint_full(); }),
         copy16);
    line("the same page, full present of it alone (16 bpp)", median_us([] {
           kivo_gfx_mark_full();
           kivo_ui_flush();
         }),
         copy16);
  }
  {
    kivo_text_input_t req{};
    req.max_len = 64;
    kivo_ui_text_input_async(&req);
    line("keyboard full draw, not presented (16 bpp)", median_us([] { kivo_ime_draw(); }), copy16);
    kivo_ime_close(0);
  }
  // The full present at 32 bpp, of a drawn back buffer, to a device of 32 bpp.
  kivo_ui_shutdown();
  static std::vector<uint8_t> mem32;
  static const platform::fb_ops dev32{[](const char*) { return 3; },
                                      [](int, platform::fb_screen* s) {
                                        *s = platform::fb_screen{480, 720, 32, 480 * 4};
                                        return 0;
                                      },
                                      [](int, size_t len) -> uint8_t* {
                                        mem32.assign(len, 0);
                                        return mem32.data();
                                      },
                                      [](uint8_t*, size_t) {},
                                      [](int) { return -1; },
                                      [](int) {}};
  kivo_test::use_display(&dev32);
  kivo_ui_size_t size{480, 720};
  if (kivo_ui_init(&size) == 0 && kivo_ui_back_buf_bpp() == 32) {
    kivo_ui_set_refresh_always_max(1);
    Page p;
    build_page(p);
    kivo_ui_paint_full();
    const double us = median_us([] {
      kivo_gfx_mark_full();
      kivo_ui_flush();
    });
    char what[80];
    std::snprintf(what, sizeof what, "full present of a drawn page at 32 bpp: %.0f per second",
                  1e6 / us);
    line(what, us, copy32);
  }
  kivo_ui_shutdown();
}

bool print_bars() {
  if (!init_surface()) return false;
  bar_table t;
  frame_copy copy;
  auto nothing = [] {};
  t.head();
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
      const paired p = worst([&] { return pair_rounds(inval, pick(g), inval, pick(&g16)); });
      char name[80];
      std::snprintf(name, sizeof name, "invalidate 40x40 presented, %zu widgets vs 16", g->ws.size());
      t.row(name, p, "<= 1.50 x", p.ratio <= 1.5);
    }
    if (on) on->use(false);
  }
  {
    // 240 widgets on another page, 16 on this one: a full repaint (and its
    // present) against the 16 alone.
    kivo_ui_activity_push(7);
    grid other(240);
    kivo_ui_activity_pop();
    grid here(16);
    here.use(true);
    auto full = [] { kivo_ui_paint_full(); };
    const paired p = worst([&] {
      return pair_rounds(
          full, [&] { other.use(true); }, full, [&] { other.use(false); });
    });
    t.row("full repaint presented, 16 + 240 on another page vs 16", p, "<= 1.20 x", p.ratio <= 1.2);
    other.use(false);
    here.use(false);
  }
  {
    // A 40 x 40 invalidate over engine text against the same over a box of
    // the same place: each side registers only its own painter.
    int handle = 0;
    auto use = [&](kivo_draw_fn fn) {
      return [&handle, fn] {
        if (handle) kivo_draw_unregister(handle);
        handle = kivo_draw_custom_register(3, 20, 300, 440, 24, fn, nullptr);
        kivo_ui_paint_full();
      };
    };
    auto inval = [] { kivo_ui_invalidate(100, 292, 40, 40); };
    const paired p = worst([&] { return pair_rounds(inval, use(label_text), inval, use(plain_box)); });
    t.row("invalidate 40x40 presented, over engine text vs a box", p, "<= 1.20 x", p.ratio <= 1.2);
    kivo_draw_unregister(handle);
  }
  {
    // A 1-px scroll of a 100,000-row list view with 40-px rows, presented.
    kivo_widget_t* lv = kivo_listview_create(0, 60, 480, 600, 100000, row_fn, nullptr, 1);
    kivo_listview_set_item_h(lv, 40);
    kivo_ui_paint_full();
    int dir = 1;
    auto step = [&] {
      kivo_listview_scroll_by(lv, dir);
      dir = -dir;
      kivo_ui_invalidate(0, 60, 480, 600);
    };
    const paired p = worst([&] { return pair_rounds(step, nothing, copy, nothing); });
    t.row("1-px scroll presented, list view of 40-px rows vs frame copy", p, "<= 1.50 x",
          p.ratio <= 1.5);
    kivo_widget_free(lv);
  }
  {
    // A button's press and release, each a redraw and present.
    kivo_widget_t* b = kivo_btn_create(40, 300, 200, 56, "Press");
    kivo_ui_paint_full();
    presser press{100, 320};
    const paired p = worst([&] { return pair_rounds(press, nothing, copy, nothing); });
    t.row("button press or release, redraw + present vs frame copy", p, "<= 0.30 x", p.ratio <= 0.3);
    if (press.down) press();
    kivo_widget_free(b);
  }
  {
    // Dialog open + close: wall clock of kivo_dialog_show with both of its
    // presents, answered by a back swipe from a thread that waits for each
    // show to start (started once, outside the timing).
    kivo_dialog_t* d = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Delete the file?");
    std::atomic<bool> stop{false};
    std::thread answer([&stop, seen = modal::modal_loops_entered()]() mutable {
      while (!stop.load(std::memory_order_relaxed)) {
        const unsigned now = modal::modal_loops_entered();
        if (now == seen) continue;
        seen = now;
        kivo_input_inject(KIVO_EV_SWIPE, KIVO_SWIPE_BACK, 100);
      }
    });
    auto show = [d] { kivo_dialog_show(d); };
    const paired p = worst([&] { return pair_rounds(show, nothing, copy, nothing); });
    t.row("dialog open + close, both presents, vs frame copy", p, "<= 10 x, 100 us",
          p.ratio <= 10 && p.ours_us <= 100);
    stop = true;
    answer.join();
    kivo_dialog_free(d);
  }
  {
    const scene_ops::op fling = scene_ops::fling_frame();
    const paired p = worst([&] { return pair_rounds(fling.run, nothing, copy, nothing); });
    t.row("fling frame presented, 100,000-row list view vs frame copy", p, "<= 1.50 x", p.ratio <= 1.5);
    fling.end();
  }
  {
    const scene_ops::op slide = scene_ops::slide_frame();
    const paired p = worst([&] { return pair_rounds(slide.run, nothing, copy, nothing); });
    t.row("slide transition frame presented vs frame copy", p, "<= 1.50 x", p.ratio <= 1.5);
    slide.end();
  }
  {
    // 32 running animations stepped once, their steps painting nothing,
    // against the frame interval at 60 Hz.
    static int sink = 0;
    for (int i = 0; i < 32; i++)
      kivo_anim_start(
          0, 1000 + i, 1 << 30, i % 4, [](int v, void*) { sink += v; }, nullptr);
    uint64_t now = kivo_ui_time_ms();
    const double us = median_us([&] { kivo::scene::anim_step_all(++now); });
    const paired p{us, 1e6 / 60, us / (1e6 / 60)};
    t.row("32 animations stepped, one frame vs the 60 Hz interval", p, "<= 0.05 x", p.ratio <= 0.05);
  }
  {
    // One frame of a scroll container flung at 2,000 px/s (33 px at 60 Hz):
    // rows of a button, a switch, a line of text and a card moved, the
    // pixels shifted, the uncovered strip drawn, and the present; against
    // the same frame drawn whole. Moving pays when drawing costs more than
    // the shift.
    kivo_widget_t* sc = kivo_scroll_create(0, 60, 480, 600);
    std::vector<kivo_widget_t*> kids;
    for (int i = 0; i < 8; i++) {
      kids.push_back(kivo_btn_create(16, 70 + i * 120, 300, 56, "Button"));
      kids.push_back(kivo_switch_create(380, 80 + i * 120, i % 2));
      kids.push_back(kivo_label_create(16, 136 + i * 120, 448, 40, "A line of text under the button"));
      kids.push_back(kivo_card_create(330, 130 + i * 120, 140, 50));
    }
    for (kivo_widget_t* k : kids) kivo_scroll_add(sc, k);
    kivo_scroll_set_scroll(sc, 100);
    kivo_ui_paint_full();
    int dir = 33;
    auto step = [&] {
      kivo_scroll_set_scroll(sc, kivo_scroll_scroll(sc) + dir);
      dir = -dir;
      kivo_ui_update();
      kivo_ui_flush();
    };
    auto whole = [&] {
      sc->drawn_valid = 0;  // nothing kept to move: the container drawn again
      step();
    };
    const paired p = worst([&] { return pair_rounds(step, nothing, whole, nothing); });
    t.row("scroll container frame presented, 33-px step vs drawn whole", p, "< 1.00 x", p.ratio < 1.0);
    kivo_widget_free(sc);
    for (kivo_widget_t* k : kids) kivo_widget_free(k);
  }
  hello_bars(t, copy);
  std::printf(
      "%d of %d scene bars met (worst of %zu placements, medians of 15 paired rounds, one run)\n", t.met,
      t.bars, std::size(kStackPads));
  measured();
  return true;
}

}  // namespace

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
