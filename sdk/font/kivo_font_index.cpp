// Font engine, index files: the strict parser of the text index (format in
// kivo_font_internal.h) and glyph lookup. The parser trusts nothing in the
// file: every number is range-checked, every rectangle must lie inside the
// atlas, counts must match, and the file must end with its "end" record, so
// a truncated or corrupted index is refused rather than half used.
// Calls: nothing outside the engine. Reads: nothing (the loader reads files).
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kivo_font_internal.h"

namespace kivo::font {
namespace {

// One line split into at most kMaxFields fields.
constexpr int kMaxFields = 10;
struct fields {
  std::string_view f[kMaxFields];
  int n;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a line; false when it holds a byte that is neither printable ASCII
// nor a tab, or too many fields.
bool split(std::string_view line, fields* out) {
  out->n = 0;
  size_t i = 0;
  while (i < line.size()) {
    const unsigned char c = (unsigned char)line[i];
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    if (is_blank((char)c)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < line.size() && !is_blank(line[j])) {
      const unsigned char d = (unsigned char)line[j];
      if (d < 0x20 || d > 0x7E) return false;
      ++j;
    }
    if (out->n == kMaxFields) return false;
    out->f[out->n++] = line.substr(i, j - i);
    i = j;
  }
  return true;
}

// A decimal integer in [lo, hi]: an optional '-' and 1 to 9 digits.
bool number(std::string_view s, long lo, long hi, long* v) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && s[i] == '-') {
    neg = true;
    ++i;
  }
  if (i == s.size() || s.size() - i > 9) return false;
  long n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
  }
  if (neg) n = -n;
  if (n < lo || n > hi) return false;
  *v = n;
  return true;
}

// "U+" and 4 to 6 hexadecimal digits naming a scalar value.
bool code_point(std::string_view s, uint32_t* cp) {
  if (s.size() < 6 || s.size() > 8 || s[0] != 'U' || s[1] != '+') return false;
  uint32_t v = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = v * 16 + (uint32_t)d;
  }
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *cp = v;
  return true;
}

struct parser {
  index* ix;
  int tier;
  parse_error* err;
  int lineno = 0;
  enum class state { header, body, glyphs, done } st = state::header;
  bool have_atlas = false;
  strike* cur = nullptr;  // strike receiving glyphs (null when skipped)
  int want = 0, got = 0;  // glyphs declared and seen in the current strike
  uint32_t last_cp = 0;
  bool seen[kMaxTier + 1][512] = {};  // (tier, size) pairs already declared
  int total_strikes = 0;

  bool fail(const char* why) {
    err->line = lineno;
    err->reason = why;
    return false;
  }

  bool header(const fields& f) {
    if (f.n != 2 || f.f[0] != "kivo-font") return fail("not a font index (no \"kivo-font\" header)");
    if (f.f[1] != "1") return fail("unsupported index version");
    st = state::body;
    return true;
  }

  bool atlas(const fields& f) {
    long w, h;
    if (have_atlas) return fail("second atlas record");
    if (total_strikes) return fail("atlas record after a strike");
    if (f.n != 3 || !number(f.f[1], 1, kMaxAtlasSide, &w) || !number(f.f[2], 1, kMaxAtlasSide, &h))
      return fail("bad atlas record");
    ix->atlas_w = (int)w;
    ix->atlas_h = (int)h;
    have_atlas = true;
    return true;
  }

  bool strike_rec(const fields& f) {
    long t, size, line, ascent, count;
    if (!have_atlas) return fail("strike before the atlas record");
    if (f.n != 6 || !number(f.f[1], 0, kMaxTier, &t) || !number(f.f[2], 1, 511, &size) ||
        !number(f.f[3], 1, 2048, &line) || !number(f.f[4], 0, line, &ascent) ||
        !number(f.f[5], 1, kMaxGlyphsPerStrike, &count))
      return fail("bad strike record");
    if (seen[t][size]) return fail("second strike of the same tier and size");
    seen[t][size] = true;
    if (++total_strikes > kMaxStrikes) return fail("too many strikes");
    cur = nullptr;
    if (tier < 0 || t == tier) {
      strike& s = ix->strikes[ix->nstrikes];
      s.glyphs = static_cast<glyph*>(std::calloc((size_t)count, sizeof(glyph)));
      if (!s.glyphs) return fail("out of memory");
      ++ix->nstrikes;
      s.tier = (int)t;
      s.size = (int)size;
      s.line = (int)line;
      s.ascent = (int)ascent;
      s.count = 0;
      for (int16_t& a : s.ascii) a = -1;
      cur = &s;
    }
    want = (int)count;
    got = 0;
    st = state::glyphs;
    return true;
  }

