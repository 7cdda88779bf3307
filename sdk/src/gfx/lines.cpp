// Graphics core, lines: thick lines, rings and arcs as row spans into the
// back buffer at 16 or 32 bpp (the span kernels and painters:
// gfx/span.h).
//
// A line is a run of stamps, each a disc of radius width / 2, and draws the
// union of their pixels; an arc is its whole-degree chords drawn as lines
// of its thickness; a full ring is the pixels between two circles. Each
// shape's rows are derived from the rule and painted as spans, one sweep of
// rows for as long as the stamps' rows run one way.
//
// Calls: the dirty set (dirty_add). Reads no files or environment.
//
// Sections: Lines; Angles.
#include "gfx/span.h"

namespace kivo::gfx {
namespace {

// ---- Lines ------------------------------------------------------------------

// Coordinate of stamp i of a line, a0 + d * i / n truncating (|d| < n,
// 0 <= i <= n). Line ends are ints, so n <= 2^32 and |d| * i < 2^64: the
// magnitude is exact in unsigned 64 bits (past 2^31 stamps a signed
// product would overflow).
int64_t stamp_at(int64_t a0, int64_t d, int64_t i, int64_t n) {
  if (i == 0) return a0;
  if (i == n) return a0 + d;
  const uint64_t p = (uint64_t)(d < 0 ? -d : d) * (uint64_t)i;
  // A 32-bit division where it suffices: it costs a fraction of a 64-bit one.
  const uint64_t m = p <= UINT32_MAX && n <= UINT32_MAX ? (uint32_t)p / (uint32_t)n : p / (uint64_t)n;
  return d < 0 ? a0 - (int64_t)m : a0 + (int64_t)m;
}

// min(a * a - b * b, cap) for a, b >= 0 and 0 <= cap < 2^63, without
// overflow: the difference is (a - b)(a + b), and a product past 64 bits is
// past the cap. Negative results (b > a) come back as they are.
int64_t sq_diff_capped(int64_t a, int64_t b, int64_t cap) {
  if (b > a) return -1;  // the callers only ask whether it is negative
  int64_t p;
  if (__builtin_mul_overflow(a - b, a + b, &p) || p > cap) return cap;
  return p;
}

// Narrows the stamps [i0, i1] to those whose coordinate lies in [lo, hi].
// The coordinate moves one way along the line (up when d >= 0), so they
// form one run, found by bisection; i0 > i1 afterwards when there is none.
void stamp_run(int64_t a0, int64_t d, int64_t n, int64_t lo, int64_t hi, int64_t& i0, int64_t& i1) {
  if (i0 > i1) return;
  auto at = [&](int64_t i) { return stamp_at(a0, d, i, n); };
  const int64_t first = at(i0), last = at(i1);
  if (first >= lo && first <= hi && last >= lo && last <= hi) return;  // all inside
  // Not yet reached the range, then inside, then past it.
  auto before = [&](int64_t i) { return d >= 0 ? at(i) < lo : at(i) > hi; };
  auto past = [&](int64_t i) { return d >= 0 ? at(i) > hi : at(i) < lo; };
  int64_t a = i0, b = i1 + 1;
  while (a < b) {
    const int64_t m = a + (b - a) / 2;
    if (before(m))
      a = m + 1;
    else
      b = m;
  }
  const int64_t start = a;
  b = i1 + 1;
  while (a < b) {
    const int64_t m = a + (b - a) / 2;
    if (past(m))
      b = m;
    else
      a = m + 1;
  }
  i0 = start;
  i1 = a - 1;
}

// A line stamp's coordinate walked from stamp to stamp: a0 + d * i / n
// truncating, as stamp_at, with no division per step (|d| < n).
struct coord_walk {
  int64_t a, sign;    // a = a0 + sign * q
  uint64_t ad, n, r;  // ad * i = q * n + r
  coord_walk(int64_t a0, int64_t d, int64_t n_, int64_t i)
      : sign(d < 0 ? -1 : 1), ad((uint64_t)(d < 0 ? -d : d)), n((uint64_t)n_) {
    const uint64_t p = ad * (uint64_t)i;  // < 2^64, as in stamp_at
    const uint64_t q = i == 0 ? 0 : p / n;
    r = i == 0 ? 0 : p % n;
    a = d < 0 ? a0 - (int64_t)q : a0 + (int64_t)q;
  }
  int64_t at() const { return a; }
  void next() {
    r += ad;
    if (r >= n) {
      r -= n;
      a += sign;
    }
  }
};

// Widths up to twice this are drawn by the row sweep below.
constexpr int64_t kSweepHalf = 128;

// The union of discs of radius half (2 <= half <= kSweepHalf) stamped along
// a path whose y moves one way (by at most one per stamp) and whose x moves
// by at most one per stamp: one span per row. Stamps sharing a y form a run
// whose x range is its ends; each run widens the spans of the 2 * half + 1
// rows around it by the disc's root at that distance, and a row is painted
// once the runs have moved past its reach. (A row's discs have centres at
// most a pixel apart and each holds its centre, so their union is one
// span.) Rows are counted along the path: u = sy * y.
//
// A disc of radius half + 1 about the last stamp (an arc's chord whose ends
// are equal) joins the sweep too: on the rows within half of its centre it
// only widens a span that already holds the stamp's own disc, so each stays
// one span. Its two tips, a pixel each half + 1 rows away, touch the rest
// of their row when they stand next to a stamp of the row before (behind:
// the run's first stamp) or after (ahead: the run's last); a tip that does
// not is painted on its own.
template <typename P>
struct sweep {
  static constexpr int kRing = 512;  // the most slots: 2 * kSweepHalf + 2 rounded up
  static constexpr int64_t kNone = INT64_MIN;
  const P& pt;
  bounds& bb;
  int64_t half, sy = 1;
  bool active = false;
  int64_t u = 0, next = 0, ra = 0, rb = 0;  // current run, first unpainted row
  int64_t fx = 0, lx = 0, tip = kNone;      // the run's first and last x; a tip ahead
  int64_t minx = 0, maxx = 0, u_first = 0;
  int64_t root_at[kSweepHalf + 1];
  int64_t root_pt[kSweepHalf + 1];  // the roots of radius half + 1
  int64_t lo[kRing], hi[kRing];

