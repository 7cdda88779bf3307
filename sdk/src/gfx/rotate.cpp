// Graphics core, turned presents: copies a rectangle of the back buffer into
// a panel that scans out turned by 90, 180 or 270 degrees, so that an app
// keeps its upright surface on a panel mounted another way. Quarter turns
// transpose blocks of pixels in registers, strip by strip of columns, so
// the source lines are used whole and each panel row is written from start
// to end; no call per pixel.
// Calls nothing else.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif
#if KIVO_WIDE_VECTORS
#include <immintrin.h>
#endif

#include "gfx/internal.h"

namespace kivo::gfx {
namespace {

constexpr int kTile = 16;

// Panel position of surface pixel (x, y) for each turn (sw x sh surface):
//    90: (y, sw - 1 - x)      180: (sw - 1 - x, sh - 1 - y)      270: (sh - 1 - y, x)
// A panel mounted a quarter turn clockwise shows the picture turned a quarter
// counter-clockwise in its own scan order: its row 0 is the surface's right
// column. Touches use the same convention (input/touch_map.cpp).
#if defined(__SSE2__)
// 32 bpp quarter turns by 4 x 4 blocks transposed in registers: four
// source rows in, four panel rows of four pixels out. Returns the columns
// of the rectangle it left (its right edge, not a multiple of 4) and rows
// below the last whole block of 4 to the scalar loop.
void turn_blocks32(const turned_copy& c, int rx, int ry, int rw, int rh, int* done_w, int* done_h) {
  const int bw = rw & ~3, bh = rh & ~3;
  *done_w = bw;
  *done_h = bh;
  const size_t line = static_cast<size_t>(c.line), dev_line = static_cast<size_t>(c.dev_line);
  const __m128i shift = _mm_cvtsi32_si128(c.shift);
  // Column i of a block goes to panel row sw - 1 - x - i at 90, x + i at 270:
  // each block steps from its first panel row by one line, down or up.
  const ptrdiff_t d_step = c.rot == 270 ? (ptrdiff_t)dev_line : -(ptrdiff_t)dev_line;
  // Strips of 16 columns, the rectangle's whole height, as the 32-byte
  // copies (turn_blocks32_wide says why).
  // Panel columns run against y at 270: the last source row comes first.
  const ptrdiff_t s_step = c.rot == 270 ? -(ptrdiff_t)line : (ptrdiff_t)line;
  for (int tx = rx; tx < rx + bw; tx += 16) {
    const int tx_end = tx + 16 < rx + bw ? tx + 16 : rx + bw;
    for (int y = ry; y < ry + bh; y += 4)
      for (int x = tx; x < tx_end; x += 4) {
        const uint8_t* r0 = c.src + (size_t)(y + (c.rot == 270 ? 3 : 0)) * line + (size_t)x * 4;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + s_step));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 2 * s_step));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 3 * s_step));
        const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
        const __m128i ef0 = _mm_unpacklo_epi32(e, f), ef1 = _mm_unpackhi_epi32(e, f);
        const __m128i col[4] = {_mm_unpacklo_epi64(ab0, ef0), _mm_unpackhi_epi64(ab0, ef0),
                                _mm_unpacklo_epi64(ab1, ef1), _mm_unpackhi_epi64(ab1, ef1)};
        uint8_t* d = c.rot == 270
                         ? c.dst + static_cast<size_t>(x) * dev_line + (size_t)(c.sh - 4 - y) * 4
                         : c.dst + static_cast<size_t>(c.sw - 1 - x) * dev_line + (size_t)y * 4;
        for (int i = 0; i < 4; ++i, d += d_step)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_srl_epi32(col[i], shift));
      }
  }
}

