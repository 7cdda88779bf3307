// Font engine, text: measuring and drawing UTF-8 strings into 16 and 32 bpp
// surfaces. Each character is taken from the font of its class, else from
// the main font, else from the TrueType fallbacks; an atlas is used at the
// sizes it holds, TrueType faces at any size, and an atlas's nearest size
// only when nothing else has the character. A character no font has draws
// the missing-glyph box (and is logged, the first 32 distinct ones by name),
// an invalid byte sequence draws U+FFFD (or the box). Pairs of glyphs from
// one TrueType face are kerned. Coverage is blended with the text colour a
// glyph row at a time, clipped to the surface's clip and to the text's own
// box (width x line height), which is the rectangle the SDK marks dirty.
// Calls: the TrueType faces and glyph cache, kivo_log.
//
// Sections: Missing characters; Pixels.
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kivo_font_internal.h"
#include "kivo_ui.h"

namespace kivo::font {
namespace {

// One font as a call sees it.
struct source {
  const font* f;          // null for a fallback or an empty main slot
  const strike* exact;    // atlas: its strike of exactly the size asked, else null
  const strike* nearest;  // atlas: its nearest strike
  ttf* tt;                // TrueType
};

// Everything a call needs, resolved once: each font's strike or face, the
// common baseline and line height, the TrueType pixel size.
struct run {
  source src[kKeepFonts + kMaxFallbacks];
  int nfonts, nsrc;  // src[0, nfonts) are the set's fonts, then the fallbacks
  int cls[6];
  int px;
  int ascent, line;
  int box_adv, box_h;  // the missing-glyph box
};

// The strike nearest to size (the smaller one on a tie).
const strike* pick(const font& f, int size) {
  const strike* best = nullptr;
  long best_d = LONG_MAX;
  for (int i = 0; i < f.ix.nstrikes; ++i) {
    const strike& s = f.ix.strikes[i];
    const long d = s.size > size ? (long)s.size - size : (long)size - s.size;
    if (d < best_d || (d == best_d && s.size < best->size)) {
      best = &s;
      best_d = d;
    }
  }
  return best;
}

void widen(run* r, int* descent, int ascent, int desc) {
  if (ascent > r->ascent) r->ascent = ascent;
  if (desc > *descent) *descent = desc;
}

void set_box(run* r, int px) {
  r->box_adv = px * 6 / 10 > 3 ? px * 6 / 10 : 3;
  r->box_h = px * 7 / 10 > 3 ? px * 7 / 10 : 3;
}

bool setup(int size, run* r) {
  const font_set& set = loaded();
  const int clamped = size < kMinSize ? kMinSize : size > kMaxSize ? kMaxSize : size;
  r->px = (clamped * kTierPercent[tier()] + 50) / 100;
  r->nfonts = set.nfonts;
  r->nsrc = 0;
  bool any_tt = false, any = false;
  for (int i = 0; i < set.nfonts; ++i) {
    const font* f = set.fonts[i];
    source& s = r->src[r->nsrc++];
    s = {f, nullptr, nullptr, nullptr};
    if (!f) continue;
    any = true;
    if (f->tt) {
      s.tt = f->tt;
      any_tt = true;
    } else {
      s.nearest = pick(*f, size);
      if (s.nearest && s.nearest->size == size) s.exact = s.nearest;
    }
  }
  for (int i = 0; i < set.nfallbacks; ++i) {
    r->src[r->nsrc++] = {nullptr, nullptr, nullptr, set.fallbacks[i]};
    any = any_tt = true;
  }
  if (!any) return false;
  for (int c = 0; c < 6; ++c) r->cls[c] = set.cls[c];

  // The line: an atlas's own where it decides the size (it was measured
  // over all its glyphs), else the faces' at the pixel size.
  r->ascent = 0;
  int descent = 0;
  const source& main = r->src[0];
  const bool atlas_main = main.f && !main.tt;
  if (!any_tt || (atlas_main && main.exact)) {
    for (int i = 0; i < r->nfonts; ++i) {
      const strike* s = any_tt ? r->src[i].exact : r->src[i].nearest;
      if (s) widen(r, &descent, s->ascent, s->line - s->ascent);
    }
    const strike* ms = atlas_main ? (any_tt ? main.exact : main.nearest) : nullptr;
    for (int i = 0; !ms && i < r->nfonts; ++i) ms = r->src[i].nearest;
    set_box(r, ms ? ms->size : r->px);
  } else {
    for (int i = 0; i < r->nsrc; ++i) {
      const source& s = r->src[i];
      if (s.tt) {
        int a, d;
        ttf_metrics(s.tt, r->px, &a, &d);
        widen(r, &descent, a, d);
      } else if (s.exact) {
        widen(r, &descent, s.exact->ascent, s.exact->line - s.exact->ascent);
      }
    }
    set_box(r, r->px);
  }
  r->line = r->ascent + descent;
  return true;
}

// The last setups, one a size: a text resolves its fonts and line once per
// size and change of fonts, not once per string.
struct run_slot {
  int size;
  uint32_t generation;
  int tier;
  bool valid;
  run r;
};
constexpr int kRunSlots = 4;
run_slot g_runs[kRunSlots];
int g_run_next = 0;

const run* setup_cached(int size) {
  const uint32_t gen = fonts_generation();
  const int t = tier();
  for (run_slot& s : g_runs)
    if (s.valid && s.size == size && s.generation == gen && s.tier == t) return &s.r;
  run_slot& s = g_runs[g_run_next];
  g_run_next = (g_run_next + 1) % kRunSlots;
  s.valid = setup(size, &s.r);
  s.size = size;
  s.generation = gen;
  s.tier = t;
  return s.valid ? &s.r : nullptr;
}

// A resolved character: its coverage (stride bytes a row) and placement, or
// box set for the missing-glyph box.
struct hit {
  const uint8_t* bits;
  int stride, w, h, left, top, adv;
  bool padded;  // rows end in zero coverage up to a multiple of 8 (TrueType)
  uint32_t gi;
  ttf* tt;  // the face it came from, for kerning
  bool box;
};

// Pass 0 takes exact atlas strikes and TrueType faces, pass 1 the nearest
// strikes of atlases that lack the size.
bool try_source(const run& r, int i, uint32_t cp, int pass, hit* h) {
  const source& s = r.src[i];
  if (s.tt) {
    if (pass != 0) return false;
    const cached_glyph* g = ttf_glyph(s.tt, cp, r.px);
    if (!g) return false;
    *h = {g->bits, g->stride, g->w, g->h, g->left, g->top, g->adv, true, g->gi, s.tt, false};
    return true;
  }
  if (!s.f) return false;
  const strike* st = pass == 0 ? s.exact : (s.exact ? nullptr : s.nearest);
  if (!st) return false;
  const glyph* g = find_glyph(*st, cp);
  if (!g) return false;
  *h = {s.f->atlas + (size_t)g->y * (size_t)s.f->atlas_w + g->x,
        s.f->atlas_w,
        g->w,
        g->h,
        g->left,
        g->top,
        g->adv,
        false,
        0,
        nullptr,
        false};
  return true;
}

hit resolve(const run& r, uint32_t cp, bool invalid) {
  if (invalid) cp = kReplacement;
  const int c = r.cls[char_class(cp)];
  hit h;
  for (int pass = 0; pass < 2; ++pass) {
    if (c != 0 && c < r.nfonts && try_source(r, c, cp, pass, &h)) return h;
    if (r.nfonts > 0 && try_source(r, 0, cp, pass, &h)) return h;
    for (int i = r.nfonts; i < r.nsrc; ++i)
      if (try_source(r, i, cp, pass, &h)) return h;
  }
  return {nullptr, 0, 0, 0, 0, 0, r.box_adv, false, 0, nullptr, true};
}

// Decodes the next character, telling a decoding fault from a genuine
// U+FFFD in the text.
uint32_t next_char(const unsigned char** p, bool* invalid) {
  const unsigned char* start = *p;
  const uint32_t cp = utf8_next(p);
  *invalid = cp == kReplacement && !(start[0] == 0xEF && start[1] == 0xBF && start[2] == 0xBD);
  return cp;
}

// The kerning before h, after the glyph prev drawn from face prev_tt.
int kern(const run& r, const hit& h, ttf* prev_tt, uint32_t prev_gi) {
  return h.tt && h.tt == prev_tt ? ttf_kern(h.tt, prev_gi, h.gi, r.px) : 0;
}

// A character as measured, for drawing without resolving it again.
struct placed {
  hit h;
  int kern;  // before it
  uint32_t cp;
  bool invalid;
};
constexpr int kPlaced = 128;

// The width of text; the first cap characters resolved go to out (*n of
// them, or cap + 1 when there were more).
int64_t measure(const run& r, const char* text, placed* out = nullptr, int cap = 0, int* n = nullptr) {
  int64_t w = 0;
  ttf* prev_tt = nullptr;
  uint32_t prev_gi = 0;
  int count = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    bool invalid;
    const uint32_t cp = next_char(&p, &invalid);
    const hit h = resolve(r, cp, invalid);
    const int k = kern(r, h, prev_tt, prev_gi);
    if (count < cap) out[count] = {h, k, cp, invalid};
    if (count <= cap) ++count;
    w += k + h.adv;
    prev_tt = h.tt;
    prev_gi = h.gi;
  }
  if (n) *n = count;
  return w;
}

// The last width measured, for the SDK's measuring of what it just drew.
struct memo {
  const char* text;
  size_t len;
  uint64_t hash;
  int size;
  uint32_t generation;
  int tier;
  int64_t width;
  bool valid;
} g_memo;

uint64_t text_hash(const char* text, size_t* len) {
  uint64_t h = 1469598103934665603ull;
  const char* p = text;
  for (; *p; ++p) h = (h ^ (unsigned char)*p) * 1099511628211ull;
  *len = (size_t)(p - text);
  return h;
}

void remember(const char* text, int size, int64_t w) {
  g_memo.text = text;
  g_memo.hash = text_hash(text, &g_memo.len);
  g_memo.size = size;
  g_memo.generation = fonts_generation();
  g_memo.tier = tier();
  g_memo.width = w;
  g_memo.valid = true;
}

bool recall(const char* text, int size, int64_t* w) {
  if (!g_memo.valid || g_memo.text != text || g_memo.size != size ||
      g_memo.generation != fonts_generation() || g_memo.tier != tier())
    return false;
  size_t len;
  if (text_hash(text, &len) != g_memo.hash || len != g_memo.len) return false;
  *w = g_memo.width;
  return true;
}

// ---- laid-out strings ----------------------------------------------------------------
//
// The strings drawn or measured last, laid out: each glyph's coverage and
// its pen position from the string's start. A page draws the same strings
// frame after frame, and a clipped redraw draws the same string again for a
// small part of it; with the layout kept, neither resolves a character, and
// a clipped draw visits only the glyphs that reach into the clip. A layout
// is valid while the fonts, the tier and the TrueType cache's glyphs (none
// evicted) are those it was made with.

constexpr size_t kLaidText = 48;             // bytes of a string kept, its NUL included
constexpr int kLaidGlyphs = (int)kLaidText;  // every string short enough fits
constexpr int kLaidSlots = 512;              // direct-mapped by a hash of the bytes
constexpr uint64_t kLaidPool = 4096;         // glyphs of all the layouts, in a ring (96 KiB)

struct laid_glyph {
  union {
    const uint8_t* bits;  // coverage, stride bytes a row
    uint32_t cp;          // box: the character no font has (0: an invalid sequence)
  };
  int16_t pen;    // the pen of the glyph, kerning applied
  int16_t reach;  // the leftmost pixel this glyph or any after it can touch
  int16_t left, top;
  uint16_t w, h, stride;
  int8_t kern;  // before it: the pen without it is where drawing stops past the text's end
  uint8_t flags;
};
constexpr uint8_t kLaidPadded = 1, kLaidBox = 2;

struct laid_string {
  uint64_t hash;
  size_t len;
  int size;
  uint32_t generation, evictions;
  int tier;
  int n;
  int64_t width;
  bool valid;
  uint64_t start;  // where its glyphs begin in the ring, counted from the first ever laid
  char text[kLaidText];
};
laid_string g_laid[kLaidSlots];
laid_glyph g_laid_pool[kLaidPool];
uint64_t g_laid_head = 0;  // glyphs laid in the ring so far

const laid_glyph* glyphs_of(const laid_string& l) { return g_laid_pool + l.start % kLaidPool; }

// Whether l still holds: the fonts, and its glyphs in the ring (not yet
// come round to).
bool laid_live(const laid_string& l) {
  return l.valid && l.generation == fonts_generation() && l.tier == tier() &&
         l.evictions == cache_evictions() && g_laid_head - l.start <= kLaidPool;
}
bool laid_current(const laid_string& l, int size) { return l.size == size && laid_live(l); }

// A hash of n bytes taken eight at a time: it only picks the slot, the
// bytes themselves are compared.
uint64_t bytes_hash(const char* t, size_t n) {
  uint64_t h = n * 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, t + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (i < n) {
    uint64_t w = 0;
    std::memcpy(&w, t + i, n - i);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h;
}

// The two slots a hash may use.
laid_string* laid_pair(uint64_t hash) { return &g_laid[hash % kLaidSlots & ~(uint64_t)1]; }

// The slot to lay a new string in: one not in use, else the older.
laid_string& laid_slot(uint64_t hash) {
  laid_string* p = laid_pair(hash);
  if (!laid_live(p[0])) return p[0];
  if (!laid_live(p[1])) return p[1];
  return p[0].start < p[1].start ? p[0] : p[1];
}

// The layout of text (len bytes, hash h) at size, or null.
const laid_string* find_laid(const char* text, size_t len, uint64_t h, int size) {
  const laid_string* p = laid_pair(h);
  for (int i = 0; i < 2; ++i) {
    const laid_string& l = p[i];
    if (l.hash == h && l.len == len && laid_current(l, size) && std::memcmp(l.text, text, len) == 0)
      return &l;
  }
  return nullptr;
}

bool fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Keeps the layout of text from what measure found (n characters, all of
// them, with no glyph evicted since they were found); null when it does not
// fit a slot.
const laid_string* lay(const char* text, size_t len, uint64_t h, int size, const placed* at, int n,
                       int64_t width, uint32_t evictions) {
  if (len >= kLaidText || n > kLaidGlyphs || !fits16(width) || cache_evictions() != evictions)
    return nullptr;
  laid_string& l = laid_slot(h);
  l.valid = false;
  uint64_t start = g_laid_head;
  if (start % kLaidPool + (uint64_t)n > kLaidPool)
    start += kLaidPool - start % kLaidPool;  // no wrapping inside
  g_laid_head = start + (uint64_t)n;
  laid_glyph* gs = g_laid_pool + start % kLaidPool;
  int64_t pen = 0;
  for (int i = 0; i < n; ++i) {
    const placed& a = at[i];
    laid_glyph& g = gs[i];
    pen += a.kern;
    if (!fits16(pen) || a.kern < INT8_MIN || a.kern > INT8_MAX) return nullptr;
    g.pen = (int16_t)pen;
    g.kern = (int8_t)a.kern;
    g.flags = (uint8_t)((a.h.padded ? kLaidPadded : 0) | (a.h.box ? kLaidBox : 0));
    if (a.h.box)
      g.cp = a.invalid ? 0 : a.cp;
    else
      g.bits = a.h.bits;
    g.left = (int16_t)a.h.left;
    g.top = (int16_t)a.h.top;
    g.w = (uint16_t)a.h.w;
    g.h = (uint16_t)a.h.h;
    g.stride = (uint16_t)a.h.stride;
    pen += a.h.adv;
  }
  // Right to left, the leftmost pixel from each glyph on (a box starts at its pen).
  int64_t reach = INT16_MAX;
  for (int i = n - 1; i >= 0; --i) {
    laid_glyph& g = gs[i];
    const int64_t x = (g.flags & kLaidBox) ? g.pen : (int64_t)g.pen + g.left;
    if (x < reach) reach = x;
    if (!fits16(reach)) return nullptr;
    g.reach = (int16_t)reach;
  }
  l.hash = h;
  l.start = start;
  l.len = len;
  l.size = size;
  l.generation = fonts_generation();
  l.tier = tier();
  l.evictions = evictions;
  l.n = n;
  l.width = width;
  std::memcpy(l.text, text, len);
  l.valid = true;
  return &l;
}

// The layout of text at size, laid out now when it is not kept; null when
// it cannot be kept (too long, or glyphs were evicted while it was found).
const laid_string* g_last_laid = nullptr;  // the layout found last, and the bytes it was found for
const char* g_last_text = nullptr;

const laid_string* layout(const run& r, const char* text, int size) {
  // The SDK measures the string it has just drawn: the same bytes at the
  // same address need no hash.
  if (const laid_string* l = g_last_laid; l && text == g_last_text && laid_current(*l, size) &&
                                          std::strncmp(l->text, text, l->len) == 0 &&
                                          text[l->len] == '\0')
    return l;
  const size_t len = std::strlen(text);
  if (len >= kLaidText) return nullptr;
  const uint64_t h = bytes_hash(text, len);
  const laid_string* l = find_laid(text, len, h, size);
  if (!l) {
    placed at[kLaidGlyphs];
    int n = 0;
    // measure keeps the first cap characters and counts one more when there are more.
    const uint32_t evictions = cache_evictions();
    const int64_t w = measure(r, text, at, kLaidGlyphs, &n);
    l = lay(text, len, h, size, at, n, w, evictions);
  }
  g_last_laid = l;
  g_last_text = text;
  return l;
}

// ---- missing characters ------------------------------------------------------------

constexpr int kNamedMissing = 32;
uint64_t g_missing[0x110000 / 64];  // one bit a code point: logged already
int g_missing_count = 0;

void note_missing(uint32_t cp) {
  uint64_t& word = g_missing[cp >> 6];
  const uint64_t bit = 1ull << (cp & 63);
  if (word & bit) return;
  word |= bit;
  if (++g_missing_count <= kNamedMissing)
    kivo_log(KIVO_LOG_WARN, "font: no font has U+%04X; it draws as a box", (unsigned)cp);
}

// ---- pixels --------------------------------------------------------------------------

// The clip rectangle of one draw, in surface pixels.
struct clip {
  int64_t x0, y0, x1, y1;
};

// Blending, channel by channel at the surface's own precision:
// (d * (255 - a) + s * a) / 255, rounded; exact, so a = 0 keeps the pixel
// and a = 255 writes the colour. A glyph row has no branch, so the compiler
// can blend several pixels per instruction.
inline uint16_t div255(uint16_t v) {
  return (uint16_t)((uint16_t)(v + 128 + (uint16_t)((v + 128) >> 8)) >> 8);
}
inline uint32_t div255w(uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// The text colour in both surface formats.
struct ink {
  uint16_t c565;
  uint16_t r, g, b;  // 5, 6, 5 bits
  uint32_t c32;      // the 32 bpp word: red in bits 24-31, 0xFF low
  uint32_t r8, g8, b8;
};

ink make_ink(uint16_t c565, uint32_t rgb) {
  return {c565,
          (uint16_t)(c565 >> 11),
          (uint16_t)((c565 >> 5) & 63),
          (uint16_t)(c565 & 31),
          (rgb << 8) | 0xFFu,
          (rgb >> 16) & 255,
          (rgb >> 8) & 255,
          rgb & 255};
}

// Every step of the 16 bpp blend fits 16 bits, so it runs as it is on 16-bit
// vector lanes (V a vector of them) as well as on one pixel (V uint16_t):
// the same value either way.
template <typename V>
inline V blend565(V d, V a, const ink& k) {
  const V ia = (V)(255 - a);
  auto div = [](V v) {
    v = (V)(v + 128);
    return (V)((V)(v + (V)(v >> 8)) >> 8);
  };
  const V r = div((V)((V)(d >> 11) * ia + k.r * a));
  const V g = div((V)((V)((d >> 5) & 63) * ia + k.g * a));
  const V b = div((V)((V)(d & 31) * ia + k.b * a));
  return (V)((V)(r << 11) | (V)(g << 5) | b);
}

typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef uint16_t u16x4 __attribute__((vector_size(8)));
typedef uint8_t u8x8 __attribute__((vector_size(8)));
typedef uint8_t u8x4 __attribute__((vector_size(4)));

// Pixels [i, i + N) of a row blended, computed from the row as it is; any
// says whether their coverage has a pixel that changes anything.
template <int N, typename V, typename C>
inline V blend_step(const uint16_t* dst, const uint8_t* src, int i, const ink& k, bool* any) {
  C c;
  std::memcpy(&c, src + i, N);
  uint64_t bits = 0;
  std::memcpy(&bits, &c, N);
  *any = bits != 0;
  V d;
  std::memcpy(&d, dst + i, sizeof d);
  return *any ? blend565<V>(d, __builtin_convertvector(c, V), k) : d;
}

// A row of n pixels in steps of 8 (4 for a row of 4 to 7). A row that is
// not a whole number of steps ends with one more step over its last pixels,
// computed before any store, so that no pixel is blended twice; steps of no
// coverage store nothing.
void blend_row(uint16_t* __restrict dst, const uint8_t* __restrict src, int n, const ink& k) {
  if (n < 4) {
    for (int i = 0; i < n; ++i) dst[i] = blend565<uint16_t>(dst[i], src[i], k);
    return;
  }
  bool any, tail_any;
  if (n < 8) {
    const u16x4 tail = blend_step<4, u16x4, u8x4>(dst, src, n - 4, k, &tail_any);
    const u16x4 head = blend_step<4, u16x4, u8x4>(dst, src, 0, k, &any);
    if (any) std::memcpy(dst, &head, sizeof head);
    if (tail_any) std::memcpy(dst + n - 4, &tail, sizeof tail);
    return;
  }
  const u16x8 tail = blend_step<8, u16x8, u8x8>(dst, src, n - 8, k, &tail_any);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const u16x8 v = blend_step<8, u16x8, u8x8>(dst, src, i, k, &any);
    if (any) std::memcpy(dst + i, &v, sizeof v);
  }
  if (i < n && tail_any) std::memcpy(dst + n - 8, &tail, sizeof tail);
}

void blend_row(uint32_t* __restrict dst, const uint8_t* __restrict src, int n, const ink& k) {
  const uint32_t sr = k.r8, sg = k.g8, sb = k.b8;
  for (int i = 0; i < n; ++i) {
    const uint32_t a = src[i], ia = 255 - a, d = dst[i];
    const uint32_t r = div255w((d >> 24) * ia + sr * a);
    const uint32_t g = div255w(((d >> 16) & 255) * ia + sg * a);
    const uint32_t b = div255w(((d >> 8) & 255) * ia + sb * a);
    dst[i] = (r << 24) | (g << 16) | (b << 8) | 0xFFu;
  }
}

// ---- glyphs blended in advance (16 bpp) ----------------------------------------
//
// Text mostly lies on a plain background: a glyph blended once over that
// colour gives every pixel it will have wherever the surface still holds
// exactly that colour, so a step of pixels all of that colour takes the
// kept pixels instead of the blend (the same values), and any other step
// is blended as usual. The background a glyph is kept for is the surface's
// pixel at the top-left of the part drawn. The kept pixels are laid in a
// ring: an entry is valid until the ring comes round to it, and while the
// fonts and the TrueType cache's glyphs are those it was made with.

constexpr uint64_t kPrePixels = 32 * 1024;  // the ring: 64 KiB
constexpr size_t kPreLargest = kPrePixels / 16;
constexpr int kPreSlots = 1024;  // direct-mapped by glyph, ink and background

struct pre_glyph {
  const uint8_t* bits;
  uint64_t start;  // where its pixels begin in the ring, counted from the first ever laid
  uint32_t generation, evictions;
  uint16_t w, h, stride, ink, bg;
  bool valid;
};
uint16_t g_pre_px[kPrePixels];
pre_glyph g_pre[kPreSlots];
uint64_t g_pre_head = 0;  // pixels laid in the ring so far

// Glyph g's pixels blended with k over bg (g.w a row), or null for a glyph
// too large to keep.
const uint16_t* pre_blended(const hit& g, const ink& k, uint16_t bg, uint32_t gen, uint32_t ev) {
  const uint64_t key = ((uint64_t)(uintptr_t)g.bits * 0x9E3779B97F4A7C15ull) ^
                       (((uint64_t)k.c565 << 16 | bg) * 0xC2B2AE3D27D4EB4Full);
  // Two slots a key, the older one taken for a new glyph.
  pre_glyph* pair = &g_pre[(key >> 40) % kPreSlots & ~(uint64_t)1];
  auto live = [&](const pre_glyph& e) {
    return e.valid && e.generation == gen && e.evictions == ev && g_pre_head - e.start <= kPrePixels;
  };
  for (int i = 0; i < 2; ++i) {
    const pre_glyph& e = pair[i];
    if (e.bits == g.bits && e.bg == bg && e.ink == k.c565 && e.w == g.w && e.h == g.h &&
        e.stride == g.stride && live(e))
      return g_pre_px + e.start % kPrePixels;
  }
  pre_glyph& e = !live(pair[0])                  ? pair[0]
                 : !live(pair[1])                ? pair[1]
                 : pair[0].start < pair[1].start ? pair[0]
                                                 : pair[1];
  const size_t len = (size_t)g.w * (size_t)g.h;
  if (len > kPreLargest) return nullptr;
  uint64_t start = g_pre_head;
  if (start % kPrePixels + len > kPrePixels)
    start += kPrePixels - start % kPrePixels;  // no wrapping inside
  g_pre_head = start + len;
  uint16_t* px = g_pre_px + start % kPrePixels;
  for (int y = 0; y < g.h; ++y) {
    uint16_t* row = px + (size_t)y * g.w;
    for (int x = 0; x < g.w; ++x) row[x] = bg;
    blend_row(row, g.bits + (size_t)y * g.stride, g.w, k);
  }
  e = {g.bits, start, gen, ev, (uint16_t)g.w, (uint16_t)g.h, (uint16_t)g.stride, k.c565, bg, true};
  return px;
}

// One step of blend_row where pre holds the pixels blended over bg: the
// kept pixels where the surface holds bg throughout (those of no coverage
// are bg too), else the blend; any says whether anything is to be stored.
template <int N, typename V, typename C>
inline V pre_step(const uint16_t* dst, const uint8_t* src, const uint16_t* pre, int i, const ink& k,
                  uint16_t bg, bool* any) {
  V d;
  std::memcpy(&d, dst + i, sizeof d);
  const V differ = (V)(d != bg);
  uint64_t w[sizeof(V) / 8];
  std::memcpy(w, &differ, sizeof w);
  uint64_t none = 0;
  for (uint64_t x : w) none |= x;
  *any = true;
  if (none == 0) {
    V v;
    std::memcpy(&v, pre + i, sizeof v);
    return v;
  }
  C c;
  std::memcpy(&c, src + i, N);
  uint64_t bits = 0;
  std::memcpy(&bits, &c, N);
  *any = bits != 0;
  return *any ? blend565<V>(d, __builtin_convertvector(c, V), k) : d;
}

// blend_row over a row of which pre holds the pixels blended over bg.
__attribute__((always_inline)) inline void blend_row_pre(uint16_t* __restrict dst,
                                                         const uint8_t* __restrict src,
                                                         const uint16_t* __restrict pre, int n,
                                                         const ink& k, uint16_t bg) {
  if (n < 4) {
    for (int i = 0; i < n; ++i)
      if (src[i]) dst[i] = dst[i] == bg ? pre[i] : blend565<uint16_t>(dst[i], src[i], k);
    return;
  }
  bool any, tail_any;
  if (n < 8) {
    const u16x4 tail = pre_step<4, u16x4, u8x4>(dst, src, pre, n - 4, k, bg, &tail_any);
    const u16x4 head = pre_step<4, u16x4, u8x4>(dst, src, pre, 0, k, bg, &any);
    if (any) std::memcpy(dst, &head, sizeof head);
    if (tail_any) std::memcpy(dst + n - 4, &tail, sizeof tail);
    return;
  }
  const u16x8 tail = pre_step<8, u16x8, u8x8>(dst, src, pre, n - 8, k, bg, &tail_any);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const u16x8 v = pre_step<8, u16x8, u8x8>(dst, src, pre, i, k, bg, &any);
    if (any) std::memcpy(dst + i, &v, sizeof v);
  }
  if (i < n && tail_any) std::memcpy(dst + n - 8, &tail, sizeof tail);
}

// gen and ev: the fonts' generation and the glyph cache's evictions now.
template <typename P>
void draw_glyph(uint8_t* fb, int pitch, const hit& g, int64_t pen, int64_t baseline, const clip& c,
                const ink& k, uint32_t gen, uint32_t ev) {
  const int64_t gx = pen + g.left, gy = baseline - g.top;
  const int64_t x0 = gx > c.x0 ? gx : c.x0, x1 = gx + g.w < c.x1 ? gx + g.w : c.x1;
  const int64_t y0 = gy > c.y0 ? gy : c.y0, y1 = gy + g.h < c.y1 ? gy + g.h : c.y1;
  if (x0 >= x1 || y0 >= y1) return;
  int n = (int)(x1 - x0);
  if constexpr (sizeof(P) == 2) {
    const uint16_t bg = reinterpret_cast<const uint16_t*>(fb + (size_t)y0 * (size_t)pitch)[x0];
    if (const uint16_t* pre = pre_blended(g, k, bg, gen, ev)) {
      for (int64_t y = y0; y < y1; ++y) {
        const size_t gy_row = (size_t)(y - gy);
        uint16_t* dst = reinterpret_cast<uint16_t*>(fb + (size_t)y * (size_t)pitch) + x0;
        blend_row_pre(dst, g.bits + gy_row * g.stride + (x0 - gx), pre + gy_row * g.w + (x0 - gx), n, k,
                      bg);
      }
      return;
    }
  }
  // A padded row whose last part is long is blended in whole vectors where
  // the padding stays inside the clip (it rewrites those pixels unchanged);
  // a short last part is cheaper left to the one-at-a-time tail.
  const int wide = (n + kRowPad - 1) / kRowPad * kRowPad;
  if (g.padded && wide - n <= kRowPad / 2 && (x0 - gx) + wide <= g.stride && x0 + wide <= c.x1) n = wide;
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* src = g.bits + (size_t)(y - gy) * (size_t)g.stride + (x0 - gx);
    P* dst = reinterpret_cast<P*>(fb + (size_t)y * (size_t)pitch) + x0;
    blend_row(dst, src, n, k);
  }
}

template <typename P>
void fill_span(uint8_t* fb, int pitch, int64_t x0, int64_t x1, int64_t y, const clip& c, P v) {
  if (y < c.y0 || y >= c.y1) return;
  if (x0 < c.x0) x0 = c.x0;
  if (x1 > c.x1) x1 = c.x1;
  P* row = reinterpret_cast<P*>(fb + (size_t)y * (size_t)pitch);
  for (int64_t x = x0; x < x1; ++x) row[x] = v;
}

// The missing-glyph box: a one-pixel outline standing on the baseline.
template <typename P>
void draw_box(uint8_t* fb, int pitch, const run& r, int64_t pen, int64_t baseline, const clip& c, P v) {
  const int64_t x0 = pen + 1, x1 = pen + r.box_adv - 1, top = baseline - r.box_h;
  fill_span(fb, pitch, x0, x1, top, c, v);
  fill_span(fb, pitch, x0, x1, baseline - 1, c, v);
  for (int64_t y = top + 1; y < baseline - 1; ++y) {
    fill_span(fb, pitch, x0, x0 + 1, y, c, v);
    fill_span(fb, pitch, x1 - 1, x1, y, c, v);
  }
}

// The string of layout l with its line's top-left corner at (x, y): the
// glyphs that reach into the clip, and no further once none after can.
template <typename P>
void draw_laid(uint8_t* fb, const surface& s, const run& r, const laid_string& l, int x, int y,
               const ink& k) {
  const int64_t stop = (int64_t)x + l.width < s.w ? (int64_t)x + l.width : s.w;
  const clip c = {x > s.cx0 ? x : s.cx0, y > s.cy0 ? y : s.cy0, stop < s.cx1 ? stop : s.cx1,
                  (int64_t)y + r.line < s.cy1 ? (int64_t)y + r.line : s.cy1};
  if (c.x0 >= c.x1 || c.y0 >= c.y1) return;
  const P box = sizeof(P) == 4 ? (P)k.c32 : (P)k.c565;
  const int64_t baseline = (int64_t)y + r.ascent;
  const laid_glyph* gs = glyphs_of(l);
  const uint32_t gen = fonts_generation(),
                 ev = cache_evictions();  // nothing is found while a layout draws
  for (int i = 0; i < l.n; ++i) {
    const laid_glyph& g = gs[i];
    const int64_t pen = (int64_t)x + g.pen;
    // The pen stops where a string drawn as it is found stops (past its
    // end or the surface's edge, before its kerning).
    if (pen - g.kern >= stop || (int64_t)x + g.reach >= c.x1) break;
    if (g.flags & kLaidBox) {
      if (g.cp) note_missing(g.cp);
      draw_box<P>(fb, s.pitch, r, pen, baseline, c, box);
      continue;
    }
    if (pen + g.left + g.w <= c.x0 || !g.w || !g.h) continue;
    const hit h{g.bits, g.stride, g.w,  g.h, g.left, g.top, 0, (g.flags & kLaidPadded) != 0,
                0,      nullptr,  false};
    draw_glyph<P>(fb, s.pitch, h, pen, baseline, c, k, gen, ev);
  }
}

// ---- strings drawn in advance (16 bpp) -------------------------------------------
//
// A label on a plain background is drawn the same way every frame: the whole
// string drawn once over that colour, into a box of its own, gives the
// pixels of every later draw wherever the surface still holds exactly that
// colour (a pixel's blend depends on that pixel alone), which then is a copy.
// Each row of the image also keeps which 8-pixel blocks any glyph covers:
// the others are left as they are, neither checked nor copied, as a blend of
// no coverage leaves any pixel as it is. Any other draw goes glyph by glyph.
// Kept in a ring as the glyphs are, while their layout holds.

constexpr uint64_t kImgPixels = 64 * 1024;  // the ring: 128 KiB
constexpr size_t kImgLargest = kImgPixels / 4;
constexpr int kImgSlots = 256;
constexpr int64_t kImgWidest = 64 * 8;  // a row's blocks are the bits of one word
constexpr int kMaskPx = 4;              // ring pixels a row's word takes, after the image

struct string_image {
  const laid_string* l;
  uint64_t laid_start;  // the layout it was drawn from (a layout laid anew starts elsewhere)
  uint64_t start;
  uint16_t ink, bg;
  bool valid;
};
uint16_t g_img_px[kImgPixels];
string_image g_img[kImgSlots];
uint64_t g_img_head = 0;

// Whether every pixel of rows [y0, y1) x [x0, x1) is bg.
bool all_bg(const uint8_t* fb, int pitch, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint16_t bg) {
  const int n = (int)(x1 - x0);
  for (int64_t y = y0; y < y1; ++y) {
    const uint16_t* row = reinterpret_cast<const uint16_t*>(fb + (size_t)y * (size_t)pitch) + x0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      u16x8 d;
      std::memcpy(&d, row + i, sizeof d);
      const u16x8 differ = (u16x8)(d != bg);
      uint64_t w[2];
      std::memcpy(w, &differ, sizeof w);
      if (w[0] | w[1]) return false;
    }
    for (; i < n; ++i)
      if (row[i] != bg) return false;
  }
  return true;
}

