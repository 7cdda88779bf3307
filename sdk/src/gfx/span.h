// Row spans of the graphics primitives (gfx/prim.cpp and
// gfx/lines.cpp): the span kernels (solid fills, blends, the RGBA
// blend, the dim), the painters that put a shape's spans into the back
// buffer at 16 or 32 bpp, clipping, integer square roots and discs. The
// shapes' loops inline all of it, so it lives here.
//
// The span loops work on 16-byte generic vectors (no intrinsics); a ragged
// end is one more overlapping step. Short blended spans take the scalar
// form of the same arithmetic; short solid ones overlapping smaller stores.
// On x86-64 processors with AVX2 the opaque fills run in copies compiled
// for 32-byte stores (wide_fill_rows, wide_call).
//
// Sections: Span kernels; Clipping; Square roots.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "kivo_ui.h"
#include "gfx/internal.h"
#include "platform/cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#ifdef KIVO_WIDE_VECTORS
#include <immintrin.h>
#endif

namespace kivo::gfx {

namespace {

inline uint16_t* row16(int y) { return reinterpret_cast<uint16_t*>(g_fb + (size_t)y * g_line); }
inline uint32_t* row32(int y) { return reinterpret_cast<uint32_t*>(g_fb + (size_t)y * g_line); }

// ---- Span kernels -----------------------------------------------------------
//
// The kernels work on explicit vectors (the compiler's generic vector
// types, lowered to SSE2 on x86 and NEON on ARM) loaded from and stored to
// the row itself, so every intermediate stays in registers. An earlier form
// copied each block through arrays on the stack; a load from the stack
// that follows a store to the row at the same address modulo 4 KiB waits
// for that store (4K aliasing), so its speed halved or not depending on
// where the stack happened to lie relative to the back buffer.

typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef uint16_t u16x4 __attribute__((vector_size(8)));

template <typename V>
inline V vload(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename V>
inline void vstore(void* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// x / 255 for every lane 0 <= x <= 65534 (the scalar div255). On 16-bit
// lanes the division by a constant is a high-half multiply and a shift; on
// 32-bit lanes (no such multiply in SSE2) the add-and-shift form is cheaper.
template <typename V>
inline V vdiv255(V x) {
  if constexpr (std::is_scalar_v<V> || std::is_same_v<V, u16x8>)
    return (V)(x / 255);
  else
    return (x + 1 + (x >> 8)) >> 8;
}

// Rewrites the span p[0, n) in steps of N pixels: step(i) computes the new
// value of pixels [i, i + N) from the row as it is, put(i, v) stores it. A
// span that is not a whole number of steps ends with one more step laid over
// its last N pixels, computed before any store; spans shorter than a step
// go pixel by pixel through scalar(i), the same arithmetic.
template <int N, typename Step, typename Put, typename Scalar>
inline void span_steps(int n, Step&& step, Put&& put, Scalar&& scalar) {
  if (n < N) {
    for (int i = 0; i < n; i++) scalar(i);
    return;
  }
  const bool ragged = n % N != 0;
  const auto tail = step(n - N);
  int i = 0;
  for (; i + N <= n; i += N) put(i, step(i));
  if (ragged) put(n - N, tail);
}

// Solid fill. A span of at least 32 bytes takes one 32-byte store at its
// start, then stores on 32-byte boundaries (no store splits a cache line),
// then one ending at its last pixel; a shorter one two to four overlapping
// stores of 4 to 16 bytes. Storing a pixel twice is harmless.
//
// Long spans go to the C library's wmemset (wchar_t is 32 bits on this
// platform): it is chosen at run time for the widest stores the processor
// has, and a call costs a row or so.
constexpr int kLibFill = 1024;  // pixels from which a span is the library's
static_assert(sizeof(wchar_t) == 4, "wmemset fills 32-bit words");

// The fill of n < kLibFill pixels. b16 and b32 hold v in every lane; b32
// is a 32-byte vector in code compiled for such stores (each store one
// instruction, see wide_call), elsewhere it is b16 and a 32-byte store is
// two of them.
template <typename T, typename V16, typename V32>
inline void fill_stores(T* p, int n, T v, const V16& b16, const V32& b32) {
  static_assert(sizeof(V16) == 16 && (sizeof(V32) == 16 || sizeof(V32) == 32));
  constexpr int K = 16 / (int)sizeof(T);  // pixels per 16 bytes
  constexpr int L = 2 * K;                // per 32 bytes
  auto store32 = [&](T* q) {
    std::memcpy(q, &b32, sizeof b32);
    if constexpr (sizeof b32 == 16) std::memcpy(q + K, &b32, 16);
  };
  if (n < K) {
    if (n * sizeof(T) >= 8) {
      std::memcpy(p, &b16, 8);
      std::memcpy(p + n - 8 / sizeof(T), &b16, 8);
    } else if (sizeof(T) == 2 && n >= 2) {
      std::memcpy(p, &b16, 4);
      std::memcpy(p + n - 2, &b16, 4);
    } else if (n > 0) {
      *p = v;
    }
    return;
  }
  if (n < L) {
    std::memcpy(p, &b16, 16);
    std::memcpy(p + n - K, &b16, 16);
    return;
  }
  // From the first 32-byte boundary past p: blocks of four stores, then
  // what is left (under four stores' worth) by three stores held back to
  // end at the last pixel at the latest, and one that does. The rows of a
  // shape vary in length and start; the number of blocks changes far less
  // often from row to row than a loop by single stores would, so the
  // branch that ends it is mostly foreseen.
  store32(p);
  const int last = n - L;  // the start of the store ending at the last pixel
  if (n <= 2 * L) {
    store32(p + last);
    return;
  }
  int i = (int)((32 - ((uintptr_t)p & 31)) / sizeof(T));
  for (; i + 3 * L <= last; i += 4 * L) {
    store32(p + i);
    store32(p + i + L);
    store32(p + i + 2 * L);
    store32(p + i + 3 * L);
  }
  store32(p + std::min(i, last));
  store32(p + std::min(i + L, last));
  store32(p + std::min(i + 2 * L, last));
  store32(p + last);
}

template <typename T>
inline void lib_fill(T* p, int n, T v) {
  if constexpr (sizeof(T) == 2) {
    if ((uintptr_t)p & 2) {  // to a word boundary
      *p++ = v;
      n--;
    }
    const uint32_t pair = (uint32_t)v << 16 | v;
    wmemset(reinterpret_cast<wchar_t*>(p), (wchar_t)pair, (size_t)n / 2);
    if (n & 1) p[n - 1] = v;
  } else {
    wmemset(reinterpret_cast<wchar_t*>(p), (wchar_t)v, (size_t)n);
  }
}

// The same span of n pixels in each of rows rows from p, pitch bytes
// apart, with the splats b16 and b32 of v (see fill_stores) made once.
template <typename T, typename V16, typename V32>
inline void fill_rows_with(T* p, size_t pitch, int rows, int n, T v, const V16& b16, const V32& b32) {
  for (int r = 0; r < rows; r++) {
    if (n >= kLibFill)
      lib_fill(p, n, v);
    else
      fill_stores(p, n, v, b16, b32);
    p = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + pitch);
  }
}

template <typename T>
inline void span_fill(T* p, int n, T v) {
  typedef T vec16 __attribute__((vector_size(16)));
  const vec16 b = vec16{} + v;
  fill_rows_with(p, 0, 1, n, v, b, b);
}

// On x86-64 the baseline has no 32-byte stores. Where the processor has
// AVX2, rectangles and the opaque shapes run in copies compiled for it
// (wide_fill_rows, wide_call), each called once per primitive.
#ifdef KIVO_WIDE_VECTORS

template <typename T>
struct wide_splat {
  typedef T vec16 __attribute__((vector_size(16)));
  typedef T vec32 __attribute__((vector_size(32)));
  vec16 b16;
  vec32 b32;
  __attribute__((target("avx2"))) explicit wide_splat(T v) {
    b32 = vec32{} + v;
    std::memcpy(&b16, &b32, sizeof b16);
  }
};

template <typename T>
__attribute__((target("avx2"), noinline)) void wide_fill_rows(T* p, size_t pitch, int rows, int n, T v) {
  const wide_splat<T> b(v);
  fill_rows_with(p, pitch, rows, n, v, b.b16, b.b32);
}
#endif

// A rectangle: the same span in each of rows rows from p, pitch bytes apart.
template <typename T>
inline void rows_fill(T* p, size_t pitch, int rows, int n, T v) {
#ifdef KIVO_WIDE_VECTORS
  if (platform::wide_vectors()) {
    wide_fill_rows(p, pitch, rows, n, v);
    return;
  }
#endif
  typedef T vec16 __attribute__((vector_size(16)));
  const vec16 b = vec16{} + v;
  fill_rows_with(p, pitch, rows, n, v, b, b);
}

// Channels of one RGBA pixel (bytes red, green, blue, alpha) loaded as a
// host-order word, so a block of pixels loads as one vector.
constexpr bool kLittle = std::endian::native == std::endian::little;
template <typename V>
inline V rgba_r(V w) {
  if constexpr (kLittle)
    return w & 255;
  else
    return w >> 24;
}
template <typename V>
inline V rgba_g(V w) {
  if constexpr (kLittle)
    return (w >> 8) & 255;
  else
    return (w >> 16) & 255;
}
template <typename V>
inline V rgba_b(V w) {
  if constexpr (kLittle)
    return (w >> 16) & 255;
  else
    return (w >> 8) & 255;
}
template <typename V>
inline V rgba_a(V w) {
  if constexpr (kLittle)
    return w >> 24;
  else
    return w & 255;
}

// Blend kernels: the source channels come multiplied by alpha, ia = 255 - alpha.
// Every intermediate fits 16 bits (at most 255 x 255).
template <typename V>
inline V blend16_px(V d, uint16_t sr, uint16_t sg, uint16_t sb, uint16_t ia) {
  const V r = vdiv255<V>((d >> 11) * ia + sr);
  const V g = vdiv255<V>(((d >> 5) & 63) * ia + sg);
  const V b = vdiv255<V>((d & 31) * ia + sb);
  return (r << 11) | (g << 5) | b;
}

template <typename V>
inline V blend32_px(V d, uint32_t sr, uint32_t sg, uint32_t sb, uint32_t ia) {
  const V r = vdiv255<V>((d >> 24) * ia + sr);
  const V g = vdiv255<V>(((d >> 16) & 255) * ia + sg);
  const V b = vdiv255<V>(((d >> 8) & 255) * ia + sb);
  return (r << 24) | (g << 16) | (b << 8) | 0xFFu;
}

inline void blend16(uint16_t* p, int n, uint16_t sr, uint16_t sg, uint16_t sb, uint16_t ia) {
  span_steps<8>(
      n, [&](int i) { return blend16_px(vload<u16x8>(p + i), sr, sg, sb, ia); },
      [&](int i, u16x8 v) { vstore(p + i, v); },
      [&](int i) { p[i] = blend16_px<uint16_t>(p[i], sr, sg, sb, ia); });
}

inline void blend32(uint32_t* p, int n, uint16_t sr, uint16_t sg, uint16_t sb, uint16_t ia) {
  span_steps<4>(
      n, [&](int i) { return blend32_px(vload<u32x4>(p + i), sr, sg, sb, ia); },
      [&](int i, u32x4 v) { vstore(p + i, v); },
      [&](int i) { p[i] = blend32_px<uint32_t>(p[i], sr, sg, sb, ia); });
}

// One RGBA source word over destination words at global alpha ga (0..255):
// effective alpha ea = sa * ga / 255. The formula gives the source itself
// at 255 and the destination at 0, so opaque and skipped pixels need no
// branch; at 32 bpp a skipped pixel keeps its whole word, low byte included.
template <typename V>
inline V rgba_over32(V s, V o, uint32_t ga) {
  const V ea = vdiv255<V>(rgba_a(s) * ga), ia = 255 - ea;
  const V r = vdiv255<V>(rgba_r(s) * ea + (o >> 24) * ia);
  const V g = vdiv255<V>(rgba_g(s) * ea + ((o >> 16) & 255) * ia);
  const V b = vdiv255<V>(rgba_b(s) * ea + ((o >> 8) & 255) * ia);
  const V v = (r << 24) | (g << 16) | (b << 8) | 0xFFu;
  if constexpr (sizeof(V) == 4) {
    return ea == 0 ? o : v;
  } else {
    const V keep = (V)(ea == 0);
    return (v & ~keep) | (o & keep);
  }
}

// The same at 16 bpp on 16-bit lanes: every intermediate is at most
// 255 x 255. The scalar form takes the channels of one word; the vector
// form eight pixels (two vectors of four words), split into channels by
// rgba_lanes.
template <typename V>
inline V rgba_over16(V sr, V sg, V sb, V sa, V o, uint16_t ga) {
  const V ea = vdiv255<V>(sa * ga), ia = 255 - ea;
  const V r = vdiv255<V>((sr >> 3) * ea + (o >> 11) * ia);
  const V g = vdiv255<V>((sg >> 2) * ea + ((o >> 5) & 63) * ia);
  const V b = vdiv255<V>((sb >> 3) * ea + (o & 31) * ia);
  return (r << 11) | (g << 5) | b;
}

// Eight RGBA pixels as four vectors of 16-bit channels: in host order each
// word is two halfwords, red-green and blue-alpha, so the even and odd
// halfwords of two vectors hold them.
inline void rgba_lanes(u16x8 v0, u16x8 v1, u16x8& r, u16x8& g, u16x8& b, u16x8& a) {
  const u16x8 rg = __builtin_shufflevector(v0, v1, 0, 2, 4, 6, 8, 10, 12, 14);
  const u16x8 ba = __builtin_shufflevector(v0, v1, 1, 3, 5, 7, 9, 11, 13, 15);
  if constexpr (kLittle) {
    r = rg & 255;
    g = rg >> 8;
    b = ba & 255;
    a = ba >> 8;
  } else {
    r = rg >> 8;
    g = rg & 255;
    b = ba >> 8;
    a = ba & 255;
  }
}

// RGBA sources of one destination row span: a run of consecutive pixels,
// or pixels picked from one source row by a table of columns (a scaled
// image). word(i) is pixel i as a host-order word, quad(i) pixels i..i+3.
struct rgba_run {
  const uint8_t* p;
  uint32_t word(int i) const { return vload<uint32_t>(p + (size_t)i * 4); }
  u32x4 quad(int i) const { return vload<u32x4>(p + (size_t)i * 4); }
};
struct rgba_pick {
  const uint8_t* row;
  const int32_t* cols;
  uint32_t word(int i) const { return vload<uint32_t>(row + (size_t)cols[i] * 4); }
  u32x4 quad(int i) const { return u32x4{word(i), word(i + 1), word(i + 2), word(i + 3)}; }
};

// Blends n source pixels over row py from column x0 (inside the surface) at
// global alpha (> 0).
template <typename Src>
void rgba_row(int py, int x0, int n, const Src& src, int alpha) {
  if (alpha > 255) {
    // Out-of-range global alpha: effective alphas above 255 saturate.
    for (int i = 0; i < n; i++) {
      const uint32_t w = src.word(i);
      const uint32_t ea = rgba_a(w) * (uint32_t)alpha / 255;
      if (ea == 0) continue;
      const uint32_t c = (rgba_r(w) << 16) | (rgba_g(w) << 8) | rgba_b(w);
      if (ea >= 255)
        put_px(x0 + i, py, c);
      else
        put_px_blend(x0 + i, py, c, (int)ea);
    }
    return;
  }
  const uint32_t ga = (uint32_t)alpha;
  if (g_bpp == 32) {
    uint32_t* d = row32(py) + x0;
    span_steps<4>(
        n, [&](int i) { return rgba_over32(src.quad(i), vload<u32x4>(d + i), ga); },
        [&](int i, u32x4 v) { vstore(d + i, v); },
        [&](int i) { d[i] = rgba_over32<uint32_t>(src.word(i), d[i], ga); });
  } else {
    uint16_t* d = row16(py) + x0;
    const uint16_t ga16 = (uint16_t)ga;
    span_steps<8>(
        n,
        [&](int i) {
          u16x8 r, g, bl, a;
          rgba_lanes((u16x8)src.quad(i), (u16x8)src.quad(i + 4), r, g, bl, a);
          return rgba_over16(r, g, bl, a, vload<u16x8>(d + i), ga16);
        },
        [&](int i, u16x8 v) { vstore(d + i, v); },
        [&](int i) {
          const uint32_t w = src.word(i);
          d[i] = rgba_over16<uint16_t>((uint16_t)rgba_r(w), (uint16_t)rgba_g(w), (uint16_t)rgba_b(w),
                                       (uint16_t)rgba_a(w), d[i], ga16);
        });
  }
}

// Black at alpha a scales every channel by ia / 255, truncating. When some
// k gives floor(c * k / 2^16) == floor(c * ia / 255) for every channel value
// c up to cmax (checked once per primitive), each field of a pixel takes one
// high-half multiply in place, masked: floor((c << s) * k / 2^16) holds
// floor(c * k / 2^16) << s in the field's bits. 0: no such k.
inline uint32_t dim_factor(uint32_t ia, uint32_t cmax) {
  const uint32_t k0 = ia * 65536 / 255;
  for (uint32_t k = k0; k <= k0 + 2 && k < 65536; k++) {
    bool exact = true;
    for (uint32_t c = 0; c <= cmax && exact; c++) exact = (c * k >> 16) == c * ia / 255;
    if (exact) return k;
  }
  return 0;
}

// The dim kernels: each field of a pixel masked, one high-half multiply,
// masked again. Eight pixels a step on SSE2, sixteen in the copies compiled
// for AVX2 (where the processor has it); elsewhere plain loops in fixed
// blocks, which the compiler vectorises; the scalar form ends each row.
inline uint16_t mulhi16(uint16_t a, uint16_t b) { return (uint16_t)(((uint32_t)a * b) >> 16); }
inline uint16_t dim16_px(uint16_t v, uint16_t k) {
  return (uint16_t)((mulhi16((uint16_t)(v & 0xF800), k) & 0xF800) |
                    (mulhi16((uint16_t)(v & 0x07E0), k) & 0x07E0) | mulhi16((uint16_t)(v & 0x1F), k));
}

// A 32 bpp word is RRGG in its high half and BBFF in its low half.
inline uint32_t dim32_px(uint32_t w, uint16_t k) {
  const uint16_t hi = (uint16_t)(w >> 16), lo = (uint16_t)w;
  const uint32_t h = (mulhi16((uint16_t)(hi & 0xFF00), k) & 0xFF00) | mulhi16((uint16_t)(hi & 0xFF), k);
  const uint32_t l = (mulhi16((uint16_t)(lo & 0xFF00), k) & 0xFF00) | 0xFF;
  return h << 16 | l;
}

// The vector steps, on 16-bit lanes: at 16 bpp a lane is a pixel; at 32 bpp
// two lanes are one, the high bytes (red, blue) masked after the multiply,
// green alone in its byte, the low byte of the low half set.
#if defined(__SSE2__)
inline __m128i dim16_step(__m128i v, __m128i k) {
  const __m128i r = _mm_set1_epi16((short)0xF800), g = _mm_set1_epi16(0x07E0), b = _mm_set1_epi16(0x1F);
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_mulhi_epu16(_mm_and_si128(v, r), k), r),
                                   _mm_and_si128(_mm_mulhi_epu16(_mm_and_si128(v, g), k), g)),
                      _mm_mulhi_epu16(_mm_and_si128(v, b), k));
}
inline __m128i dim32_step(__m128i v, __m128i k) {
  const __m128i hi = _mm_set1_epi32((int)0xFF00FF00), g = _mm_set1_epi32(0x00FF0000),
                ff = _mm_set1_epi32(0xFF);
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_mulhi_epu16(_mm_and_si128(v, hi), k), hi),
                                   _mm_mulhi_epu16(_mm_and_si128(v, g), k)),
                      ff);
}
#endif

