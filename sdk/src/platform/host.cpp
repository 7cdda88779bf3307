// The host twin: in-memory nodes and files behind one mutex (the UI thread
// reads them, a test or the simulator writes them), an adjustable clock of
// atomics (the reader thread reads it), and a pipe as touch node 0.
#include "platform/host.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/io.h"
#include "platform/settings_file.h"

namespace kivo::platform::host {
namespace {

std::mutex g_mu;
std::map<std::string, std::string> g_nodes;
bool g_has_command = false;
std::string g_command;

std::atomic<bool> g_held{false};
std::atomic<uint64_t> g_held_ms{0};
std::atomic<int64_t> g_offset_ms{0};

// Touch node 0: the reader holds the read end, touch_send the write end.
std::atomic<int> g_touch_w{-1};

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

int touch_open(int index) {
  if (index != 0) return -1;
  int p[2];
  if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  const int old = g_touch_w.exchange(p[1]);
  if (old >= 0) ::close(old);
  return p[0];
}

void touch_close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

void mark_activity() { set_node(kActivityPath, "1"); }

constexpr platform::evdev_ops kEvdev{touch_open, read_retrying, touch_close_fd, mark_activity};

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

} // namespace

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

bool touch_send(uint16_t type, uint16_t code, int32_t value) {
  const int fd = g_touch_w.load();
  if (fd < 0) return false;
  input_event rec{};
  rec.type = type;
  rec.code = code;
  rec.value = value;
  return ::write(fd, &rec, sizeof rec) == (ssize_t)sizeof rec;
}

void touch_close() {
  const int fd = g_touch_w.exchange(-1);
  if (fd >= 0) ::close(fd);
}

} // namespace kivo::platform::host
