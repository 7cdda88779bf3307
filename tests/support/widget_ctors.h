// One call to every widget constructor, for tests that run them all (the
// allocation-failure tests among them).
#pragma once

#include <functional>
#include <vector>

#include "kivo_ui.h"

namespace kivo_test {

// Each entry takes no arguments and returns a new widget, which the caller has to free. The
// arguments are small fixed values, with null for the callbacks, so a test can run the entries in
// a loop without any setup of its own. A constructor missing from this list is missed by every
// test that relies on it.
inline const std::vector<std::function<kivo_widget_t*()>>& every_widget_ctor() {
  // Built on the first call and shared by later ones. Building it allocates, so a test that makes
  // allocations fail has to fetch the list before it starts failing them; otherwise the failure
  // lands here and not in a constructor.
  static const std::vector<std::function<kivo_widget_t*()>> ctors = {
      [] { return kivo_btn_create(0, 0, 10, 10, "b"); },
      [] { return kivo_btn_create_variant(0, 0, 10, 10, "b", 2); },
      [] { return kivo_slider_create(0, 0, 10, 0, 1, 0); },
      [] { return kivo_switch_create(0, 0, 1); },
      [] { return kivo_widget_custom_create(0, 0, 10, 10, nullptr, nullptr, nullptr); },
      [] { return kivo_textfield_create(0, 0, 10, 10, "p", nullptr, 0, 0); },
      [] { return kivo_card_create(0, 0, 10, 10); },
      [] { return kivo_divider_create(0, 0, 10, 1); },
      [] { return kivo_badge_create(0, 0); },
      [] { return kivo_checkbox_create(0, 0); },
      [] { return kivo_radio_create(0, 0); },
      [] { return kivo_progress_create(0, 0, 10, 4, 5); },
      [] { return kivo_progress_circular_create(20, 20, 10, 5); },
      [] { return kivo_fab_create(0, 0, 0, "+"); },
      [] { return kivo_topappbar_create(0, 0, 10, 10, "t"); },
      [] { return kivo_navigationbar_create(0, 0, 10, 10); },
      [] { return kivo_tabbar_create(0, 0, 10, 10); },
      [] { return kivo_row_create(0, 0, 10, 10, 1); },
      [] { return kivo_column_create(0, 0, 10, 10, 1); },
      [] { return kivo_box_create(0, 0, 10, 10); },
      [] { return kivo_layout_spacer(1, 1); },
      [] { return kivo_list_create(0, 0, 10, 10, 3, nullptr, nullptr); },
      [] { return kivo_lazycolumn_create(0, 0, 10, 10, 20, 3, nullptr, nullptr); },
      [] { return kivo_lazyrow_create(0, 0, 10, 10, 20, 3, nullptr, nullptr); },
      [] { return kivo_label_create(0, 0, 10, 10, "l"); },
      [] { return kivo_image_create(0, 0, 10, 10, nullptr, KIVO_FIT_CONTAIN); },
      // Last: the allocation tests know it survives a failed bitmap.
      [] { return kivo_listview_create(0, 0, 10, 10, 40, nullptr, nullptr, 2); },
  };
  return ctors;
}

}  // namespace kivo_test