  // Ring slots in use, less one: a power of two of at least 2 * half + 2
  // (the rows a run reaches, one row behind them for a tip).
  uint64_t mask;

  sweep(const P& p, int64_t h, bounds& b)
      : pt(p), bb(b), half(h), mask(std::bit_ceil((uint64_t)(2 * h + 2)) - 1) {
    root_walk root, root1;
    for (int64_t d = 0; d <= half; d++) {
      root_at[d] = root.at(half * half - d * d);
      root_pt[d] = root1.at((half + 1) * (half + 1) - d * d);
    }
    for (uint64_t j = 0; j <= mask; j++) {
      lo[j] = INT64_MAX;
      hi[j] = INT64_MIN;
    }
  }
  size_t slot(int64_t row) const { return (size_t)((uint64_t)row & mask); }
  void widen(int64_t row, int64_t a, int64_t b) {
    const size_t j = slot(row);
    lo[j] = std::min(lo[j], a);
    hi[j] = std::max(hi[j], b);
  }
  void pixel(int64_t row, int64_t x) {
    const int64_t py = sy * row;
    if (py >= g_clip_y0 && py < g_clip_y1 && x >= g_clip_x0 && x < g_clip_x1)
      pt((int)py, (int)x, (int)x + 1);
  }
  // The tip ahead of the run: joins its row only from the run's last stamp.
  void tip_ahead() {
    if (tip == kNone) return;
    if (tip == lx)
      widen(u + half + 1, tip, tip);
    else
      pixel(u + half + 1, tip);
    tip = kNone;
  }