// 16 bpp quarter turns by 8 x 8 blocks transposed in registers (three
// rounds of unpacks): eight source rows of eight pixels in, eight panel
// rows of eight out, 16 bytes each. The edges are left as by turn_blocks32.
void turn_blocks16(const turned_copy& c, int rx, int ry, int rw, int rh, int* done_w, int* done_h) {
  const int bw = rw & ~7, bh = rh & ~7;
  *done_w = bw;
  *done_h = bh;
  const size_t line = static_cast<size_t>(c.line), dev_line = static_cast<size_t>(c.dev_line);
  // At 270 the panel columns run against y: source rows are taken from the
  // last, and the panel rows of a block follow x upwards (turn_blocks32).
  const ptrdiff_t s_step = c.rot == 270 ? -(ptrdiff_t)line : (ptrdiff_t)line;
  const ptrdiff_t d_step = c.rot == 270 ? (ptrdiff_t)dev_line : -(ptrdiff_t)dev_line;
  // Strips of 32 columns, the rectangle's whole height, as the 32 bpp
  // copies (turn_blocks32_wide says why).
  for (int tx = rx; tx < rx + bw; tx += 32) {
    const int tx_end = tx + 32 < rx + bw ? tx + 32 : rx + bw;
    for (int y = ry; y < ry + bh; y += 8)
      for (int x = tx; x < tx_end; x += 8) {
        __m128i r[8];
        const uint8_t* s0 = c.src + (size_t)(y + (c.rot == 270 ? 7 : 0)) * line + (size_t)x * 2;
        for (int k = 0; k < 8; ++k)
          r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + k * s_step));
        __m128i a[8], b[8];
        for (int k = 0; k < 8; k += 2) {
          a[k] = _mm_unpacklo_epi16(r[k], r[k + 1]);
          a[k + 1] = _mm_unpackhi_epi16(r[k], r[k + 1]);
        }
        // b[0..3]: columns 0-1, 2-3, 4-5, 6-7 of rows 0..3; b[4..7] of rows 4..7.
        for (int h = 0; h < 8; h += 4) {
          b[h] = _mm_unpacklo_epi32(a[h], a[h + 2]);
          b[h + 1] = _mm_unpackhi_epi32(a[h], a[h + 2]);
          b[h + 2] = _mm_unpacklo_epi32(a[h + 1], a[h + 3]);
          b[h + 3] = _mm_unpackhi_epi32(a[h + 1], a[h + 3]);
        }
        uint8_t* d = c.rot == 270
                         ? c.dst + static_cast<size_t>(x) * dev_line + (size_t)(c.sh - 8 - y) * 2
                         : c.dst + static_cast<size_t>(c.sw - 1 - x) * dev_line + (size_t)y * 2;
        for (int i = 0; i < 8; ++i, d += d_step) {
          const __m128i col = i & 1 ? _mm_unpackhi_epi64(b[i / 2], b[4 + i / 2])
                                    : _mm_unpacklo_epi64(b[i / 2], b[4 + i / 2]);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d), col);
        }
      }
  }
}
#elif defined(__ARM_NEON)
// The same blocks with the processor's NEON registers (the arm64 builds):
// 4 x 4 at 32 bpp, 8 x 8 at 16 bpp, by rounds of transposes of pairs.
void turn_blocks32(const turned_copy& c, int rx, int ry, int rw, int rh, int* done_w, int* done_h) {
  const int bw = rw & ~3, bh = rh & ~3;
  *done_w = bw;
  *done_h = bh;
  const size_t line = static_cast<size_t>(c.line), dev_line = static_cast<size_t>(c.dev_line);
  const int32x4_t shift = vdupq_n_s32(-c.shift);
  const ptrdiff_t s_step = c.rot == 270 ? -(ptrdiff_t)line : (ptrdiff_t)line;
  const ptrdiff_t d_step = c.rot == 270 ? (ptrdiff_t)dev_line : -(ptrdiff_t)dev_line;
  for (int tx = rx; tx < rx + bw; tx += 16) {
    const int tx_end = tx + 16 < rx + bw ? tx + 16 : rx + bw;
    for (int y = ry; y < ry + bh; y += 4)
      for (int x = tx; x < tx_end; x += 4) {
        uint32x4_t r[4];
        const uint8_t* s0 = c.src + (size_t)(y + (c.rot == 270 ? 3 : 0)) * line + (size_t)x * 4;
        for (int k = 0; k < 4; ++k) r[k] = vld1q_u32(reinterpret_cast<const uint32_t*>(s0 + k * s_step));
        const uint32x4x2_t t0 = vtrnq_u32(r[0], r[1]), t1 = vtrnq_u32(r[2], r[3]);
        const uint32x4_t col[4] = {vcombine_u32(vget_low_u32(t0.val[0]), vget_low_u32(t1.val[0])),
                                   vcombine_u32(vget_low_u32(t0.val[1]), vget_low_u32(t1.val[1])),
                                   vcombine_u32(vget_high_u32(t0.val[0]), vget_high_u32(t1.val[0])),
                                   vcombine_u32(vget_high_u32(t0.val[1]), vget_high_u32(t1.val[1]))};
        uint8_t* d = c.rot == 270
                         ? c.dst + static_cast<size_t>(x) * dev_line + (size_t)(c.sh - 4 - y) * 4
                         : c.dst + static_cast<size_t>(c.sw - 1 - x) * dev_line + (size_t)y * 4;
        for (int i = 0; i < 4; ++i, d += d_step)
          vst1q_u32(reinterpret_cast<uint32_t*>(d), vshlq_u32(col[i], shift));
      }
  }
}

