// The scroll container: a window onto a taller content. Its children are
// ordinary widgets, registered and drawn by the registry as any other; each
// one (and whatever it holds) points at the container through scroll_in, so
// that the registry cuts its drawing to the container and the hit test
// ignores it where the container hides it. Scrolling moves the children's
// rectangles, so their handlers and setters work where they are shown.
//
// A scroll repaints like a list view's: when the registry drew the
// container last with nothing else over it and nothing was drawn since, the
// pixels move and only the uncovered strip is drawn (see scroll_move).
//
// Calls: the widget module's constructor frame, the repaint queue (mark),
// the gfx draw stamp, the row-shift helper of the lists.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "kivo_ui.h"
#include "gfx/internal.h"
#include "scene/internal.h"
#include "widget/internal.h"

namespace {

using namespace kivo::widget;

bool is_scroll(const kivo_widget_t* w) { return w && w->kind == KIVO_WIDGET_SCROLL; }

// Every live scroll container, for the touch that lands on one.
constexpr int kScrollsMax = 16;
kivo_widget_t* g_scrolls[kScrollsMax];

int sat(int64_t v) { return (int)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

int max_of(const kivo_widget_t* sc) { return std::max(sc->content_h - sc->h, 0); }

// The containers whose children are widgets of their own: layouts, cards
// (their content) and scroll containers.
int parts_of(const kivo_widget_t* w) {
  if (w->kind == KIVO_WIDGET_LAYOUT || w->kind == KIVO_WIDGET_SCROLL)
    return std::clamp(w->child_count, 0, KIVO_WIDGET_MAX_CHILDREN);
  if (w->kind == KIVO_WIDGET_CARD) return w->child_count > 0 ? 1 : 0;
  return 0;
}

// Moves w and everything it holds by dy.
void shift(kivo_widget_t* w, int dy) {
  w->y = sat((int64_t)w->y + dy);
  const int n = parts_of(w);
  for (int i = 0; i < n; ++i)
    if (w->children[i]) shift(w->children[i], dy);
}

// Places the content at scroll s (any value: bouncing goes past the ends)
// and queues the repaint, keeping the container's drawn state when nothing
// but the scroll changed since.
void place(kivo_widget_t* sc, int s) {
  if (s == sc->scroll) return;
  const int dy = (int)std::clamp<int64_t>((int64_t)sc->scroll - s, INT32_MIN, INT32_MAX);
  sc->scroll = s;
  const int n = parts_of(sc);
  for (int i = 0; i < n; ++i)
    if (sc->children[i]) shift(sc->children[i], dy);
  const bool kept = sc->drawn_valid && sc->drawn_stamp == kivo::gfx::draw_stamp();
  mark(sc);
  if (kept) sc->drawn_stamp = kivo::gfx::draw_stamp();
}

}  // namespace

namespace kivo::widget {

void scroll_adopt(kivo_widget_t* w, kivo_widget_t* sc) {
  if (!w) return;
  w->scroll_in = sc;
  if (w->kind == KIVO_WIDGET_SCROLL) return;  // its own children stay its own
  const int n = parts_of(w);
  for (int i = 0; i < n; ++i) scroll_adopt(w->children[i], sc);
}

bool scroll_shows(const kivo_widget_t* w, int px, int py) {
  for (const kivo_widget_t* c = w->scroll_in; c; c = c->scroll_in)
    if (!hit(c, px, py)) return false;
  return true;
}

bool scroll_holds(const kivo_widget_t* sc, const kivo_widget_t* w) {
  for (const kivo_widget_t* c = w ? w->scroll_in : nullptr; c; c = c->scroll_in)
    if (c == sc) return true;
  return false;
}

kivo_widget_t* scroll_at(int px, int py) {
  kivo_widget_t* best = nullptr;
  int best_rank = -1;
  for (kivo_widget_t* sc : g_scrolls) {
    if (!sc || !kivo_widget_hit(sc, px, py)) continue;
    const int rank = kivo::scene::draw_widget_rank(sc);
    if (rank > best_rank) {
      best = sc;
      best_rank = rank;
    }
  }
  return best;
}

void scroll_forget(kivo_widget_t* w) {
  // A child freed first leaves its container's list.
  if (kivo_widget_t* sc = w->scroll_in) {
    for (int i = 0; i < sc->child_count; ++i)
      if (sc->children[i] == w) {
        sc->children[i] = sc->children[--sc->child_count];
        sc->children[sc->child_count] = nullptr;
        sc->drawn_valid = 0;
        kivo::scene::draw_structure_changed();
        break;
      }
  }
  if (w->kind != KIVO_WIDGET_SCROLL) return;
  for (kivo_widget_t*& sc : g_scrolls)
    if (sc == w) sc = nullptr;
  // A container freed first: what it held is clipped by its own container.
  const int n = parts_of(w);
  for (int i = 0; i < n; ++i) scroll_adopt(w->children[i], w->scroll_in);
}

void scroll_place(kivo_widget_t* sc, int s) {
  if (is_scroll(sc)) place(sc, s);
}

void scroll_drawn(kivo_widget_t* sc) {
  sc->drawn_scroll = sc->scroll;
  sc->drawn_stamp = gfx::draw_stamp();
  sc->drawn_valid = 1;
}

bool scroll_move(kivo_widget_t* sc, kivo_rect_t* strip) {
  if (!is_scroll(sc) || !sc->drawn_valid || sc->drawn_stamp != gfx::draw_stamp()) return false;
  if (!kivo_ui_back_buf()) return false;
  const int x = sc->x, y = sc->y, w = sc->w, h = sc->h;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || w > kivo_ui_width() - x || h > kivo_ui_height() - y)
    return false;
  const int64_t d = (int64_t)sc->scroll - sc->drawn_scroll;
  if (d == 0 || d >= h || d <= -h) return false;
  shift_pixels(sc, false, (int)d);
  *strip = d > 0 ? kivo_rect_t{x, y + h - (int)d, w, (int)d} : kivo_rect_t{x, y, w, (int)-d};
  return true;
}

}  // namespace kivo::widget

