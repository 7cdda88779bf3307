// The hello executable: a plain entry point around the app's entry. It points
// the font search at the default font set when none is chosen: the one built
// in this build tree, or else the one installed beside the program
// (<prefix>/share/kivo/fonts/default for <prefix>/bin/kivo-sim). The SDK still
// tries the card and the system image after it.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hello.h"

namespace {

bool has_font_pair(const char* dir) {
  char path[PATH_MAX];
  if (snprintf(path, sizeof path, "%s/font.idx", dir) >= (int)sizeof path) return false;
  return access(path, R_OK) == 0;
}

// <dir of the executable>/../share/kivo/fonts/default, or "" when unknown.
void installed_font_dir(char* out, size_t size) {
  out[0] = '\0';
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return;
  exe[n] = '\0';
  char* slash = strrchr(exe, '/');
  if (!slash) return;
  *slash = '\0';
  if (snprintf(out, size, "%s/../share/kivo/fonts/default", exe) >= (int)size) out[0] = '\0';
}

void use_default_fonts() {
  const char* png = std::getenv("KIVO_FONT_PNG");
  const char* idx = std::getenv("KIVO_FONT_IDX");
  if ((png && png[0]) || (idx && idx[0])) return;
  char dir[PATH_MAX] = "";
#ifdef KIVO_BUILD_FONT_DIR
  if (has_font_pair(KIVO_BUILD_FONT_DIR)) snprintf(dir, sizeof dir, "%s", KIVO_BUILD_FONT_DIR);
#endif
  if (!dir[0]) {
    installed_font_dir(dir, sizeof dir);
    if (dir[0] && !has_font_pair(dir)) dir[0] = '\0';
  }
  if (!dir[0]) return;
  char path[PATH_MAX + 16];
  snprintf(path, sizeof path, "%s/font.png", dir);
  setenv("KIVO_FONT_PNG", path, 1);
  snprintf(path, sizeof path, "%s/font.idx", dir);
  setenv("KIVO_FONT_IDX", path, 1);
}

}  // namespace

int main() {
  use_default_fonts();
  return hello_app_main();
}
