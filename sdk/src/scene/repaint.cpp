// The repaint queue: rectangles that widget setters changed, repainted
// through the registry once per pass of the run loop (or by kivo_ui_update),
// so a setter's change reaches the screen without the application
// invalidating anything. Rectangles that meet are merged first; a rectangle
// an invalidate or a full paint already covered is dropped, so an app that
// still invalidates after its setters gets no second repaint.
//
// Calls: kivo_ui_invalidate (the registry's partial repaint).
#include <cstdint>

#include "kivo_ui.h"
#include "scene/internal.h"

namespace {

constexpr int kQueueMax = 32;

kivo_rect_t g_q[kQueueMax];
int g_qn = 0;
bool g_repainting = false;  // the queue is being repainted: invalidates drop nothing

int64_t right(const kivo_rect_t& r) { return (int64_t)r.x + r.w; }
int64_t bottom(const kivo_rect_t& r) { return (int64_t)r.y + r.h; }

// Overlapping or touching edge to edge: one repaint covers both at little cost.
bool meet(const kivo_rect_t& a, const kivo_rect_t& b) {
  return a.x <= right(b) && b.x <= right(a) && a.y <= bottom(b) && b.y <= bottom(a);
}

bool inside(const kivo_rect_t& in, const kivo_rect_t& out) {
  return in.x >= out.x && in.y >= out.y && right(in) <= right(out) && bottom(in) <= bottom(out);
}

int32_t sat(int64_t v) { return v > INT32_MAX ? INT32_MAX : (int32_t)v; }

kivo_rect_t unite(const kivo_rect_t& a, const kivo_rect_t& b) {
  const int32_t x = a.x < b.x ? a.x : b.x, y = a.y < b.y ? a.y : b.y;
  const int64_t r = right(a) > right(b) ? right(a) : right(b);
  const int64_t bt = bottom(a) > bottom(b) ? bottom(a) : bottom(b);
  return kivo_rect_t{x, y, sat(r - x), sat(bt - y)};
}

// Adds r, merging it with every queued rectangle it meets (repeatedly, since
// a grown rectangle may meet others). A full queue folds into its first slot.
void add(kivo_rect_t r) {
  for (int i = 0; i < g_qn;) {
    if (meet(g_q[i], r)) {
      r = unite(g_q[i], r);
      g_q[i] = g_q[--g_qn];
      i = 0;
    } else {
      ++i;
    }
  }
  if (g_qn == kQueueMax) {
    for (int i = 1; i < g_qn; ++i) g_q[0] = unite(g_q[0], g_q[i]);
    g_qn = 1;
    g_q[0] = unite(g_q[0], r);
    return;
  }
  g_q[g_qn++] = r;
}

}  // namespace

namespace kivo::scene {

void repaint_queue(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  // Only what lies on the surface can be repainted.
  const int sw = kivo_ui_width(), sh = kivo_ui_height();
  int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  int64_t x1 = (int64_t)x + w, y1 = (int64_t)y + h;
  if (x1 > sw) x1 = sw;
  if (y1 > sh) y1 = sh;
  if (x1 <= x0 || y1 <= y0) return;
  add(kivo_rect_t{(int32_t)x0, (int32_t)y0, (int32_t)(x1 - x0), (int32_t)(y1 - y0)});
}

void repaint_covered(int x, int y, int w, int h) {
  if (g_repainting || w <= 0 || h <= 0) return;
  const kivo_rect_t c{x, y, w, h};
  for (int i = 0; i < g_qn;) {
    if (inside(g_q[i], c))
      g_q[i] = g_q[--g_qn];
    else
      ++i;
  }
}

void repaint_forget() {
  if (!g_repainting) g_qn = 0;
}

int repaint_pending() { return g_qn; }

}  // namespace kivo::scene

extern "C" void kivo_ui_update(void) {
  if (g_qn == 0 || g_repainting) return;
  // Taken off the queue first: a painter that sets a widget queues for the
  // next pass instead of growing this one.
  kivo_rect_t todo[kQueueMax];
  const int n = g_qn;
  for (int i = 0; i < n; ++i) todo[i] = g_q[i];
  g_qn = 0;
  g_repainting = true;
  for (int i = 0; i < n; ++i) kivo_ui_invalidate(todo[i].x, todo[i].y, todo[i].w, todo[i].h);
  g_repainting = false;
}
