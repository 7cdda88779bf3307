// Draw registry: automatic and explicit z, selection by activity and entered
// views, full and partial repaints, a full table, and changes made to the
// registry by the very entries being drawn.
//
// Sections: Automatic z; Explicit z; Repaints; Capacity and changes while
// drawing; Pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "kivo_test.h"
#include "off_screen.h"
#include "kivo_ui.h"
#include "scene/internal.h"
#include "platform/cpu.h"

namespace {

// No framebuffer device: the SDK draws off-screen.

std::vector<int> g_order;  // what the painters and custom widgets drew, in order

void record_painter(void* arg) { g_order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(arg))); }

void record_widget(kivo_widget_t*, const kivo_palette_t*, void* user) {
  g_order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(user)));
}

void* tag(int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); }

kivo_widget_t* recorder(int n, int x = 0, int y = 0, int w = 10, int h = 10) {
  return kivo_widget_custom_create(x, y, w, h, record_widget, nullptr, tag(n));
}

// A custom widget that fills its rectangle with one colour.
void fill_widget(kivo_widget_t* w, const kivo_palette_t*, void* user) {
  kivo_ui_fill_rect(w->x, w->y, w->w, w->h, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)));
}

kivo_widget_t* filler(int x, int y, int w, int h, uint32_t colour) {
  return kivo_widget_custom_create(x, y, w, h, fill_widget, nullptr,
                                   reinterpret_cast<void*>(static_cast<uintptr_t>(colour)));
}

class Registry : public kivo_test::OffScreen {
protected:
  void SetUp() override {
    kivo_test::OffScreen::SetUp();
    g_order.clear();
  }
};

using kivo_test::pixel;
using kivo_test::stored;

// ---- Automatic z ------------------------------------------------------------

TEST_F(Registry, TopLevelWidgetsRankInRegistrationOrderAndShareTheBandEnd) {
  std::vector<kivo_widget_t*> ws;
  for (int i = 0; i < 17; ++i) ws.push_back(recorder(i));
  EXPECT_EQ(kivo_widget_z(ws[0]), 0);
  EXPECT_EQ(kivo_widget_z(ws[1]), 1);
  EXPECT_EQ(kivo_widget_z(ws[2]), 2);
  EXPECT_EQ(kivo_widget_z(ws[15]), 15);
  EXPECT_EQ(kivo_widget_z(ws[16]), 15);
  kivo_ui_paint_full();
  std::vector<int> want;
  for (int i = 0; i < 17; ++i) want.push_back(i);
  EXPECT_EQ(g_order, want);  // the 17th shares z 15 and draws after the 16th
}

TEST_F(Registry, NestingInContainersRaisesTheBand) {
  kivo_widget_t* col = kivo_column_create(0, 0, 100, 100, 0);
  kivo_widget_t* btn = kivo_btn_create(0, 0, 10, 10, "a");
  kivo_widget_t* row = kivo_row_create(0, 0, 100, 20, 0);
  kivo_widget_t* inner = kivo_btn_create(0, 0, 10, 10, "b");
  ASSERT_EQ(kivo_layout_add(col, btn), 0);
  ASSERT_EQ(kivo_layout_add(col, row), 0);
  ASSERT_EQ(kivo_layout_add(row, inner), 0);
  EXPECT_EQ(kivo_widget_z(col), 0);
  EXPECT_EQ(kivo_widget_z(btn), 16);
  EXPECT_EQ(kivo_widget_z(row), 17);
  EXPECT_EQ(kivo_widget_z(inner), 32);
}

TEST_F(Registry, ANestedWidgetIsPaintedAboveALaterTopLevelOne) {
  kivo_widget_t* holder = kivo_box_create(0, 0, 5, 5);
  kivo_widget_t* deep = recorder(8);
  ASSERT_EQ(kivo_layout_add(holder, deep), 0);
  recorder(7);
  kivo_ui_paint_full();
  // The box draws its child first (z 0), the later top-level widget follows
  // (z 1), and the child's own entry (z 16) comes last.
  EXPECT_EQ(g_order, (std::vector<int>{8, 7, 8}));
}

