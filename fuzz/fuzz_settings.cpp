// libFuzzer entry: the device settings file. The input is one key to look
// up followed by the file's bytes; the file is put at the fixed path (inside
// a private mount namespace) and read through the line matcher, the status
// bar's integer reader and the theme loader. Each answer is compared with a
// plain re-reading of the key=value rules written here, so a value cut at
// the wrong place or a line matched wrongly is a finding, not only a crash.
//   input: [key length][key bytes][file bytes]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kivo_test.h"
#include "kivo_ui.h"
#include "status/internal.h"
#include "platform/settings_file.h"

using namespace kivo;

namespace {

// A decimal integer held at the int range (the SDK's integers never wrap).
int int_of(const char* s) {
  const long long v = std::strtoll(s, nullptr, 10);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : (int)v;
}

const char* g_path = nullptr;  // where the file is written
bool g_theme = false;          // the path is the fixed one, so the theme reads it

constexpr const char* kKeys[] = {
    "display.theme",          "display.theme_mode", "display.theme_dark_start",
    "display.theme_dark_end", "ui.style",           "display.background",
    "audio.volume",           "audio.volume_max",   "display.brightness",
    "display.brightness_min",
};

bool blank(char c) { return c == ' ' || c == '\t'; }

// The file under the file's rules: lines are taken 159 bytes at a time (up
// to and including a newline), each seen as a C string; the key is the text
// before the first '=' without surrounding blanks, the value what follows
// the '=' and its blanks up to a newline, carriage return or the end,
// without trailing blanks. Parsed once per input; not instrumented, so the
// fuzzer's coverage is the reader's, not this copy's.
struct Line {
  std::string key, value;
};
std::vector<Line> g_lines;

FUZZ_NO_COVERAGE void parse(const std::string& file) {
  g_lines.clear();
  size_t pos = 0;
  while (pos < file.size()) {
    size_t end = pos;
    while (end < file.size() && end - pos < 159) {
      if (file[end++] == '\n') break;
    }
    const std::string chunk = file.substr(pos, end - pos);
    pos = end;
    const std::string line = chunk.substr(0, std::strlen(chunk.c_str()));
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    size_t ks = 0, ke = eq;
    while (ks < ke && blank(line[ks])) ++ks;
    while (ke > ks && blank(line[ke - 1])) --ke;
    size_t vs = eq + 1;
    while (vs < line.size() && blank(line[vs])) ++vs;
    size_t ve = vs;
    while (ve < line.size() && line[ve] != '\n' && line[ve] != '\r') ++ve;
    while (ve > vs && blank(line[ve - 1])) --ve;
    g_lines.push_back({line.substr(ks, ke - ks), line.substr(vs, ve - vs)});
  }
}

// The value of key, or false when absent: the first match wins.
FUZZ_NO_COVERAGE bool reference(const std::string& key, std::string* value) {
  for (const Line& l : g_lines)
    if (l.key == key) {
      *value = l.value;
      return true;
    }
  return false;
}

void check_lookup(const std::string& key, size_t size) {
  std::string want;
  const bool present = reference(key, &want);
  char out[80];
  std::memset(out, 0x5A, sizeof out);
  const bool got = platform::settings_lookup(g_path, key.c_str(), out, size);
  FUZZ_CHECK(got == present);
  if (!got) return;
  FUZZ_CHECK(out[size] == 0x5A);  // nothing written past the buffer
  FUZZ_CHECK(std::strlen(out) == std::min(want.size(), size - 1));
  FUZZ_CHECK(std::memcmp(out, want.data(), std::strlen(out)) == 0);
}

std::string skip(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

bool starts(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// What the theme should have made of the file, at the clock's 10:00.
void check_theme() {
  auto val = [&](const char* key, size_t keep, std::string* v) {
    if (!reference(key, v)) return false;
    v->resize(std::min(v->size(), keep));
    return true;
  };
  std::string v;
  const int manual = val("display.theme", 63, &v) ? (starts(skip(v), "light") ? 0 : 1) : 1;
  const int mode = val("display.theme_mode", 63, &v) && v == "auto" ? 2 : manual;
  const int start = val("display.theme_dark_start", 31, &v) ? int_of(v.c_str()) : 0;
  const int end = val("display.theme_dark_end", 31, &v) ? int_of(v.c_str()) : 0;
  const int style = val("ui.style", 63, &v) && starts(skip(v), "miui") ? 1 : 0;
  std::string bg;
  if (!val("display.background", 63, &bg)) bg.clear();

  int dark = mode;
  if (mode == 2) {
    const int now = 600;
    dark = start == end  ? manual
           : start < end ? (now >= start && now < end)
                         : (now >= start || now < end);
  }
  uint32_t light_bg = 0xE8EAF0, dark_bg = 0x141824;
  const std::string b = skip(bg);
  const size_t dot = b.rfind('.');
  const bool image = dot != std::string::npos && dot != 0 &&
                     (!strncasecmp(b.c_str() + dot, ".png", 4) ||
                      !strncasecmp(b.c_str() + dot, ".jpg", 4) ||
                      !strncasecmp(b.c_str() + dot, ".jpeg", 5));
  if (!image) {
    if (starts(b, "blue") || starts(b, "lightblue"))
      light_bg = 0xE5EEFB, dark_bg = 0x0A1428;
    else if (starts(b, "green") || starts(b, "lightgreen"))
      light_bg = 0xE6F6E8, dark_bg = 0x0A2814;
    else if (starts(b, "white"))
      light_bg = 0xFFFFFF;
  }

  kivo_theme_reload();
  const kivo_palette_t* p = kivo_theme_get();
  FUZZ_CHECK(kivo_theme_get_mode() == mode);
  FUZZ_CHECK(kivo_ui_style() == style);
  FUZZ_CHECK(p->style == (uint32_t)style);
  FUZZ_CHECK(p->radius_lg == (style ? 24u : 16u));
  FUZZ_CHECK(p->bg == (dark ? dark_bg : light_bg));
  FUZZ_CHECK(p->surface == p->bg);
  FUZZ_CHECK(p->title_size == 28 && p->body_size == 20);
}

bool put_file(const uint8_t* data, size_t size) {
  const int fd = open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, data, size) == (ssize_t)size;
  close(fd);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string why;
  if (kivo_test::enter_sandbox({"/usr/data"}, &why) && mkdir("/usr/data/kivo", 0755) == 0) {
    g_path = platform::kSettingsPath;
    g_theme = true;
    status::set_clock([] { return 600; });
  } else {
    // No namespaces here: the readers that take a path still get fuzzed.
    static char tmp[] = "/tmp/kivo_fuzz_settings_XXXXXX";
    if (!mkdtemp(tmp)) std::abort();
    fuzz::remove_at_exit(tmp);
    static std::string path = std::string(tmp) + "/settings.conf";
    g_path = path.c_str();
    std::fprintf(stderr, "fuzz_settings: no private mount namespace (%s): theme not fuzzed\n",
                 why.c_str());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  char keybuf[48];
  const size_t klen = in.take_bytes(keybuf, in.u8() % sizeof keybuf);
  const std::string key(keybuf, strnlen(keybuf, klen));
  if (!put_file(in.rest(), in.left())) return 0;
  const std::string file(reinterpret_cast<const char*>(in.rest()), in.left());

  parse(file);
  for (size_t sz : {size_t{1}, size_t{32}, size_t{64}}) check_lookup(key, sz);
  check_lookup(kKeys[(key.empty() ? 0 : (unsigned char)key[0]) % std::size(kKeys)], 64);
  std::string v;
  const int want = reference(key, &v) ? int_of(v.substr(0, 31).c_str()) : -7;
  FUZZ_CHECK(kivo_ui_vol_read(g_path, key.c_str(), -7) == want);
  if (g_theme) check_theme();
  return 0;
}