#ifdef KIVO_WIDE_VECTORS
__attribute__((target("avx2"))) inline __m256i dim16_step(__m256i v, __m256i k) {
  const __m256i r = _mm256_set1_epi16((short)0xF800), g = _mm256_set1_epi16(0x07E0),
                b = _mm256_set1_epi16(0x1F);
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(v, r), k), r),
                      _mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(v, g), k), g)),
      _mm256_mulhi_epu16(_mm256_and_si256(v, b), k));
}
__attribute__((target("avx2"))) inline __m256i dim32_step(__m256i v, __m256i k) {
  const __m256i hi = _mm256_set1_epi32((int)0xFF00FF00), g = _mm256_set1_epi32(0x00FF0000),
                ff = _mm256_set1_epi32(0xFF);
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(v, hi), k), hi),
                      _mm256_mulhi_epu16(_mm256_and_si256(v, g), k)),
      ff);
}

// The dim of n pixels of T from p, 32 bytes a step; returns the pixels done.
template <typename T>
__attribute__((target("avx2"), noinline)) int dim_wide(T* p, int n, uint16_t k) {
  constexpr int N = 32 / (int)sizeof(T);
  const __m256i kk = _mm256_set1_epi16((short)k);
  int i = 0;
  for (; i + N <= n; i += N) {
    __m256i* q = reinterpret_cast<__m256i*>(p + i);
    const __m256i v = _mm256_loadu_si256(q);
    _mm256_storeu_si256(q, sizeof(T) == 2 ? dim16_step(v, kk) : dim32_step(v, kk));
  }
  return i;
}
#endif