void turn_blocks16(const turned_copy& c, int rx, int ry, int rw, int rh, int* done_w, int* done_h) {
  const int bw = rw & ~7, bh = rh & ~7;
  *done_w = bw;
  *done_h = bh;
  const size_t line = static_cast<size_t>(c.line), dev_line = static_cast<size_t>(c.dev_line);
  const ptrdiff_t s_step = c.rot == 270 ? -(ptrdiff_t)line : (ptrdiff_t)line;
  const ptrdiff_t d_step = c.rot == 270 ? (ptrdiff_t)dev_line : -(ptrdiff_t)dev_line;
  for (int tx = rx; tx < rx + bw; tx += 32) {
    const int tx_end = tx + 32 < rx + bw ? tx + 32 : rx + bw;
    for (int y = ry; y < ry + bh; y += 8)
      for (int x = tx; x < tx_end; x += 8) {
        uint16x8_t r[8];
        const uint8_t* s0 = c.src + (size_t)(y + (c.rot == 270 ? 7 : 0)) * line + (size_t)x * 2;
        for (int k = 0; k < 8; ++k) r[k] = vld1q_u16(reinterpret_cast<const uint16_t*>(s0 + k * s_step));
        // Pairs of rows, then pairs of pairs (rows 0..3 and 4..7), each
        // holding two columns in its halves, named below.
        uint16x8x2_t a[4];
        for (int k = 0; k < 4; ++k) a[k] = vtrnq_u16(r[2 * k], r[2 * k + 1]);
        const auto pairs = [](uint16x8_t p, uint16x8_t q) {
          return vtrnq_u32(vreinterpretq_u32_u16(p), vreinterpretq_u32_u16(q));
        };
        const uint32x4x2_t even_lo = pairs(a[0].val[0], a[1].val[0]),
                           odd_lo = pairs(a[0].val[1], a[1].val[1]);
        const uint32x4x2_t even_hi = pairs(a[2].val[0], a[3].val[0]),
                           odd_hi = pairs(a[2].val[1], a[3].val[1]);
        // even_*.val[0]: columns 0 | 4, val[1]: 2 | 6; odd_*: 1 | 5 and 3 | 7.
        const auto low = [](uint32x4_t top, uint32x4_t bottom) {
          return vreinterpretq_u16_u32(vcombine_u32(vget_low_u32(top), vget_low_u32(bottom)));
        };
        const auto high = [](uint32x4_t top, uint32x4_t bottom) {
          return vreinterpretq_u16_u32(vcombine_u32(vget_high_u32(top), vget_high_u32(bottom)));
        };
        const uint16x8_t col[8] = {
            low(even_lo.val[0], even_hi.val[0]), high(even_lo.val[0], even_hi.val[0]),
            low(odd_lo.val[0], odd_hi.val[0]),   high(odd_lo.val[0], odd_hi.val[0]),
            low(even_lo.val[1], even_hi.val[1]), high(even_lo.val[1], even_hi.val[1]),
            low(odd_lo.val[1], odd_hi.val[1]),   high(odd_lo.val[1], odd_hi.val[1])};
        // col[] above is in the order 0 4 1 5 2 6 3 7.
        constexpr int kColumn[8] = {0, 4, 1, 5, 2, 6, 3, 7};
        uint8_t* d = c.rot == 270
                         ? c.dst + static_cast<size_t>(x) * dev_line + (size_t)(c.sh - 8 - y) * 2
                         : c.dst + static_cast<size_t>(c.sw - 1 - x) * dev_line + (size_t)y * 2;
        for (int j = 0; j < 8; ++j)
          vst1q_u16(reinterpret_cast<uint16_t*>(d + kColumn[j] * d_step), col[j]);
      }
  }
}
#endif