template <typename P>
void draw_laid(uint8_t* fb, const surface& s, const run& r, const laid_string& l, int x, int y,
               const ink& k);

// Row n pixels of img copied over dst where every one of them is bg;
// false, with dst as it was, when one is not. Checked in the same 16-byte
// steps as copied, the last step laid over the end and checked before any
// store.
#if defined(__SSE2__)
inline bool differ(const uint16_t* p, __m128i b) {
  return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), b)) !=
         0xFFFF;
}
inline __m128i splat(uint16_t v) { return _mm_set1_epi16((short)v); }
#else
inline bool differ(const uint16_t* p, const u16x8& b) {
  u16x8 v;
  std::memcpy(&v, p, sizeof v);
  const u16x8 ne = (u16x8)(v != b);
  uint64_t w[2];
  std::memcpy(w, &ne, sizeof w);
  return (w[0] | w[1]) != 0;
}
inline u16x8 splat(uint16_t v) { return u16x8{v, v, v, v, v, v, v, v}; }
#endif

inline bool copy_if_bg(uint16_t* __restrict d, const uint16_t* __restrict s, int n, uint16_t bg) {
  if (n >= 8) {
    const auto b = splat(bg);
    if ((n & 7) && differ(d + n - 8, b)) return false;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      if (differ(d + i, b)) {
        for (int j = 0; j < i; ++j) d[j] = bg;  // what the steps before held
        return false;
      }
      std::memcpy(d + i, s + i, 16);
    }
    if (i < n) std::memcpy(d + n - 8, s + n - 8, 16);
    return true;
  }
  for (int i = 0; i < n; ++i)
    if (d[i] != bg) return false;
  for (int i = 0; i < n; ++i) d[i] = s[i];
  return true;
}