// The dim of n pixels of T from p in vector steps; returns the pixels done.
template <typename T>
inline int dim_vector(T* p, int n, uint16_t k) {
#ifdef KIVO_WIDE_VECTORS
  if (platform::wide_vectors()) return dim_wide(p, n, k);
#endif
#if defined(__SSE2__)
  constexpr int N = 16 / (int)sizeof(T);
  const __m128i kk = _mm_set1_epi16((short)k);
  int i = 0;
  for (; i + N <= n; i += N) {
    __m128i* q = reinterpret_cast<__m128i*>(p + i);
    const __m128i v = _mm_loadu_si128(q);
    _mm_storeu_si128(q, sizeof(T) == 2 ? dim16_step(v, kk) : dim32_step(v, kk));
  }
  return i;
#else
  int i = 0;
  constexpr int N = 32 / (int)sizeof(T);
  for (; i + N <= n; i += N)
    for (int j = 0; j < N; j++)
      if constexpr (sizeof(T) == 2)
        p[i + j] = dim16_px(p[i + j], k);
      else
        p[i + j] = dim32_px(p[i + j], k);
  return i;
#endif
}

inline void dim16(uint16_t* p, int n, uint16_t k) {
  for (int i = dim_vector(p, n, k); i < n; i++) p[i] = dim16_px(p[i], k);
}
inline void dim32(uint32_t* p, int n, uint16_t k) {
  for (int i = dim_vector(p, n, k); i < n; i++) p[i] = dim32_px(p[i], k);
}

