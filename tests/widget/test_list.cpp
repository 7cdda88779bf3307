// Lists and list views: creation defaults, scroll clamping, hit indices,
// selection in the three list-view modes, count changes and tap routing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "kivo_ui.h"

namespace {

// Leaves the text buffer untouched and returns 0 for each index. The creation test passes it
// because that test compares only stored fields and getters.
int no_items(int, char*, int, void*) { return 0; }

// Records callback arguments in order of arrival. list_tap fills only index, so op stays empty for
// plain lists, while view_tap pushes to both vectors, so entries at the same position belong to
// the same tap.
struct Taps {
  std::vector<int> index, op;
};
void list_tap(int index, void* user) { static_cast<Taps*>(user)->index.push_back(index); }
void view_tap(int index, int op, void* user) {
  auto* t = static_cast<Taps*>(user);
  t->index.push_back(index);
  t->op.push_back(op);
}

// Rows: even rows enabled with a chevron, row 3 fills but stays disabled,
// rows of 9 and more do not exist.
int rows(int index, kivo_listview_row_t* row, void*) {
  // Returning 0 tells the view that there is no such row, and a hit on it then yields -1 even when
  // item_count is larger.
  if (index >= 9) return 0;
  row->title = "row";
  // Returns before enabled is set, so row 3 counts as disabled only because the caller hands in a
  // row whose enabled is still 0.
  if (index == 3) return 1;
  row->enabled = 1;
  row->trailing = index % 2 == 0 ? KIVO_LISTV_TRAIL_CHEVRON : KIVO_LISTV_TRAIL_NONE;
  return 1;
}

std::vector<int> selection(const kivo_widget_t* v) {
  // Room for 64 indices, which is also the cap passed on. The returned number of entries written
  // serves as the end of the range, so a longer selection would be cut here; these tests select
  // three rows at most.
  int out[64];
  int n = kivo_listview_get_sel(v, out, 64);
  return std::vector<int>(out, out + n);
}

}  // namespace

TEST(List, CreationDefaults) {
  int user = 0;
  // A plain list stores a negative count unchanged, whereas a list view turns it into 0.
  kivo_widget_t* l = kivo_list_create(0, 0, 100, 200, -3, no_items, &user);
  kivo_widget_t* c = kivo_lazycolumn_create(0, 0, 100, 200, 0, 5, no_items, &user);
  kivo_widget_t* r = kivo_lazyrow_create(0, 0, 300, 60, -1, 5, no_items, &user);
  kivo_widget_t* c40 = kivo_lazycolumn_create(0, 0, 100, 200, 40, 5, nullptr, nullptr);
  ASSERT_TRUE(l && c && r && c40);
  EXPECT_EQ(l->kind, KIVO_WIDGET_LIST);
  EXPECT_EQ(l->item_count, -3);  // kept as given
  EXPECT_EQ(l->item_size, 0);
  EXPECT_EQ(l->user, &user);
  EXPECT_EQ(kivo_list_selected(l), 0);
  // Sizes that are not positive are replaced at creation: 0 gives the column 44 and -1 gives the
  // row 60. The plain list above instead keeps item_size 0 and applies its default when it
  // measures.
  EXPECT_EQ(c->item_size, 44);
  EXPECT_EQ(c->horizontal, 0);
  EXPECT_EQ(r->item_size, 60);
  EXPECT_EQ(r->horizontal, 1);
  EXPECT_EQ(c40->item_size, 40);
  // The stored count of -3 must not turn into a negative scroll range.
  EXPECT_EQ(kivo_list_max_scroll(l), 0);

  // A card is the wrong kind for the list calls. Index and size results become -1, scroll results
  // become 0, and the setter must leave the widget's scroll field alone.
  kivo_widget_t* card = kivo_card_create(0, 0, 1, 1);
  EXPECT_EQ(kivo_list_selected(card), -1);
  EXPECT_EQ(kivo_list_selected(nullptr), -1);
  EXPECT_EQ(kivo_list_set_item_h(card, 10), -1);
  EXPECT_EQ(kivo_list_hit_index(card, 0, 0), -1);
  EXPECT_EQ(kivo_list_tap_at(card, 0, 0), -1);
  EXPECT_EQ(kivo_list_max_scroll(card), 0);
  EXPECT_EQ(kivo_list_scroll(card), 0);
  kivo_list_set_scroll(card, 5);
  EXPECT_EQ(card->scroll, 0);
  for (kivo_widget_t* w : {l, c, r, c40, card}) kivo_widget_free(w);
}

