// The host twin: in-memory nodes and files behind one mutex (the UI thread
// reads them, a test or the simulator writes them), an adjustable clock of
// atomics (the reader thread reads it), and a pipe as touch node 0.
//
// Sections: State and the touch nodes; Display; Touch source; Nodes, files and
// commands; The twin and its controls.
#include "platform/host.h"
#include "platform/quiet_write.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/io.h"
#include "platform/settings_file.h"

namespace kivo::platform::host {
namespace {

// ---- State and the touch nodes ----------------------------------------------

std::mutex g_mu;
std::map<std::string, std::string> g_nodes;
bool g_has_command = false;
std::string g_command;

std::atomic<bool> g_held{false};
std::atomic<uint64_t> g_held_ms{0};
std::atomic<int64_t> g_offset_ms{0};

// The touch nodes: the reader holds each pipe's read end, touch_send the
// write end. One mutex over the table (the reader thread opens, reads and
// queries; a test or the simulator describes and writes).
struct touch_node {
  bool present = false;
  platform::evdev_caps caps;
  platform::evdev_state st;
  int cur_slot = 0;
  int r = -1, w = -1;
};
std::mutex g_tmu;
touch_node g_touch[kTouchNodes];
int g_watch[2] = {-1, -1};

void reset_state(touch_node& n) {
  n.st = platform::evdev_state{};
  for (int i = 0; i < platform::kEvdevMaxSlots; ++i) {
    n.st.id[i] = -1;
    n.st.mt_x[i] = n.st.mt_y[i] = 0;
  }
  n.cur_slot = 0;
}

void reset_touch() {
  std::lock_guard<std::mutex> lock(g_tmu);
  for (touch_node& n : g_touch) {
    if (n.w >= 0) ::close(n.w);
    n = touch_node{};
    reset_state(n);
  }
  g_touch[0].present = true;
  g_touch[0].caps = touch_screen_caps();
}

// Node 0 is a touch screen from the start, before any reset.
[[maybe_unused]] const bool g_touch_ready = (reset_touch(), true);

// Lock held.
void wake_watch() {
  if (g_watch[1] >= 0) {
    const char b = 1;
    (void)!::write(g_watch[1], &b, 1);
  }
}

// Lock held.
touch_node* node_of(int fd) {
  if (fd < 0) return nullptr;
  for (touch_node& n : g_touch)
    if (n.r == fd) return &n;
  return nullptr;
}

// Lock held.
void apply(touch_node& n, uint16_t type, uint16_t code, int32_t value) {
  if (type == EV_KEY && code == BTN_TOUCH) n.st.btn_touch = value != 0;
  if (type != EV_ABS) return;
  const bool in = n.cur_slot >= 0 && n.cur_slot < platform::kEvdevMaxSlots;
  switch (code) {
  case ABS_X: n.st.x = value; break;
  case ABS_Y: n.st.y = value; break;
  case ABS_MT_SLOT:
    n.cur_slot = value;
    n.st.slot = value;
    break;
  case ABS_MT_TRACKING_ID:
    if (in) n.st.id[n.cur_slot] = value;
    break;
  case ABS_MT_POSITION_X:
    if (in) n.st.mt_x[n.cur_slot] = value;
    break;
  case ABS_MT_POSITION_Y:
    if (in) n.st.mt_y[n.cur_slot] = value;
    break;
  default: break;
  }
}

// ---- Display ----------------------------------------------------------------

// The memory display, when one was asked for (UI thread only).
fb_screen g_display{};
std::vector<uint8_t> g_display_mem;
constexpr int kDisplayHandle = 1 << 20;  // never a real descriptor

int fb_open(const char*) { return g_display.bits_per_pixel ? kDisplayHandle : -1; }

int fb_query(int, fb_screen* s) {
  if (!g_display.bits_per_pixel) return -1;
  *s = g_display;
  return 0;
}

uint8_t* fb_map(int, size_t len) {
  g_display_mem.assign(len, 0);
  return g_display_mem.data();
}

void fb_unmap(uint8_t*, size_t) {}
int fb_vsync(int) { return 0; }
void fb_close(int) {}
constexpr fb_ops kFb{fb_open, fb_query, fb_map, fb_unmap, fb_vsync, fb_close, fb_vsync};

// ---- Touch source -----------------------------------------------------------

int touch_open(int index) {
  std::lock_guard<std::mutex> lock(g_tmu);
  if (index < 0 || index >= kTouchNodes || !g_touch[index].present) return -1;
  touch_node& n = g_touch[index];
  int p[2];
  if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  if (n.w >= 0) ::close(n.w);
  n.r = p[0];
  n.w = p[1];
  return p[0];
}

int touch_open_path(const char* path) {
  int index = -1;
  if (!path || std::sscanf(path, kEvdevPathFmt, &index) != 1) return -1;
  char want[32];
  std::snprintf(want, sizeof want, kEvdevPathFmt, index);
  if (std::strcmp(want, path) != 0) return -1;
  return touch_open(index);
}

ssize_t touch_read(int fd, void* buf, size_t len) {
  {
    std::lock_guard<std::mutex> lock(g_tmu);
    const touch_node* n = node_of(fd);
    if (n && !n->present) {
      errno = ENODEV;
      return -1;
    }
  }
  return read_retrying(fd, buf, len);
}

void touch_close_fd(int fd) {
  if (fd < 0) return;
  std::lock_guard<std::mutex> lock(g_tmu);
  if (touch_node* n = node_of(fd)) n->r = -1;
  ::close(fd);
}

int touch_list(int* index, int max) {
  std::lock_guard<std::mutex> lock(g_tmu);
  int n = 0;
  for (int i = 0; i < kTouchNodes && n < max; ++i)
    if (g_touch[i].present) index[n++] = i;
  return n;
}

bool touch_caps(int fd, platform::evdev_caps* out) {
  std::lock_guard<std::mutex> lock(g_tmu);
  const touch_node* n = node_of(fd);
  if (!n || !n->present) return false;
  *out = n->caps;
  out->id = (uint64_t)(n - g_touch) + 1;
  return true;
}

bool touch_state(int fd, int, platform::evdev_state* out) {
  std::lock_guard<std::mutex> lock(g_tmu);
  const touch_node* n = node_of(fd);
  if (!n || !n->present) return false;
  *out = n->st;
  return true;
}

int touch_watch() {
  std::lock_guard<std::mutex> lock(g_tmu);
  if (g_watch[0] < 0 && pipe2(g_watch, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  return g_watch[0];
}

void touch_watch_drain(int fd) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

// A file held here is read from memory; the fixed calibration path without
// one is missing, as on a device without it; any other path is read from
// disk.
bool touch_read_file(const char* path, char* buf, size_t size) {
  if (!path || !buf || size < 2) return false;
  std::string text;
  if (node(path, &text)) {
    if (text.size() > size - 1) return false;
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return true;
  }
  if (std::strcmp(path, kTouchCalibrationPath) == 0) return false;
  return evdev_device_ops().read_file(path, buf, size);
}

void mark_activity() { set_node(kActivityPath, "1"); }

constexpr platform::evdev_ops kEvdev{touch_open,      touch_read,        touch_close_fd, mark_activity,
                                     touch_open_path, touch_list,        touch_caps,     touch_state,
                                     touch_watch,     touch_watch_drain, touch_read_file};

// ---- Nodes, files and commands ----------------------------------------------

void read_node(const char* path, char* buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = '\0';
  std::string text;
  if (!path || size < 2 || !node(path, &text)) return;
  size_t len = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buf, text.data(), len);
  buf[len] = '\0';
  while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = '\0';
}

bool node_exists(const char* path) {
  std::string unused;
  return path && node(path, &unused);
}

// Every command prints the one output chosen, at once.
long command_capture(const char* const[], char* out, size_t size, int) {
  if (!out || size == 0) return -1;
  std::lock_guard<std::mutex> lock(g_mu);
  if (!g_has_command || g_command.size() > size - 1) return -1;
  std::memcpy(out, g_command.c_str(), g_command.size() + 1);
  return (long)g_command.size();
}

// A file held here is matched in memory; the device's fixed settings path
// without one is missing, as on a device without the file; any other path
// (an application's own settings-format file) is read from disk.
bool settings(const char* path, const char* key, char* out, size_t size) {
  if (!path) return false;
  std::string text;
  if (node(path, &text)) {
    FILE* f = fmemopen(text.data(), text.size(), "r");
    if (!f) return false;
    const bool ok = settings_lookup_stream(f, key, out, size);
    std::fclose(f);
    return ok;
  }
  if (std::strcmp(path, kSettingsPath) == 0) return false;
  return settings_lookup(path, key, out, size);
}

bool write_marker(const char* path, char byte) {
  if (!path) return false;
  const char text[2] = {byte, '\0'};
  set_node(path, text);
  return true;
}

constexpr platform::sys_ops kSys{read_node, node_exists, command_capture, settings, write_marker};

}  // namespace

// ---- The twin and its controls ----------------------------------------------

const platform::sys_ops& sys_ops() { return kSys; }
const platform::evdev_ops& evdev_ops() { return kEvdev; }

uint64_t now_ms() {
  if (g_held.load(std::memory_order_acquire)) return g_held_ms.load(std::memory_order_relaxed);
  return (uint64_t)((int64_t)device_now_ms() + g_offset_ms.load(std::memory_order_relaxed));
}

const platform::backend& backend() {
  static const platform::backend b{"host", &kFb, &kEvdev, &kSys, now_ms, kNotifySocketPath};
  return b;
}

void set_display(int width, int height, int bpp) {
  g_display = (bpp == 16 || bpp == 32) && width > 0 && height > 0
                  ? fb_screen{width, height, bpp, width * bpp / 8}
                  : fb_screen{};
}

void reset() {
  set_display(0, 0, 0);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_nodes.clear();
    g_has_command = false;
    g_command.clear();
  }
  clock_release();
  g_offset_ms.store(0);
  reset_touch();
}

void set_node(const char* path, const char* text) {
  if (!path) return;
  std::lock_guard<std::mutex> lock(g_mu);
  if (text)
    g_nodes[path] = text;
  else
    g_nodes.erase(path);
}

bool node(const char* path, std::string* out) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_nodes.find(path);
  if (it == g_nodes.end()) return false;
  if (out) *out = it->second;
  return true;
}

