// Theme: the four fixed palettes (default and miuix style, light and dark),
// the current mode and style, the dark schedule and the theme listeners.
// Settings come from the device settings file (keys display.theme,
// display.theme_mode, display.theme_dark_start, display.theme_dark_end,
// ui.style, display.background), read at the first call and after a reload,
// never written. Calls only the settings-file seam and the C clock.
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <ctime>

#include "kivo_ui.h"
#include "status/internal.h"
#include "platform/platform.h"
#include "platform/settings_file.h"

using namespace kivo;

namespace {

// ---- state ----------------------------------------------------------------

constexpr int kMaxListeners = 8;
using listener_fn = void (*)(int);

// The mode as asked for: 0 light, 1 dark, 2 by schedule. A 2 is kept as 2 and turned into light or
// dark at each query by resolve_mode.
int g_mode = 1;
// The fixed light or dark choice, which also answers for mode 2 while the schedule is empty.
int g_manual = 1;
// Both ends are minutes of the day, compared directly with now_min_of_day; equal ends mean no
// schedule.
int g_dark_start = 0;
int g_dark_end = 0;
int g_style = 0;
char g_background[64] = "";
// Zero makes the next call of ensure_loaded read the settings again.
int g_loaded = 0;
// kivo_theme_get hands out pointers into this table, so its order must match the index style * 2 +
// dark in theme_current.
kivo_palette_t g_theme[4] = {};  // style 0 light, style 0 dark, style 1 light, style 1 dark
// The first g_nlisteners slots are in use without gaps; adding and removing both rely on that.
listener_fn g_listeners[kMaxListeners] = {};
int g_nlisteners = 0;

// The palettes below are filled by position, so a field added to the struct must stop the build
// until they are brought into line.
static_assert(sizeof(kivo_palette_t) == 45 * sizeof(uint32_t), "palette is 45 words");

// ---- default palettes -------------------------------------------------------

constexpr kivo_palette_t kLight0 = {
    0xE8EAF0, 0x1A1A2A, 0x2A5A8A, 0x4A4F5A, 28,       20,       0x2A5A8A, 0xFFFFFF, 0xC9E2F5,
    0x0A2B46, 0x53626E, 0xFFFFFF, 0xD6E5F2, 0x101E28, 0x635B78, 0xFFFFFF, 0xE9DEFB, 0x1E1734,
    0xE8EAF0, 0x1A1A2A, 0xDDE1EA, 0x4A4F5A, 0xFFFFFF, 0xF2F3F7, 0xECEEF3, 0xE6E8EE, 0xE1E3E9,
    0xD8DAE0, 0xFFFFFF, 0x2A5A8A, 0x74777F, 0xC4C6D0, 0x000000, 0xBA1A1A, 0xFFFFFF, 0xFFDAD6,
    0x410002, 0x2F3036, 0xF0F0F5, 0xA6C8EE, 0x000000, 12,       16,       8,        0,
};

constexpr kivo_palette_t kDark0 = {
    0x141824, 0xFFFFFF, 0x4A6A9A, 0x9AA4C8, 28,       20,       0x4A6A9A, 0xFFFFFF, 0x2A3A5C,
    0xD5E4F5, 0xB8C6D2, 0x27323B, 0x3A4650, 0xD6E5F2, 0xCDC2E6, 0x372C52, 0x4E4269, 0xE9DEFB,
    0x141824, 0xFFFFFF, 0x2A2F3C, 0x9AA4C8, 0x0F121C, 0x1C2030, 0x20253A, 0x262C44, 0x2C334E,
    0x12151E, 0x3A3E50, 0x4A6A9A, 0x8B93A3, 0x3E4450, 0x000000, 0xFFB4AB, 0x690005, 0x93000A,
    0xFFDAD6, 0xF0F0F5, 0x2F3036, 0xA6C8EE, 0x000000, 12,       16,       8,        0,
};

// ---- settings readers --------------------------------------------------------

int get_setting_str(const char* key, char* out, size_t size) {
  if (size < 1) return -1;
  return platform::sys().settings_lookup(platform::kSettingsPath, key, out, size) ? 0 : -1;
}

// A missing key returns -1 and leaves *out alone, so the caller keeps the default it set
// beforehand.
int get_setting_int(const char* key, int* out) {
  char buf[32];
  if (get_setting_str(key, buf, sizeof buf) != 0) return -1;
  *out = kivo_parse_int(buf, 0);
  return 0;
}

const char* skip_blanks(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  return s;
}

bool starts_with(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// ---- clock -----------------------------------------------------------------

int real_min_of_day() {
  const time_t t = std::time(nullptr);
  struct tm lt;
  if (!localtime_r(&t, &lt)) return 0;
  // For example 13:05 gives 13 * 60 + 5 = 785; the range is 0 to 1439.
  return lt.tm_hour * 60 + lt.tm_min;
}

// Held as a pointer so that set_clock can put another time source behind the schedule.
int (*g_min_of_day)() = real_min_of_day;

int now_min_of_day() { return g_min_of_day(); }

// ---- palettes -----------------------------------------------------------------

void init_defaults() {
  g_theme[0] = kLight0;
  g_theme[1] = kDark0;
  // Style 1 starts as a full copy of style 0, so the copies must precede the changes below;
  // whatever is not changed there stays common to both styles.
  g_theme[2] = g_theme[0];
  g_theme[3] = g_theme[1];
  kivo_palette_t& l1 = g_theme[2];
  kivo_palette_t& d1 = g_theme[3];
  l1.accent = l1.primary = l1.surface_tint = 0x2A5AC8;
  l1.primary_container = 0xD6E1FA;
  d1.accent = d1.primary = d1.surface_tint = 0x4A7AE8;
  d1.primary_container = 0x2A3A6C;
  for (kivo_palette_t* p : {&l1, &d1}) {
    p->radius_md = 18;
    p->radius_lg = 24;
    p->radius_sm = 10;
    p->style = 1;
  }
}

// An image name: a '.' that is not the first character, the text from the
// last '.' beginning with .png, .jpg or .jpeg in any case.
bool is_image_name(const char* v) {
  const char* dot = std::strrchr(v, '.');
  if (!dot || dot == v) return false;
  return strncasecmp(dot, ".png", 4) == 0 || strncasecmp(dot, ".jpg", 4) == 0 ||
         strncasecmp(dot, ".jpeg", 5) == 0;
}

// The defaults are set first, so an image name or an unknown value keeps them. The image test
// precedes the colour prefixes: "blue.png" is an image and does not select the blue pair. White
// changes the light surface only.
void bg_surfaces(const char* value, uint32_t* light, uint32_t* dark) {
  *light = 0xE8EAF0;
  *dark = 0x141824;
  const char* v = skip_blanks(value);
  if (is_image_name(v)) return;
  if (starts_with(v, "blue") || starts_with(v, "lightblue")) {
    *light = 0xE5EEFB;
    *dark = 0x0A1428;
  } else if (starts_with(v, "green") || starts_with(v, "lightgreen")) {
    *light = 0xE6F6E8;
    *dark = 0x0A2814;
  } else if (starts_with(v, "white")) {
    *light = 0xFFFFFF;
  }
}

void apply_background() {
  uint32_t light, dark;
  bg_surfaces(g_background, &light, &dark);
  for (int i = 0; i < 4; ++i) {
    // Odd entries are the dark palettes, in both styles.
    const uint32_t c = (i & 1) ? dark : light;
    g_theme[i].bg = c;
    g_theme[i].surface = c;
  }
}

// ---- loading -------------------------------------------------------------------

void load_settings() {
  char buf[64];
  g_manual = 1;
  g_mode = 1;
  g_dark_start = 0;
  g_dark_end = 0;
  if (get_setting_str("display.theme", buf, sizeof buf) == 0)
    g_manual = starts_with(skip_blanks(buf), "light") ? 0 : 1;
  // Only the exact word auto selects the schedule; any other value, or no key, falls back to the
  // choice read just before, so display.theme has to be read first.
  if (get_setting_str("display.theme_mode", buf, sizeof buf) == 0 && std::strcmp(buf, "auto") == 0)
    g_mode = 2;
  else
    g_mode = g_manual;
  int v;
  if (get_setting_int("display.theme_dark_start", &v) == 0) g_dark_start = v;
  if (get_setting_int("display.theme_dark_end", &v) == 0) g_dark_end = v;
  g_style = 0;
  if (get_setting_str("ui.style", buf, sizeof buf) == 0 && starts_with(skip_blanks(buf), "miui"))
    g_style = 1;
  // The buffer outlives a load, so a failed lookup must empty it or the previous background would
  // stay.
  if (get_setting_str("display.background", g_background, sizeof g_background) != 0)
    g_background[0] = '\0';
  // The palettes are rebuilt before the background is applied, because init_defaults overwrites bg
  // and surface.
  init_defaults();
  apply_background();
}

void ensure_loaded() {
  if (g_loaded) return;
  load_settings();
  g_loaded = 1;
}

// Turns mode 2 into 0 or 1 for the present minute; nothing is cached, so the answer changes as the
// clock passes an end of the schedule.
int resolve_mode(int mode) {
  if (mode != 2) return mode;
  const int d = status::theme_should_dark(now_min_of_day(), g_dark_start, g_dark_end);
  return d < 0 ? g_manual : d;
}

const kivo_palette_t* theme_current(int style, int dark) {
  if (style < 0) style = 0;
  if (style > 1) style = 1;
  return &g_theme[style * 2 + (dark ? 1 : 0)];
}

// Listeners receive the mode as stored, which may be 2, and the same call serves a change of
// style; a listener that needs colours has to ask kivo_theme_get.
void broadcast() {
  for (int i = 0; i < g_nlisteners; ++i)
    if (g_listeners[i]) g_listeners[i](g_mode);
}

}  // namespace

namespace kivo::status {

// Returns 1 dark, 0 light, -1 no schedule. The start belongs to the dark span, the end does not.
// With start > end the span crosses midnight: for 1320 to 420 (22:00 to 07:00), 1380 and 100 are
// dark, 420 is light.
int theme_should_dark(int now, int start, int end) {
  if (start == end) return -1;
  if (start < end) return (now >= start && now < end) ? 1 : 0;
  return (now >= start || now < end) ? 1 : 0;
}

void set_clock(int (*min_of_day)()) { g_min_of_day = min_of_day ? min_of_day : real_min_of_day; }

}  // namespace kivo::status

// ---- public functions -------------------------------------------------------------

extern "C" {

// The pointer refers to static storage and must not be freed. A later load rewrites the palette in
// place, and a change of mode or style needs a new call.
const kivo_palette_t* kivo_theme_get(void) {
  ensure_loaded();
  return theme_current(g_style, resolve_mode(g_mode) == 1);
}

int kivo_theme_get_mode(void) {
  ensure_loaded();
  return g_mode;
}

void kivo_theme_set_mode(int mode) {
  ensure_loaded();
  // The cast turns negative modes into large numbers, so one comparison rejects both sides of 0 to
  // 2. Setting the current mode again calls no listener.
  if ((unsigned)mode > 2u || mode == g_mode) return;
  g_mode = mode;
  broadcast();
}

// Only marks the settings as stale: the next call that needs them reads the file and replaces any
// mode or style set at run time. No listener is called.
void kivo_theme_reload(void) { g_loaded = 0; }

// Returns a copy from style 0 whatever style is current, with the configured background already
// applied. Mode 2 follows the schedule; anything but 1 and 2 gives light.
kivo_palette_t kivo_theme_defaults(int mode) {
  ensure_loaded();
  const int m = (mode == 1 || mode == 2) ? resolve_mode(mode) : 0;
  return m == 1 ? g_theme[1] : g_theme[0];
}

int kivo_ui_style(void) {
  ensure_loaded();
  return g_style;
}

void kivo_ui_set_style(int style) {
  ensure_loaded();
  if (style < 0) style = 0;
  if (style > 1) style = 1;
  if (style == g_style) return;
  g_style = style;
  broadcast();
}

void kivo_theme_add_listener(void (*fn)(int mode)) {
  // Null, a ninth listener and a duplicate are all ignored without notice to the caller.
  if (!fn || g_nlisteners >= kMaxListeners) return;
  for (int i = 0; i < g_nlisteners; ++i)
    if (g_listeners[i] == fn) return;
  g_listeners[g_nlisteners++] = fn;
}

void kivo_theme_remove_listener(void (*fn)(int mode)) {
  for (int i = 0; i < g_nlisteners; ++i) {
    if (g_listeners[i] == fn) {
      // The last listener fills the gap, which keeps the array packed but changes the calling
      // order.
      g_listeners[i] = g_listeners[g_nlisteners - 1];
      g_listeners[--g_nlisteners] = nullptr;
      return;
    }
  }
}

}  // extern "C"
