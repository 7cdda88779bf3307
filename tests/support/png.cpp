// PNG fixtures built byte by byte: streams of zeros that inflate to any
// size, in any colour type, depth and interlacing, and chunk surgery.
#include <cstring>

#include "kivo_test.h"

namespace kivo_test {

namespace {

void put_be32(Bytes& b, uint32_t v) {
  for (int sh : {24, 16, 8, 0}) b.push_back((uint8_t)(v >> sh));
}

uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// The bytes a PNG's image data inflates to: rows with their filter bytes,
// pass by pass when interlaced.
uint64_t raw_bytes(uint64_t w, uint64_t h, int depth, int colour, bool interlaced) {
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t bits = (uint64_t)kChannels[colour] * (uint64_t)depth;
  if (!interlaced) return h * (1 + (w * bits + 7) / 8);
  static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr int kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    const uint64_t pw = w > (uint64_t)kX0[p] ? (w - kX0[p] + kDx[p] - 1) / kDx[p] : 0;
    const uint64_t ph = h > (uint64_t)kY0[p] ? (h - kY0[p] + kDy[p] - 1) / kDy[p] : 0;
    if (pw && ph) total += ph * (1 + (pw * bits + 7) / 8);
  }
  return total;
}

}  // namespace

void png_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_be32(out, (uint32_t)data.size());
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(out.data() + start, out.size() - start));
}

// One fixed-Huffman block: a literal zero, then 258-byte copies of the byte
// before, 13 bits each (about 160-fold).
Bytes zlib_zeros(uint64_t n) {
  Bytes z = {0x78, 0x01};
  uint64_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t v, int len) {  // LSB first
    acc |= (uint64_t)v << bits;
    bits += len;
    while (bits >= 8) {
      z.push_back((uint8_t)acc);
      acc >>= 8;
      bits -= 8;
    }
  };
  auto code = [&](uint32_t c, int len) {  // Huffman codes go MSB first
    uint32_t r = 0;
    for (int i = 0; i < len; ++i) r |= ((c >> i) & 1u) << (len - 1 - i);
    put(r, len);
  };
  put(1, 1);  // final block
  put(1, 2);  // fixed Huffman
  uint64_t left = n;
  if (left > 0) {
    code(0x30, 8);  // literal 0
    --left;
  }
  for (; left >= 258; left -= 258) {
    code(0xC5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  for (; left > 0; --left) code(0x30, 8);
  code(0, 7);  // end of block
  if (bits > 0) put(0, 8 - bits);
  // The adler-32 of n zeros: a stays 1, b grows by 1 a byte.
  put_be32(z, (uint32_t)(n % 65521) << 16 | 1);
  return z;
}

Bytes zero_png(const ZeroPng& p) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put_be32(ihdr, p.w);
  put_be32(ihdr, p.h);
  ihdr.insert(ihdr.end(), {(uint8_t)p.depth, (uint8_t)p.colour, 0, 0, (uint8_t)(p.interlaced ? 1 : 0)});
  png_chunk(out, "IHDR", ihdr);
  if (p.colour == 3) png_chunk(out, "PLTE", Bytes(3, 0));
  Bytes z = zlib_zeros(raw_bytes(p.w, p.h, p.depth, p.colour, p.interlaced) + p.extra);
  if (z.size() > p.idat_max) z.resize(p.idat_max);
  png_chunk(out, "IDAT", z);
  png_chunk(out, "IEND", {});
  return out;
}

Bytes png_with_chunk_before_idat(const Bytes& png, const char* type, const Bytes& data) {
  for (size_t at = 8; at + 8 <= png.size();) {
    const uint32_t len = (uint32_t)png[at] << 24 | (uint32_t)png[at + 1] << 16 |
                         (uint32_t)png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
      Bytes out(png.begin(), png.begin() + (std::ptrdiff_t)at);
      png_chunk(out, type, data);
      out.insert(out.end(), png.begin() + (std::ptrdiff_t)at, png.end());
      return out;
    }
    at += 12 + (size_t)len;
  }
  return {};
}

}  // namespace kivo_test