  void paint_to(int64_t end) {
    const box inside{g_clip_x0, g_clip_y0, g_clip_x1, g_clip_y1};
    for (; next < end; next++) {
      const size_t j = slot(next);
      const int64_t py = sy * next;
      if (lo[j] <= hi[j] && py >= g_clip_y0 && py < g_clip_y1)
        paint_span(pt, inside, (int)py, lo[j], hi[j]);
      lo[j] = INT64_MAX;
      hi[j] = INT64_MIN;
    }
  }
  void run() {
    paint_to(u - half);  // later runs, and the tips behind them, reach no row above u - half
    widen(u, ra - half, rb + half);
    for (int64_t d = 1; d <= half; d++) {
      const int64_t k = root_at[d];
      widen(u - d, ra - k, rb + k);
      widen(u + d, ra - k, rb + k);
    }
    tip_ahead();
    minx = std::min(minx, ra);  // every stamp is in one run
    maxx = std::max(maxx, rb);
  }
  void start(int64_t x, int64_t y, int64_t dir) {
    sy = dir < 0 ? -1 : 1;
    active = true;
    u = u_first = sy * y;
    next = u - half - 1;  // a tip behind the first run
    ra = rb = fx = lx = minx = maxx = x;
  }
  void add(int64_t x, int64_t y) {
    const int64_t v = sy * y;
    if (v != u) {
      run();
      u = v;
      ra = rb = fx = x;
    } else {
      ra = std::min(ra, x);
      rb = std::max(rb, x);
    }
    lx = x;
  }
  // The disc of radius half + 1 about the last stamp added, (lx, sy * u).
  void point() {
    const int64_t x = lx, R = half + 1;
    widen(u, x - R, x + R);
    for (int64_t d = 1; d <= half; d++) {
      const int64_t k = root_pt[d];
      widen(u - d, x - k, x + k);
      widen(u + d, x - k, x + k);
    }
    if (x == fx)
      widen(u - R, x, x);
    else
      pixel(u - R, x);
    if (tip != x) {
      if (tip != kNone) pixel(u + R, tip);
      tip = x;
    }
    const int64_t y = sy * u;
    bb.add(clip(x - R, y - R, x + R + 1, y + R + 1));
  }
  void finish() {
    if (!active) return;
    run();
    paint_to(u + half + 2);
    active = false;
    // Dirty: the stamps' squares, as their discs would mark them one by one.
    const int64_t ya = sy * u_first, yb = sy * u;
    bb.add(clip(minx - half, std::min(ya, yb) - half, maxx + half + 1, std::max(ya, yb) + half + 1));
  }
  // Stamps i0..i1 of the line from (x0, y0) by (dx, dy) in n stamps.
  void add_stamps(int64_t x0, int64_t y0, int64_t dx, int64_t dy, int64_t n, int64_t i0, int64_t i1) {
    coord_walk X(x0, dx, n, i0), Y(y0, dy, n, i0);
    if (!active) start(X.at(), Y.at(), dy);
    add(X.at(), Y.at());
    for (int64_t i = i0 + 1; i <= i1; i++) {
      X.next();
      Y.next();
      add(X.at(), Y.at());
    }
  }
};

// The stamps of the line from (x0, y0) by (dx, dy) (n > 1 stamps) within
// reach of the surface, as i0..i1; i0 > i1 when none is.
void stamps_in_reach(int64_t x0, int64_t y0, int64_t dx, int64_t dy, int64_t n, int64_t reach,
                     int64_t& i0, int64_t& i1) {
  i0 = 0;
  i1 = n;
  stamp_run(x0, dx, n, -reach, (int64_t)g_xres - 1 + reach, i0, i1);
  stamp_run(y0, dy, n, -reach, (int64_t)g_yres - 1 + reach, i0, i1);
}

// A line of stamps from (x0, y0) to (x1, y1), each a disc of radius
// width / 2 (a pixel when that is 1 or less); both ends equal: one disc of
// radius width / 2 + 1. Returns false, drawing nothing, for widths past the
// sweep's reach, which the caller stamps disc by disc.
template <typename P>
bool line_into(const P& pt, int x0, int y0, int x1, int y1, int width, uint32_t color, bounds& bb) {
  const int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t n = (adx > ady ? adx : ady) + 1;
  int64_t half = width / 2;
  if (n <= 1) {
    if (half + 1 > 0) disc_spans(pt, x0, y0, half + 1, bb);
    return true;
  }
  if (half > kSweepHalf) return false;
  if (half <= 0) half = 1;
  // Only stamps within reach of the surface can draw (or mark) anything.
  int64_t i0, i1;
  stamps_in_reach(x0, y0, dx, dy, n, half > 1 ? half : 0, i0, i1);
  if (i0 > i1) return true;
  if (half > 1) {
    sweep<P> sw(pt, half, bb);
    sw.add_stamps(x0, y0, dx, dy, n, i0, i1);
    sw.finish();
    return true;
  }
  // One pixel per stamp, nothing dirty.
  for (int64_t i = i0; i <= i1; i++)
    put_px((int)stamp_at(x0, dx, i, n), (int)stamp_at(y0, dy, i, n), color);
  return true;
}

}  // namespace

// ---- Angles -----------------------------------------------------------------

namespace {
constexpr int32_t m_cos90[91] = {
    1024, 1024, 1023, 1023, 1022, 1020, 1018, 1016, 1014, 1011, 1008, 1005, 1002, 998, 994, 989,
    984,  979,  974,  968,  962,  956,  949,  943,  935,  928,  920,  912,  904,  896, 887, 878,
    868,  859,  849,  839,  828,  818,  807,  796,  784,  773,  761,  749,  737,  724, 711, 698,
    685,  672,  658,  644,  630,  616,  602,  587,  573,  558,  543,  527,  512,  496, 481, 465,
    449,  433,  416,  400,  384,  367,  350,  333,  316,  299,  282,  265,  248,  230, 213, 195,
    178,  160,  143,  125,  107,  89,   71,   54,   36,   18,   0};
}  // namespace

namespace {
// Cosine of a whole number of degrees in [0, 360), scaled by 1024.
constexpr int32_t cos_turn(int a) {
  if (a <= 90) return m_cos90[a];
  if (a <= 180) return -m_cos90[180 - a];
  if (a <= 270) return -m_cos90[a - 180];
  return m_cos90[360 - a];
}

// cos_deg and sin_deg over one turn, for the arc's loop.
struct turn_table {
  int16_t cos[360], sin[360];
};
constexpr turn_table make_turn_table() {
  turn_table t{};
  for (int a = 0; a < 360; a++) {
    t.cos[a] = (int16_t)cos_turn(a);
    t.sin[a] = (int16_t)cos_turn((450 - a) % 360);  // cos(90 - a)
  }
  return t;
}
constexpr turn_table kTurn = make_turn_table();
}  // namespace

// Cosine of a whole number of degrees, scaled by 1024.
int32_t cos_deg(int a) {
  a %= 360;
  if (a < 0) a += 360;
  return cos_turn(a);
}

int32_t sin_deg(int a) { return cos_deg(90 - (a % 360)); }

}  // namespace kivo::gfx

