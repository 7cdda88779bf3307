// Font engine, fonts: loading a font pair (a PNG atlas of 8-bit coverage and
// its text index), the tier, the multi-font classes, and the surface
// geometry. A font keeps only the strikes of the tier in force, and only the
// atlas rows those strikes use. Loads replace fonts only once the new ones
// are complete, so a failed load or reload leaves the engine as it was.
// Calls: the SDK's image decoder (the top rows of the atlas), kivo_log.
// Reads: KIVO_FONT_TIER (the starting tier, as the SDK reads it) and the
// font files it is handed, opened without following links or blocking.
//
// Sections: State; Files.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kivo_font_internal.h"
#include "kivo_ui.h"

#include "services/internal.h"

namespace kivo::font {
namespace {

// ---- state ---------------------------------------------------------------------

font_set g_set;
surface g_fb;
int g_tier = 0;
// Why the last load failed, for callers that report it (static text, or
// the C library's message for errno).
const char* g_reason = "";
uint32_t g_generation = 0;

// ---- files ---------------------------------------------------------------------

struct fd_holder {
  int fd;
  ~fd_holder() {
    if (fd >= 0) close(fd);
  }
};

// Opens a regular file of at most max bytes; -1 when it is not one. Missing
// files are expected (the SDK tries several places) and logged only at debug
// level; anything else is a warning.
int open_file(const char* path, size_t max, size_t* len) {
  fd_holder f{open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
  if (f.fd < 0) {
    g_reason = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
    kivo_log(errno == ENOENT ? KIVO_LOG_DEBUG : KIVO_LOG_WARN, "font: cannot open %s: %s", path,
             g_reason);
    return -1;
  }
  struct stat st;
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    g_reason = S_ISDIR(st.st_mode)    ? "is a directory"
               : S_ISFIFO(st.st_mode) ? "is a FIFO"
                                      : "not a regular file";
    kivo_log(KIVO_LOG_WARN, "font: %s: not a regular file", path);
    return -1;
  }
  if ((uint64_t)st.st_size > max) {
    g_reason = "file too large";
    kivo_log(KIVO_LOG_WARN, "font: %s: larger than %zu bytes", path, max);
    return -1;
  }
  *len = (size_t)st.st_size;
  const int fd = f.fd;
  f.fd = -1;
  return fd;
}

// Reads a whole regular file of at most max bytes into a malloc'd buffer.
uint8_t* read_file(const char* path, size_t max, size_t* len) {
  size_t size = 0;
  fd_holder f{open_file(path, max, &size)};
  if (f.fd < 0) return nullptr;
  uint8_t* buf = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!buf) {
    g_reason = "out of memory";
    kivo_log(KIVO_LOG_WARN, "font: %s: out of memory", path);
    return nullptr;
  }
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(f.fd, buf + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (size_t)n;
  }
  if (got != size) {
    g_reason = "short read";
    kivo_log(KIVO_LOG_WARN, "font: %s: short read", path);
    std::free(buf);
    return nullptr;
  }
  *len = size;
  return buf;
}

char* copy_str(const char* s) {
  const size_t n = std::strlen(s) + 1;
  char* c = static_cast<char*>(std::malloc(n));
  if (c) std::memcpy(c, s, n);
  return c;
}

void free_font(font* f) {
  if (!f) return;
  ttf_close(f->tt);
  free_index(&f->ix);
  std::free(f->atlas);
  std::free(f->png);
  std::free(f->idx);
  std::free(f);
}

// The atlas rows [y0, y1) that the kept strikes use.
void used_rows(const font* f, int* y0, int* y1) {
  *y0 = f->ix.atlas_h;
  *y1 = 0;
  for (int i = 0; i < f->ix.nstrikes; ++i) {
    const strike& s = f->ix.strikes[i];
    for (int j = 0; j < s.count; ++j) {
      if (s.glyphs[j].h == 0) continue;
      if (s.glyphs[j].y < *y0) *y0 = s.glyphs[j].y;
      if (s.glyphs[j].y + s.glyphs[j].h > *y1) *y1 = s.glyphs[j].y + s.glyphs[j].h;
    }
  }
  if (*y1 <= *y0) *y0 = *y1 = 0;
}

// Decodes only the atlas rows that the kept strikes use, moving the glyphs'
// rectangles with them. The rows below the last one used are never
// inflated, and those above the first are dropped as soon as they are
// decoded, so a load needs little more than what it keeps.
bool load_atlas(font* f, const char* png) {
  size_t len = 0;
  fd_holder file{open_file(png, kMaxAtlasBytes, &len)};
  if (file.fd < 0) return false;
  int y0 = 0, y1 = 0;
  used_rows(f, &y0, &y1);
  const size_t w = (size_t)f->ix.atlas_w, rows = (size_t)(y1 - y0);
  const char* why = "";
  uint8_t* px = kivo::services::decode_grey_rows(file.fd, f->ix.atlas_w, f->ix.atlas_h, y1,
                                                 kMaxAtlasPixels, &why);
  if (!px) {
    g_reason = why;
    kivo_log(KIVO_LOG_WARN, "font: %s: %s", png, why);
    return false;
  }
  if (y0 > 0) {
    std::memmove(px, px + (size_t)y0 * w, rows * w);
    uint8_t* kept = static_cast<uint8_t*>(std::realloc(px, rows ? rows * w : 1));
    if (!kept) {
      g_reason = "out of memory";
      kivo_log(KIVO_LOG_WARN, "font: %s: out of memory", png);
      std::free(px);
      return false;
    }
    px = kept;
  }
  for (int i = 0; i < f->ix.nstrikes; ++i) {
    strike& s = f->ix.strikes[i];
    for (int j = 0; j < s.count; ++j)
      if (s.glyphs[j].h) s.glyphs[j].y = (uint16_t)(s.glyphs[j].y - y0);
  }
  f->atlas = px;
  f->atlas_w = (int)w;
  f->atlas_h = (int)rows;
  return true;
}

// Loads the pair at tier; null (with the reason logged) on any fault.
font* load_font(const char* png, const char* idx, int tier) {
  g_reason = "no path";
  if (!png || !idx || !png[0] || !idx[0]) return nullptr;
  g_reason = "out of memory";
  font* f = static_cast<font*>(std::calloc(1, sizeof(font)));
  if (f) {
    f->png = copy_str(png);
    f->idx = copy_str(idx);
  }
  if (!f || !f->png || !f->idx) {
    kivo_log(KIVO_LOG_WARN, "font: %s: out of memory", idx);
    free_font(f);
    return nullptr;
  }

  size_t len = 0;
  uint8_t* text = read_file(idx, kMaxIndexBytes, &len);
  if (!text) {
    free_font(f);
    return nullptr;
  }
  parse_error err;
  const int r = parse_index(reinterpret_cast<const char*>(text), len, tier, &f->ix, &err);
  std::free(text);
  if (r != 0) {
    g_reason = err.reason;
    if (err.line > 0)
      kivo_log(KIVO_LOG_WARN, "font: %s:%d: %s", idx, err.line, err.reason);
    else
      kivo_log(KIVO_LOG_WARN, "font: %s: %s (tier %d)", idx, err.reason, tier);
    free_font(f);
    return nullptr;
  }
  if (!load_atlas(f, png)) {
    free_font(f);
    return nullptr;
  }
  return f;
}

void drop_class_fonts() {
  for (int i = 1; i < g_set.nfonts; ++i) {
    free_font(g_set.fonts[i]);
    g_set.fonts[i] = nullptr;
  }
  g_set.nfonts = g_set.fonts[0] ? 1 : 0;
  for (int& c : g_set.cls) c = 0;
}

void drop_all() {
  drop_class_fonts();
  free_font(g_set.fonts[0]);
  g_set.fonts[0] = nullptr;
  g_set.nfonts = 0;
}

void drop_fallbacks() {
  for (int i = 0; i < g_set.nfallbacks; ++i) {
    ttf_close(g_set.fallbacks[i]);
    g_set.fallbacks[i] = nullptr;
  }
  g_set.nfallbacks = 0;
}

bool ends_with(const char* s, const char* tail) {
  const size_t n = std::strlen(s), m = std::strlen(tail);
  return n >= m && std::strcmp(s + n - m, tail) == 0;
}

// A font from one file: an atlas index (its PNG beside it, same name) or a
// TrueType face. Null with g_reason set on any fault.
font* open_font(const char* path) {
  g_reason = "no path";
  if (!path || !path[0]) return nullptr;
  if (ends_with(path, ".idx")) {
    const size_t n = std::strlen(path);
    char* png = static_cast<char*>(std::malloc(n + 1));
    if (!png) {
      g_reason = "out of memory";
      return nullptr;
    }
    std::memcpy(png, path, n - 3);
    std::memcpy(png + n - 3, "png", 4);
    font* f = load_font(png, path, g_tier);
    std::free(png);
    return f;
  }
  const char* why = nullptr;
  ttf* t = ttf_open(path, &why);
  if (!t) {
    g_reason = why;
    return nullptr;
  }
  font* f = static_cast<font*>(std::calloc(1, sizeof(font)));
  char* name = copy_str(path);
  if (!f || !name) {
    std::free(f);
    std::free(name);
    ttf_close(t);
    g_reason = "out of memory";
    return nullptr;
  }
  f->tt = t;
  f->idx = name;
  return f;
}

bool same_source(const font* f, const char* path) {
  return f && path && f->idx && std::strcmp(f->idx, path) == 0;
}

int clamp_tier(int t) { return t < 0 ? 0 : t > kMaxTier ? kMaxTier : t; }

// The tier a load starts from, read as the SDK reads it: KIVO_FONT_TIER when
// set and non-empty, else the tier in force (which survives an unload).
int start_tier() {
  const char* t = std::getenv("KIVO_FONT_TIER");
  if (t && t[0]) g_tier = clamp_tier(kivo_parse_int(t, 0));
  return g_tier;
}

bool same_pair(const font* f, const char* png, const char* idx) {
  return f && f->png && png && idx && std::strcmp(f->png, png) == 0 && std::strcmp(f->idx, idx) == 0;
}

}  // namespace