TEST_F(Registry, RepaintsFollowNestingThatChangesBetweenThem) {
  kivo_widget_t* deep = recorder(8);
  recorder(7);
  kivo_ui_paint_full();
  EXPECT_EQ(g_order, (std::vector<int>{8, 7}));
  // Moved into a box after a repaint: the next ones draw it above the rest.
  kivo_widget_t* holder = kivo_box_create(0, 0, 5, 5);
  ASSERT_EQ(kivo_layout_add(holder, deep), 0);
  g_order.clear();
  kivo_ui_paint_full();
  EXPECT_EQ(g_order, (std::vector<int>{7, 8, 8}));
  g_order.clear();
  kivo_ui_invalidate(0, 0, 10, 10);
  EXPECT_EQ(g_order, (std::vector<int>{7, 8, 8}));
}

TEST_F(Registry, WidgetsOfAViewTakeTheBandBelowTheViewsDepth) {
  kivo_view_t* page = kivo_view_create(3, 0, nullptr, nullptr);
  kivo_widget_t* w1 = kivo_btn_create(0, 0, 10, 10, "a");
  ASSERT_EQ(kivo_view_add_widget(page, w1), 0);
  EXPECT_EQ(kivo_widget_z(w1), 16);
  kivo_widget_t* w2 = kivo_btn_create(0, 0, 10, 10, "b");
  EXPECT_EQ(kivo_widget_z(w2), 1);  // top level, after the page
  ASSERT_EQ(kivo_view_add_widget(page, w2), 0);
  EXPECT_EQ(kivo_widget_z(w2), 17);
  kivo_view_t* sub = kivo_view_create(4096, 1, nullptr, nullptr);
  ASSERT_EQ(kivo_view_add_child(page, sub), 0);
  kivo_widget_t* w3 = kivo_btn_create(0, 0, 10, 10, "c");
  ASSERT_EQ(kivo_view_add_widget(sub, w3), 0);
  EXPECT_EQ(kivo_widget_z(w3), 32);
  kivo_draw_widget_set_view(w3, nullptr);
  EXPECT_EQ(kivo_widget_z(w3), 2);  // back at the top level, after page and sub
  kivo_view_free(page);
}

