// The library's version, compiled in from the public header.
#include "kivo_ui.h"

extern "C" int kivo_ui_version(void) { return KIVO_UI_VERSION; }
