// Graphics core, turned presents: copies a rectangle of the back buffer into
// a panel that scans out turned by 90, 180 or 270 degrees, so that an app
// keeps its upright surface on a panel mounted another way. The copy walks
// 16 x 16 tiles, so both the rows read and the columns written stay in the
// cache; no call per pixel.
// Calls nothing else.
#include <cstdint>
#include <cstring>

#include "gfx/internal.h"

namespace kivo::gfx {
namespace {

constexpr int kTile = 16;

// Panel position of surface pixel (x, y) for each turn (sw x sh surface):
//    90: (sh - 1 - y, x)      180: (sw - 1 - x, sh - 1 - y)      270: (y, sw - 1 - x)
template <class Px>
void turn(const turned_copy& c, int rx, int ry, int rw, int rh) {
  const auto* src = c.src;
  auto* dst = c.dst;
  const size_t line = static_cast<size_t>(c.line), dev_line = static_cast<size_t>(c.dev_line);
  if (c.rot == 180) {
    for (int y = ry; y < ry + rh; ++y) {
      const Px* s = reinterpret_cast<const Px*>(src + y * line) + rx;
      Px* d = reinterpret_cast<Px*>(dst + (c.sh - 1 - y) * dev_line) + (c.sw - 1 - rx);
      for (int i = 0; i < rw; ++i) d[-i] = s[i];
    }
    return;
  }
  for (int ty = ry; ty < ry + rh; ty += kTile) {
    const int th = ty + kTile < ry + rh ? kTile : ry + rh - ty;
    for (int tx = rx; tx < rx + rw; tx += kTile) {
      const int tw = tx + kTile < rx + rw ? kTile : rx + rw - tx;
      for (int y = ty; y < ty + th; ++y) {
        const Px* s = reinterpret_cast<const Px*>(src + y * line) + tx;
        if (c.rot == 90) {
          // Column sh - 1 - y of the panel, rows tx.. downwards.
          uint8_t* d = dst + static_cast<size_t>(tx) * dev_line + (c.sh - 1 - y) * sizeof(Px);
          for (int i = 0; i < tw; ++i, d += dev_line) std::memcpy(d, &s[i], sizeof(Px));
        } else {
          // Column y of the panel, rows sw - 1 - tx.. upwards.
          uint8_t* d = dst + static_cast<size_t>(c.sw - 1 - tx) * dev_line + y * sizeof(Px);
          for (int i = 0; i < tw; ++i, d -= dev_line) std::memcpy(d, &s[i], sizeof(Px));
        }
      }
    }
  }
}

} // namespace

void copy_turned(const turned_copy& c, kivo_rect_t r) {
  int x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
  int x1 = r.x + r.w > c.sw ? c.sw : r.x + r.w, y1 = r.y + r.h > c.sh ? c.sh : r.y + r.h;
  // Only what lands on the panel is written, should it be smaller than the
  // turned surface.
  const int dev_w = c.dev_line / (c.bpp / 8);
  auto at_least = [](int& v, int lo) { v = v < lo ? lo : v; };
  auto at_most = [](int& v, int hi) { v = v > hi ? hi : v; };
  switch (c.rot) {
  case 90: at_most(x1, c.dev_rows); at_least(y0, c.sh - dev_w); break;
  case 180: at_least(x0, c.sw - dev_w); at_least(y0, c.sh - c.dev_rows); break;
  case 270: at_most(y1, dev_w); at_least(x0, c.sw - c.dev_rows); break;
  default: return;
  }
  if (x0 >= x1 || y0 >= y1) return;
  if (c.bpp == 32)
    turn<uint32_t>(c, x0, y0, x1 - x0, y1 - y0);
  else
    turn<uint16_t>(c, x0, y0, x1 - x0, y1 - y0);
}

} // namespace kivo::gfx
