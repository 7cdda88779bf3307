// Anti-aliased edges (kivo_ui_set_antialias, settings key ui.antialias=1):
// rounded rectangles, discs, 1-px rounded outlines and whole rings drawn
// with the share of each edge pixel the shape covers blended in. Off, the
// integer rules of prim.cpp and lines.cpp draw every pixel as before.
//
// The shapes are the continuous ones: a rounded rectangle covers
// [x, x + w) x [y, y + h) with arcs of radius r in its corners, a disc of
// radius r about pixel (cx, cy) covers the circle of radius r + 1/2 about
// that pixel's centre (the integer disc's extent). Each row is cut into 16
// sub-rows; on each the shape's horizontal extent is exact, and a pixel's
// coverage is the mean of its covered widths. Only the edge pixels are
// blended one by one; the covered middle of the row is one span.
//
// Lines and arcs are cut the same way, but their rows may hold several
// runs and their edges cross rows slantwise: each row's coverage is summed
// into a small buffer first (the ends of each run's pixels directly, the
// whole pixels between them as a running count) and then laid into the row
// in one pass, whole runs as spans.
//
// Calls: the span painters and clipping (gfx/span.h), the dirty set.
#include <cmath>

#include "gfx/span.h"

namespace kivo::gfx {

bool g_antialias = false;

namespace {

constexpr int kSub = 16;

// Fills the rows of box b (clipped) of a shape given by ext(yc, &l, &r),
// the shape's extent [l, r) on the horizontal line at height yc (false:
// the line misses it).
template <typename Ext>
void aa_rows(const box& b, uint32_t color, int alpha, Ext&& ext) {
  with_painter(color, alpha, [&](const auto& pt) {
    double ls[kSub], rs[kSub];
    for (int py = b.y0; py < b.y1; py++) {
      int n = 0;
      double lmin = 1e300, lmax = -1e300, rmin = 1e300, rmax = -1e300;
      for (int s = 0; s < kSub; s++) {
        double l, r;
        if (!ext(py + (s + 0.5) / kSub, &l, &r) || r <= l) {
          ls[s] = rs[s] = 0;  // covers nothing
          lmax = 1e300;       // and so no pixel of the row is whole
          rmin = -1e300;
          continue;
        }
        ls[s] = l;
        rs[s] = r;
        lmin = std::min(lmin, l);
        lmax = std::max(lmax, l);
        rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
        ++n;
      }
      if (n == 0) continue;
      // Whole pixels: [ceil(lmax), floor(rmin)); the edge pixels around them.
      const int64_t full0 = lmax > 1e299 ? INT64_MAX : (int64_t)std::ceil(lmax);
      const int64_t full1 = rmin < -1e299 ? INT64_MIN : (int64_t)std::floor(rmin);
      const int64_t e0 = (int64_t)std::floor(lmin), e1 = (int64_t)std::ceil(rmax);
      auto partial = [&](int64_t x0, int64_t x1) {  // [x0, x1) pixel by pixel
        x0 = std::max<int64_t>(x0, b.x0);
        x1 = std::min<int64_t>(x1, b.x1);
        for (int64_t px = x0; px < x1; px++) {
          double cov = 0;
          for (int s = 0; s < kSub; s++) {
            const double w = std::min<double>((double)px + 1, rs[s]) -
                             std::max<double>((double)px, ls[s]);
            if (w > 0) cov += w;
          }
          const int a = (int)std::lround(cov * alpha / kSub);
          if (a >= 255)
            put_px((int)px, py, color);
          else if (a > 0)
            put_px_blend((int)px, py, color, a);
        }
      };
      if (full0 < full1) {
        partial(e0, full0);
        paint_span(pt, b, py, full0, full1 - 1);
        partial(full1, e1);
      } else {
        partial(e0, e1);
      }
    }
  });
}

// The coverage of one corner of radius r (r x r pixels, the top-left one;
// the others are its mirror images), worked out once per radius by the same
// sub-rows as aa_rows and kept: a corner then costs table reads only.
constexpr int kCornerMax = 64;
struct corner {
  int r = 0;
  uint8_t cov[kCornerMax][kCornerMax];
  uint8_t lo[kCornerMax], full[kCornerMax];  // per row: first covered, first whole column
};
corner g_corners[4];
int g_corner_next = 0;

const corner& corner_for(int r) {
  for (const corner& c : g_corners)
    if (c.r == r) return c;
  corner& c = g_corners[g_corner_next];
  g_corner_next = (g_corner_next + 1) % 4;
  c.r = r;
  const double R = r;
  for (int j = 0; j < r; j++) {
    double ls[kSub];
    for (int s = 0; s < kSub; s++) {
      const double dy = R - (j + (s + 0.5) / kSub);
      ls[s] = R - std::sqrt(std::max(0.0, R * R - dy * dy));
    }
    c.lo[j] = (uint8_t)r;
    c.full[j] = (uint8_t)r;
    for (int i = r - 1; i >= 0; i--) {
      double cov = 0;
      for (int s = 0; s < kSub; s++) cov += std::clamp(i + 1 - ls[s], 0.0, 1.0);
      const int v = (int)std::lround(cov * 255 / kSub);
      c.cov[j][i] = (uint8_t)v;
      if (v > 0) c.lo[j] = (uint8_t)i;
      if (v >= 255 && c.full[j] == i + 1) c.full[j] = (uint8_t)i;
    }
  }
  return c;
}

// Whole-pixel radii whose corners do not meet: the corners from the table,
// the rest of each row one span.
bool round_fill_table(int x, int y, int w, int h, int r, uint32_t color, int alpha) {
  if (r <= 0 || r > kCornerMax || (int64_t)2 * r > w || (int64_t)2 * r > h) return false;
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return true;
  const corner& c = corner_for(r);
  const int64_t X = x, Y = y, right = X + w - 1, bottom = Y + h - 1;
  // Wholly inside the clip (the usual case), edge pixels need no test.
  const bool whole = b.x0 == X && b.x1 == right + 1;
  const uint16_t s16 = rgb565(color);
  const uint32_t s_wide = (s16 | (uint32_t)s16 << 16) & 0x07E0F81Fu;
  with_painter(color, alpha, [&](const auto& pt) {
    auto edge = [&](int64_t px, int py, int a) {
      if (!whole && (px < b.x0 || px >= b.x1)) return;
      if (g_bpp == 16) {
        // The three channels spread over one word and blended at once, in
        // 32 steps of alpha: finer than the 5- and 6-bit channels show.
        uint16_t* p = row16(py) + px;
        const uint32_t d = (*p | (uint32_t)*p << 16) & 0x07E0F81Fu;
        const uint32_t a5 = ((uint32_t)a + 4) >> 3;
        const uint32_t o = ((((s_wide - d) * a5) >> 5) + d) & 0x07E0F81Fu;
        *p = (uint16_t)(o | o >> 16);
      } else {
        uint32_t* p = row32(py) + px;
        *p = a >= 255 ? rgb32(color) : kivo::gfx::blend32(color, *p, (uint32_t)a);
      }
    };
    for (int j = 0; j < r; j++) {
      for (const int64_t py : {Y + j, bottom - j}) {
        if (py < b.y0 || py >= b.y1) continue;
        for (int i = c.lo[j]; i < c.full[j]; i++) {
          const int v = c.cov[j][i], a = alpha >= 255 ? v : (v * alpha + 127) / 255;
          if (a <= 0) continue;
          edge(X + i, (int)py, a);
          edge(right - i, (int)py, a);
        }
        paint_span(pt, b, (int)py, X + c.full[j], right - c.full[j]);
      }
    }
  });
  // The rows between the corners: one rectangle, as without edges.
  const int m0 = (int)std::max<int64_t>(Y + r, b.y0), m1 = (int)std::min<int64_t>(bottom - r + 1, b.y1);
  if (m0 < m1) {
    if (alpha >= 255)
      kivo_ui_fill_rect(b.x0, m0, b.x1 - b.x0, m1 - m0, color);
    else
      kivo_ui_fill_rect_alpha(b.x0, m0, b.x1 - b.x0, m1 - m0, color, alpha);
  }
  b.mark();
  return true;
}

}  // namespace

void aa_round_fill(int x, int y, int w, int h, int r, uint32_t color, int alpha) {
  if (round_fill_table(x, y, w, h, r, color, alpha)) return;
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  const double X = x, Y = y, W = w, H = h;
  double R = r > 0 ? r : 0;
  R = std::min({R, W / 2, H / 2});
  // The rows between the corners are whole: one plain fill, as without edges.
  const int64_t band0 = std::clamp<int64_t>((int64_t)std::ceil(Y + R), b.y0, b.y1);
  const int64_t band1 = std::clamp<int64_t>((int64_t)std::floor(Y + H - R), band0, b.y1);
  auto ext = [&](double yc, double* l, double* rr) {
    double dy = 0;
    if (yc < Y + R)
      dy = Y + R - yc;
    else if (yc > Y + H - R)
      dy = yc - (Y + H - R);
    const double half = dy > 0 ? std::sqrt(std::max(0.0, R * R - dy * dy)) : R;
    *l = X + R - half;
    *rr = X + W - R + half;
    return yc >= Y && yc < Y + H;
  };
  if (band0 > b.y0) aa_rows(box{b.x0, b.y0, b.x1, (int)band0}, color, alpha, ext);
  if (band1 > band0) {
    with_painter(color, alpha, [&](const auto& pt) {
      for (int64_t py = band0; py < band1; py++) pt((int)py, b.x0, b.x1);
    });
  }
  if (band1 < b.y1) aa_rows(box{b.x0, (int)band1, b.x1, b.y1}, color, alpha, ext);
  b.mark();
}

// The 1-px rounded outline: the shape less the shape inset by one pixel
// with radius r - 1, so each pixel gets the share of the band covering it.
// Only the corners' rows and columns are worked out per pixel; the rest of
// the band is whole pixels.
void aa_round_outline(int x, int y, int w, int h, int r, uint32_t color) {
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  const double X = x, Y = y, Wd = w, Hd = h;
  const double R = std::min({(double)std::max(r, 0), Wd / 2, Hd / 2});
  // The extent [l, r) at height yc of a rounded rectangle; false: none.
  auto ext = [](double X0, double Y0, double W0, double H0, double R0, double yc, double* l,
                double* rr) {
    if (W0 <= 0 || H0 <= 0 || yc < Y0 || yc >= Y0 + H0) return false;
    double dy = 0;
    if (yc < Y0 + R0)
      dy = Y0 + R0 - yc;
    else if (yc > Y0 + H0 - R0)
      dy = yc - (Y0 + H0 - R0);
    const double half = dy > 0 ? std::sqrt(std::max(0.0, R0 * R0 - dy * dy)) : R0;
    *l = X0 + R0 - half;
    *rr = X0 + W0 - R0 + half;
    return true;
  };
  const double Ri = std::max(0.0, R - 1);
  const int zone = (int)std::ceil(R) + 1;  // columns of a corner, each side
  const int64_t right = (int64_t)x + w - 1;
  with_painter(color, 255, [&](const auto& pt) {
    for (int py = b.y0; py < b.y1; py++) {
      const bool edge_row = py == y || py == (int64_t)y + h - 1;
      const bool corner_row = py < Y + R + 1 || py >= Y + Hd - R - 1;
      if (!corner_row && !edge_row) {
        paint_span(pt, b, py, x, x);
        paint_span(pt, b, py, right, right);
        continue;
      }
      double lo[kSub], ro[kSub], li[kSub], ri[kSub];
      for (int s = 0; s < kSub; s++) {
        const double yc = py + (s + 0.5) / kSub;
        if (!ext(X, Y, Wd, Hd, R, yc, &lo[s], &ro[s])) lo[s] = ro[s] = 0;
        if (!ext(X + 1, Y + 1, Wd - 2, Hd - 2, Ri, yc, &li[s], &ri[s])) li[s] = ri[s] = 0;
      }
      auto cover = [&](int64_t px) {
        double c = 0;
        for (int s = 0; s < kSub; s++) {
          const double o = std::min<double>((double)px + 1, ro[s]) - std::max<double>((double)px, lo[s]);
          const double i = std::min<double>((double)px + 1, ri[s]) - std::max<double>((double)px, li[s]);
          c += std::max(0.0, o) - std::max(0.0, i);
        }
        return (int)std::lround(std::clamp(c / kSub, 0.0, 1.0) * 255);
      };
      const int64_t z0 = std::min<int64_t>((int64_t)x + zone, right + 1);
      const int64_t z1 = std::max<int64_t>(right + 1 - zone, z0);
      auto put = [&](int64_t px, int a) {
        if (px < b.x0 || px >= b.x1) return;
        if (a >= 255)
          put_px((int)px, py, color);
        else if (a > 0)
          put_px_blend((int)px, py, color, a);
      };
      for (int64_t px = x; px < z0; px++) put(px, cover(px));
      for (int64_t px = z1; px <= right; px++) put(px, cover(px));
      if (edge_row) paint_span(pt, b, py, z0, z1 - 1);  // the straight top or bottom
    }
  });
  b.mark();
}

// A whole ring: the disc of radius ro + 1/2 less the one of ri - 1/2 about
// the centre pixel's centre (the integer ring's extent). Per row the pixels
// between the four edges are whole or empty; only the edges' columns are
// worked out one by one.
void aa_ring(int cx, int cy, int64_t ri, int64_t ro, uint32_t color) {
  const box b = clip((int64_t)cx - ro, (int64_t)cy - ro, (int64_t)cx + ro + 1, (int64_t)cy + ro + 1);
  if (b.empty()) return;
  const double ccx = cx + 0.5, ccy = cy + 0.5, Ro = ro + 0.5, Ri = ri > 0 ? ri - 0.5 : 0;
  with_painter(color, 255, [&](const auto& pt) {
    double lo[kSub], ro_[kSub], li[kSub], ri_[kSub];
    for (int py = b.y0; py < b.y1; py++) {
      double ol0 = 1e300, ol1 = -1e300, or0 = 1e300, or1 = -1e300;
      double il0 = 1e300, ir1 = -1e300, il1 = -1e300, ir0 = 1e300;
      int outer_n = 0, inner_n = 0;
      for (int s = 0; s < kSub; s++) {
        const double dy = py + (s + 0.5) / kSub - ccy;
        lo[s] = ro_[s] = li[s] = ri_[s] = ccx;
        if (dy * dy < Ro * Ro) {
          const double h = std::sqrt(Ro * Ro - dy * dy);
          lo[s] = ccx - h;
          ro_[s] = ccx + h;
          ++outer_n;
        }
        if (dy * dy < Ri * Ri) {
          const double h = std::sqrt(Ri * Ri - dy * dy);
          li[s] = ccx - h;
          ri_[s] = ccx + h;
          ++inner_n;
        }
        if (lo[s] < ro_[s]) {
          ol0 = std::min(ol0, lo[s]);
          ol1 = std::max(ol1, lo[s]);
          or0 = std::min(or0, ro_[s]);
          or1 = std::max(or1, ro_[s]);
        }
        if (li[s] < ri_[s]) {
          il0 = std::min(il0, li[s]);
          il1 = std::max(il1, li[s]);
          ir0 = std::min(ir0, ri_[s]);
          ir1 = std::max(ir1, ri_[s]);
        }
      }
      if (outer_n == 0) continue;
      if (outer_n < kSub) {  // the row crosses the ring's top or bottom: no whole pixel is sure
        ol1 = 1e300;
        or0 = -1e300;
      }
      auto partial = [&](int64_t x0, int64_t x1) {
        x0 = std::max<int64_t>(x0, b.x0);
        x1 = std::min<int64_t>(x1, b.x1);
        for (int64_t px = x0; px < x1; px++) {
          double c = 0;
          for (int s = 0; s < kSub; s++) {
            const double o = std::min<double>((double)px + 1, ro_[s]) -
                             std::max<double>((double)px, lo[s]);
            const double i = std::min<double>((double)px + 1, ri_[s]) -
                             std::max<double>((double)px, li[s]);
            c += std::max(0.0, o) - std::max(0.0, i);
          }
          const int a = (int)std::lround(std::clamp(c / kSub, 0.0, 1.0) * 255);
          if (a >= 255)
            put_px((int)px, py, color);
          else if (a > 0)
            put_px_blend((int)px, py, color, a);
        }
      };
      const int64_t a0 = (int64_t)std::floor(ol0),
                    a1 = ol1 > 1e299 ? INT64_MAX : (int64_t)std::ceil(ol1);
      const int64_t d0 = or0 < -1e299 ? INT64_MIN : (int64_t)std::floor(or0),
                    d1 = (int64_t)std::ceil(or1);
      if (inner_n == 0) {
        if (a1 < d0) {
          partial(a0, a1);
          paint_span(pt, b, py, a1, d0 - 1);
          partial(d0, d1);
        } else {
          partial(a0, d1);
        }
        continue;
      }
      // Inner edges: in every sub-row their own columns, else the whole hole.
      const int64_t b0 = (int64_t)std::floor(il0);
      const int64_t b1 = inner_n == kSub ? (int64_t)std::ceil(il1) : (int64_t)std::ceil(ir1);
      const int64_t c0 = inner_n == kSub ? (int64_t)std::floor(ir0) : b1;
      const int64_t c1 = (int64_t)std::ceil(ir1);
      if (!(a1 <= b0 && b1 <= c0 && c1 <= d0)) {
        partial(a0, d1);
        continue;
      }
      partial(a0, a1);
      paint_span(pt, b, py, a1, b0 - 1);
      partial(b0, b1);
      partial(c0, c1);
      paint_span(pt, b, py, c1, d0 - 1);
      partial(d0, d1);
    }
  });
  b.mark();
}

void aa_fill_circle(int cx, int cy, int r, uint32_t color) {
  const box b = clip((int64_t)cx - r, (int64_t)cy - r, (int64_t)cx + r + 1, (int64_t)cy + r + 1);
  if (b.empty()) return;
  const double ccx = cx + 0.5, ccy = cy + 0.5, R = r + 0.5;
  aa_rows(b, color, 255, [&](double yc, double* l, double* rr) {
    const double dy = yc - ccy;
    if (dy * dy >= R * R) return false;
    const double half = std::sqrt(R * R - dy * dy);
    *l = ccx - half;
    *rr = ccx + half;
    return true;
  });
  b.mark();
}

// ---- Shapes cut into runs ---------------------------------------------------

namespace {

// A run [l, r) of a shape on one horizontal line.
struct run_x {
  double l, r;
};
constexpr int kMaxRuns = 8;
constexpr double kInf = 1e300;

// Coverage of one chunk of a row, in 1/256 of a pixel per sub-row: ends of
// runs in g_part, whole pixels as +1/-1 steps in g_step. Cleared as read.
constexpr int kChunk = 512;
constexpr int kRows = kSub;
constexpr int kOne = 256, kWhole = kOne * kRows;
int32_t g_part[kChunk + 2], g_step[kChunk + 2];

void add_run(double l, double r, int n) {
  // Clamped first, the ends convert without overflow; both round alike, so
  // runs that meet leave no gap.
  const double top = (double)n * kOne;
  const int64_t L = (int64_t)(std::clamp(l * kOne, 0.0, top) + 0.5);
  const int64_t R = (int64_t)(std::clamp(r * kOne, 0.0, top) + 0.5);
  if (R <= L) return;
  const int64_t i0 = L / kOne, i1 = R / kOne;
  if (i0 == i1) {
    g_part[i0] += (int32_t)(R - L);
    return;
  }
  g_part[i0] += (int32_t)((i0 + 1) * kOne - L);
  g_part[i1] += (int32_t)(R - i1 * kOne);
  g_step[i0 + 1] += 1;
  g_step[i1] -= 1;
}

// Lays the chunk's n pixels from column x0 of row py: whole ones as spans,
// the rest blended by their share.
template <typename P>
void lay_chunk(const P& pt, int py, int x0, int n, uint32_t color, uint16_t c16) {
  int acc = 0, whole_from = -1;
  for (int i = 0; i <= n; i++) {
    int a = 0;
    if (i < n) {
      acc += g_step[i];
      const int64_t t = (int64_t)g_part[i] + (int64_t)acc * kOne;
      a = (int)((t * 255 + kWhole / 2) / kWhole);
      g_part[i] = g_step[i] = 0;
    }
    if (a >= 255) {
      if (whole_from < 0) whole_from = i;
      continue;
    }
    if (whole_from >= 0) {
      pt(py, x0 + whole_from, x0 + i);
      whole_from = -1;
    }
    if (a <= 0) continue;
    if (g_bpp == 32) {
      uint32_t* q = row32(py) + x0 + i;
      *q = kivo::gfx::blend32(color, *q, (uint32_t)a);
    } else {
      uint16_t* q = row16(py) + x0 + i;
      *q = blend565(c16, *q, (uint32_t)a);
    }
  }
  g_part[n] = g_step[n] = 0;
}

// Fills box b (clipped) with a shape given by runs(yc, out): its runs on the
// horizontal line at height yc, sorted and apart, at most kMaxRuns.
template <typename Runs>
void aa_shape(const box& b, uint32_t color, Runs&& runs) {
  const uint16_t c16 = rgb565(color);
  with_painter(color, 255, [&](const auto& pt) {
    run_x rs[kRows][kMaxRuns];
    int cnt[kRows];
    for (int py = b.y0; py < b.y1; py++) {
      double lo = kInf, hi = -kInf;
      for (int s = 0; s < kRows; s++) {
        cnt[s] = runs(py + (s + 0.5) / kRows, rs[s]);
        if (cnt[s] == 0) continue;
        lo = std::min(lo, rs[s][0].l);
        hi = std::max(hi, rs[s][cnt[s] - 1].r);
      }
      if (lo >= hi) continue;
      const int64_t x0 = std::max<int64_t>(b.x0, (int64_t)std::floor(std::max(lo, -1e18)));
      const int64_t x1 = std::min<int64_t>(b.x1, (int64_t)std::ceil(std::min(hi, 1e18)));
      for (int64_t c0 = x0; c0 < x1; c0 += kChunk) {
        const int n = (int)std::min<int64_t>(kChunk, x1 - c0);
        for (int s = 0; s < kRows; s++)
          for (int i = 0; i < cnt[s]; i++) add_run(rs[s][i].l - (double)c0, rs[s][i].r - (double)c0, n);
        lay_chunk(pt, py, (int)c0, n, color, c16);
      }
    }
  });
}

// Sorts runs by start and joins those that touch; returns how many are left.
int join_runs(run_x* v, int n) {
  if (n <= 1) return n == 1 && v[0].l < v[0].r ? 1 : 0;
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && v[j].l < v[j - 1].l; j--) std::swap(v[j], v[j - 1]);
  int m = 0;
  for (int i = 0; i < n; i++) {
    if (v[i].r <= v[i].l) continue;
    if (m > 0 && v[i].l <= v[m - 1].r)
      v[m - 1].r = std::max(v[m - 1].r, v[i].r);
    else
      v[m++] = v[i];
  }
  return m;
}

// The run of the disc of radius R about (cx, cy) at height yc; false: none.
bool disc_run(double cx, double cy, double R, double yc, run_x* out) {
  const double dy = yc - cy;
  if (dy * dy >= R * R) return false;
  const double h = std::sqrt(R * R - dy * dy);
  *out = {cx - h, cx + h};
  return true;
}

}  // namespace