// Blocks a to b (inclusive) of a row's word.
inline uint64_t blocks(int64_t a, int64_t b) { return ((2ull << b) - 1) & ~((1ull << a) - 1); }

// The covered blocks of each row of layout l's image (w x h, w at most
// kImgWidest) into rows: those where a glyph has coverage, a missing-glyph
// box its whole box. More blocks than drawn is safe (one of no coverage is
// copied as the colour it holds), fewer is not.
void ink_rows(const run& r, const laid_string& l, int64_t w, int64_t h, uint64_t* rows) {
  for (int64_t y = 0; y < h; ++y) rows[y] = 0;
  const laid_glyph* gs = glyphs_of(l);
  for (int i = 0; i < l.n; ++i) {
    const laid_glyph& g = gs[i];
    if (g.flags & kLaidBox) {
      const int64_t x0 = g.pen > 0 ? g.pen : 0, x1 = g.pen + r.box_adv < w ? g.pen + r.box_adv : w;
      for (int64_t y = r.ascent - r.box_h; y < r.ascent; ++y)
        if (y >= 0 && y < h && x0 < x1) rows[y] |= blocks(x0 >> 3, (x1 - 1) >> 3);
      continue;
    }
    const int64_t gx = (int64_t)g.pen + g.left, gy = (int64_t)r.ascent - g.top;
    for (int gr = 0; gr < g.h; ++gr) {
      const int64_t y = gy + gr;
      if (y < 0 || y >= h) continue;
      const uint8_t* cov = g.bits + (size_t)gr * g.stride;
      int a = 0, b = g.w;
      while (a < b && !cov[a]) ++a;
      while (b > a && !cov[b - 1]) --b;
      const int64_t x0 = gx + a > 0 ? gx + a : 0, x1 = gx + b < w ? gx + b : w;
      if (x0 < x1) rows[y] |= blocks(x0 >> 3, (x1 - 1) >> 3);
    }
  }
}

