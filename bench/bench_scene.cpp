// Scene repaint cost: a full repaint and a one-widget invalidate of a page
// of about 60 widgets of mixed kinds, and a full repaint of a registry
// holding its maximum of 256 entries (automatic z recomputed for every
// entry, selection and sort included). Off-screen 480 x 720 surface.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kivo_ui.h"
#include "platform/fb.h"

namespace {

const platform::fb_ops kNoDevice{
    [](const char*) { return -1; }, [](int, platform::fb_screen*) { return -1; },
    [](int, size_t) -> uint8_t* { return nullptr; }, [](uint8_t*, size_t) {},
    [](int) { return -1; }, [](int) {}, [](int) { return -1; }};

bool init_surface() {
  static bool ok = [] {
    unsetenv("KIVO_UI_DUMP");
    platform::fb_set_ops(&kNoDevice);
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

} // namespace

BENCHMARK_MAIN();