TEST(List, ItemSizeSetter) {
  kivo_widget_t* l = kivo_list_create(0, 0, 100, 100, 10, nullptr, nullptr);
  // The call returns the stored size, and 0 there stands for the default. The content is then 10 *
  // 44 = 440 high, which leaves 440 - 100 = 340 to scroll.
  EXPECT_EQ(kivo_list_set_item_h(l, 0), 0);  // default kept (44)
  EXPECT_EQ(kivo_list_max_scroll(l), 340);
  EXPECT_EQ(kivo_list_set_item_h(l, 20), 20);
  // A negative height is ignored and the size in force comes back, so the range stays at 10 * 20 -
  // 100 = 100.
  EXPECT_EQ(kivo_list_set_item_h(l, -4), 20);
  EXPECT_EQ(kivo_list_max_scroll(l), 100);
  kivo_widget_free(l);
}

TEST(List, ScrollIsClampedToTheContent) {
  // The range is content length minus the visible length: 100 * 40 - 150 = 3850 for the column and
  // 10 * 60 - 300 = 300 for the row.
  kivo_widget_t* c = kivo_lazycolumn_create(0, 0, 100, 150, 40, 100, nullptr, nullptr);
  kivo_widget_t* r = kivo_lazyrow_create(0, 0, 300, 150, 60, 10, nullptr, nullptr);
  EXPECT_EQ(kivo_list_max_scroll(c), 3850);
  EXPECT_EQ(kivo_list_max_scroll(r), 300);  // a lazy row measures along w
  struct Case {
    int set, want;
  };
  // The order matters: the last case leaves the scroll at 17, which the relative step after the
  // loop starts from to reach 117.
  const Case cases[] = {{5000, 3850}, {-10, 0}, {3850, 3850}, {17, 17}};
  for (const Case& k : cases) {
    kivo_list_set_scroll(c, k.set);
    EXPECT_EQ(kivo_list_scroll(c), k.want) << k.set;
  }
  kivo_list_scroll_by(c, 100);
  EXPECT_EQ(kivo_list_scroll(c), 117);
  kivo_list_scroll_by(c, -1000);
  EXPECT_EQ(kivo_list_scroll(c), 0);
  kivo_list_scroll_by(r, 1000);
  EXPECT_EQ(kivo_list_scroll(r), 300);
  // The scroll is already 300 here, so a plain int addition of INT_MAX would overflow before any
  // clamping could happen.
  kivo_list_scroll_by(r, INT_MAX);  // a huge drag saturates instead of wrapping
  EXPECT_EQ(kivo_list_scroll(r), 300);
  kivo_widget_free(c);
  kivo_widget_free(r);
}

TEST(List, HitIndexFollowsScrollAndEdges) {
  kivo_widget_t* c = kivo_lazycolumn_create(10, 100, 200, 150, 40, 10, nullptr, nullptr);
  kivo_list_set_scroll(c, 20);
  struct Case {
    int x, y, want;
  };
  // The index is (y - 100 + 20) / 40, so y 249 gives 169 / 40 = 4. The left and top edges belong
  // to the list, but x 210 and y 250, one past the last column and row, do not.
  const Case cases[] = {
      {10, 125, 1},  // 25 below the top with scroll 20: content 45
      {10, 100, 0}, {209, 249, 4}, {10, 250, -1}, {210, 125, -1}, {9, 125, -1}, {50, 99, -1},
  };
  for (const Case& k : cases) EXPECT_EQ(kivo_list_hit_index(c, k.x, k.y), k.want) << k.x << "," << k.y;
  // 250 is also the largest scroll, 10 * 40 - 150. The bottom row y 249 then maps to content 399,
  // the last pixel of item 9.
  kivo_list_set_scroll(c, 250);  // the last item ends at 400: nothing below content 400
  EXPECT_EQ(kivo_list_scroll(c), 250);
  EXPECT_EQ(kivo_list_hit_index(c, 10, 249), 9);

  kivo_widget_t* r = kivo_lazyrow_create(20, 0, 300, 60, 60, 10, nullptr, nullptr);
  // A lazy row divides the distance along x instead: 130 / 60 = 2.
  EXPECT_EQ(kivo_list_hit_index(r, 20 + 130, 30), 2);
  // Two items of the default 44 end at 88, far above the bottom of the 500 px list, so the space
  // below them must miss.
  kivo_widget_t* few = kivo_list_create(0, 0, 100, 500, 2, nullptr, nullptr);
  EXPECT_EQ(kivo_list_hit_index(few, 5, 87), 1);
  EXPECT_EQ(kivo_list_hit_index(few, 5, 88), -1);  // past the items
  for (kivo_widget_t* w : {c, r, few}) kivo_widget_free(w);
}