// A line: every point within R of the segment between the end pixels'
// centres (round ends, as the integer line's discs). Convex, so one run a
// line: the hull of the ends' discs and the band between them.
void aa_line(int x0, int y0, int x1, int y1, double R, uint32_t color) {
  const int64_t reach = (int64_t)std::ceil(R) + 1;
  const box b = clip(std::min(x0, x1) - reach, std::min(y0, y1) - reach, std::max(x0, x1) + reach + 1,
                     std::max(y0, y1) + reach + 1);
  if (b.empty()) return;
  const double ax = x0 + 0.5, ay = y0 + 0.5, bx = x1 + 0.5, by = y1 + 0.5;
  const double L = std::hypot(bx - ax, by - ay), ux = (bx - ax) / L, uy = (by - ay) / L;
  // The band between the ends: along the segment 0 <= (p - a).u <= L, across
  // it |(p - a).n| <= R; on a line each bounds x between two points that
  // move linearly with its height.
  const double iux = ux != 0 ? 1 / ux : 0, iuy = uy != 0 ? 1 / uy : 0;
  aa_shape(b, color, [&](double yc, run_x* out) {
    double l = kInf, r = -kInf;
    run_x d;
    for (const auto& [cx, cy] : {std::pair{ax, ay}, std::pair{bx, by}})
      if (disc_run(cx, cy, R, yc, &d)) {
        l = std::min(l, d.l);
        r = std::max(r, d.r);
      }
    const double Y = yc - ay;
    double lo = -kInf, hi = kInf;
    if (ux != 0) {
      const double p = ax - Y * uy * iux, q = p + L * iux;
      lo = std::min(p, q);
      hi = std::max(p, q);
    } else if (Y * uy < 0 || Y * uy > L) {
      hi = lo;
    }
    if (uy != 0) {
      const double c = ax + Y * ux * iuy, e = R * iuy;
      lo = std::max(lo, std::min(c - e, c + e));
      hi = std::min(hi, std::max(c - e, c + e));
    } else if (std::abs(Y * ux) > R) {
      hi = lo;
    }
    if (lo < hi) {
      l = std::min(l, lo);
      r = std::max(r, hi);
    }
    if (l >= r) return 0;
    out[0] = {l, r};
    return 1;
  });
  b.mark();
}

