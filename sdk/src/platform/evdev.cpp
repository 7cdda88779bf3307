// Real evdev nodes, the hot-plug watch on their directory, the calibration
// file and the activity marker file. The marker goes through the same
// guarded one-byte writer as the status-bar mode file: /tmp is
// world-writable, and a link or FIFO planted there must neither clobber
// another file nor hold the reader thread.
#include "platform/evdev.h"
#include "platform/io.h"
#include "platform/sysfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kivo::platform {
namespace {

int dev_open_path(const char* path) {
  if (!path) return -1;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  return fd;
}

int dev_open(int index) {
  char path[32];
  std::snprintf(path, sizeof path, kEvdevPathFmt, index);
  return dev_open_path(path);
}

void dev_close(int fd) {
  if (fd >= 0) ::close(fd);
}

void dev_mark_activity() { (void)write_marker_byte(kActivityPath, '1'); }

int dev_list(int* index, int max) {
  DIR* d = ::opendir(kEvdevDir);
  if (!d) return -1;
  int n = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, "event", 5) != 0) continue;
    char* end = nullptr;
    const long v = std::strtol(e->d_name + 5, &end, 10);
    if (end == e->d_name + 5 || *end || v < 0 || v > 100000) continue;
    if (n < max) index[n++] = (int)v;
  }
  ::closedir(d);
  std::sort(index, index + n);
  return n;
}

bool test_bit(const unsigned long* bits, int bit) {
  constexpr int kLong = (int)sizeof(long) * 8;
  return (bits[bit / kLong] >> (bit % kLong)) & 1ul;
}

void read_axis(int fd, int code, const unsigned long* abs_bits, evdev_axis* a) {
  input_absinfo info{};
  if (!test_bit(abs_bits, code) || ::ioctl(fd, EVIOCGABS(code), &info) != 0) return;
  a->present = true;
  a->value = info.value;
  a->min = info.minimum;
  a->max = info.maximum;
}

bool dev_caps(int fd, evdev_caps* out) {
  *out = evdev_caps{};
  constexpr int kLong = (int)sizeof(long) * 8;
  unsigned long ev_bits[(EV_MAX + kLong) / kLong] = {};
  unsigned long abs_bits[(ABS_MAX + kLong) / kLong] = {};
  unsigned long key_bits[(KEY_MAX + kLong) / kLong] = {};
  unsigned long props[(INPUT_PROP_MAX + kLong) / kLong] = {};
  if (::ioctl(fd, EVIOCGBIT(0, sizeof ev_bits), ev_bits) < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) == 0) out->id = (uint64_t)st.st_rdev;
  if (::ioctl(fd, EVIOCGNAME(sizeof out->name - 1), out->name) < 0) out->name[0] = '\0';
  if (::ioctl(fd, EVIOCGPROP(sizeof props), props) >= 0)
    out->direct = test_bit(props, INPUT_PROP_DIRECT);
  if (test_bit(ev_bits, EV_KEY) && ::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof key_bits), key_bits) >= 0)
    out->btn_touch = test_bit(key_bits, BTN_TOUCH);
  if (test_bit(ev_bits, EV_ABS) && ::ioctl(fd, EVIOCGBIT(EV_ABS, sizeof abs_bits), abs_bits) >= 0) {
    read_axis(fd, ABS_X, abs_bits, &out->x);
    read_axis(fd, ABS_Y, abs_bits, &out->y);
    read_axis(fd, ABS_MT_POSITION_X, abs_bits, &out->mt_x);
    read_axis(fd, ABS_MT_POSITION_Y, abs_bits, &out->mt_y);
    read_axis(fd, ABS_MT_SLOT, abs_bits, &out->slot);
  }
  return true;
}

bool dev_state(int fd, int slots, evdev_state* out) {
  constexpr int kLong = (int)sizeof(long) * 8;
  unsigned long keys[(KEY_MAX + kLong) / kLong] = {};
  if (::ioctl(fd, EVIOCGKEY(sizeof keys), keys) < 0) return false;
  out->btn_touch = test_bit(keys, BTN_TOUCH);
  input_absinfo info{};
  out->x = ::ioctl(fd, EVIOCGABS(ABS_X), &info) == 0 ? info.value : 0;
  out->y = ::ioctl(fd, EVIOCGABS(ABS_Y), &info) == 0 ? info.value : 0;
  out->slot = ::ioctl(fd, EVIOCGABS(ABS_MT_SLOT), &info) == 0 ? info.value : 0;
  if (slots <= 0) return true;
  if (slots > kEvdevMaxSlots) slots = kEvdevMaxSlots;
  // EVIOCGMTSLOTS: the code, then one value per slot.
  struct {
    uint32_t code;
    int32_t values[kEvdevMaxSlots];
  } req;
  const size_t len = sizeof(uint32_t) + sizeof(int32_t) * (size_t)slots;
  const std::pair<uint32_t, int32_t*> axes[] = {{ABS_MT_TRACKING_ID, out->id},
                                                {ABS_MT_POSITION_X, out->mt_x},
                                                {ABS_MT_POSITION_Y, out->mt_y}};
  for (const auto& [code, dst] : axes) {
    req.code = code;
    if (::ioctl(fd, EVIOCGMTSLOTS(len), &req) < 0) return false;
    std::memcpy(dst, req.values, sizeof(int32_t) * (size_t)slots);
  }
  return true;
}

int dev_watch() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  // IN_ATTRIB: a node that could not be opened yet may become readable
  // once its permissions are set.
  if (::inotify_add_watch(fd, kEvdevDir,
                          IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void dev_watch_drain(int fd) {
  alignas(inotify_event) char buf[4096];
  while (read_retrying(fd, buf, sizeof buf) > 0) {
  }
}

bool dev_read_file(const char* path, char* buf, size_t size) {
  if (!path || !buf || size < 2) return false;
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (off_t)size;
  size_t got = 0;
  while (ok && got < size - 1) {
    const ssize_t n = read_retrying(fd, buf + got, size - 1 - got);
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += (size_t)n;
  }
  if (ok && got == size - 1) {  // grew while read: more than fits
    char extra;
    if (read_retrying(fd, &extra, 1) > 0) ok = false;
  }
  ::close(fd);
  buf[ok ? got : 0] = '\0';
  return ok;
}

constexpr evdev_ops kDevice = {dev_open,      read_retrying,   dev_close,    dev_mark_activity,
                               dev_open_path, dev_list,        dev_caps,     dev_state,
                               dev_watch,     dev_watch_drain, dev_read_file};

}  // namespace

const evdev_ops& evdev_device_ops() { return kDevice; }

}  // namespace kivo::platform
