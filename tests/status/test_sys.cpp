// System information and status bar: gathering from (fake) sysfs, the
// settings file and the adapter query command; feeding; the state flags,
// heights and the mode file; and the bar painted in system mode. Every test
// runs in a private mount namespace over /tmp, /usr/data and /sys/class.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "platform/evdev.h"
#include "platform/sysfs.h"

using namespace kivo;

namespace {

const char* const kCapacity = "/sys/class/power_supply/battery/capacity";
const char* const kStatus = "/sys/class/power_supply/battery/status";
const char* const kOperstate = "/sys/class/net/wlan0/operstate";
const char* const kSettings = "/usr/data/kivo/settings.conf";
const char* const kModeFile = "/tmp/kivoapp_sbar";

void mkdirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
}

class Sys : public ::testing::Test {
protected:
  void SetUp() override {
    KIVO_REQUIRE_SANDBOX();
    mkdirs("/sys/class/power_supply/battery");
    mkdirs("/sys/class/net/wlan0");
    mkdirs("/usr/data/kivo");
    unsetenv("KIVO_FULLSCREEN");
    unsetenv("KIVO_UI_DUMP");
    bin_ = new kivo_test::TempDir();
    use_hci_tool();
  }
  void TearDown() override {
    kivo_ui_shutdown();
    platform::use(nullptr);
    delete bin_;
  }
  // The device with the adapter query pointed at tool_.
  void use_hci_tool() {
    kivo_test::use_changed([this](platform::backend& b) { b.hci_tool = tool_.c_str(); });
  }
  // A fake adapter tool that counts its runs and then runs body (sh).
  void fake_tool(const std::string& body) {
    tool_ = bin_->file("hciconfig");
    ASSERT_TRUE(kivo_test::write_file(
        tool_ + ".new", "#!/bin/sh\necho run >> " + bin_->file("runs") + "\n" + body + "\n"));
    ::chmod((tool_ + ".new").c_str(), 0755);
    ::rename((tool_ + ".new").c_str(), tool_.c_str());
    use_hci_tool();
  }
  void fake_hciconfig(const std::string& out) { fake_tool("printf '" + out + "'"); }
  int hci_runs() const {
    const std::string s = kivo_test::read_file(bin_->file("runs"));
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
  }
  std::string tool_ = "/nonexistent/hciconfig";
  kivo_test::TempDir* bin_ = nullptr;
};

// Runs fn on a thread of its own; false when it has not returned within ms
// (the thread is then left blocked, and the test fails instead of hanging).
bool returns_within(int ms, std::function<void()> fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> f = done->get_future();
  std::thread([fn, done] {
    fn();
    done->set_value();
  }).detach();
  return f.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

long long elapsed_ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
      .count();
}

TEST_F(Sys, BatteryAndWifiFromSysfs) {
  struct {
    const char *capacity, *status, *operstate;
    int pct, charging, wifi;
  } cases[] = {
      {"87\n", "Charging\n", "up\n", 87, 1, 1},
      {"150\n", "Full\n", "down\n", -1, 1, 0},
      {nullptr, "Not charging\n", "dormant\n", -1, 0, 0},
      {"", "Discharging", "up \n", -1, 0, 0},
      {"0", nullptr, "UP", 0, 0, 0},
      {"-3\r\n", "Charg", "up\r\n", -1, 1, 1},
      {"100", "", nullptr, 100, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.capacity ? c.capacity : "(none)") << "/"
                                    << (c.status ? c.status : "(none)"));
    for (auto [path, text] : {std::pair{kCapacity, c.capacity}, std::pair{kStatus, c.status},
                              std::pair{kOperstate, c.operstate}}) {
      ::unlink(path);
      if (text) {
        ASSERT_TRUE(kivo_test::write_file(path, text));
      }
    }
    kivo_ui_sys_refresh();
    const kivo_sys_info_t* s = kivo_ui_sys_get();
    EXPECT_EQ(s->battery_pct, c.pct);
    EXPECT_EQ(s->charging, c.charging);
    EXPECT_EQ(s->wifi_on, c.wifi);
    EXPECT_EQ(s->wifi_connected, c.wifi);
    EXPECT_EQ(s->wifi_rssi, -1000);
    EXPECT_EQ(s->bt_present, 0);
    EXPECT_EQ(s->bt_powered, 0);
  }
}

