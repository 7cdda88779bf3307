// Real evdev nodes and the activity marker file. The marker is opened without
// following a symbolic link: /tmp is world-writable, and a planted link must
// not make us truncate some other file.
#include "platform/evdev.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

int dev_open(int index) {
  char path[32];
  std::snprintf(path, sizeof path, kEvdevPathFmt, index);
  return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

ssize_t dev_read(int fd, void* buf, size_t len) {
  ssize_t n;
  do {
    n = ::read(fd, buf, len);
  } while (n < 0 && errno == EINTR);
  return n;
}

void dev_close(int fd) {
  if (fd >= 0) ::close(fd);
}

void dev_mark_activity() {
  int fd = ::open(kActivityPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t n = ::write(fd, "1", 1);
  (void)n;
  ::close(fd);
}

constexpr evdev_ops kDevice = {dev_open, dev_read, dev_close, dev_mark_activity};
std::atomic<const evdev_ops*> g_ops{&kDevice};

} // namespace

const evdev_ops& evdev() { return *g_ops.load(std::memory_order_acquire); }

void evdev_set_ops(const evdev_ops* ops) {
  g_ops.store(ops ? ops : &kDevice, std::memory_order_release);
}

const evdev_ops& evdev_device_ops() { return kDevice; }

} // namespace platform
