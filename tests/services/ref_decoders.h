// The reference decoders images are compared with: libpng and
// libjpeg-turbo, each decoding to 8-bit RGBA as the SDK's loader does (16
// bits cut to their high byte, palettes, low depths and colour keys
// expanded, grey spread to three channels, CMYK times K), and the largest
// channel difference between two pictures. Shared by the differential test
// and its fuzz target.
#pragma once

#include <setjmp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace ref {

using Bytes = std::vector<uint8_t>;

// An RGBA picture.
struct Rgba {
  int w = 0, h = 0;
  Bytes px;
};

// Where the SDK's decoding and the reference's differ most: the largest
// channel difference, and where it is.
struct Diff {
  int most = 0, x = 0, y = 0, channel = 0;
};

inline Diff compare(const Rgba& a, const Rgba& b) {
  Diff d;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      for (int c = 0; c < 4; ++c) {
        const size_t i = ((size_t)y * a.w + x) * 4 + c;
        const int v = std::abs((int)a.px[i] - (int)b.px[i]);
        if (v > d.most) d = {v, x, y, c};
      }
  return d;
}


// Pictures larger than this are not decoded: the SDK refuses them too.
constexpr uint64_t kMaxPixels = 4096u * 4096u;

struct PngSource {
  const Bytes* data;
  size_t at;
};

inline void png_take(png_structp p, png_bytep out, png_size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
  if (s->at + n > s->data->size()) png_error(p, "short");
  std::memcpy(out, s->data->data() + s->at, n);
  s->at += n;
}

inline void png_quiet(png_structp, png_const_charp) {}
inline void png_fail(png_structp p, png_const_charp) { png_longjmp(p, 1); }

