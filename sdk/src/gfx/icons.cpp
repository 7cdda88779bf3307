// Graphics core, status-bar icon art: the 14 masks the status bar blits
// (Wi-Fi levels, Bluetooth states, battery, volume, brightness). Each mask is
// 32 x 32 coverage bytes drawn once, at first use, from a few geometric
// strokes (discs, rings cut to a wedge, thick segments, rectangles) sampled
// 4 x 4 per pixel, which gives the anti-aliased edges.
//
// Calls nothing; reads no files.
#include <array>
#include <cstdint>

#include "gfx/internal.h"

namespace kivo::gfx {
namespace {

using mask = std::array<uint8_t, kIconSize * kIconSize>;

struct pt {
  float x, y;
};

float sq(float v) { return v * v; }

bool in_disc(pt p, pt c, float r) { return sq(p.x - c.x) + sq(p.y - c.y) <= r * r; }

bool in_ring(pt p, pt c, float ri, float ro) {
  const float d = sq(p.x - c.x) + sq(p.y - c.y);
  return d >= ri * ri && d <= ro * ro;
}

// Distance from p to the segment a-b below half the stroke width.
bool on_segment(pt p, pt a, pt b, float width) {
  const float vx = b.x - a.x, vy = b.y - a.y;
  const float len2 = vx * vx + vy * vy;
  float t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return sq(p.x - (a.x + t * vx)) + sq(p.y - (a.y + t * vy)) <= sq(width / 2);
}

bool in_box(pt p, float x0, float y0, float x1, float y1) {
  return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1;
}

// Upward wedge of +-45 degrees around the vertical through c.
bool up_wedge(pt p, pt c) {
  const float dx = p.x - c.x, dy = c.y - p.y;
  return dy > 0 && (dx < 0 ? -dx : dx) <= dy;
}

// Rightward wedge of +-50 degrees around the horizontal through c.
bool right_wedge(pt p, pt c) {
  const float dx = p.x - c.x, dy = p.y - c.y;
  return dx > 0 && (dy < 0 ? -dy : dy) <= dx * 1.2f;
}

// ---- Shapes -----------------------------------------------------------------

constexpr pt kWifiBase{16, 25};

bool wifi(pt p, int arcs) {
  if (in_disc(p, kWifiBase, 2.6f)) return true;
  if (!up_wedge(p, kWifiBase)) return false;
  if (arcs >= 1 && in_ring(p, kWifiBase, 7.0f, 10.0f)) return true;
  if (arcs >= 2 && in_ring(p, kWifiBase, 13.0f, 16.0f)) return true;
  return false;
}

bool slash(pt p) { return on_segment(p, pt{5, 5}, pt{27, 27}, 3.0f); }

// The rune: a stem with two crossing chevrons, dx shifting it sideways.
bool bt_rune(pt p, float dx) {
  const float w = 2.4f;
  const pt top{15 + dx, 4}, bottom{15 + dx, 28};
  const pt upper{22 + dx, 10}, lower{22 + dx, 22};
  const pt left_hi{9 + dx, 10}, left_lo{9 + dx, 22};
  return on_segment(p, top, bottom, w) || on_segment(p, top, upper, w) ||
         on_segment(p, upper, left_lo, w) || on_segment(p, bottom, lower, w) ||
         on_segment(p, lower, left_hi, w);
}

bool battery(pt p) {
  if (in_box(p, 13, 3, 19, 6)) return true;  // terminal
  const bool body = in_box(p, 9, 6, 23, 29);
  const bool hollow = in_box(p, 11, 8, 21, 27);
  if (body && !hollow) return true;
  return in_box(p, 12.5f, 17, 19.5f, 25.5f);  // filled lower part
}

bool volume(pt p) {
  if (in_box(p, 4, 12, 9, 20)) return true;
  // Cone: widens from the box at x 9 to the mouth at x 16.
  if (p.x >= 9 && p.x < 16) {
    const float t = (p.x - 9) / 7;
    if (p.y >= 12 - 6 * t && p.y < 20 + 6 * t) return true;
  }
  const pt c{15, 16};
  if (!right_wedge(p, c)) return false;
  return in_ring(p, c, 5.5f, 7.8f) || in_ring(p, c, 10.5f, 12.8f);
}

bool brightness(pt p) {
  const pt c{16, 16};
  if (in_disc(p, c, 6.0f)) return true;
  if (!in_ring(p, c, 10.0f, 13.0f)) return false;
  // Eight notches, one every 45 degrees.
  constexpr float k = 0.70710678f;
  constexpr pt dirs[8] = {{1, 0}, {k, k}, {0, 1}, {-k, k}, {-1, 0}, {-k, -k}, {0, -1}, {k, -k}};
  const float vx = p.x - c.x, vy = p.y - c.y;
  for (const pt& d : dirs) {
    const float along = vx * d.x + vy * d.y;
    const float across = vx * d.y - vy * d.x;
    if (along > 0 && (across < 0 ? -across : across) < 1.6f) return false;
  }
  return true;
}

bool icon_ink(int index, pt p) {
  switch (index) {
  case 0:  // Wi-Fi
  case 5:  // strong
  case 8:  // no network: same art
    return wifi(p, 2);
  case 1:   // Bluetooth
  case 10:  // not connected: same art
    return bt_rune(p, 0);
  case 2: return battery(p);
  case 3: return volume(p);
  case 4: return brightness(p);
  case 6: return wifi(p, 1);
  case 7: return wifi(p, 0);
  case 9: return wifi(p, 2) || slash(p);
  case 11: return bt_rune(p, 0) || in_disc(p, pt{4.5f, 16}, 2.2f) || in_disc(p, pt{26.5f, 16}, 2.2f);
  case 12: return bt_rune(p, 0) || slash(p);
  case 13: {
    if (bt_rune(p, -4)) return true;
    const pt c{19, 16};
    return right_wedge(p, c) && (in_ring(p, c, 5.5f, 7.5f) || in_ring(p, c, 9.5f, 11.5f));
  }
  default: return false;
  }
}

mask render(int index) {
  mask m{};
  constexpr int kSub = 4;
  for (int y = 0; y < kIconSize; y++)
    for (int x = 0; x < kIconSize; x++) {
      int hits = 0;
      for (int sy = 0; sy < kSub; sy++)
        for (int sx = 0; sx < kSub; sx++)
          if (icon_ink(index, pt{x + (sx + 0.5f) / kSub, y + (sy + 0.5f) / kSub})) hits++;
      m[(size_t)y * kIconSize + x] = (uint8_t)(hits * 255 / (kSub * kSub));
    }
  return m;
}

struct icon_table {
  mask masks[kIconCount];
  icon_table() {
    for (int i = 0; i < kIconCount; i++) masks[i] = render(i);
  }
};

}  // namespace

const uint8_t* sb_icon_mask(int index) {
  if (index < 0 || index >= kIconCount) return nullptr;
  static const icon_table table;  // drawn once, on the first blit
  return table.masks[index].data();
}

}  // namespace kivo::gfx