#if KIVO_WIDE_VECTORS
// The same by 8 x 8 blocks in 32-byte registers, where the processor has
// AVX2: half the stores of the 4 x 4 blocks, each a whole 32 bytes. Each
// register is loaded with four pixels of source row k in its low half and
// the same four of row k + 4 in its high half, so two in-lane 4 x 4
// transposes give whole panel rows of eight, without a shuffle across the
// halves (those cost more than the loads).
__attribute__((target("avx2"))) void turn_blocks32_wide(const turned_copy& c, int rx, int ry, int rw,
                                                        int rh, int* done_w, int* done_h) {
  const int bw = rw & ~7, bh = rh & ~7;
  *done_w = bw;
  *done_h = bh;
  const size_t line = static_cast<size_t>(c.line), dev_line = static_cast<size_t>(c.dev_line);
  const __m128i shift = _mm_cvtsi32_si128(c.shift);
  const ptrdiff_t s_step = c.rot == 270 ? -(ptrdiff_t)line : (ptrdiff_t)line;
  const ptrdiff_t d_step = c.rot == 270 ? (ptrdiff_t)dev_line : -(ptrdiff_t)dev_line;
  // Strips of 16 columns, the rectangle's whole height, so each panel row
  // is written from start to end; in a strip both blocks of a band of
  // eight rows go together, using each source line (64 bytes) whole at once.
  for (int tx = rx; tx < rx + bw; tx += 16) {
    const int tx_end = tx + 16 < rx + bw ? tx + 16 : rx + bw;
    for (int y = ry; y < ry + bh; y += 8)
      for (int x = tx; x < tx_end; x += 8) {
        // Source row k of the block goes to panel column k; at 270 the
        // panel columns run against y: the last source row first.
        const uint8_t* s0 = c.src + (size_t)(y + (c.rot == 270 ? 7 : 0)) * line + (size_t)x * 4;
        const auto at = [&](int k, int half) {
          return reinterpret_cast<const __m128i*>(s0 + k * s_step + 16 * half);
        };
        __m256i r[8];
        for (int k = 0; k < 4; ++k)
          for (int half = 0; half < 2; ++half)
            r[4 * half + k] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(at(k, half))), _mm_loadu_si128(at(k + 4, half)),
                1);
        // r[0..3]: rows k and k + 4 of columns 0..3, r[4..7] of columns 4..7.
        __m256i col[8];
        for (int h = 0; h < 8; h += 4) {
          const __m256i t0 = _mm256_unpacklo_epi32(r[h], r[h + 1]),
                        t1 = _mm256_unpackhi_epi32(r[h], r[h + 1]);
          const __m256i t2 = _mm256_unpacklo_epi32(r[h + 2], r[h + 3]),
                        t3 = _mm256_unpackhi_epi32(r[h + 2], r[h + 3]);
          col[h] = _mm256_unpacklo_epi64(t0, t2);
          col[h + 1] = _mm256_unpackhi_epi64(t0, t2);
          col[h + 2] = _mm256_unpacklo_epi64(t1, t3);
          col[h + 3] = _mm256_unpackhi_epi64(t1, t3);
        }
        // Column i of the block is panel row sw - 1 - x - i at 90, x + i at 270.
        uint8_t* d = c.rot == 270
                         ? c.dst + static_cast<size_t>(x) * dev_line + (size_t)(c.sh - 8 - y) * 4
                         : c.dst + static_cast<size_t>(c.sw - 1 - x) * dev_line + (size_t)y * 4;
        for (int i = 0; i < 8; ++i, d += d_step)
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_srl_epi32(col[i], shift));
      }
  }
}
#endif

