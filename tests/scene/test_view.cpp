// Views: callback order, the id map, ownership on free, z through the draw
// registry, and the page stack kept in step with the activity stack.
#include <gtest/gtest.h>

#include <string>

#include "backend.h"
#include "kivo_ui.h"
#include "platform/fb.h"

using namespace kivo;

namespace {

// Every callback appends "<name>:<event>[@activity]" to one log.
std::string g_log;

// Passed as each view's user pointer and read back by note(), so a tag must outlive its view:
// freeing a view can still log leave and destroy.
struct Tag {
  const char* name;
};

// The activity is read when the callback runs, so "@2" tells whether the event came before or
// after the activity stack moved.
void note(kivo_view_t*, void* user, const char* what, bool with_activity = false) {
  if (!g_log.empty()) g_log += ' ';
  g_log += static_cast<Tag*>(user)->name;
  g_log += ':';
  g_log += what;
  if (with_activity) g_log += '@' + std::to_string(kivo_ui_activity_active());
}

// Filled by position, so the entries must stay in the order of the struct's fields.
const kivo_view_cbs_t kCbs = {
    [](kivo_view_t* v, void* u) { note(v, u, "create"); },
    [](kivo_view_t* v, void* u) { note(v, u, "enter", true); },
    [](kivo_view_t* v, void* u) { note(v, u, "leave", true); },
    [](kivo_view_t* v, void* u) { note(v, u, "destroy"); },
    [](kivo_view_t* v, void* u) { note(v, u, "post"); },
    [](kivo_view_t* v, const kivo_palette_t*, void* u) { note(v, u, "draw"); },
    nullptr,
};

// Emptying the log on each read limits the next expectation to events since this call.
std::string take_log() {
  std::string s = g_log;
  g_log.clear();
  return s;
}

class View : public ::testing::Test {
protected:
  // Views go first, while the tags they log through still exist.
  void TearDown() override {
    for (kivo_view_t* v : owned) kivo_view_free(v);
    while (kivo_ui_activity_active() != 0) kivo_ui_activity_pop();
    // The loop above stops at an active id of 0, but page 0 can itself be pushed with more entries
    // below it. The extra pops clear those too.
    for (int i = 0; i < 32; ++i) kivo_ui_activity_pop();
    g_log.clear();
  }
  // Pass keep = false for a view the test frees itself or hands to a parent. TearDown would
  // otherwise free it a second time.
  kivo_view_t* make(int id, Tag* tag, bool keep = true) {
    kivo_view_t* v = kivo_view_create(id, 0, &kCbs, tag);
    if (keep) owned.push_back(v);
    return v;
  }
  std::vector<kivo_view_t*> owned;
  Tag a{"a"}, b{"b"}, c{"c"};
};

TEST_F(View, CreateCallsCreateThenPostCreate) {
  kivo_view_cbs_t cbs = kCbs;
  kivo_view_t* v = kivo_view_create(3, 1, &cbs, &a);
  memset(&cbs, 0, sizeof cbs);  // the table was copied
  ASSERT_NE(v, nullptr);
  owned.push_back(v);
  EXPECT_EQ(take_log(), "a:create a:post");
  EXPECT_EQ(kivo_view_get_state(v), 1);
  EXPECT_EQ(v->type, 1);
  EXPECT_EQ(v->id, 3);
  // The OR is 0 only when all five fields are 0.
  EXPECT_EQ(v->x | v->y | v->w | v->h | v->z, 0);
  EXPECT_EQ(v->cbs.on_enter, kCbs.on_enter);
  kivo_view_t* plain = kivo_view_create(4096, 7, nullptr, nullptr);
  // Type 7 is not kept but stored as 0, while type 1 above is kept as given.
  EXPECT_EQ(plain->type, 0);
  kivo_view_free(plain);  // no callbacks: nothing to call
  EXPECT_EQ(take_log(), "");
}

TEST_F(View, PagePushPopEntersAndLeavesWithTheActivity) {
  make(0, &a);
  make(2, &b);
  take_log();
  kivo_view_page_push(0);
  kivo_view_page_push(2);
  // A push leaves the old page before the activity changes and enters the new one after it. The
  // pop below keeps the same order: b leaves at 2, a enters at 0.
  EXPECT_EQ(take_log(), "a:enter@0 a:leave@0 b:enter@2");
  EXPECT_EQ(kivo_ui_activity_active(), 2);
  // Entering takes the state from 1 to 3, and leaving brings it back to 1.
  EXPECT_EQ(kivo_view_get_state(owned[1]), 3);
  kivo_view_page_pop();
  EXPECT_EQ(take_log(), "b:leave@2 a:enter@0");
  EXPECT_EQ(kivo_ui_activity_active(), 0);
  EXPECT_EQ(kivo_view_get_state(owned[1]), 1);
}

// The second push fires no callback but still stacks another 1, so one pop leaves activity 1
// active.
TEST_F(View, PushingTheShownPageOnlyPushesTheActivity) {
  make(1, &a);
  take_log();
  kivo_view_page_push(1);
  kivo_view_page_push(1);
  EXPECT_EQ(take_log(), "a:enter@1");
  kivo_view_page_pop();
  EXPECT_EQ(kivo_ui_activity_active(), 1);
  EXPECT_EQ(take_log(), "a:leave@1 a:enter@1");  // the page below is page 1 again
}

TEST_F(View, ReplaceAndUnmappedIds) {
  make(0, &a);
  make(5, &b);
  kivo_view_page_push(0);
  take_log();
  kivo_view_page_replace(5);
  // Both events show @0: replace swaps the page and leaves the activity stack alone.
  EXPECT_EQ(take_log(), "a:leave@0 b:enter@0");
  EXPECT_EQ(kivo_ui_activity_active(), 0);
  // An unmapped id leaves the shown page and keeps it as the page shown.
  kivo_view_page_replace(9);
  EXPECT_EQ(take_log(), "b:leave@0");
  // An id outside the map still leaves and pushes the activity.
  kivo_view_page_replace(5);
  take_log();
  kivo_view_page_push(40);
  EXPECT_EQ(take_log(), "b:leave@0");
  EXPECT_EQ(kivo_ui_activity_active(), 40);
  kivo_view_page_pop();
  // The pop enters the page mapped to the activity now on top, 0, which is a, although b was shown
  // before the push. b already left at the push and is not left again.
  EXPECT_EQ(take_log(), "a:enter@0");
}

TEST_F(View, SecondViewWithTheSameIdTakesTheMapEntry) {
  kivo_view_t* first = make(3, &a, false);
  make(3, &b);
  // Freeing the older view must not empty an entry that now belongs to the newer one, so the push
  // below still enters b.
  kivo_view_free(first);
  take_log();
  kivo_view_page_push(3);
  EXPECT_EQ(take_log(), "b:enter@3");
  // Freeing the mapped view empties its entry.
  kivo_view_page_pop();
  kivo_view_free(owned[0]);
  // The view is already freed, so TearDown must not find it here.
  owned.clear();
  take_log();
  kivo_view_page_push(3);
  EXPECT_EQ(take_log(), "");
}

TEST_F(View, FreeLeavesDestroysAndFreesChildrenAndWidgets) {
  kivo_view_t* parent = make(1, &a, false);
  kivo_view_t* c1 = make(6, &b, false);
  kivo_view_t* c2 = make(7, &c, false);
  ASSERT_EQ(kivo_view_add_child(parent, c1), 0);
  ASSERT_EQ(kivo_view_add_child(parent, c2), 0);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(kivo_view_add_widget(parent, kivo_divider_create(0, i, 10, 0)), 0);
  kivo_view_page_push(6);  // c1 is entered (and the page shown)
  take_log();
  kivo_view_free(parent);
  // The parent is destroyed before its children, which follow in the order added. Only c1 had been
  // entered, so only b logs a leave, and it does so before its destroy.
  EXPECT_EQ(take_log(), "a:destroy b:leave@6 b:destroy c:destroy");
  // The page shown was freed with its parent; later page operations must
  // not call into it.
  kivo_view_page_pop();
  EXPECT_EQ(take_log(), "");
  kivo_view_free(nullptr);
}

TEST_F(View, ChildAndWidgetLimits) {
  kivo_view_t* p = make(-1, &a);
  kivo_view_t* kids[17];
  for (int i = 0; i < 17; ++i) kids[i] = kivo_view_create(100 + i, 0, nullptr, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kivo_view_add_child(p, kids[i]), 0);
  EXPECT_EQ(kivo_view_add_child(p, kids[16]), -1);
  // A refused child gets no parent and stays the caller's to free. The 16 accepted ones are freed
  // with p.
  EXPECT_EQ(kids[16]->parent, nullptr);
  EXPECT_EQ(p->nchildren, 16);
  kivo_view_free(kids[16]);

  kivo_view_t* q = make(-1, &b);
  kivo_widget_t* ws[33];
  for (int i = 0; i < 33; ++i) ws[i] = kivo_divider_create(0, i, 10, 0);
  EXPECT_EQ(kivo_view_add_widget(q, ws[0]), 0);
  EXPECT_EQ(kivo_view_add_widget(q, ws[0]), -1);  // already listed
  // ws[0] already holds a place, so 31 more fill the list to 32 and ws[32] is refused.
  for (int i = 1; i < 32; ++i) EXPECT_EQ(kivo_view_add_widget(q, ws[i]), 0);
  EXPECT_EQ(kivo_view_add_widget(q, ws[32]), -1);
  EXPECT_EQ(q->nwidgets, 32);
  kivo_widget_free(ws[32]);

  kivo_view_t* r = make(-1, &c);
  EXPECT_EQ(kivo_view_add_child(r, r), -1);
  EXPECT_EQ(kivo_view_add_child(r, nullptr), -1);
  EXPECT_EQ(kivo_view_add_child(nullptr, r), -1);
  EXPECT_EQ(kivo_view_add_widget(r, nullptr), -1);
  EXPECT_EQ(kivo_view_add_widget(nullptr, ws[32 - 1]), -1);
  EXPECT_EQ(r->nchildren + r->nwidgets, 0);
}

TEST_F(View, GeometryAndAccessors) {
  kivo_view_t* p = make(-1, &a);
  kivo_view_t* ch = kivo_view_create(-1, 0, nullptr, nullptr);
  kivo_view_t* gc = kivo_view_create(-1, 0, nullptr, nullptr);
  kivo_view_add_child(p, ch);
  kivo_view_add_child(ch, gc);
  p->x = 100, p->y = 40;
  ch->x = 10, ch->y = 5;
  gc->x = 1, gc->y = 2;
  // A screen position adds up the offsets of the view and its ancestors: x is 100 + 10 = 110 for
  // ch and 110 + 1 = 111 for gc.
  EXPECT_EQ(kivo_view_screen_x(ch), 110);
  EXPECT_EQ(kivo_view_screen_y(ch), 45);
  EXPECT_EQ(kivo_view_screen_x(gc), 111);
  EXPECT_EQ(kivo_view_screen_y(gc), 47);
  EXPECT_EQ(kivo_view_parent(gc), ch);
  EXPECT_EQ(kivo_view_parent(p), nullptr);
  EXPECT_EQ(kivo_view_screen_x(nullptr) + kivo_view_screen_y(nullptr) + kivo_view_z(nullptr) +
                kivo_view_get_state(nullptr),
            0);
  EXPECT_EQ(kivo_view_parent(nullptr), nullptr);
  // ch is already a child of p. The push succeeds without listing it twice, and the pop does not
  // detach it, so the count stays 1.
  EXPECT_EQ(kivo_view_sub_push(p, ch), 0);
  EXPECT_EQ(kivo_view_sub_pop(p), nullptr);
  EXPECT_EQ(p->nchildren, 1);
  kivo_view_set_z(nullptr, 3);
}

// Makes opening the display fail, so the init below has to succeed without one.
int no_fb_open(const char*) { return -1; }

TEST_F(View, ZOrdersDrawingAndNegativeZIsAutomatic) {
  // Static because use_display() is given its address, which must stay valid after this function
  // returns. Only open differs from the device's table.
  static platform::fb_ops no_fb = platform::fb_device_ops();
  no_fb.open = no_fb_open;
  kivo_test::use_display(&no_fb);
  kivo_ui_size_t size{480, 720};
  ASSERT_EQ(kivo_ui_init(&size), 0);
  kivo_view_t* low = make(10, &a);
  make(11, &b);
  kivo_view_page_replace(10);
  kivo_view_page_replace(11);
  low->state |= KIVO_VIEW_STATE_ENTERED;  // both drawn: a page entering its sub-view
  take_log();
  kivo_ui_paint_full();
  EXPECT_EQ(take_log(), "a:draw b:draw");
  // A higher z is drawn later, so 300 moves a from under b to over it.
  kivo_view_set_z(low, 300);
  EXPECT_EQ(kivo_view_z(low), 300);
  kivo_ui_paint_full();
  EXPECT_EQ(take_log(), "b:draw a:draw");
  // -5 is not stored: z reads 0 again and the first drawing order returns.
  kivo_view_set_z(low, -5);
  EXPECT_EQ(kivo_view_z(low), 0);
  kivo_ui_paint_full();
  EXPECT_EQ(take_log(), "a:draw b:draw");
  // Shutdown runs before TearDown, so the views are freed and the activities popped after it.
  kivo_ui_shutdown();
}

}  // namespace
