// /dev/fb0 as the lane reads it: its whole video memory mapped, pixels read
// in the device's own format, and guard bytes (line padding, the protected
// status band, memory past the last row) that an app must never write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lane {

struct fbmem {
  int fd = -1;
  int xres = 0, yres = 0, bpp = 0;
  size_t line = 0;      // device bytes per row (may exceed xres * bpp / 8)
  size_t smem_len = 0;  // whole video memory, to the end of its last page
  uint8_t* mem = nullptr;
};

bool fb_open(fbmem* fb);
void fb_close(fbmem* fb);
// Makes the virtual width `xres_virtual` (so the line is padded); false when
// the driver refuses.
bool fb_set_virtual_width(int xres_virtual);

// Raw pixel at (x, y) in the device format.
uint32_t fb_raw(const fbmem& fb, int x, int y);
// The same pixel as 0xRRGGBB (16 bpp by bit replication, like the dump).
uint32_t fb_rgb(const fbmem& fb, int x, int y);
// How many pixels of the rectangle hold the raw value `raw`.
int fb_count(const fbmem& fb, int x, int y, int w, int h, uint32_t raw);

// Rows in the device format, `pitch` bytes apart, as a picture drawn by the
// SDK is kept.
struct picture {
  int w = 0, h = 0, bpp = 0;
  size_t pitch = 0;
  std::vector<uint8_t> px;
};
// Pixels of the rectangle that differ between the screen and the picture
// (the picture holds the whole surface); the first one in *first_x/y.
long fb_diff(const fbmem& fb, const picture& pic, int x, int y, int w, int h, int* first_x = nullptr,
             int* first_y = nullptr);
// The visible frame as it is now, in the picture layout above.
picture fb_snapshot(const fbmem& fb);
struct area {
  int x, y, w, h;
};
// Pixels of rows y0.. that differ between the screen and the picture,
// leaving out the rectangle `skip`; the first one in *first_x/y.
long fb_diff_outside(const fbmem& fb, const picture& pic, area skip, int y0, int* first_x, int* first_y);
// Rows y0.. of a binary PPM (as the SDK dumps) that differ from the screen.
long fb_diff_ppm(const fbmem& fb, const std::string& ppm, int y0, std::string* why);
// Reads "w h pitch bpp\n" + raw rows, as the probe's exit hook writes it.
bool picture_load(const char* path, picture* pic);

constexpr uint8_t kGuard = 0xA5;
// Fills the whole video memory with kGuard.
void fb_guard_fill(const fbmem& fb);
// Guard bytes no longer kGuard: line padding of every row, whole rows
// 0..protected_rows-1, and memory past the last row. `where` names the
// first one.
long fb_guard_broken(const fbmem& fb, int protected_rows, std::string* where);

}  // namespace lane