using namespace kivo::gfx;

extern "C" {

void kivo_gfx_line(int x0, int y0, int x1, int y1, int width, uint32_t color) {
  if (!g_ready()) return;
  if (g_antialias) {
    // The integer line's reach: a pixel's width up to a half-width of 1,
    // else a disc of that radius about each stamp; a point is one disc more.
    const int64_t half = width / 2;
    if (x0 == x1 && y0 == y1) {
      if (half + 1 > 0) aa_fill_circle(x0, y0, (int)std::min<int64_t>(half + 1, INT32_MAX), color);
    } else {
      aa_line(x0, y0, x1, y1, (half > 1 ? (double)half : 0.0) + 0.5, color);
    }
    return;
  }
  bool done = false;
  bounds bb;
  with_painter(color, 255,
               [&](const auto& pt) { done = line_into(pt, x0, y0, x1, y1, width, color, bb); });
  bb.mark();
  if (done) return;
  // Past the sweep's widths: disc by disc.
  const int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t n = (adx > ady ? adx : ady) + 1;
  int half = width / 2;
  if (n <= 1) {
    kivo_gfx_fill_circle(x0, y0, half + 1, color);
    return;
  }
  if (half <= 0) half = 1;
  // Only stamps within reach of the surface can draw (or mark) anything: a
  // line running far off the surface costs its visible part alone.
  const int64_t reach = half > 1 ? half : 0;
  int64_t i0 = 0, i1 = n;
  stamp_run(x0, dx, n, -reach, (int64_t)g_xres - 1 + reach, i0, i1);
  stamp_run(y0, dy, n, -reach, (int64_t)g_yres - 1 + reach, i0, i1);
  if (half > 1 && i0 <= i1) {
    // Every stamp paints the same opaque colour, so one disc that covers the
    // whole surface paints all that the others would: draw it alone. With a
    // huge width this turns a billion full-surface discs into one. The stamp
    // nearest the surface's centre is the one tried (and its neighbours).
    // The projection is only a guess at where to look (any covering stamp
    // paints the same), so doubles serve: their error is far below one stamp.
    const int64_t W = g_xres, H = g_yres;
    const double ex = (double)(W - 1 - 2 * (int64_t)x0), ey = (double)(H - 1 - 2 * (int64_t)y0);
    const double len2 = (double)dx * (double)dx + (double)dy * (double)dy;  // > 0: n > 1
    const double t = (ex * (double)dx + ey * (double)dy) * (double)n / (2 * len2);
    const int64_t c = (int64_t)std::clamp(t, (double)i0, (double)i1);
    const int64_t r2 = (int64_t)half * half;
    auto covers = [&](int64_t i) {
      const int64_t px = stamp_at(x0, dx, i, n), py = stamp_at(y0, dy, i, n);
      const int64_t fx = std::max<int64_t>(px, W - 1 - px), fy = std::max<int64_t>(py, H - 1 - py);
      if (fx > half || fy > half) return false;  // keeps the squares below 2^63
      return fx * fx + fy * fy <= r2;            // the farthest corner is inside the disc
    };
    for (int64_t i = std::max(i0, c - 2); i <= std::min(i1, c + 2); i++) {
      if (covers(i)) {
        kivo_gfx_fill_circle((int)stamp_at(x0, dx, i, n), (int)stamp_at(y0, dy, i, n), half, color);
        return;
      }
    }
  }
  for (int64_t i = i0; i <= i1; i++) {
    const int px = (int)stamp_at(x0, dx, i, n), py = (int)stamp_at(y0, dy, i, n);
    if (half > 1)
      kivo_gfx_fill_circle(px, py, half, color);
    else
      put_px(px, py, color);
  }
}

void kivo_gfx_ring_arc(int cx, int cy, int r, int thickness, int start_deg, int sweep_deg,
                       uint32_t color) {
  if (!g_ready() || r <= 0) return;
  if (sweep_deg >= 360 || sweep_deg <= -360) {
    int64_t ri = (int64_t)r - thickness / 2;
    if (ri < 0) ri = 0;
    const int64_t ro = (int64_t)r + thickness / 2;
    if (g_antialias && ro < (1 << 20)) {
      aa_ring(cx, cy, ri, ro, color);
      return;
    }
    const box b = clip((int64_t)cx - ro, (int64_t)cy - ro, (int64_t)cx + ro + 1, (int64_t)cy + ro + 1);
    if (b.empty()) return;
    // A root past the box's farthest column paints (or hollows) the whole
    // row, so both arguments are capped there: huge radii square past 64
    // bits, and the cap keeps the roots in range.
    const int64_t mx = std::max((int64_t)b.x1 - 1 - cx, (int64_t)cx - b.x0);
    const int64_t cap = mx * mx;  // mx < 2^32
    with_painter(color, 255, [&](const auto& pt) {
      root_walk outer, inner;
      for (int py = b.y0; py < b.y1; py++) {
        const int64_t ady = std::abs((int64_t)py - cy);
        const int64_t ko = outer.at(sq_diff_capped(ro, ady, cap));
        if (ko < 0) continue;
        // Hole: dx * dx < ri * ri - dy * dy, i.e. |dx| <= ki.
        const int64_t hole = ady < ri ? sq_diff_capped(ri, ady, cap + 1) - 1 : -1;
        const int64_t ki = inner.at(std::min(hole, cap));
        if (ki < 0) {
          paint_span(pt, b, py, (int64_t)cx - ko, (int64_t)cx + ko);
        } else {
          paint_span(pt, b, py, (int64_t)cx - ko, (int64_t)cx - ki - 1);
          paint_span(pt, b, py, (int64_t)cx + ki + 1, (int64_t)cx + ko);
        }
      }
    });
    b.mark();
    return;
  }
  int s = sweep_deg % 360;
  if (s < 0) s += 360;
  if (s == 0) return;
  if (g_antialias) {
    const int64_t half = thickness / 2;
    int a0 = start_deg % 360;
    if (a0 < 0) a0 += 360;
    aa_arc(cx, cy, r, (half > 1 ? (double)half : 0.0) + 0.5, a0, s, color);
    return;
  }
  int n = s / 2 + 1;
  if (n < 2) n = 2;
  // Chord i ends at start + s * i / n degrees (truncated), taken in [0, 360)
  // as the cosine reduces it anyway: stepped by s / n with the remainder
  // carried, so no division per chord.
  const int step = s / n, step_rem = s % n;
  int a = (int)(start_deg % 360);
  if (a < 0) a += 360;
  // A point past the int range is far off the surface: it is held at the
  // range's end rather than wrapped around to the other side.
  auto to_int = [](int64_t v) { return (int)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); };
  auto point_x = [&](int t) { return to_int(cx + (int64_t)r * kTurn.cos[t] / 1024); };
  auto point_y = [&](int t) { return to_int(cy - (int64_t)r * kTurn.sin[t] / 1024); };
  // The chords share one painter and one dirty box; widths past the
  // sweep's reach go line by line.
  // Thick chords join into one sweep for as long as their y runs one way
  // and every stamp is within reach (each chord starts on the last one's
  // end, so the path stays connected); a turn or a gap starts a new sweep.
  // Sweeps may overlap: the colour is opaque. A chord whose ends are equal
  // is a disc about the sweep's last stamp; the same disc again is skipped.
  const int64_t half = thickness / 2;
  const bool wide = half > kSweepHalf, thick = half > 1 && !wide;
  // Every chord end lies within r of the centre: when that whole box is in
  // the sweep's reach, so is every stamp.
  const bool in_reach = (int64_t)cx - r >= -half && (int64_t)cx + r <= (int64_t)g_xres - 1 + half &&
                        (int64_t)cy - r >= -half && (int64_t)cy + r <= (int64_t)g_yres - 1 + half;
  bounds bb;
  with_painter(color, 255, [&](const auto& pt) {
    using P = std::decay_t<decltype(pt)>;
    sweep<P> sw(pt, thick ? half : 2, bb);
    int px = point_x(a), py = point_y(a);
    bool disc_here = false;  // the disc about (px, py) is drawn
    for (int i = 1, acc = 0; i <= n; i++) {
      a += step;
      acc += step_rem;
      if (acc >= n) {
        acc -= n;
        a++;
      }
      if (a >= 360) a -= 360;
      const int qx = point_x(a), qy = point_y(a);
      const int64_t dx = (int64_t)qx - px, dy = (int64_t)qy - py;
      if (wide) {
        kivo_gfx_line(px, py, qx, qy, thickness, color);
      } else if (!thick) {
        line_into(pt, px, py, qx, qy, thickness, color, bb);
      } else if (dx == 0 && dy == 0) {
        if (!disc_here && sw.active)
          sw.point();  // the sweep's last stamp is (px, py)
        else if (!disc_here)
          line_into(pt, px, py, qx, qy, thickness, color, bb);
        disc_here = true;
      } else {
        disc_here = false;
        const int64_t n_st = std::max(std::abs(dx), std::abs(dy)) + 1;
        int64_t i0 = 0, i1 = n_st;
        if (!in_reach) stamps_in_reach(px, py, dx, dy, n_st, half, i0, i1);
        const bool turn = dy != 0 && (dy < 0) != (sw.sy < 0);
        if (n_st == 2 && i0 == 0 && i1 == 2 && sw.active && !turn) {
          sw.add(qx, qy);  // stamps (px, py) twice, then (qx, qy)
        } else {
          if (i0 > 0 || i0 > i1 || turn) sw.finish();
          if (i0 <= i1) sw.add_stamps(px, py, dx, dy, n_st, i0, i1);
          if (i1 < n_st) sw.finish();
        }
      }
      px = qx;
      py = qy;
    }
    sw.finish();
  });
  bb.mark();
}

}  // extern "C"
