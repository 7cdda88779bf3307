// The hello app's fullscreen page (activity 1): switches the status bar to
// fullscreen with the collapsed strip while it is shown, and paints a solid
// accent page. A tap anywhere or a back swipe leaves it (see app.cpp).
// Calls: views, status bar (fullscreen, collapse), activity stack, theme,
// text and primitives, logging.
#include "hello.h"

namespace {

page_ctrl g_full_ctrl{};
int g_full = 0;

constexpr uint32_t kWhite = 0xFFFFFF;

void full_page_enter(kivo_view_t*, void* user) {
  static_cast<page_ctrl*>(user)->entered = 1;
  g_full = 1;
  kivo_ui_set_fullscreen(1);
  kivo_ui_statusbar_set_collapsed(1);
  full_draw();
  kivo_log(KIVO_LOG_INFO, "fullscreen ON (collapsed), activity->%d", kivo_ui_activity_active());
}

void full_page_leave(kivo_view_t*, void* user) {
  static_cast<page_ctrl*>(user)->entered = 0;
  g_full = 0;
  kivo_ui_set_fullscreen(0);
  kivo_ui_statusbar_set_collapsed(0);
  // The leave runs before the pop: the activity is still this page's.
  kivo_log(KIVO_LOG_INFO, "fullscreen OFF (restore), activity->%d", kivo_ui_activity_active());
}

}  // namespace

kivo_view_t* full_view_create(void) {
  kivo_view_cbs_t cbs{};
  cbs.on_enter = full_page_enter;
  cbs.on_leave = full_page_leave;
  return kivo_view_create(kFullPage, 0, &cbs, &g_full_ctrl);
}

int full_is_active(void) { return g_full; }

void full_draw(void) {
  kivo_ui_clear(kivo_theme_get()->accent);
  kivo_ui_text_center(240, 330, "FULLSCREEN ACTIVE", 28, kWhite);
  kivo_ui_text_center(240, 366, "tap anywhere = back to home", 20, kWhite);
  kivo_ui_text_center(240, 394, "(left-edge swipe also returns)", 20, kWhite);
  kivo_ui_flush();
}