extern "C" {

kivo_widget_t* kivo_scroll_create(int x, int y, int w, int h) {
  kivo_widget_t* sc = alloc(KIVO_WIDGET_SCROLL, x, y, w, h);
  if (!sc) return nullptr;
  sc->content_h = h > 0 ? h : 0;
  sc->kinetic = KIVO_KINETIC_ON | KIVO_KINETIC_BOUNCE;
  kivo_widget_t** slot = nullptr;
  for (kivo_widget_t*& c : g_scrolls)
    if (!c) slot = &c;
  if (!slot) {  // more containers than touches can tell apart
    kivo_log(KIVO_LOG_WARN, "scroll: all %d scroll containers in use", kScrollsMax);
    free(sc);
    return nullptr;
  }
  *slot = sc;
  return finish(sc);
}

int kivo_scroll_add(kivo_widget_t* sc, kivo_widget_t* child) {
  if (!is_scroll(sc) || !child || child == sc) return -1;
  if (sc->child_count >= KIVO_WIDGET_MAX_CHILDREN) return -1;
  for (int i = 0; i < sc->child_count; ++i)
    if (sc->children[i] == child) return -1;
  for (const kivo_widget_t* c = sc; c; c = c->scroll_in)
    if (c == child || holds(child, c)) return -1;
  sc->children[sc->child_count++] = child;
  if (sc->scroll != 0) shift(child, -sc->scroll);
  scroll_adopt(child, sc);
  const int64_t bottom = (int64_t)child->y + child->h + sc->scroll - sc->y;
  if (bottom > sc->content_h) sc->content_h = sat(bottom);
  sc->drawn_valid = 0;
  kivo::scene::draw_structure_changed();
  mark(sc);
  return 0;
}

int kivo_scroll_set_content_h(kivo_widget_t* sc, int h) {
  if (!is_scroll(sc)) return -1;
  sc->content_h = std::max(h, sc->h);
  if (sc->scroll > max_of(sc)) place(sc, max_of(sc));
  return 0;
}

int kivo_scroll_content_h(const kivo_widget_t* sc) { return is_scroll(sc) ? sc->content_h : 0; }

void kivo_scroll_set_scroll(kivo_widget_t* sc, int s) {
  if (is_scroll(sc)) place(sc, std::clamp(s, 0, max_of(sc)));
}

int kivo_scroll_scroll(const kivo_widget_t* sc) { return is_scroll(sc) ? sc->scroll : 0; }

int kivo_scroll_max_scroll(const kivo_widget_t* sc) { return is_scroll(sc) ? max_of(sc) : 0; }

}  // extern "C"
