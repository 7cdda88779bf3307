// Widget module core: the record shared by every widget kind, its state bits
// and style options, colour tints and the state layer, the tree accessors the
// draw registry walks, hit testing by owner activity, freeing, and the live
// press feedback of buttons that the run loop refreshes every iteration.
//
// Index of the module's files:
//   widget/*.cpp         this file: record, states, options, hit, live buttons, free
//   widget/ctor.cpp    constructors and per-kind operations
//   widget/layout.cpp  row / column / box containers and spacers
//   widget/list.cpp    lists, lazy column and row, list views
//   kivo_ui_widget_render*.cpp kivo_widget_draw for every kind
//
// Calls: the draw registry (register, unregister, registered, invalidate),
// the activity stack, the touch state of the input module, the surface's
// dirty set and flush, the theme's palette. Reads no files or env vars.
//
// Sections: State; Internal steps shared by the module's files; State, options
// and colours; Tree and geometry accessors; Lifetime and input.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kivo_ui.h"
#include "scene/internal.h"
#include "widget/internal.h"

// ---- State ------------------------------------------------------------------

namespace {

constexpr int kLiveMax = 64;
kivo_widget_t* g_live_btns[kLiveMax];
int g_live_btn_n = 0;
kivo_widget_t* g_live_btn = nullptr;  // the button shown pressed, or null
// The active page's live buttons in table order, rebuilt when the table or
// the active activity changed: a press tests only the buttons on screen.
kivo_widget_t* g_live_page[kLiveMax];
int g_live_page_n = 0;
int g_live_page_for = 0;
unsigned g_live_gen = 1, g_live_page_gen = 0;
int g_live_prev_hold = 0;  // whether that press was drawn as held

// Percent of 255, truncated: 24 % -> 61, 12 % -> 30.
constexpr int alpha_pct(int pct) { return pct * 255 / 100; }

}  // namespace

// ---- Internal steps shared by the module's files ----------------------------

