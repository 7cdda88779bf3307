// Allocation failure: constructors return null and register nothing; a
// list view whose selection bitmap cannot be made still works, without
// multi-selection until an allocation succeeds. calloc is wrapped at link
// time (test_widget_alloc.cmake).
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "kivo_ui.h"
#include "widget_ctors.h"

namespace {

bool g_fail_all = false;
int g_fail_nth = -1;  // fail only the call with this number (0 = the next one)
int g_counted = 0;

void fail_all(bool on) { g_fail_all = on; }
void fail_nth(int n) {
  g_fail_nth = n;
  g_counted = 0;
}

void paint_nothing(void*) {}

// How many painters the registry still takes (it holds 256 entries).
int registry_room() {
  std::vector<int> handles;
  for (int h; (h = kivo_draw_custom_register(1, 0, 0, 1, 1, paint_nothing, nullptr)) > 0;)
    handles.push_back(h);
  for (int h : handles) kivo_draw_unregister(h);
  return (int)handles.size();
}

}  // namespace

extern "C" void* __real_calloc(size_t n, size_t size);
extern "C" void* __wrap_calloc(size_t n, size_t size) {
  if (g_fail_all) return nullptr;
  if (g_fail_nth >= 0 && g_counted++ == g_fail_nth) {
    g_fail_nth = -1;
    return nullptr;
  }
  return __real_calloc(n, size);
}

TEST(WidgetAlloc, EveryConstructorReturnsNullAndRegistersNothing) {
  const auto& ctors = kivo_test::every_widget_ctor();
  fail_all(true);
  std::vector<kivo_widget_t*> got;
  for (const auto& make : ctors) got.push_back(make());
  fail_all(false);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], nullptr) << "constructor " << i;
  EXPECT_EQ(registry_room(), 256);

  // The live-button table took nothing either: a fresh button is live.
  kivo_widget_t* b = kivo_btn_create(0, 0, 10, 10, "b");
  ASSERT_NE(b, nullptr);
  kivo_input_touch_set(1, 5, 5, 0);
  kivo_widget_touch_refresh();
  EXPECT_EQ(kivo_btn_pressed(b), 1);
  kivo_input_touch_set(0, 0, 0, 0);
  kivo_widget_touch_refresh();
  kivo_widget_free(b);
}

TEST(WidgetAlloc, ListViewWithoutBitmapWorksAndGrowsOneLater) {
  fail_nth(1);  // the record succeeds, the bitmap fails
  kivo_widget_t* v = kivo_listview_create(0, 0, 480, 300, 40, nullptr, nullptr, 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->sel_bits, nullptr);
  EXPECT_EQ(v->sel_words, 0);
  EXPECT_EQ(kivo_draw_widget_registered(v), 1);
  EXPECT_EQ(kivo_listview_sel_count(v), 0);
  int out[4];
  EXPECT_EQ(kivo_listview_get_sel(v, out, 4), 0);

  fail_all(true);
  kivo_listview_set_sel(v, 7);  // cannot grow: ignored
  fail_all(false);
  EXPECT_EQ(kivo_listview_sel_count(v), 0);
  kivo_listview_set_sel(v, -1);                   // clearing without a bitmap is harmless
  EXPECT_EQ(kivo_listview_tap_at(v, 10, 10), 0);  // the row is still hit

  kivo_listview_set_sel(v, 33);
  EXPECT_EQ(v->sel_words, 2);
  ASSERT_EQ(kivo_listview_get_sel(v, out, 4), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 33);

  fail_all(true);
  kivo_listview_set_count(v, 60);  // replacing the bitmap fails: selection empty
  fail_all(false);
  EXPECT_EQ(v->item_count, 60);
  EXPECT_EQ(v->sel_bits, nullptr);
  EXPECT_EQ(kivo_listview_sel_count(v), 0);
  kivo_widget_free(v);
}
