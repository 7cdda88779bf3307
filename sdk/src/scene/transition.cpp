// Animated page changes: the old page's frame and the new page's (painted
// once, before the first step, with presents held) are kept, and every
// frame of the animation composes the two: sliding (two row copies per row)
// or fading (a blend per pixel), straight into the panel's rows where it
// takes the back buffer's rows as they are, else into the back buffer. The
// first frame presented is the old page exactly, the last a full paint of
// the new one.
//
// The back drag is a pop slid by the finger: its first step pops the page
// and keeps both frames as a pop does, each step composes the slide at the
// finger, and the release either slides on to the end or slides back and
// pushes the page again.
//
// Calls: the page stack (kivo_view_page_*), the registry's full paint, the
// animation pool, the back buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kivo_ui.h"
#include "gfx/internal.h"
#include "scene/internal.h"

using kivo::scene::activity_depth;
using kivo::scene::back_drag_end;

namespace {

constexpr int kDurationMs = 260;
constexpr int kSteps = 1024;  // the animation's range: exact shifts and blends

// Both frames live in one block, row by row side by side: the page on the
// left of the slide (the old one for a push, the new one for a pop) then
// the other, so that where the rows are the surface's width a slid row is
// one copy from that pair of rows.
struct frames {
  uint8_t* old_px = nullptr;  // row y at old_px + y * stride
  uint8_t* new_px = nullptr;
  size_t stride = 0;
  size_t size = 0;
  int w = 0, h = 0, pitch = 0, bpp = 0;
  int kind = 0;
  bool back = false;  // a pop: the new page comes from the left
  kivo_anim_t* anim = nullptr;
  bool dragging = false;  // the finger places the slide
  int k = 0;              // where it placed it
  int restore = -1;       // the page pushed again at the end (a cancelled drag)
  bool moved = false;     // the finger moved since the last composition
  bool holding = false;   // presents wait for the animation's own frames
};
frames g_t;
bool g_back_drag = false;

void release() {
  if (g_t.holding) kivo_gfx_flush_hold(0);
  std::free(std::min(g_t.old_px, g_t.new_px));
  g_t = frames{};
}

// While the animation runs only its frames are presented: what the pages
// repaint meanwhile (a setter on the tick, a queued repaint) would flash at
// its final place over the moving pages; the full paint at the end shows it.
void hold_presents() {
  g_t.holding = true;
  kivo_gfx_flush_hold(1);
}

// Per channel (a * (kSteps - k) + b * k) / kSteps, for a row of n pixels.
void blend_row(uint8_t* out, const uint8_t* a, const uint8_t* b, int n, int k, int bpp) {
  const uint32_t ka = (uint32_t)(kSteps - k), kb = (uint32_t)k;
  if (bpp == 16) {
    const uint16_t* pa = reinterpret_cast<const uint16_t*>(a);
    const uint16_t* pb = reinterpret_cast<const uint16_t*>(b);
    uint16_t* po = reinterpret_cast<uint16_t*>(out);
    for (int i = 0; i < n; ++i) {
      const uint32_t x = pa[i], y = pb[i];
      const uint32_t r = ((x >> 11) * ka + (y >> 11) * kb) >> 10;
      const uint32_t g = (((x >> 5) & 63) * ka + ((y >> 5) & 63) * kb) >> 10;
      const uint32_t bl = ((x & 31) * ka + (y & 31) * kb) >> 10;
      po[i] = (uint16_t)(r << 11 | g << 5 | bl);
    }
    return;
  }
  const int bytes = n * 4;
  for (int i = 0; i < bytes; ++i) out[i] = (uint8_t)((a[i] * ka + b[i] * kb) >> 10);
}

// Row y of the frame at step k, into d.
void compose_row(int y, uint8_t* d, int k) {
  const int px = g_t.bpp / 8, w = g_t.w;
  // Where the pages meet, in pixels from the left.
  const int edge = g_t.back ? (int)((int64_t)w * k / kSteps) : (int)((int64_t)w * (kSteps - k) / kSteps);
  const uint8_t* o = g_t.old_px + (size_t)y * g_t.stride;
  const uint8_t* n = g_t.new_px + (size_t)y * g_t.stride;
  const size_t row = (size_t)w * px;
  if (g_t.kind == KIVO_TRANSITION_FADE) {
    blend_row(d, o, n, w, k, g_t.bpp);
  } else if (row == (size_t)g_t.pitch) {
    // The left page's row runs on into the right one's.
    std::memcpy(d, std::min(o, n) + (size_t)(w - edge) * px, row);
  } else if (!g_t.back) {
    // Push: the old page leaves to the left, the new one follows it in.
    std::memcpy(d, o + (size_t)(w - edge) * px, (size_t)edge * px);
    std::memcpy(d + (size_t)edge * px, n, (size_t)(w - edge) * px);
  } else {
    // Pop: the new page comes back from the left, pushing the old one right.
    std::memcpy(d, n + (size_t)(w - edge) * px, (size_t)edge * px);
    std::memcpy(d + (size_t)edge * px, o, (size_t)(w - edge) * px);
  }
}

void compose(int k) {
  uint8_t* dst = kivo_ui_back_buf();
  if (!dst) return;
  for (int y = 0; y < g_t.h; ++y) compose_row(y, dst + (size_t)y * g_t.pitch, k);
  kivo_gfx_mark_full();
}

// The frame at step k, presented: straight into the panel where it can
// be (one write of each pixel), else composed whole and flushed.
void show(int k) {
  if (kivo::gfx::present_composed(
          [](int y, uint8_t* d, void* u) { compose_row(y, d, *static_cast<int*>(u)); }, &k))
    return;
  compose(k);
  kivo_ui_flush();
}

// show(k) through the hold the animation keeps on other presents.
void show_held(int k) {
  kivo_gfx_flush_hold(0);
  show(k);
  if (g_t.holding) kivo_gfx_flush_hold(1);
}

void step(int k, void*) {
  // The surface went away or changed under the change: nothing to compose on.
  const uint8_t* buf = kivo_ui_back_buf();
  if (!buf || (size_t)kivo_ui_height() * (size_t)kivo_ui_back_buf_pitch() != g_t.size ||
      kivo_ui_back_buf_bpp() != g_t.bpp) {
    if (g_t.anim) kivo_anim_cancel(g_t.anim);
    release();
    return;
  }
  // The eased value may reach the end a frame or two early: only the last
  // step (the animation no longer running) ends the change.
  if (!kivo_anim_running(g_t.anim)) {
    const int restore = g_t.restore;
    release();
    if (restore >= 0) kivo_view_page_push(restore);
    kivo_ui_paint_full();  // the new page as it is now, exactly
    return;
  }
  show_held(k);
}

// Keeps the frame shown, runs change and paints the new page unseen into
// the kept frames; false (nothing changed) without a surface or memory.
bool keep_frames(int transition, bool back, void (*change)(int), int arg) {
  const uint8_t* buf = kivo_ui_back_buf();
  const int h = kivo_ui_height(), pitch = kivo_ui_back_buf_pitch();
  const size_t size = (size_t)h * (size_t)pitch;
  uint8_t* pair = buf && size <= SIZE_MAX / 2 ? static_cast<uint8_t*>(std::malloc(2 * size)) : nullptr;
  if (!pair) return false;
  // The old page on the left for a push, on the right for a pop.
  const size_t stride = 2 * (size_t)pitch;
  uint8_t* a = back ? pair + pitch : pair;
  uint8_t* b = back ? pair : pair + pitch;
  auto keep = [&](uint8_t* to) {
    const uint8_t* from = kivo_ui_back_buf();
    for (int y = 0; y < h; ++y)
      std::memcpy(to + (size_t)y * stride, from + (size_t)y * pitch, (size_t)pitch);
  };
  keep(a);
  change(arg);
  kivo_gfx_flush_hold(1);
  kivo_ui_paint_full();
  kivo_gfx_flush_hold(0);
  keep(b);
  g_t = frames{a,          b,    stride, size, kivo_ui_width(), h, pitch, kivo_ui_back_buf_bpp(),
               transition, back, nullptr};
  return true;
}

// The slide from step k to `to`, over the share of the duration left.
void slide_on(int k, int to) {
  const int ms = std::max(kDurationMs * std::abs(to - k) / kSteps, 60);
  g_t.anim = kivo_anim_start(k, to, ms, KIVO_EASE_OUT, step, nullptr);
  if (!g_t.anim) {
    const int restore = g_t.restore;
    release();
    if (restore >= 0) kivo_view_page_push(restore);
    kivo_ui_paint_full();
    return;
  }
  hold_presents();
}

// Keeps the frame shown, switches pages, paints the new one unseen, then
// shows the old one again as the first frame of the animation.
void end_running() {
  if (!g_t.anim && !g_t.dragging) return;
  if (g_t.dragging) kivo_gfx_flush_hold(0);
  kivo_anim_cancel(g_t.anim);
  const int restore = g_t.restore;
  release();
  if (restore >= 0) kivo_view_page_push(restore);
  kivo_ui_paint_full();
}

void start(int transition, bool back, void (*change)(int), int arg) {
  end_running();  // a change still running (or dragged) ends at once
  const bool known = transition == KIVO_TRANSITION_SLIDE || transition == KIVO_TRANSITION_FADE;
  if (!known || !keep_frames(transition, back, change, arg)) {
    // Nothing to draw on, or no memory: the change without motion.
    change(arg);
    if (kivo_ui_back_buf()) kivo_ui_paint_full();
    return;
  }
  compose(0);
  kivo_ui_flush();
  g_t.anim = kivo_anim_start(0, kSteps, kDurationMs, KIVO_EASE_OUT, step, nullptr);
  if (!g_t.anim) {
    release();
    kivo_ui_paint_full();
    return;
  }
  hold_presents();
}

void push_id(int id) { kivo_view_page_push(id); }
void pop_page(int) { kivo_view_page_pop(); }

}  // namespace