TEST(List, SelectionClamps) {
  kivo_widget_t* l = kivo_list_create(0, 0, 100, 100, 10, nullptr, nullptr);
  kivo_widget_t* empty = kivo_list_create(0, 0, 100, 100, 0, nullptr, nullptr);
  // With ten items the selection is held within 0..9; negative values go to 0 rather than clearing
  // it.
  const int cases[][2] = {{-5, 0}, {99, 9}, {4, 4}, {10, 9}};
  for (const auto& k : cases) {
    kivo_list_set_selected(l, k[0]);
    EXPECT_EQ(kivo_list_selected(l), k[1]) << k[0];
  }
  // With no items there is no range to clamp to, so the value is kept as given.
  kivo_list_set_selected(empty, 7);
  EXPECT_EQ(kivo_list_selected(empty), 7);
  kivo_widget_free(l);
  kivo_widget_free(empty);
}

TEST(List, TapSelectsAndCallsBack) {
  Taps taps;
  // Five items of 44 px fill 220 of the 440 px, so y 50 falls in item 1, y 140 in item 3 and y 300
  // in no item.
  kivo_widget_t* l = kivo_list_create(0, 0, 100, 440, 5, nullptr, nullptr);
  EXPECT_EQ(kivo_list_tap_at(l, 5, 50), 1);  // selects without a callback
  EXPECT_EQ(kivo_list_selected(l), 1);
  kivo_list_set_on_tap(l, list_tap, &taps);
  EXPECT_EQ(kivo_list_tap_at(l, 5, 140), 3);
  EXPECT_EQ(kivo_list_tap_at(l, 5, 300), -1);  // below the fifth item
  // The miss must neither move the selection nor reach the callback, which is why taps holds
  // exactly one entry.
  EXPECT_EQ(kivo_list_selected(l), 3);
  ASSERT_EQ(taps.index, std::vector<int>{3});
  // Without the callback a tap still returns its index, but taps must stop growing.
  kivo_list_set_on_tap(l, nullptr, nullptr);
  EXPECT_EQ(kivo_list_tap_at(l, 5, 10), 0);
  EXPECT_EQ(taps.index.size(), 1u);
  kivo_widget_free(l);
}

// ---- List view --------------------------------------------------------------

TEST(ListView, CreationDefaultsAndModes) {
  // Pairs of requested and resulting mode: whatever lies outside 0..2 becomes 0, the mode without
  // selection.
  const int modes[][2] = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}};
  for (const auto& m : modes) {
    kivo_widget_t* v = kivo_listview_create(0, 0, 480, 300, 10, rows, nullptr, m[0]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, KIVO_WIDGET_LISTVIEW);
    EXPECT_EQ(v->sel_mode, m[1]);
    EXPECT_EQ(v->sel_index, -1);
    EXPECT_EQ(v->item_size, 56);
    // Only multi mode owns a bitmap. It holds 32 rows a word, so 10 rows need one word and the 65
    // rows below need three.
    EXPECT_EQ(v->sel_words, m[1] == 2 ? 1 : 0);
    EXPECT_EQ(v->sel_bits != nullptr, m[1] == 2);
    kivo_widget_free(v);
  }
  // The negative count becomes 0, and without rows no bitmap is made even in multi mode.
  kivo_widget_t* neg = kivo_listview_create(0, 0, 480, 300, -4, nullptr, nullptr, 2);
  EXPECT_EQ(neg->item_count, 0);
  EXPECT_EQ(neg->sel_bits, nullptr);
  kivo_widget_t* big = kivo_listview_create(0, 0, 480, 300, 65, nullptr, nullptr, 2);
  EXPECT_EQ(big->sel_words, 3);
  kivo_widget_free(neg);
  kivo_widget_free(big);
}

