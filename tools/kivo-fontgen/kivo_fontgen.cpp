// kivo-fontgen: renders TrueType/OpenType fonts with FreeType into a font
// pair for the font engine: PREFIX.png (an 8-bit coverage atlas) and
// PREFIX.idx (the text index the engine reads). Each tier renders every
// requested text size scaled by that tier's percentage; a code point is
// taken from the first font that has it.
//
// Usage: kivo-fontgen -o PREFIX --font FILE[:FACE] [--font ...]
//          [--range FIRST-LAST | --range CP]... [--chars FILE]...
//          [--sizes 12,16,20,24,28,32] [--tiers 100,125,150]
//   --range   hexadecimal code points, e.g. 20-7E or 3000-303F or FFFD
//   --chars   every code point (from U+00A0 up) in a UTF-8 text file, e.g.
//             an app's sources or a list of common hanzi
//   --strict  fail (exit 1) when a requested character is in none of the
//             fonts; without it such characters are listed and left out
// Without --range and --chars the default coverage is rendered: GB2312,
// Latin-1, Latin Extended-A, General Punctuation, currency signs, arrows,
// CJK punctuation and the full-width forms (coverage.h).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "coverage.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "kivo_ui.h"

namespace {

// Turns font outlines into one shared coverage image plus a text index. main collects code points
// and fonts, then render_strike fills one strike per tier and size with glyph bitmaps and metrics.
// pack then assigns every non-empty glyph its atlas position, which has to happen before
// write_atlas copies pixels and write_index prints coordinates. The strikes vector carries all of
// this state from step to step, and its tier-by-tier order matters to pack.
constexpr int kAtlasW = 1024;

// One rendered glyph, measured in whole pixels. px holds h rows of exactly w bytes with no
// padding. x and y stay 0 until pack places the glyph, and remain 0 for empty ones such as a
// space.
struct bitmap_glyph {
  uint32_t cp;
  int w, h, left, top, adv;
  std::vector<uint8_t> px;
  int x = 0, y = 0;
};

// tier is the position in the --tiers list, not the percentage. size is the requested size, while
// px is the scaled size actually rendered.
struct strike {
  int tier, size, px, line, ascent;
  std::vector<bitmap_glyph> glyphs;
};

int usage() {
  std::fprintf(stderr,
               "usage: kivo-fontgen -o PREFIX --font FILE[:FACE] [--font ...]\n"
               "         [--range FIRST-LAST]... [--chars FILE]... [--strict]\n"
               "         [--sizes 12,16,20,24,28,32] [--tiers 100,125,150]\n");
  return 2;
}

bool parse_list(const char* s, std::vector<int>* out) {
  out->clear();
  while (*s) {
    char* end;
    const long v = std::strtol(s, &end, 10);
    if (end == s || v < 1 || v > 400) return false;
    out->push_back((int)v);
    s = end;
    if (*s == ',')
      ++s;
    else if (*s)
      return false;
  }
  return !out->empty();
}

// Adds to the set, so repeated --range options accumulate. A lone value is a range of one.
bool parse_range(const char* s, std::set<uint32_t>* cps) {
  char* end;
  const unsigned long a = std::strtoul(s, &end, 16);
  if (end == s) return false;
  unsigned long b = a;
  if (*end == '-') {
    const char* t = end + 1;
    b = std::strtoul(t, &end, 16);
    if (end == t) return false;
  }
  if (*end || a > b || b > 0x10FFFF) return false;
  // Surrogates are not characters and are left out: D7FF-E000 adds just its two end points.
  for (unsigned long c = a; c <= b; ++c)
    if (c < 0xD800 || c > 0xDFFF) cps->insert((uint32_t)c);
  return true;
}

// Adds every well-formed code point from U+00A0 up found in a UTF-8 file;
// the ASCII and Latin-1 controls are left to --range.
bool read_chars(const char* path, std::set<uint32_t>* cps) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "kivo-fontgen: %s: %s\n", path, std::strerror(errno));
    return false;
  }
  std::vector<unsigned char> b;
  int c;
  while ((c = std::fgetc(f)) != EOF) b.push_back((unsigned char)c);
  std::fclose(f);
  // The zero ends the loop below and also fails the continuation test, so a sequence cut off at
  // the end of the file never reads past the buffer.
  b.push_back(0);
  for (size_t i = 0; b[i];) {
    const unsigned lead = b[i];
    // The high bits of the lead byte give the sequence length: 0xE4 >> 4 is 14, so three bytes. 0
    // marks a byte that cannot start a sequence.
    int n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (n == 0) {
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For E4 B8 AD, 0xE4 & 0x0F is 4, then six bits
    // from each following byte give 0x138 and finally 0x4E2D.
    uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    if (!ok) {
      // Only the lead byte is skipped, so a valid character that begins right after a broken
      // sequence is still found.
      ++i;
      continue;
    }
    if (cp >= 0xA0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) cps->insert(cp);
    i += (size_t)n;
  }
  return true;
}

