// Partial repaints against full ones, pixel for pixel: whatever a page
// shows, repainting part of it (over and over) leaves the back buffer as a
// full repaint draws it. Drawn with the build's own font set, so that
// anti-aliased text (which re-blends wherever it is drawn twice) is in every
// picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/internal.h"
#include "hello.h"
#include "kivo_ui.h"
#include "platform/host.h"
#include "platform/platform.h"

using namespace kivo;

extern "C" {
// Neither stub draws or claims a point, so nothing from these hooks enters the pictures compared
// below.
void kivo_ui_global_render(void) {}
int kivo_ui_global_hit(int, int) { return 0; }
}

namespace {

namespace host = platform::host;

// Shared by item_text and row_text. Nothing resets it by itself, so a test zeroes it right before
// the repaint it measures and reads it before the next one.
int g_fetches = 0;  // items and rows the lists asked for

// The text depends on the index alone, so an item fetched again after a scroll must give the same
// pixels as before; snprintf cuts it to size.
int item_text(int index, char* buf, int size, void*) {
  ++g_fetches;
  std::snprintf(buf, (size_t)size, "Item %d of the list", index);
  return 1;
}

// Every field follows from the index: row 5 is "Kitchen" with a subtitle, trailing 2 and
// trailing_on 1, and the pattern repeats every 12 rows. The strings are static, so the pointers
// stay valid after the return. A negative index would read outside kTitles.
int row_text(int index, kivo_listview_row_t* row, void*) {
  ++g_fetches;
  static const char* const kTitles[] = {"Living room", "Kitchen", "Bedroom", "Garage"};
  row->title = kTitles[index % 4];
  row->subtitle = index % 2 ? "21.5 degrees" : nullptr;
  row->trailing = index % 3;
  row->trailing_on = index % 2;
  row->enabled = 1;
  return 1;
}

void engine_text(void*) {
  // The literal is split after \xB0 because a hex escape takes every hex digit that follows, and
  // the C would be read as one more.
  kivo_ui_text(24, 300,
               "Wohnzimmer 21,5 \xC2\xB0"
               "C  gy",
               28, 0x202020);
  kivo_ui_text(24, 340, "small print, anti-aliased", 14, 0x3050A0);
}

struct page_case {
  const char* name;
  // Kept as a function because cases() is also called while the tests are being registered, when
  // no surface exists. Null means the page has no widget to ask for a rectangle.
  std::function<kivo_widget_t*()> make;  // builds the page; returns the widget looked at
};

// Tests refer to an entry by its index here, and the list is built anew on each call, so its order
// and length must not vary between calls.
std::vector<page_case> cases() {
  return {
      {"button", [] { return kivo_btn_create(40, 300, 200, 56, "Press me"); }},
      {"button_outlined", [] { return kivo_btn_create_variant(40, 300, 200, 56, "Outlined", 2); }},
      {"slider", [] { return kivo_slider_create(40, 300, 300, 0, 100, 37); }},
      {"switch", [] { return kivo_switch_create(40, 300, 1); }},
      {"textfield", [] { return kivo_textfield_create(40, 300, 300, 56, "Your name", nullptr, 0, 0); }},
      {"card",
       [] {
         kivo_widget_t* card = kivo_card_create(40, 280, 300, 120);
         kivo_card_set_content(card, kivo_btn_create(60, 300, 160, 48, "Inside"));
         return card;
       }},
      {"divider", [] { return kivo_divider_create(40, 320, 300, 0); }},
      {"badge",
       [] {
         kivo_widget_t* b = kivo_badge_create(60, 320);
         kivo_badge_set(b, 7);
         return b;
       }},
      {"checkbox", [] { return kivo_checkbox_create(40, 300); }},
      {"radio", [] { return kivo_radio_create(40, 300); }},
      {"progress", [] { return kivo_progress_create(40, 320, 300, 6, 42); }},
      {"progress_circular", [] { return kivo_progress_circular_create(120, 330, 40, 65); }},
      {"fab", [] { return kivo_fab_create(300, 300, 56, "+"); }},
      {"topappbar",
       [] {
         kivo_widget_t* t = kivo_topappbar_create(0, 280, 480, 64, "Settings");
         kivo_topappbar_set_back(t, 1);
         kivo_topappbar_add_action(t, "Edit");
         return t;
       }},
      {"navigationbar",
       [] {
         kivo_widget_t* n = kivo_navigationbar_create(0, 300, 480, 80);
         for (const char* l : {"Home", "Rooms", "More"}) kivo_navigationbar_add_item(n, l);
         kivo_navigationbar_set_selected(n, 1);
         return n;
       }},
      {"tabbar",
       [] {
         kivo_widget_t* t = kivo_tabbar_create(0, 300, 480, 48);
         for (const char* l : {"Day", "Week", "Month"}) kivo_tabbar_add_tab(t, l);
         return t;
       }},
      {"column",
       [] {
         // The children are created at 0, 0 and arranged once the last has been added, before
         // anything is painted.
         kivo_widget_t* c = kivo_column_create(40, 280, 300, 200, 8);
         kivo_layout_add(c, kivo_btn_create(0, 0, 200, 48, "First"));
         kivo_layout_add(c, kivo_layout_spacer(10, 10));
         kivo_layout_add(c, kivo_switch_create(0, 0, 0));
         kivo_layout_arrange(c);
         return c;
       }},
      {"row",
       [] {
         kivo_widget_t* r = kivo_row_create(20, 300, 440, 60, 8);
         kivo_layout_add(r, kivo_checkbox_create(0, 0));
         kivo_layout_add(r, kivo_btn_create(0, 0, 150, 48, "Next to it"));
         kivo_layout_arrange(r);
         return r;
       }},
      {"box",
       [] {
         kivo_widget_t* b = kivo_box_create(40, 300, 200, 60);
         kivo_layout_add(b, kivo_radio_create(0, 0));
         kivo_layout_arrange(b);
         return b;
       }},
      {"list", [] { return kivo_list_create(20, 260, 440, 200, 12, item_text, nullptr); }},
      {"lazycolumn",
       [] {
         // A scroll of 17 is no multiple of the 40-pixel item height, so the list's top edge cuts
         // through an item: 23 pixels of item 0 remain.
         kivo_widget_t* l = kivo_lazycolumn_create(20, 260, 440, 200, 40, 100, item_text, nullptr);
         kivo_list_set_scroll(l, 17);
         return l;
       }},
      {"lazyrow", [] { return kivo_lazyrow_create(20, 300, 440, 60, 90, 20, item_text, nullptr); }},
      {"listview",
       [] {
         kivo_widget_t* l = kivo_listview_create(20, 240, 440, 240, 30, row_text, nullptr, 2);
         kivo_listview_set_sel(l, 1);
         kivo_listview_set_scroll(l, 9);
         return l;
       }},
      {"custom_text",
       [] {
         return kivo_widget_custom_create(
             20, 290, 440, 80,
             [](kivo_widget_t*, const kivo_palette_t*, void*) { engine_text(nullptr); }, nullptr,
             nullptr);
       }},
      {"painter_text",
       [] {
         // A painter has no widget, so null is returned and the test falls back on its own default
         // rectangle. The two rectangles have to stay equal, or the repaints would miss the edges
         // of this entry.
         kivo_draw_custom_register(3, 20, 290, 440, 80, engine_text, nullptr);
         return nullptr;
       }},
  };
}

struct param {
  int kind;  // index into cases()
  int bpp;
};

// A 480 x 720 memory display of the given depth, the build's font set.
class Surface {
protected:
  // The environment, the display and the backend are all in place before kivo_ui_init runs. The
  // ASSERT returns from this function alone, but a fatal failure in SetUp makes gtest skip the
  // test body; TearDown, and so stop(), still runs.
  void start(int bpp) {
    // Values inherited from the caller's environment must not change what is drawn.
    for (const char* v : {"KIVO_UI_DUMP", "KIVO_FULLSCREEN", "KIVO_FONT_TIER", "KIVO_MULTI_FONT"})
      unsetenv(v);
    setenv("KIVO_FONT_PNG", KIVO_FONT_DIR "/font.png", 1);
    setenv("KIVO_FONT_IDX", KIVO_FONT_DIR "/font.idx", 1);
    setenv("KIVO_LOG_LEVEL", "ERROR", 1);
    host::reset();
    host::clock_hold(1000000);
    host::set_display(480, 720, bpp);
    platform::use(&host::backend());
    kivo_ui_size_t size{480, 720};
    ASSERT_EQ(kivo_ui_init(&size), 0);
    kivo_ui_set_refresh_always_max(1);
  }
  // The reverse of start(): the SDK shuts down while the host backend is still selected.
  void stop() {
    kivo_ui_shutdown();
    platform::use(nullptr);
  }