// An arc: the band of half-width R about the circle of radius r round the
// centre pixel's centre, from a0 degrees counter-clockwise by s (0 < s <
// 360), with round ends. Per line: the band's runs inside the wedge of the
// sweep, and the two ends' discs.
void aa_arc(int cx, int cy, int r, double R, int a0, int s, uint32_t color) {
  const double ro = r + R, ri = std::max(0.0, r - R);
  const int64_t reach = (int64_t)std::ceil(ro) + 1;
  const box b = clip((int64_t)cx - reach, (int64_t)cy - reach, (int64_t)cx + reach + 1,
                     (int64_t)cy + reach + 1);
  if (b.empty()) return;
  const double ccx = cx + 0.5, ccy = cy + 0.5;
  const double t0 = a0 * M_PI / 180, t1 = (a0 + s) * M_PI / 180;
  const double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
  const double e0x = ccx + r * c0, e0y = ccy - r * s0, e1x = ccx + r * c1, e1y = ccy - r * s1;
  const bool reflex = s > 180;
  const double is0 = s0 != 0 ? -1 / s0 : 0, is1 = s1 != 0 ? 1 / s1 : 0;
  aa_shape(b, color, [&](double yc, run_x* out) {
    const double Y = yc - ccy;
    // The band: the outer disc's run less the inner one's.
    run_x band[2];
    int nb = 0;
    const double Y2 = Y * Y;
    if (Y2 < ro * ro) {
      const double ho = std::sqrt(ro * ro - Y2);
      if (Y2 < ri * ri) {
        const double hi = std::sqrt(ri * ri - Y2);
        band[nb++] = {ccx - ho, ccx - hi};
        band[nb++] = {ccx + hi, ccx + ho};
      } else {
        band[nb++] = {ccx - ho, ccx + ho};
      }
    }
    if (nb == 0 && std::abs(yc - e0y) >= R && std::abs(yc - e1y) >= R) return 0;
    // The wedge, as the points on the sweep's side of each end's ray:
    // f0 = -sin a0 (x - cx) - cos a0 y >= 0 and f1 = sin a1 (x - cx) + cos a1 y >= 0,
    // both for a sweep of at most half a turn, either past it.
    auto half = [&](double a, double ia, double k) {  // a * (x - ccx) + k >= 0; ia = 1 / a
      run_x h{-kInf, kInf};
      if (a > 0)
        h.l = ccx - k * ia;
      else if (a < 0)
        h.r = ccx - k * ia;
      else if (k < 0)
        h.r = h.l;
      return h;
    };
    const run_x h0 = half(-s0, is0, -c0 * Y), h1 = half(s1, is1, c1 * Y);
    run_x wedge[2];
    int nw = 0;
    if (reflex) {
      wedge[nw++] = h0;
      wedge[nw++] = h1;
      nw = join_runs(wedge, nw);
    } else {
      wedge[0] = {std::max(h0.l, h1.l), std::min(h0.r, h1.r)};
      nw = wedge[0].l < wedge[0].r ? 1 : 0;
    }
    int n = 0;
    for (int i = 0; i < nb; i++)
      for (int j = 0; j < nw; j++) {
        const run_x x{std::max(band[i].l, wedge[j].l), std::min(band[i].r, wedge[j].r)};
        if (x.l < x.r) out[n++] = x;
      }
    run_x d;
    if (disc_run(e0x, e0y, R, yc, &d)) out[n++] = d;
    if (disc_run(e1x, e1y, R, yc, &d)) out[n++] = d;
    return join_runs(out, n);
  });
  b.mark();
}

}  // namespace kivo::gfx

extern "C" {

void kivo_ui_set_antialias(int on) { kivo::gfx::g_antialias = on != 0; }
int kivo_ui_antialias(void) { return kivo::gfx::g_antialias ? 1 : 0; }

}  // extern "C"
