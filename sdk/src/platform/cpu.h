// The one switch for the code compiled for 32-byte vectors (the registry's
// invalidate scan, the opaque fills): built for x86-64 by GCC, whose
// target("avx2") functions carry it, and run where the processor has AVX2.
// Everywhere else only the baseline code exists.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KIVO_WIDE_VECTORS 1
#endif

namespace kivo::platform {

// True while the 32-byte copies run: from start-up where the processor has
// AVX2; always false where they are not built. Read it through wide_vectors().
extern bool g_wide_vectors;
inline bool wide_vectors() { return g_wide_vectors; }

// Turns the 32-byte copies on (only where the processor has AVX2) or off;
// tests turn them off to check the baseline code too. Returns the previous
// setting. Call while nothing draws.
bool set_wide_vectors(bool on);

}  // namespace kivo::platform