TEST_F(Sys, VolumeAndBrightnessFromSettings) {
  struct {
    const char* file;
    int volume, brightness;
  } cases[] = {
      {nullptr, 60, 100},
      {"audio.volume=80\naudio.volume_max=50\n", 50, 100},
      {"display.brightness=0\ndisplay.brightness_min=20\n", 60, 20},
      {"display.brightness=150\naudio.volume=-5\n", 0, 100},
      {"display.brightness=35\naudio.volume= 120 \n", 100, 35},
      {"audio.volume=\ndisplay.brightness=x\n", 0, 1},  // present but not numeric: 0
      // Past the int range: held at its ends, never wrapped.
      {"audio.volume=2147483648\n", 100, 100},
      {"audio.volume=4294967356\n", 100, 100},
      {"audio.volume=-2147483649\ndisplay.brightness=99999999999\n", 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    ::unlink(kSettings);
    if (c.file) {
      ASSERT_TRUE(kivo_test::write_file(kSettings, c.file));
    }
    ASSERT_EQ(kivo_ui_sys_init(), 0);
    EXPECT_EQ(kivo_ui_sys_get()->volume, c.volume);
    EXPECT_EQ(kivo_ui_sys_get()->brightness, c.brightness);
  }
}

TEST_F(Sys, VolumeReaderAndClamp) {
  kivo_test::TempDir dir;
  const std::string f = dir.file("s.conf");
  ASSERT_TRUE(kivo_test::write_file(f, "a = 42abc\nb=\nc=7\nc=9\n"));
  EXPECT_EQ(kivo_ui_vol_read(f.c_str(), "a", -1), 42);
  EXPECT_EQ(kivo_ui_vol_read(f.c_str(), "b", -1), 0);
  EXPECT_EQ(kivo_ui_vol_read(f.c_str(), "c", -1), 7);
  EXPECT_EQ(kivo_ui_vol_read(f.c_str(), "d", -1), -1);
  EXPECT_EQ(kivo_ui_vol_read(dir.file("none").c_str(), "a", -2), -2);
  EXPECT_EQ(kivo_ui_vol_read(nullptr, "a", -3), -3);
  EXPECT_EQ(kivo_ui_vol_read(f.c_str(), nullptr, -4), -4);
  struct {
    int vol, max, want;
  } clamps[] = {{50, 100, 50}, {150, 100, 100}, {-5, 100, 0}, {80, 50, 50}, {80, -1, 0}, {80, 300, 80}};
  for (const auto& c : clamps) EXPECT_EQ(kivo_ui_vol_clamp(c.vol, c.max), c.want);
}

TEST_F(Sys, BluetoothQueryIsRateLimited) {
  mkdirs("/sys/class/bluetooth/hci0");
  fake_hciconfig("hci0:\\tType: Primary\\n\\tUP RUNNING PSCAN\\n");
  kivo_ui_sys_refresh();
  EXPECT_EQ(kivo_ui_sys_get()->bt_present, 1);
  EXPECT_EQ(kivo_ui_sys_get()->bt_powered, 1);
  EXPECT_EQ(hci_runs(), 1);
  // Within 30 s the old answer stays and the tool is not run again.
  fake_hciconfig("hci0:\\n\\tDOWN\\n");
  (void)kivo_ui_sys_statusbar_force();
  kivo_ui_sys_refresh();
  EXPECT_EQ(kivo_ui_sys_get()->bt_powered, 1);
  EXPECT_EQ(hci_runs(), 1);
  EXPECT_EQ(kivo_ui_sys_statusbar_force(), 1);
  // The adapter gone: not powered, without a query.
  ::rmdir("/sys/class/bluetooth/hci0");
  kivo_ui_sys_refresh();
  EXPECT_EQ(kivo_ui_sys_get()->bt_present, 0);
  EXPECT_EQ(kivo_ui_sys_get()->bt_powered, 0);
  EXPECT_EQ(hci_runs(), 1);
}

TEST_F(Sys, BluetoothPoweredOnlyByAnExactUpToken) {
  mkdirs("/sys/class/bluetooth/hci0");
  fake_hciconfig("hci0:\\tUPPER DOWN\\n\\tup\\n");
  kivo_ui_sys_refresh();
  EXPECT_EQ(kivo_ui_sys_get()->bt_present, 1);
  EXPECT_EQ(kivo_ui_sys_get()->bt_powered, 0);
  EXPECT_EQ(hci_runs(), 1);
}

// Regression: a query that slept, printed without end or left a child
// holding its output kept kivo_ui_init (and every 30 s re-check) waiting.
TEST_F(Sys, BluetoothQueryIsBoundedInTimeAndOutput) {
  const std::string lingerer = bin_->file("lingerer");
  // Answers get a generous deadline, so that only the hanging cases can
  // reach theirs; every case must end well before the 5 s its sleeps take.
  struct {
    const char* name;
    std::string body;
    int deadline_ms;
    long want;  // bytes captured, or -1
  } cases[] = {
      {"answers", "echo UP", 3000, 3},
      {"sleeps", "sleep 5; echo UP", platform::kQueryDeadlineMs, -1},
      {"prints without end", "while :; do echo UP; done", 3000, -1},
      {"closes its output and sleeps", "exec >&-; sleep 5", platform::kQueryDeadlineMs, -1},
      {"leaves a child holding the pipe", "sleep 5 & echo $! > " + lingerer + "; echo UP", 3000, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_tool(c.body);
    const char* const argv[] = {tool_.c_str(), "-a", "hci0", nullptr};
    char out[platform::kQueryOutputMax];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::command_capture(argv, out, sizeof out, c.deadline_ms), c.want);
    EXPECT_LT(elapsed_ms(t0), c.deadline_ms == platform::kQueryDeadlineMs ? 1000 : 2500);
  }
  // What the query left behind was killed with its process group.
  const std::string pid = kivo_test::read_file(lingerer);
  ASSERT_FALSE(pid.empty());
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    const std::string stat = kivo_test::read_file("/proc/" + std::to_string(std::stoi(pid)) + "/stat");
    const size_t paren = stat.rfind(')');
    gone = paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(gone) << "pid " << pid;
  // Only an absolute path is run: no PATH lookup, no shell.
  const char* const relative[] = {"sh", "-c", "echo UP", nullptr};
  char out[64];
  EXPECT_EQ(platform::command_capture(relative, out, sizeof out, 200), -1);
}

TEST_F(Sys, HangingQueryLeavesInitPromptAndUnpowered) {
  mkdirs("/sys/class/bluetooth/hci0");
  fake_tool("echo UP; sleep 5");
  const auto t0 = std::chrono::steady_clock::now();
  kivo_ui_sys_refresh();
  EXPECT_LT(elapsed_ms(t0), 1000);
  EXPECT_EQ(kivo_ui_sys_get()->bt_present, 1);
  EXPECT_EQ(kivo_ui_sys_get()->bt_powered, 0);
  EXPECT_EQ(hci_runs(), 1);
}

// Regression: a FIFO at a sysfs node blocked the open, and with it init.
TEST_F(Sys, FifoAtASysfsNodeReadsAsMissing) {
  ASSERT_EQ(::mkfifo(kCapacity, 0644), 0);
  ASSERT_EQ(::mkfifo(kOperstate, 0644), 0);
  ASSERT_TRUE(returns_within(2000, [] { kivo_ui_sys_refresh(); }));
  EXPECT_EQ(kivo_ui_sys_get()->battery_pct, -1);
  EXPECT_EQ(kivo_ui_sys_get()->wifi_on, 0);
}

TEST_F(Sys, FeedClampsBrightnessOnly) {
  kivo_sys_info_t in = {55, 1, 1, 0, -80, 1, 1, 140, 250};
  (void)kivo_ui_sys_statusbar_force();
  kivo_ui_sys_feed(&in);
  const kivo_sys_info_t* s = kivo_ui_sys_get();
  EXPECT_EQ(s->battery_pct, 55);
  EXPECT_EQ(s->wifi_connected, 0);
  EXPECT_EQ(s->wifi_rssi, -80);
  EXPECT_EQ(s->volume, 140);  // not validated
  EXPECT_EQ(s->brightness, 100);
  EXPECT_EQ(kivo_ui_sys_statusbar_force(), 1);
  EXPECT_EQ(kivo_ui_sys_statusbar_force(), 0);
  in.brightness = -5;
  kivo_ui_sys_feed(&in);
  EXPECT_EQ(s->brightness, 0);
  kivo_ui_sys_feed(nullptr);
  EXPECT_EQ(s->brightness, 0);
}

TEST_F(Sys, ModeFileAndHeights) {
  ::umask(022);
  struct {
    int bar, fullscreen, collapsed;
    char byte;
    int height, visible, active;
  } cases[] = {
      {1, 0, 0, '0', 28, 1, 1}, {1, 1, 0, '2', 0, 0, 0}, {1, 1, 1, '1', 4, 0, 1},
      {1, 0, 1, '1', 4, 1, 1},  {0, 0, 0, '0', 0, 0, 0}, {0, 1, 1, '1', 0, 0, 0},
  };
  kivo_ui_sys_init();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bar << c.fullscreen << c.collapsed);
    kivo_ui_statusbar_set_collapsed(c.collapsed);
    kivo_ui_set_statusbar(c.bar);
    kivo_ui_set_fullscreen(c.fullscreen);
    EXPECT_EQ(kivo_test::read_file(kModeFile), std::string(1, c.byte));
    EXPECT_EQ(kivo_ui_statusbar_height(), c.height);
    EXPECT_EQ(kivo_ui_sys_statusbar_height(), c.height);
    EXPECT_EQ(kivo_ui_statusbar_visible(), c.visible);
    EXPECT_EQ(kivo_ui_sys_statusbar_active(), c.active);
  }
  struct stat st;
  ASSERT_EQ(::stat(kModeFile, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Sys, SystemModeNeverWritesTheModeFile) {
  kivo_ui_sys_set_system_mode(1);
  EXPECT_EQ(kivo_ui_sys_render_enabled(), 1);
  kivo_ui_set_fullscreen(1);
  kivo_ui_statusbar_set_collapsed(1);
  kivo_ui_sbar_write_mode();
  EXPECT_NE(::access(kModeFile, F_OK), 0);
  kivo_ui_sys_set_system_mode(0);
  kivo_ui_sbar_write_mode();
  EXPECT_EQ(kivo_test::read_file(kModeFile), "1");
}

// Regression: whatever is planted at the two one-byte files in /tmp (a
// link to another file, a FIFO with or without a reader) is left alone:
// nothing else is truncated and the writer never waits. A FIFO at the mode
// file froze hello on FULLSCREEN; a hard link truncated its target.
TEST_F(Sys, PlantedMarkerFilesAreRefusedWithoutWaiting) {
  struct Writer {
    const char* path;
    std::function<void()> write;
  } writers[] = {
      {kModeFile, [] { kivo_ui_set_fullscreen(1); }},
      {platform::kActivityPath, [] { platform::evdev_device_ops().mark_activity(); }},
  };
  enum Plant { kSymlink, kHardLink, kFifo, kFifoWithReader };
  for (const auto& w : writers) {
    for (Plant plant : {kSymlink, kHardLink, kFifo, kFifoWithReader}) {
      SCOPED_TRACE(testing::Message() << w.path << " plant " << plant);
      ::unlink(w.path);
      ASSERT_TRUE(kivo_test::write_file("/tmp/victim", "keep"));
      int reader = -1;
      switch (plant) {
      case kSymlink: ASSERT_EQ(::symlink("/tmp/victim", w.path), 0); break;
      case kHardLink: ASSERT_EQ(::link("/tmp/victim", w.path), 0); break;
      case kFifo: ASSERT_EQ(::mkfifo(w.path, 0666), 0); break;
      case kFifoWithReader:
        ASSERT_EQ(::mkfifo(w.path, 0666), 0);
        reader = ::open(w.path, O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        break;
      }
      EXPECT_TRUE(returns_within(2000, w.write));
      EXPECT_EQ(kivo_test::read_file("/tmp/victim"), "keep");
      if (reader >= 0) {
        char b;
        EXPECT_LE(::read(reader, &b, 1), 0);  // nothing went into the FIFO
        ::close(reader);
      }
    }
    // A plain file of ours is still rewritten.
    ::unlink(w.path);
    ASSERT_TRUE(kivo_test::write_file(w.path, "xyz"));
    w.write();
    EXPECT_EQ(kivo_test::read_file(w.path).size(), 1u);
  }
}

TEST_F(Sys, NotificationPullLogsAWarning) {
  testing::internal::CaptureStderr();
  kivo_ui_sys_notif_pull();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("notif_pull: notification center TBD (wired)"), std::string::npos);
}

// ---- the bar painted in system mode -----------------------------------------

constexpr uint32_t kSentinel = 0x00FF00;

class SysRender : public Sys {
protected:
  void SetUp() override {
    Sys::SetUp();
    if (IsSkipped()) return;
    kivo_ui_size_t sz = {480, 720};
    ASSERT_EQ(kivo_ui_init(&sz), 0);
    kivo_ui_clear(kSentinel);
    kivo_ui_sys_set_system_mode(1);
    pal_ = kivo_theme_get();  // no settings file: style 0 dark
  }
  void feed(int battery, int rssi) {
    kivo_sys_info_t in = {battery, 0, 1, 1, rssi, 1, 1, 70, 80};
    kivo_ui_sys_feed(&in);
  }
  uint32_t px(int x, int y) const { return kivo_test::pixel(x, y); }
  uint32_t s(uint32_t c) const { return kivo_test::stored(c); }
  // Pixels of the icon cell (x..x+31, rows 0..26, above the hairline).
  std::vector<uint32_t> cell(int x) const {
    std::vector<uint32_t> v;
    for (int y = 0; y < 27; ++y)
      for (int c = 0; c < 32; ++c) v.push_back(px(x + c, y));
    return v;
  }
  std::vector<uint32_t> icon_reference(int icon, int h, uint32_t color) {
    kivo_ui_fill_rect(0, 0, 480, 28, pal_->bg);
    kivo_gfx_blit_icon(icon, 0, 0, h, color, 14);
    return cell(0);
  }
  const kivo_palette_t* pal_ = nullptr;
};

TEST_F(SysRender, KeyPixelsOfTheFullBar) {
  feed(50, -1000);
  kivo_ui_sys_statusbar_render();
  // Background, hairline, untouched page below.
  EXPECT_EQ(px(200, 2), s(pal_->bg));
  EXPECT_EQ(px(200, 27), s(pal_->on_bg_muted));
  EXPECT_EQ(px(200, 28), s(kSentinel));
  // Text top is (28 - 14) / 2 = 7. Battery text "50%" ends at 472: the '5'
  // starts at 436 with a full top row; volume "70%" starts at 352.
  EXPECT_EQ(px(436, 7), s(pal_->on_bg));
  EXPECT_EQ(px(436, 9), s(pal_->on_bg));  // '5' row 1: left column
  EXPECT_EQ(px(352, 7), s(pal_->on_bg));
  EXPECT_EQ(px(352, 9), s(pal_->bg));  // '7' row 1: right column only
  EXPECT_EQ(px(360, 9), s(pal_->on_bg));
  // Brightness "80%" at 184: the '8' top row covers columns 1-3 only.
  EXPECT_EQ(px(184, 7), s(pal_->bg));
  EXPECT_EQ(px(186, 7), s(pal_->on_bg));
  // The clock starts at x 8 with a digit: some ink in its first cell.
  int ink = 0;
  for (int y = 7; y < 21; ++y)
    for (int x = 8; x < 20; ++x) ink += px(x, y) == s(pal_->on_bg);
  EXPECT_GT(ink, 0);
  EXPECT_EQ(kivo_ui_sys_statusbar_force(), 0);  // cleared by the paint
}

TEST_F(SysRender, IconsInTheirCells) {
  feed(50, -1000);
  kivo_ui_sys_statusbar_render();
  const std::vector<uint32_t> batt = cell(398), vol = cell(314), bt = cell(272), wifi = cell(230),
                              bright = cell(146);
  EXPECT_NE(batt, std::vector<uint32_t>(batt.size(), s(pal_->bg)));  // ink in the cell
  EXPECT_EQ(batt, icon_reference(2, 16, pal_->on_bg));
  EXPECT_EQ(vol, icon_reference(3, 16, pal_->on_bg));
  EXPECT_EQ(bt, icon_reference(11, 16, pal_->on_bg_muted));
  EXPECT_EQ(wifi, icon_reference(5, 16, pal_->on_bg));
  EXPECT_EQ(bright, icon_reference(4, 16, pal_->on_bg));

  // Weak signal shows icon 7 at its natural height; no battery moves the
  // volume item to the right edge.
  kivo_ui_clear(kSentinel);
  feed(-1, -80);
  kivo_ui_sys_statusbar_render();
  EXPECT_EQ(px(436, 9), s(pal_->bg));  // now the '7' of "70%"
  EXPECT_EQ(px(444, 9), s(pal_->on_bg));
  const std::vector<uint32_t> weak = cell(314);  // 472 - 74 - 10 - 32 - 10 - 32
  EXPECT_EQ(weak, icon_reference(7, 0, pal_->on_bg));
}

TEST_F(SysRender, WifiIconBySignalStrength) {
  struct {
    int connected, rssi, icon, h;
  } cases[] = {
      {1, -1000, 5, 16}, {1, -999, 7, 0}, {1, -60, 5, 16}, {1, -61, 6, 0},
      {1, -75, 6, 0},    {1, -76, 7, 0},  {0, -50, 8, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "connected " << c.connected << " rssi " << c.rssi);
    kivo_ui_clear(kSentinel);
    kivo_sys_info_t in = {50, 0, 1, c.connected, c.rssi, 1, 1, 70, 80};
    kivo_ui_sys_feed(&in);
    kivo_ui_sys_statusbar_render();
    const std::vector<uint32_t> wifi = cell(230);
    EXPECT_EQ(wifi, icon_reference(c.icon, c.h, pal_->on_bg));
  }
}

TEST_F(SysRender, OffsetShiftsTheBarUp) {
  feed(50, -1000);
  kivo_ui_sys_statusbar_render_off(10);
  EXPECT_EQ(px(200, 0), s(pal_->bg));
  EXPECT_EQ(px(200, 16), s(pal_->bg));
  EXPECT_EQ(px(200, 17), s(pal_->on_bg_muted));
  EXPECT_EQ(px(200, 18), s(kSentinel));
  kivo_ui_clear(kSentinel);
  kivo_ui_sys_statusbar_render_off(28);
  kivo_ui_sys_statusbar_render_off(40);
  EXPECT_EQ(px(200, 0), s(kSentinel));
  EXPECT_EQ(px(436, 0), s(kSentinel));
}

TEST_F(SysRender, NothingOutsideSystemModeOrWithoutABar) {
  kivo_ui_sys_set_system_mode(0);
  kivo_ui_sys_statusbar_render();
  EXPECT_EQ(px(200, 2), s(kSentinel));
  kivo_ui_sys_set_system_mode(1);
  kivo_ui_set_fullscreen(1);
  kivo_ui_sys_statusbar_render();
  EXPECT_EQ(px(200, 2), s(kSentinel));
}

TEST_F(SysRender, NarrowScreenDropsBrightnessFirst) {
  kivo_ui_shutdown();
  kivo_ui_size_t sz = {300, 100};
  ASSERT_EQ(kivo_ui_init(&sz), 0);
  kivo_ui_clear(kSentinel);
  kivo_sys_info_t in = {50, 0, 0, 0, -1000, 0, 0, 70, 80};
  kivo_ui_sys_feed(&in);
  kivo_ui_sys_statusbar_render();
  // Battery ends the cursor at 208, volume at 124; 124 - 84 is not beyond
  // the clock's 96 + 22, so "80%" (whose '0' would ink 102..107 of row 7,
  // right of the clock's last cell) is not drawn.
  for (int x = 102; x < 108; ++x) EXPECT_EQ(px(x, 7), s(pal_->bg)) << x;
  EXPECT_EQ(px(256, 7), s(pal_->on_bg));  // "50%" ends at 292: its '5' is drawn
}

}  // namespace