void set_command_output(const char* text) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_has_command = text != nullptr;
  g_command = text ? text : "";
}

void clock_hold(uint64_t ms) {
  g_held_ms.store(ms, std::memory_order_relaxed);
  g_held.store(true, std::memory_order_release);
}

void clock_advance(uint64_t ms) {
  if (g_held.load(std::memory_order_acquire))
    g_held_ms.fetch_add(ms, std::memory_order_relaxed);
  else
    g_offset_ms.fetch_add((int64_t)ms, std::memory_order_relaxed);
}

void clock_release() {
  if (!g_held.exchange(false)) return;
  // Carry on from the held time rather than jump back to the real one.
  g_offset_ms.store((int64_t)g_held_ms.load() - (int64_t)device_now_ms());
}

platform::evdev_caps touch_screen_caps(const char* name) {
  platform::evdev_caps c;
  std::snprintf(c.name, sizeof c.name, "%s", name ? name : "");
  c.direct = true;
  c.btn_touch = true;
  c.x = c.mt_x = {true, 0, 0, 479};
  c.y = c.mt_y = {true, 0, 0, 719};
  return c;
}

void touch_describe(int node, const platform::evdev_caps& caps) {
  if (node < 0 || node >= kTouchNodes) return;
  std::lock_guard<std::mutex> lock(g_tmu);
  touch_node& n = g_touch[node];
  n.caps = caps;
  if (n.present) return;
  n.present = true;
  reset_state(n);
  wake_watch();
}