namespace kivo::widget {

uint32_t blend_color(uint32_t a, uint32_t b, int p) {
  uint32_t q = (uint32_t)(100 - p);
  uint32_t up = (uint32_t)p;
  uint32_t r = (((a >> 16) & 0xFF) * q + ((b >> 16) & 0xFF) * up) / 100;
  uint32_t g = (((a >> 8) & 0xFF) * q + ((b >> 8) & 0xFF) * up) / 100;
  uint32_t bl = ((a & 0xFF) * q + (b & 0xFF) * up) / 100;
  return (r << 16) | (g << 8) | bl;
}

uint32_t state_tint(uint32_t c, const kivo_palette_t* pal, int p) {
  return blend_color(c, pal ? (uint32_t)pal->on_surface : 0u, p);
}

uint32_t widget_bg(const kivo_widget_t* w, uint32_t def) {
  if (w && w->has_opts && w->opts.bg_color != 0) return (uint32_t)w->opts.bg_color;
  return def;
}

uint32_t widget_fg(const kivo_widget_t* w, uint32_t def) {
  if (w && w->has_opts && w->opts.fg_color != 0) return (uint32_t)w->opts.fg_color;
  return def;
}

int widget_radius(const kivo_widget_t* w, int def) {
  if (w && w->has_opts && w->opts.radius >= 0) return w->opts.radius;
  return def;
}

int widget_pady(const kivo_widget_t* w) {
  if (w && w->has_opts && w->opts.pad_y > 0) return w->opts.pad_y;
  return 0;
}

int widget_disabled(const kivo_widget_t* w) {
  return (w && (w->flags & KIVO_STATE_ENABLED) == 0) ? 1 : 0;
}

int hit(const kivo_widget_t* w, int px, int py) {
  if (!w) return 0;
  // Far edges in 64 bits: a rectangle may reach past the int range.
  if (!(px >= w->x && px < (int64_t)w->x + w->w && py >= w->y && py < (int64_t)w->y + w->h)) return 0;
  // Inside a scroll container only where it shows the widget.
  return !w->scroll_in || scroll_shows(w, px, py) ? 1 : 0;
}

void mark(const kivo_widget_t* w) {
  if (!w) return;
  kivo_gfx_mark_dirty(w->x, w->y, w->w, w->h);
  if (w->owner == kivo_ui_activity_active() && kivo_draw_widget_registered(w))
    kivo::scene::repaint_queue(w->x, w->y, w->w, w->h);
}

int holds(const kivo_widget_t* c, const kivo_widget_t* target) {
  if (!c) return 0;
  if (c == target) return 1;
  if (c->kind == KIVO_WIDGET_CARD) return c->child_count > 0 && holds(c->children[0], target);
  if (c->kind != KIVO_WIDGET_LAYOUT) return 0;
  for (int i = 0; i < c->child_count && i < KIVO_WIDGET_MAX_CHILDREN; ++i)
    if (holds(c->children[i], target)) return 1;
  return 0;
}

kivo_widget_t* alloc(int kind, int x, int y, int w, int h) {
  static std::atomic<bool> said{false};
  if (!kivo_ui_back_buf() && !said.exchange(true))
    kivo_log(KIVO_LOG_WARN, "widget: created before kivo_ui_init; nothing is drawn until it is called");
  auto* r = static_cast<kivo_widget_t*>(calloc(1, sizeof(kivo_widget_t)));
  if (!r) return nullptr;
  r->kind = kind;
  r->x = x;
  r->y = y;
  r->w = w;
  r->h = h;
  r->owner = kivo_ui_activity_active();
  r->flags = KIVO_STATE_ENABLED;
  return r;
}

kivo_widget_t* finish(kivo_widget_t* w) {
  if (!w) return nullptr;
  if (w->kind == KIVO_WIDGET_BTN) live_btn_register(w);
  kivo_draw_widget_register(w);
  return w;
}

void live_btn_register(kivo_widget_t* w) {
  if (!w || w->kind != KIVO_WIDGET_BTN) return;
  for (int i = 0; i < g_live_btn_n; ++i)
    if (g_live_btns[i] == w) return;
  if (g_live_btn_n >= kLiveMax) return;
  g_live_btns[g_live_btn_n++] = w;
  ++g_live_gen;
}

void live_btn_unregister(kivo_widget_t* w) {
  if (!w) return;
  for (int i = 0; i < g_live_btn_n; ++i) {
    if (g_live_btns[i] == w) {
      g_live_btns[i] = g_live_btns[g_live_btn_n - 1];
      g_live_btns[--g_live_btn_n] = nullptr;
      ++g_live_gen;
      break;
    }
  }
  if (g_live_btn == w) g_live_btn = nullptr;
}

kivo_widget_t* live_btn_hit(int px, int py) {
  const int a = kivo_ui_activity_active();
  if (g_live_page_gen != g_live_gen || g_live_page_for != a) {
    g_live_page_n = 0;
    for (int i = 0; i < g_live_btn_n; ++i)
      if (g_live_btns[i] && g_live_btns[i]->owner == a) g_live_page[g_live_page_n++] = g_live_btns[i];
    g_live_page_gen = g_live_gen;
    g_live_page_for = a;
  }
  kivo_widget_t* found = nullptr;
  for (int i = 0; i < g_live_page_n; ++i) {
    kivo_widget_t* b = g_live_page[i];
    if (b->owner == a && hit(b, px, py)) found = b;  // the last match wins
  }
  return found;
}

void live_btn_redraw(kivo_widget_t* w) {
  if (!w) return;
  if (kivo_draw_widget_registered(w)) {
    kivo_ui_invalidate(w->x, w->y, w->w, w->h);
  } else {
    kivo_widget_draw(w);
    kivo_ui_flush_region(w->x, w->y, w->w, w->h);
  }
}

}  // namespace kivo::widget

using namespace kivo::widget;

extern "C" {

// ---- State, options and colours ---------------------------------------------

void kivo_widget_set_state(kivo_widget_t* w, uint32_t bits, int on) {
  if (!w) return;
  if (on)
    w->flags |= bits;
  else
    w->flags &= ~bits;
  mark(w);
}

uint32_t kivo_widget_state(const kivo_widget_t* w) { return w ? w->flags : KIVO_STATE_ENABLED; }

int kivo_widget_enabled(const kivo_widget_t* w) {
  return (w && (w->flags & KIVO_STATE_ENABLED)) ? 1 : 0;
}

void kivo_widget_set_enabled(kivo_widget_t* w, int enabled) {
  kivo_widget_set_state(w, KIVO_STATE_ENABLED, enabled != 0);
}

int kivo_widget_selected(const kivo_widget_t* w) {
  return (w && (w->flags & KIVO_STATE_SELECTED)) ? 1 : 0;
}

void kivo_widget_set_selected(kivo_widget_t* w, int selected) {
  kivo_widget_set_state(w, KIVO_STATE_SELECTED, selected != 0);
}

int kivo_widget_set_opts(kivo_widget_t* w, const kivo_widget_opts_t* opts) {
  if (!w || !opts) return -1;
  w->opts = *opts;
  w->has_opts = 1;
  if (opts->disabled)
    w->flags &= ~KIVO_STATE_ENABLED;
  else
    w->flags |= KIVO_STATE_ENABLED;
  if (opts->selected)
    w->flags |= KIVO_STATE_SELECTED;
  else
    w->flags &= ~KIVO_STATE_SELECTED;
  mark(w);
  return 0;
}

int kivo_widget_opts_get(const kivo_widget_t* w, kivo_widget_opts_t* out) {
  if (!w || !out) return -1;
  if (w->has_opts) {
    *out = w->opts;
    return 0;
  }
  memset(out, 0, sizeof *out);
  out->radius = -1;
  out->disabled = (w->flags & KIVO_STATE_ENABLED) ? 0 : 1;
  out->selected = (w->flags & KIVO_STATE_SELECTED) ? 1 : 0;
  return 0;
}

void kivo_widget_draw_state_layer(const kivo_widget_t* w, const kivo_palette_t* pal) {
  if (!w || !pal) return;
  if (widget_disabled(w)) {
    kivo_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, pal->on_surface, 90);
    return;
  }
  if (w->flags & KIVO_STATE_PRESSED) {
    const bool custom_bg = w->has_opts && w->opts.bg_color != 0;
    kivo_ui_fill_rect_alpha(w->x, w->y, w->w, w->h, pal->on_surface,
                            custom_bg ? alpha_pct(24) : alpha_pct(12));
  }
  if (w->flags & KIVO_STATE_FOCUSED)
    kivo_ui_draw_rect_round(w->x, w->y, w->w, w->h, widget_radius(w, 10), pal->primary);
}

