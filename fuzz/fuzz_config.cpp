// libFuzzer entry: the config store's key sanitising and typed readers. The
// input is a key and a value; the value is stored, read back whole, cut and
// as an integer and a boolean, and removed. Every answer is compared with the
// store's rules re-stated here (the file name the key must map to, strtol's
// conversion, the boolean words), through the public calls only.
//   input: [key length][key bytes][value bytes]
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "kivo_ui.h"

namespace {

std::string g_dir;

bool key_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

std::string sanitised(const std::string& key) {
  std::string k = key.substr(0, 64);
  for (char& c : k)
    if (!key_char((unsigned char)c)) c = '_';
  return k;
}

int want_int(const std::string& stored, int def) {
  const std::string s = stored.substr(0, 31);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (end == s.c_str()) return def;
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : (int)v;  // held at the int range
}

int want_bool(const std::string& stored, int def) {
  const std::string s = stored.substr(0, 15);
  for (const char* t : {"1", "true", "yes", "on"})
    if (s == t) return 1;
  for (const char* f : {"0", "false", "no", "off"})
    if (s == f) return 0;
  return def;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A private directory of our own, on tmpfs when there is one: every
  // execution writes and syncs a file.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  char tmpl[64];
  std::snprintf(tmpl, sizeof tmpl, "%s/kivo_fuzz_cfg_XXXXXX", base);
  if (!mkdtemp(tmpl)) std::abort();
  fuzz::remove_at_exit(tmpl);
  g_dir = tmpl;
  setenv("KIVO_DATA_DIR", g_dir.c_str(), 1);
  if (!kivo_config_dir() || g_dir != kivo_config_dir()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  char keybuf[96];
  const size_t klen = in.take_bytes(keybuf, in.u8() % sizeof keybuf);
  const std::string key(keybuf, strnlen(keybuf, klen));
  std::string value(reinterpret_cast<const char*>(in.rest()), in.left());
  value.resize(std::strlen(value.c_str()));  // a C string: up to the first NUL

  const std::string k = sanitised(key);
  if (k.empty()) {
    FUZZ_CHECK(kivo_config_set(key.c_str(), value.c_str()) == -1);
    char buf[8] = "x";
    FUZZ_CHECK(kivo_config_get(key.c_str(), buf, sizeof buf) == -1 && buf[0] == 0);
    return 0;
  }
  FUZZ_CHECK(kivo_config_set(key.c_str(), value.c_str()) == 0);
  const std::string stored = value.substr(0, 4096);

  // The value lives in exactly "<dir>/<sanitised key>.cfg".
  struct stat st;
  FUZZ_CHECK(stat((g_dir + "/" + k + ".cfg").c_str(), &st) == 0);
  FUZZ_CHECK(S_ISREG(st.st_mode) && (size_t)st.st_size == stored.size());

  static char whole[4200];
  FUZZ_CHECK(kivo_config_get(key.c_str(), whole, sizeof whole) == 0);
  FUZZ_CHECK(std::strlen(whole) == stored.size() && stored == whole);
  // The same value under the already sanitised key.
  char cut[7];
  std::memset(cut, 0x5A, sizeof cut);
  const int n = 1 + (int)(stored.size() % 6);
  FUZZ_CHECK(kivo_config_get(k.c_str(), cut, n) == 0);
  FUZZ_CHECK(std::strlen(cut) == std::min(stored.size(), (size_t)n - 1));
  FUZZ_CHECK(stored.compare(0, std::strlen(cut), cut) == 0);
  FUZZ_CHECK(n == (int)sizeof cut || cut[n] == 0x5A);

  FUZZ_CHECK(kivo_config_int(key.c_str(), INT_MIN + 3) == want_int(stored, INT_MIN + 3));
  FUZZ_CHECK(kivo_config_bool(key.c_str(), 7) == want_bool(stored, 7));

  kivo_config_remove(key.c_str());
  char gone[4] = "x";
  FUZZ_CHECK(kivo_config_get(key.c_str(), gone, sizeof gone) == -2 && gone[0] == 0);
  FUZZ_CHECK(kivo_config_int(key.c_str(), 5) == 5 && kivo_config_bool(key.c_str(), 9) == 9);
  return 0;
}
