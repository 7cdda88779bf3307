// Layout containers: arrangement arithmetic of rows, columns and boxes,
// margins, nesting, spacers, and the refusals of kivo_layout_add.
#include <gtest/gtest.h>

#include <vector>

#include "kivo_ui.h"
#include "off_screen.h"

namespace {

struct Pos {
  int x, y;
};

// Compares the position only; a test that cares about size reads the rectangle itself. Both checks
// are EXPECT, so one failure reports x and y together, at these lines and not at the caller's.
void expect_at(const kivo_widget_t* w, Pos p) {
  kivo_rect_t r{};
  kivo_widget_rect(w, &r);
  EXPECT_EQ(r.x, p.x);
  EXPECT_EQ(r.y, p.y);
}

// Returns w so that the call can wrap a constructor inside own(). Options not named here are
// passed as zero.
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
  // Holds every widget of a test, one entry each: freeing a container does not free its children,
  // and a widget entered twice would be freed twice.
  std::vector<kivo_widget_t*> ws;
  kivo_widget_t* operator()(kivo_widget_t* w) {
    ws.push_back(w);
    return w;
  }
  // Being a destructor, it also runs when a failed ASSERT leaves the test early.
  ~Owned() {
    for (auto it = ws.rbegin(); it != ws.rend(); ++it) kivo_widget_free(*it);
  }
};

}  // namespace

// Negative sizes and gaps become 0: spacing -5 gives 0, and a spacer of -3 x 7 gives 0 x 7. Like
// the other plain TEST cases here it never initialises the UI, since building and arranging need
// no surface.
TEST(Layout, ConstructorsSetDirectionAndClampSpacing) {
  Owned own;
  kivo_widget_t* row = own(kivo_row_create(1, 2, 3, 4, -5));
  kivo_widget_t* col = own(kivo_column_create(1, 2, 3, 4, 6));
  kivo_widget_t* box = own(kivo_box_create(1, 2, 3, 4));
  kivo_widget_t* sp = own(kivo_layout_spacer(-3, 7));
  EXPECT_EQ(row->layout_dir, KIVO_LAYOUT_ROW);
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
  // Registered on creation, before any container holds it.
  EXPECT_EQ(kivo_draw_widget_registered(sp), 1);
}

// Each x is the previous x plus its width plus 8: 0, 108, 166, 174. The empty spacer still costs
// one gap. Each y is 100 + (60 - height) / 2, so the 20-pixel button lands at 120.
TEST(Layout, RowCentresVerticallyAndAddsSpacingAfterEveryChild) {
  Owned own;
  kivo_widget_t* row = own(kivo_row_create(0, 100, 480, 60, 8));
  kivo_widget_t* a = own(kivo_btn_create(0, 0, 100, 40, "a"));
  kivo_widget_t* b = own(kivo_btn_create(0, 0, 50, 20, "b"));
  kivo_widget_t* sp = own(kivo_layout_spacer(0, 0));
  kivo_widget_t* c = own(kivo_btn_create(0, 0, 10, 61, "c"));
  for (kivo_widget_t* w : {a, b, sp, c}) ASSERT_EQ(kivo_layout_add(row, w), 0);
  kivo_layout_arrange(row);
  expect_at(a, {0, 110});
  expect_at(b, {108, 120});
  expect_at(sp, {166, 130});
  expect_at(c, {174, 100});  // (60 - 61) / 2 truncates to 0: at the top
  kivo_rect_t r{};
  kivo_widget_rect(row, &r);
  EXPECT_EQ(r.w, 480);  // the container keeps its rectangle
}

// Plain centring would give 30 + (30 - 40) / 2 = 25, above the row. The overflow of 10 is large
// enough to show the clamp, which an overflow of one pixel would hide in the rounding.
TEST(Layout, ChildTallerThanTheRowIsPinnedToItsTop) {
  Owned own;
  kivo_widget_t* row = own(kivo_row_create(5, 30, 100, 30, 0));
  kivo_widget_t* a = own(kivo_card_create(0, 0, 20, 40));
  kivo_layout_add(row, a);
  kivo_layout_arrange(row);
  expect_at(a, {5, 30});
}

