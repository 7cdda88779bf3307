// The SDK's one reader of decimal integers in text (settings values, sysfs
// nodes, the environment, tool arguments): atoi's syntax, but a value out of
// the int range is held at INT_MIN or INT_MAX instead of wrapping, the same
// on every target whatever the width of its long.
// Calls nothing else in the SDK.
#include <climits>
#include <cstdint>

#include "kivo_ui.h"

extern "C" {

int kivo_parse_int(const char* s, int def) {
  if (!s) return def;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  const bool neg = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  if (*s < '0' || *s > '9') return def;
  // Accumulate the magnitude; stop growing once past what any int holds.
  constexpr int64_t kCap = (int64_t)INT_MAX + 1;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s)
    if (v <= kCap) v = v * 10 + (*s - '0');
  if (neg) return v >= kCap ? INT_MIN : (int)-v;
  return v > INT_MAX ? INT_MAX : (int)v;
}

}  // extern "C"
