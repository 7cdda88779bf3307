// Volume and brightness helpers: an integer reader for settings-format files
// (the key=value syntax of the device settings file) and the volume clamp.
// Calls only the settings-file seam; reads the file it is given.
#include "kivo_ui.h"
#include "platform/platform.h"
#include "platform/settings_file.h"

using namespace kivo;

extern "C" {

int kivo_ui_vol_read(const char* path, const char* key, int def) {
  if (!path || !key) return def;
  char buf[32];
  if (!platform::sys().settings_lookup(path, key, buf, sizeof buf)) return def;
  return kivo_parse_int(buf, 0);
}

int kivo_ui_vol_clamp(int vol, int max) {
  if (vol < 0) vol = 0;
  if (vol > 100) vol = 100;
  if (max < 0) max = 0;
  return vol < max ? vol : max;
}

}  // extern "C"
