// The hello demo application's internal interface: its pages (home,
// fullscreen, widgets demo), the demo's list sub-view and chrome, the shared
// logic state and the notification test buttons. Everything runs on the UI
// thread. The regression probe drives the demo page through the names below
// and reads or sets a few of its module variables directly.
#pragma once

#include <kivo_ui.h>

#include <cstdint>

// The only exported entry: runs the whole app; 0 after a normal exit, 1 when
// the SDK cannot initialise.
extern "C" int hello_app_main(void);

// ---- app: entry, dialog and sheet, callbacks --------------------------------

// The "Pick a fruit" dialog and the "Options" sheet, filled by the entry and
// opened from the demo page; null until hello_app_main runs.
extern kivo_dialog_t* g_dlg;
extern kivo_sheet_t* g_sheet;

void on_sigterm(int sig);
void app_on_key(int code, int value);
void app_on_tap(int x, int y);
void app_on_swipe(int direction, int distance, int reserved);
void app_on_tick(void);
void app_on_swipe_progress(int origin_x, int dx);
void app_on_touch_down(int x, int y);
void app_on_touch_move(int x, int y);

// ---- pages ---------------------------------------------------------------------

// The user pointer of every page callback.
struct page_ctrl {
  kivo_view_t* view;
  int entered;
};

// Page activity ids.
constexpr int kHomePage = 0;
constexpr int kFullPage = 1;
constexpr int kDemoPage = 2;
constexpr int kMotionPage = 3;

kivo_view_t* home_view_create(void);
int home_on_tap(int x, int y);
void home_redraw(void);

kivo_view_t* full_view_create(void);
int full_is_active(void);
void full_draw(void);

kivo_view_t* motion_view_create(void);
kivo_view_t* motion_view(void);  // null until created
int motion_is_active(void);
void motion_on_tap(int x, int y);

// ---- widgets demo page ---------------------------------------------------------

kivo_view_t* demo_view_create(void);
void demo_init(void);
void demo_build_at(int scroll);
void demo_free_content(void);
void demo_rebuild_to(int scroll);
void demo_move_to(int scroll);
void demo_paint(void);
void demo_on_tap(int x, int y);
void demo_swipe(int direction, int distance);
void demo_touch_down(int x, int y);
void demo_touch_move(int x, int y);
void demo_tick(uint64_t now);
int demo_is_active(void);
int demo_list_src(int index, char* buf, int size, void* user);

// Page state the probe reads or sets.
extern int g_demo;             // 1 while the page is entered
extern int g_demo_scroll;      // scroll offset in px, 0 at top
extern int g_drag_page;        // the current touch drags the page
extern int g_demo_fab;         // FAB taps so far
extern kivo_widget_t* g_dprc;  // the circular progress
extern kivo_rect_t r_prc;      // its rectangle
extern kivo_widget_t* g_dsl;   // the slider
extern kivo_widget_t* g_dtab;  // the tab bar

// ---- demo list sub-view ------------------------------------------------------------

kivo_view_t* list_view_create(void);
kivo_view_t* list_view_get(void);
void list_view_bind(kivo_widget_t* lazy_column, kivo_rect_t list, kivo_rect_t title);
void list_view_release(void);
void list_view_enter(void);
void list_view_leave(void);
int list_view_contains(int x, int y);
int list_view_hit(int x, int y);
int list_view_down(int x, int y);
int list_view_move(int y);
int list_view_swipe(int delta);

extern kivo_widget_t* g_dlc;  // the lazy column currently bound
extern kivo_rect_t r_list;    // its rectangle
extern kivo_rect_t r_list_title;
extern int g_list_scroll;  // the list's own scroll, kept across rebuilds
extern int g_list_sel;     // the list's selected row, kept across rebuilds
extern int g_demo_focus;   // vertical swipes go to the list
extern int g_drag_list;    // the current touch drags the list

// ---- demo chrome -------------------------------------------------------------------

void chrome_create(void);
void chrome_free(void);

extern kivo_widget_t *g_tb, *g_nav, *g_fab;
extern kivo_rect_t r_tb, r_nav, r_fab;

// ---- logic state -------------------------------------------------------------------

// Listener events.
constexpr int kLogicTaps = 1;
constexpr int kLogicSecs = 2;
constexpr int kLogicProg = 3;

using logic_listener_fn = void (*)(int event, void* ctx);

int logic_taps_get(void);
int logic_secs_get(void);
int logic_prog_get(void);
void logic_taps_bump(void);
void logic_secs_add(int n);
void logic_prog_set(int p);
void logic_set_listener(logic_listener_fn fn, void* ctx);

// ---- notification test buttons -----------------------------------------------------

void notif_send(int preset);
void notif_cancel(void);