// Draws layout l at (x, y) from its image over the colour under it; false
// when it goes glyph by glyph (a short string, the box past the surface's
// right edge, not plain, or too large to keep).
bool draw_laid_image(uint8_t* fb, const surface& s, const run& r, const laid_string& l, int x, int y,
                     const ink& k) {
  const int64_t w = l.width, h = r.line;
  // A few glyphs cost less drawn than the box costs checked.
  // The pen stops at the surface's right edge: a box reaching past it is
  // drawn as it is found. Past the other edges the copy is clipped.
  if (l.n < 4 || w <= 0 || h <= 0 || w > kImgWidest || x + w > s.w ||
      (size_t)(w * h + h * kMaskPx) > kImgLargest)
    return false;
  const int64_t x0 = x > s.cx0 ? x : s.cx0, y0 = y > s.cy0 ? y : s.cy0;
  const int64_t x1 = x + w < s.cx1 ? x + w : s.cx1, y1 = y + h < s.cy1 ? y + h : s.cy1;
  if (x0 >= x1 || y0 >= y1) return true;  // nothing of it shows
  const uint16_t bg = reinterpret_cast<const uint16_t*>(fb + (size_t)y0 * (size_t)s.pitch)[x0];
  const uint64_t key = ((uint64_t)(&l - g_laid) * 0x9E3779B97F4A7C15ull) ^
                       (((uint64_t)k.c565 << 16 | bg) * 0xC2B2AE3D27D4EB4Full);
  string_image* pair = &g_img[(key >> 40) % kImgSlots & ~(uint64_t)1];
  auto live = [](const string_image& e) { return e.valid && g_img_head - e.start <= kImgPixels; };
  const uint16_t* img = nullptr;
  for (int i = 0; i < 2 && !img; ++i) {
    const string_image& e = pair[i];
    if (e.l == &l && e.laid_start == l.start && e.ink == k.c565 && e.bg == bg && live(e))
      img = g_img_px + e.start % kImgPixels;
  }
  if (!img) {
    // Made only for a box that is plain now; one kept is checked as it is copied.
    if (!all_bg(fb, s.pitch, x0, y0, x1, y1, bg)) return false;
    string_image& e = !live(pair[0])                  ? pair[0]
                      : !live(pair[1])                ? pair[1]
                      : pair[0].start < pair[1].start ? pair[0]
                                                      : pair[1];
    const size_t len = (size_t)(w * h + h * kMaskPx);
    uint64_t start = g_img_head;
    if (start % kImgPixels + len > kImgPixels)
      start += kImgPixels - start % kImgPixels;  // no wrapping inside
    g_img_head = start + len;
    uint16_t* px = g_img_px + start % kImgPixels;
    for (size_t i = 0; i < (size_t)(w * h); ++i) px[i] = bg;
    const surface box = {(int)w, (int)h, (int)(w * 2), 0, 0, (int)w, (int)h};
    draw_laid<uint16_t>(reinterpret_cast<uint8_t*>(px), box, r, l, 0, 0, k);
    uint64_t rows[kImgLargest / kMaskPx];
    ink_rows(r, l, w, h, rows);
    std::memcpy(px + w * h, rows, (size_t)h * sizeof rows[0]);
    e = {&l, l.start, start, k.c565, bg, true};
    img = px;
  }
  const uint16_t* covered = img + w * h;
  const int64_t c0 = x0 - x, c1 = x1 - x;  // the columns shown, in the image
  const uint64_t shown = blocks(c0 >> 3, (c1 - 1) >> 3);
  for (int64_t yy = y0; yy < y1; ++yy) {
    uint64_t m;
    std::memcpy(&m, covered + (yy - y) * kMaskPx, sizeof m);
    m &= shown;
    uint16_t* dst = reinterpret_cast<uint16_t*>(fb + (size_t)yy * (size_t)s.pitch) + x;
    const uint16_t* src = img + (size_t)(yy - y) * (size_t)w;
    // Each run of covered blocks, cut to the columns shown.
    bool plain = true;
    uint64_t done = 0;
    for (uint64_t left = m; left;) {
      const int a = __builtin_ctzll(left);
      const uint64_t above = ~(left >> a);
      const int e = above ? a + __builtin_ctzll(above) : 64;
      const int64_t p0 = (int64_t)a * 8 > c0 ? (int64_t)a * 8 : c0;
      const int64_t p1 = (int64_t)e * 8 < c1 ? (int64_t)e * 8 : c1;
      if (!copy_if_bg(dst + p0, src + p0, (int)(p1 - p0), bg)) {
        plain = false;
        break;
      }
      done |= blocks(a, e - 1);
      left &= ~blocks(a, e - 1);
    }
    if (plain) continue;
    // Not plain from this row on: what this row was given goes back to bg
    // (it was bg), the rows above are final, the rest go glyph by glyph.
    for (uint64_t left = done; left;) {
      const int a = __builtin_ctzll(left);
      const int64_t p0 = (int64_t)a * 8 > c0 ? (int64_t)a * 8 : c0;
      const int64_t p1 = (int64_t)a * 8 + 8 < c1 ? (int64_t)a * 8 + 8 : c1;
      for (int64_t i = p0; i < p1; ++i) dst[i] = bg;
      left &= left - 1;
    }
    surface rest = s;
    rest.cy0 = (int)yy;
    draw_laid<uint16_t>(fb, rest, r, l, x, y, k);
    return true;
  }
  return true;
}

