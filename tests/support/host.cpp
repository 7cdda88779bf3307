/*
 * Empties the host backend before installing it, so nothing an earlier user left there reaches the
 * next init.
 */
#include "kivo_test.h"

#include "kivo_ui.h"
#include "platform/host.h"

using namespace kivo;

namespace kivo_test {

void use_host() {
  platform::host::reset();
  platform::use(&platform::host::backend());
}

bool start_off_screen(int width, int height) {
  use_host();
  const kivo_ui_size_t size{width, height};
  return kivo_ui_init(&size) == 0;
}

}  // namespace kivo_test