const font_set& loaded() { return g_set; }
int tier() { return g_tier; }
uint32_t fonts_generation() { return g_generation; }
const surface& target() { return g_fb; }

}  // namespace kivo::font

using namespace kivo::font;

extern "C" {

void kivo_font_set_fb(int width, int height, int pitch) {
  // A geometry the 16 bpp rows cannot hold disables drawing.
  if (width <= 0 || height <= 0 || pitch < 0 || (int64_t)pitch < 2 * (int64_t)width) {
    g_fb = {0, 0, 0, 0, 0, 0, 0};
    return;
  }
  g_fb = {width, height, pitch, 0, 0, width, height};
}

void kivo_font_set_clip(int x0, int y0, int x1, int y1) {
  g_fb.cx0 = std::clamp(x0, 0, g_fb.w);
  g_fb.cy0 = std::clamp(y0, 0, g_fb.h);
  g_fb.cx1 = std::clamp(x1, g_fb.cx0, g_fb.w);
  g_fb.cy1 = std::clamp(y1, g_fb.cy0, g_fb.h);
}

int kivo_font_open(int cls, const char* path, const char** reason) {
  ++g_generation;
  const char* dummy;
  if (!reason) reason = &dummy;
  *reason = nullptr;
  if (cls < -1 || cls > 5) {
    *reason = "no such character class";
    return -1;
  }
  if (cls >= 0) {
    // The same file already in use for another class is shared.
    for (int i = 0; i < g_set.nfonts; ++i)
      if (same_source(g_set.fonts[i], path)) {
        g_set.cls[cls] = i;
        return 0;
      }
    if (g_set.nfonts == kKeepFonts) {
      *reason = "four fonts are in use already";
      return -1;
    }
  }
  font* f = open_font(path);
  if (!f) {
    *reason = g_reason;
    return -1;
  }
  if (cls < 0) {
    free_font(g_set.fonts[0]);
    g_set.fonts[0] = f;
    if (g_set.nfonts == 0) g_set.nfonts = 1;
    return 0;
  }
  if (g_set.nfonts == 0) g_set.nfonts = 1;  // no main font: slot 0 stays empty
  g_set.fonts[g_set.nfonts] = f;
  g_set.cls[cls] = g_set.nfonts++;
  return 0;
}

int kivo_font_add_fallback(const char* path, const char** reason) {
  ++g_generation;
  const char* dummy;
  if (!reason) reason = &dummy;
  if (g_set.nfallbacks == kMaxFallbacks) {
    *reason = "four fallback fonts are in use already";
    return -1;
  }
  ttf* t = ttf_open(path, reason);
  if (!t) return -1;
  g_set.fallbacks[g_set.nfallbacks++] = t;
  return 0;
}

size_t kivo_font_cache_limit(size_t bytes) { return cache_set_limit(bytes); }

int kivo_font_load(const char* png, const char* idx) {
  ++g_generation;
  font* f = load_font(png, idx, start_tier());
  if (!f) return -1;
  drop_all();
  g_set.fonts[0] = f;
  g_set.nfonts = 1;
  return 0;
}

int kivo_font_reload_tier(int tier, const char* png, const char* idx) {
  ++g_generation;
  if (tier < 0 || tier > kMaxTier) return -1;
  // No pair: the fonts in use, at the new tier (TrueType faces scale).
  const bool keep_main = !png && !idx;
  font* main = nullptr;
  if (keep_main) {
    const font* old = g_set.fonts[0];
    if (old && !old->tt && !(main = load_font(old->png, old->idx, tier))) return -1;
    if (old && old->tt) main = g_set.fonts[0];
  } else if (!(main = load_font(png, idx, tier))) {
    return -1;
  }
  // Class fonts follow the tier; one without it gives its classes to the
  // main font rather than mixing sizes of two tiers.
  font_set next{};
  next.fonts[0] = main;
  next.nfonts = 1;
  int moved[kKeepFonts] = {0};
  for (int i = 1; i < g_set.nfonts; ++i) {
    font* f = g_set.fonts[i]->tt ? g_set.fonts[i]
                                 : load_font(g_set.fonts[i]->png, g_set.fonts[i]->idx, tier);
    if (!f) {
      kivo_log(KIVO_LOG_WARN, "font: %s has no tier %d; its characters use the main font",
               g_set.fonts[i]->idx, tier);
      continue;
    }
    moved[i] = next.nfonts;
    next.fonts[next.nfonts++] = f;
  }
  for (int c = 0; c < 6; ++c) next.cls[c] = moved[g_set.cls[c]];
  // TrueType fonts moved over are not freed with the old set.
  for (int i = 0; i < g_set.nfonts; ++i)
    for (int j = 0; j < next.nfonts; ++j)
      if (g_set.fonts[i] == next.fonts[j]) g_set.fonts[i] = nullptr;
  drop_all();
  for (int i = 0; i < g_set.nfallbacks; ++i) next.fallbacks[i] = g_set.fallbacks[i];
  next.nfallbacks = g_set.nfallbacks;
  g_set = next;
  g_tier = tier;
  return 0;
}

void kivo_font_unload(void) {
  ++g_generation;
  drop_all();
  drop_fallbacks();
  cache_clear();
  missing_report();
}

// png and idx (the environment's main pair) are not needed: a class is
// matched against the pair the main font was really loaded from.
int kivo_font_config_multifont(int enabled, const char* /*png*/, const char* /*idx*/,
                               const kivo_font_class_t* classes, int* count, int* capped) {
  ++g_generation;
  int dummy_count = 0, dummy_capped = 0;
  if (!count) count = &dummy_count;
  if (!capped) capped = &dummy_capped;
  *count = 0;
  *capped = 0;
  font* main = g_set.fonts[0];
  if (!main && g_set.nfonts == 0 && g_set.nfallbacks == 0) return -1;
  drop_class_fonts();
  if (g_set.nfonts == 0) g_set.nfonts = 1;  // no main font: slot 0 stays empty
  *count = 1;
  if (!enabled || !classes) return 0;

  for (int c = 0; c < 6; ++c) {
    const char* cp = classes[c].png;
    const char* ci = classes[c].idx;
    if (!cp || !ci || !cp[0] || !ci[0]) continue;
    // The main pair, named again for a class, is the main font.
    if (same_pair(main, cp, ci)) continue;
    int at = -1;
    for (int i = 1; i < g_set.nfonts; ++i)
      if (same_pair(g_set.fonts[i], cp, ci)) at = i;
    if (at < 0) {
      if (g_set.nfonts == kKeepFonts) {
        *capped = 1;
        continue;
      }
      font* f = load_font(cp, ci, g_tier);
      if (!f) {
        drop_class_fonts();
        *count = 0;
        *capped = 0;
        return -1;
      }
      at = g_set.nfonts;
      g_set.fonts[g_set.nfonts++] = f;
    }
    g_set.cls[c] = at;
  }
  *count = g_set.nfonts;
  return 0;
}

}  // extern "C"