// One colour, opaque or blended, at one depth: prepared once per primitive
// and applied to half-open row spans [x0, x1) already inside the surface.
template <int BPP, bool BLEND>
struct painter {
  uint16_t v16;
  uint32_t v32;
  uint16_t sr, sg, sb, ia;
  uint16_t dim = 0;  // black blended: the dim factor, else 0

  painter(uint32_t c, int a) : v16(rgb565(c)), v32(rgb32(c)) {
    const uint32_t ua = BLEND ? (uint32_t)a : 255u;
    ia = (uint16_t)(255 - ua);
    if (BPP == 32) {
      sr = (uint16_t)(((c >> 16) & 255) * ua);
      sg = (uint16_t)(((c >> 8) & 255) * ua);
      sb = (uint16_t)((c & 255) * ua);
    } else {
      sr = (uint16_t)((uint32_t)(v16 >> 11) * ua);
      sg = (uint16_t)((uint32_t)((v16 >> 5) & 63) * ua);
      sb = (uint16_t)((uint32_t)(v16 & 31) * ua);
    }
    if (BLEND && sr == 0 && sg == 0 && sb == 0) dim = (uint16_t)dim_factor(ia, BPP == 32 ? 255 : 63);
  }

  void operator()(int y, int x0, int x1) const {
    const int n = x1 - x0;
    if (BPP == 32) {
      if (BLEND && dim)
        dim32(row32(y) + x0, n, dim);
      else if (BLEND)
        blend32(row32(y) + x0, n, sr, sg, sb, ia);
      else
        span_fill(row32(y) + x0, n, v32);
    } else {
      if (BLEND && dim)
        dim16(row16(y) + x0, n, dim);
      else if (BLEND)
        blend16(row16(y) + x0, n, sr, sg, sb, ia);
      else
        span_fill(row16(y) + x0, n, v16);
    }
  }
};

