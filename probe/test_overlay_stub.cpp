// Host stand-ins for the device's global overlay hooks alone, for
// executables that link the real font engine instead of the font stand-ins
// (test_host_stub.cpp holds both): they draw nothing and claim no tap.
#include "kivo_ui.h"

extern "C" {

void kivo_ui_global_render(void) {}

int kivo_ui_global_hit(int, int) { return 0; }

}  // extern "C"
