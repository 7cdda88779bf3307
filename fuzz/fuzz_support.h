// Small helpers shared by the fuzz targets: a reader that takes typed values
// off the front of the input (zeros once it runs out), and a check that
// aborts with a message, so that a broken invariant is a finding like any
// sanitizer report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

// Keeps a target's own checking code out of the coverage that guides the
// fuzzer (clang only; the replay build has no coverage anyway).
#if defined(__clang__)
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NO_COVERAGE
#endif

namespace fuzz {

class Bytes {
public:
  Bytes(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  size_t left() const { return n_; }
  const uint8_t* rest() const { return p_; }
  uint8_t u8() { return take<uint8_t>(); }
  uint16_t u16() { return take<uint16_t>(); }
  uint32_t u32() { return take<uint32_t>(); }
  // Up to n bytes (fewer at the end of the input).
  size_t take_bytes(void* out, size_t n) {
    if (n > n_) n = n_;
    if (n) std::memcpy(out, p_, n);
    p_ += n;
    n_ -= n;
    return n;
  }

private:
  template <typename T>
  T take() {
    T v = 0;
    take_bytes(&v, sizeof v);
    return v;
  }
  const uint8_t* p_;
  size_t n_;
};

// Removes dir and the files in it when the process exits: every fuzzing
// process (each job of -fork) makes its own scratch directory.
inline void remove_at_exit(const char* dir) {
  static std::string g_dir;
  g_dir = dir;
  std::atexit([] {
    if (DIR* d = opendir(g_dir.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
          unlinkat(dirfd(d), e->d_name, 0);
      closedir(d);
    }
    rmdir(g_dir.c_str());
  });
}

[[noreturn]] inline void fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                \
  do {                                                  \
    if (!(cond)) fuzz::fail(__FILE__, __LINE__, #cond); \
  } while (0)