// margin_y counts above and below the child: with 6 the child starts at 6 and the next at 6 + 50 +
// 6 + 4 = 66. A negative margin counts as 0, so -2 leaves the next child at 54. Centring rounds
// down: (200 - 101) / 2 = 49, hence x = 59.
TEST(Layout, ColumnMarginsAndCentring) {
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
  // Fresh widgets for each case, freed at the end of the iteration, so no position carries over.
  for (const Case& c : cases) {
    Owned own;
    kivo_widget_t* col = own(kivo_column_create(10, 0, 200, 500, 4));
    kivo_widget_t* a = own(with_margins(kivo_card_create(0, 0, c.w, 50), c.mx, c.my));
    kivo_widget_t* b = own(kivo_card_create(0, 0, 10, 10));
    kivo_layout_add(col, a);
    kivo_layout_add(col, b);
    kivo_layout_arrange(col);
    expect_at(a, c.first);
    EXPECT_EQ(b->y, c.next_y) << c.w << " " << c.mx << " " << c.my;
  }
}

// The child is as tall as the row, so y would differ from 0 if its margin_y of 30 had any effect.
TEST(Layout, RowMarginXCountsOnBothSidesAndMarginYIsIgnored) {
  Owned own;
  kivo_widget_t* row = own(kivo_row_create(10, 0, 300, 40, 2));
  kivo_widget_t* a = own(with_margins(kivo_card_create(0, 0, 20, 40), 5, 30));
  kivo_widget_t* b = own(kivo_card_create(0, 0, 20, 40));
  kivo_layout_add(row, a);
  kivo_layout_add(row, b);
  kivo_layout_arrange(row);
  expect_at(a, {15, 0});
  expect_at(b, {42, 0});  // 15 + 20 + 5 + 2
}

// Neither the margins, nor the positions given at creation, nor a child larger than the box
// changes the corner.
TEST(Layout, BoxStacksEveryChildOnItsCorner) {
  Owned own;
  kivo_widget_t* box = own(kivo_box_create(40, 50, 100, 100));
  kivo_widget_t* a = own(with_margins(kivo_card_create(7, 7, 10, 10), 5, 5));
  kivo_widget_t* b = own(kivo_card_create(9, 9, 200, 200));
  kivo_layout_add(box, a);
  kivo_layout_add(box, b);
  kivo_layout_arrange(box);
  expect_at(a, {40, 50});
  expect_at(b, {40, 50});
}

// The column has to place the row before the row places its own children, or they would be laid
// out from the row's old origin at (0, 0).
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
  kivo_layout_arrange(col);
  // x is (480 - 200) / 2 = 140 and y is 20 + 30 + 10 = 60. Inside the row, a is centred at 60 +
  // (50 - 10) / 2 = 80 and b follows at 140 + 30 + 4 = 174.
  expect_at(row, {140, 60});
  expect_at(a, {140, 80});
  expect_at(b, {174, 60});

  // A card's content is not moved with the card.
  kivo_widget_t* card = own(kivo_card_create(0, 0, 100, 100));
  kivo_widget_t* inner = own(kivo_card_create(3, 4, 10, 10));
  kivo_card_set_content(card, inner);
  kivo_layout_add(col, card);
  kivo_layout_arrange(col);
  // The card comes below the row: 60 + 50 + 10 = 120. Its content keeps the coordinates it was
  // created with.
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
  // A card is no layout container, although it can hold content.
  EXPECT_EQ(kivo_layout_add(card, a), -1);
  ASSERT_EQ(kivo_layout_add(row, a), 0);
  EXPECT_EQ(kivo_layout_add(row, a), -1);
  EXPECT_EQ(kivo_widget_nchild(row), 1);
  // Adds 31 spacers to the one child already there, which fills the row to its limit of 32. The
  // refused spacer below goes through own() too, since a refusal leaves it with the caller.
  for (int i = 1; i < 32; ++i) ASSERT_EQ(kivo_layout_add(row, own(kivo_layout_spacer(1, 1))), 0);
  EXPECT_EQ(kivo_layout_add(row, own(kivo_layout_spacer(1, 1))), -1);
  EXPECT_EQ(kivo_widget_nchild(row), 32);

  // One child may sit in two different containers.
  kivo_widget_t* other = own(kivo_column_create(0, 0, 10, 10, 0));
  // The child has a single position, so the container arranged last decides it.
  EXPECT_EQ(kivo_layout_add(other, a), 0);
  // Neither null nor a widget that is no container may crash; there is no result to check.
  kivo_layout_arrange(nullptr);
  kivo_layout_arrange(card);
}