void kivo::scene::transition_frame(int k) {
  if (!g_t.old_px) return;
  show_held(std::clamp(k, 0, kSteps));
}

bool kivo::scene::back_drag_to(int x) {
  if (g_t.dragging) {
    const int k = std::clamp((int)((int64_t)x * kSteps / std::max(g_t.w, 1)), 0, kSteps);
    g_t.moved = g_t.moved || k != g_t.k;
    g_t.k = k;
    return true;
  }
  // Only with a page under the one shown, and no change already running.
  if (!g_back_drag || g_t.old_px || activity_depth() < 2 || !kivo_ui_back_buf()) return false;
  const int shown = kivo_ui_activity_active();
  if (!keep_frames(KIVO_TRANSITION_SLIDE, true, pop_page, 0)) return false;
  g_t.dragging = true;
  g_t.restore = shown;
  g_t.k = std::clamp((int)((int64_t)x * kSteps / std::max(g_t.w, 1)), 0, kSteps);
  g_t.moved = true;
  // Presents wait for the drag's own frames: whatever the pages repaint
  // meanwhile never reaches the screen, the next composition covers it.
  kivo_gfx_flush_hold(1);
  return true;
}

bool kivo::scene::back_dragging() { return g_t.dragging; }

void kivo::scene::back_drag_frame() {
  if (!g_t.dragging) return;
  kivo_gfx_flush_hold(0);
  // Moved, or something drew over the composition: compose again.
  if (g_t.moved || kivo_ui_flush_due_ms() >= 0) {
    g_t.moved = false;
    compose(g_t.k);
  }
  kivo_ui_flush();
  kivo_gfx_flush_hold(1);
}

bool kivo::scene::back_drag_end(bool finish) {
  if (!g_t.dragging) return false;
  kivo_gfx_flush_hold(0);
  g_t.dragging = false;
  if (finish) g_t.restore = -1;
  slide_on(g_t.k, finish ? kSteps : 0);
  return true;
}

extern "C" {

void kivo_view_page_push_anim(kivo_view_t* v, int transition) {
  if (!v || v->id < 0 || v->id >= KIVO_VIEW_MAX_ID) return;
  start(transition, false, push_id, v->id);
}

void kivo_view_page_pop_anim(int transition) { start(transition, true, pop_page, 0); }

int kivo_view_transition_running(void) { return g_t.dragging || kivo_anim_running(g_t.anim); }

void kivo_view_set_back_drag(int on) { g_back_drag = on != 0; }

}  // extern "C"
