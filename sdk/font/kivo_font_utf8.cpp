// Font engine, characters: strict UTF-8 decoding and the character classes
// of the multi-font configuration.
#include "kivo_font_internal.h"

namespace kivo::font {

uint32_t utf8_next(const unsigned char** p) {
  const unsigned char* s = *p;
  const unsigned c = s[0];
  if (c < 0x80) {
    *p = s + 1;
    return c;
  }
  // Lead byte: sequence length and the range the second byte must fall in
  // (this rules out overlong forms, surrogates and values past U+10FFFF).
  int n;
  unsigned lo = 0x80, hi = 0xBF;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    *p = s + 1;  // stray continuation byte, C0, C1 or F5..FF
    return kReplacement;
  }
  for (int i = 1; i < n; ++i) {
    const unsigned b = s[i];  // the NUL fails this test, so the end is never passed
    if (b < lo || b > hi) {
      *p = s + i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  *p = s + n;
  return cp;
}

int char_class(uint32_t cp) {
  if (cp >= '0' && cp <= '9') return 2;
  if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) return 3;
  if (cp < 0x80) return 4;
  if (cp < 0xC0) return 4;  // Latin-1 punctuation and signs
  if (cp == 0xD7 || cp == 0xF7) return 4;
  if (cp <= 0x24F || (cp >= 0x1E00 && cp <= 0x1EFF)) return 3;
  if ((cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x20A0 && cp <= 0x20CF)) return 4;
  if ((cp >= 0x3000 && cp <= 0x303F) || (cp >= 0x3200 && cp <= 0x33FF) ||
      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFFEF))
    return 1;
  if ((cp >= 0x2E80 && cp <= 0x2FDF) || (cp >= 0x3040 && cp <= 0x31FF) ||
      (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
      (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
      (cp >= 0x20000 && cp <= 0x3FFFF))
    return 0;
  return 5;
}

}  // namespace kivo::font