#ifdef KIVO_WIDE_VECTORS
// The opaque painter of the AVX2 copies: only ever used inside wide_call.
template <typename T>
struct wide_painter {
  wide_splat<T> b;
  T v;
  __attribute__((target("avx2"))) explicit wide_painter(T v_) : b(v_), v(v_) {}
  __attribute__((target("avx2"))) void operator()(int y, int x0, int x1) const {
    fill_rows_with(reinterpret_cast<T*>(g_fb + (size_t)y * g_line) + x0, 0, 1, x1 - x0, v, b.b16, b.b32);
  }
};

// Runs body with the wide painter, everything it calls compiled into this
// copy (flatten) so that the spans' stores are 32 bytes wide.
template <typename T, typename F>
__attribute__((target("avx2"), flatten, noinline)) void wide_call(T v, F& body) {
  const wide_painter<T> pt(v);
  body(pt);
}
#endif

// Runs body(painter) with the painter for the surface depth and for colour
// c at alpha a (255 or more: opaque); one dispatch per primitive.
template <typename F>
inline void with_painter(uint32_t c, int a, F&& body) {
#ifdef KIVO_WIDE_VECTORS
  if (a >= 255 && platform::wide_vectors()) {
    if (g_bpp == 32)
      wide_call(rgb32(c), body);
    else
      wide_call(rgb565(c), body);
    return;
  }
#endif
  if (g_bpp == 32) {
    if (a >= 255)
      body(painter<32, false>(c, 255));
    else
      body(painter<32, true>(c, a));
  } else {
    if (a >= 255)
      body(painter<16, false>(c, 255));
    else
      body(painter<16, true>(c, a));
  }
}

