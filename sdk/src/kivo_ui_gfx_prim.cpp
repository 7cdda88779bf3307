// Graphics core, primitives: clear, rectangles (opaque and blended), rounded
// rectangles and outlines, discs, thick lines, rings and arcs, the status-bar
// icon blit and the RGBA image blit, into the back buffer at 16 or 32 bpp.
//
// Every shape is decided by an integer per-pixel rule (rr_inside, the disc
// and ring distance tests). The fills do not test pixel by pixel: each row's
// span is derived from the rule (an integer square root walked from row to
// row), clipped once, and filled with a straight loop. The span loops work
// on 16-byte generic vectors; a ragged end is one more overlapping step.
// Short blended spans take the scalar form of the same arithmetic; short
// solid ones overlapping smaller stores. On x86-64 processors with AVX2 the
// opaque fills run in copies compiled for 32-byte stores (wide_call). No
// intrinsics, no allocation.
//
// Index
//   Span kernels ..... span_steps, span_fill, blend16/32, rgba_over*, dim16/32,
//                      painter
//   Clipping ......... box, clip, clip_rect
//   Square roots ..... isqrt, root_walk
//   Rounded shapes ... rr_shape, round_fill, rr_inside
//   Angles ........... m_cos90, cos_deg, sin_deg
//   Lines ............ stamp_at, stamp_run
//   Public API ....... clear, rectangles, rounded, disc, line, ring/arc,
//                      icon blit, RGBA blit
//
// Calls: the dirty set (dirty_add, dirty_full) and the icon masks
// (sb_icon_mask). Reads no files or environment.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "kivo_ui.h"
#include "kivo_ui_gfx_internal.h"

namespace gfx {
namespace {

inline uint16_t* row16(int y) { return reinterpret_cast<uint16_t*>(g_fb + (size_t)y * g_line); }
inline uint32_t* row32(int y) { return reinterpret_cast<uint32_t*>(g_fb + (size_t)y * g_line); }

// ------------------------------------------------------------ Span kernels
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

template <typename T>
inline void span_fill(T* p, int n, T v) {
  if (n >= kLibFill) {
    lib_fill(p, n, v);
    return;
  }
  typedef T vec16 __attribute__((vector_size(16)));
  const vec16 b = vec16{} + v;
  fill_stores(p, n, v, b, b);
}

// On x86-64 the baseline has no 32-byte stores. Where the processor has
// AVX2, rectangles and the opaque shapes run in copies compiled for it
// (wide_fill_rows, wide_call), each called once per primitive.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KIVO_WIDE_FILL 1
bool g_wide_stores = __builtin_cpu_supports("avx2");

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

// n pixels in each of rows rows from p, pitch bytes apart.
template <typename T>
__attribute__((target("avx2"), noinline)) void wide_fill_rows(T* p, size_t pitch, int rows, int n, T v) {
  const wide_splat<T> b(v);
  for (int r = 0; r < rows; r++) {
    if (n >= kLibFill)
      lib_fill(p, n, v);
    else
      fill_stores(p, n, v, b.b16, b.b32);
    p = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + pitch);
  }
}
#endif

// The same span in each of rows rows from p, pitch bytes apart: a
// rectangle, the splat made once.
template <typename T>
inline void rows_fill(T* p, size_t pitch, int rows, int n, T v) {
#ifdef KIVO_WIDE_FILL
  if (g_wide_stores) {
    wide_fill_rows(p, pitch, rows, n, v);
    return;
  }
#endif
  typedef T vec16 __attribute__((vector_size(16)));
  const vec16 b = vec16{} + v;
  for (int r = 0; r < rows; r++) {
    if (n >= kLibFill)
      lib_fill(p, n, v);
    else
      fill_stores(p, n, v, b, b);
    p = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + pitch);
  }
}

// Channels of one RGBA pixel (bytes red, green, blue, alpha) loaded as a
// host-order word, so a block of pixels loads as one vector.
constexpr bool kLittle = std::endian::native == std::endian::little;
template <typename V> inline V rgba_r(V w) {
  if constexpr (kLittle) return w & 255; else return w >> 24;
}
template <typename V> inline V rgba_g(V w) {
  if constexpr (kLittle) return (w >> 8) & 255; else return (w >> 16) & 255;
}
template <typename V> inline V rgba_b(V w) {
  if constexpr (kLittle) return (w >> 16) & 255; else return (w >> 8) & 255;
}
template <typename V> inline V rgba_a(V w) {
  if constexpr (kLittle) return w >> 24; else return w & 255;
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

// The dim kernels: plain loops in fixed blocks of the row itself, which the
// compiler turns into vector high-half multiplies.
inline uint16_t mulhi16(uint16_t a, uint16_t b) { return (uint16_t)(((uint32_t)a * b) >> 16); }
inline uint16_t dim16_px(uint16_t v, uint16_t k) {
  return (uint16_t)((mulhi16((uint16_t)(v & 0xF800), k) & 0xF800) |
                    (mulhi16((uint16_t)(v & 0x07E0), k) & 0x07E0) | mulhi16((uint16_t)(v & 0x1F), k));
}
inline void dim16(uint16_t* p, int n, uint16_t k) {
  int i = 0;
  for (; i + 16 <= n; i += 16)
    for (int j = 0; j < 16; j++) p[i + j] = dim16_px(p[i + j], k);
  for (; i < n; i++) p[i] = dim16_px(p[i], k);
}

// A 32 bpp word is RRGG in its high half and BBFF in its low half.
// A 32 bpp word is RRGG in its high half and BBFF in its low half.
inline uint32_t dim32_px(uint32_t w, uint16_t k) {
  const uint16_t hi = (uint16_t)(w >> 16), lo = (uint16_t)w;
  const uint32_t h = (mulhi16((uint16_t)(hi & 0xFF00), k) & 0xFF00) | mulhi16((uint16_t)(hi & 0xFF), k);
  const uint32_t l = (mulhi16((uint16_t)(lo & 0xFF00), k) & 0xFF00) | 0xFF;
  return h << 16 | l;
}
inline void dim32(uint32_t* p, int n, uint16_t k) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; j++) p[i + j] = dim32_px(p[i + j], k);
  for (; i < n; i++) p[i] = dim32_px(p[i], k);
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