// libpng's decoding to 8-bit RGBA: palettes, low depths and colour keys
// expanded, 16 bits cut to their high byte, grey spread to three channels.
inline bool png(const Bytes& data, Rgba* out, bool ignore_crc = false) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
  png_infop info = png_create_info_struct(p);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  PngSource src{&data, 0};
  png_set_read_fn(p, &src, png_take);
  // The SDK's decoder reads no checksums; damaged data is then compared.
  if (ignore_crc) png_set_crc_action(p, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_read_info(p, info);
  if ((uint64_t)png_get_image_width(p, info) * png_get_image_height(p, info) > kMaxPixels)
    png_error(p, "over the SDK's budget");
  png_set_expand(p);
  png_set_strip_16(p);
  png_set_gray_to_rgb(p);
  png_set_add_alpha(p, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  out->w = (int)png_get_image_width(p, info);
  out->h = (int)png_get_image_height(p, info);
  out->px.assign((size_t)out->w * out->h * 4, 0);
  rows.resize((size_t)out->h);
  for (int y = 0; y < out->h; ++y) rows[(size_t)y] = &out->px[(size_t)y * out->w * 4];
  png_read_image(p, rows.data());
  png_destroy_read_struct(&p, &info, nullptr);
  return true;
}

struct JpegErr {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool warned = false;  // the data was damaged and mended
};

inline void jpeg_fail(j_common_ptr c) { longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }
inline void jpeg_note(j_common_ptr c, int level) {
  if (level < 0) reinterpret_cast<JpegErr*>(c->err)->warned = true;
}

// How the SDK's decoder turns stored CMYK (stored inverted, as Adobe's
// writers do) into RGB: each colour times K.
inline uint8_t times(uint8_t a, uint8_t b) {
  const unsigned t = (unsigned)a * b + 128;
  return (uint8_t)((t + (t >> 8)) >> 8);
}

// libjpeg-turbo's decoding (default: accurate integer transform, smooth
// chroma upsampling) to RGBA. *warned, when given, says whether decoders
// may fairly differ on the result: damaged data mended (a warning, a
// Huffman table never defined) or chroma rows too short to interpolate.
inline bool jpeg(const Bytes& data, Rgba* out, bool* warned = nullptr) {
  jpeg_decompress_struct j;
  JpegErr err;
  Bytes row;  // before the jump point: a jump back skips no destructor
  j.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_note;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&j);
    return false;
  }
  jpeg_create_decompress(&j);
  jpeg_mem_src(&j, data.data(), (unsigned long)data.size());
  jpeg_read_header(&j, TRUE);
  // A first scan whose Huffman tables were never defined is decoded here
  // with the standard tables (as motion-JPEG frames need): that is a
  // guess, and counts as damage.
  for (int c = 0; c < j.comps_in_scan; ++c) {
    const jpeg_component_info* ci = j.cur_comp_info[c];
    if (!j.dc_huff_tbl_ptrs[ci->dc_tbl_no] ||
        (!j.progressive_mode && !j.ac_huff_tbl_ptrs[ci->ac_tbl_no]))
      err.warned = true;
  }
  // A subsampled component of 2 samples a row or fewer: libjpeg-turbo
  // repeats them where other decoders interpolate.
  for (int c = 0; c < j.num_components; ++c) {
    const jpeg_component_info& ci = j.comp_info[c];
    if (ci.h_samp_factor < j.max_h_samp_factor &&
        ((uint64_t)j.image_width * ci.h_samp_factor + j.max_h_samp_factor - 1) / j.max_h_samp_factor <=
            2)
      err.warned = true;
  }
  const bool cmyk = j.jpeg_color_space == JCS_CMYK || j.jpeg_color_space == JCS_YCCK;
  // Four components without Adobe's marker: readers disagree on what they are.
  if (j.num_components == 4 && !j.saw_Adobe_marker) longjmp(err.jump, 1);
  if ((uint64_t)j.image_width * j.image_height > kMaxPixels) longjmp(err.jump, 1);  // the SDK's budget
  j.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&j);
  out->w = (int)j.output_width;
  out->h = (int)j.output_height;
  out->px.assign((size_t)out->w * out->h * 4, 0);
  row.assign((size_t)out->w * j.output_components, 0);
  while (j.output_scanline < j.output_height) {
    const int y = (int)j.output_scanline;
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&j, &r, 1);
    for (int x = 0; x < out->w; ++x) {
      uint8_t* o = &out->px[((size_t)y * out->w + x) * 4];
      const uint8_t* i = &row[(size_t)x * j.output_components];
      if (cmyk) {
        o[0] = times(i[0], i[3]);
        o[1] = times(i[1], i[3]);
        o[2] = times(i[2], i[3]);
      } else {
        o[0] = i[0];
        o[1] = i[1];
        o[2] = i[2];
      }
      o[3] = 255;
    }
  }
  jpeg_finish_decompress(&j);
  jpeg_destroy_decompress(&j);
  if (warned) *warned = err.warned;
  return true;
}

// False when some block's dequantized DCT coefficients sum to more than 2048
// in magnitude: such a block (only damaged data has one) decodes beyond the
// range where decoders agree (libjpeg-turbo's range limit wraps there, other
// decoders clamp). Also false when the data does not decode.
inline bool jpeg_coefficients_tame(const Bytes& data) {
  jpeg_decompress_struct j;
  JpegErr err;
  j.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_note;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&j);
    return false;
  }
  jpeg_create_decompress(&j);
  jpeg_mem_src(&j, data.data(), (unsigned long)data.size());
  jpeg_read_header(&j, TRUE);
  jvirt_barray_ptr* coefs = jpeg_read_coefficients(&j);
  bool tame = true;
  for (int c = 0; tame && c < j.num_components; ++c) {
    const jpeg_component_info& ci = j.comp_info[c];
    const JQUANT_TBL* q = ci.quant_table;
    if (!q) {
      tame = false;
      break;
    }
    for (JDIMENSION row = 0; tame && row < ci.height_in_blocks; ++row) {
      JBLOCKARRAY b = (*j.mem->access_virt_barray)((j_common_ptr)&j, coefs[c], row, 1, FALSE);
      for (JDIMENSION col = 0; tame && col < ci.width_in_blocks; ++col) {
        long sum = 0;
        for (int k = 0; k < DCTSIZE2; ++k) sum += std::labs((long)b[0][col][k] * q->quantval[k]);
        tame = sum <= 2048;
      }
    }
  }
  jpeg_finish_decompress(&j);
  jpeg_destroy_decompress(&j);
  return tame;
}

}  // namespace ref
