// The test binaries' main: every selected test runs in a child process of
// its own, so that the SDK's process-wide state (surface, registry, queue,
// activity stack, once-flags, mount namespaces) left by one test never
// reaches the next. Running `./test_x` therefore behaves like CTest, which
// starts one process per test.
//
// A run that selects a single test (CTest's case), lists tests, or sets
// KIVO_TEST_INPROCESS=1 (for a debugger) runs in this process instead.
// Each child gets KIVO_TEST_CHILD_TIMEOUT seconds (default 120).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// GoogleTest's filter syntax: ':'-separated globs ('*', '?'), then
// optionally '-' and the globs to leave out.
bool glob(const char* p, const char* s) {
  if (*p == '\0' || *p == ':') return *s == '\0';
  if (*p == '*') return glob(p + 1, s) || (*s && glob(p, s + 1));
  return *s && (*p == '?' || *p == *s) && glob(p + 1, s + 1);
}

bool any_glob(const std::string& list, const std::string& name) {
  size_t at = 0;
  while (true) {
    if (glob(list.c_str() + at, name.c_str())) return true;
    const size_t colon = list.find(':', at);
    if (colon == std::string::npos) return false;
    at = colon + 1;
  }
}

bool selected(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  std::string pos = filter.substr(0, dash);
  if (pos.empty()) pos = "*";
  if (!any_glob(pos, name)) return false;
  return dash == std::string::npos || !any_glob(filter.substr(dash + 1), name);
}

// The tests this run selects, as RUN_ALL_TESTS would (before it runs,
// TestInfo::should_run is not yet computed).
std::vector<std::string> selected_tests() {
  const std::string filter = GTEST_FLAG_GET(filter);
  const bool disabled_too = GTEST_FLAG_GET(also_run_disabled_tests);
  std::vector<std::string> out;
  const testing::UnitTest& ut = *testing::UnitTest::GetInstance();
  for (int i = 0; i < ut.total_test_suite_count(); ++i) {
    const testing::TestSuite& ts = *ut.GetTestSuite(i);
    for (int j = 0; j < ts.total_test_count(); ++j) {
      const testing::TestInfo& ti = *ts.GetTestInfo(j);
      const std::string name = std::string(ts.name()) + "." + ti.name();
      const bool disabled = std::strncmp(ts.name(), "DISABLED_", 9) == 0 ||
                            std::strncmp(ti.name(), "DISABLED_", 9) == 0;
      if ((disabled_too || !disabled) && selected(filter, name)) out.push_back(name);
    }
  }
  return out;
}

unsigned child_timeout() {
  const char* env = std::getenv("KIVO_TEST_CHILD_TIMEOUT");
  const long v = env ? std::strtol(env, nullptr, 10) : 0;
  return v > 0 ? (unsigned)v : 120u;
}

// Runs one test in a child; returns a description of its failure or "".
std::string run_child(const std::string& name) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return std::string("fork: ") + std::strerror(errno);
  if (pid == 0) {
    alarm(child_timeout());
    GTEST_FLAG_SET(filter, name);
    const int rc = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(rc);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::string("waitpid: ") + std::strerror(errno);
  }
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    return sig == SIGALRM ? "timed out" : std::string("killed by signal ") + strsignal(sig);
  }
  return "stopped";
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* inproc = std::getenv("KIVO_TEST_INPROCESS");
  const std::vector<std::string> tests = selected_tests();
  if (GTEST_FLAG_GET(list_tests) || (inproc && std::strcmp(inproc, "1") == 0) || tests.size() <= 1)
    return RUN_ALL_TESTS();

  // The children print their own progress; only the summary is ours.
  std::vector<std::pair<std::string, std::string>> failed;
  for (const auto& name : tests) {
    std::string why = run_child(name);
    if (!why.empty()) failed.emplace_back(name, why);
  }
  std::printf("[==========] %zu tests, each in its own process, %zu failed\n", tests.size(),
              failed.size());
  for (const auto& [name, why] : failed)
    std::printf("[  FAILED  ] %s (%s)\n", name.c_str(), why.c_str());
  return failed.empty() ? 0 : 1;
}
