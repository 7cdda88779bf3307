// Rendering of containers, bars and lists, checked by their key pixels:
// list clipping at both ends, selection fills, list-view rows (icons,
// truncated titles, trailing elements, disabled rows), bar indicators and the
// card's layering.
//
// Sections: Simple list, lazy column, lazy row; List view; Bars; Custom,
// layout, card.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kivo_test.h"
#include "off_screen.h"
#include "kivo_ui.h"

namespace {

using kivo_test::pixel;
using kivo_test::stored;


class RenderLists : public kivo_test::OffScreen {
protected:
  void SetUp() override {
    kivo_test::OffScreen::SetUp();
    kivo_theme_set_mode(KIVO_THEME_LIGHT);  // on_surface differs from white
    pal = kivo_theme_get();
    kivo_ui_clear(pal->bg);
  }

  uint32_t under_alpha(uint32_t c, uint32_t over, int alpha) {
    kivo_ui_fill_rect(479, 719, 1, 1, c);
    kivo_ui_fill_rect_alpha(479, 719, 1, 1, over, alpha);
    return pixel(479, 719);
  }

  void redraw(kivo_widget_t* w) {
    kivo_ui_clear(pal->bg);
    kivo_widget_draw(w);
  }

  const kivo_palette_t* pal = nullptr;
};

int count(int x, int y, int w, int h, uint32_t rgb) {
  int n = 0;
  for (int py = y; py < y + h; ++py)
    for (int px = x; px < x + w; ++px) n += pixel(px, py) == stored(rgb);
  return n;
}

// Rows y..y+h-1 of columns x..x+w-1 hold nothing but colour c.
bool all(int x, int y, int w, int h, uint32_t c) { return count(x, y, w, h, c) == w * h; }

// ---- Simple list, lazy column, lazy row -------------------------------------

struct Items {
  std::vector<int> asked;
  int gap = -1;  // this item's callback returns 0
};

int item_text(int index, char* buf, int size, void* user) {
  auto* it = static_cast<Items*>(user);
  it->asked.push_back(index);
  if (index == it->gap) return 0;
  std::snprintf(buf, static_cast<size_t>(size), "%d", index);  // fits a 60-px cell
  return 1;
}

TEST_F(RenderLists, LazyColumnClipsItemsAtBothEnds) {
  Items it;
  kivo_widget_t* l = kivo_lazycolumn_create(16, 200, 448, 150, 40, 100, item_text, &it);
  kivo_list_set_scroll(l, 20);
  redraw(l);
  EXPECT_EQ(it.asked, (std::vector<int>{0, 1, 2, 3, 4}));

  // Item 0 (selected by default) spans 180..219: cut at the top, no text.
  EXPECT_TRUE(all(16, 199, 448, 1, pal->bg));
  EXPECT_EQ(pixel(20, 200), stored(pal->primary));
  EXPECT_EQ(count(16, 200, 448, 19, 0xFFFFFF), 0);
  // Separators of items 0..3; item 4 (340..379) has neither text nor separator.
  for (int sep : {219, 259, 299, 339}) EXPECT_EQ(pixel(20, sep), stored(pal->on_surface_variant)) << sep;
  EXPECT_GT(count(32, 233, 100, 14, pal->on_surface), 0);
  EXPECT_GT(count(32, 313, 100, 14, pal->on_surface), 0);
  EXPECT_TRUE(all(16, 340, 448, 10, pal->bg));
  EXPECT_TRUE(all(16, 350, 448, 40, pal->bg));

  // Selected item 4 straddles the bottom edge: its fill stops there.
  kivo_list_set_selected(l, 4);
  redraw(l);
  EXPECT_EQ(pixel(20, 349), stored(pal->primary));
  EXPECT_TRUE(all(16, 350, 448, 40, pal->bg));
  EXPECT_EQ(count(16, 340, 448, 10, 0xFFFFFF), 0);
  kivo_widget_free(l);
}

TEST_F(RenderLists, ListScrollIsClampedWhenDrawn) {
  Items it;
  kivo_widget_t* l = kivo_lazycolumn_create(16, 200, 448, 150, 40, 100, item_text, &it);
  l->scroll = 5000;  // as if set before the count shrank; drawn as 3850
  redraw(l);
  EXPECT_EQ(it.asked, (std::vector<int>{96, 97, 98, 99}));
  EXPECT_EQ(pixel(20, 200 + 39 - 10), stored(pal->on_surface_variant));  // item 96 ends at 229
  kivo_widget_free(l);
}

TEST_F(RenderLists, SelectedItemIsPrimaryWithWhiteTextAndAFailedItemLeavesAGap) {
  Items it;
  it.gap = 2;
  kivo_widget_t* l = kivo_list_create(16, 200, 448, 300, 10, item_text, &it);
  kivo_list_set_selected(l, 1);
  redraw(l);
  // Items of 44 px: item 1 at 244..287, item 2 at 288..331.
  EXPECT_EQ(pixel(20, 250), stored(pal->primary));
  EXPECT_GT(count(32, 244 + 15, 100, 14, 0xFFFFFF), 0);
  EXPECT_EQ(count(32, 244 + 15, 100, 14, pal->on_surface), 0);
  EXPECT_TRUE(all(16, 288, 448, 44, pal->bg));
  EXPECT_EQ(pixel(20, 243), stored(pal->on_surface_variant));
  kivo_widget_set_enabled(l, 0);
  redraw(l);
  EXPECT_EQ(pixel(20, 250), under_alpha(pal->primary, pal->on_surface, 90));
  EXPECT_EQ(pixel(20, 300), under_alpha(pal->bg, pal->on_surface, 90));
  kivo_widget_free(l);
}

TEST_F(RenderLists, LazyRowShowsTextOnlyForWholeCells) {
  Items it;
  kivo_widget_t* r = kivo_lazyrow_create(16, 400, 300, 50, 60, 10, item_text, &it);
  kivo_list_set_scroll(r, 30);
  redraw(r);
  EXPECT_EQ(it.asked, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // Item 0 (selected) spans -14..45: filled from the left edge, no text.
  EXPECT_EQ(pixel(16, 420), stored(pal->primary));
  EXPECT_TRUE(all(15, 400, 1, 50, pal->bg));
  EXPECT_EQ(count(16, 400, 29, 50, 0xFFFFFF), 0);
  EXPECT_EQ(pixel(45, 420), stored(pal->on_surface_variant));
  EXPECT_GT(count(46, 400, 59, 50, pal->on_surface), 0);
  // Item 5 spans 286..345, past the right edge at 316: no text, no separator.
  EXPECT_EQ(count(286, 400, 30, 50, pal->on_surface), 0);
  EXPECT_TRUE(all(316, 400, 40, 50, pal->bg));
  kivo_widget_free(r);
}

// ---- List view --------------------------------------------------------------

struct Rows {
  std::vector<kivo_listview_row_t> rows;
};

int row_fn(int index, kivo_listview_row_t* row, void* user) {
  auto* r = static_cast<Rows*>(user);
  if (index < 0 || index >= static_cast<int>(r->rows.size())) return 0;
  *row = r->rows[static_cast<size_t>(index)];
  return 1;
}

kivo_listview_row_t make_row(const char* title, int icon, int trailing, const char* sub = nullptr) {
  kivo_listview_row_t r{};
  r.title = title;
  r.subtitle = sub;
  r.icon_kind = icon;
  r.trailing = trailing;
  r.enabled = 1;
  return r;
}

TEST_F(RenderLists, ListViewRowsIconTitleAndTrailing) {
  Rows rs;
  rs.rows.push_back(make_row("Music", KIVO_LISTV_ICON_FOLDER, KIVO_LISTV_TRAIL_CHEVRON));
  rs.rows.push_back(kivo_listview_row_t{});  // left zeroed: disabled and empty
  rs.rows.push_back(make_row("Notes", KIVO_LISTV_ICON_FILE, KIVO_LISTV_TRAIL_NONE));
  rs.rows.push_back(make_row("Wi-Fi", KIVO_LISTV_ICON_NONE, KIVO_LISTV_TRAIL_SWITCH, "On"));
  rs.rows.back().trailing_on = 1;
  rs.rows.push_back(make_row("More", KIVO_LISTV_ICON_NONE, KIVO_LISTV_TRAIL_MORE));
  kivo_widget_t* lv = kivo_listview_create(16, 100, 448, 300, 5, row_fn, &rs, KIVO_LISTV_SEL_SINGLE);
  kivo_listview_set_sel(lv, 2);
  redraw(lv);

  // Row 0 (100..155): folder icon at x + 16 = 32, top 116.
  EXPECT_EQ(pixel(40, 130), stored(pal->primary));
  EXPECT_EQ(pixel(35, 119), stored(pal->primary));
  EXPECT_EQ(pixel(50, 119), stored(pal->bg));
  EXPECT_GT(count(72, 121, 60, 14, pal->on_surface), 0);  // title at x + 56, centred
  EXPECT_EQ(count(72, 100, 60, 21, pal->on_surface), 0);
  EXPECT_GT(count(424, 120, 10, 16, pal->on_surface_variant), 0);  // chevron from x + 408
  EXPECT_EQ(count(380, 100, 40, 55, pal->on_surface_variant), 0);
  EXPECT_EQ(pixel(20, 155), stored(pal->outline_variant));

  // Row 1 (156..211): zeroed, so veiled and empty.
  EXPECT_EQ(pixel(40, 180), under_alpha(pal->bg, pal->on_surface, 90));
  EXPECT_EQ(pixel(20, 211), under_alpha(pal->outline_variant, pal->on_surface, 90));

  // Row 2 (212..267) selected: primary_container, file icon in on_primary_container.
  EXPECT_EQ(pixel(60, 215), stored(pal->primary_container));
  EXPECT_EQ(pixel(36, 240), stored(pal->on_primary_container));
  EXPECT_GT(count(72, 233, 60, 14, pal->on_primary_container), 0);

  // Row 3 (268..323): title and subtitle lines, switch on.
  EXPECT_GT(count(72, 281, 60, 14, pal->on_surface), 0);
  EXPECT_GT(count(72, 297, 60, 14, pal->on_surface_variant), 0);
  EXPECT_EQ(pixel(430, 296), stored(pal->primary));
  EXPECT_EQ(pixel(450, 296), stored(pal->on_primary));

  // Row 4 (324..379): three dots at x + 408, cy = 352.
  EXPECT_EQ(pixel(425, 345), stored(pal->on_surface_variant));
  EXPECT_EQ(pixel(425, 351), stored(pal->on_surface_variant));
  EXPECT_EQ(pixel(425, 357), stored(pal->on_surface_variant));
  kivo_widget_free(lv);
}

TEST_F(RenderLists, ListViewTruncatesLongTitles) {
  Rows rs;
  rs.rows.push_back(make_row("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN", 0, 0));
  kivo_widget_t* lv = kivo_listview_create(16, 100, 448, 300, 1, row_fn, &rs, 0);
  redraw(lv);
  // Limit 2 * 448 / 3 - 72 = 226 px from x + 56: 15 letters and "..." (216 px).
  EXPECT_GT(count(72, 121, 180, 14, pal->on_surface), 0);
  EXPECT_GT(count(252, 121, 36, 14, pal->on_surface), 0);
  EXPECT_EQ(count(288, 100, 160, 55, pal->on_surface), 0);
  kivo_widget_free(lv);
}

TEST_F(RenderLists, ListViewTrailingNeedsTheRightThird) {
  Rows rs;
  rs.rows.push_back(make_row(nullptr, 0, KIVO_LISTV_TRAIL_MORE));
  for (int w : {118, 117}) {
    SCOPED_TRACE(w);
    kivo_widget_t* lv = kivo_listview_create(100, 100, w, 56, 1, row_fn, &rs, 0);
    redraw(lv);
    EXPECT_EQ(count(100, 100, w, 55, pal->on_surface_variant), w == 118 ? 48 : 0);
    kivo_widget_free(lv);
  }
}

TEST_F(RenderLists, ListViewImageIconIsScaledIntoItsSlot) {
  uint8_t red[4] = {255, 0, 0, 255};
  kivo_img_t img{1, 1, red};
  Rows rs;
  rs.rows.push_back(make_row("Pic", KIVO_LISTV_ICON_IMAGE, 0));
  rs.rows.back().icon = &img;
  kivo_widget_t* lv = kivo_listview_create(16, 100, 448, 300, 1, row_fn, &rs, 0);
  redraw(lv);
  EXPECT_TRUE(all(32, 116, 24, 24, 0xFF0000));
  EXPECT_EQ(pixel(31, 116), stored(pal->bg));
  kivo_widget_free(lv);
}

TEST_F(RenderLists, ListViewRowsStayInsideTheList) {
  Rows rs;
  for (int i = 0; i < 10; ++i) rs.rows.push_back(make_row("Row", 0, 0));
  kivo_widget_t* lv = kivo_listview_create(16, 100, 448, 140, 10, row_fn, &rs, KIVO_LISTV_SEL_SINGLE);
  kivo_listview_set_sel(lv, 0);
  kivo_listview_set_scroll(lv, 20);
  redraw(lv);
  EXPECT_TRUE(all(16, 99, 448, 1, pal->bg));
  EXPECT_EQ(pixel(20, 100), stored(pal->primary_container));
  // Unscrolled, row 2 spans 212..267 and is cut at the bottom edge (240);
  // its title (233..246) does not fit and is left out.
  kivo_listview_set_sel(lv, 2);
  kivo_listview_set_scroll(lv, 0);
  redraw(lv);
  EXPECT_TRUE(all(16, 240, 448, 30, pal->bg));
  EXPECT_EQ(pixel(20, 239), stored(pal->primary_container));
  EXPECT_EQ(count(72, 212, 100, 28, pal->on_primary_container), 0);
  kivo_widget_free(lv);
}

// ---- Bars -------------------------------------------------------------------

TEST_F(RenderLists, NavigationBarCellsAndPill) {
  kivo_widget_t* nb = kivo_navigationbar_create(0, 600, 480, 80);
  redraw(nb);
  EXPECT_EQ(pixel(10, 600), stored(pal->surface_container));  // no items: no top line
  kivo_navigationbar_add_item(nb, "A");
  kivo_navigationbar_add_item(nb, "B");
  kivo_navigationbar_add_item(nb, "C");
  kivo_navigationbar_set_selected(nb, 1);
  redraw(nb);
  EXPECT_EQ(pixel(10, 600), stored(pal->outline_variant));
  // Cell 1 starts at 160: pill over 216..263, rows 608..629.
  EXPECT_EQ(pixel(217, 619), stored(pal->secondary_container));
  EXPECT_EQ(pixel(262, 619), stored(pal->secondary_container));
  EXPECT_EQ(pixel(214, 619), stored(pal->surface_container));
  EXPECT_EQ(pixel(265, 619), stored(pal->surface_container));
  // Labels at y + (h - th) / 2 + 12 = 645.
  EXPECT_GT(count(160, 645, 160, 14, pal->on_secondary_container), 0);
  EXPECT_GT(count(0, 645, 160, 14, pal->on_surface_variant), 0);
  kivo_widget_free(nb);
}

TEST_F(RenderLists, TabBarIndicatorAboveTheBottomLine) {
  kivo_widget_t* tb = kivo_tabbar_create(0, 500, 480, 48);
  redraw(tb);
  EXPECT_TRUE(all(0, 500, 480, 48, pal->surface));
  kivo_tabbar_add_tab(tb, "One");
  kivo_tabbar_add_tab(tb, "Two");
  redraw(tb);
  EXPECT_EQ(pixel(10, 546), stored(pal->primary));
  EXPECT_EQ(pixel(10, 547), stored(pal->outline_variant));
  EXPECT_EQ(pixel(250, 546), stored(pal->surface));
  EXPECT_GT(count(0, 517, 240, 14, pal->primary), 0);
  EXPECT_GT(count(240, 517, 240, 14, pal->on_surface_variant), 0);
  kivo_widget_free(tb);
}

// Leftmost column in x0..x1-1 with a pixel of colour c in rows y0..y1-1, or -1.
int leftmost(int x0, int x1, int y0, int y1, uint32_t c) {
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y)
      if (pixel(x, y) == stored(c)) return x;
  return -1;
}

TEST_F(RenderLists, TopAppBarBackTitleAndActions) {
  kivo_widget_t* bar = kivo_topappbar_create(0, 28, 480, 64, "H");
  kivo_topappbar_set_back(bar, 1);
  kivo_topappbar_add_action(bar, "H");
  kivo_topappbar_add_action(bar, "H");
  redraw(bar);
  // cy = 60; text rows 53..66 at both sizes with the built-in font.
  EXPECT_GT(count(14, 50, 16, 20, pal->on_surface), 0);         // back chevron around x + 22
  EXPECT_EQ(leftmost(32, 100, 53, 67, pal->on_surface), 48);    // title at x + 48
  EXPECT_EQ(leftmost(440, 480, 53, 67, pal->on_surface), 450);  // second action centred at 456
  EXPECT_EQ(leftmost(400, 440, 53, 67, pal->on_surface), 426);  // first at 432
  EXPECT_EQ(pixel(10, 91), stored(pal->outline_variant));
  EXPECT_EQ(pixel(10, 30), stored(pal->surface_container_high));
  kivo_widget_free(bar);
}

// ---- Custom, layout, card ---------------------------------------------------

void fill_user(kivo_widget_t* w, const kivo_palette_t*, void* user) {
  kivo_ui_fill_rect(w->x, w->y, w->w, w->h, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)));
}

