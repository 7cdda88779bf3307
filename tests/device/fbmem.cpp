/*
 * Maps /dev/fb0 into memory and compares what it holds with pictures, PPM dumps and a guard byte
 * pattern. A successful fb_open must come first: it fills the fbmem whose geometry and mapping the
 * pixel readers and comparisons use, and fb_close releases both. Comparisons work on raw device
 * pixels, except the PPM one, which converts each pixel to RGB. Guard checking takes two steps:
 * fill the memory before an app draws, then look for changed bytes afterwards.
 */
#include "fbmem.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace lane {
namespace {

// At 16 bpp the top bits of each channel refill its low bits, so full scale stays full scale: red
// 31 gives 248 | 7 = 255, and red 16 gives 128 | 4 = 132. Other depths are taken as 0xRRGGBB above
// a low byte, which the shift drops.
uint32_t to_rgb(int bpp, uint32_t p) {
  if (bpp == 16) {
    const uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    return ((r5 << 3 | r5 >> 2) << 16) | ((g6 << 2 | g6 >> 4) << 8) | (b5 << 3 | b5 >> 2);
  }
  return p >> 8;
}

uint32_t raw_at(const uint8_t* row, int bpp, int x) {
  if (bpp == 16) {
    uint16_t v;
    // memcpy avoids any alignment demand on row, which callers may already have advanced to a
    // rectangle's left edge.
    memcpy(&v, row + (size_t)x * 2, 2);
    return v;
  }
  uint32_t v;
  memcpy(&v, row + (size_t)x * 4, 4);
  return v;
}

}  // namespace

bool fb_open(fbmem* fb) {
  fb->fd = open("/dev/fb0", O_RDWR | O_CLOEXEC);
  if (fb->fd < 0) return false;
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
  if (ioctl(fb->fd, FBIOGET_VSCREENINFO, &var) != 0 || ioctl(fb->fd, FBIOGET_FSCREENINFO, &fix) != 0) {
    // mem is still null in a fresh fbmem, so fb_close skips munmap and only closes the descriptor.
    fb_close(fb);
    return false;
  }
  fb->xres = (int)var.xres;
  fb->yres = (int)var.yres;
  fb->bpp = (int)var.bits_per_pixel;
  fb->line = fix.line_length;
  // The whole last page too: a write one row past the frame may land in
  // its tail, past smem_len, where a mapping of the app's own length reaches.
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  // Rounds up to whole pages: with 4096-byte pages, 1382400 bytes become 338 pages, 1384448 bytes.
  fb->smem_len = ((size_t)fix.smem_len + page - 1) / page * page;
  void* m = mmap(nullptr, fb->smem_len, PROT_READ | PROT_WRITE, MAP_SHARED, fb->fd, 0);
  if (m == MAP_FAILED) {
    // smem_len must match the length really mapped, because fb_close unmaps by it and the guard
    // functions run up to it.
    fb->smem_len = fix.smem_len;
    m = mmap(nullptr, fb->smem_len, PROT_READ | PROT_WRITE, MAP_SHARED, fb->fd, 0);
  }
  if (m == MAP_FAILED) {
    fb_close(fb);
    return false;
  }
  fb->mem = static_cast<uint8_t*>(m);
  return true;
}

void fb_close(fbmem* fb) {
  if (fb->mem) munmap(fb->mem, fb->smem_len);
  if (fb->fd >= 0) close(fb->fd);
  fb->mem = nullptr;
  fb->fd = -1;
}

bool fb_set_virtual_width(int xres_virtual) {
  const int fd = open("/dev/fb0", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  fb_var_screeninfo var{};
  // The current mode is read first so that the request changes only the virtual width and the
  // activation flag.
  bool ok = ioctl(fd, FBIOGET_VSCREENINFO, &var) == 0;
  if (ok) {
    var.xres_virtual = (uint32_t)xres_virtual;
    var.activate = FB_ACTIVATE_NOW;
    ok = ioctl(fd, FBIOPUT_VSCREENINFO, &var) == 0;
  }
  close(fd);
  return ok;
}

uint32_t fb_raw(const fbmem& fb, int x, int y) {
  return raw_at(fb.mem + (size_t)y * fb.line, fb.bpp, x);
}

uint32_t fb_rgb(const fbmem& fb, int x, int y) { return to_rgb(fb.bpp, fb_raw(fb, x, y)); }

int fb_count(const fbmem& fb, int x, int y, int w, int h, uint32_t raw) {
  int n = 0;
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++) n += fb_raw(fb, i, j) == raw;
  return n;
}

long fb_diff(const fbmem& fb, const picture& pic, int x, int y, int w, int h, int* first_x,
             int* first_y) {
  // A mismatch in depth or size counts the whole rectangle as different and leaves first_x and
  // first_y untouched.
  if (pic.bpp != fb.bpp || pic.w < x + w || pic.h < y + h || fb.xres < x + w || fb.yres < y + h)
    return (long)w * h;
  long n = 0;
  const size_t bytes = (size_t)w * (size_t)(fb.bpp / 8), off = (size_t)x * (size_t)(fb.bpp / 8);
  for (int j = y; j < y + h; j++) {
    const uint8_t* a = fb.mem + (size_t)j * fb.line + off;
    const uint8_t* b = pic.px.data() + (size_t)j * pic.pitch + off;
    // Equal rows are settled by one memcmp; only a differing row is walked pixel by pixel to count
    // and locate the differences.
    if (memcmp(a, b, bytes) == 0) continue;
    for (int i = 0; i < w; i++)
      if (raw_at(a, fb.bpp, i) != raw_at(b, fb.bpp, i)) {
        if (n == 0 && first_x) *first_x = x + i;
        if (n == 0 && first_y) *first_y = j;
        n++;
      }
  }
  return n;
}