// FreeType metrics are in 1/64 pixel; this rounds up to whole pixels, so 64 gives 1 and 65 gives
// 2.
int ceil26(long v) { return (int)((v + 63) >> 6); }

// Renders one strike: every code point some face has, at px pixels.
bool render_strike(const std::vector<FT_Face>& faces, const std::set<uint32_t>& cps, strike* s) {
  // Every face needs the size set, since any of them may supply a glyph as a fallback.
  for (FT_Face f : faces)
    if (FT_Set_Pixel_Sizes(f, 0, (FT_UInt)s->px) != 0) {
      std::fprintf(stderr, "kivo-fontgen: a font cannot be scaled to %d px\n", s->px);
      return false;
    }
  // The first font sets the starting line metrics. The descender is negative below the baseline,
  // hence the sign change.
  int ascent = ceil26(faces[0]->size->metrics.ascender);
  int descent = ceil26(-faces[0]->size->metrics.descender);
  for (uint32_t cp : cps) {
    FT_Face face = nullptr;
    FT_UInt gi = 0;
    for (FT_Face f : faces)
      if ((gi = FT_Get_Char_Index(f, cp)) != 0) {
        face = f;
        break;
      }
    if (!face) continue;
    // Embedded bitmaps are ignored so that every glyph comes from its outline. A glyph that fails
    // to load is left out without failing the strike.
    if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.rows && bm.width) continue;
    bitmap_glyph out;
    out.cp = cp;
    out.w = (int)bm.width;
    out.h = (int)bm.rows;
    out.left = g->bitmap_left;
    out.top = g->bitmap_top;
    // Rounds the advance to the nearest pixel: 608/64 is 9.5 and becomes 10.
    out.adv = (int)((g->advance.x + 32) >> 6);
    // The face's glyph slot is overwritten by the next load, so the pixels are copied out here,
    // row by row to drop the pitch padding.
    out.px.resize((size_t)out.w * (size_t)out.h);
    for (int y = 0; y < out.h; ++y)
      std::memcpy(&out.px[(size_t)y * out.w], bm.buffer + (ptrdiff_t)y * bm.pitch, (size_t)out.w);
    // Fallback fonts may reach beyond the first font's metrics, so the line grows to hold them. A
    // glyph 14 rows high with top 11 reaches 3 rows below the baseline.
    if (out.w && out.h) {
      if (out.top > ascent) ascent = out.top;
      if (out.h - out.top > descent) descent = out.h - out.top;
    }
    s->glyphs.push_back(std::move(out));
  }
  s->ascent = ascent;
  s->line = ascent + descent;
  return !s->glyphs.empty();
}

// Shelf packing, one pixel apart; each tier starts on a fresh shelf so the
// engine can keep just its rows. Returns the atlas height.
int pack(std::vector<strike>* strikes) {
  // Tier -1 matches no strike, so the first one opens a shelf at y 0. Strikes of the same tier
  // must be adjacent, and sizes within a tier share shelves.
  int x = 0, y = 0, shelf = 0, tier = -1;
  for (strike& s : *strikes) {
    if (s.tier != tier) {
      y += shelf;
      x = shelf = 0;
      tier = s.tier;
    }
    for (bitmap_glyph& g : s.glyphs) {
      if (g.w == 0 || g.h == 0) continue;
      // The shelf is full: move down by its height and start again at the left edge.
      if (x + g.w > kAtlasW) {
        y += shelf;
        x = shelf = 0;
      }
      g.x = x;
      g.y = y;
      // The extra 1 is the gap between neighbours. Widths 10 and 8 land at x 0 and 11, and the
      // next glyph starts at 20; the shelf height includes the same gap below.
      x += g.w + 1;
      if (g.h + 1 > shelf) shelf = g.h + 1;
    }
  }
  return y + shelf;
}

// What the engine's index reader takes (sdk/font): a glyph no wider than
// the atlas and at most 1024 px high, its offsets within 1024 px, its
// advance at most 4096 px, a line at most 2048 px and 65,536 glyphs and 32
// strikes in all. A pair beyond them would load as nothing, or (a glyph
// wider than the atlas) would write past the atlas's rows here.
constexpr int kMaxGlyphSide = 1024, kMaxAdvance = 4096, kMaxLine = 2048;
constexpr size_t kMaxGlyphs = 65536, kMaxStrikes = 32;

