// Status bar and system information: the kivo_sys_info_t record (battery,
// Wi-Fi, Bluetooth from sysfs and the adapter query command; volume and
// brightness from the settings file), the status-bar state flags and
// heights, the one-byte mode file for the system shell, and the bar
// renderer used in system mode.
// Calls: the text and primitive calls of the graphics module, the collapse
// state (kivo_ui_statusbar_collapsed), the theme palette, kivo_log, the
// platform seam (platform/platform.h) and kivo_ui_vol_read.
// Reads, through the seam: the battery capacity and status nodes, the wlan0
// operstate node, the hci0 adapter node, the output of the adapter query
// ("hciconfig -a hci0", errors discarded, 200 ms at most) and the device
// settings file.
// Writes, through the seam: the status-bar mode file (application mode only).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kivo_ui.h"
#include "platform/platform.h"
#include "platform/settings_file.h"
#include "platform/sysfs.h"

using namespace kivo;

namespace {

// ---- state ----------------------------------------------------------------

constexpr int kBarH = 28;
constexpr int kCollapsedH = 4;
constexpr int kTextSize = 20;
constexpr uint64_t kBtInterval = 30000;

// Status icon indices of the graphics module's icon set.
constexpr int SB_ICON_BATT = 2;
constexpr int SB_ICON_VOL = 3;
constexpr int SB_ICON_BRIGHT = 4;
constexpr int SB_ICON_WIFI_STRONG = 5;
constexpr int SB_ICON_WIFI_MEDIUM = 6;
constexpr int SB_ICON_WIFI_WEAK = 7;
constexpr int SB_ICON_WIFI_NO = 8;
constexpr int SB_ICON_WIFI_OFF = 9;
constexpr int SB_ICON_BT_CONN = 11;

kivo_sys_info_t g_sys = {};
// Both read by the input reader thread (status-bar hot zone); written only
// by the UI thread.
std::atomic<int> g_statusbar_on{1};
std::atomic<int> g_fullscreen{0};
int g_statusbar_force = 0;
int g_sys_render = 0;
uint64_t last_bt_ms = 0;

// ---- sources ----------------------------------------------------------------

int sysfs_int(const char* path) {
  char buf[24];
  platform::sys().read_node(path, buf, sizeof buf);
  if (buf[0] == '\0') return -1;
  return kivo_parse_int(buf, 0);
}

int settings_int(const char* key, int def) {
  return kivo_ui_vol_read(platform::kSettingsPath, key, def);
}

void read_volume_brightness() {
  g_sys.volume = kivo_ui_vol_clamp(settings_int("audio.volume", 60),
                                   settings_int("audio.volume_max", 100));
  int b = settings_int("display.brightness", 101);
  const int bmin = settings_int("display.brightness_min", 1);
  if (b < bmin) b = bmin;
  if (b > 100) b = 100;
  g_sys.brightness = b;
}

// The adapter is powered when any token of the query's output is "UP". The
// query runs on the calling thread, so it is bounded: a tool that hangs,
// prints without end or leaves a child behind counts as not powered, as a
// tool that cannot be started does.
int hci_powered() {
  const char* const argv[] = {platform::current().hci_tool, "-a", "hci0", nullptr};
  char out[platform::kQueryOutputMax];
  if (platform::sys().command_capture(argv, out, sizeof out, platform::kQueryDeadlineMs) < 0) return 0;
  int up = 0;
  char* save = nullptr;
  for (char* t = strtok_r(out, " \t\r\n", &save); t; t = strtok_r(nullptr, " \t\r\n", &save))
    if (std::strcmp(t, "UP") == 0) up = 1;
  return up;
}

// ---- rendering ------------------------------------------------------------------

int sb_wifi_icon(const kivo_sys_info_t& s) {
  if (!s.wifi_on) return SB_ICON_WIFI_OFF;
  if (!s.wifi_connected) return SB_ICON_WIFI_NO;
  if (s.wifi_rssi < -999 || s.wifi_rssi >= -60) return SB_ICON_WIFI_STRONG;
  if (s.wifi_rssi < -75) return SB_ICON_WIFI_WEAK;
  return SB_ICON_WIFI_MEDIUM;
}

// Places one right-hand item ending at *cursor: icon (or -1) in a 32-px cell
// at its left edge, text right-aligned at the cursor; moves the cursor left.
void sb_r_place(int* cursor, int icon, const char* text, uint32_t color, int icon_h, int text_y,
                int icon_cy) {
  const int tw = text ? kivo_ui_text_width(text, kTextSize) : 0;
  int w = tw;
  if (icon >= 0) w += 32;
  if (icon >= 0 && text) w += 6;
  const int left = *cursor - w;
  if (icon >= 0) kivo_gfx_blit_icon(icon, left, 0, icon_h, color, icon_cy);
  if (text) kivo_ui_text_right(*cursor, text_y, text, kTextSize, color);
  *cursor -= w + 10;
}

}  // namespace