TEST(ListView, ScrollAndItemHeight) {
  kivo_widget_t* v = kivo_listview_create(0, 0, 480, 300, 10, nullptr, nullptr, 0);
  EXPECT_EQ(kivo_listview_max_scroll(v), 260);
  kivo_listview_set_scroll(v, 999);
  EXPECT_EQ(kivo_listview_scroll(v), 260);
  kivo_listview_scroll_by(v, -300);
  EXPECT_EQ(kivo_listview_scroll(v), 0);
  // A rejected height returns the 56 in force, unlike the plain list, which reports its stored 0.
  // With 20 px rows the content is 200, shorter than the view, so nothing is left to scroll.
  EXPECT_EQ(kivo_listview_set_item_h(v, 0), 56);
  EXPECT_EQ(kivo_listview_set_item_h(v, 20), 20);
  EXPECT_EQ(kivo_listview_max_scroll(v), 0);
  // This list has plenty to scroll, 100 * 44 - 10, so a scroll of 0 below shows that the list-view
  // setter ignored it rather than clamped to 0.
  kivo_widget_t* l = kivo_list_create(0, 0, 10, 10, 100, nullptr, nullptr);
  EXPECT_EQ(kivo_listview_set_item_h(l, 20), -1);  // lists and list views are separate kinds
  EXPECT_EQ(kivo_listview_max_scroll(l), 0);
  kivo_listview_set_scroll(l, 5);
  EXPECT_EQ(kivo_list_scroll(l), 0);
  EXPECT_EQ(kivo_list_max_scroll(v), 0);
  kivo_widget_free(v);
  kivo_widget_free(l);
}

TEST(ListView, SingleSelection) {
  kivo_widget_t* v = kivo_listview_create(0, 0, 480, 300, 5, nullptr, nullptr, 1);
  // In a view of five rows 12 is clamped to 4, but a negative index clears the selection instead
  // of being clamped to 0.
  kivo_listview_set_sel(v, 12);
  EXPECT_EQ(selection(v), std::vector<int>{4});
  EXPECT_EQ(kivo_listview_sel_count(v), 1);
  kivo_listview_set_sel(v, 2);
  EXPECT_EQ(selection(v), std::vector<int>{2});
  kivo_listview_set_sel(v, -7);
  EXPECT_LT(v->sel_index, 0);
  EXPECT_EQ(kivo_listview_sel_count(v), 0);
  EXPECT_TRUE(selection(v).empty());
  kivo_widget_free(v);
}

TEST(ListView, MultiSelectionTogglesAndClears) {
  kivo_widget_t* v = kivo_listview_create(0, 0, 480, 300, 50, nullptr, nullptr, 2);
  // In multi mode each call flips the row's bit, so the second call for row 3 takes it out again.
  kivo_listview_set_sel(v, 3);
  kivo_listview_set_sel(v, 3);
  EXPECT_EQ(kivo_listview_sel_count(v), 0);
  kivo_listview_set_sel(v, 40);
  kivo_listview_set_sel(v, 3);
  kivo_listview_set_sel(v, 99);  // clamped to 49
  // Indices come out in ascending order, whatever the order in which they were selected.
  EXPECT_EQ(selection(v), (std::vector<int>{3, 40, 49}));
  EXPECT_EQ(kivo_listview_sel_count(v), 3);
  int two[2];
  // The result is the number written, not the three that are selected, and the lowest indices come
  // first.
  EXPECT_EQ(kivo_listview_get_sel(v, two, 2), 2);
  EXPECT_EQ(two[1], 40);
  EXPECT_EQ(kivo_listview_get_sel(v, nullptr, 5), 0);
  EXPECT_EQ(kivo_listview_get_sel(v, two, 0), 0);
  EXPECT_EQ(v->sel_index, -1);  // multi mode leaves sel_index alone
  // A negative index clears the whole bitmap rather than toggling a row.
  kivo_listview_set_sel(v, -1);
  EXPECT_EQ(kivo_listview_sel_count(v), 0);
  kivo_widget_free(v);
}