// ---- Clipping ---------------------------------------------------------------

// A half-open box [x0, x1) x [y0, y1) inside the clip.
struct box {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  void mark() const { dirty_add(x0, y0, x1 - x0, y1 - y0); }
};

// Intersects [x0, x1) x [y0, y1) (64-bit so that no size overflows) with the
// clip; the same result as clipping x, y, w, h edge by edge.
inline box clip(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (x0 < g_clip_x0) x0 = g_clip_x0;
  if (y0 < g_clip_y0) y0 = g_clip_y0;
  if (x1 > g_clip_x1) x1 = g_clip_x1;
  if (y1 > g_clip_y1) y1 = g_clip_y1;
  if (x0 >= x1 || y0 >= y1) return box{0, 0, 0, 0};
  return box{(int)x0, (int)y0, (int)x1, (int)y1};
}

inline box clip_rect(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return box{0, 0, 0, 0};
  return clip(x, y, (int64_t)x + w, (int64_t)y + h);
}

// ---- Square roots -----------------------------------------------------------

// Largest k with k * k <= n, for n >= 0 (bit by bit, integers only).
inline int64_t isqrt(int64_t n) {
  if (n <= 0) return 0;
  uint64_t v = (uint64_t)n, res = 0;
  uint64_t bit = (uint64_t)1 << 62;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= res + bit) {
      v -= res + bit;
      res = (res >> 1) + bit;
    } else {
      res >>= 1;
    }
    bit >>= 2;
  }
  return (int64_t)res;
}

