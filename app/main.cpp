// The hello executable: a plain entry point around the app's entry. Started
// from a build tree, it points the font search at the font set built there
// first; the SDK still tries the card and the system image after it.
#include <cstdlib>

#include "hello.h"

int main() {
#ifdef KIVO_BUILD_FONT_DIR
  const char* png = std::getenv("KIVO_FONT_PNG");
  const char* idx = std::getenv("KIVO_FONT_IDX");
  if (!(png && png[0]) && !(idx && idx[0])) {
    setenv("KIVO_FONT_PNG", KIVO_BUILD_FONT_DIR "/font.png", 1);
    setenv("KIVO_FONT_IDX", KIVO_BUILD_FONT_DIR "/font.idx", 1);
  }
#endif
  return hello_app_main();
}