  // Returns a copy, since the next repaint draws into the same buffer. Whole rows are taken,
  // including any bytes between the last pixel and the pitch.
  static std::vector<uint8_t> frame() {
    const uint8_t* b = kivo_ui_back_buf();
    return std::vector<uint8_t>(b, b + (size_t)kivo_ui_back_buf_pitch() * kivo_ui_height());
  }
  // Pixels of a that differ from b, with the first one's place.
  static int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* fx, int* fy) {
    // The layout is read from the live surface, so both frames must have been taken from it. Bytes
    // past the width are not compared.
    const int bytes = kivo_ui_back_buf_bpp() / 8, pitch = kivo_ui_back_buf_pitch();
    int n = 0;
    for (int y = 0; y < kivo_ui_height(); ++y)
      for (int x = 0; x < kivo_ui_width(); ++x) {
        const size_t at = (size_t)y * pitch + (size_t)x * bytes;
        if (std::memcmp(&a[at], &b[at], (size_t)bytes) == 0) continue;
        // The place is written at the first difference only and left alone when there is none,
        // which is why callers start it at -1.
        if (n++ == 0) *fx = x, *fy = y;
      }
    return n;
  }
};

class Identity : public Surface, public ::testing::TestWithParam<param> {
protected:
  void SetUp() override { start(GetParam().bpp); }
  void TearDown() override { stop(); }
};