bool within_limits(const std::vector<strike>& strikes) {
  if (strikes.size() > kMaxStrikes) {
    std::fprintf(stderr, "kivo-fontgen: %zu strikes (sizes x tiers), at most %zu\n", strikes.size(),
                 kMaxStrikes);
    return false;
  }
  for (const strike& s : strikes) {
    const auto beyond = [&](const char* what) {
      std::fprintf(stderr, "kivo-fontgen: size %d at tier %d (%d px): %s\n", s.size, s.tier, s.px, what);
      return false;
    };
    if (s.glyphs.size() > kMaxGlyphs) return beyond("more than 65536 glyphs");
    if (s.line > kMaxLine || s.ascent > s.line) return beyond("a line higher than 2048 px");
    for (const bitmap_glyph& g : s.glyphs) {
      char what[160];
      if (g.w > kAtlasW || g.h > kMaxGlyphSide || g.left < -kMaxGlyphSide || g.left > kMaxGlyphSide ||
          g.top < -kMaxGlyphSide || g.top > kMaxGlyphSide || g.adv < 0 || g.adv > kMaxAdvance) {
        std::snprintf(what, sizeof what,
                      "U+%04X is %d x %d px (offset %d, %d, advance %d), beyond the engine's "
                      "%d x %d px glyphs",
                      g.cp, g.w, g.h, g.left, g.top, g.adv, kAtlasW, kMaxGlyphSide);
        return beyond(what);
      }
    }
  }
  return true;
}

std::string index_text(const std::vector<strike>& strikes, int atlas_h,
                       const std::vector<std::string>& sources) {
  std::string t = "kivo-font 1\n# made by kivo-fontgen from";
  for (const std::string& s : sources) t += " " + s;
  t += "\n# strike: tier size line ascent glyphs\n";
  t += "# glyph: code point, atlas x y w h, left top (from pen and baseline), advance\n";
  char line[160];
  std::snprintf(line, sizeof line, "atlas %d %d\n", kAtlasW, atlas_h);
  t += line;
  for (const strike& s : strikes) {
    std::snprintf(line, sizeof line, "strike %d %d %d %d %zu\n", s.tier, s.size, s.line, s.ascent,
                  s.glyphs.size());
    t += line;
    for (const bitmap_glyph& g : s.glyphs) {
      std::snprintf(line, sizeof line, "U+%04X %d %d %d %d %d %d %d\n", g.cp, g.x, g.y, g.w, g.h, g.left,
                    g.top, g.adv);
      t += line;
    }
  }
  t += "end\n";
  return t;
}

// The atlas as a PNG in memory (null when out of memory; free it with free).
unsigned char* atlas_png(const std::vector<strike>& strikes, int h, int* len) {
  std::vector<uint8_t> px((size_t)kAtlasW * (size_t)h, 0);
  for (const strike& s : strikes)
    for (const bitmap_glyph& g : s.glyphs)
      for (int y = 0; y < g.h; ++y)
        std::memcpy(&px[(size_t)(g.y + y) * kAtlasW + g.x], &g.px[(size_t)y * g.w], (size_t)g.w);
  return stbi_write_png_to_mem(px.data(), kAtlasW, kAtlasW, h, 1, len);
}

// Writes data to path whole: every write checked, then flushed to the disk
// and closed. False (errno set) on any failure.
bool write_whole(const std::string& path, const void* data, size_t len) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < len) {
    const ssize_t n = write(fd, p + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      const int e = errno;
      close(fd);
      errno = e;
      return false;
    }
    done += (size_t)n;
  }
  if (fsync(fd) != 0) {
    const int e = errno;
    close(fd);
    errno = e;
    return false;
  }
  return close(fd) == 0;
}

