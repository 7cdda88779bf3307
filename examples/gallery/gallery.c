/* A Kivo UI app with the pieces most pages need: a slider, a list view of
 * 1,000 rows that scrolls under a finger, and a confirm dialog. Tap a row to
 * ask whether to select it; drag the list to scroll it; drag the slider's
 * track to set it. A back swipe or SIGTERM quits. */
#include <kivo_ui.h>
#include <signal.h>
#include <stdio.h>

#define ROWS 1000

static kivo_widget_t* g_slider;
static kivo_widget_t* g_list;
static kivo_dialog_t* g_confirm;

/* What the finger is dragging since it went down. */
enum { DRAG_NONE, DRAG_SLIDER, DRAG_LIST };
static int g_drag = DRAG_NONE;
static int g_last_y;

static int inside(const kivo_widget_t* w, int x, int y) {
  return x >= w->x && x < w->x + w->w && y >= w->y && y < w->y + w->h;
}

static void repaint(const kivo_widget_t* w) { kivo_ui_invalidate(w->x, w->y, w->w, w->h); }

/* The list view asks for each row it draws and draws it at once, so one
 * buffer for each string is enough. */
static int row_text(int index, kivo_listview_row_t* row, void* user) {
  static char title[32], subtitle[32];
  (void)user;
  if (index < 0 || index >= ROWS) return 0;
  snprintf(title, sizeof title, "Row %d", index + 1);
  snprintf(subtitle, sizeof subtitle, "%s of %d", index % 2 ? "odd" : "even", ROWS);
  row->title = title;
  row->subtitle = subtitle;
  row->enabled = 1;
  return 1;
}

static void slider_to(int x) {
  int v = (x - g_slider->x) * 100 / (g_slider->w > 1 ? g_slider->w - 1 : 1);
  kivo_slider_set(g_slider, v); /* clamps to 0..100 */
  repaint(g_slider);
}

static void on_touch_down(int x, int y) {
  g_last_y = y;
  g_drag = inside(g_slider, x, y) ? DRAG_SLIDER : inside(g_list, x, y) ? DRAG_LIST : DRAG_NONE;
  if (g_drag == DRAG_SLIDER) slider_to(x);
}

static void on_touch_move(int x, int y) {
  if (g_drag == DRAG_SLIDER) {
    slider_to(x);
  } else if (g_drag == DRAG_LIST) {
    kivo_listview_scroll_by(g_list, g_last_y - y);
    repaint(g_list);
  }
  g_last_y = y;
}

static void on_tap(int x, int y) {
  char line[KIVO_MODAL_ITEM_LEN];
  const char* lines[1];
  int index = kivo_listview_hit(g_list, x, y);
  if (index < 0) return;
  snprintf(line, sizeof line, "Select row %d?", index + 1);
  lines[0] = line;
  kivo_dialog_set_items(g_confirm, lines, 1, -1);
  if (kivo_dialog_confirm(g_confirm)) { /* blocks until answered */
    kivo_listview_set_sel(g_list, index);
    repaint(g_list);
  }
}

static void on_swipe(int dir, int dist, int reserved) {
  (void)dist;
  (void)reserved;
  if (dir == KIVO_SWIPE_BACK) kivo_ui_request_exit();
}

static void on_term(int sig) {
  (void)sig;
  kivo_ui_request_exit();
}

int main(void) {
  kivo_ui_size_t size = {480, 720};
  kivo_ui_callbacks_t cbs = {0};
  signal(SIGTERM, on_term);
  if (kivo_ui_init(&size) != 0) return 1;

  g_slider = kivo_slider_create(24, 96, 432, 0, 100, 40);
  g_list = kivo_listview_create(0, 160, 480, 560, ROWS, row_text, NULL, KIVO_LISTV_SEL_SINGLE);
  g_confirm = kivo_dialog_create(KIVO_DIALOG_CONFIRM, "Gallery");
  if (!g_slider || !g_list || !g_confirm) return 1;
  kivo_ui_paint_full();

  cbs.on_tap = on_tap;
  cbs.on_swipe = on_swipe;
  cbs.on_touch_down = on_touch_down;
  cbs.on_touch_move = on_touch_move;
  kivo_ui_run(&cbs);

  kivo_dialog_free(g_confirm);
  kivo_widget_free(g_list);
  kivo_widget_free(g_slider);
  kivo_ui_shutdown();
  return 0;
}