int kivo_btn_pressed(const kivo_widget_t* w) {
  return (w && w->kind == KIVO_WIDGET_BTN && (w->flags & KIVO_STATE_PRESSED)) ? 1 : 0;
}

// ---- Tree and geometry accessors --------------------------------------------

int kivo_widget_is_layout(const kivo_widget_t* w) {
  return (w && w->kind == KIVO_WIDGET_LAYOUT) ? 1 : 0;
}

int kivo_widget_nchild(const kivo_widget_t* w) { return kivo_widget_is_layout(w) ? w->child_count : 0; }

kivo_widget_t* kivo_widget_child_at(const kivo_widget_t* w, int index) {
  if (!kivo_widget_is_layout(w) || index < 0 || index >= w->child_count) return nullptr;
  return w->children[index];
}

int kivo_widget_owner(const kivo_widget_t* w) { return w ? w->owner : 0; }

void kivo_widget_rect(const kivo_widget_t* w, kivo_rect_t* out) {
  if (!out) return;
  if (!w) {
    *out = kivo_rect_t{0, 0, 0, 0};
    return;
  }
  *out = kivo_rect_t{w->x, w->y, w->w, w->h};
}

// ---- Lifetime and input -----------------------------------------------------

void kivo_widget_free(kivo_widget_t* w) {
  if (!w) return;
  kivo_draw_widget_unregister(w);
  live_btn_unregister(w);
  handlers_forget(w);
  scroll_forget(w);
  holders_forget(w);
  free(w->sel_bits);
  free(w);
}

int kivo_widget_hit(kivo_widget_t* w, int x, int y) {
  if (!w || w->owner != kivo_ui_activity_active() || !(w->flags & KIVO_STATE_ENABLED)) return 0;
  if (w->kind == KIVO_WIDGET_CUSTOM && w->hit_cb)
    return scroll_shows(w, x, y) && w->hit_cb(w, x, y, w->user) ? 1 : 0;
  return hit(w, x, y);
}

void kivo_widget_touch_refresh(void) {
  const int active = kivo_ui_activity_active();
  // The page changed under the finger: drop the press without drawing, the
  // button is no longer on screen.
  if (g_live_btn && g_live_btn->owner != active) {
    g_live_btn->flags &= ~KIVO_STATE_PRESSED;
    g_live_btn = nullptr;
    g_live_prev_hold = 0;
  }
  const int down = kivo_input_touch_down();
  kivo_widget_t* b = down ? live_btn_hit(kivo_input_touch_x(), kivo_input_touch_y()) : nullptr;
  const int held = (down && b && kivo_input_touch_hold_ms() >= (uint32_t)kivo_ui_long_press_ms()) ? 1
                                                                                                  : 0;

  if (!down) {
    if (g_live_btn) {
      kivo_widget_t* prev = g_live_btn;
      prev->flags &= ~KIVO_STATE_PRESSED;
      live_btn_redraw(prev);
      g_live_btn = nullptr;
    }
    g_live_prev_hold = 0;
    return;
  }
  if (b != g_live_btn) {
    if (g_live_btn) {
      g_live_btn->flags &= ~KIVO_STATE_PRESSED;
      live_btn_redraw(g_live_btn);
    }
    g_live_btn = b;
    g_live_prev_hold = held;
    if (b) {
      if (widget_disabled(b)) {
        g_live_btn = nullptr;
      } else {
        b->flags |= KIVO_STATE_PRESSED;
        live_btn_redraw(b);
      }
    }
  } else if (b && held != g_live_prev_hold) {
    // The press just crossed the long-press time: show the stronger tint.
    b->flags |= KIVO_STATE_PRESSED;
    live_btn_redraw(b);
    g_live_prev_hold = held;
  }
}

}  // extern "C"
