// Font engine internals shared by its sources (index parser, loader, text
// drawing) and its tests. Nothing else includes this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo::font {

// ---- index file ----------------------------------------------------------------
// A text file, one record a line, fields separated by spaces or tabs:
//   kivo-font 1                          format and version, the first line
//   atlas <width> <height>               the PNG's size, before any strike
//   strike <tier> <size> <line> <ascent> <glyphs>
//   U+<hex> <x> <y> <w> <h> <left> <top> <advance>    <glyphs> of these
//   end                                  the last record
// '#' lines and blank lines are comments. A strike is the font rendered for
// one text size of one tier: <line> is its line height, <ascent> the
// baseline's distance below the line's top. A glyph names its coverage
// rectangle in the atlas, the offset of that rectangle from the pen (left:
// right of the pen; top: above the baseline) and the pen advance. Code
// points ascend strictly within a strike.

constexpr int kMaxTier = 2;
constexpr int kMaxStrikes = 32;
constexpr int kMaxAtlasSide = 8192;
constexpr int kMaxGlyphSide = 1024;
constexpr int kMaxGlyphsPerStrike = 65536;
constexpr size_t kMaxIndexBytes = 16u << 20;
constexpr size_t kMaxAtlasBytes = 32u << 20;
// What an atlas may decode to (8-bit grey: one byte a pixel), checked
// before decoding.
constexpr size_t kMaxAtlasPixels = 32u << 20;

struct glyph {
  uint32_t cp;
  uint16_t x, y, w, h;
  int16_t left, top;
  uint16_t adv;
};

struct strike {
  int tier, size, line, ascent;
  glyph* glyphs;  // ascending code points
  int count;
  int16_t ascii[128];  // index into glyphs for code points below 128, or -1
};

struct index {
  int atlas_w, atlas_h;
  strike strikes[kMaxStrikes];
  int nstrikes;
};

struct parse_error {
  int line;            // 1-based line of the fault, 0 for the whole file
  const char* reason;  // static text
};

// Parses an index held in memory (not NUL-terminated). tier >= 0 keeps only
// that tier's strikes and fails when there is none; -1 keeps all. 0 on
// success; -1 with *err filled and *out left empty. Never reads past len.
int parse_index(const char* text, size_t len, int tier, index* out, parse_error* err);
void free_index(index* ix);

// The glyph of cp in s, or null.
const glyph* find_glyph(const strike& s, uint32_t cp);

// ---- text ------------------------------------------------------------------------

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one code point at *p and advances *p past it. Strict UTF-8: an
// overlong form, a surrogate, a value past U+10FFFF, a stray continuation
// byte or a sequence cut short yields U+FFFD and consumes only the bytes
// that could have begun a valid sequence; never steps over the NUL. *p must
// not point at the NUL.
uint32_t utf8_next(const unsigned char** p);

// The multi-font class of a code point: 0 CJK, 1 CJK symbols, 2 digits,
// 3 Latin, 4 Latin symbols, 5 other.
int char_class(uint32_t cp);

// ---- TrueType faces and the glyph cache (kivo_font_ft.cpp) -----------------------

constexpr size_t kDefaultCacheBytes = 2u << 20;

// A glyph as FreeType rendered it: 8-bit coverage, stride bytes a row (w
// rounded up to a multiple of 8, the padding zero: blending whole vectors of
// 8 over it leaves the pixels past the glyph as they were).
constexpr int kRowPad = 16;
struct cached_glyph {
  uint32_t gi;  // the face's glyph index, for kerning
  uint16_t w, h, stride;
  int16_t left, top;  // as in the index: right of the pen, above the baseline
  int16_t adv;        // whole pixels
  const uint8_t* bits;
};

struct ttf;

// Opens a TrueType, OpenType or TTC (its first face) file; null with
// *reason set to a static text when it is missing, a link, not a regular
// file, empty, damaged, truncated or no font.
ttf* ttf_open(const char* path, const char** reason);
// Closes the face and drops its cached glyphs; null is a no-op.
void ttf_close(ttf* t);
// The glyph of cp at px pixels, rendered on first use; null when the face
// lacks cp (or it cannot be rendered). Valid until the next ttf_glyph call.
const cached_glyph* ttf_glyph(ttf* t, uint32_t cp, int px);
// Ascent and descent (both >= 0) of the face at px pixels.
void ttf_metrics(ttf* t, int px, int* ascent, int* descent);
// The kerning of the glyph pair at px pixels, in whole pixels (0 without).
int ttf_kern(ttf* t, uint32_t left_gi, uint32_t right_gi, int px);
// Sets the cache bound in bytes, evicting down to it; returns the old bound.
size_t cache_set_limit(size_t bytes);
// Bytes the cache holds now.
size_t cache_bytes();
// Counts the glyphs ever dropped: unchanged means every glyph found since is
// still where it was.
uint32_t cache_evictions();
// Empties the cache.
void cache_clear();

// ---- loaded fonts ------------------------------------------------------------------

// At most this many distinct fonts are kept: the main font and three class
// fonts. More requested ones fall back to the main font.
constexpr int kKeepFonts = 4;

// An atlas pair, or a TrueType face (tt non-null; ix and atlas empty).
struct font {
  ttf* tt;
  index ix;
  uint8_t* atlas;  // 8-bit coverage, atlas_w bytes a row
  int atlas_w, atlas_h;
  char* png;  // the pair it was loaded from, for reloads (null for TrueType)
  char* idx;  // the index, or the TrueType file
};

// TrueType faces tried after every loaded font, in order: the defaults that
// give every text its glyphs.
constexpr int kMaxFallbacks = 4;

// The pixel size of a text size at each tier, in percent.
constexpr int kTierPercent[kMaxTier + 1] = {100, 125, 150};
// Text sizes TrueType faces render, before the tier's scaling.
constexpr int kMinSize = 8, kMaxSize = 160;

struct font_set {
  font* fonts[kKeepFonts];  // [0] the main font, null when none is loaded
  int nfonts;
  int cls[6];  // per character class, the index of its font
  ttf* fallbacks[kMaxFallbacks];
  int nfallbacks;
};

// The fonts in use and the surface geometry given to kivo_font_set_fb
// (with the clip of kivo_font_set_clip).
const font_set& loaded();
int tier();
// Changes whenever the fonts in use may have changed (any load, reload,
// unload or class configuration), so that a measurement may be reused.
uint32_t fonts_generation();
// Logs how many distinct characters had no glyph past the ones named one by
// one, and starts counting afresh (kivo_font_draw.cpp; at unload).
void missing_report();
// Whether cp at size draws a glyph of some loaded font rather than the box
// (kivo_font_draw.cpp).
bool draws_glyph(uint32_t cp, int size);
struct surface {
  int w, h, pitch;
  int cx0, cy0, cx1, cy1;  // the clip, a half-open box inside w x h
};
const surface& target();

}  // namespace kivo::font