TEST(ListView, MultiSelectionGrowsAMissingBitmap) {
  kivo_widget_t* v = kivo_listview_create(0, 0, 480, 300, 0, nullptr, nullptr, 2);
  kivo_listview_set_sel(v, 0);  // no items: nothing to select
  EXPECT_EQ(v->sel_bits, nullptr);
  kivo_listview_set_count(v, 40);
  ASSERT_EQ(v->sel_words, 2);
  // The pointer and the word count must be reset together, or set_sel would trust a bitmap that is
  // gone. Row 35 sits in the second word (35 / 32 = 1), so the new bitmap has to cover all 40
  // rows.
  free(v->sel_bits);  // as if the bitmap could not be made
  v->sel_bits = nullptr;
  v->sel_words = 0;
  kivo_listview_set_sel(v, 35);
  EXPECT_EQ(v->sel_words, 2);
  EXPECT_EQ(selection(v), std::vector<int>{35});
  kivo_widget_free(v);
}

TEST(ListView, ModeNoneSelectsNothing) {
  kivo_widget_t* v = kivo_listview_create(0, 0, 480, 300, 5, nullptr, nullptr, 0);
  kivo_listview_set_sel(v, 2);
  EXPECT_EQ(v->sel_index, -1);
  EXPECT_EQ(kivo_listview_sel_count(v), 0);
  Taps taps;
  kivo_listview_set_on_tap(v, view_tap, &taps);
  // Mode 0 switches off selection only: row 60 / 56 = 1 is still returned and reported to the
  // callback.
  EXPECT_EQ(kivo_listview_tap_at(v, 10, 60), 1);
  EXPECT_EQ(taps.index, std::vector<int>{1});
  EXPECT_EQ(taps.op, std::vector<int>{0});
  EXPECT_EQ(kivo_listview_sel_count(v), 0);
  kivo_widget_free(v);
}

TEST(ListView, SetCountDropsSelectionsAndLowersScroll) {
  kivo_widget_t* single = kivo_listview_create(0, 0, 480, 300, 10, nullptr, nullptr, 1);
  kivo_listview_set_sel(single, 5);
  kivo_listview_set_scroll(single, 260);
  // Three rows are 168 px high and fit into 300, so the old scroll of 260 has to drop to 0. Row 5
  // no longer exists, so its selection goes as well.
  kivo_listview_set_count(single, 3);
  EXPECT_EQ(single->item_count, 3);
  EXPECT_EQ(kivo_listview_sel_count(single), 0);
  EXPECT_EQ(kivo_listview_scroll(single), 0);
  kivo_listview_set_sel(single, 1);
  kivo_listview_set_count(single, 2);
  EXPECT_EQ(single->sel_index, 1);  // still in range
  kivo_listview_set_count(single, -5);
  EXPECT_EQ(single->item_count, 0);
  EXPECT_EQ(single->sel_index, -1);

  kivo_widget_t* multi = kivo_listview_create(0, 0, 480, 300, 10, nullptr, nullptr, 2);
  kivo_listview_set_sel(multi, 1);
  kivo_listview_set_sel(multi, 5);
  kivo_listview_set_count(multi, 10);  // unchanged: keeps the selection
  EXPECT_EQ(kivo_listview_sel_count(multi), 2);
  // Any real change of count clears a multi selection, even growth that keeps rows 1 and 5 valid.
  // A single selection is kept while its index stays in range, as shown above.
  kivo_listview_set_count(multi, 70);
  EXPECT_EQ(kivo_listview_sel_count(multi), 0);
  EXPECT_EQ(multi->sel_words, 3);
  kivo_listview_set_sel(multi, 69);
  EXPECT_EQ(selection(multi), std::vector<int>{69});
  kivo_listview_set_scroll(multi, 5000);
  EXPECT_EQ(kivo_listview_scroll(multi), 70 * 56 - 300);
  // Scroll falls from 3620 to the new maximum, 8 * 56 - 300 = 148.
  kivo_listview_set_count(multi, 8);
  EXPECT_EQ(kivo_listview_scroll(multi), 148);
  EXPECT_EQ(kivo_listview_sel_count(multi), 0);
  // Dropping to zero rows releases the bitmap and resets its word count with it.
  kivo_listview_set_count(multi, 0);
  EXPECT_EQ(multi->sel_bits, nullptr);
  EXPECT_EQ(multi->sel_words, 0);
  kivo_widget_free(single);
  kivo_widget_free(multi);
}