// Runs body(painter) with the painter for the surface depth and for colour
// c at alpha a (255 or more: opaque); one dispatch per primitive.
#ifdef KIVO_WIDE_FILL
// The opaque painter of the AVX2 copies: only ever used inside wide_call.
template <typename T>
struct wide_painter {
  wide_splat<T> b;
  T v;
  __attribute__((target("avx2"))) explicit wide_painter(T v_) : b(v_), v(v_) {}
  __attribute__((target("avx2"))) void operator()(int y, int x0, int x1) const {
    T* p = reinterpret_cast<T*>(g_fb + (size_t)y * g_line) + x0;
    const int n = x1 - x0;
    if (n >= kLibFill)
      lib_fill(p, n, v);
    else
      fill_stores(p, n, v, b.b16, b.b32);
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

template <typename F>
inline void with_painter(uint32_t c, int a, F&& body) {
#ifdef KIVO_WIDE_FILL
  if (a >= 255 && g_wide_stores) {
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

// ---------------------------------------------------------------- Clipping

// A half-open box [x0, x1) x [y0, y1) inside the surface.
struct box {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  void mark() const { dirty_add(x0, y0, x1 - x0, y1 - y0); }
};

// Intersects [x0, x1) x [y0, y1) (64-bit so that no size overflows) with the
// surface; the same result as clipping x, y, w, h edge by edge.
box clip(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > g_xres) x1 = g_xres;
  if (y1 > g_yres) y1 = g_yres;
  if (x0 >= x1 || y0 >= y1) return box{0, 0, 0, 0};
  return box{(int)x0, (int)y0, (int)x1, (int)y1};
}

box clip_rect(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return box{0, 0, 0, 0};
  return clip(x, y, (int64_t)x + w, (int64_t)y + h);
}

// ----------------------------------------------------------- Square roots

// Largest k with k * k <= n, for n >= 0 (bit by bit, integers only).
int64_t isqrt(int64_t n) {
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

// -------------------------------------------------------- Rounded shapes

// A rounded rectangle prepared for row spans; the same geometry as rr_inside.
struct rr_shape {
  int64_t x, y, w, h, r;
  bool plain;
  int64_t lcx, rcx, tcy, bcy;
  root_walk root;

  rr_shape(int64_t x_, int64_t y_, int64_t w_, int64_t h_, int64_t r_)
      : x(x_), y(y_), w(w_), h(h_), r(r_) {
    plain = r <= 0 || w < 2 * r || h < 2 * r;
    lcx = x + r;
    rcx = x + w - 1 - r;
    tcy = y + r;
    bcy = y + h - 1 - r;
  }

  // The pixels of row py for which rr_inside holds, as the inclusive span
  // [lo, hi]; false when the row has none. The corner zones of one row never
  // overlap (lcx <= rcx + 1), so the set is always one span.
  bool span(int64_t py, int64_t& lo, int64_t& hi) {
    if (w <= 0 || h <= 0 || py < y || py >= y + h) return false;
    if (plain) {
      lo = x;
      hi = x + w - 1;
      return true;
    }
    int64_t dy = 0;
    if (py < tcy)
      dy = tcy - py;
    else if (py > bcy)
      dy = py - bcy;
    if (dy == 0) {
      lo = x;
      hi = x + w - 1;
      return true;
    }
    const int64_t k = root.at(r * r - dy * dy);  // dy <= r, so k >= 0
    lo = lcx - k;
    hi = rcx + k;
    return lo <= hi;
  }
};

// An opaque fill of a box inside the surface; nothing dirty.
void fill_box(const box& b, uint32_t color) {
  const int n = b.x1 - b.x0;
  if (g_bpp == 32)
    rows_fill(row32(b.y0) + b.x0, g_line, b.y1 - b.y0, n, rgb32(color));
  else
    rows_fill(row16(b.y0) + b.x0, g_line, b.y1 - b.y0, n, rgb565(color));
}

// Rounded fill, opaque or blended: one span per row of the clipped box.
// The rows between the corners are whole rows of the box (when opaque, one
// rectangle fill); the corner rows take their span from the corner's root.
void round_fill(int x, int y, int w, int h, int r, uint32_t color, int alpha) {
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  const rr_shape s(x, y, w, h, r);
  const int band0 = s.plain ? b.y0 : (int)std::clamp<int64_t>(s.tcy, b.y0, b.y1);
  const int band1 = s.plain ? b.y1 : (int)std::clamp<int64_t>(s.bcy + 1, band0, b.y1);
  with_painter(color, alpha, [&](const auto& pt) {
    root_walk root;
    auto corner_row = [&](int py, int64_t dy) {
      const int64_t k = root.at(s.r * s.r - dy * dy);  // 1 <= dy <= r: k >= 0
      paint_span(pt, b, py, s.lcx - k, s.rcx + k);
    };
    for (int py = b.y0; py < band0; py++) corner_row(py, s.tcy - py);
    if (alpha < 255)
      for (int py = band0; py < band1; py++) pt(py, b.x0, b.x1);
    for (int py = band1; py < b.y1; py++) corner_row(py, py - s.bcy);
  });
  if (alpha >= 255 && band0 < band1) fill_box(box{b.x0, band0, b.x1, band1}, color);
  b.mark();
}

bool g_ready() { return g_init_ok && g_fb; }

} // namespace

bool set_wide_fills(bool on) {
#ifdef KIVO_WIDE_FILL
  const bool was = g_wide_stores;
  g_wide_stores = on && __builtin_cpu_supports("avx2");
  return was;
#else
  (void)on;
  return false;
#endif
}

namespace {

// ------------------------------------------------------------------ Lines

// Coordinate of stamp i of a line, a0 + d * i / n truncating (|d| < n,
// 0 <= i <= n). Line ends are ints, so n <= 2^32 and |d| * i < 2^64: the
// magnitude is exact in unsigned 64 bits (past 2^31 stamps a signed
// product would overflow).
int64_t stamp_at(int64_t a0, int64_t d, int64_t i, int64_t n) {
  if (i == 0) return a0;
  if (i == n) return a0 + d;
  const uint64_t p = (uint64_t)(d < 0 ? -d : d) * (uint64_t)i;
  // A 32-bit division where it suffices: it costs a fraction of a 64-bit one.
  const uint64_t m = p <= UINT32_MAX && n <= UINT32_MAX ? (uint32_t)p / (uint32_t)n : p / (uint64_t)n;
  return d < 0 ? a0 - (int64_t)m : a0 + (int64_t)m;
}

// min(a * a - b * b, cap) for a, b >= 0 and 0 <= cap < 2^63, without
// overflow: the difference is (a - b)(a + b), and a product past 64 bits is
// past the cap. Negative results (b > a) come back as they are.
int64_t sq_diff_capped(int64_t a, int64_t b, int64_t cap) {
  if (b > a) return -1;  // the callers only ask whether it is negative
  int64_t p;
  if (__builtin_mul_overflow(a - b, a + b, &p) || p > cap) return cap;
  return p;
}

// Narrows the stamps [i0, i1] to those whose coordinate lies in [lo, hi].
// The coordinate moves one way along the line (up when d >= 0), so they
// form one run, found by bisection; i0 > i1 afterwards when there is none.
void stamp_run(int64_t a0, int64_t d, int64_t n, int64_t lo, int64_t hi, int64_t& i0,
               int64_t& i1) {
  if (i0 > i1) return;
  auto at = [&](int64_t i) { return stamp_at(a0, d, i, n); };
  const int64_t first = at(i0), last = at(i1);
  if (first >= lo && first <= hi && last >= lo && last <= hi) return;  // all inside
  // Not yet reached the range, then inside, then past it.
  auto before = [&](int64_t i) { return d >= 0 ? at(i) < lo : at(i) > hi; };
  auto past = [&](int64_t i) { return d >= 0 ? at(i) > hi : at(i) < lo; };
  int64_t a = i0, b = i1 + 1;
  while (a < b) {
    const int64_t m = a + (b - a) / 2;
    if (before(m))
      a = m + 1;
    else
      b = m;
  }
  const int64_t start = a;
  b = i1 + 1;
  while (a < b) {
    const int64_t m = a + (b - a) / 2;
    if (past(m))
      b = m;
    else
      a = m + 1;
  }
  i0 = start;
  i1 = a - 1;
}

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
    const int64_t lo = std::max<int64_t>(cx - k, b.x0), hi = std::min<int64_t>(cx + k, (int64_t)b.x1 - 1);
    if (lo > hi) continue;
    if (d <= top) pt((int)(cy - d), (int)lo, (int)hi + 1);
    if (d > 0 && d <= bottom) pt((int)(cy + d), (int)lo, (int)hi + 1);
  }
  bb.add(b);
}

// A line stamp's coordinate walked from stamp to stamp: a0 + d * i / n
// truncating, as stamp_at, with no division per step (|d| < n).
struct coord_walk {
  int64_t a, sign;    // a = a0 + sign * q
  uint64_t ad, n, r;  // ad * i = q * n + r
  coord_walk(int64_t a0, int64_t d, int64_t n_, int64_t i)
      : sign(d < 0 ? -1 : 1), ad((uint64_t)(d < 0 ? -d : d)), n((uint64_t)n_) {
    const uint64_t p = ad * (uint64_t)i;  // < 2^64, as in stamp_at
    const uint64_t q = i == 0 ? 0 : p / n;
    r = i == 0 ? 0 : p % n;
    a = d < 0 ? a0 - (int64_t)q : a0 + (int64_t)q;
  }
  int64_t at() const { return a; }
  void next() {
    r += ad;
    if (r >= n) {
      r -= n;
      a += sign;
    }
  }
};

// Widths up to twice this are drawn by the row sweep below.
constexpr int64_t kSweepHalf = 128;

// The union of discs of radius half (2 <= half <= kSweepHalf) stamped along
// a path whose y moves one way (by at most one per stamp) and whose x moves
// by at most one per stamp: one span per row. Stamps sharing a y form a run
// whose x range is its ends; each run widens the spans of the 2 * half + 1
// rows around it by the disc's root at that distance, and a row is painted
// once the runs have moved past its reach. (A row's discs have centres at
// most a pixel apart and each holds its centre, so their union is one
// span.) Rows are counted along the path: u = sy * y.
//
// A disc of radius half + 1 about the last stamp (an arc's chord whose ends
// are equal) joins the sweep too: on the rows within half of its centre it
// only widens a span that already holds the stamp's own disc, so each stays
// one span. Its two tips, a pixel each half + 1 rows away, touch the rest
// of their row when they stand next to a stamp of the row before (behind:
// the run's first stamp) or after (ahead: the run's last); a tip that does
// not is painted on its own.
template <typename P>
struct sweep {
  static constexpr int kRing = 512;  // the most slots: 2 * kSweepHalf + 2 rounded up
  static constexpr int64_t kNone = INT64_MIN;
  const P& pt;
  bounds& bb;
  int64_t half, sy = 1;
  bool active = false;
  int64_t u = 0, next = 0, ra = 0, rb = 0;  // current run, first unpainted row
  int64_t fx = 0, lx = 0, tip = kNone;      // the run's first and last x; a tip ahead
  int64_t minx = 0, maxx = 0, u_first = 0;
  int64_t root_at[kSweepHalf + 1];
  int64_t root_pt[kSweepHalf + 1];  // the roots of radius half + 1
  int64_t lo[kRing], hi[kRing];

  // Ring slots in use, less one: a power of two of at least 2 * half + 2
  // (the rows a run reaches, one row behind them for a tip).
  uint64_t mask;

  sweep(const P& p, int64_t h, bounds& b)
      : pt(p), bb(b), half(h), mask(std::bit_ceil((uint64_t)(2 * h + 2)) - 1) {
    root_walk root, root1;
    for (int64_t d = 0; d <= half; d++) {
      root_at[d] = root.at(half * half - d * d);
      root_pt[d] = root1.at((half + 1) * (half + 1) - d * d);
    }
    for (uint64_t j = 0; j <= mask; j++) {
      lo[j] = INT64_MAX;
      hi[j] = INT64_MIN;
    }
  }
  size_t slot(int64_t row) const { return (size_t)((uint64_t)row & mask); }
  void widen(int64_t row, int64_t a, int64_t b) {
    const size_t j = slot(row);
    lo[j] = std::min(lo[j], a);
    hi[j] = std::max(hi[j], b);
  }
  void pixel(int64_t row, int64_t x) {
    const int64_t py = sy * row;
    if (py >= 0 && py < g_yres && x >= 0 && x < g_xres) pt((int)py, (int)x, (int)x + 1);
  }
  // The tip ahead of the run: joins its row only from the run's last stamp.
  void tip_ahead() {
    if (tip == kNone) return;
    if (tip == lx)
      widen(u + half + 1, tip, tip);
    else
      pixel(u + half + 1, tip);
    tip = kNone;
  }

  void paint_to(int64_t end) {
    const box surface{0, 0, g_xres, g_yres};
    for (; next < end; next++) {
      const size_t j = slot(next);
      const int64_t py = sy * next;
      if (lo[j] <= hi[j] && py >= 0 && py < g_yres) paint_span(pt, surface, (int)py, lo[j], hi[j]);
      lo[j] = INT64_MAX;
      hi[j] = INT64_MIN;
    }
  }
  void run() {
    paint_to(u - half);  // later runs, and the tips behind them, reach no row above u - half
    widen(u, ra - half, rb + half);
    for (int64_t d = 1; d <= half; d++) {
      const int64_t k = root_at[d];
      widen(u - d, ra - k, rb + k);
      widen(u + d, ra - k, rb + k);
    }
    tip_ahead();
    minx = std::min(minx, ra);  // every stamp is in one run
    maxx = std::max(maxx, rb);
  }
  void start(int64_t x, int64_t y, int64_t dir) {
    sy = dir < 0 ? -1 : 1;
    active = true;
    u = u_first = sy * y;
    next = u - half - 1;  // a tip behind the first run
    ra = rb = fx = lx = minx = maxx = x;
  }
  void add(int64_t x, int64_t y) {
    const int64_t v = sy * y;
    if (v != u) {
      run();
      u = v;
      ra = rb = fx = x;
    } else {
      ra = std::min(ra, x);
      rb = std::max(rb, x);
    }
    lx = x;
  }
  // The disc of radius half + 1 about the last stamp added, (lx, sy * u).
  void point() {
    const int64_t x = lx, R = half + 1;
    widen(u, x - R, x + R);
    for (int64_t d = 1; d <= half; d++) {
      const int64_t k = root_pt[d];
      widen(u - d, x - k, x + k);
      widen(u + d, x - k, x + k);
    }
    if (x == fx)
      widen(u - R, x, x);
    else
      pixel(u - R, x);
    if (tip != x) {
      if (tip != kNone) pixel(u + R, tip);
      tip = x;
    }
    const int64_t y = sy * u;
    bb.add(clip(x - R, y - R, x + R + 1, y + R + 1));
  }
  void finish() {
    if (!active) return;
    run();
    paint_to(u + half + 2);
    active = false;
    // Dirty: the stamps' squares, as their discs would mark them one by one.
    const int64_t ya = sy * u_first, yb = sy * u;
    bb.add(clip(minx - half, std::min(ya, yb) - half, maxx + half + 1, std::max(ya, yb) + half + 1));
  }
  // Stamps i0..i1 of the line from (x0, y0) by (dx, dy) in n stamps.
  void add_stamps(int64_t x0, int64_t y0, int64_t dx, int64_t dy, int64_t n, int64_t i0, int64_t i1) {
    coord_walk X(x0, dx, n, i0), Y(y0, dy, n, i0);
    if (!active) start(X.at(), Y.at(), dy);
    add(X.at(), Y.at());
    for (int64_t i = i0 + 1; i <= i1; i++) {
      X.next();
      Y.next();
      add(X.at(), Y.at());
    }
  }
};

// The stamps of the line from (x0, y0) by (dx, dy) (n > 1 stamps) within
// reach of the surface, as i0..i1; i0 > i1 when none is.
void stamps_in_reach(int64_t x0, int64_t y0, int64_t dx, int64_t dy, int64_t n, int64_t reach,
                     int64_t& i0, int64_t& i1) {
  i0 = 0;
  i1 = n;
  stamp_run(x0, dx, n, -reach, (int64_t)g_xres - 1 + reach, i0, i1);
  stamp_run(y0, dy, n, -reach, (int64_t)g_yres - 1 + reach, i0, i1);
}

// A line of stamps from (x0, y0) to (x1, y1), each a disc of radius
// width / 2 (a pixel when that is 1 or less); both ends equal: one disc of
// radius width / 2 + 1. Returns false, drawing nothing, for widths past the
// sweep's reach, which the caller stamps disc by disc.
template <typename P>
bool line_into(const P& pt, int x0, int y0, int x1, int y1, int width, uint32_t color, bounds& bb) {
  const int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t n = (adx > ady ? adx : ady) + 1;
  int64_t half = width / 2;
  if (n <= 1) {
    if (half + 1 > 0) disc_spans(pt, x0, y0, half + 1, bb);
    return true;
  }
  if (half > kSweepHalf) return false;
  if (half <= 0) half = 1;
  // Only stamps within reach of the surface can draw (or mark) anything.
  int64_t i0, i1;
  stamps_in_reach(x0, y0, dx, dy, n, half > 1 ? half : 0, i0, i1);
  if (i0 > i1) return true;
  if (half > 1) {
    sweep<P> sw(pt, half, bb);
    sw.add_stamps(x0, y0, dx, dy, n, i0, i1);
    sw.finish();
    return true;
  }
  // One pixel per stamp, nothing dirty.
  for (int64_t i = i0; i <= i1; i++) put_px((int)stamp_at(x0, dx, i, n), (int)stamp_at(y0, dy, i, n), color);
  return true;
}

} // namespace

// -------------------------------------------------------------- Angles

namespace {
constexpr int32_t m_cos90[91] = {
    1024, 1024, 1023, 1023, 1022, 1020, 1018, 1016, 1014, 1011, 1008, 1005, 1002, 998, 994, 989,
    984,  979,  974,  968,  962,  956,  949,  943,  935,  928,  920,  912,  904,  896, 887, 878,
    868,  859,  849,  839,  828,  818,  807,  796,  784,  773,  761,  749,  737,  724, 711, 698,
    685,  672,  658,  644,  630,  616,  602,  587,  573,  558,  543,  527,  512,  496, 481, 465,
    449,  433,  416,  400,  384,  367,  350,  333,  316,  299,  282,  265,  248,  230, 213, 195,
    178,  160,  143,  125,  107,  89,   71,   54,   36,   18,   0};
} // namespace

namespace {
// Cosine of a whole number of degrees in [0, 360), scaled by 1024.
constexpr int32_t cos_turn(int a) {
  if (a <= 90) return m_cos90[a];
  if (a <= 180) return -m_cos90[180 - a];
  if (a <= 270) return -m_cos90[a - 180];
  return m_cos90[360 - a];
}

// cos_deg and sin_deg over one turn, for the arc's loop.
struct turn_table {
  int16_t cos[360], sin[360];
};
constexpr turn_table make_turn_table() {
  turn_table t{};
  for (int a = 0; a < 360; a++) {
    t.cos[a] = (int16_t)cos_turn(a);
    t.sin[a] = (int16_t)cos_turn((450 - a) % 360);  // cos(90 - a)
  }
  return t;
}
constexpr turn_table kTurn = make_turn_table();
} // namespace

// Cosine of a whole number of degrees, scaled by 1024.
int32_t cos_deg(int a) {
  a %= 360;
  if (a < 0) a += 360;
  return cos_turn(a);
}

int32_t sin_deg(int a) { return cos_deg(90 - (a % 360)); }

// One row of a scaled image: n pixels from column x of row y (inside the
// surface), pixel i taken from src_row at column cols[i]; no dirty area.
void blit_rgba_cols(int x, int y, int n, const uint8_t* src_row, const int32_t* cols, int alpha) {
  if (!g_ready() || !src_row || n <= 0 || alpha <= 0) return;
  if (y < 0 || y >= g_yres || x < 0 || n > g_xres - x) return;
  rgba_row(y, x, n, rgba_pick{src_row, cols}, alpha);
}

// The per-pixel rounded-rectangle rule.
bool rr_inside(int px, int py, int x, int y, int w, int h, int r) {
  const int64_t X = x, Y = y, W = w, H = h, R = r, PX = px, PY = py;
  if (PX < X || PX >= X + W || PY < Y || PY >= Y + H) return false;
  if (R <= 0 || W < 2 * R || H < 2 * R) return true;
  const int64_t lcx = X + R, rcx = X + W - 1 - R, tcy = Y + R, bcy = Y + H - 1 - R;
  auto in = [&](int64_t cx, int64_t cy) {
    return (PX - cx) * (PX - cx) + (PY - cy) * (PY - cy) <= R * R;
  };
  if (PX < lcx && PY < tcy) return in(lcx, tcy);
  if (PX > rcx && PY < tcy) return in(rcx, tcy);
  if (PX < lcx && PY > bcy) return in(lcx, bcy);
  if (PX > rcx && PY > bcy) return in(rcx, bcy);
  return true;
}

} // namespace gfx