// isqrt over a sequence of slowly changing arguments (successive rows of a
// shape): walks from the previous root, so a whole shape costs O(radius).
struct root_walk {
  int64_t k = -1;
  // Largest k with k * k <= n; -1 when n < 0.
  int64_t at(int64_t n) {
    if (n < 0) return -1;
    // A far jump (the flat top of a huge circle) restarts from isqrt.
    if (k < 0 || n > (k + 8) * (k + 8) || (k > 8 && n < (k - 8) * (k - 8))) {
      k = isqrt(n);
      return k;
    }
    while ((k + 1) * (k + 1) <= n) k++;
    while (k * k > n) k--;
    return k;
  }
};

// Intersects the inclusive span [lo, hi] with the box's columns and paints it.
template <typename P>
inline void paint_span(const P& pt, const box& b, int y, int64_t lo, int64_t hi) {
  if (lo < b.x0) lo = b.x0;
  if (hi > (int64_t)b.x1 - 1) hi = (int64_t)b.x1 - 1;
  if (lo <= hi) pt(y, (int)lo, (int)hi + 1);
}

inline bool g_ready() { return g_init_ok && g_fb; }

// A box grown to hold the boxes of several shapes, marked dirty once.
struct bounds {
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  void add(const box& b) {
    if (b.empty()) return;
    x0 = std::min(x0, b.x0);
    y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1);
    y1 = std::max(y1, b.y1);
  }
  void mark() const {
    if (x0 < x1 && y0 < y1) dirty_add(x0, y0, x1 - x0, y1 - y0);
  }
};