// Writes the pair beside its final names and renames both into place only
// once both are whole, so a failure (a full disk) leaves the old pair as it
// was. False with the reason told.
bool write_pair(const std::string& prefix, const unsigned char* png, size_t png_len,
                const std::string& idx) {
  const std::string png_path = prefix + ".png", idx_path = prefix + ".idx";
  const std::string png_tmp = png_path + ".tmp", idx_tmp = idx_path + ".tmp";
  const std::string* failed = &png_path;
  bool ok = write_whole(png_tmp, png, png_len);
  if (ok) {
    failed = &idx_path;
    ok = write_whole(idx_tmp, idx.data(), idx.size());
  }
  if (ok) {
    failed = &png_path;
    ok = std::rename(png_tmp.c_str(), png_path.c_str()) == 0;
  }
  if (ok) {
    failed = &idx_path;
    ok = std::rename(idx_tmp.c_str(), idx_path.c_str()) == 0;
  }
  if (!ok) {
    std::fprintf(stderr, "kivo-fontgen: cannot write %s: %s\n", failed->c_str(), std::strerror(errno));
    unlink(png_tmp.c_str());
    unlink(idx_tmp.c_str());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string prefix;
  std::vector<std::string> font_args;
  std::set<uint32_t> cps;
  std::vector<int> sizes = {12, 16, 20, 24, 28, 32}, tiers = {100, 125, 150};
  bool strict = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--strict") {
      strict = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (a == "-o")
      prefix = v;
    else if (a == "--font")
      font_args.push_back(v);
    else if (a == "--range") {
      if (!parse_range(v, &cps)) return usage();
    } else if (a == "--chars") {
      if (!read_chars(v, &cps)) return 1;
    } else if (a == "--sizes") {
      if (!parse_list(v, &sizes)) return usage();
    } else if (a == "--tiers") {
      if (!parse_list(v, &tiers) || tiers.size() > 3) return usage();
    } else {
      return usage();
    }
  }
  if (prefix.empty() || font_args.empty()) return usage();
  if (cps.empty()) {
    for (uint16_t c : kivo::fontgen::kGb2312) cps.insert(c);
    for (const auto& r : kivo::fontgen::kDefaultRanges)
      for (uint32_t c = r.first; c <= r.last; ++c) cps.insert(c);
  }

  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return 1;
  std::vector<FT_Face> faces;
  // Every way out gives FreeType back what it was given.
  const auto done = [&](int rc) {
    for (FT_Face f : faces) FT_Done_Face(f);
    FT_Done_FreeType(lib);
    return rc;
  };
  std::vector<std::string> sources;
  for (const std::string& fa : font_args) {
    std::string path = fa;
    long index = 0;
    const size_t colon = fa.rfind(':');
    if (colon != std::string::npos && colon + 1 < fa.size() &&
        fa.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
      path = fa.substr(0, colon);
      index = kivo_parse_int(fa.c_str() + colon + 1, 0);
    }
    FT_Face face;
    if (FT_New_Face(lib, path.c_str(), index, &face) != 0) {
      std::fprintf(stderr, "kivo-fontgen: cannot open font %s\n", fa.c_str());
      return done(1);
    }
    faces.push_back(face);
    const size_t slash = path.rfind('/');
    sources.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
  }

  // What none of the fonts has: listed, and fatal with --strict.
  std::vector<uint32_t> missing;
  for (uint32_t cp : cps) {
    bool found = false;
    for (FT_Face f : faces) found = found || FT_Get_Char_Index(f, cp) != 0;
    if (!found) missing.push_back(cp);
  }
  if (!missing.empty()) {
    std::fprintf(stderr, "kivo-fontgen: %zu of the %zu requested characters are in none of the fonts:",
                 missing.size(), cps.size());
    for (size_t i = 0; i < missing.size(); ++i)
      std::fprintf(stderr, "%s U+%04X", i % 12 == 0 ? "\n " : "", missing[i]);
    std::fprintf(stderr, "\n");
    if (strict) {
      std::fprintf(stderr, "kivo-fontgen: --strict: nothing written\n");
      return done(1);
    }
  }

  std::vector<strike> strikes;
  std::set<std::pair<int, int>> seen;
  for (size_t t = 0; t < tiers.size(); ++t)
    for (int size : sizes) {
      if (!seen.insert({(int)t, size}).second) continue;
      strike s{(int)t, size, (size * tiers[t] + 50) / 100, 0, 0, {}};
      if (!render_strike(faces, cps, &s)) {
        std::fprintf(stderr, "kivo-fontgen: no glyph at size %d\n", size);
        return done(1);
      }
      strikes.push_back(std::move(s));
    }
  if (!within_limits(strikes)) return done(1);
  const int h = pack(&strikes);
  if (h > 8192) {
    std::fprintf(stderr, "kivo-fontgen: atlas would be %d rows high (at most 8192)\n", h);
    return done(1);
  }
  int png_len = 0;
  unsigned char* png = atlas_png(strikes, h > 0 ? h : 1, &png_len);
  if (!png) {
    std::fprintf(stderr, "kivo-fontgen: out of memory for the atlas\n");
    return done(1);
  }
  const bool written = write_pair(prefix, png, (size_t)png_len,
                                  index_text(strikes, h > 0 ? h : 1, sources));
  free(png);
  if (!written) return done(1);
  size_t glyphs = 0;
  for (const strike& s : strikes) glyphs += s.glyphs.size();
  std::printf("kivo-fontgen: %s.png %dx%d, %zu strikes, %zu glyphs\n", prefix.c_str(), kAtlasW, h,
              strikes.size(), glyphs);
  return done(0);
}