kivo_widget_t* filler(int x, int y, int w, int h, uint32_t c) {
  return kivo_widget_custom_create(x, y, w, h, fill_user, nullptr,
                                   reinterpret_cast<void*>(static_cast<uintptr_t>(c)));
}

TEST_F(RenderLists, CustomAndLayoutDrawOnlyWhatTheyHold) {
  kivo_widget_t* a = filler(10, 10, 30, 30, 0xFF0000);
  kivo_widget_t* b = filler(20, 20, 30, 30, 0x0000FF);
  kivo_widget_t* row = kivo_row_create(0, 0, 100, 60, 0);
  kivo_layout_add(row, a);
  kivo_layout_add(row, b);
  kivo_widget_set_enabled(a, 0);
  redraw(row);
  EXPECT_EQ(pixel(12, 12), stored(0xFF0000));  // no veil on a custom widget
  EXPECT_EQ(pixel(25, 25), stored(0x0000FF));  // slot order: b over a
  EXPECT_EQ(pixel(70, 50), stored(pal->bg));   // no background of its own
  kivo_widget_free(row);
  kivo_widget_free(a);
  kivo_widget_free(b);
}

TEST_F(RenderLists, CardLayersOverlayContentAndVeil) {
  kivo_widget_t* card = kivo_card_create(50, 450, 200, 100);
  kivo_widget_t* content = filler(60, 460, 20, 20, 0xFF0000);
  kivo_card_set_content(card, content);
  redraw(card);
  EXPECT_EQ(pixel(150, 500), stored(pal->surface_container_low));
  EXPECT_EQ(pixel(65, 465), stored(0xFF0000));
  EXPECT_EQ(pixel(50, 450), stored(pal->bg));  // rounded by radius_lg

  kivo_widget_set_selected(card, 1);
  kivo_widget_set_enabled(card, 0);
  redraw(card);
  kivo_ui_fill_rect(479, 719, 1, 1, pal->surface_container_low);
  kivo_ui_fill_rect_alpha(479, 719, 1, 1, pal->primary, 24);
  kivo_ui_fill_rect_alpha(479, 719, 1, 1, pal->on_surface, 90);
  EXPECT_EQ(pixel(150, 500), pixel(479, 719));
  EXPECT_EQ(pixel(65, 465), under_alpha(0xFF0000, pal->on_surface, 90));  // content over the overlay
  EXPECT_EQ(pixel(50, 450), under_alpha(pal->bg, pal->primary, 24));      // square overlay, rounded veil

  kivo_widget_opts_t o{};
  o.radius = 0;
  o.border_color = 0x00FF00;
  o.border_width = 1;
  kivo_widget_set_opts(card, &o);  // also enables and deselects it
  redraw(card);
  EXPECT_EQ(pixel(50, 450), stored(0x00FF00));
  EXPECT_EQ(pixel(51, 451), stored(pal->surface_container_low));
  kivo_widget_free(card);
  kivo_widget_free(content);
}

}  // namespace