void touch_unplug(int node) {
  if (node < 0 || node >= kTouchNodes) return;
  std::lock_guard<std::mutex> lock(g_tmu);
  touch_node& n = g_touch[node];
  if (!n.present) return;
  n.present = false;
  if (n.w >= 0) ::close(n.w);  // wakes a poll on the read end
  n.w = -1;
  wake_watch();
}

bool touch_send_to(int node, uint16_t type, uint16_t code, int32_t value) {
  if (node < 0 || node >= kTouchNodes) return false;
  std::lock_guard<std::mutex> lock(g_tmu);
  touch_node& n = g_touch[node];
  if (!n.present || n.w < 0) return false;
  input_event rec{};
  rec.type = type;
  rec.code = code;
  rec.value = value;
  if (quiet_write(n.w, &rec, sizeof rec) != (ssize_t)sizeof rec) return false;  // the reader may be gone
  apply(n, type, code, value);
  return true;
}

bool touch_send(uint16_t type, uint16_t code, int32_t value) {
  return touch_send_to(0, type, code, value);
}

void touch_lose(int node, uint16_t type, uint16_t code, int32_t value) {
  if (node < 0 || node >= kTouchNodes) return;
  std::lock_guard<std::mutex> lock(g_tmu);
  apply(g_touch[node], type, code, value);
}

void touch_close() {
  std::lock_guard<std::mutex> lock(g_tmu);
  if (g_touch[0].w >= 0) ::close(g_touch[0].w);
  g_touch[0].w = -1;
}

}  // namespace kivo::platform::host