// Draws text and returns its width, or -1 when it drew nothing and did not
// measure it; *line is the line height (0 without fonts).
template <typename P>
int64_t draw_text(uint8_t* fb, int x, int y, const char* text, const ink& k, int size, int* line) {
  *line = 0;
  const surface& s = target();
  if (!fb || !text || !text[0] || s.w <= 0 || (int64_t)s.pitch < (int64_t)sizeof(P) * s.w) return -1;
  const run* rp = setup_cached(size);
  if (!rp) return -1;
  const run& r = *rp;
  *line = r.line;
  if (const laid_string* l = layout(r, text, size)) {
    if constexpr (sizeof(P) == 2)
      if (draw_laid_image(fb, s, r, *l, x, y, k)) return l->width;
    draw_laid<P>(fb, s, r, *l, x, y, k);
    return l->width;
  }
  placed at[kPlaced];
  int n = 0;
  const uint32_t evictions = cache_evictions();
  const int64_t w = measure(r, text, at, kPlaced, &n);
  remember(text, size, w);
  // What was measured is drawn as it was found, unless the text was too
  // long to keep or finding its later glyphs dropped earlier ones.
  const bool reuse = n <= kPlaced && cache_evictions() == evictions;
  // The pen stops at the surface's edge, not the clip's: a glyph starting
  // past the clip may still reach back into it.
  const int64_t stop = (int64_t)x + w < s.w ? (int64_t)x + w : s.w;
  const clip c = {x > s.cx0 ? x : s.cx0, y > s.cy0 ? y : s.cy0, stop < s.cx1 ? stop : s.cx1,
                  (int64_t)y + r.line < s.cy1 ? (int64_t)y + r.line : s.cy1};
  if (c.x0 >= c.x1 || c.y0 >= c.y1) return w;
  const P box = sizeof(P) == 4 ? (P)k.c32 : (P)k.c565;
  const int64_t baseline = (int64_t)y + r.ascent;
  int64_t pen = x;
  ttf* prev_tt = nullptr;
  uint32_t prev_gi = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; (reuse ? i < n : *p != 0) && pen < stop; ++i) {
    bool invalid;
    uint32_t cp;
    hit h;
    if (reuse) {
      const placed& a = at[i];
      cp = a.cp;
      invalid = a.invalid;
      h = a.h;
      pen += a.kern;
    } else {
      cp = next_char(&p, &invalid);
      h = resolve(r, cp, invalid);
      pen += kern(r, h, prev_tt, prev_gi);
    }
    if (!h.box) {
      // Found while drawing: a glyph found may have evicted others.
      if (h.w && h.h)
        draw_glyph<P>(fb, s.pitch, h, pen, baseline, c, k, fonts_generation(), cache_evictions());
    } else {
      if (!invalid) note_missing(cp);
      draw_box<P>(fb, s.pitch, r, pen, baseline, c, box);
    }
    pen += h.adv;
    prev_tt = h.tt;
    prev_gi = h.gi;
  }
  return w;
}

