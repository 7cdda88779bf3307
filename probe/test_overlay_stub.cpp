// Host stand-ins for the device's global overlay hooks: they draw nothing
// and claim no tap. Executables that link the real font engine take these
// alone; kivo_host_stub bundles them with the font engine's stand-ins.
#include "kivo_ui.h"

extern "C" {

void kivo_ui_global_render(void) {}

int kivo_ui_global_hit(int, int) { return 0; }

} // extern "C"
