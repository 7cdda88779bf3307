// Layout containers: arrangement arithmetic of rows, columns and boxes,
// margins, nesting, spacers, and the refusals of kivo_layout_add.
#include <gtest/gtest.h>

#include <vector>

#include "kivo_ui.h"

namespace {

struct Pos {
  int x, y;
};

// Compares the position only, so a test that cares about width or height must read the rectangle
// itself.
void expect_at(const kivo_widget_t* w, Pos p) {
  kivo_rect_t r{};
  kivo_widget_rect(w, &r);
  EXPECT_EQ(r.x, p.x);
  EXPECT_EQ(r.y, p.y);
}

// Returns the widget it was given, so the call can be nested inside a create expression and the
// Owned wrapper.
kivo_widget_t* with_margins(kivo_widget_t* w, int mx, int my) {
  kivo_widget_opts_t o{};
  o.radius = -1;
  o.margin_x = mx;
  o.margin_y = my;
  kivo_widget_set_opts(w, &o);
  return w;
}

// Frees a container's tree after the test, children first.
struct Owned {
  // Widgets are kept in the order they were registered and freed in reverse, so a container
  // registered before its children goes after them. Each child is registered on its own, which
  // works because freeing a container leaves its children alone.
  std::vector<kivo_widget_t*> ws;
  // Passes the pointer through, so a widget can be created and registered in one expression.
  kivo_widget_t* operator()(kivo_widget_t* w) {
    ws.push_back(w);
    return w;
  }
  ~Owned() {
    for (auto it = ws.rbegin(); it != ws.rend(); ++it) kivo_widget_free(*it);
  }
};

}  // namespace

TEST(Layout, ConstructorsSetDirectionAndClampSpacing) {
  Owned own;
  kivo_widget_t* row = own(kivo_row_create(1, 2, 3, 4, -5));
  kivo_widget_t* col = own(kivo_column_create(1, 2, 3, 4, 6));
  kivo_widget_t* box = own(kivo_box_create(1, 2, 3, 4));
  kivo_widget_t* sp = own(kivo_layout_spacer(-3, 7));
  EXPECT_EQ(row->layout_dir, KIVO_LAYOUT_ROW);
  // Negative spacing is stored as 0. The spacer below treats its negative width the same way and
  // keeps its height of 7.
  EXPECT_EQ(row->spacing, 0);
  EXPECT_EQ(col->layout_dir, KIVO_LAYOUT_COLUMN);
  EXPECT_EQ(col->spacing, 6);
  EXPECT_EQ(box->layout_dir, KIVO_LAYOUT_BOX);
  EXPECT_EQ(kivo_widget_is_layout(box), 1);
  EXPECT_EQ(sp->kind, KIVO_WIDGET_SPACER);
  kivo_rect_t r{};
  kivo_widget_rect(sp, &r);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.w, 0);
  EXPECT_EQ(r.h, 7);
  // A spacer enters the draw registry like other widgets, although it is created without a
  // position.
  EXPECT_EQ(kivo_draw_widget_registered(sp), 1);
}

TEST(Layout, RowCentresVerticallyAndAddsSpacingAfterEveryChild) {
  Owned own;
  kivo_widget_t* row = own(kivo_row_create(0, 100, 480, 60, 8));
  kivo_widget_t* a = own(kivo_btn_create(0, 0, 100, 40, "a"));
  kivo_widget_t* b = own(kivo_btn_create(0, 0, 50, 20, "b"));
  kivo_widget_t* sp = own(kivo_layout_spacer(0, 0));
  kivo_widget_t* c = own(kivo_btn_create(0, 0, 10, 61, "c"));
  for (kivo_widget_t* w : {a, b, sp, c}) ASSERT_EQ(kivo_layout_add(row, w), 0);
  // Each child starts at the previous one's right edge plus the spacing of 8, and y centres it in
  // the row's height. For b, x is 0 + 100 + 8 = 108 and y is 100 + (60 - 20) / 2 = 120.
  kivo_layout_arrange(row);
  expect_at(a, {0, 110});
  expect_at(b, {108, 120});
  expect_at(sp, {166, 130});
  // The zero-width spacer still costs one spacing: it sits at 166, so c starts at 166 + 0 + 8 =
  // 174.
  expect_at(c, {174, 100});  // (60 - 61) / 2 truncates to 0: at the top
  kivo_rect_t r{};
  kivo_widget_rect(row, &r);
  EXPECT_EQ(r.w, 480);  // the container keeps its rectangle
}

