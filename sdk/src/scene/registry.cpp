// Draw registry: one table of everything a page shows (widgets, views and
// custom painters), each with a z, and the two repaints built on it - the
// full repaint and the partial "invalidate" of one rectangle, which redraws
// every overlapping entry in z order, clipped to the rectangle, so that
// higher entries stay on top and nothing outside it changes.
//
// Calls: widgets (rect, owner, container walk, kivo_widget_draw), views
// (parent chain, state, draw callback), activity stack (active id), theme
// (page background fallback, palette for view callbacks), gfx (clear, fill,
// flush). Reads no environment variables or files.
//
// Sections: State; Lookup and removal; Automatic z; Repaint; Widgets; Custom
// painters; Views; Page background and repaints.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kivo_ui.h"
#include "gfx/internal.h"
#include "platform/cpu.h"
#include "scene/internal.h"
#include "widget/internal.h"

namespace {

// ---- State ------------------------------------------------------------------

constexpr int kMaxEntries = 256;
constexpr int kKindWidget = 0;
constexpr int kKindPainter = 1;
constexpr int kKindView = 2;
constexpr int kBand = 16;     // z values per nesting depth
constexpr int kMaxRank = 15;  // later entries of a band share its last value
constexpr int kMaxViewDepth = 8;
constexpr int kMaxNest = 7;

kivo_draw_entry_t g_e[kMaxEntries];
int g_n = 0;
int g_seq = 0;
int g_next_id = 1;
uint32_t g_page_bg = 0;
int g_page_bg_set = 0;
// Bumped whenever an entry is removed (and so another one moves): a repaint
// in progress then finds its entries again by seq instead of by index.
unsigned g_gen = 0;

// The paint order, every entry by ascending z and then seq, kept from one
// repaint to the next: rebuilt (automatic z included) only after something
// it depends on changed, which bumps g_z_gen. A repaint then costs the
// entries it draws plus one rectangle test per entry, not a recompute and
// sort of the whole registry.
unsigned g_z_gen = 1, g_order_gen = 0;
int g_order[kMaxEntries];  // entry indices in paint order
// Where each entry's drawing last landed on screen (by array index): set by
// a full repaint, grown by partial ones, unknown (0) until a full repaint
// drew the entry. A list may move its pixels when nothing else has any
// inside its rectangle, whatever the others' rectangles say.
kivo_rect_t g_painted[kMaxEntries];
uint8_t g_painted_known[kMaxEntries];
int g_badge[kMaxEntries];  // the badges' entries, whose boxes are kept in the entry
int g_nbadge = 0;
// The active page's share of the paint order: every entry that page may
// draw (its widgets, and the painters and views shown on any page), rebuilt
// when the order or the active activity changed. Repaints walk only these,
// so the entries of other pages cost nothing.
int g_page[kMaxEntries];
const int32_t* g_page_rect[kMaxEntries + 7];  // their rectangles, padded as g_rect_at
int g_npage = 0;
int g_page_for = 0;
unsigned g_page_gen = 0;
// Where each entry's rectangle lives, by array index, rebuilt with the
// order: four int32 x, y, w, h in the widget, the view or the entry itself.
// Widgets move by plain writes to their fields, so the rectangle is read
// where it lives on every repaint, never copied.
const int32_t* g_rect_at[kMaxEntries + 7];  // padded to whole groups of 8
constexpr int32_t kNoRect[4] = {0, 0, 0, 0};
static_assert(offsetof(kivo_widget_t, y) == offsetof(kivo_widget_t, x) + 4 &&
              offsetof(kivo_widget_t, w) == offsetof(kivo_widget_t, x) + 8 &&
              offsetof(kivo_widget_t, h) == offsetof(kivo_widget_t, x) + 12);
static_assert(offsetof(kivo_view_t, y) == offsetof(kivo_view_t, x) + 4 &&
              offsetof(kivo_view_t, w) == offsetof(kivo_view_t, x) + 8 &&
              offsetof(kivo_view_t, h) == offsetof(kivo_view_t, x) + 12);
static_assert(offsetof(kivo_draw_entry_t, y) == offsetof(kivo_draw_entry_t, x) + 4 &&
              offsetof(kivo_draw_entry_t, w) == offsetof(kivo_draw_entry_t, x) + 8 &&
              offsetof(kivo_draw_entry_t, h) == offsetof(kivo_draw_entry_t, x) + 12);
void z_changed() { ++g_z_gen; }

// Per-recompute scratch: which container entry (first in array order) holds
// each widget entry, found through a pointer -> index hash. Only used inside
// one recompute, which calls no application code, so one copy is enough.
constexpr int kHashSlots = 512;  // power of two, at least twice kMaxEntries
int g_hash[kHashSlots];
int g_parent[kMaxEntries];
int g_depth[kMaxEntries];
int g_seqs[kMaxEntries];
int g_band[kMaxEntries];

// ---- Lookup and removal -----------------------------------------------------

int find_widget(const kivo_widget_t* w) {
  for (int i = 0; i < g_n; ++i)
    if (g_e[i].kind == kKindWidget && g_e[i].widget == w) return i;
  return -1;
}

int find_view(const kivo_view_t* v) {
  for (int i = 0; i < g_n; ++i)
    if (g_e[i].kind == kKindView && g_e[i].arg == v) return i;
  return -1;
}

int find_painter(int id) {
  for (int i = 0; i < g_n; ++i)
    if (g_e[i].kind == kKindPainter && g_e[i].id == id) return i;
  return -1;
}

int find_seq(int seq) {
  for (int i = 0; i < g_n; ++i)
    if (g_e[i].seq == seq) return i;
  return -1;
}

// Removal moves the last entry into the hole; only seq orders equal z.
void remove_at(int i) {
  if (i < 0 || i >= g_n) return;
  --g_n;
  if (i != g_n) {
    g_e[i] = g_e[g_n];
    g_painted[i] = g_painted[g_n];
    g_painted_known[i] = g_painted_known[g_n];
  }
  g_painted_known[g_n] = 0;
  std::memset(&g_e[g_n], 0, sizeof g_e[g_n]);
  ++g_gen;
  z_changed();
}

// ---- Automatic z ------------------------------------------------------------

unsigned hash_ptr(const void* p) {
  auto v = reinterpret_cast<uintptr_t>(p);
  v ^= v >> 17;
  v *= 0x9E3779B1u;
  return static_cast<unsigned>(v ^ (v >> 15)) & (kHashSlots - 1);
}

int hash_lookup(const kivo_widget_t* w) {
  for (unsigned h = hash_ptr(w);; h = (h + 1) & (kHashSlots - 1)) {
    int i = g_hash[h];
    if (i < 0) return -1;
    if (g_e[i].widget == w) return i;
  }
}

// Fills g_parent: for each widget entry, the first layout-container entry in
// array order that lists it among its children, or -1.
void build_parents() {
  std::fill(g_hash, g_hash + kHashSlots, -1);
  for (int i = 0; i < g_n; ++i) {
    g_parent[i] = -1;
    if (g_e[i].kind != kKindWidget) continue;
    unsigned h = hash_ptr(g_e[i].widget);
    while (g_hash[h] >= 0) h = (h + 1) & (kHashSlots - 1);
    g_hash[h] = i;
  }
  for (int c = 0; c < g_n; ++c) {
    if (g_e[c].kind != kKindWidget || !kivo_widget_is_layout(g_e[c].widget)) continue;
    const kivo_widget_t* cw = g_e[c].widget;
    int n = kivo_widget_nchild(cw);
    for (int k = 0; k < n; ++k) {
      const kivo_widget_t* child = kivo_widget_child_at(cw, k);
      if (!child) continue;
      int i = hash_lookup(child);
      if (i >= 0 && g_parent[i] < 0) g_parent[i] = c;
    }
  }
}

// Ancestors reached through parent pointers, at most 8.
int view_depth(const kivo_view_t* v) {
  if (!v) return 0;
  int d = 0;
  for (const kivo_view_t* p = v->parent; p && d < kMaxViewDepth; p = p->parent) ++d;
  return d;
}

// Nesting depth of widget entry i at recursion level d (needs build_parents).
int widget_nest_depth(int i, int d) {
  if (d > kMaxNest) return kMaxNest;
  if (g_e[i].view) return view_depth(g_e[i].view) + 1;
  if (g_parent[i] >= 0) return widget_nest_depth(g_parent[i], d + 1) + 1;
  return 0;
}

int entry_depth(int i) {
  switch (g_e[i].kind) {
  case kKindWidget: return widget_nest_depth(i, 0);
  case kKindView: return view_depth(static_cast<const kivo_view_t*>(g_e[i].arg));
  default: return 0;
  }
}

// e_compute_auto for entry i at the given depth: the rank counts the other
// automatic entries registered earlier whose current z lies in the band.
void compute_auto(int i, int depth) {
  kivo_draw_entry_t& e = g_e[i];
  if (e.z_explicit) return;
  int rank = 0;
  const int seq = e.seq;
  for (int j = 0; j < g_n && rank < kMaxRank; ++j) {
    const kivo_draw_entry_t& o = g_e[j];
    if (j != i && !o.z_explicit && o.seq < seq && o.z / kBand == depth) ++rank;
  }
  e.z = depth * kBand + rank;
}

// One entry alone (registration, attach, query).
void recompute_one(int i) {
  if (i < 0 || g_e[i].z_explicit) return;
  build_parents();
  const int z = g_e[i].z;
  compute_auto(i, entry_depth(i));
  if (g_e[i].z != z) z_changed();
}

// Every entry in array order, each seeing the z values already updated
// before it; depths are taken first since they do not depend on z. The rank
// count runs over two packed arrays (band of each automatic entry, -1 for
// explicit ones, and seq) so that the quadratic scan stays cheap.
void recompute_all() {
  build_parents();
  for (int i = 0; i < g_n; ++i) {
    g_seqs[i] = g_e[i].seq;
    g_band[i] = g_e[i].z_explicit ? -1 : g_e[i].z / kBand;
    if (!g_e[i].z_explicit) g_depth[i] = entry_depth(i);
  }
  const int n = g_n;
  for (int i = 0; i < n; ++i) {
    if (g_band[i] < 0) continue;
    const int d = g_depth[i], seq = g_seqs[i];
    int rank = 0;
    // Blocks of 32 keep the inner loop branch-free; stop once the band is full.
    for (int j0 = 0; j0 < n && rank < kMaxRank; j0 += 32) {
      const int j1 = std::min(j0 + 32, n);
      for (int j = j0; j < j1; ++j) rank += (g_band[j] == d) & (g_seqs[j] < seq);
    }
    g_e[i].z = d * kBand + std::min(rank, kMaxRank);
    g_band[i] = d;
  }
}

// ---- Repaint ----------------------------------------------------------------

struct Kept {
  int seq;
  int idx;
};

// The x, y, w, h an entry covers, where they live.
const int32_t* rect_home(const kivo_draw_entry_t& e) {
  switch (e.kind) {
  case kKindWidget:
    // A badge's record holds its centre: its box is kept in the entry.
    if (e.widget && e.widget->kind == KIVO_WIDGET_BADGE) return &e.x;
    return e.widget ? &e.widget->x : kNoRect;
  case kKindPainter: return &e.x;
  case kKindView: return &static_cast<const kivo_view_t*>(e.arg)->x;
  default: return kNoRect;
  }
}

// The invalidated rectangle, prepared for a quick test of every entry.
// Per axis, with the entry at r and size n > 0 and the rectangle at a with
// size m > 0, they meet when r - a + n - 1 lies in [0, m + n - 1): in
// wrapping 32-bit lanes that test passes for every entry that meets (then
// both sides are exact: below 2^32) and for a few far-off or empty ones, which
// the exact test in 64 bits then drops. The unsigned comparison is a
// signed one of both sides offset by 2^31, folded into the constants.
typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef int32_t i32x4 __attribute__((vector_size(16)));
typedef uint64_t u64x2 __attribute__((vector_size(16)));
struct probe_rect {
  kivo_rect_t area;
  uint32_t sx, sy, mx, my;  // a + 1 - 2^31 and m - 1 + 2^31 for x and y
};

probe_rect make_probe(int x, int y, int w, int h) {
  constexpr uint32_t kBias = 0x80000000u;
  return probe_rect{kivo_rect_t{x, y, w, h}, (uint32_t)x + 1 - kBias, (uint32_t)y + 1 - kBias,
                    (uint32_t)w - 1 + kBias, (uint32_t)h - 1 + kBias};
}

// The quick test of two entries' rectangles (x, y, w, h each) at once, with
// start and span the probe's lanes x, y, x, y: lanes 0 and 1 are all ones
// when the first may meet the rectangle, lanes 2 and 3 when the second may.
inline i32x4 may_meet2(const int32_t* a, const int32_t* b, const u32x4& start, const u32x4& span) {
  u32x4 va, vb;
  std::memcpy(&va, a, sizeof va);
  std::memcpy(&vb, b, sizeof vb);
  const u32x4 pos = __builtin_shufflevector(va, vb, 0, 1, 4, 5);
  const u32x4 size = __builtin_shufflevector(va, vb, 2, 3, 6, 7);
  const i32x4 in = (i32x4)(pos + size - start) < (i32x4)(size + span);
  return in & __builtin_shufflevector(in, in, 1, 0, 3, 2);
}

// The first entries of the groups of kGroup whose rectangles may meet q,
// among the first n of rects (padded to whole groups); returns how many.
// One branch per group.
constexpr int kGroup = 8;
int groups_that_may_meet(const int32_t* const* rects, const probe_rect& q, int n, int* starts) {
  const u32x4 start{q.sx, q.sy, q.sx, q.sy}, span{q.mx, q.my, q.mx, q.my};
  int count = 0;
  for (int i0 = 0; i0 < n; i0 += kGroup) {
    const int32_t* const* p = rects + i0;
    const i32x4 any = may_meet2(p[0], p[1], start, span) | may_meet2(p[2], p[3], start, span) |
                      may_meet2(p[4], p[5], start, span) | may_meet2(p[6], p[7], start, span);
    starts[count] = i0;
    count += (((u64x2)any)[0] | ((u64x2)any)[1]) != 0;
  }
  return count;
}

// The same with 32-byte vectors, four entries to a vector, where the
// processor has AVX2.
#ifdef KIVO_WIDE_VECTORS
typedef uint32_t u32x8 __attribute__((vector_size(32)));
typedef int32_t i32x8 __attribute__((vector_size(32)));
typedef uint64_t u64x4 __attribute__((vector_size(32)));

__attribute__((target("avx2"))) inline i32x8 may_meet4(const int32_t* const* p, const u32x8& start,
                                                       const u32x8& span) {
  u32x4 v[4];
  for (int k = 0; k < 4; ++k) std::memcpy(&v[k], p[k], 16);
  // Entries 0 and 2, 1 and 3, one to each half.
  const u32x8 ac = __builtin_shufflevector(v[0], v[2], 0, 1, 2, 3, 4, 5, 6, 7);
  const u32x8 bd = __builtin_shufflevector(v[1], v[3], 0, 1, 2, 3, 4, 5, 6, 7);
  const u32x8 pos = __builtin_shufflevector(ac, bd, 0, 1, 8, 9, 4, 5, 12, 13);
  const u32x8 size = __builtin_shufflevector(ac, bd, 2, 3, 10, 11, 6, 7, 14, 15);
  const i32x8 in = (i32x8)(pos + size - start) < (i32x8)(size + span);
  return in & __builtin_shufflevector(in, in, 1, 0, 3, 2, 5, 4, 7, 6);
}

__attribute__((target("avx2"), noinline)) int groups_that_may_meet_wide(const int32_t* const* rects,
                                                                        const probe_rect& q, int n,
                                                                        int* starts) {
  const u32x8 start{q.sx, q.sy, q.sx, q.sy, q.sx, q.sy, q.sx, q.sy};
  const u32x8 span{q.mx, q.my, q.mx, q.my, q.mx, q.my, q.mx, q.my};
  int count = 0;
  for (int i0 = 0; i0 < n; i0 += kGroup) {
    const u64x4 any = (u64x4)(may_meet4(rects + i0, start, span) |
                              may_meet4(rects + i0 + 4, start, span));
    starts[count] = i0;
    count += ((any[0] | any[1]) | (any[2] | any[3])) != 0;
  }
  return count;
}
#endif


// Rebuilds g_order when stale. The automatic z values are recomputed to
// their fixed point: a pass counts ranks in the bands other entries had
// before it, so a second pass settles entries whose depth had changed.
void refresh_order() {
  if (g_order_gen == g_z_gen) return;
  recompute_all();
  recompute_all();
  for (int i = 0; i < g_n; ++i) g_order[i] = i;
  std::sort(g_order, g_order + g_n, [](int a, int b) {
    return g_e[a].z != g_e[b].z ? g_e[a].z < g_e[b].z : g_e[a].seq < g_e[b].seq;
  });
  g_nbadge = 0;
  for (int i = 0; i < g_n; ++i) {
    g_rect_at[i] = rect_home(g_e[i]);
    if (g_rect_at[i] == &g_e[i].x && g_e[i].kind == kKindWidget) g_badge[g_nbadge++] = i;
  }
  for (int i = g_n; i < g_n + 7; ++i) g_rect_at[i] = kNoRect;
  g_order_gen = g_z_gen;
}

// Rebuilds g_page for the active activity when stale (after refresh_order).
void refresh_page(int active) {
  if (g_page_gen == g_order_gen && g_page_for == active) return;
  g_npage = 0;
  for (int k = 0; k < g_n; ++k) {
    const int i = g_order[k];
    const kivo_draw_entry_t& e = g_e[i];
    if (e.kind == kKindWidget && kivo_widget_owner(e.widget) != active) continue;
    g_page_rect[g_npage] = g_rect_at[i];
    g_page[g_npage++] = i;
  }
  for (int k = g_npage; k < g_npage + 7; ++k) g_page_rect[k] = kNoRect;
  g_page_gen = g_order_gen;
  g_page_for = active;
}

// The badges' boxes, from where they are now and what they show.
void refresh_badges() {
  for (int k = 0; k < g_nbadge; ++k)
    kivo::widget::badge_paint_box(g_e[g_badge[k]].widget, &g_e[g_badge[k]].x);
}

bool entry_rect(const kivo_draw_entry_t& e, kivo_rect_t* r) {
  const int32_t* p = rect_home(e);
  if (p == kNoRect) return false;
  *r = kivo_rect_t{p[0], p[1], p[2], p[3]};
  return true;
}

bool selected(const kivo_draw_entry_t& e, int active) {
  if (e.kind == kKindWidget && kivo_widget_owner(e.widget) != active) return false;
  if (e.kind == kKindView && !kivo_draw_view_entered(static_cast<const kivo_view_t*>(e.arg)))
    return false;
  return true;
}

// Draws one entry from a copy, since the call may change the registry.
void draw_entry(kivo_draw_entry_t e) {
  switch (e.kind) {
  case kKindWidget: kivo_widget_draw(e.widget); break;
  case kKindPainter:
    if (e.draw_fn) e.draw_fn(e.arg);
    break;
  case kKindView: {
    auto* v = static_cast<kivo_view_t*>(e.arg);
    if (v->cbs.draw) v->cbs.draw(v, kivo_theme_get(), v->user_data);
    break;
  }
  default: break;
  }
}

// What the last repaint drew with: a list moves its drawn rows only
// when the colours under and in it are still the same.
kivo_palette_t g_last_pal{};
uint32_t g_last_bg = 0;

bool overlaps(const kivo_rect_t& a, const kivo_rect_t& b) {
  return (int64_t)a.x < (int64_t)b.x + b.w && (int64_t)b.x < (int64_t)a.x + a.w &&
         (int64_t)a.y < (int64_t)b.y + b.h && (int64_t)b.y < (int64_t)a.y + a.h;
}

// A list that may move its own pixels: not one inside a scroll container,
// whose rectangle may reach past what the container shows.
bool is_scroller(const kivo_draw_entry_t& e) {
  return e.kind == kKindWidget && e.widget && !e.widget->scroll_in &&
         (e.widget->kind == KIVO_WIDGET_LISTVIEW || e.widget->kind == KIVO_WIDGET_LIST);
}

bool is_scroll_box(const kivo_draw_entry_t& e) {
  return e.kind == kKindWidget && e.widget && e.widget->kind == KIVO_WIDGET_SCROLL;
}

// Entry i drawn with the clip narrowed to every scroll container that holds it.
void draw_clipped(int i) {
  const kivo_widget_t* w = g_e[i].kind == kKindWidget ? g_e[i].widget : nullptr;
  if (!w || !w->scroll_in) {
    draw_entry(g_e[i]);
    return;
  }
  kivo_rect_t was{};
  kivo_ui_get_clip(&was);
  int64_t x0 = was.x, y0 = was.y, x1 = (int64_t)was.x + was.w, y1 = (int64_t)was.y + was.h;
  for (const kivo_widget_t* c = w->scroll_in; c; c = c->scroll_in) {
    x0 = std::max<int64_t>(x0, c->x);
    y0 = std::max<int64_t>(y0, c->y);
    x1 = std::min<int64_t>(x1, (int64_t)c->x + c->w);
    y1 = std::min<int64_t>(y1, (int64_t)c->y + c->h);
  }
  if (x1 > x0 && y1 > y0) {
    kivo_ui_set_clip((int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0));
    draw_entry(g_e[i]);
  }
  kivo_ui_set_clip(was.x, was.y, was.w, was.h);
}

kivo_rect_t q_area(int x, int y, int w, int h) { return kivo_rect_t{x, y, w, h}; }

// Whether entry i's pixels may lie inside r: by where it last painted when
// that is known, else by its rectangle.
bool may_paint_in(int i, const kivo_rect_t& r) {
  if (g_painted_known[i]) return g_painted[i].w > 0 && overlaps(g_painted[i], r);
  kivo_rect_t o{};
  return entry_rect(g_e[i], &o) && o.w > 0 && o.h > 0 && overlaps(o, r);
}

void note_painted(int i, bool full) {
  const kivo_rect_t p = kivo::gfx::painted();
  if (full || !g_painted_known[i]) {
    if (full) {
      g_painted[i] = p;
      g_painted_known[i] = 1;
    }
    return;
  }
  if (p.w <= 0) return;
  kivo_rect_t& q = g_painted[i];
  if (q.w <= 0) {
    q = p;
    return;
  }
  const int64_t x0 = std::min(q.x, p.x), y0 = std::min(q.y, p.y);
  const int64_t x1 = std::max<int64_t>((int64_t)q.x + q.w, (int64_t)p.x + p.w);
  const int64_t y1 = std::max<int64_t>((int64_t)q.y + q.h, (int64_t)p.y + p.h);
  q = kivo_rect_t{(int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0)};
}

void remember_colours(uint32_t b) {
  g_last_pal = *kivo_theme_get();
  g_last_bg = b;
}

void paint(bool full, int x, int y, int w, int h);

// A scroll container repainted in exactly its own rectangle, where only what
// it holds has pixels: when only its scroll changed since this registry drew
// it, its pixels move and the strip they uncover is painted as any other
// rectangle. False when it must be painted whole.
bool scroll_box_moved(const Kept* kept, int nk, int x, int y, int w, int h) {
  int box = -1;
  for (int k = 0; k < nk; ++k) {
    const kivo_draw_entry_t& e = g_e[kept[k].idx];
    if (is_scroll_box(e) && e.widget->x == x && e.widget->y == y && e.widget->w == w &&
        e.widget->h == h) {
      box = k;
      break;
    }
  }
  if (box < 0) return false;
  kivo_widget_t* sc = g_e[kept[box].idx].widget;
  for (int k = 0; k < nk; ++k) {
    const kivo_draw_entry_t& e = g_e[kept[k].idx];
    if (k == box || (e.kind == kKindWidget && kivo::widget::scroll_holds(sc, e.widget))) continue;
    if (may_paint_in(kept[k].idx, q_area(x, y, w, h))) return false;
  }
  kivo_rect_t strip{};
  if (!kivo::widget::scroll_move(sc, &strip)) return false;
  paint(false, strip.x, strip.y, strip.w, strip.h);
  kivo_ui_flush_region(x, y, w, h);
  if (find_widget(sc) >= 0) kivo::widget::scroll_drawn(sc);
  return true;
}

void paint(bool full, int x, int y, int w, int h) {
  const uint32_t b = kivo_ui_page_bg();
  if (!full && (w <= 0 || h <= 0)) return;
  // The drawing, up to the present, timed for the performance overlay.
  const int64_t t0 = kivo::gfx::perf_clock_us();
  auto drawn = [t0] {
    if (t0) kivo::gfx::perf_note_draw(kivo::gfx::perf_clock_us() - t0);
  };
  const int active = kivo_ui_activity_active();

  // The kept list lives on the stack so that a painter may repaint again.
  // Ascending z, ties by seq (not by array position, which removals
  // reshuffle); a partial repaint keeps only the entries it overlaps.
  refresh_order();
  refresh_page(active);
  refresh_badges();
  Kept kept[kMaxEntries];
  int nk = 0;
  if (full) {
    // An entry wholly off the surface (a page scrolled past it) has nothing
    // to show, as a partial repaint would not draw it either.
    const kivo_rect_t screen = q_area(0, 0, kivo_ui_width(), kivo_ui_height());
    for (int k = 0; k < g_npage; ++k) {
      const int i = g_page[k];
      kivo_rect_t r{};
      if (entry_rect(g_e[i], &r) && r.w > 0 && r.h > 0 && !overlaps(r, screen)) continue;
      if (selected(g_e[i], active)) kept[nk++] = Kept{g_e[i].seq, i};
    }
  } else {
    // The page's entries in paint order, a group of 8 tested at once; the
    // few groups that may meet the rectangle then entry by entry.
    const probe_rect q = make_probe(x, y, w, h);
    int starts[kMaxEntries / kGroup];
#ifdef KIVO_WIDE_VECTORS
    const int ng = kivo::platform::wide_vectors()
                       ? groups_that_may_meet_wide(g_page_rect, q, g_npage, starts)
                       : groups_that_may_meet(g_page_rect, q, g_npage, starts);
#else
    const int ng = groups_that_may_meet(g_page_rect, q, g_npage, starts);
#endif
    for (int g = 0; g < ng; ++g)
      for (int k = starts[g]; k < std::min(starts[g] + kGroup, g_npage); ++k) {
        const int i = g_page[k];
        kivo_rect_t r{};
        if (!entry_rect(g_e[i], &r) || r.w <= 0 || r.h <= 0 || !overlaps(r, q.area)) continue;
        if (selected(g_e[i], active)) kept[nk++] = Kept{g_e[i].seq, i};
      }
  }

  // A list repainted in exactly its own rectangle, where nothing else has
  // pixels: when only its scroll changed since this registry drew it, move
  // its rows instead.
  int lone = -1;
  for (int k = 0; !full && k < nk; ++k) {
    const kivo_draw_entry_t& e = g_e[kept[k].idx];
    if (lone < 0 && is_scroller(e) && e.widget->x == x && e.widget->y == y && e.widget->w == w &&
        e.widget->h == h) {
      lone = k;
      continue;
    }
    if (may_paint_in(kept[k].idx, q_area(x, y, w, h))) {
      lone = -2;
      break;
    }
  }
  if (!full && b == g_last_bg && std::memcmp(&g_last_pal, kivo_theme_get(), sizeof g_last_pal) == 0 &&
      scroll_box_moved(kept, nk, x, y, w, h)) {
    drawn();
    return;
  }
  if (lone >= 0) {
    kivo_widget_t* lw = g_e[kept[lone].idx].widget;
    if (b == g_last_bg && std::memcmp(&g_last_pal, kivo_theme_get(), sizeof g_last_pal) == 0 &&
        kivo::widget::list_move_repaint(lw, b)) {
      drawn();
      kivo_ui_flush_region(x, y, w, h);
      kivo::widget::list_drawn(lw);
      return;
    }
  }

  // Every entry draws clipped to what this repaint clears: a partial one
  // changes no pixel outside its rectangle (blended edges and text there
  // would darken with each pass), and costs what the rectangle holds.
  kivo_rect_t clip_was{};
  kivo_ui_get_clip(&clip_was);
  if (full) {
    kivo_ui_reset_clip();
    kivo_ui_clear(b);
  } else {
    kivo_ui_set_clip(x, y, w, h);
    kivo_ui_fill_rect(x, y, w, h, b);
  }

  const unsigned gen = g_gen;
  for (int k = 0; k < nk; ++k) {
    int i = kept[k].idx;
    if (g_gen != gen) {
      // Something was removed by an earlier draw: entries may have moved.
      i = find_seq(kept[k].seq);
      if (i < 0) continue;
    }
    const int seq = g_e[i].seq;
    kivo::gfx::painted_reset();
    draw_clipped(i);
    if (g_gen != gen) i = find_seq(seq);
    if (i >= 0) note_painted(i, full);
  }
  kivo_ui_set_clip(clip_was.x, clip_was.y, clip_was.w, clip_was.h);
  drawn();

  if (full)
    kivo_ui_flush();
  else
    kivo_ui_flush_region(x, y, w, h);

  // Note each list drawn whole with nothing else over it; any other
  // drawing after this point changes the stamp it keeps.
  remember_colours(b);
  if (g_gen != gen) return;
  for (int k = 0; k < nk; ++k) {
    const kivo_draw_entry_t& e = g_e[kept[k].idx];
    const bool box = is_scroll_box(e);
    if (!box && !is_scroller(e)) continue;
    kivo_rect_t r{};
    entry_rect(e, &r);
    bool alone = full || (x <= r.x && y <= r.y && (int64_t)r.x + r.w <= (int64_t)x + w &&
                          (int64_t)r.y + r.h <= (int64_t)y + h);
    for (int j = 0; alone && j < nk; ++j) {
      if (j == k) continue;
      const kivo_draw_entry_t& o = g_e[kept[j].idx];
      if (box && o.kind == kKindWidget && kivo::widget::scroll_holds(e.widget, o.widget)) continue;
      if (may_paint_in(kept[j].idx, r)) alone = false;
    }
    if (!alone) continue;
    if (box)
      kivo::widget::scroll_drawn(e.widget);
    else
      kivo::widget::list_drawn(e.widget);
  }
}

// True when every entry is taken; says so the first time.
bool registry_full() {
  static bool said = false;
  if (g_n < kMaxEntries) return false;
  if (!said)
    kivo_log(KIVO_LOG_WARN,
             "registry: all %d entries in use; widgets and painters added now are not drawn",
             kMaxEntries);
  said = true;
  return true;
}

int add_entry(const kivo_draw_entry_t& e) {
  if (registry_full()) return -1;
  int i = g_n++;
  g_e[i] = e;
  g_e[i].seq = g_seq++;
  g_painted_known[i] = 0;
  z_changed();
  return i;
}

}  // namespace

