// The processor check behind the 32-byte vector copies.
#include "platform/cpu.h"

namespace kivo::platform {

#ifdef KIVO_WIDE_VECTORS
bool g_wide_vectors = __builtin_cpu_supports("avx2");
#else
bool g_wide_vectors = false;
#endif

bool set_wide_vectors(bool on) {
  const bool was = g_wide_vectors;
#ifdef KIVO_WIDE_VECTORS
  g_wide_vectors = on && __builtin_cpu_supports("avx2");
#else
  (void)on;
#endif
  return was;
}

}  // namespace kivo::platform
