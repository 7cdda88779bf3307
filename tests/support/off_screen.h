// The fixture most drawing tests share: the SDK on the host twin with no
// display, so kivo_ui_init draws off-screen, initialised before the test
// and shut down after it.
#pragma once

#include <gtest/gtest.h>

#include "kivo_test.h"
#include "kivo_ui.h"

namespace kivo_test {

// A fixture's base: an off-screen surface of width x height, ready to draw.
template <int width = 480, int height = 720>
class OffScreenAt : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(start_off_screen(width, height)); }
  void TearDown() override { kivo_ui_shutdown(); }
};
using OffScreen = OffScreenAt<>;

}  // namespace kivo_test