// A widget freed before its container leaves it: arranging, drawing and
// adding to the container never reach the freed record (the sanitizer lanes
// saw a use after free here), and the others close up.
class FreedChild : public kivo_test::OffScreen {};
// Uses the off-screen fixture because it paints. The widgets are freed by hand, not through Owned,
// since the order of the frees is what is tested.
TEST_F(FreedChild, LeavesItsLayoutsAndItsCard) {
  kivo_widget_t* row = kivo_row_create(0, 100, 480, 40, 0);
  kivo_widget_t* col = kivo_column_create(0, 300, 480, 200, 0);
  kivo_widget_t* a = kivo_btn_create(0, 0, 100, 40, "A");
  kivo_widget_t* b = kivo_btn_create(0, 0, 100, 40, "B");
  kivo_widget_t* c = kivo_btn_create(0, 0, 100, 40, "C");
  for (kivo_widget_t* w : {a, b, c}) ASSERT_EQ(kivo_layout_add(row, w), 0);
  // b now sits in two containers, so freeing it has to take it out of both.
  ASSERT_EQ(kivo_layout_add(col, b), 0);
  kivo_widget_t* card = kivo_card_create(0, 550, 200, 100);
  kivo_widget_t* content = kivo_btn_create(10, 560, 100, 40, "IN");
  kivo_card_set_content(card, content);

  kivo_widget_free(b);
  kivo_widget_free(content);
  ASSERT_EQ(kivo_widget_nchild(row), 2);
  EXPECT_EQ(kivo_widget_child_at(row, 0), a);
  EXPECT_EQ(kivo_widget_child_at(row, 1), c);
  EXPECT_EQ(kivo_widget_nchild(col), 0);
  kivo_layout_arrange(row);
  kivo_layout_arrange(col);
  // c moves up to where b was: 0 + 100 with no spacing. Had b still counted, c would be at 200.
  expect_at(c, {100, 100});
  // Painting also walks the card, whose content has been freed.
  kivo_ui_paint_full();
  EXPECT_EQ(kivo_layout_add(row, a), -1) << "a is still there once";

  // The container freed first: its children are freed after it safely.
  kivo_widget_free(row);
  // a and c outlive their row, so freeing them must not reach back into it.
  kivo_widget_free(a);
  kivo_widget_free(c);
  kivo_widget_free(col);
  kivo_widget_free(card);
}

TEST(Layout, AddRefusesCycles) {
  // Before the refusal a container could hold itself or an ancestor, and
  // arranging (and drawing) recursed without end.
  Owned own;
  // The chain is outer, mid, inner. The refused adds cover a container in itself, in its direct
  // child and two levels down, so a check of the immediate parent alone would not pass.
  kivo_widget_t* outer = own(kivo_column_create(0, 0, 100, 100, 0));
  kivo_widget_t* mid = own(kivo_row_create(0, 0, 100, 100, 0));
  kivo_widget_t* inner = own(kivo_box_create(0, 0, 100, 100));
  EXPECT_EQ(kivo_layout_add(outer, outer), -1);
  ASSERT_EQ(kivo_layout_add(outer, mid), 0);
  ASSERT_EQ(kivo_layout_add(mid, inner), 0);
  EXPECT_EQ(kivo_layout_add(mid, outer), -1);
  EXPECT_EQ(kivo_layout_add(inner, outer), -1);
  EXPECT_EQ(kivo_layout_add(inner, mid), -1);
  EXPECT_EQ(kivo_widget_nchild(inner), 0);
  ASSERT_EQ(kivo_layout_add(outer, inner), 0);  // a second path down is no cycle
  // Passes by returning.
  kivo_layout_arrange(outer);
}

