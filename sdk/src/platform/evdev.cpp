// Real evdev nodes and the activity marker file. The marker goes through the
// same guarded one-byte writer as the status-bar mode file: /tmp is
// world-writable, and a link or FIFO planted there must neither clobber
// another file nor hold the reader thread.
#include "platform/evdev.h"
#include "platform/io.h"
#include "platform/sysfs.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kivo::platform {
namespace {

int dev_open(int index) {
  char path[32];
  std::snprintf(path, sizeof path, kEvdevPathFmt, index);
  return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

void dev_close(int fd) {
  if (fd >= 0) ::close(fd);
}

void dev_mark_activity() { (void)write_marker_byte(kActivityPath, '1'); }

constexpr evdev_ops kDevice = {dev_open, read_retrying, dev_close, dev_mark_activity};

} // namespace

const evdev_ops& evdev_device_ops() { return kDevice; }

} // namespace kivo::platform
