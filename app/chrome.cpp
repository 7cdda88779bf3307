// Fixed chrome of the widgets demo page: top app bar with a back arrow,
// navigation bar and floating action button, all at z 999 so that every
// repaint draws them over the scrolling content.
// Calls: widgets, draw registry (z), status bar (height).
#include "hello.h"

kivo_widget_t* g_tb = nullptr;
kivo_widget_t* g_nav = nullptr;
kivo_widget_t* g_fab = nullptr;
kivo_rect_t r_tb{};
kivo_rect_t r_nav{};
kivo_rect_t r_fab{};

namespace {
constexpr int kChromeZ = 999;
}  // namespace

void chrome_create(void) {
  const int h = kivo_ui_statusbar_height();

  r_tb = {0, h, 480, 56};
  g_tb = kivo_topappbar_create(r_tb.x, r_tb.y, r_tb.w, r_tb.h, "Widgets Demo");
  kivo_topappbar_set_back(g_tb, 1);

  r_nav = {0, 680, 480, 40};
  g_nav = kivo_navigationbar_create(r_nav.x, r_nav.y, r_nav.w, r_nav.h);
  kivo_navigationbar_add_item(g_nav, "Buttons");
  kivo_navigationbar_add_item(g_nav, "List");
  kivo_navigationbar_add_item(g_nav, "More");
  kivo_navigationbar_set_selected(g_nav, 0);

  r_fab = {406, 616, 56, 56};
  g_fab = kivo_fab_create(r_fab.x, r_fab.y, r_fab.w, "+");

  kivo_widget_set_z(g_tb, kChromeZ);
  kivo_widget_set_z(g_nav, kChromeZ);
  kivo_widget_set_z(g_fab, kChromeZ);
}

void chrome_free(void) {
  kivo_widget_free(g_tb);
  g_tb = nullptr;
  kivo_widget_free(g_nav);
  g_nav = nullptr;
  kivo_widget_free(g_fab);
  g_fab = nullptr;
}
