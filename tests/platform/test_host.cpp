// The host twin behind the platform seam: the SDK's status, theme, clock,
// marker files and touch reader all reach it instead of the machine's
// paths, and an app-given settings file is still read from disk.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <chrono>
#include <thread>

#include "kivo_test.h"
#include "kivo_ui.h"
#include "platform/host.h"
#include "platform/settings_file.h"
#include "platform/sysfs.h"

using namespace kivo;

namespace {

namespace host = platform::host;

// Runs SDK status, settings, clock and touch calls against a backend held in memory. Each test
// starts from a cleared backend, plants nodes, time or touch records through host::, then checks
// what the SDK reports or what it wrote back. The backend is shared by the whole process, so it is
// emptied before it is installed and uninstalled after each test.
class Host : public ::testing::Test {
protected:
  void SetUp() override {
    host::reset();
    platform::use(&host::backend());
  }
  void TearDown() override {
    // Shut down while the host backend is still installed. This also runs after tests that never
    // called kivo_ui_init.
    kivo_ui_shutdown();
    platform::use(nullptr);
  }
};

TEST_F(Host, StatusComesFromTheNodesHeldInMemory) {
  host::set_node(platform::kBatteryCapacity, "42\n");
  host::set_node(platform::kBatteryStatus, "Charging\n");
  host::set_node(platform::kWlanOperstate, "up\n");
  // Held but empty is not the same as absent: bt_present is expected to be 1 here and 0 after the
  // reset below.
  host::set_node(platform::kBtAdapter, "");
  host::set_command_output("hci0: Type: Primary\n\tUP RUNNING\n");
  host::set_node(platform::kSettingsPath, "audio.volume = 35\ndisplay.brightness=70\n");
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  EXPECT_EQ(kivo_gfx_is_device(), 0);  // no display: off-screen
  kivo_ui_sys_refresh();
  const kivo_sys_info_t* s = kivo_ui_sys_get();
  EXPECT_EQ(s->battery_pct, 42);
  EXPECT_EQ(s->charging, 1);
  EXPECT_EQ(s->wifi_on, 1);
  EXPECT_EQ(s->bt_present, 1);
  EXPECT_EQ(s->bt_powered, 1);
  EXPECT_EQ(s->volume, 35);
  EXPECT_EQ(s->brightness, 70);

  // Nothing held: no battery, no link, no adapter.
  host::reset();
  // s is not fetched again, so the refresh has to update the struct kivo_ui_sys_get already
  // returned.
  kivo_ui_sys_refresh();
  EXPECT_EQ(s->battery_pct, -1);
  EXPECT_EQ(s->wifi_on, 0);
  EXPECT_EQ(s->bt_present, 0);
}

TEST_F(Host, MarkerFilesAreKeptInMemory) {
  ASSERT_EQ(kivo_ui_init(nullptr), 0);
  std::string mode;
  kivo_ui_set_fullscreen(1);
  ASSERT_TRUE(host::node(platform::kSbarModeFile, &mode));
  EXPECT_EQ(mode, "2");
  kivo_ui_set_fullscreen(0);
  ASSERT_TRUE(host::node(platform::kSbarModeFile, &mode));
  EXPECT_EQ(mode, "0");
}

TEST_F(Host, SettingsLookupsPreferMemoryButReadAnAppsOwnFile) {
  host::set_node(platform::kSettingsPath, "ui.style=1\n");
  char out[16];
  EXPECT_TRUE(platform::sys().settings_lookup(platform::kSettingsPath, "ui.style", out, sizeof out));
  EXPECT_STREQ(out, "1");
  // Null text removes the node. out may still hold "1", so only the return value tells that the
  // lookup failed.
  host::set_node(platform::kSettingsPath, nullptr);
  EXPECT_FALSE(platform::sys().settings_lookup(platform::kSettingsPath, "ui.style", out, sizeof out));

  kivo_test::TempDir dir;
  ASSERT_TRUE(kivo_test::write_file(dir.file("app.conf"), "level = 9\n"));
  // This path is not held in memory, and the fallback is -1, so 9 can only come from the file on
  // disk.
  EXPECT_EQ(kivo_ui_vol_read(dir.file("app.conf").c_str(), "level", -1), 9);
}

TEST_F(Host, HeldClockIsTheSdksClock) {
  host::clock_hold(5000);
  EXPECT_EQ(kivo_ui_time_ms(), 5000u);
  host::clock_advance(250);
  EXPECT_EQ(kivo_ui_time_ms(), 5250u);
  host::clock_release();  // runs on from the held time, not back to the real one
  const uint64_t t = kivo_ui_time_ms();
  EXPECT_GE(t, 5250u);
  EXPECT_LT(t, 5250u + 1000u);
}

TEST_F(Host, RecordsSentToTheTouchNodeBecomeATap) {
  // Drop queued events first, so that an older tap is not taken for this one.
  kivo_input_drain();
  kivo_input_start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // A bare SYN_REPORT carries no change, so it can be repeated until the node accepts records.
  // Both wait loops share the one five-second deadline.
  while (!host::touch_send(EV_SYN, SYN_REPORT, 0) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(host::touch_send(EV_KEY, BTN_TOUCH, 1));
  host::touch_send(EV_ABS, ABS_MT_POSITION_X, 100);
  host::touch_send(EV_ABS, ABS_MT_POSITION_Y, 200);
  host::touch_send(EV_SYN, SYN_REPORT, 0);
  host::touch_send(EV_KEY, BTN_TOUCH, 0);
  host::touch_send(EV_SYN, SYN_REPORT, 0);
  kivo_input_event_t ev{};
  bool tap = false;
  while (!tap && std::chrono::steady_clock::now() < until) {
    // Events of other types are popped and dropped.
    if (kivo_input_pop(&ev) && ev.type == KIVO_EV_TAP)
      tap = true;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Stop here on a timeout, since ev would then not hold a tap.
  ASSERT_TRUE(tap);
  EXPECT_EQ(ev.a, 100);
  EXPECT_EQ(ev.b, 200);
  std::string marker;
  EXPECT_FALSE(host::node(platform::kActivityPath, &marker));  // only the run loop marks
}

}  // namespace