// ---- public functions ---------------------------------------------------------------

extern "C" {

int kivo_ui_sys_init(void) {
  std::memset(&g_sys, 0, sizeof g_sys);
  g_sys.battery_pct = -1;
  read_volume_brightness();
  g_statusbar_on = 1;
  g_fullscreen = 0;
  g_statusbar_force = 1;
  kivo_ui_sys_refresh();
  return 0;
}

void kivo_ui_sys_refresh(void) {
  int pct = sysfs_int(platform::kBatteryCapacity);
  if (pct < 0 || pct > 100) pct = -1;
  g_sys.battery_pct = pct;

  char buf[16];
  platform::sys().read_node(platform::kBatteryStatus, buf, sizeof buf);
  g_sys.charging = (std::strstr(buf, "Charg") || std::strstr(buf, "Full")) ? 1 : 0;

  platform::sys().read_node(platform::kWlanOperstate, buf, sizeof buf);
  g_sys.wifi_on = g_sys.wifi_connected = std::strcmp(buf, "up") == 0 ? 1 : 0;
  g_sys.wifi_rssi = -1000;

  read_volume_brightness();

  const uint64_t now = kivo_ui_time_ms();
  g_sys.bt_present = platform::sys().node_exists(platform::kBtAdapter) ? 1 : 0;
  if (g_sys.bt_present) {
    // The query is a process start: at most once per 30 s. No check yet
    // (time 0) never counts as recent.
    if (last_bt_ms != 0 && now - last_bt_ms < kBtInterval) {
      g_statusbar_force = 1;
      return;
    }
    g_sys.bt_powered = hci_powered();
  } else {
    g_sys.bt_powered = 0;
  }
  last_bt_ms = now;
  g_statusbar_force = 1;
}

const kivo_sys_info_t* kivo_ui_sys_get(void) { return &g_sys; }

void kivo_ui_sys_feed(const kivo_sys_info_t* info) {
  if (!info) return;
  g_sys.battery_pct = info->battery_pct;
  g_sys.charging = info->charging;
  g_sys.wifi_on = info->wifi_on;
  g_sys.wifi_connected = info->wifi_connected;
  g_sys.wifi_rssi = info->wifi_rssi;
  g_sys.bt_present = info->bt_present;
  g_sys.bt_powered = info->bt_powered;
  g_sys.volume = info->volume;
  int b = info->brightness;
  if (b < 0) b = 0;
  if (b > 100) b = 100;
  g_sys.brightness = b;
  g_statusbar_force = 1;
}

void kivo_ui_sys_set_system_mode(int on) {
  g_sys_render = on ? 1 : 0;
  g_statusbar_force = 1;
}

int kivo_ui_sys_render_enabled(void) { return g_sys_render; }

void kivo_ui_sys_notif_pull(void) {
  kivo_log(KIVO_LOG_WARN, "notif_pull: notification center TBD (wired)");
}

void kivo_ui_set_statusbar(int on) {
  g_statusbar_on = on ? 1 : 0;
  g_statusbar_force = 1;
  kivo_ui_sbar_write_mode();
}

void kivo_ui_set_fullscreen(int on) {
  g_fullscreen = on ? 1 : 0;
  g_statusbar_force = 1;
  kivo_ui_sbar_write_mode();
}

int kivo_ui_statusbar_visible(void) { return g_statusbar_on && !g_fullscreen ? 1 : 0; }

int kivo_ui_sys_statusbar_active(void) {
  return g_statusbar_on && (kivo_ui_statusbar_collapsed() || !g_fullscreen) ? 1 : 0;
}

int kivo_ui_statusbar_height(void) {
  if (!kivo_ui_sys_statusbar_active()) return 0;
  return kivo_ui_statusbar_collapsed() ? kCollapsedH : kBarH;
}

int kivo_ui_sys_statusbar_height(void) { return kivo_ui_statusbar_height(); }

int kivo_ui_sys_statusbar_force(void) {
  const int f = g_statusbar_force;
  g_statusbar_force = 0;
  return f;
}

void kivo_ui_sbar_write_mode(void) {
  if (g_sys_render) return;
  const char byte = kivo_ui_statusbar_collapsed() ? '1' : g_fullscreen ? '2' : '0';
  // A refused open (a link planted at the path, no /tmp) is ignored like
  // any other failure: the shell then keeps its previous mode.
  (void)platform::sys().write_marker(platform::kSbarModeFile, byte);
}

void kivo_ui_sys_statusbar_render_off(int off) {
  if (!g_sys_render || !kivo_ui_sys_statusbar_active()) return;
  if (off < 0) off = 0;
  if (off > kBarH) off = kBarH;
  const int vis = kBarH - off;
  if (vis == 0) return;
  const kivo_palette_t* pal = kivo_theme_get();
  const int width = kivo_ui_width();
  kivo_ui_fill_rect(0, 0, width, vis, pal->bg);

  int text_y = (kBarH - kivo_ui_text_height(kTextSize)) / 2;
  if (text_y < 1) text_y = 1;
  text_y -= off;
  const int icon_cy = 14 - off;

  char clock[16];
  const time_t t = std::time(nullptr);
  struct tm lt;
  if (!localtime_r(&t, &lt)) std::memset(&lt, 0, sizeof lt);
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
  kivo_ui_text(8, text_y, clock, kTextSize, pal->on_bg);

  int cursor = width - 8;
  char txt[16];
  if (g_sys.battery_pct >= 0) {
    std::snprintf(txt, sizeof txt, "%d%%", g_sys.battery_pct);
    sb_r_place(&cursor, SB_ICON_BATT, txt, pal->on_bg, 16, text_y, icon_cy);
  }
  std::snprintf(txt, sizeof txt, "%d%%", g_sys.volume);
  sb_r_place(&cursor, SB_ICON_VOL, txt, pal->on_bg, 16, text_y, icon_cy);
  if (g_sys.bt_present && g_sys.bt_powered)
    sb_r_place(&cursor, SB_ICON_BT_CONN, nullptr, pal->on_bg_muted, 16, text_y, icon_cy);
  if (g_sys.wifi_on) {
    const int icon = sb_wifi_icon(g_sys);
    const int h = (icon == SB_ICON_WIFI_STRONG || icon == SB_ICON_WIFI_NO) ? 16 : 0;
    sb_r_place(&cursor, icon, nullptr, pal->on_bg, h, text_y, icon_cy);
  }
  if (g_sys.brightness > 0) {
    const int b = g_sys.brightness > 100 ? 100 : g_sys.brightness;
    std::snprintf(txt, sizeof txt, "%d%%", b);
    // Dropped first on a narrow screen so that it never runs into the clock.
    if (cursor - (kivo_ui_text_width(txt, kTextSize) + 48) > kivo_ui_text_width(clock, kTextSize) + 22)
      sb_r_place(&cursor, SB_ICON_BRIGHT, txt, pal->on_bg, 16, text_y, icon_cy);
  }

  const int hair = 27 - off;
  if (hair >= 0 && hair < vis) kivo_ui_fill_rect(0, hair, width, 1, pal->on_bg_muted);
  g_statusbar_force = 0;
}

void kivo_ui_sys_statusbar_render(void) { kivo_ui_sys_statusbar_render_off(0); }

}  // extern "C"