TEST_P(Identity, RepeatedPartialRepaintsMatchAFullRepaint) {
  {
    // Copied out, because the vector that cases() returns is gone at the end of this statement.
    const page_case c = cases()[(size_t)GetParam().kind];
    kivo_widget_t* w = c.make();
    kivo_rect_t r{20, 290, 440, 80};
    if (w) kivo_widget_rect(w, &r);
    // The badge is looked at through a 24 x 24 square centred on its corner, whatever size it
    // reports: a corner at 60,320 gives 48,308 to 72,332.
    if (w && w->kind == KIVO_WIDGET_BADGE) r = kivo_rect_t{r.x - 12, r.y - 12, 24, 24};
    kivo_ui_paint_full();
    const std::vector<uint8_t> want = frame();
    // Rectangles across the entry's corners and edges, inside it, a single
    // column and row through it, and one holding it whole.
    const kivo_rect_t rects[] = {
        {r.x - 5, r.y - 5, 10, 10},
        {r.x + r.w / 3, r.y + r.h / 3, 40, 40},
        {r.x + r.w - 7, r.y + r.h - 9, 20, 20},
        {r.x + r.w / 2, r.y - 3, 1, r.h + 6},
        {r.x - 3, r.y + r.h / 2, r.w + 6, 1},
        {r.x + 3, r.y + 2, r.w / 2, r.h / 2},
        {r.x - 10, r.y - 10, r.w + 20, r.h + 20},
    };
    // The reference is not redrawn between rectangles, so damage left by one still shows when a
    // later one is compared. For the button at 40,300 of 200 x 56 the first rectangle is 35,295 of
    // 10 x 10, half of it outside each edge.
    for (const kivo_rect_t& q : rects) {
      // Ten passes before the comparison let a slight error in re-blending add up instead of
      // passing unnoticed.
      for (int pass = 0; pass < 10; ++pass) kivo_ui_invalidate(q.x, q.y, q.w, q.h);
      int fx = -1, fy = -1;
      const int n = differing(frame(), want, &fx, &fy);
      EXPECT_EQ(n, 0) << c.name << " at " << GetParam().bpp << " bpp, rectangle " << q.x << "," << q.y
                      << " " << q.w << "x" << q.h << ": first at (" << fx << "," << fy << ")";
    }
  }
}


