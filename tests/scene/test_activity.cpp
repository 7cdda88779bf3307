#include <gtest/gtest.h>

#include "kivo_ui.h"

TEST(ActivityStack, EmptyStackReportsZeroAndIgnoresPop) {
  EXPECT_EQ(kivo_ui_activity_active(), 0);
  kivo_ui_activity_pop();
  EXPECT_EQ(kivo_ui_activity_active(), 0);
  kivo_ui_activity_push(7);  // a pop on empty must not have gone negative
  EXPECT_EQ(kivo_ui_activity_active(), 7);
}

TEST(ActivityStack, PopReturnsToTheIdBelow) {
  kivo_ui_activity_push(0);
  kivo_ui_activity_push(1);
  kivo_ui_activity_push(2);
  kivo_ui_activity_pop();
  EXPECT_EQ(kivo_ui_activity_active(), 1);
  kivo_ui_activity_pop();
  kivo_ui_activity_pop();
  EXPECT_EQ(kivo_ui_activity_active(), 0);
  kivo_ui_activity_push(5);
  kivo_ui_activity_pop();
  EXPECT_EQ(kivo_ui_activity_active(), 0);  // empty again, not a stale 0 entry
}

TEST(ActivityStack, PushOntoFullStackIsDropped) {
  for (int id = 1; id <= 33; ++id) kivo_ui_activity_push(id);
  EXPECT_EQ(kivo_ui_activity_active(), 32);
  kivo_ui_activity_pop();
  EXPECT_EQ(kivo_ui_activity_active(), 31);  // 33 was never stored
}