int clamp_width(int64_t w) { return w > INT_MAX ? INT_MAX : w < 0 ? 0 : (int)w; }

// RGB565 to 0xRRGGBB, each channel widened by repeating its top bits.
uint32_t rgb_of_565(uint16_t c) {
  const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

uint16_t c565_of_rgb(uint32_t c) {
  return (uint16_t)((((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) | ((c >> 3) & 31));
}

}  // namespace

bool draws_glyph(uint32_t cp, int size) {
  run r;
  return setup(size, &r) && !resolve(r, cp, false).box;
}

void missing_report() {
  if (g_missing_count > kNamedMissing)
    kivo_log(KIVO_LOG_WARN, "font: %d distinct characters had no glyph (the first %d named above)",
             g_missing_count, kNamedMissing);
  if (g_missing_count)
    for (uint64_t& w : g_missing)
      if (w) w = 0;
  g_missing_count = 0;
}

}  // namespace kivo::font

using namespace kivo::font;

extern "C" {

void kivo_font_drawtext(uint8_t* fb, int x, int y, const char* text, uint16_t color565, int size) {
  int line;
  draw_text<uint16_t>(fb, x, y, text, make_ink(color565, rgb_of_565(color565)), size, &line);
}

void kivo_font_drawtext32(uint8_t* fb, int x, int y, const char* text, uint32_t rgb, int size) {
  rgb &= 0xFFFFFFu;
  int line;
  draw_text<uint32_t>(fb, x, y, text, make_ink(c565_of_rgb(rgb), rgb), size, &line);
}

int kivo_font_width_text(const char* text, int size) {
  if (!text) return 0;
  const run* r = setup_cached(size);
  if (!r) return 0;
  int64_t w;
  if (const laid_string* l = layout(*r, text, size))
    w = l->width;
  else if (!recall(text, size, &w))
    w = measure(*r, text);
  return clamp_width(w);
}

int kivo_font_drawtext_w(uint8_t* fb, int x, int y, const char* text, uint16_t color565, int size,
                         int* line_h) {
  int line;
  const int64_t w = draw_text<uint16_t>(fb, x, y, text, make_ink(color565, rgb_of_565(color565)), size,
                                        &line);
  if (line_h) *line_h = line ? line : kivo_font_line_height(size);
  return w < 0 ? kivo_font_width_text(text, size) : clamp_width(w);
}

int kivo_font_drawtext32_w(uint8_t* fb, int x, int y, const char* text, uint32_t rgb, int size,
                           int* line_h) {
  rgb &= 0xFFFFFFu;
  int line;
  const int64_t w = draw_text<uint32_t>(fb, x, y, text, make_ink(c565_of_rgb(rgb), rgb), size, &line);
  if (line_h) *line_h = line ? line : kivo_font_line_height(size);
  return w < 0 ? kivo_font_width_text(text, size) : clamp_width(w);
}

int kivo_font_line_height(int size) {
  const run* r = setup_cached(size);
  return r ? r->line : 0;
}

}  // extern "C"