// Flex rules: each case's children's rectangles, worked out by hand. Rows
// start at (10, 20) so that an origin left out shows.
TEST(Layout, FlexPlacesAndSizesChildrenByJustifyAlignWrapAndGrow) {
  // Width, height, margins and grow share; the zero defaults let most cases give just a size.
  struct Child {
    int w, h, mx = 0, my = 0, grow = 0;
  };
  // justify works along the container's direction and align across it, so the two swap axes when
  // column is true. want needs one rectangle per child, in the order of kids, as it is indexed
  // without a check.
  struct Case {
    const char* name;
    bool column;
    int w, h, spacing, justify, align, wrap;
    std::vector<Child> kids;
    std::vector<kivo_rect_t> want;
  };
  // In a row these need 50 + 60 + 40 plus two gaps of 10, that is 170. A width of 300 leaves 130:
  // centring starts at 10 + 65, the end at 10 + 130, and space-between adds 65 to each gap.
  const std::vector<Child> abc = {{50, 20}, {60, 30}, {40, 10}};
  // Growth shares the 130 left as 43 and 86, and the leftover pixel makes the first 44. At width
  // 120 the first two children fit exactly (50 + 10 + 60); the third starts a line at 20 + 30 + 10
  // = 60, as spacing also separates lines. In the first column case the content is 60 + 50 = 110
  // with margins, so it starts at 20 + 95 and the child, after its margin of 5, at 120.
  const Case cases[] = {
      {"start",
       false,
       300,
       100,
       10,
       KIVO_FLEX_START,
       KIVO_FLEX_START,
       0,
       abc,
       {{10, 20, 50, 20}, {70, 20, 60, 30}, {140, 20, 40, 10}}},
      {"centre",
       false,
       300,
       100,
       10,
       KIVO_FLEX_CENTER,
       KIVO_FLEX_CENTER,
       0,
       abc,
       {{75, 60, 50, 20}, {135, 55, 60, 30}, {205, 65, 40, 10}}},
      {"end",
       false,
       300,
       100,
       10,
       KIVO_FLEX_END,
       KIVO_FLEX_END,
       0,
       abc,
       {{140, 100, 50, 20}, {200, 90, 60, 30}, {270, 110, 40, 10}}},
      {"between, stretch",
       false,
       300,
       100,
       10,
       KIVO_FLEX_SPACE_BETWEEN,
       KIVO_FLEX_STRETCH,
       0,
       abc,
       {{10, 20, 50, 100}, {135, 20, 60, 100}, {270, 20, 40, 100}}},
      {"grow 1 and 2, the odd pixel to the first",
       false,
       300,
       100,
       10,
       KIVO_FLEX_END,
       KIVO_FLEX_START,
       0,
       {{50, 20, 0, 0, 1}, {60, 30}, {40, 10, 0, 0, 2}},
       {{10, 20, 94, 20}, {114, 20, 60, 30}, {184, 20, 126, 10}}},
      {"too full: from the start",
       false,
       100,
       100,
       10,
       KIVO_FLEX_END,
       KIVO_FLEX_START,
       0,
       abc,
       {{10, 20, 50, 20}, {70, 20, 60, 30}, {140, 20, 40, 10}}},
      {"wrap",
       false,
       120,
       100,
       10,
       KIVO_FLEX_START,
       KIVO_FLEX_START,
       1,
       abc,
       {{10, 20, 50, 20}, {70, 20, 60, 30}, {10, 60, 40, 10}}},
      {"wrap, end, centre in each line",
       false,
       120,
       100,
       10,
       KIVO_FLEX_END,
       KIVO_FLEX_CENTER,
       1,
       abc,
       {{10, 25, 50, 20}, {70, 20, 60, 30}, {90, 60, 40, 10}}},
      {"wrap, stretch to the line",
       false,
       120,
       100,
       10,
       KIVO_FLEX_START,
       KIVO_FLEX_STRETCH,
       1,
       abc,
       {{10, 20, 50, 30}, {70, 20, 60, 30}, {10, 60, 40, 10}}},
      {"column with margins",
       true,
       100,
       300,
       0,
       KIVO_FLEX_CENTER,
       KIVO_FLEX_END,
       0,
       {{40, 50, 3, 5}, {60, 50}},
       {{67, 120, 40, 50}, {50, 175, 60, 50}}},
      {"column, grow, stretch less margins",
       true,
       100,
       300,
       10,
       KIVO_FLEX_START,
       KIVO_FLEX_STRETCH,
       0,
       {{40, 50, 3, 5}, {60, 50, 0, 0, 1}},
       {{13, 25, 94, 50}, {10, 90, 100, 230}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned own;
    kivo_widget_t* box = own(c.column ? kivo_column_create(10, 20, c.w, c.h, c.spacing)
                                      : kivo_row_create(10, 20, c.w, c.h, c.spacing));
    ASSERT_EQ(kivo_layout_set_flex(box, c.justify, c.align, c.wrap), 0);
    std::vector<kivo_widget_t*> kids;
    for (const Child& k : c.kids) {
      // Spacers carry nothing but a size, so the results depend on the flex rules alone.
      kivo_widget_t* w = own(kivo_layout_spacer(k.w, k.h));
      if (k.mx || k.my) with_margins(w, k.mx, k.my);
      // Called after the size is set, because growth is measured from the size at this moment.
      kivo_widget_set_grow(w, k.grow);
      ASSERT_EQ(kivo_layout_add(box, w), 0);
      kids.push_back(w);
    }
    for (int pass = 0; pass < 2; ++pass) {  // a second arrange changes nothing
      kivo_layout_arrange(box);
      for (size_t i = 0; i < kids.size(); ++i) {
        kivo_rect_t r{};
        kivo_widget_rect(kids[i], &r);
        const kivo_rect_t& e = c.want[i];
        EXPECT_TRUE(r.x == e.x && r.y == e.y && r.w == e.w && r.h == e.h)
            << "child " << i << " pass " << pass << ": " << r.x << "," << r.y << " " << r.w << "x"
            << r.h;
      }
    }
  }
}

// A growing child grows from the size it had when grow was set, so a
// narrower container shrinks it again; the refusals leave a layout as it was.
TEST(Layout, FlexGrowsFromTheSetSizeAndRefusesBadArguments) {
  Owned own;
  kivo_widget_t* row = own(kivo_row_create(0, 0, 300, 50, 0));
  kivo_widget_t* a = own(kivo_layout_spacer(50, 10));
  kivo_widget_t* b = own(kivo_layout_spacer(50, 10));
  ASSERT_EQ(kivo_layout_set_flex(row, KIVO_FLEX_START, KIVO_FLEX_START, 0), 0);
  kivo_widget_set_grow(a, 1);
  kivo_layout_add(row, a);
  kivo_layout_add(row, b);
  kivo_layout_arrange(row);
  // 50 plus all of the 200 pixels left over, as b does not grow.
  EXPECT_EQ(a->w, 250);
  row->w = 120;
  kivo_layout_arrange(row);
  // 50 + (120 - 100) = 70. Growing from the earlier 250 could not fit a row of 120.
  EXPECT_EQ(a->w, 70);
  EXPECT_EQ(b->x, 70);
  // Turning growth off makes the present size the fixed one; it does not bring back 50.
  kivo_widget_set_grow(a, 0);  // keeps 70
  row->w = 300;
  kivo_layout_arrange(row);
  EXPECT_EQ(a->w, 70);

  kivo_widget_t* box = own(kivo_box_create(0, 0, 10, 10));
  kivo_widget_t* col = own(kivo_column_create(0, 0, 10, 10, 0));
  // Just rows and columns take flex settings. Stretch is valid only for align and space-between
  // only for justify, so each is refused in the other's place.
  EXPECT_EQ(kivo_layout_set_flex(nullptr, 0, 0, 0), -1);
  EXPECT_EQ(kivo_layout_set_flex(box, 0, 0, 0), -1);
  EXPECT_EQ(kivo_layout_set_flex(a, 0, 0, 0), -1);
  EXPECT_EQ(kivo_layout_set_flex(col, KIVO_FLEX_STRETCH, 0, 0), -1);
  EXPECT_EQ(kivo_layout_set_flex(col, 0, KIVO_FLEX_SPACE_BETWEEN, 0), -1);
  EXPECT_EQ(kivo_layout_set_flex(col, -1, 0, 0), -1);
  // None of the three refused calls on col left a partial setting behind.
  EXPECT_EQ(col->flex, 0);
  EXPECT_EQ(kivo_widget_set_grow(nullptr, 1), -1);
}