TEST(ListView, HitAsksTheRowCallbackForEnabledRows) {
  kivo_widget_t* v = kivo_listview_create(0, 100, 480, 300, 12, rows, nullptr, 1);
  struct Case {
    int x, y, want, op;
  };
  // Rows are (y - 100) / 56 and the trailing area is the right third, from x 320 of 480. Op 1
  // needs both that area and a row with a trailing element: y 160 is row 1, which has none, and y
  // 270 is row 3.
  const Case cases[] = {
      {10, 100, 0, 0},   {319, 120, 0, 0},  {320, 120, 0, 1}, {479, 120, 0, 1},
      {400, 160, 1, 0},   // no trailing element
      {400, 270, -1, 0},  // row 3: filled but disabled
      {400, 399, 5, 0},  {480, 120, -1, 0}, {10, 400, -1, 0}, {10, 99, -1, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(kivo_listview_hit(v, k.x, k.y), k.want) << k.x << "," << k.y;
    EXPECT_EQ(kivo_listview_hit_op(v, k.x, k.y), k.op) << k.x << "," << k.y;
  }
  // 300 is below the maximum of 12 * 56 - 300 = 372, so it is not clamped. The first probe maps to
  // content 524, row 9, which the callback refuses, and the second to 468, row 8.
  kivo_listview_set_scroll(v, 300);  // rows 9..11 lie past what the callback has
  EXPECT_EQ(kivo_listview_hit(v, 10, 100 + 4 * 56), -1);
  EXPECT_EQ(kivo_listview_hit(v, 10, 100 + 3 * 56), 8);

  kivo_widget_t* bare = kivo_listview_create(0, 0, 300, 300, 3, nullptr, nullptr, 0);
  // With no callback each row inside the count is hit: 120 / 56 = 2, and the three rows end at
  // 168.
  EXPECT_EQ(kivo_listview_hit(bare, 0, 120), 2);
  EXPECT_EQ(kivo_listview_hit_op(bare, 200, 120), 1);  // without rows every right third counts
  EXPECT_EQ(kivo_listview_hit_op(bare, 199, 120), 0);
  EXPECT_EQ(kivo_listview_hit(bare, 0, 168), -1);
  kivo_widget_free(v);
  kivo_widget_free(bare);
}

TEST(ListView, TapAppliesSelectionAndReportsTheTrailingOp) {
  // Nine rows take 504 of the 560 px, so nothing scrolls and tap positions map straight to rows: y
  // 10 is row 0, y 120 row 2 and y 180 row 3.
  kivo_widget_t* v = kivo_listview_create(0, 0, 480, 560, 9, rows, nullptr, 2);
  Taps taps;
  kivo_listview_set_on_tap(v, view_tap, &taps);
  EXPECT_EQ(kivo_listview_tap_at(v, 470, 10), 0);
  EXPECT_EQ(kivo_listview_tap_at(v, 10, 120), 2);
  EXPECT_EQ(kivo_listview_tap_at(v, 10, 180), -1);  // disabled row 3
  // The second tap on row 0 toggles it off again, which leaves only row 2 selected. The callback
  // still hears of both taps, but not of the one on the disabled row.
  EXPECT_EQ(kivo_listview_tap_at(v, 470, 10), 0);
  EXPECT_EQ(taps.index, (std::vector<int>{0, 2, 0}));
  EXPECT_EQ(taps.op, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(selection(v), std::vector<int>{2});

  // Calls on another kind, or on null, give the neutral result: -1 for a row, 0 for ops and
  // counts, and no change to the widget's fields.
  kivo_widget_t* card = kivo_card_create(0, 0, 100, 100);
  EXPECT_EQ(kivo_listview_tap_at(card, 1, 1), -1);
  EXPECT_EQ(kivo_listview_hit(nullptr, 1, 1), -1);
  EXPECT_EQ(kivo_listview_hit_op(card, 1, 1), 0);
  EXPECT_EQ(kivo_listview_sel_count(card), 0);
  int out[1];
  EXPECT_EQ(kivo_listview_get_sel(card, out, 1), 0);
  kivo_listview_set_count(card, 5);
  EXPECT_EQ(card->item_count, 0);
  kivo_widget_free(v);
  kivo_widget_free(card);
}