// ---- Scrolled lists: moved, then only what changed drawn --------------------

struct scroll_param {
  int kind;  // 0 list view, 1 lazy column, 2 lazy row
  int size;  // row height or item width
};

class ScrollIdentity : public Surface, public ::testing::TestWithParam<scroll_param> {
protected:
  void SetUp() override { start(16); }
  void TearDown() override { stop(); }
};

// Indexed by scroll_param::kind, so the order must match the switch in the test below; the names
// also go into the test names.
const char* const kScrollerNames[] = {"listview", "lazycolumn", "lazyrow"};

TEST_P(ScrollIdentity, MovedScrollsMatchAFullRepaint) {
  const scroll_param sp = GetParam();
  kivo_widget_t* w = nullptr;
  // The list view and the lazy lists have separate scroll functions; these pointers let one loop
  // drive both.
  int (*scroll)(const kivo_widget_t*) = nullptr;
  void (*scroll_by)(kivo_widget_t*, int) = nullptr;
  switch (sp.kind) {
  case 0:
    w = kivo_listview_create(0, 60, 480, 600, 1000, row_text, nullptr, 1);
    kivo_listview_set_item_h(w, sp.size);
    kivo_listview_set_sel(w, 3);
    scroll = kivo_listview_scroll;
    scroll_by = kivo_listview_scroll_by;
    break;
  case 1:
    w = kivo_lazycolumn_create(16, 100, 448, 450, sp.size, 1000, item_text, nullptr);
    kivo_list_set_selected(w, 4);
    scroll = kivo_list_scroll;
    scroll_by = kivo_list_scroll_by;
    break;
  default:
    // Item widths here are the size plus 30, so sizes 20 to 80 give 50 to 110 pixels.
    w = kivo_lazyrow_create(10, 300, 460, 80, sp.size + 30, 1000, item_text, nullptr);
    scroll = kivo_list_scroll;
    scroll_by = kivo_list_scroll_by;
    break;
  }
  ASSERT_NE(w, nullptr);
  kivo_btn_create(16, 20, 200, 36, "Above");  // another entry on the page, outside the list
  kivo_rect_t r{};
  kivo_widget_rect(w, &r);
  kivo_ui_paint_full();
  // The running sum never falls below 0 (it peaks at 118 and ends at 40), so from a scroll of 0 no
  // step is stopped at the top. 61 and -80 jump by more than a whole small row, and nine of the
  // steps are +1.
  const int deltas[] = {1, 1, 1, 2, 1, -1, -1, 3, 7, -5, 1, 19, -13, 1, 40, -1, 61, 1, -80, 1, 1};
  int moved = 0;
  for (const int d : deltas) {
    const int before = scroll(w);
    scroll_by(w, d);
    g_fetches = 0;
    kivo_ui_invalidate(r.x, r.y, r.w, r.h);
    const int fetched = g_fetches;
    const std::vector<uint8_t> got = frame();
    // This repaint is the reference for the step just made and also the starting picture of the
    // next one, so a failure belongs to a single step. The frame and the fetch count have to be
    // taken before it.
    kivo_ui_paint_full();
    int fx = -1, fy = -1;
    const int n = differing(got, frame(), &fx, &fy);
    ASSERT_EQ(n, 0) << kScrollerNames[sp.kind] << " size " << sp.size << ", scroll " << before << " by "
                    << d << ": first at (" << fx << "," << fy << ")";
    // Counts a step that really moved by one pixel and asked for fewer than 6 items. Even the
    // tallest items, 80 pixels in the 450-pixel column, need at least 6 to cover it, so drawing
    // the whole list again does not count.
    if (d == 1 && scroll(w) == before + 1) moved += fetched < 6;
  }
  // A column's moved scroll asks only for the items at the edges.
  if (sp.kind != 2) EXPECT_GE(moved, 5) << "1-px scrolls that drew only a few items";
}