namespace kivo::scene {

void draw_structure_changed() { z_changed(); }

}  // namespace kivo::scene

// ---- Widgets ----------------------------------------------------------------

extern "C" void kivo_draw_widget_register(kivo_widget_t* w) {
  if (!w || find_widget(w) >= 0) return;
  kivo_draw_entry_t e{};
  e.kind = kKindWidget;
  e.widget = w;
  recompute_one(add_entry(e));
}

extern "C" void kivo_draw_widget_unregister(kivo_widget_t* w) {
  if (w) remove_at(find_widget(w));
}

extern "C" int kivo_draw_widget_registered(const kivo_widget_t* w) {
  return w && find_widget(w) >= 0 ? 1 : 0;
}

extern "C" void kivo_draw_widget_set_view(kivo_widget_t* w, kivo_view_t* view) {
  if (!w) return;
  int i = find_widget(w);
  if (i < 0) return;
  g_e[i].view = view;
  z_changed();
  recompute_one(i);
}

extern "C" void kivo_widget_set_z(kivo_widget_t* w, int z) {
  if (!w || z < 0) return;
  int i = find_widget(w);
  if (i < 0) return;
  g_e[i].z = z;
  g_e[i].z_explicit = 1;
  z_changed();
}

extern "C" int kivo_widget_z(kivo_widget_t* w) {
  if (!w) return 0;
  int i = find_widget(w);
  if (i < 0) return 0;
  recompute_one(i);
  return g_e[i].z;
}

