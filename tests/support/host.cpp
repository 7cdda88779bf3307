#include "kivo_test.h"

#include "platform/host.h"

using namespace kivo;

namespace kivo_test {

void use_host() {
  platform::host::reset();
  platform::use(&platform::host::backend());
}

} // namespace kivo_test