picture fb_snapshot(const fbmem& fb) {
  picture p;
  p.w = fb.xres;
  p.h = fb.yres;
  p.bpp = fb.bpp;
  p.pitch = fb.line;
  // Line padding is copied too, so the picture's pitch equals the device's line length.
  p.px.assign(fb.mem, fb.mem + fb.line * (size_t)fb.yres);
  return p;
}

long fb_diff_outside(const fbmem& fb, const picture& pic, area skip, int y0, int* first_x,
                     int* first_y) {
  if (pic.bpp != fb.bpp || pic.w != fb.xres || pic.h != fb.yres) return (long)fb.xres * fb.yres;
  long n = 0;
  for (int y = y0; y < fb.yres; y++) {
    const uint8_t* row = pic.px.data() + (size_t)y * pic.pitch;
    const bool in_rows = y >= skip.y && y < skip.y + skip.h;
    for (int x = 0; x < fb.xres; x++) {
      if (in_rows && x >= skip.x && x < skip.x + skip.w) continue;
      if (fb_raw(fb, x, y) == raw_at(row, fb.bpp, x)) continue;
      if (n == 0 && first_x) *first_x = x;
      if (n == 0 && first_y) *first_y = y;
      n++;
    }
  }
  return n;
}

// Counts differing pixels; -1 means the dump could not be compared at all, which keeps it apart
// from 0 for a match.
long fb_diff_ppm(const fbmem& fb, const std::string& ppm, int y0, std::string* why) {
  char head[32];
  const int hl = snprintf(head, sizeof head, "P6\n%d %d\n255\n", fb.xres, fb.yres);
  // The exact size is checked before any pixel is read, which keeps the loop inside the string.
  // For 480x720 the header takes 15 bytes and the pixels 1036800, so 1036815 in total.
  if (ppm.size() != (size_t)hl + (size_t)fb.xres * fb.yres * 3 ||
      ppm.compare(0, (size_t)hl, head) != 0) {
    if (why)
      *why = "the dump is not a " + std::to_string(fb.xres) + "x" + std::to_string(fb.yres) + " PPM";
    return -1;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(ppm.data()) + hl;
  long n = 0;
  for (int y = y0; y < fb.yres; y++)
    for (int x = 0; x < fb.xres; x++) {
      const unsigned char* q = p + ((size_t)y * fb.xres + x) * 3;
      const uint32_t want = (uint32_t)q[0] << 16 | (uint32_t)q[1] << 8 | q[2];
      const uint32_t got = fb_rgb(fb, x, y);
      if (got != want) {
        if (n == 0 && why) {
          char b[96];
          snprintf(b, sizeof b, "first at (%d,%d): screen %06X, dump %06X", x, y, got, want);
          *why = b;
        }
        n++;
      }
    }
  return n;
}

bool picture_load(const char* path, picture* pic) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  int pitch = 0;
  // Exactly one newline is consumed after the header, since a whitespace skip could also eat pixel
  // bytes that look like blanks.
  bool ok = fscanf(f, "%d %d %d %d", &pic->w, &pic->h, &pitch, &pic->bpp) == 4 && fgetc(f) == '\n' &&
            pic->w > 0 && pic->h > 0 && pitch >= pic->w * pic->bpp / 8;
  if (ok) {
    pic->pitch = (size_t)pitch;
    pic->px.resize(pic->pitch * (size_t)pic->h);
    ok = fread(pic->px.data(), 1, pic->px.size(), f) == pic->px.size();
  }
  fclose(f);
  return ok;
}

void fb_guard_fill(const fbmem& fb) { memset(fb.mem, kGuard, fb.smem_len); }

long fb_guard_broken(const fbmem& fb, int protected_rows, std::string* where) {
  long n = 0;
  const auto note = [&](const char* what, size_t at) {
    // The scan runs in ascending address order, so the first note is the lowest changed offset,
    // counted from the start of the mapping.
    if (n++ == 0 && where) *where = std::string(what) + " byte " + std::to_string(at);
  };
  const size_t used = (size_t)fb.xres * (size_t)(fb.bpp / 8);
  for (int y = 0; y < fb.yres; y++) {
    const size_t row = (size_t)y * fb.line;
    // Protected rows are checked from byte 0, the others only after their visible pixels. With 480
    // pixels at 16 bpp and a 1024-byte line, that leaves bytes 960 to 1023.
    const size_t from = y < protected_rows ? 0 : used;
    for (size_t i = from; i < fb.line; i++)
      if (fb.mem[row + i] != kGuard)
        note(y < protected_rows && i < used ? "status band" : "line padding", row + i);
  }
  for (size_t i = (size_t)fb.yres * fb.line; i < fb.smem_len; i++)
    if (fb.mem[i] != kGuard) note("past the last row", i);
  return n;
}

}  // namespace lane