#if KIVO_WIDE_VECTORS
// 16 bpp by blocks of 8 columns and 16 rows in 32-byte registers: each is
// loaded with eight pixels of source row k in its low half and of row k + 8
// in its high half, so one in-lane 8 x 8 transpose gives whole panel rows
// of sixteen, half the shuffles of turn_blocks16 for each pixel.
__attribute__((target("avx2"))) void turn_blocks16_wide(const turned_copy& c, int rx, int ry, int rw,
                                                        int rh, int* done_w, int* done_h) {
  const int bw = rw & ~7, bh = rh & ~15;
  *done_w = bw;
  *done_h = bh;
  const size_t line = static_cast<size_t>(c.line), dev_line = static_cast<size_t>(c.dev_line);
  const ptrdiff_t s_step = c.rot == 270 ? -(ptrdiff_t)line : (ptrdiff_t)line;
  const ptrdiff_t d_step = c.rot == 270 ? (ptrdiff_t)dev_line : -(ptrdiff_t)dev_line;
  for (int tx = rx; tx < rx + bw; tx += 32) {
    const int tx_end = tx + 32 < rx + bw ? tx + 32 : rx + bw;
    for (int y = ry; y < ry + bh; y += 16)
      for (int x = tx; x < tx_end; x += 8) {
        // Source row k of the block goes to panel column k; at 270 the
        // panel columns run against y: the last source row first.
        const uint8_t* s0 = c.src + (size_t)(y + (c.rot == 270 ? 15 : 0)) * line + (size_t)x * 2;
        const auto row = [&](int k) { return reinterpret_cast<const __m128i*>(s0 + k * s_step); };
        __m256i r[8], a[8], b[8];
        for (int k = 0; k < 8; ++k)
          r[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(row(k))),
                                         _mm_loadu_si128(row(k + 8)), 1);
        for (int k = 0; k < 8; k += 2) {
          a[k] = _mm256_unpacklo_epi16(r[k], r[k + 1]);
          a[k + 1] = _mm256_unpackhi_epi16(r[k], r[k + 1]);
        }
        for (int h = 0; h < 8; h += 4) {
          b[h] = _mm256_unpacklo_epi32(a[h], a[h + 2]);
          b[h + 1] = _mm256_unpackhi_epi32(a[h], a[h + 2]);
          b[h + 2] = _mm256_unpacklo_epi32(a[h + 1], a[h + 3]);
          b[h + 3] = _mm256_unpackhi_epi32(a[h + 1], a[h + 3]);
        }
        uint8_t* d = c.rot == 270
                         ? c.dst + static_cast<size_t>(x) * dev_line + (size_t)(c.sh - 16 - y) * 2
                         : c.dst + static_cast<size_t>(c.sw - 1 - x) * dev_line + (size_t)y * 2;
        for (int i = 0; i < 8; ++i, d += d_step) {
          const __m256i col = i & 1 ? _mm256_unpackhi_epi64(b[i / 2], b[4 + i / 2])
                                    : _mm256_unpacklo_epi64(b[i / 2], b[4 + i / 2]);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), col);
        }
      }
  }
}
#endif

template <class Px>
void turn_scalar(const turned_copy& c, int rx, int ry, int rw, int rh) {
  const auto* src = c.src;
  auto* dst = c.dst;
  const size_t line = static_cast<size_t>(c.line), dev_line = static_cast<size_t>(c.dev_line);
  const int sh = sizeof(Px) == 4 ? c.shift : 0;
  if (c.rot == 180) {
    for (int y = ry; y < ry + rh; ++y) {
      const Px* s = reinterpret_cast<const Px*>(src + y * line) + rx;
      Px* d = reinterpret_cast<Px*>(dst + (c.sh - 1 - y) * dev_line) + (c.sw - 1 - rx);
      for (int i = 0; i < rw; ++i) d[-i] = static_cast<Px>(s[i] >> sh);
    }
    return;
  }
  // Tile by tile; inside a tile each panel row is written whole (one cache
  // line at 32 bpp) from the tile's source rows, which stay in L1.
  for (int ty = ry; ty < ry + rh; ty += kTile) {
    const int th = ty + kTile < ry + rh ? kTile : ry + rh - ty;
    const Px* rows[kTile];
    for (int j = 0; j < th; ++j) rows[j] = reinterpret_cast<const Px*>(src + (ty + j) * line);
    for (int tx = rx; tx < rx + rw; tx += kTile) {
      const int tw = tx + kTile < rx + rw ? kTile : rx + rw - tx;
      for (int i = 0; i < tw; ++i) {
        const int x = tx + i;
        if (c.rot == 270) {
          // Panel row x, columns sh - 1 - y for y = ty.. (leftwards).
          Px* d = reinterpret_cast<Px*>(dst + static_cast<size_t>(x) * dev_line) + (c.sh - 1 - ty);
          for (int j = 0; j < th; ++j) d[-j] = static_cast<Px>(rows[j][x] >> sh);
        } else {
          // Panel row sw - 1 - x, columns y for y = ty.. (rightwards).
          Px* d = reinterpret_cast<Px*>(dst + static_cast<size_t>(c.sw - 1 - x) * dev_line) + ty;
          for (int j = 0; j < th; ++j) d[j] = static_cast<Px>(rows[j][x] >> sh);
        }
      }
    }
  }
}

