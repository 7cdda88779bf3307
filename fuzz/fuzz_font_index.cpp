// Fuzz target: the font engine's index parser on any bytes, keeping all
// tiers and keeping one, and the UTF-8 decoder on the same bytes as text.
// An index the parser accepts must hold what the drawing code relies on:
// rectangles inside the atlas, code points ascending, lookups that find
// every glyph. Seeds: fuzz/make_font_seeds.sh (run by fuzz/run.sh).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kivo_font_internal.h"

using namespace kivo;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void check_index(const font::index& ix, int tier) {
  check(ix.nstrikes >= 1 && ix.nstrikes <= font::kMaxStrikes);
  for (int i = 0; i < ix.nstrikes; ++i) {
    const font::strike& s = ix.strikes[i];
    check(tier < 0 || s.tier == tier);
    check(s.ascent >= 0 && s.ascent <= s.line && s.count >= 1);
    for (int j = 0; j < s.count; ++j) {
      const font::glyph& g = s.glyphs[j];
      check(g.x + g.w <= ix.atlas_w && g.y + g.h <= ix.atlas_h);
      check(j == 0 || s.glyphs[j - 1].cp < g.cp);
      check(font::find_glyph(s, g.cp) == &g);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int tier : {-1, 1}) {
    font::index ix;
    font::parse_error e;
    if (font::parse_index(reinterpret_cast<const char*>(data), size, tier, &ix, &e) != 0) {
      check(e.reason != nullptr && ix.nstrikes == 0);
      continue;
    }
    check_index(ix, tier);
    font::free_index(&ix);
  }

  // The text as the engine sees it: NUL-terminated, decoded to the end.
  unsigned char* text = static_cast<unsigned char*>(std::malloc(size + 1));
  if (!text) return 0;
  std::memcpy(text, data, size);
  text[size] = 0;
  const unsigned char* p = text;
  while (*p) {
    const unsigned char* before = p;
    const uint32_t cp = font::utf8_next(&p);
    check(p > before && p <= text + size);
    check(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF));
    check(font::char_class(cp) >= 0 && font::char_class(cp) <= 5);
  }
  std::free(text);
  return 0;
}
