// Writes the fuzz seed set: small valid PNG, JPEG and BMP files of several
// sizes and channel counts, made with stb_image_write.
//   make_img_seeds <output directory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace {

// Rows are packed with no padding, so a row is w * comp bytes. Each sample wraps at 256: x=1, y=2,
// c=1 gives 37 + 182 + 53 = 272, stored as 16.
std::vector<unsigned char> pattern(int w, int h, int comp) {
  std::vector<unsigned char> px((size_t)w * h * comp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < comp; ++c)
        px[((size_t)y * w + x) * comp + c] = (unsigned char)((x * 37 + y * 91 + c * 53) & 255);
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  struct Shape {
    int w, h, comp;
  };
  const Shape shapes[] = {{1, 1, 4}, {2, 2, 3}, {3, 5, 1}, {8, 8, 4}, {16, 9, 2}, {17, 17, 3}};
  int bad = 0, n = 0;
  for (const Shape& s : shapes) {
    const auto px = pattern(s.w, s.h, s.comp);
    char name[64];
    std::snprintf(name, sizeof name, "%dx%dx%d", s.w, s.h, s.comp);
    const std::string base = dir + "/" + name;
    // The writers return 0 on failure, so each negated result adds one to bad. The last PNG
    // argument is the row stride in bytes.
    bad += !stbi_write_png((base + ".png").c_str(), s.w, s.h, s.comp, px.data(), s.w * s.comp);
    bad += !stbi_write_bmp((base + ".bmp").c_str(), s.w, s.h, s.comp, px.data());
    bad += !stbi_write_jpg((base + "_q90.jpg").c_str(), s.w, s.h, s.comp, px.data(), 90);
    bad += !stbi_write_jpg((base + "_q20.jpg").c_str(), s.w, s.h, s.comp, px.data(), 20);
    // Counts files attempted, including those that failed.
    n += 4;
  }
  // A scan that names Huffman tables no segment defined: the decoder then
  // reads tables it never built.
  {
    const auto px = pattern(17, 17, 3);
    std::vector<unsigned char> jpg;
    // The writer may deliver its output in several pieces, so the callback appends.
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
          auto* out = static_cast<std::vector<unsigned char>*>(ctx);
          out->insert(out->end(), (unsigned char*)data, (unsigned char*)data + size);
        },
        &jpg, 17, 17, 3, px.data(), 90);
    for (size_t i = 0; i + 5 < jpg.size(); ++i)
      if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA) {
        // After the two marker bytes and a two-byte length comes the component count, then an id
        // and a table selector per component. With three components the selectors sit at i+6, i+8
        // and i+10.
        const int ns = jpg[i + 4];
        // The high four bits select DC table 2, the low four AC table 3.
        for (int k = 0; k < ns && i + 6 + 2 * k < jpg.size(); ++k) jpg[i + 6 + 2 * k] = 0x23;
        break;
      }
    FILE* f = std::fopen((dir + "/undefined_tables.jpg").c_str(), "wb");
    // A failed open short-circuits, so fwrite never gets a null file.
    bad += !f || std::fwrite(jpg.data(), 1, jpg.size(), f) != jpg.size();
    if (f) std::fclose(f);
    n += 1;
  }
  std::printf("make_img_seeds: %d files in %s, %d failed\n", n, dir.c_str(), bad);
  return bad ? 1 : 0;
}
