// The hello app's home page (activity 0): title, tap-counting button,
// notification test buttons, links to the fullscreen and widgets demo pages,
// and the tap count and uptime line. It paints itself directly and flushes;
// its buttons are still registered widgets, so a held button's press
// feedback repaints through the registry.
// Calls: views, widgets, text and primitives, status bar (height), theme,
// the app's logic state and notification buttons.
#include "hello.h"

#include <cstdio>

namespace {

page_ctrl g_home_ctrl{};

kivo_widget_t* g_btn = nullptr;
kivo_widget_t* g_nbtn[6] = {};
kivo_widget_t* g_cancel = nullptr;
kivo_widget_t* g_fs_btn = nullptr;
kivo_widget_t* g_demo_btn = nullptr;

char g_btn_label[32] = "TAP ME";

constexpr const char* kNotifLabels[6] = {"INFO", "MEDIA", "HIGH", "PROG", "ONGO", "TGT"};
constexpr int kTitleSize = 28;
constexpr int kBodySize = 20;

void tap_button_create(const char* label) { g_btn = kivo_btn_create(120, 300, 240, 64, label); }

void home_state_listener(int event, void* ctx) {
  auto* ctrl = static_cast<page_ctrl*>(ctx);
  if (event == kLogicTaps) {
    char label[32];
    snprintf(label, sizeof label, "TAPPED x%d", logic_taps_get());
    kivo_widget_free(g_btn);
    tap_button_create(label);
  }
  if (ctrl && ctrl->entered) home_redraw();
}

void home_page_create(kivo_view_t* view, void* user) {
  auto* ctrl = static_cast<page_ctrl*>(user);
  ctrl->view = view;
  tap_button_create(g_btn_label);
  for (int i = 0; i < 6; i++) g_nbtn[i] = kivo_btn_create(80 * i + 3, 400, 74, 56, kNotifLabels[i]);
  g_cancel = kivo_btn_create(36, 464, 200, 42, "CANCEL LAST");
  g_fs_btn = kivo_btn_create(244, 464, 200, 42, "FULLSCREEN");
  g_demo_btn = kivo_btn_create(36, 560, 408, 44, "WIDGETS DEMO");
  logic_set_listener(home_state_listener, ctrl);
}

void home_page_enter(kivo_view_t*, void* user) {
  static_cast<page_ctrl*>(user)->entered = 1;
  home_redraw();
}

void home_page_leave(kivo_view_t*, void* user) { static_cast<page_ctrl*>(user)->entered = 0; }

void home_page_destroy(kivo_view_t*, void*) {
  kivo_widget_free(g_demo_btn);
  g_demo_btn = nullptr;
  for (auto& b : g_nbtn) {
    kivo_widget_free(b);
    b = nullptr;
  }
  kivo_widget_free(g_cancel);
  g_cancel = nullptr;
  kivo_widget_free(g_fs_btn);
  g_fs_btn = nullptr;
  kivo_widget_free(g_btn);
  g_btn = nullptr;
}

}  // namespace

kivo_view_t* home_view_create(void) {
  kivo_view_cbs_t cbs{};
  cbs.on_create = home_page_create;
  cbs.on_enter = home_page_enter;
  cbs.on_leave = home_page_leave;
  cbs.on_destroy = home_page_destroy;
  return kivo_view_create(kHomePage, 0, &cbs, &g_home_ctrl);
}

void home_redraw(void) {
  const kivo_palette_t* pal = kivo_theme_get();
  const int h = kivo_ui_statusbar_height();
  if (h <= 0)
    kivo_ui_clear(pal->bg);
  else
    kivo_ui_fill_rect(0, h, 480, 720 - h, pal->bg);  // the status bar stays as it is

  kivo_ui_text_center(240, h + 8, "VUZOVU HELLO", kTitleSize, pal->on_bg);
  kivo_ui_text_center(240, h + 38, "SDK: kivo_ui.a", kBodySize, pal->on_bg_muted);
  kivo_widget_draw(g_btn);
  kivo_ui_text_center(240, 372, "tap = send notification (see log)", kBodySize, pal->on_bg_muted);
  for (auto* b : g_nbtn) kivo_widget_draw(b);
  kivo_widget_draw(g_cancel);
  kivo_widget_draw(g_fs_btn);
  kivo_widget_draw(g_demo_btn);

  char line[64];
  snprintf(line, sizeof line, "taps=%d   uptime=%ds", logic_taps_get(), logic_secs_get());
  kivo_ui_text_center(240, 516, line, kBodySize, pal->on_bg_muted);
  kivo_ui_text(20, 660, "left-swipe = exit", kBodySize, pal->on_bg_muted);
  kivo_ui_flush();
}

int home_on_tap(int x, int y) {
  if (kivo_widget_hit(g_demo_btn, x, y)) {
    kivo_view_page_push(kDemoPage);
    return 1;
  }
  for (int i = 0; i < 6; i++) {
    if (kivo_widget_hit(g_nbtn[i], x, y)) {
      notif_send(i);
      home_redraw();
      return 1;
    }
  }
  if (kivo_widget_hit(g_cancel, x, y)) {
    notif_cancel();
    home_redraw();
    return 1;
  }
  if (kivo_widget_hit(g_fs_btn, x, y)) {
    kivo_view_page_push(kFullPage);
    return 1;
  }
  if (kivo_widget_hit(g_btn, x, y)) {
    logic_taps_bump();
    return 1;
  }
  return 0;
}