TEST(Layout, ChildTallerThanTheRowIsPinnedToItsTop) {
  Owned own;
  kivo_widget_t* row = own(kivo_row_create(5, 30, 100, 30, 0));
  kivo_widget_t* a = own(kivo_card_create(0, 0, 20, 40));
  kivo_layout_add(row, a);
  kivo_layout_arrange(row);
  // Plain centring would give 30 + (30 - 40) / 2 = 25, above the row. The offset is held at 0
  // instead, so the overflow goes out at the bottom.
  expect_at(a, {5, 30});
}

TEST(Layout, ColumnMarginsAndCentring) {
  // One row per column layout: the first child's width and margins, where it must land, and the y
  // of the 10 x 10 child after it.
  struct Case {
    int w, mx, my;
    Pos first;
    int next_y;
  };
  // Column at (10, 0, 200, 500), spacing 4; the first child is 100 x 50.
  const Case cases[] = {
      {100, 0, 6, {60, 6}, 66},
      {100, 9, 0, {60, 0}, 54},  // margin_x has no effect in a column
      {300, 0, 0, {10, 0}, 54},  // wider than the column: pinned left
      {101, 0, -2, {59, 0}, 54},
  };
  // Owned lives inside the loop, so each case frees its widgets before the next one builds a fresh
  // column.
  for (const Case& c : cases) {
    Owned own;
    kivo_widget_t* col = own(kivo_column_create(10, 0, 200, 500, 4));
    kivo_widget_t* a = own(with_margins(kivo_card_create(0, 0, c.w, 50), c.mx, c.my));
    kivo_widget_t* b = own(kivo_card_create(0, 0, 10, 10));
    kivo_layout_add(col, a);
    kivo_layout_add(col, b);
    // Width 100 gives x = 10 + (200 - 100) / 2 = 60. A margin_y of 6 counts above and below, so
    // the next child is at 6 + 50 + 6 + 4 = 66. For width 101 the halved 99 truncates to 49,
    // giving 59, and the margin of -2 counts as 0.
    kivo_layout_arrange(col);
    expect_at(a, c.first);
    EXPECT_EQ(b->y, c.next_y) << c.w << " " << c.mx << " " << c.my;
  }
}

TEST(Layout, RowMarginXCountsOnBothSidesAndMarginYIsIgnored) {
  Owned own;
  kivo_widget_t* row = own(kivo_row_create(10, 0, 300, 40, 2));
  kivo_widget_t* a = own(with_margins(kivo_card_create(0, 0, 20, 40), 5, 30));
  kivo_widget_t* b = own(kivo_card_create(0, 0, 20, 40));
  kivo_layout_add(row, a);
  kivo_layout_add(row, b);
  kivo_layout_arrange(row);
  // The left margin moves a to 10 + 5 = 15. Its margin_y of 30 does not show: the child is as tall
  // as the row, so centring leaves it at y 0.
  expect_at(a, {15, 0});
  expect_at(b, {42, 0});  // 15 + 20 + 5 + 2
}

TEST(Layout, BoxStacksEveryChildOnItsCorner) {
  Owned own;
  kivo_widget_t* box = own(kivo_box_create(40, 50, 100, 100));
  kivo_widget_t* a = own(with_margins(kivo_card_create(7, 7, 10, 10), 5, 5));
  kivo_widget_t* b = own(kivo_card_create(9, 9, 200, 200));
  kivo_layout_add(box, a);
  kivo_layout_add(box, b);
  kivo_layout_arrange(box);
  // Neither the children's own start positions nor the margins of 5 matter in a box, and b lands
  // on the corner even though it is larger than the box.
  expect_at(a, {40, 50});
  expect_at(b, {40, 50});
}

