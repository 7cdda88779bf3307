// Linux framebuffer access for the graphics module: open, FBIOGET_VSCREENINFO
// and FBIOGET_FSCREENINFO, mmap, the two vsync requests (0x4620 and the
// kernel's FBIO_WAITFORVSYNC), close. Reads the device node /dev/fb0 (path
// chosen by the caller).
#include "platform/fb.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kivo::platform {
namespace {

int dev_open(const char* path) { return ::open(path, O_RDWR | O_CLOEXEC); }

int dev_query(int fd, fb_screen* out) {
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
  if (ioctl(fd, FBIOGET_VSCREENINFO, &var) != 0) return -1;
  if (ioctl(fd, FBIOGET_FSCREENINFO, &fix) != 0) return -1;
  out->xres = (int)var.xres;
  out->yres = (int)var.yres;
  out->bits_per_pixel = (int)var.bits_per_pixel;
  out->line_length = (int)fix.line_length;
  out->red_offset = (int)var.red.offset;
  out->blue_offset = (int)var.blue.offset;
  return 0;
}

uint8_t* dev_map(int fd, size_t len) {
  void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

void dev_unmap(uint8_t* mem, size_t len) {
  if (mem) munmap(mem, len);
}

// 'F' 0x20 without a size, as the drivers of this device define it.
constexpr unsigned long kWaitForVsync = 0x4620;

int dev_wait_vsync(int fd) { return ioctl(fd, kWaitForVsync, nullptr); }

// The kernel's own form carries the screen number (0) by pointer.
int dev_wait_vsync_fbio(int fd) {
  __u32 screen = 0;
  return ioctl(fd, FBIO_WAITFORVSYNC, &screen);
}

void dev_close(int fd) {
  if (fd >= 0) ::close(fd);
}

constexpr fb_ops kDevice{dev_open,  dev_query,          dev_map, dev_unmap, dev_wait_vsync,
                         dev_close, dev_wait_vsync_fbio};

}  // namespace

const fb_ops& fb_device_ops() { return kDevice; }

}  // namespace kivo::platform