TEST_F(Registry, RemovingAnEntryKeepsTheDrawingOrder) {
  kivo_widget_t* a = recorder(1);
  recorder(2);
  recorder(3);
  kivo_widget_set_z(a, 50);  // a moves above the others
  kivo_widget_t* b = recorder(4);
  kivo_widget_free(a);  // the last entry moves into a's slot
  kivo_ui_paint_full();
  EXPECT_EQ(g_order, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(kivo_widget_z(b), 2);
}

// ---- Explicit z -------------------------------------------------------------

TEST_F(Registry, ExplicitZOnWidgetsViewsAndPainters) {
  kivo_widget_t* a = recorder(1);
  kivo_widget_t* b = recorder(2);
  kivo_widget_set_z(b, -1);
  EXPECT_EQ(kivo_widget_z(b), 1);  // ignored
  kivo_widget_set_z(b, 0);
  EXPECT_EQ(kivo_widget_z(b), 0);
  kivo_widget_set_z(a, 999);
  EXPECT_EQ(kivo_widget_z(a), 999);
  kivo_widget_clear_z(a);
  EXPECT_EQ(kivo_widget_z(a), 0);
  kivo_widget_clear_z(b);
  EXPECT_EQ(kivo_widget_z(b), 1);

  EXPECT_EQ(kivo_widget_z(nullptr), 0);
  kivo_widget_t* orphan = recorder(3);
  kivo_draw_widget_unregister(orphan);
  EXPECT_EQ(kivo_draw_widget_registered(orphan), 0);
  kivo_widget_set_z(orphan, 5);
  EXPECT_EQ(kivo_widget_z(orphan), 0);
  kivo_widget_free(orphan);

  int h1 = kivo_draw_custom_register(-4, 0, 0, 5, 5, record_painter, tag(10));
  int h2 = kivo_draw_custom_register(1, 0, 0, 5, 5, record_painter, tag(11));
  EXPECT_GE(h1, 1);
  EXPECT_GT(h2, h1);
  EXPECT_EQ(kivo_draw_set_z(h1, -1), -1);
  EXPECT_EQ(kivo_draw_set_z(0, 3), -1);
  EXPECT_EQ(kivo_draw_set_z(h2 + 100, 3), -1);
  EXPECT_EQ(kivo_draw_set_z(h1, 2000), 0);
  kivo_draw_unregister(h2);
  EXPECT_EQ(kivo_draw_set_z(h2, 3), -1);
  EXPECT_EQ(kivo_draw_custom_register(0, 0, 0, 0, 5, record_painter, nullptr), 0);
  EXPECT_EQ(kivo_draw_custom_register(0, 0, 0, 5, 5, nullptr, nullptr), 0);
  EXPECT_GT(kivo_draw_custom_register(0, 0, 0, 5, 5, record_painter, nullptr), h2);  // never reused

  kivo_ui_paint_full();
  // a and the last painter share z 0 (a registered first), then b, then h1 at 2000.
  EXPECT_EQ(g_order, (std::vector<int>{1, 0, 2, 10}));
}

TEST_F(Registry, ViewZPositiveIsExplicitZeroIsAutomatic) {
  kivo_view_cbs_t cbs{};
  cbs.draw = [](kivo_view_t* v, const kivo_palette_t*, void*) { g_order.push_back(100 + v->id); };
  kivo_view_t* v1 = kivo_view_create(1, 0, &cbs, nullptr);
  kivo_view_t* v2 = kivo_view_create(2, 0, &cbs, nullptr);
  kivo_view_page_push(1);
  kivo_view_page_push(2);  // leaves page 1
  kivo_ui_paint_full();
  EXPECT_EQ(g_order, (std::vector<int>{102}));  // a view that is not entered is skipped

  // Enter both and order them by explicit z.
  v1->state |= KIVO_VIEW_STATE_ENTERED;
  kivo_draw_view_set_z(v1, 40);
  g_order.clear();
  kivo_ui_paint_full();
  EXPECT_EQ(g_order, (std::vector<int>{102, 101}));
  kivo_draw_view_set_z(v1, 0);
  g_order.clear();
  kivo_ui_paint_full();
  EXPECT_EQ(g_order, (std::vector<int>{101, 102}));
  EXPECT_NE(kivo_draw_view_entered(v1), 0);
  EXPECT_EQ(kivo_draw_view_entered(nullptr), 0);
  (void)v2;
}

// ---- Repaints ---------------------------------------------------------------

TEST_F(Registry, InvalidateKeepsAnExplicitlyRaisedWidgetOnTop) {
  const kivo_palette_t* pal = kivo_theme_get();
  kivo_widget_t* fab = kivo_fab_create(406, 616, 56, "+");
  kivo_widget_t* prc = kivo_progress_circular_create(433, 625, 17, 10);  // registered later
  ASSERT_NE(fab, nullptr);
  ASSERT_NE(prc, nullptr);
  kivo_widget_set_z(fab, 999);
  kivo_ui_paint_full();
  const uint32_t scene = pixel(434, 622);
  EXPECT_EQ(scene, stored(pal->primary_container));

  // (425, 639) lies on the progress ring and inside the FAB, off its label.
  EXPECT_EQ(pixel(425, 639), scene);

  kivo_progress_set(prc, 30);
  kivo_ui_invalidate(prc->x, prc->y, prc->w, prc->h);
  EXPECT_EQ(pixel(434, 622), scene);
  EXPECT_EQ(pixel(425, 639), scene);

  // Back to automatic z, the later progress ring is painted over the FAB.
  kivo_widget_clear_z(fab);
  kivo_ui_invalidate(prc->x, prc->y, prc->w, prc->h);
  EXPECT_EQ(pixel(434, 622), scene);
  EXPECT_NE(pixel(425, 639), scene);
}

TEST_F(Registry, RepaintsDrawOnlyTheActiveActivity) {
  const kivo_palette_t* pal = kivo_theme_get();
  kivo_ui_activity_push(2);
  filler(10, 10, 20, 20, 0xFF0000);
  kivo_ui_activity_pop();
  filler(50, 10, 20, 20, 0x00FF00);
  kivo_ui_paint_full();
  EXPECT_EQ(pixel(15, 15), stored(pal->bg));
  EXPECT_EQ(pixel(55, 15), stored(0x00FF00));
  kivo_ui_invalidate(0, 0, 100, 100);
  EXPECT_EQ(pixel(15, 15), stored(pal->bg));
  kivo_ui_activity_push(2);
  kivo_ui_invalidate(0, 0, 100, 100);
  EXPECT_EQ(pixel(15, 15), stored(0xFF0000));
  EXPECT_EQ(pixel(55, 15), stored(pal->bg));
}

TEST_F(Registry, AFullRepaintSkipsOnlyEntriesWhollyOffTheSurface) {
  // A page scrolled past its entries: those wholly outside the surface are
  // not drawn, one reaching in by a pixel on any side is.
  const int W = kivo_ui_width(), H = kivo_ui_height();
  struct Case {
    int x, y, w, h;
    bool drawn;
  } cases[] = {{0, -40, 20, 40, false},  {0, -40, 20, 41, true}, {0, H, 20, 30, false},
               {0, H - 1, 20, 30, true}, {-30, 5, 30, 5, false}, {-30, 5, 31, 5, true},
               {W, 5, 10, 5, false},     {W - 1, 5, 10, 5, true}};
  std::vector<kivo_widget_t*> ws;
  for (int i = 0; i < (int)std::size(cases); i++)
    ws.push_back(recorder(i, cases[i].x, cases[i].y, cases[i].w, cases[i].h));
  kivo_ui_paint_full();
  for (int i = 0; i < (int)std::size(cases); i++)
    EXPECT_EQ(std::count(g_order.begin(), g_order.end(), i), cases[i].drawn ? 1 : 0) << "case " << i;
  for (kivo_widget_t* w : ws) kivo_widget_free(w);
}

TEST_F(Registry, PartialRepaintRedrawsOverlappingEntriesInsideItsRectangleOnly) {
  const kivo_palette_t* pal = kivo_theme_get();
  filler(0, 0, 100, 20, 0x0000FF);
  kivo_ui_paint_full();
  kivo_ui_fill_rect(200, 0, 10, 10, 0xFFFFFF);  // stray ink outside every entry

  kivo_ui_invalidate(200, 0, 0, 10);  // w 0: nothing, not even the background
  EXPECT_EQ(pixel(205, 5), stored(0xFFFFFF));

  kivo_ui_fill_rect(0, 0, 100, 20, 0xFFFFFF);
  kivo_ui_invalidate(90, 0, 120, 5);  // touches the filler's right end only
  EXPECT_EQ(pixel(205, 2), stored(pal->bg));
  EXPECT_EQ(pixel(205, 7), stored(0xFFFFFF));  // outside the rectangle: untouched
  EXPECT_EQ(pixel(95, 2), stored(0x0000FF));   // the overlapping entry, inside it
  EXPECT_EQ(pixel(5, 15), stored(0xFFFFFF));   // and not outside it

  kivo_ui_fill_rect(0, 0, 100, 20, 0xFFFFFF);
  kivo_ui_invalidate(100, 0, 10, 10);  // only touches the right edge: no overlap
  EXPECT_EQ(pixel(5, 5), stored(0xFFFFFF));
}

TEST_F(Registry, InvalidateDrawsExactlyTheEntriesItMeetsWhereverTheyAre) {
  // Widgets moved by writing their fields and a painter, against invalidated
  // rectangles, with coordinates and sizes crowding the int range's ends
  // (far edges past it) and empty sizes: every entry that meets the
  // rectangle is drawn, and no other.
  constexpr int kWidgets = 11;
  std::vector<kivo_widget_t*> ws;
  for (int i = 0; i < kWidgets; ++i) ws.push_back(recorder(i));
  ASSERT_GT(kivo_draw_custom_register(0, 0, 0, 1, 1, record_painter, tag(kWidgets)), 0);
  kivo_ui_paint_full();

  const int32_t kCoords[] = {INT32_MIN, INT32_MIN + 1, INT32_MIN + 7, -1000,    -1, 0, 1, 39, 40, 479,
                             1 << 30,   INT32_MAX - 7, INT32_MAX - 1, INT32_MAX};
  const int32_t kSizes[] = {INT32_MIN, -1, 0, 1, 2, 40, 1 << 30, INT32_MAX - 1, INT32_MAX};
  uint32_t seed = 12345;
  auto pick = [&](const auto& table) {
    seed = seed * 1103515245u + 12345u;
    return table[(seed >> 16) % std::size(table)];
  };
  auto meets = [](int64_t x, int64_t y, int64_t w, int64_t h, int64_t ax, int64_t ay, int64_t aw,
                  int64_t ah) {
    return w > 0 && h > 0 && x < ax + aw && ax < x + w && y < ay + ah && ay < y + h;
  };
  for (int trial = 0; trial < 6000; ++trial) {
    // Half the trials with the wide test of the entries, where there is one.
    const bool was = kivo::platform::set_wide_vectors(trial % 2 == 0);
    int32_t r[kWidgets + 1][4];
    for (auto& e : r)
      for (int k = 0; k < 4; ++k) e[k] = k < 2 ? pick(kCoords) : pick(kSizes);
    for (int i = 0; i < kWidgets; ++i) {
      ws[i]->x = r[i][0];
      ws[i]->y = r[i][1];
      ws[i]->w = r[i][2];
      ws[i]->h = r[i][3];
    }
    // The painter's rectangle stays where it was registered.
    r[kWidgets][0] = r[kWidgets][1] = 0;
    r[kWidgets][2] = r[kWidgets][3] = 1;
    int32_t a[4] = {pick(kCoords), pick(kCoords), pick(kSizes), pick(kSizes)};
    if (a[2] <= 0 || a[3] <= 0) a[2] = a[3] = 1;
    std::vector<int> want;
    for (int i = 0; i <= kWidgets; ++i)
      if (meets(r[i][0], r[i][1], r[i][2], r[i][3], a[0], a[1], a[2], a[3])) want.push_back(i);
    g_order.clear();
    kivo_ui_invalidate(a[0], a[1], a[2], a[3]);
    std::sort(g_order.begin(), g_order.end());
    kivo::platform::set_wide_vectors(was);
    ASSERT_EQ(g_order, want) << "trial " << trial << ": invalidate " << a[0] << "," << a[1] << " "
                             << a[2] << "x" << a[3];
  }
  for (kivo_widget_t* w : ws) kivo_widget_free(w);
}

TEST_F(Registry, InvalidateFindsALoneEntryAtEveryPlaceInTheTable) {
  // One entry that meets the rectangle among many that do not, at every
  // place in the table: the entries are tested several at once, and none
  // of them may stand in for another.
  std::vector<kivo_widget_t*> ws;
  for (int i = 0; i < 27; ++i) ws.push_back(recorder(i, -1000, 50));
  for (bool wide : {true, false}) {
    const bool was = kivo::platform::set_wide_vectors(wide);
    for (int k = 0; k < 27; ++k) {
      ws[k]->x = 10 + k;
      g_order.clear();
      kivo_ui_invalidate(15 + k, 55, 1, 1);
      EXPECT_EQ(g_order, std::vector<int>{k}) << "entry " << k << (wide ? ", wide test" : "");
      ws[k]->x = -1000;
    }
    kivo::platform::set_wide_vectors(was);
  }
  for (kivo_widget_t* w : ws) kivo_widget_free(w);
}

TEST_F(Registry, PageBackgroundFollowsThePaletteUntilSet) {
  kivo_theme_set_mode(KIVO_THEME_LIGHT);
  EXPECT_EQ(kivo_ui_page_bg(), kivo_theme_get()->bg);
  kivo_ui_paint_full();
  EXPECT_EQ(pixel(1, 1), stored(kivo_theme_get()->bg));
  kivo_theme_set_mode(KIVO_THEME_DARK);
  EXPECT_EQ(kivo_ui_page_bg(), kivo_theme_get()->bg);
  kivo_ui_set_page_bg(0x123456);
  kivo_theme_set_mode(KIVO_THEME_LIGHT);
  EXPECT_EQ(kivo_ui_page_bg(), 0x123456u);
  kivo_ui_invalidate(0, 0, 4, 4);
  EXPECT_EQ(pixel(1, 1), stored(0x123456));
}

// ---- Capacity and changes while drawing -------------------------------------

TEST_F(Registry, TheTwoHundredFiftySeventhEntryIsRefused) {
  std::vector<kivo_widget_t*> ws;
  for (int i = 0; i < 255; ++i) ws.push_back(recorder(i));
  EXPECT_GT(kivo_draw_custom_register(0, 0, 0, 1, 1, record_painter, tag(-1)), 0);  // 256th
  kivo_widget_t* extra = recorder(999);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(kivo_draw_widget_registered(extra), 0);
  EXPECT_EQ(kivo_draw_custom_register(0, 0, 0, 1, 1, record_painter, nullptr), 0);
  kivo_view_t* v = kivo_view_create(5, 0, nullptr, nullptr);
  kivo_draw_view_unregister(v);  // absent: nothing
  kivo_ui_paint_full();
  EXPECT_EQ(g_order.size(), 256u);
  for (int x : g_order) EXPECT_NE(x, 999);

  kivo_widget_free(ws[0]);
  kivo_draw_widget_register(extra);
  EXPECT_EQ(kivo_draw_widget_registered(extra), 1);
  kivo_view_free(v);
}

struct FreeOther {
  kivo_widget_t* victim;
  int handle;
};

void free_victim(void* arg) {
  auto* f = static_cast<FreeOther*>(arg);
  g_order.push_back(-1);
  kivo_widget_free(f->victim);
  f->victim = nullptr;
  kivo_draw_unregister(f->handle);  // itself
}

TEST_F(Registry, AnEntryFreedByAnEarlierDrawIsNotDrawn) {
  FreeOther f{};
  recorder(1);
  f.victim = recorder(2);
  kivo_widget_set_z(f.victim, 600);
  recorder(3);
  f.handle = kivo_draw_custom_register(500, 0, 0, 10, 10, free_victim, &f);
  kivo_ui_paint_full();
  EXPECT_EQ(g_order, (std::vector<int>{1, 3, -1}));
  g_order.clear();
  kivo_ui_invalidate(0, 0, 10, 10);
  EXPECT_EQ(g_order, (std::vector<int>{1, 3}));
}

void repaint_inside(void*) {
  g_order.push_back(-2);
  if (g_order.size() == 3) kivo_ui_invalidate(0, 0, 10, 10);
}

TEST_F(Registry, APainterMayRepaintAgain) {
  recorder(1);
  kivo_draw_custom_register(300, 0, 0, 10, 10, repaint_inside, nullptr);
  recorder(2);
  kivo_ui_paint_full();
  EXPECT_EQ(g_order, (std::vector<int>{1, 2, -2, 1, 2, -2}));
}

// ---- Pages ------------------------------------------------------------------

std::vector<uint8_t> frame() {
  const uint8_t* b = kivo_ui_back_buf();
  return std::vector<uint8_t>(b, b + (size_t)kivo_ui_back_buf_pitch() * kivo_ui_height());
}

TEST_F(Registry, RepaintsOfAPageDrawItAloneWhateverOtherPagesHold) {
  // Page 1 drawn before any other page exists is the reference; then page 2
  // gets 240 entries all over the screen (and page 1 one more, and loses it),
  // and every repaint of page 1, full or partial, after each switch, draws
  // exactly that picture and calls no other page's code.
  kivo_ui_activity_push(1);
  filler(0, 0, 480, 60, 0x3366AA);
  kivo_widget_t* one = kivo_btn_create(40, 200, 200, 56, "One");
  recorder(1, 300, 400, 60, 60);
  kivo_draw_custom_register(5, 100, 500, 50, 50, record_painter, tag(9));
  kivo_ui_paint_full();
  const std::vector<uint8_t> want = frame();

  kivo_ui_activity_push(2);
  for (int i = 0; i < 240; ++i) {
    recorder(100 + i, (i * 37) % 440, (i * 53) % 700, 40, 20);
    if (i % 40 == 0) kivo_btn_create((i * 7) % 400, (i * 11) % 680, 60, 40, "x");
  }
  kivo_ui_paint_full();
  kivo_ui_activity_pop();
  kivo_widget_t* late = filler(0, 600, 480, 60, 0xAA3333);
  kivo_widget_free(late);

  const kivo_rect_t parts[] = {{0, 0, 480, 720},
                               {30, 190, 50, 50},
                               {290, 390, 100, 100},
                               {0, 40, 480, 30}};
  for (int round = 0; round < 3; ++round) {
    g_order.clear();
    kivo_ui_paint_full();
    EXPECT_EQ(frame(), want) << "full repaint, round " << round;
    EXPECT_EQ(g_order, (std::vector<int>{1, 9}));
    for (const kivo_rect_t& r : parts) {
      kivo_ui_invalidate(r.x, r.y, r.w, r.h);
      EXPECT_EQ(frame(), want) << "partial repaint " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    for (const int id : g_order) EXPECT_LT(id, 100) << "page 2's entry drawn on page 1";
    // Over to page 2 and back.
    kivo_ui_activity_push(2);
    kivo_ui_paint_full();
    kivo_ui_activity_pop();
  }

  // A press finds page 1's button, never page 2's at the same place.
  kivo_widget_t* hidden = nullptr;
  kivo_ui_activity_push(2);
  hidden = kivo_btn_create(40, 200, 200, 56, "Two");
  kivo_ui_activity_pop();
  kivo_input_touch_set(1, 60, 220, 0);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(hidden), 0);
  EXPECT_EQ(kivo_btn_pressed(one), 1);
  kivo_input_touch_set(0, 0, 0, 0);
  kivo_widget_touch_refresh();
}

}  // namespace