extern "C" void kivo_widget_clear_z(kivo_widget_t* w) {
  if (!w) return;
  int i = find_widget(w);
  if (i < 0) return;
  g_e[i].z_explicit = 0;
  z_changed();
  recompute_one(i);
}

// ---- Custom painters --------------------------------------------------------

extern "C" int kivo_draw_custom_register(int z, int x, int y, int w, int h, kivo_draw_fn fn, void* arg) {
  if (!fn || w <= 0 || h <= 0 || registry_full()) return 0;
  kivo_draw_entry_t e{};
  e.kind = kKindPainter;
  e.draw_fn = fn;
  e.arg = arg;
  e.x = x;
  e.y = y;
  e.w = w;
  e.h = h;
  e.z = std::max(z, 0);
  e.z_explicit = 1;
  e.id = g_next_id++;
  add_entry(e);
  return e.id;
}

extern "C" void kivo_draw_unregister(int handle) {
  if (handle > 0) remove_at(find_painter(handle));
}

extern "C" int kivo_draw_set_z(int handle, int z) {
  if (handle <= 0 || z < 0) return -1;
  int i = find_painter(handle);
  if (i < 0) return -1;
  g_e[i].z = z;
  z_changed();
  return 0;
}

// ---- Views ------------------------------------------------------------------