TEST(Layout, NestedRowIsMovedThenArrangedFromItsNewPosition) {
  Owned own;
  kivo_widget_t* col = own(kivo_column_create(0, 20, 480, 400, 10));
  kivo_widget_t* top = own(kivo_card_create(0, 0, 480, 30));
  kivo_widget_t* row = own(kivo_row_create(0, 0, 200, 50, 4));
  kivo_widget_t* a = own(kivo_card_create(0, 0, 30, 10));
  kivo_widget_t* b = own(kivo_card_create(0, 0, 30, 50));
  kivo_layout_add(row, a);
  kivo_layout_add(row, b);
  kivo_layout_add(col, top);
  kivo_layout_add(col, row);
  // One call on the column arranges the row inside it too. The row must get its new position
  // first, as its children are placed from there: the row lands at y 20 + 30 + 10 = 60 and x (480
  // - 200) / 2 = 140, so a is at y 60 + (50 - 10) / 2 = 80 and b at x 140 + 30 + 4 = 174.
  kivo_layout_arrange(col);
  expect_at(row, {140, 60});
  expect_at(a, {140, 80});
  expect_at(b, {174, 60});

  // A card's content is not moved with the card.
  kivo_widget_t* card = own(kivo_card_create(0, 0, 100, 100));
  kivo_widget_t* inner = own(kivo_card_create(3, 4, 10, 10));
  kivo_card_set_content(card, inner);
  kivo_layout_add(col, card);
  // Arranging again puts the first two children back where they were, and the card follows at 60 +
  // 50 + 10 = 120. Its content keeps the coordinates it was created with.
  kivo_layout_arrange(col);
  expect_at(card, {190, 120});
  expect_at(inner, {3, 4});
}

TEST(Layout, AddRefusesNullWrongKindDuplicatesAndTheThirtyThird) {
  Owned own;
  kivo_widget_t* row = own(kivo_row_create(0, 0, 480, 40, 0));
  kivo_widget_t* card = own(kivo_card_create(0, 0, 10, 10));
  kivo_widget_t* a = own(kivo_card_create(0, 0, 10, 10));
  EXPECT_EQ(kivo_layout_add(nullptr, a), -1);
  EXPECT_EQ(kivo_layout_add(row, nullptr), -1);
  // A card is not a layout container, so it refuses children through this call.
  EXPECT_EQ(kivo_layout_add(card, a), -1);
  ASSERT_EQ(kivo_layout_add(row, a), 0);
  EXPECT_EQ(kivo_layout_add(row, a), -1);
  EXPECT_EQ(kivo_widget_nchild(row), 1);
  // One child is in already, so 31 spacers bring the row to its limit of 32.
  for (int i = 1; i < 32; ++i) ASSERT_EQ(kivo_layout_add(row, own(kivo_layout_spacer(1, 1))), 0);
  // The refused spacer is still freed, because it was registered with own before the add was
  // tried.
  EXPECT_EQ(kivo_layout_add(row, own(kivo_layout_spacer(1, 1))), -1);
  EXPECT_EQ(kivo_widget_nchild(row), 32);

  // One child may sit in two different containers.
  kivo_widget_t* other = own(kivo_column_create(0, 0, 10, 10, 0));
  EXPECT_EQ(kivo_layout_add(other, a), 0);
  // Arranging null or a widget that is no container must simply return.
  kivo_layout_arrange(nullptr);
  kivo_layout_arrange(card);
}

TEST(Layout, AddRefusesCycles) {
  // Before the refusal a container could hold itself or an ancestor, and
  // arranging (and drawing) recursed without end.
  Owned own;
  kivo_widget_t* outer = own(kivo_column_create(0, 0, 100, 100, 0));
  kivo_widget_t* mid = own(kivo_row_create(0, 0, 100, 100, 0));
  kivo_widget_t* inner = own(kivo_box_create(0, 0, 100, 100));
  EXPECT_EQ(kivo_layout_add(outer, outer), -1);
  ASSERT_EQ(kivo_layout_add(outer, mid), 0);
  ASSERT_EQ(kivo_layout_add(mid, inner), 0);
  EXPECT_EQ(kivo_layout_add(mid, outer), -1);
  // Inner is two levels below outer, so looking at direct children alone would miss this cycle;
  // the check has to follow the whole tree below the widget being added.
  EXPECT_EQ(kivo_layout_add(inner, outer), -1);
  EXPECT_EQ(kivo_layout_add(inner, mid), -1);
  EXPECT_EQ(kivo_widget_nchild(inner), 0);
  ASSERT_EQ(kivo_layout_add(outer, inner), 0);  // a second path down is no cycle
  // Inner is now reached twice, through mid and directly, and arranging must still come to an end.
  kivo_layout_arrange(outer);
}