using namespace gfx;

// ------------------------------------------------------------ Public API

extern "C" {

void kivo_ui_clear(uint32_t color) {
  if (!g_ready()) return;
  // The surface has no row padding: one span over every pixel.
  const int n = g_xres * g_yres;
  if (g_bpp == 32) {
    span_fill(reinterpret_cast<uint32_t*>(g_fb), n, rgb32(color));
  } else {
    // Two pixels per 32-bit store, plus the odd last pixel.
    const uint16_t p = rgb565(color);
    const uint32_t pair = ((uint32_t)p << 16) | p;
    uint32_t* q = reinterpret_cast<uint32_t*>(g_fb);
    span_fill(q, n / 2, pair);
    if (n & 1) reinterpret_cast<uint16_t*>(g_fb)[n - 1] = p;
  }
  dirty_full();
}

void kivo_ui_fill_rect(int x, int y, int w, int h, uint32_t color) {
  if (!g_ready()) return;
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  fill_box(b, color);
  b.mark();
}

void kivo_ui_put_px(int x, int y, uint32_t color) {
  if (!g_ready()) return;
  put_px(x, y, color);
  dirty_add(x, y, 1, 1);
}

void kivo_ui_draw_rect(int x, int y, int w, int h, uint32_t color) {
  if (!g_ready() || w <= 0 || h <= 0) return;
  // The far edges in 64 bits: one past the int range is off the surface.
  const int64_t bottom = (int64_t)y + h - 1, right = (int64_t)x + w - 1;
  kivo_ui_fill_rect(x, y, w, 1, color);
  if (bottom <= INT32_MAX) kivo_ui_fill_rect(x, (int)bottom, w, 1, color);
  kivo_ui_fill_rect(x, y, 1, h, color);
  if (right <= INT32_MAX) kivo_ui_fill_rect((int)right, y, 1, h, color);
}

void kivo_gfx_fill_round(int x, int y, int w, int h, int r, uint32_t color) {
  if (!g_ready()) return;
  round_fill(x, y, w, h, r, color, 255);
}

// The 1-px rounded outline: the shape minus the shape inset by one pixel
// with radius r - 1, i.e. up to two spans per row.
void kivo_ui_draw_rect_round(int x, int y, int w, int h, int r, uint32_t color) {
  if (!g_ready()) return;
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  with_painter(color, 255, [&](const auto& pt) {
    rr_shape outer(x, y, w, h, r);
    const bool has_inner = w > 2 && h > 2;
    rr_shape inner((int64_t)x + 1, (int64_t)y + 1, (int64_t)w - 2, (int64_t)h - 2,
                   r - 1 > 0 ? r - 1 : 0);
    for (int py = b.y0; py < b.y1; py++) {
      int64_t lo, hi, ilo, ihi;
      if (!outer.span(py, lo, hi)) continue;
      if (has_inner && inner.span(py, ilo, ihi)) {
        paint_span(pt, b, py, lo, ilo - 1 < hi ? ilo - 1 : hi);
        paint_span(pt, b, py, ihi + 1 > lo ? ihi + 1 : lo, hi);
      } else {
        paint_span(pt, b, py, lo, hi);
      }
    }
  });
  b.mark();
}

void kivo_gfx_fill_round_alpha(int x, int y, int w, int h, int r, uint32_t color, int alpha) {
  if (!g_ready() || alpha <= 0 || w <= 0 || h <= 0) return;
  if (alpha >= 255) {
    kivo_gfx_fill_round(x, y, w, h, r, color);
    return;
  }
  round_fill(x, y, w, h, r, color, alpha);
}

void kivo_ui_fill_rect_alpha(int x, int y, int w, int h, uint32_t color, int alpha) {
  if (!g_ready() || alpha <= 0) return;
  if (alpha >= 255) {
    kivo_ui_fill_rect(x, y, w, h, color);
    return;
  }
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  with_painter(color, alpha, [&](const auto& pt) {
    for (int py = b.y0; py < b.y1; py++) pt(py, b.x0, b.x1);
  });
  b.mark();
}

void kivo_gfx_fill_circle(int cx, int cy, int r, uint32_t color) {
  if (!g_ready() || r <= 0) return;
  bounds bb;
  with_painter(color, 255, [&](const auto& pt) { disc_spans(pt, cx, cy, r, bb); });
  bb.mark();
}

void kivo_gfx_line(int x0, int y0, int x1, int y1, int width, uint32_t color) {
  if (!g_ready()) return;
  bool done = false;
  bounds bb;
  with_painter(color, 255, [&](const auto& pt) { done = line_into(pt, x0, y0, x1, y1, width, color, bb); });
  bb.mark();
  if (done) return;
  // Past the sweep's widths: disc by disc.
  const int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t n = (adx > ady ? adx : ady) + 1;
  int half = width / 2;
  if (n <= 1) {
    kivo_gfx_fill_circle(x0, y0, half + 1, color);
    return;
  }
  if (half <= 0) half = 1;
  // Only stamps within reach of the surface can draw (or mark) anything: a
  // line running far off the surface costs its visible part alone.
  const int64_t reach = half > 1 ? half : 0;
  int64_t i0 = 0, i1 = n;
  stamp_run(x0, dx, n, -reach, (int64_t)g_xres - 1 + reach, i0, i1);
  stamp_run(y0, dy, n, -reach, (int64_t)g_yres - 1 + reach, i0, i1);
  if (half > 1 && i0 <= i1) {
    // Every stamp paints the same opaque colour, so one disc that covers the
    // whole surface paints all that the others would: draw it alone. With a
    // huge width this turns a billion full-surface discs into one. The stamp
    // nearest the surface's centre is the one tried (and its neighbours).
    // The projection is only a guess at where to look (any covering stamp
    // paints the same), so doubles serve: their error is far below one stamp.
    const int64_t W = g_xres, H = g_yres;
    const double ex = (double)(W - 1 - 2 * (int64_t)x0), ey = (double)(H - 1 - 2 * (int64_t)y0);
    const double len2 = (double)dx * (double)dx + (double)dy * (double)dy;  // > 0: n > 1
    const double t = (ex * (double)dx + ey * (double)dy) * (double)n / (2 * len2);
    const int64_t c = (int64_t)std::clamp(t, (double)i0, (double)i1);
    const int64_t r2 = (int64_t)half * half;
    auto covers = [&](int64_t i) {
      const int64_t px = stamp_at(x0, dx, i, n), py = stamp_at(y0, dy, i, n);
      const int64_t fx = std::max<int64_t>(px, W - 1 - px), fy = std::max<int64_t>(py, H - 1 - py);
      if (fx > half || fy > half) return false;  // keeps the squares below 2^63
      return fx * fx + fy * fy <= r2;            // the farthest corner is inside the disc
    };
    for (int64_t i = std::max(i0, c - 2); i <= std::min(i1, c + 2); i++) {
      if (covers(i)) {
        kivo_gfx_fill_circle((int)stamp_at(x0, dx, i, n), (int)stamp_at(y0, dy, i, n), half, color);
        return;
      }
    }
  }
  for (int64_t i = i0; i <= i1; i++) {
    const int px = (int)stamp_at(x0, dx, i, n), py = (int)stamp_at(y0, dy, i, n);
    if (half > 1)
      kivo_gfx_fill_circle(px, py, half, color);
    else
      put_px(px, py, color);
  }
}

void kivo_gfx_ring_arc(int cx, int cy, int r, int thickness, int start_deg, int sweep_deg,
                       uint32_t color) {
  if (!g_ready() || r <= 0) return;
  if (sweep_deg >= 360 || sweep_deg <= -360) {
    int64_t ri = (int64_t)r - thickness / 2;
    if (ri < 0) ri = 0;
    const int64_t ro = (int64_t)r + thickness / 2;
    const box b = clip((int64_t)cx - ro, (int64_t)cy - ro, (int64_t)cx + ro + 1, (int64_t)cy + ro + 1);
    if (b.empty()) return;
    // A root past the box's farthest column paints (or hollows) the whole
    // row, so both arguments are capped there: huge radii square past 64
    // bits, and the cap keeps the roots in range.
    const int64_t mx = std::max((int64_t)b.x1 - 1 - cx, (int64_t)cx - b.x0);
    const int64_t cap = mx * mx;  // mx < 2^32
    with_painter(color, 255, [&](const auto& pt) {
      root_walk outer, inner;
      for (int py = b.y0; py < b.y1; py++) {
        const int64_t ady = std::abs((int64_t)py - cy);
        const int64_t ko = outer.at(sq_diff_capped(ro, ady, cap));
        if (ko < 0) continue;
        // Hole: dx * dx < ri * ri - dy * dy, i.e. |dx| <= ki.
        const int64_t hole = ady < ri ? sq_diff_capped(ri, ady, cap + 1) - 1 : -1;
        const int64_t ki = inner.at(std::min(hole, cap));
        if (ki < 0) {
          paint_span(pt, b, py, (int64_t)cx - ko, (int64_t)cx + ko);
        } else {
          paint_span(pt, b, py, (int64_t)cx - ko, (int64_t)cx - ki - 1);
          paint_span(pt, b, py, (int64_t)cx + ki + 1, (int64_t)cx + ko);
        }
      }
    });
    b.mark();
    return;
  }
  int s = sweep_deg % 360;
  if (s < 0) s += 360;
  if (s == 0) return;
  int n = s / 2 + 1;
  if (n < 2) n = 2;
  // Chord i ends at start + s * i / n degrees (truncated), taken in [0, 360)
  // as the cosine reduces it anyway: stepped by s / n with the remainder
  // carried, so no division per chord.
  const int step = s / n, step_rem = s % n;
  int a = (int)(start_deg % 360);
  if (a < 0) a += 360;
  // A point past the int range is far off the surface: it is held at the
  // range's end rather than wrapped around to the other side.
  auto to_int = [](int64_t v) { return (int)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); };
  auto point_x = [&](int t) { return to_int(cx + (int64_t)r * kTurn.cos[t] / 1024); };
  auto point_y = [&](int t) { return to_int(cy - (int64_t)r * kTurn.sin[t] / 1024); };
  // The chords share one painter and one dirty box; widths past the
  // sweep's reach go line by line.
  // Thick chords join into one sweep for as long as their y runs one way
  // and every stamp is within reach (each chord starts on the last one's
  // end, so the path stays connected); a turn or a gap starts a new sweep.
  // Sweeps may overlap: the colour is opaque. A chord whose ends are equal
  // is a disc about the sweep's last stamp; the same disc again is skipped.
  const int64_t half = thickness / 2;
  const bool wide = half > kSweepHalf, thick = half > 1 && !wide;
  // Every chord end lies within r of the centre: when that whole box is in
  // the sweep's reach, so is every stamp.
  const bool in_reach = (int64_t)cx - r >= -half && (int64_t)cx + r <= (int64_t)g_xres - 1 + half &&
                        (int64_t)cy - r >= -half && (int64_t)cy + r <= (int64_t)g_yres - 1 + half;
  bounds bb;
  with_painter(color, 255, [&](const auto& pt) {
    using P = std::decay_t<decltype(pt)>;
    sweep<P> sw(pt, thick ? half : 2, bb);
    int px = point_x(a), py = point_y(a);
    bool disc_here = false;  // the disc about (px, py) is drawn
    for (int i = 1, acc = 0; i <= n; i++) {
      a += step;
      acc += step_rem;
      if (acc >= n) {
        acc -= n;
        a++;
      }
      if (a >= 360) a -= 360;
      const int qx = point_x(a), qy = point_y(a);
      const int64_t dx = (int64_t)qx - px, dy = (int64_t)qy - py;
      if (wide) {
        kivo_gfx_line(px, py, qx, qy, thickness, color);
      } else if (!thick) {
        line_into(pt, px, py, qx, qy, thickness, color, bb);
      } else if (dx == 0 && dy == 0) {
        if (!disc_here && sw.active)
          sw.point();  // the sweep's last stamp is (px, py)
        else if (!disc_here)
          line_into(pt, px, py, qx, qy, thickness, color, bb);
        disc_here = true;
      } else {
        disc_here = false;
        const int64_t n_st = std::max(std::abs(dx), std::abs(dy)) + 1;
        int64_t i0 = 0, i1 = n_st;
        if (!in_reach) stamps_in_reach(px, py, dx, dy, n_st, half, i0, i1);
        const bool turn = dy != 0 && (dy < 0) != (sw.sy < 0);
        if (n_st == 2 && i0 == 0 && i1 == 2 && sw.active && !turn) {
          sw.add(qx, qy);  // stamps (px, py) twice, then (qx, qy)
        } else {
          if (i0 > 0 || i0 > i1 || turn) sw.finish();
          if (i0 <= i1) sw.add_stamps(px, py, dx, dy, n_st, i0, i1);
          if (i1 < n_st) sw.finish();
        }
      }
      px = qx;
      py = qy;
    }
    sw.finish();
  });
  bb.mark();
}