  bool glyph_rec(const fields& f) {
    uint32_t cp;
    long x, y, w, h, left, top, adv;
    if (f.n != 8 || !code_point(f.f[0], &cp) || !number(f.f[1], 0, kMaxAtlasSide, &x) ||
        !number(f.f[2], 0, kMaxAtlasSide, &y) || !number(f.f[3], 0, kMaxGlyphSide, &w) ||
        !number(f.f[4], 0, kMaxGlyphSide, &h) || !number(f.f[5], -kMaxGlyphSide, kMaxGlyphSide, &left) ||
        !number(f.f[6], -kMaxGlyphSide, kMaxGlyphSide, &top) ||
        !number(f.f[7], 0, 4 * kMaxGlyphSide, &adv))
      return fail("bad glyph record");
    if (x + w > ix->atlas_w || y + h > ix->atlas_h) return fail("glyph rectangle outside the atlas");
    if (got > 0 && cp <= last_cp) return fail("code points not in ascending order");
    last_cp = cp;
    if (cur) {
      glyph& g = cur->glyphs[cur->count];
      g = {cp,          (uint16_t)x,   (uint16_t)y,  (uint16_t)w,
           (uint16_t)h, (int16_t)left, (int16_t)top, (uint16_t)adv};
      if (cp < 128) cur->ascii[cp] = (int16_t)cur->count;
      ++cur->count;
    }
    if (++got == want) st = state::body;
    return true;
  }

  bool line(std::string_view text) {
    ++lineno;
    // Comments may hold any text (a font's name, say) but no control byte.
    size_t lead = 0;
    while (lead < text.size() && is_blank(text[lead])) ++lead;
    if (st != state::header && lead < text.size() && text[lead] == '#') {
      for (char c : text)
        if (c != '\t' && ((unsigned char)c < 0x20 || c == 0x7F))
          return fail("control byte in a comment");
      return true;
    }
    fields f;
    if (!split(text, &f)) return fail("control byte, non-ASCII byte or too many fields");
    if (st == state::header) return header(f);
    if (f.n == 0) return true;
    if (st == state::done) return fail("content after the end record");
    if (st == state::glyphs) {
      if (f.f[0][0] != 'U') return fail("fewer glyphs than the strike declares");
      return glyph_rec(f);
    }
    if (f.f[0] == "atlas") return atlas(f);
    if (f.f[0] == "strike") return strike_rec(f);
    if (f.f[0] == "end") {
      if (f.n != 1) return fail("bad end record");
      st = state::done;
      return true;
    }
    if (f.f[0][0] == 'U') return fail("glyph record outside a strike");
    return fail("unknown record");
  }
};

}  // namespace

int parse_index(const char* text, size_t len, int tier, index* out, parse_error* err) {
  std::memset(out, 0, sizeof(*out));
  err->line = 0;
  err->reason = nullptr;
  parser p{out, tier, err};
  bool ok = true;
  if (len > kMaxIndexBytes) ok = p.fail("index file too large");
  size_t i = 0;
  while (ok && i < len) {
    const void* nl = std::memchr(text + i, '\n', len - i);
    const size_t end = nl ? (size_t)(static_cast<const char*>(nl) - text) : len;
    ok = p.line(std::string_view(text + i, end - i));
    i = end + 1;
  }
  if (ok && p.st != parser::state::done) {
    p.lineno = 0;
    ok = p.fail(p.st == parser::state::header ? "empty index" : "truncated index (no end record)");
  }
  if (ok && out->nstrikes == 0) {
    p.lineno = 0;
    ok = p.fail(tier < 0 ? "no strike" : "no strike for this tier");
  }
  if (!ok) {
    free_index(out);
    return -1;
  }
  return 0;
}

void free_index(index* ix) {
  for (int i = 0; i < ix->nstrikes; ++i) std::free(ix->strikes[i].glyphs);
  std::memset(ix, 0, sizeof(*ix));
}

const glyph* find_glyph(const strike& s, uint32_t cp) {
  if (cp < 128) {
    const int i = s.ascii[cp];
    return i < 0 ? nullptr : &s.glyphs[i];
  }
  int lo = 0, hi = s.count - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const uint32_t c = s.glyphs[mid].cp;
    if (c == cp) return &s.glyphs[mid];
    if (c < cp)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

}  // namespace kivo::font
