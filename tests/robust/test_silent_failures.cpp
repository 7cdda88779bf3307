// Failures that used to pass in silence: each now says what happened in one
// line on the log (standard error here), once however often it recurs, and
// the SDK goes on as before. Each case runs in a child of its own, which
// starts the SDK afresh with its standard error in a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "kivo_test.h"
#include "kivo_ui.h"
#include "services/internal.h"

namespace {

// A sanitizer's runtime reserves far more address space than any limit, and
// an emulator's limit is its own, not the program's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(KIVO_TEST_EMULATED)
constexpr bool kNoAddressLimit = true;
#else
constexpr bool kNoAddressLimit = false;
#endif

// Runs body in a child whose standard error goes to a file; returns what it
// wrote there, or "<child failed N>" when it did not exit with 0.
std::string stderr_of(const std::function<void()>& body) {
  kivo_test::TempDir dir;
  const std::string path = dir.file("err");
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDERR_FILENO);
    unsetenv("KIVO_LOG_DIR");
    unsetenv("KIVO_LOG_LEVEL");
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "<child failed " + std::to_string(status) + ">";
  return kivo_test::read_file(path);
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void init_off_screen() {
  kivo_test::use_host();
  const kivo_ui_size_t size = {480, 720};
  if (kivo_ui_init(&size) != 0) _exit(9);
}

void noop_paint(void*) {}

TEST(SilentFailures, WidgetsAndTheRunLoopBeforeInitSaySo) {
  const std::string err = stderr_of([] {
    kivo_widget_t* a = kivo_btn_create(0, 0, 100, 40, "a");
    kivo_widget_t* b = kivo_switch_create(0, 50, 1);
    std::thread stop([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kivo_ui_request_exit();
    });
    kivo_ui_run(nullptr);
    stop.join();
    kivo_widget_free(a);
    kivo_widget_free(b);
  });
  EXPECT_EQ(count(err, "WARN widget: created before kivo_ui_init"), 1u) << err;
  EXPECT_EQ(count(err, "WARN run: kivo_ui_run called before kivo_ui_init"), 1u) << err;
}

// The registry keeps its 256 entries; the first one refused says so.
TEST(SilentFailures, FullRegistrySaysSoOnce) {
  const std::string err = stderr_of([] {
    init_off_screen();
    int taken = 0;
    for (int i = 0; i < 300; ++i)
      taken += kivo_draw_custom_register(0, 0, i, 10, 1, noop_paint, nullptr) != 0;
    if (taken > 256) _exit(3);
  });
  EXPECT_EQ(count(err, "WARN registry: all 256 entries in use"), 1u) << err;
}

TEST(SilentFailures, MalformedImagePixelBudgetIsNamed) {
  for (const char* value : {"1e9", "-5", "99999999999999999999", "12abc"}) {
    const std::string err = stderr_of([value] {
      setenv("KIVO_IMG_MAX_PIXELS", value, 1);
      if (kivo::services::max_pixels() != 4096 * 4096) _exit(3);
      kivo::services::max_pixels();
    });
    EXPECT_EQ(count(err, std::string("WARN image: KIVO_IMG_MAX_PIXELS=") + value +
                             " is not a positive integer; the budget stays 16777216 pixels"),
              1u)
        << err;
  }
  EXPECT_EQ(stderr_of([] {
              setenv("KIVO_IMG_MAX_PIXELS", "1000", 1);
              if (kivo::services::max_pixels() != 1000) _exit(3);
            }),
            "");
}

// At a small address-space limit the reader thread cannot be made: the loop
// ran with no input and no word.
TEST(SilentFailures, ReaderThreadThatCannotStartIsReported) {
  if (kNoAddressLimit) GTEST_SKIP() << "no usable address-space limit under a sanitizer or an emulator";
  const std::string err = stderr_of([] {
    kivo_test::use_host();
    long pages = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
      if (fscanf(f, "%ld", &pages) != 1) pages = 0;
      fclose(f);
    }
    if (pages <= 0) _exit(4);
    // Room for what is mapped now and a little more, not for a thread stack.
    const rlim_t now = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE);
    const struct rlimit lim = {now + (1u << 20), now + (1u << 20)};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(5);
    kivo_input_start();
  });
  EXPECT_EQ(count(err, "ERROR input: cannot start the touch reader: "), 1u) << err;
  EXPECT_EQ(count(err, "; no touch input will arrive"), 1u) << err;
}

}  // namespace