// The disc of radius R >= 1 about (cx, cy): one span per row, the rows
// above and below the centre sharing each root.
template <typename P>
void disc_spans(const P& pt, int64_t cx, int64_t cy, int64_t R, bounds& bb) {
  const box b = clip(cx - R, cy - R, cx + R + 1, cy + R + 1);
  if (b.empty()) return;
  const int64_t top = cy - b.y0, bottom = (int64_t)b.y1 - 1 - cy;  // reach of the box
  const int64_t d0 = top >= 0 && bottom >= 0 ? 0 : std::min(std::abs(top), std::abs(bottom));
  const int64_t d1 = std::max(std::abs(top), std::abs(bottom));
  // k = isqrt(R^2 - d^2) walked down as d grows, with e = R^2 - d^2 - k^2
  // kept in [0, 2k]: no multiplication per row.
  int64_t k = isqrt(R * R - d0 * d0);  // d <= R throughout: k >= 0
  int64_t e = R * R - d0 * d0 - k * k;
  for (int64_t d = d0; d <= d1; d++) {
    if (d > d0) {
      e -= 2 * d - 1;
      while (e < 0) {
        e += 2 * k - 1;
        k--;
      }
    }
    // The rows above and below share the span, clipped once.
    const int64_t lo = std::max<int64_t>(cx - k, b.x0),
                  hi = std::min<int64_t>(cx + k, (int64_t)b.x1 - 1);
    if (lo > hi) continue;
    if (d <= top) pt((int)(cy - d), (int)lo, (int)hi + 1);
    if (d > 0 && d <= bottom) pt((int)(cy + d), (int)lo, (int)hi + 1);
  }
  bb.add(b);
}

}  // namespace
}  // namespace kivo::gfx
