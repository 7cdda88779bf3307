// Starting the build's own programs from a test. In a cross build the
// programs are for another processor and run through the build's emulator;
// with no binfmt handler registered, the kernel cannot start them directly.
#include "kivo_test.h"

#include <unistd.h>

#include <cstring>

namespace kivo_test {
namespace {

// The emulator command, words separated by single spaces; empty in a native
// build.
constexpr char kEmulator[] = KIVO_TEST_EMULATOR;

}  // namespace

void exec_program(const char* path) {
  // Called between fork and exec: no allocation, the words are cut in place
  // in a copy on the stack.
  char words[sizeof kEmulator];
  std::memcpy(words, kEmulator, sizeof kEmulator);
  char* argv[32];
  int n = 0;
  for (char* p = words; *p && n < 30;) {
    argv[n++] = p;
    while (*p && *p != ' ') ++p;
    if (*p) *p++ = '\0';
  }
  argv[n++] = const_cast<char*>(path);
  argv[n] = nullptr;
  execvp(argv[0], argv);
}

std::string program_command(const char* path) {
  std::string cmd = kEmulator;
  return cmd.empty() ? path : cmd + ' ' + path;
}

}  // namespace kivo_test
