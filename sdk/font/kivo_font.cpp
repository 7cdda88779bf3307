// Font engine, fonts: loading a font pair (a PNG atlas of 8-bit coverage and
// its text index), the tier, the multi-font classes, and the surface
// geometry. A font keeps only the strikes of the tier in force, and only the
// atlas rows those strikes use. Loads replace fonts only once the new ones
// are complete, so a failed load or reload leaves the engine as it was.
// Calls: stb_image (PNG decoding), kivo_log.
// Reads: KIVO_FONT_TIER (the starting tier, as the SDK reads it) and the
// font files it is handed, opened without following links or blocking.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "kivo_font_internal.h"
#include "kivo_ui.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
// The decoder's own code: its unused functions and GCC's false alarms stay quiet.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace kivo::font {
namespace {

// ---- state ---------------------------------------------------------------------

font_set g_set;
surface g_fb;
int g_tier = 0;

// ---- files ---------------------------------------------------------------------

struct fd_holder {
  int fd;
  ~fd_holder() {
    if (fd >= 0) close(fd);
  }
};

// Reads a whole regular file of at most max bytes into a malloc'd buffer.
// Missing files are expected (the SDK tries several places) and logged only
// at debug level; anything else is a warning.
uint8_t* read_file(const char* path, size_t max, size_t* len) {
  fd_holder f{open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
  if (f.fd < 0) {
    kivo_log(errno == ENOENT ? KIVO_LOG_DEBUG : KIVO_LOG_WARN, "font: cannot open %s: %s", path,
             std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    kivo_log(KIVO_LOG_WARN, "font: %s: not a regular file", path);
    return nullptr;
  }
  if ((uint64_t)st.st_size > max) {
    kivo_log(KIVO_LOG_WARN, "font: %s: larger than %zu bytes", path, max);
    return nullptr;
  }
  const size_t size = (size_t)st.st_size;
  uint8_t* buf = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!buf) {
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
  free_index(&f->ix);
  std::free(f->atlas);
  std::free(f->png);
  std::free(f->idx);
  std::free(f);
}

// Keeps only the atlas rows that the kept strikes use, moving the glyphs'
// rectangles with them. Takes ownership of px.
bool crop_atlas(font* f, uint8_t* px) {
  int y0 = f->ix.atlas_h, y1 = 0;
  for (int i = 0; i < f->ix.nstrikes; ++i) {
    const strike& s = f->ix.strikes[i];
    for (int j = 0; j < s.count; ++j) {
      if (s.glyphs[j].h == 0) continue;
      if (s.glyphs[j].y < y0) y0 = s.glyphs[j].y;
      if (s.glyphs[j].y + s.glyphs[j].h > y1) y1 = s.glyphs[j].y + s.glyphs[j].h;
    }
  }
  if (y1 <= y0) y0 = y1 = 0;
  const size_t w = (size_t)f->ix.atlas_w, rows = (size_t)(y1 - y0);
  uint8_t* kept = static_cast<uint8_t*>(std::malloc(rows ? rows * w : 1));
  if (!kept) {
    stbi_image_free(px);
    return false;
  }
  if (rows) std::memcpy(kept, px + (size_t)y0 * w, rows * w);
  stbi_image_free(px);
  for (int i = 0; i < f->ix.nstrikes; ++i) {
    strike& s = f->ix.strikes[i];
    for (int j = 0; j < s.count; ++j)
      if (s.glyphs[j].h) s.glyphs[j].y = (uint16_t)(s.glyphs[j].y - y0);
  }
  f->atlas = kept;
  f->atlas_w = (int)w;
  f->atlas_h = (int)rows;
  return true;
}

// Loads the pair at tier; null (with the reason logged) on any fault.
font* load_font(const char* png, const char* idx, int tier) {
  if (!png || !idx || !png[0] || !idx[0]) return nullptr;
  font* f = static_cast<font*>(std::calloc(1, sizeof(font)));
  if (!f) return nullptr;
  f->png = copy_str(png);
  f->idx = copy_str(idx);
  if (!f->png || !f->idx) {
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
    if (err.line > 0) kivo_log(KIVO_LOG_WARN, "font: %s:%d: %s", idx, err.line, err.reason);
    else kivo_log(KIVO_LOG_WARN, "font: %s: %s (tier %d)", idx, err.reason, tier);
    free_font(f);
    return nullptr;
  }

  uint8_t* data = read_file(png, kMaxAtlasBytes, &len);
  if (!data) {
    free_font(f);
    return nullptr;
  }
  // Size first, so that an atlas that does not match (or would decode to
  // something huge) is refused before any pixel is allocated.
  int w = 0, h = 0, n = 0;
  if (len > (size_t)INT32_MAX || !stbi_info_from_memory(data, (int)len, &w, &h, &n)) {
    kivo_log(KIVO_LOG_WARN, "font: %s: not a PNG image", png);
    std::free(data);
    free_font(f);
    return nullptr;
  }
  if (w != f->ix.atlas_w || h != f->ix.atlas_h) {
    kivo_log(KIVO_LOG_WARN, "font: %s: atlas is %dx%d, the index says %dx%d", png, w, h,
             f->ix.atlas_w, f->ix.atlas_h);
    std::free(data);
    free_font(f);
    return nullptr;
  }
  uint8_t* px = stbi_load_from_memory(data, (int)len, &w, &h, &n, 1);
  std::free(data);
  if (!px || w != f->ix.atlas_w || h != f->ix.atlas_h) {
    kivo_log(KIVO_LOG_WARN, "font: %s: cannot decode the atlas (%s)", png,
             px ? "size changed" : stbi_failure_reason());
    if (px) stbi_image_free(px);
    free_font(f);
    return nullptr;
  }
  if (!crop_atlas(f, px)) {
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

int clamp_tier(int t) { return t < 0 ? 0 : t > kMaxTier ? kMaxTier : t; }

// The tier a load starts from, read as the SDK reads it: KIVO_FONT_TIER when
// set and non-empty, else the tier in force (which survives an unload).
int start_tier() {
  const char* t = std::getenv("KIVO_FONT_TIER");
  if (t && t[0]) g_tier = clamp_tier(std::atoi(t));
  return g_tier;
}

bool same_pair(const font* f, const char* png, const char* idx) {
  return f && png && idx && std::strcmp(f->png, png) == 0 && std::strcmp(f->idx, idx) == 0;
}

} // namespace

const font_set& loaded() { return g_set; }
const surface& target() { return g_fb; }

} // namespace kivo::font

using namespace kivo::font;

extern "C" {

void kivo_font_set_fb(int width, int height, int pitch) {
  // A geometry the 16 bpp rows cannot hold disables drawing.
  if (width <= 0 || height <= 0 || pitch < 0 || (int64_t)pitch < 2 * (int64_t)width) {
    g_fb = {0, 0, 0};
    return;
  }
  g_fb = {width, height, pitch};
}

int kivo_font_load(const char* png, const char* idx) {
  font* f = load_font(png, idx, start_tier());
  if (!f) return -1;
  drop_all();
  g_set.fonts[0] = f;
  g_set.nfonts = 1;
  return 0;
}

int kivo_font_reload_tier(int tier, const char* png, const char* idx) {
  if (tier < 0 || tier > kMaxTier) return -1;
  font* main = load_font(png, idx, tier);
  if (!main) return -1;
  // Class fonts follow the tier; one without it gives its classes to the
  // main font rather than mixing sizes of two tiers.
  font_set next{};
  next.fonts[0] = main;
  next.nfonts = 1;
  int moved[kKeepFonts] = {0};
  for (int i = 1; i < g_set.nfonts; ++i) {
    font* f = load_font(g_set.fonts[i]->png, g_set.fonts[i]->idx, tier);
    if (!f) {
      kivo_log(KIVO_LOG_WARN, "font: %s has no tier %d; its characters use the main font",
               g_set.fonts[i]->idx, tier);
      continue;
    }
    moved[i] = next.nfonts;
    next.fonts[next.nfonts++] = f;
  }
  for (int c = 0; c < 6; ++c) next.cls[c] = moved[g_set.cls[c]];
  drop_all();
  g_set = next;
  g_tier = tier;
  return 0;
}

void kivo_font_unload(void) { drop_all(); }

// png and idx (the environment's main pair) are not needed: a class is
// matched against the pair the main font was really loaded from.
int kivo_font_config_multifont(int enabled, const char* /*png*/, const char* /*idx*/,
                               const kivo_font_class_t* classes, int* count, int* capped) {
  int dummy_count = 0, dummy_capped = 0;
  if (!count) count = &dummy_count;
  if (!capped) capped = &dummy_capped;
  *count = 0;
  *capped = 0;
  font* main = g_set.fonts[0];
  if (!main) return -1;
  drop_class_fonts();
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

} // extern "C"