extern "C" void kivo_draw_view_register(kivo_view_t* view) {
  if (!view || find_view(view) >= 0) return;
  kivo_draw_entry_t e{};
  e.kind = kKindView;
  e.arg = view;
  recompute_one(add_entry(e));
}

extern "C" void kivo_draw_view_unregister(kivo_view_t* view) {
  if (view) remove_at(find_view(view));
}

extern "C" int kivo_draw_view_entered(const kivo_view_t* view) {
  return view ? (kivo_view_get_state(view) & KIVO_VIEW_STATE_ENTERED) : 0;
}

extern "C" void kivo_draw_view_set_z(kivo_view_t* view, int z) {
  if (!view) return;
  int i = find_view(view);
  if (i < 0) return;
  z_changed();
  if (z > 0) {
    g_e[i].z = z;
    g_e[i].z_explicit = 1;
  } else {
    g_e[i].z_explicit = 0;
    recompute_one(i);
  }
}

// ---- Page background and repaints -------------------------------------------

extern "C" void kivo_ui_set_page_bg(uint32_t color) {
  g_page_bg = color;
  g_page_bg_set = 1;
}

extern "C" uint32_t kivo_ui_page_bg(void) { return g_page_bg_set ? g_page_bg : kivo_theme_get()->bg; }

extern "C" void kivo_ui_invalidate(int x, int y, int w, int h) {
  kivo::scene::repaint_covered(x, y, w, h);
  if (w > 0 && h > 0) paint(false, x, y, w, h);
}

extern "C" void kivo_ui_paint_full(void) {
  kivo::scene::repaint_forget();
  paint(true, 0, 0, 0, 0);
}

int kivo::scene::draw_widget_rank(const kivo_widget* w) {
  const int i = w ? find_widget(w) : -1;
  if (i < 0) return -1;
  refresh_order();
  for (int k = 0; k < g_n; ++k)
    if (g_order[k] == i) return k;
  return -1;
}