void kivo_gfx_blit_icon(int index, int x, int y, int h, uint32_t color, int cy) {
  (void)y;  // the icon is placed on the line cy
  if (!g_ready()) return;
  const uint8_t* m = sb_icon_mask(index);
  if (!m) return;
  // Ink box: every byte above 31.
  int bx0 = kIconSize, by0 = kIconSize, bx1 = -1, by1 = -1;
  for (int r = 0; r < kIconSize; r++)
    for (int c = 0; c < kIconSize; c++)
      if (m[r * kIconSize + c] > 31) {
        if (c < bx0) bx0 = c;
        if (c > bx1) bx1 = c;
        if (r < by0) by0 = r;
        if (r > by1) by1 = r;
      }
  if (bx1 < 0) {
    bx0 = by0 = 0;
    bx1 = by1 = kIconSize - 1;
  }
  const int bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
  const int H = h > 0 ? h : bh;
  int64_t W64 = (int64_t)bw * H / bh;
  if (W64 < 1) W64 = 1;
  if (W64 > 64) W64 = 64;
  const int W = (int)W64;
  const int64_t left = (int64_t)x + (32 - W) / 2;
  const int64_t top = (int64_t)cy - H / 2;

  const uint16_t c16 = rgb565(color);
  const uint32_t cr5 = c16 >> 11, cg6 = (c16 >> 5) & 63, cb5 = c16 & 31;
  const uint32_t cr = (color >> 16) & 255, cg = (color >> 8) & 255, cb = color & 255;
  // Only the target rows and columns inside the surface.
  const int i0 = top < 0 ? (int)std::min<int64_t>(-top, H) : 0;
  const int i1 = (int)std::clamp<int64_t>(g_yres - top, 0, H);
  const int j0 = left < 0 ? (int)std::min<int64_t>(-left, W) : 0;
  const int j1 = (int)std::clamp<int64_t>(g_xres - left, 0, W);
  for (int i = i0; i < i1; i++) {
    const int64_t py = top + i;
    const uint8_t* src = m + (size_t)(by0 + (int64_t)i * bh / H) * kIconSize;
    for (int j = j0; j < j1; j++) {
      const int64_t px = left + j;
      const uint32_t v = src[bx0 + j * bw / W];
      if (v <= 7) continue;
      const uint32_t k = v >> 4;
      if (g_bpp == 32) {
        // 8-bit channels, the same weights as the RGB565 blend.
        uint32_t* p = row32((int)py) + px;
        if (v >= 240) {
          *p = rgb32(color);
          continue;
        }
        const uint32_t d = *p;
        const uint32_t r = (cr * k + (d >> 24) * (16 - k)) >> 4;
        const uint32_t g = (cg * k + ((d >> 16) & 255) * (16 - k)) >> 4;
        const uint32_t b = (cb * k + ((d >> 8) & 255) * (16 - k)) >> 4;
        *p = (r << 24) | (g << 16) | (b << 8) | 0xFFu;
      } else {
        uint16_t* p = row16((int)py) + px;
        if (v >= 240) {
          *p = c16;
          continue;
        }
        const uint32_t d = *p;
        const uint32_t r = (cr5 * k + (d >> 11) * (16 - k)) >> 4;
        const uint32_t g = (cg6 * k + ((d >> 5) & 63) * (16 - k)) >> 4;
        const uint32_t b = (cb5 * k + (d & 31) * (16 - k)) >> 4;
        *p = (uint16_t)((r << 11) | (g << 5) | b);
      }
    }
  }
  dirty_add(x, 0, 32, 28);
}

void kivo_gfx_blit_rgba(int x, int y, int w, int h, const uint8_t* pixels, int alpha) {
  if (!g_ready() || !pixels || w <= 0 || h <= 0 || alpha <= 0) return;
  const box b = clip_rect(x, y, w, h);
  if (b.empty()) return;
  const int n = b.x1 - b.x0;
  for (int py = b.y0; py < b.y1; py++) {
    const uint8_t* src = pixels + ((size_t)(py - y) * (size_t)w + (size_t)(b.x0 - x)) * 4;
    rgba_row(py, b.x0, n, rgba_run{src}, alpha);
  }
  b.mark();
}

} // extern "C"
