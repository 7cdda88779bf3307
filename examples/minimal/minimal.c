/* The smallest useful Kivo UI app, in C: a button that flips a switch, and a
 * back swipe (from the left edge to the right) or SIGTERM to quit. */
#include <kivo_ui.h>
#include <signal.h>

static kivo_widget_t* g_button;
static kivo_widget_t* g_switch;

static void on_tap(int x, int y) {
  if (!kivo_widget_hit(g_button, x, y)) return;
  kivo_switch_set(g_switch, !kivo_switch_get(g_switch));
  kivo_ui_invalidate(g_switch->x, g_switch->y, g_switch->w, g_switch->h);
}

static void on_swipe(int dir, int dist, int reserved) {
  (void)dist;
  (void)reserved;
  if (dir == KIVO_SWIPE_BACK) kivo_ui_request_exit();
}

static void on_term(int sig) {
  (void)sig;
  kivo_ui_request_exit(); /* safe in a signal handler */
}

int main(void) {
  kivo_ui_size_t size = {480, 720};
  signal(SIGTERM, on_term);
  if (kivo_ui_init(&size) != 0) return 1;

  g_button = kivo_btn_create(140, 300, 200, 64, "FLIP");
  g_switch = kivo_switch_create(212, 400, 0);
  kivo_ui_paint_full(); /* clear to the page background, draw every widget */

  kivo_ui_callbacks_t cbs = {0};
  cbs.on_tap = on_tap;
  cbs.on_swipe = on_swipe;
  kivo_ui_run(&cbs); /* until kivo_ui_request_exit */

  kivo_widget_free(g_switch);
  kivo_widget_free(g_button);
  kivo_ui_shutdown();
  return 0;
}
