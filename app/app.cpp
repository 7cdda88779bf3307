// The hello app's entry: initialises the SDK, builds the dialog, the sheet
// and the three pages, runs the loop with callbacks that route each event to
// the page shown, and tears everything down on exit (back swipe on the home
// page, or SIGTERM).
// Calls: surface, run loop, views, dialogs and sheets, swipe hint, logging;
// the app's page and logic modules.
// Pages: home, fullscreen, widgets demo and the motion page opened from it.
#include "hello.h"

#include <csignal>
#include <cstdint>

kivo_dialog_t* g_dlg = nullptr;
kivo_sheet_t* g_sheet = nullptr;

namespace {

kivo_view_t* g_home_view = nullptr;
kivo_view_t* g_full_view = nullptr;
kivo_view_t* g_demo_view = nullptr;
kivo_view_t* g_motion_view = nullptr;
uint64_t last = 0;  // time of the last uptime step

}  // namespace

void on_sigterm(int) { kivo_ui_request_exit(); }

void app_on_key(int, int) { kivo_log(KIVO_LOG_DEBUG, "key"); }

void app_on_tap(int x, int y) {
  if (motion_is_active())
    motion_on_tap(x, y);
  else if (demo_is_active())
    demo_on_tap(x, y);
  else if (full_is_active())
    kivo_view_page_pop();  // a tap anywhere returns to home
  else
    home_on_tap(x, y);
}

void app_on_swipe(int direction, int distance, int) {
  if (motion_is_active()) {  // a back swipe the page's drag did not take
    if (direction == KIVO_SWIPE_BACK) kivo_view_page_pop_anim(KIVO_TRANSITION_SLIDE);
    return;
  }
  if (demo_is_active()) {
    demo_swipe(direction, distance);
    return;
  }
  if (direction != KIVO_SWIPE_BACK) return;
  if (full_is_active()) {
    kivo_view_page_pop();
  } else {
    kivo_log(KIVO_LOG_INFO, "exit:swipe");
    kivo_ui_request_exit();
  }
}

void app_on_tick(void) {
  const uint64_t now = kivo_ui_time_ms();
  if (demo_is_active()) {
    demo_tick(now);
  } else if (now - last >= 1000) {
    last = now;
    logic_secs_add(1);
  }
  // A page drawn and flushed within one frame interval of the previous
  // present (the fullscreen page right after the tap that opened it) is held
  // back by the rate limit, and nothing else flushes it in application mode:
  // present whatever is still pending. Costs nothing when nothing is dirty.
  kivo_ui_flush();
}

void app_on_swipe_progress(int origin_x, int dx) { kivo_ui_swipe_hint(origin_x + dx); }

void app_on_touch_down(int x, int y) {
  if (demo_is_active()) demo_touch_down(x, y);
}

void app_on_touch_move(int x, int y) {
  if (demo_is_active()) demo_touch_move(x, y);
}

extern "C" int hello_app_main(void) {
  kivo_log(KIVO_LOG_INFO, "start");
  const kivo_ui_size_t size = {480, 720};
  if (kivo_ui_init(&size) != 0) {
    kivo_log(KIVO_LOG_ERROR, "init failed");
    return 1;
  }

  struct sigaction sa = {};
  sa.sa_handler = on_sigterm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);

  g_dlg = kivo_dialog_create(1, "Pick a fruit");
  const char* const fruits[] = {"Apple", "Banana", "Cherry"};
  kivo_dialog_set_items(g_dlg, fruits, 3, 1);

  g_sheet = kivo_sheet_create("Options", 0);
  kivo_sheet_add_item(g_sheet, "Copy");
  kivo_sheet_add_item(g_sheet, "Delete");
  kivo_sheet_add_item(g_sheet, "Share");

  g_home_view = home_view_create();
  g_full_view = full_view_create();
  g_demo_view = demo_view_create();  // builds the demo widgets under activity 2
  g_motion_view = motion_view_create();

  kivo_view_page_push(kHomePage);

  const kivo_ui_callbacks_t cbs = {
      app_on_key,        app_on_tap,       app_on_swipe, app_on_tick, app_on_swipe_progress,
      app_on_touch_down, app_on_touch_move};
  kivo_ui_run(&cbs);

  kivo_view_free(g_full_view);
  g_full_view = nullptr;
  kivo_view_free(g_demo_view);
  g_demo_view = nullptr;
  kivo_view_free(g_motion_view);
  g_motion_view = nullptr;
  kivo_view_free(g_home_view);
  g_home_view = nullptr;
  kivo_dialog_free(g_dlg);
  g_dlg = nullptr;
  kivo_sheet_free(g_sheet);
  g_sheet = nullptr;
  kivo_ui_shutdown();
  kivo_log(KIVO_LOG_INFO, "exit");
  return 0;
}
