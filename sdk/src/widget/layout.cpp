// Layout containers: rows, columns and boxes that position their children
// when asked (kivo_layout_arrange), and spacers that take fixed room. A
// container never clips or owns its children; only under flex rules
// (kivo_layout_set_flex) does it resize them.
//
// Calls: the module's common constructor frame. Reads no files or env vars.
#include <algorithm>
#include <cstdlib>

#include "kivo_ui.h"
#include "scene/internal.h"
#include "widget/internal.h"

using namespace kivo::widget;

namespace {

// Every layout and card that holds a widget; grows on adding, never per frame.
kivo_widget_t** g_holders = nullptr;
int g_holders_n = 0, g_holders_cap = 0;

kivo_widget_t* make_layout(int dir, int x, int y, int w, int h, int spacing) {
  kivo_widget_t* r = alloc(KIVO_WIDGET_LAYOUT, x, y, w, h);
  if (!r) return nullptr;
  r->layout_dir = dir;
  r->spacing = spacing > 0 ? spacing : 0;
  return finish(r);
}

int64_t clamp32(int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// One child as the flex rules see it: sizes along (main) and across (cross)
// the container's axis, in 64 bits like the plain rules' positions.
struct flex_item {
  kivo_widget_t* w;
  int64_t main, cross;      // size
  int64_t m_main, m_cross;  // margin on each side
};

// Rows and columns under kivo_layout_set_flex: lines filled in order, the
// free room of each shared by its growing children, then justified; each
// child placed across its line by the alignment.
void arrange_flex(kivo_widget_t* c) {
  const bool row = c->layout_dir == KIVO_LAYOUT_ROW;
  const int64_t main0 = row ? c->x : c->y, cross0 = row ? c->y : c->x;
  const int64_t main_len = row ? c->w : c->h, cross_len = row ? c->h : c->w;
  const int64_t gap = c->spacing;
  flex_item items[KIVO_WIDGET_MAX_CHILDREN];
  int n = 0;
  for (int i = 0; i < c->child_count; ++i) {
    kivo_widget_t* k = c->children[i];
    if (!k) continue;
    const int64_t mx = (k->has_opts && k->opts.margin_x > 0) ? k->opts.margin_x : 0;
    const int64_t my = (k->has_opts && k->opts.margin_y > 0) ? k->opts.margin_y : 0;
    const int64_t bw = k->grow > 0 ? k->grow_w : k->w, bh = k->grow > 0 ? k->grow_h : k->h;
    items[n++] = row ? flex_item{k, bw, k->h, mx, my} : flex_item{k, bh, k->w, my, mx};
  }
  int64_t line_at = cross0;
  for (int first = 0; first < n;) {
    // The line: as many children as fit (at least one), all of them without wrap.
    int64_t used = 2 * items[first].m_main + items[first].main;
    int64_t thick = items[first].cross + 2 * items[first].m_cross;
    int64_t grow_sum = items[first].w->grow > 0 ? items[first].w->grow : 0;
    int end = first + 1;
    for (; end < n; ++end) {
      const flex_item& it = items[end];
      const int64_t need = gap + 2 * it.m_main + it.main;
      if (c->flex_wrap && used + need > main_len) break;
      used += need;
      thick = std::max(thick, it.cross + 2 * it.m_cross);
      if (it.w->grow > 0) grow_sum += it.w->grow;
    }
    if (!c->flex_wrap) thick = cross_len;
    int64_t free = main_len - used;
    if (free > 0 && grow_sum > 0) {
      // Shares rounded down; the pixels left go one each to the first growers.
      int64_t left = free;
      for (int i = first; i < end; ++i)
        if (items[i].w->grow > 0) {
          const int64_t share = free * items[i].w->grow / grow_sum;
          items[i].main += share;
          left -= share;
        }
      for (int i = first; i < end && left > 0; ++i)
        if (items[i].w->grow > 0) {
          items[i].main += 1;
          left -= 1;
        }
      free = 0;
    }
    if (free < 0) free = 0;  // too full: laid from the start, past the end
    int64_t at = main0, extra = 0, extra_left = 0;
    const int count = end - first;
    switch (c->flex_justify) {
    case KIVO_FLEX_CENTER: at += free / 2; break;
    case KIVO_FLEX_END: at += free; break;
    case KIVO_FLEX_SPACE_BETWEEN:
      if (count > 1) {
        extra = free / (count - 1);
        extra_left = free % (count - 1);
      }
      break;
    default: break;
    }
    for (int i = first; i < end; ++i) {
      flex_item& it = items[i];
      if (c->flex_align == KIVO_FLEX_STRETCH) it.cross = std::max<int64_t>(0, thick - 2 * it.m_cross);
      int64_t across = line_at + it.m_cross;
      if (c->flex_align == KIVO_FLEX_CENTER)
        across = line_at + std::max<int64_t>(0, (thick - it.cross) / 2);
      else if (c->flex_align == KIVO_FLEX_END)
        across = line_at + thick - it.cross - it.m_cross;
      at += it.m_main;
      kivo_widget_t* k = it.w;
      const int pm = (int)clamp32(at), pc = (int)clamp32(across);
      const int sm = (int)clamp32(it.main), sc = (int)clamp32(it.cross);
      if (row) {
        k->x = pm;
        k->y = pc;
        k->w = sm;
        k->h = sc;
      } else {
        k->y = pm;
        k->x = pc;
        k->h = sm;
        k->w = sc;
      }
      at += it.main + it.m_main + gap + extra;
      if (extra_left > 0) {
        at += 1;
        --extra_left;
      }
    }
    line_at += thick + gap;
    first = end;
  }
}

}  // namespace

namespace kivo::widget {

bool holder_track(kivo_widget_t* c) {
  for (int i = 0; i < g_holders_n; ++i)
    if (g_holders[i] == c) return true;
  if (g_holders_n == g_holders_cap) {
    const int cap = g_holders_cap ? g_holders_cap * 2 : 16;
    auto* grown = static_cast<kivo_widget_t**>(realloc(g_holders, sizeof *g_holders * (size_t)cap));
    if (!grown) return false;
    g_holders = grown;
    g_holders_cap = cap;
  }
  g_holders[g_holders_n++] = c;
  return true;
}

void holders_forget(kivo_widget_t* w) {
  bool changed = false;
  for (int i = 0; i < g_holders_n;) {
    kivo_widget_t* h = g_holders[i];
    if (h == w) {
      g_holders[i] = g_holders[--g_holders_n];
      continue;
    }
    if (h->kind == KIVO_WIDGET_CARD) {
      if (h->child_count > 0 && h->children[0] == w) {
        h->children[0] = nullptr;
        h->child_count = 0;
        changed = true;
      }
    } else {
      const int n = std::clamp(h->child_count, 0, KIVO_WIDGET_MAX_CHILDREN);
      int kept = 0;
      for (int k = 0; k < n; ++k)
        if (h->children[k] != w) h->children[kept++] = h->children[k];
      for (int k = kept; k < n; ++k) h->children[k] = nullptr;
      changed |= kept != n;
      h->child_count = kept;
    }
    ++i;
  }
  if (g_holders_n == 0) {
    free(g_holders);
    g_holders = nullptr;
    g_holders_cap = 0;
  }
  if (changed) kivo::scene::draw_structure_changed();
}

}  // namespace kivo::widget

extern "C" {

kivo_widget_t* kivo_row_create(int x, int y, int w, int h, int spacing) {
  return make_layout(KIVO_LAYOUT_ROW, x, y, w, h, spacing);
}

kivo_widget_t* kivo_column_create(int x, int y, int w, int h, int spacing) {
  return make_layout(KIVO_LAYOUT_COLUMN, x, y, w, h, spacing);
}

kivo_widget_t* kivo_box_create(int x, int y, int w, int h) {
  return make_layout(KIVO_LAYOUT_BOX, x, y, w, h, 0);
}

kivo_widget_t* kivo_layout_spacer(int w, int h) {
  return finish(alloc(KIVO_WIDGET_SPACER, 0, 0, w > 0 ? w : 0, h > 0 ? h : 0));
}


int kivo_layout_add(kivo_widget_t* container, kivo_widget_t* child) {
  if (!kivo_widget_is_layout(container) || !child) return -1;
  if (container->child_count >= KIVO_WIDGET_MAX_CHILDREN) return -1;
  for (int i = 0; i < container->child_count; ++i)
    if (container->children[i] == child) return -1;
  // A child that is the container or holds it (also through a card's
  // content) would make arranging and drawing recurse without end.
  if (holds(child, container)) return -1;
  if (!holder_track(container)) return -1;
  container->children[container->child_count++] = child;
  if (container->scroll_in) scroll_adopt(child, container->scroll_in);
  kivo::scene::draw_structure_changed();
  return 0;
}

void kivo_layout_arrange(kivo_widget_t* container) {
  if (!kivo_widget_is_layout(container)) return;
  if (container->flex) {
    arrange_flex(container);
    for (int i = 0; i < container->child_count; ++i)
      if (kivo_widget_is_layout(container->children[i])) kivo_layout_arrange(container->children[i]);
    return;
  }
  // Positions in 64 bits, stored held at the ends of the int range: sizes,
  // margins and spacing may add up past it.
  auto sat = [](int64_t v) { return (int)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); };
  const int64_t x = container->x, y = container->y, w = container->w, h = container->h;
  const int dir = container->layout_dir;
  int64_t cursor = dir == KIVO_LAYOUT_COLUMN ? y : x;
  for (int i = 0; i < container->child_count; ++i) {
    kivo_widget_t* c = container->children[i];
    if (!c) continue;
    const int mx = (c->has_opts && c->opts.margin_x > 0) ? c->opts.margin_x : 0;
    const int my = (c->has_opts && c->opts.margin_y > 0) ? c->opts.margin_y : 0;
    if (dir == KIVO_LAYOUT_ROW) {
      cursor += mx;
      c->x = sat(cursor);
      c->y = sat(y + (h - c->h) / 2);  // centred across, pinned to the top when larger
      if (c->y < y) c->y = (int)y;
      cursor += (int64_t)c->w + mx + container->spacing;
    } else if (dir == KIVO_LAYOUT_COLUMN) {
      cursor += my;
      c->y = sat(cursor);
      c->x = sat(x + (w - c->w) / 2);
      if (c->x < x) c->x = (int)x;
      cursor += (int64_t)c->h + my + container->spacing;
    } else {
      c->x = (int)x;
      c->y = (int)y;
    }
    if (kivo_widget_is_layout(c)) kivo_layout_arrange(c);
  }
}

int kivo_layout_set_flex(kivo_widget_t* layout, int justify, int align, int wrap) {
  if (!kivo_widget_is_layout(layout) || layout->layout_dir == KIVO_LAYOUT_BOX) return -1;
  if (justify < KIVO_FLEX_START || justify > KIVO_FLEX_SPACE_BETWEEN) return -1;
  if (align < KIVO_FLEX_START || align > KIVO_FLEX_STRETCH || align == KIVO_FLEX_SPACE_BETWEEN)
    return -1;
  layout->flex = 1;
  layout->flex_justify = justify;
  layout->flex_align = align;
  layout->flex_wrap = wrap != 0;
  return 0;
}

int kivo_widget_set_grow(kivo_widget_t* w, int grow) {
  if (!w) return -1;
  if (grow > 0 && w->grow <= 0) {
    w->grow_w = w->w;
    w->grow_h = w->h;
  }
  w->grow = grow > 0 ? grow : 0;
  return 0;
}

}  // extern "C"
