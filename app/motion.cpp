// The hello app's motion page (activity 3), opened from the widgets demo
// page's "More" item with a slide: a kinetic list view that snaps and
// bounces, a scroll container of buttons and switches, and a value eased
// back and forth with an overshoot, all with anti-aliased edges while the
// page is shown. A drag from the left edge takes the page back with the
// finger; the top bar's arrow slides it back.
// Calls: widgets, lists and the scroll container, animations, page
// transitions and the back drag, anti-aliasing, theme, text and primitives.
#include "hello.h"

#include <cstdio>

namespace {

page_ctrl g_motion_ctrl{};
kivo_view_t* g_view = nullptr;
int g_motion = 0;
int g_aa_was = 0;  // the mode to give back when the page is left

constexpr int kRows = 1000;
constexpr int kBoxes = 8;
constexpr kivo_rect_t kValue = {16, 602, 448, 56};  // the animated value's track

kivo_widget_t* g_bar = nullptr;
kivo_widget_t* g_titles[3];
kivo_widget_t* g_list = nullptr;
kivo_widget_t* g_box = nullptr;
kivo_widget_t* g_box_kids[2 * kBoxes];
kivo_widget_t* g_value = nullptr;
kivo_anim_t* g_anim = nullptr;
int g_pos = 0;  // the animated value, 0..1000
int g_to = 1000;

int row(int index, kivo_listview_row_t* r, void*) {
  static char title[8][24];
  char* t = title[index % 8];
  std::snprintf(t, sizeof title[0], "Row %d", index);
  r->title = t;
  r->subtitle = index % 3 == 0 ? "flung, snapped, bounced" : nullptr;
  r->icon_kind = index % 2 ? KIVO_LISTV_ICON_FOLDER : KIVO_LISTV_ICON_FILE;
  r->trailing = index % 4 == 1 ? KIVO_LISTV_TRAIL_SWITCH : KIVO_LISTV_TRAIL_CHEVRON;
  r->trailing_on = index % 8 == 1;
  r->enabled = 1;
  return 1;
}

int took(kivo_widget_t*, int, int, void*) { return 1; }

// The track, its filled part and the knob at the value; the overshoot
// carries the knob past either end of the track, still inside the widget.
void draw_value(kivo_widget_t* w, const kivo_palette_t* pal, void*) {
  constexpr int kOver = 48;  // room for the overshoot (about a tenth of the way)
  const int cy = w->y + w->h / 2, r = 18;
  const int x0 = w->x + kOver, span = w->w - 2 * kOver;
  const int kx = x0 + (int)((long)span * g_pos / 1000);
  kivo_gfx_fill_round(x0, cy - 6, span, 12, 6, pal->surface_container_high);
  if (kx > x0 + 12) kivo_gfx_fill_round(x0, cy - 6, kx - x0, 12, 6, pal->primary);
  kivo_gfx_fill_circle(kx, cy, r, pal->primary);
  kivo_gfx_fill_circle(kx, cy, r - 6, pal->on_primary);
}

void step_value(int v, void*);

void run_value() {
  g_anim = kivo_anim_start(g_pos, g_to, 900, KIVO_EASE_OVERSHOOT, step_value, nullptr);
}

void step_value(int v, void*) {
  g_pos = v;
  // Not over a page change's frames: its last one paints the page anyway.
  if (!kivo_view_transition_running()) kivo_ui_invalidate(kValue.x, kValue.y, kValue.w, kValue.h);
  if (kivo_anim_running(g_anim)) return;
  g_to = g_to == 0 ? 1000 : 0;  // there: back the other way
  run_value();
}

void build() {
  const int top = kivo_ui_statusbar_height();
  g_bar = kivo_topappbar_create(0, top, 480, 56, "Motion");
  kivo_topappbar_set_back(g_bar, 1);
  g_titles[0] = kivo_label_create(16, top + 64, 448, 24, "FLUNG LIST (kinetic, snap, bounce)");
  g_list = kivo_listview_create(16, top + 90, 448, 196, kRows, row, nullptr, KIVO_LISTV_SEL_NONE);
  kivo_widget_on(g_list, KIVO_WIDGET_EV_CHANGE, took, nullptr);
  kivo_list_set_kinetic(g_list, KIVO_KINETIC_ON | KIVO_KINETIC_SNAP | KIVO_KINETIC_BOUNCE);
  g_titles[1] = kivo_label_create(16, top + 296, 448, 24, "SCROLL CONTAINER (drag, fling)");
  g_box = kivo_scroll_create(16, top + 322, 448, 216);
  for (int i = 0; i < kBoxes; ++i) {
    char label[24];
    std::snprintf(label, sizeof label, "Button %d", i + 1);
    const int y = top + 330 + i * 64;
    g_box_kids[2 * i] = kivo_btn_create_variant(16, y, 300, 48, label, i % 5);
    kivo_widget_on(g_box_kids[2 * i], KIVO_WIDGET_EV_TAP, took, nullptr);
    g_box_kids[2 * i + 1] = kivo_switch_create(380, y + 10, i % 2);
    kivo_widget_on(g_box_kids[2 * i + 1], KIVO_WIDGET_EV_CHANGE, took, nullptr);
    kivo_scroll_add(g_box, g_box_kids[2 * i]);
    kivo_scroll_add(g_box, g_box_kids[2 * i + 1]);
  }
  kivo_scroll_set_content_h(g_box, 8 + kBoxes * 64);
  g_titles[2] = kivo_label_create(16, top + 548, 448, 24, "ANIMATED VALUE (overshoot)");
  g_value = kivo_widget_custom_create(kValue.x, kValue.y, kValue.w, kValue.h, draw_value, nullptr,
                                      nullptr);
}

void motion_enter(kivo_view_t*, void* user) {
  static_cast<page_ctrl*>(user)->entered = 1;
  g_motion = 1;
  g_aa_was = kivo_ui_antialias();
  kivo_ui_set_antialias(1);
  kivo_view_set_back_drag(1);
  if (!kivo_anim_running(g_anim)) run_value();
  kivo_ui_set_page_bg(kivo_theme_get()->bg);
  kivo_ui_paint_full();
}

void motion_leave(kivo_view_t*, void* user) {
  static_cast<page_ctrl*>(user)->entered = 0;
  g_motion = 0;
  kivo_anim_cancel(g_anim);
  g_anim = nullptr;
  kivo_view_set_back_drag(0);
  kivo_ui_set_antialias(g_aa_was);
}

void motion_destroy(kivo_view_t*, void*) {
  g_view = nullptr;
  kivo_widget_free(g_box);
  for (kivo_widget_t* w : g_box_kids) kivo_widget_free(w);
  for (kivo_widget_t* w : g_titles) kivo_widget_free(w);
  kivo_widget_free(g_list);
  kivo_widget_free(g_value);
  kivo_widget_free(g_bar);
}

}  // namespace

kivo_view_t* motion_view_create(void) {
  kivo_view_cbs_t cbs{};
  cbs.on_enter = motion_enter;
  cbs.on_leave = motion_leave;
  cbs.on_destroy = motion_destroy;
  kivo_ui_activity_push(kMotionPage);
  build();
  kivo_ui_activity_pop();
  g_view = kivo_view_create(kMotionPage, 0, &cbs, &g_motion_ctrl);
  return g_view;
}

kivo_view_t* motion_view(void) { return g_view; }

int motion_is_active(void) { return g_motion; }

void motion_on_tap(int x, int y) {
  if (g_bar && kivo_topappbar_hit(g_bar, x, y) == -2) kivo_view_page_pop_anim(KIVO_TRANSITION_SLIDE);
}