template <class Px>
void turn_narrow(const turned_copy& c, int rx, int ry, int rw, int rh);

template <class Px>
void turn(const turned_copy& c, int rx, int ry, int rw, int rh) {
#if KIVO_WIDE_VECTORS
  {
    if (c.rot != 180 && platform::wide_vectors()) {
      // The first rows go the narrow way until the blocks' 32-byte stores
      // start on a 32-byte boundary of the panel row (ry is the band's
      // edge, 28, after a full frame): a store split over two cache lines
      // costs two.
      const int step = 32 / static_cast<int>(sizeof(Px));
      int head = c.rot == 90 ? (step - ry % step) % step : (c.sh - ry) % step;
      if (head > rh) head = rh;
      if (head > 0) {
        turn_narrow<Px>(c, rx, ry, rw, head);
        ry += head;
        rh -= head;
      }
      int bw, bh;
      if constexpr (sizeof(Px) == 4)
        turn_blocks32_wide(c, rx, ry, rw, rh, &bw, &bh);
      else
        turn_blocks16_wide(c, rx, ry, rw, rh, &bw, &bh);
      if (bw < rw) turn_narrow<Px>(c, rx + bw, ry, rw - bw, bh);
      if (bh < rh) turn_narrow<Px>(c, rx, ry + bh, rw, rh - bh);
      return;
    }
  }
#endif
  turn_narrow<Px>(c, rx, ry, rw, rh);
}

// Without 32-byte vectors: 4 x 4 blocks at 32 bpp, 8 x 8 at 16 bpp (SSE2 or
// NEON registers); the half turn (row spans) pixel by pixel.
template <class Px>
void turn_narrow(const turned_copy& c, int rx, int ry, int rw, int rh) {
#if defined(__SSE2__) || defined(__ARM_NEON)
  {
    if (c.rot != 180) {
      int bw, bh;
      if constexpr (sizeof(Px) == 4)
        turn_blocks32(c, rx, ry, rw, rh, &bw, &bh);
      else
        turn_blocks16(c, rx, ry, rw, rh, &bw, &bh);
      // What the blocks left: the columns right of them, then the rows below.
      if (bw < rw) turn_scalar<Px>(c, rx + bw, ry, rw - bw, bh);
      if (bh < rh) turn_scalar<Px>(c, rx, ry + bh, rw, rh - bh);
      return;
    }
  }
#endif
  turn_scalar<Px>(c, rx, ry, rw, rh);
}

}  // namespace

void copy_turned(const turned_copy& c, kivo_rect_t r) {
  int x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
  int x1 = r.x + r.w > c.sw ? c.sw : r.x + r.w, y1 = r.y + r.h > c.sh ? c.sh : r.y + r.h;
  // Only what lands on the panel is written, should it be smaller than the
  // turned surface.
  const int dev_w = c.dev_line / (c.bpp / 8);
  auto at_least = [](int& v, int lo) { v = v < lo ? lo : v; };
  auto at_most = [](int& v, int hi) { v = v > hi ? hi : v; };
  switch (c.rot) {
  case 90:
    at_most(y1, dev_w);
    at_least(x0, c.sw - c.dev_rows);
    break;
  case 180:
    at_least(x0, c.sw - dev_w);
    at_least(y0, c.sh - c.dev_rows);
    break;
  case 270:
    at_most(x1, c.dev_rows);
    at_least(y0, c.sh - dev_w);
    break;
  default: return;
  }
  if (x0 >= x1 || y0 >= y1) return;
  if (c.bpp == 32)
    turn<uint32_t>(c, x0, y0, x1 - x0, y1 - y0);
  else
    turn<uint16_t>(c, x0, y0, x1 - x0, y1 - y0);
}

}  // namespace kivo::gfx