class HelloList : public Surface, public ::testing::Test {
protected:
  void SetUp() override { start(16); }
  void TearDown() override { stop(); }
};

TEST_F(HelloList, TheDemoLazyColumnMovesOnEachScrollStepAndMatchesAFullRepaint) {
  // hello's pages as its main builds them, the demo page scrolled to its end.
  home_view_create();
  full_view_create();
  demo_view_create();
  kivo_view_page_push(kHomePage);
  kivo_view_page_push(kDemoPage);
  demo_rebuild_to(100000);
  // Checked first because the rest relies on the list standing here: a change in hello's page
  // fails at this line, not later as a pixel difference.
  ASSERT_EQ(r_list.y, 450);
  ASSERT_NE(g_dlc, nullptr);
  const kivo_rect_t r = r_list;
  // What a repaint of the list costs in drawing calls when nothing moves.
  uint32_t t0 = gfx::draw_stamp();
  kivo_ui_invalidate(r.x, r.y, r.w, r.h);
  // The unsigned subtraction stays right even if the stamp wraps around between the two readings.
  const uint32_t whole = gfx::draw_stamp() - t0;
  for (const int d : {1, 1, 2, 1, -1, 5, 1, 40, -3, 1, 1}) {
    kivo_list_scroll_by(g_dlc, d);  // as a drag step of the list does
    t0 = gfx::draw_stamp();
    kivo_ui_invalidate(r.x, r.y, r.w, r.h);
    const uint32_t calls = gfx::draw_stamp() - t0;
    const std::vector<uint8_t> got = frame();
    kivo_ui_paint_full();
    int fx = -1, fy = -1;
    ASSERT_EQ(differing(got, frame(), &fx, &fy), 0)
        << "scroll by " << d << ": first at (" << fx << "," << fy << ")";
    // With 100 calls for the whole list, a 1-pixel step may make 49 at most. Larger steps are
    // checked for their pixels alone.
    if (d == 1) EXPECT_LT(calls * 2, whole) << "a 1-px step drew as much as a whole repaint";
  }
}

// Each of the 3 kinds at each of the 61 sizes: 183 cases.
std::vector<scroll_param> scroll_params() {
  std::vector<scroll_param> out;
  for (int k = 0; k < 3; ++k)
    for (int sz = 20; sz <= 80; ++sz) out.push_back({k, sz});
  return out;
}

// Runs at registration, so it asks cases() for its length only and builds no page. An entry added
// there is tested at both depths without a change here.
std::vector<param> all_params() {
  std::vector<param> out;
  for (int bpp : {16, 32})
    for (int k = 0; k < (int)cases().size(); ++k) out.push_back({k, bpp});
  return out;
}

// gtest wants unique names made of letters, digits and underscores, so the names in cases() must
// keep to that. Kind 1 at 16 bpp becomes "button_outlined_16bpp".
INSTANTIATE_TEST_SUITE_P(EveryKind, Identity, ::testing::ValuesIn(all_params()),
                         [](const ::testing::TestParamInfo<param>& i) {
                           return std::string(cases()[(size_t)i.param.kind].name) + "_" +
                                  std::to_string(i.param.bpp) + "bpp";
                         });

// The number is the size parameter, so "lazyrow_20" has items 50 pixels wide.
INSTANTIATE_TEST_SUITE_P(EverySize, ScrollIdentity, ::testing::ValuesIn(scroll_params()),
                         [](const ::testing::TestParamInfo<scroll_param>& i) {
                           return std::string(kScrollerNames[i.param.kind]) + "_" +
                                  std::to_string(i.param.size);
                         });

}  // namespace
