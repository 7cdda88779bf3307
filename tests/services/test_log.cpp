// Logging: stderr and file modes, levels, rotation, pruning, threads.
// Every test runs in its own process, so each sets the environment before
// its first kivo_log call (the module reads it once).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kivo_test.h"
#include "kivo_ui.h"

// Counts heap allocations while a test asks for it. Sanitizer runtimes own
// malloc, so there the count is unavailable and the heap test skips.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIVO_TEST_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIVO_TEST_COUNTS_MALLOC 0
#endif
#endif
#ifndef KIVO_TEST_COUNTS_MALLOC
#define KIVO_TEST_COUNTS_MALLOC 1
#endif

namespace {
std::atomic<bool> g_count_allocs{false};
std::atomic<int> g_allocs{0};
}  // namespace

#if KIVO_TEST_COUNTS_MALLOC
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) noexcept {
  if (g_count_allocs.load(std::memory_order_relaxed)) g_allocs.fetch_add(1);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) noexcept {
  if (g_count_allocs.load(std::memory_order_relaxed)) g_allocs.fetch_add(1);
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) noexcept {
  if (g_count_allocs.load(std::memory_order_relaxed)) g_allocs.fetch_add(1);
  return __libc_realloc(p, n);
}
}
#endif

namespace {

// Captures what the process writes to standard error during its lifetime.
class StderrCapture {
public:
  StderrCapture() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    path_ = dir_.file("stderr");
    int fd = open(path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() { restore(); }
  std::string text() {
    restore();
    return kivo_test::read_file(path_);
  }

private:
  void restore() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
  }
  kivo_test::TempDir dir_;
  std::string path_;
  int saved_;
};

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

// The name the logger would have given a file of an earlier run.
std::string old_name(size_t i) { return "20240101_000000_" + std::to_string(900000 + i) + ".log"; }

// Sparse old log files of the given sizes (MiB), oldest first.
void make_old_logs(const std::string& logs, const std::vector<int>& mib) {
  ASSERT_EQ(system(("mkdir -p " + logs).c_str()), 0);
  for (size_t i = 0; i < mib.size(); ++i) {
    const std::string p = logs + "/" + old_name(i);
    ASSERT_TRUE(kivo_test::write_file(p, ""));
    ASSERT_EQ(truncate(p.c_str(), (off_t)mib[i] * 1024 * 1024), 0);
    struct timeval tv[2] = {{1000000 + (time_t)i * 100, 0}, {1000000 + (time_t)i * 100, 0}};
    ASSERT_EQ(utimes(p.c_str(), tv), 0);
  }
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void clear_env() {
  unsetenv("KIVO_LOG_APP");
  unsetenv("KIVO_LOG_DIR");
  unsetenv("KIVO_LOG_LEVEL");
}

}  // namespace

TEST(Log, WithoutDirectoryWritesOneLineToStderr) {
  clear_env();
  StderrCapture err;
  kivo_log(KIVO_LOG_INFO, "x=%d", 5);
  kivo_log(KIVO_LOG_DEBUG, "dropped below the threshold");
  EXPECT_EQ(err.text(), "[app] INFO x=5\n");
}

TEST(Log, LevelNamesOutsideTheRangeAreError) {
  clear_env();
  setenv("KIVO_LOG_LEVEL", "ERROR", 1);
  StderrCapture err;
  kivo_log(7, "seven");
  kivo_log(-1, "minus one");  // as unsigned it passes any threshold
  kivo_log(KIVO_LOG_WARN, "below");
  EXPECT_EQ(err.text(), "[app] ERROR seven\n[app] ERROR minus one\n");
}

TEST(Log, LongMessageIsCutTo1023Bytes) {
  clear_env();
  StderrCapture err;
  std::string big(2000, 'q');
  kivo_log(KIVO_LOG_WARN, "%s", big.c_str());
  EXPECT_EQ(err.text(), "[app] WARN " + std::string(1023, 'q') + "\n");
}

struct LevelCase {
  const char* value;
  int threshold;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

class LogLevelEnv : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LogLevelEnv, ParsesExactUpperCaseNames) {
  clear_env();
  setenv("KIVO_LOG_LEVEL", GetParam().value, 1);
  EXPECT_EQ(kivo_log_get_level(), GetParam().threshold);
  kivo_log_set_level(-5);  // any value is kept as given
  EXPECT_EQ(kivo_log_get_level(), -5);
}

INSTANTIATE_TEST_SUITE_P(Values, LogLevelEnv,
                         ::testing::Values(LevelCase{"DEBUG", 0}, LevelCase{"INFO", 1},
                                           LevelCase{"WARN", 2}, LevelCase{"ERROR", 3},
                                           LevelCase{"warn", 1}, LevelCase{"", 1},
                                           LevelCase{"verbose", 1}));

TEST(Log, FileModeCreatesTreeAndNamesFileByStampAndPid) {
  clear_env();
  kivo_test::TempDir root;
  setenv("KIVO_LOG_APP", "hello", 1);
  setenv("KIVO_LOG_DIR", root.path().c_str(), 1);
  kivo_log(KIVO_LOG_INFO, "started %s", "ok");
  kivo_log(KIVO_LOG_ERROR, "second");

  const std::string logs = root.path() + "/apps/hello/logs";
  auto names = list_dir(logs);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(names[0], std::regex("\\d{8}_\\d{6}_" + std::to_string(getpid()) + "\\.log")))
      << names[0];
  auto lines = lines_of(kivo_test::read_file(logs + "/" + names[0]));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("\\d+ \\[hello\\] INFO started ok"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("\\d+ \\[hello\\] ERROR second"))) << lines[1];
  struct stat st;
  ASSERT_EQ(stat((logs + "/" + names[0]).c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST(Log, RotatesAtTwoMebibytes) {
  clear_env();
  kivo_test::TempDir root;
  setenv("KIVO_LOG_DIR", root.path().c_str(), 1);
  kivo_log(KIVO_LOG_INFO, "first");
  const std::string logs = root.path() + "/apps/app/logs";
  auto names = list_dir(logs);
  ASSERT_EQ(names.size(), 1u);
  const std::string first = logs + "/" + names[0];
  const std::string base = first.substr(0, first.size() - 4);

  ASSERT_EQ(truncate(first.c_str(), 0x1FFFFF), 0);  // one byte short: no rotation yet
  kivo_log(KIVO_LOG_INFO, "still first");
  EXPECT_EQ(list_dir(logs).size(), 1u);
  kivo_log(KIVO_LOG_INFO, "into one");  // file is now past 2 MiB
  EXPECT_NE(kivo_test::read_file(base + "_1.log").find("into one"), std::string::npos);

  ASSERT_EQ(truncate((base + "_1.log").c_str(), 0x200000), 0);
  kivo_log(KIVO_LOG_INFO, "into two");
  EXPECT_NE(kivo_test::read_file(base + "_2.log").find("into two"), std::string::npos);
}

// Only regular files of ours named as the logger names them are counted
// and pruned: a file of another program in the directory (precious_0.log),
// a link or FIFO at a log name are neither.
TEST(Log, PrunesOlderFilesOldestFirstAtFirstWrite) {
  clear_env();
  kivo_test::TempDir root, outside;
  setenv("KIVO_LOG_APP", "hello", 1);
  setenv("KIVO_LOG_DIR", root.path().c_str(), 1);
  const std::string logs = root.path() + "/apps/hello/logs";
  ASSERT_EQ(system(("mkdir -p '" + logs + "/sub.log'").c_str()), 0);
  // Six sparse 10 MiB files, oldest first: 60 MiB must come down to 50.
  make_old_logs(logs, {10, 10, 10, 10, 10, 10});
  const off_t ten = 10 * 1024 * 1024;
  for (const char* keep : {"notes.txt", ".hidden.log", "precious_0.log", "old0.log"}) {
    const std::string p = logs + "/" + keep;
    ASSERT_TRUE(kivo_test::write_file(p, ""));
    ASSERT_EQ(truncate(p.c_str(), ten), 0);
    struct timeval tv[2] = {{1000, 0}, {1000, 0}};  // older than every log
    ASSERT_EQ(utimes(p.c_str(), tv), 0);
  }
  const std::string target = outside.file("big");
  ASSERT_TRUE(kivo_test::write_file(target, ""));
  ASSERT_EQ(truncate(target.c_str(), ten), 0);
  ASSERT_EQ(symlink(target.c_str(), (logs + "/20000101_000000_7.log").c_str()), 0);
  ASSERT_EQ(mkfifo((logs + "/20000101_000000_8.log").c_str(), 0600), 0);
  kivo_log(KIVO_LOG_INFO, "new run");

  EXPECT_FALSE(exists(logs + "/" + old_name(0)));
  for (int i = 1; i < 6; ++i) EXPECT_TRUE(exists(logs + "/" + old_name(i))) << i;
  for (const char* kept : {"notes.txt", "sub.log", ".hidden.log", "precious_0.log", "old0.log",
                           "20000101_000000_7.log", "20000101_000000_8.log"})
    EXPECT_TRUE(exists(logs + "/" + kept)) << kept;
  EXPECT_TRUE(exists(target));
}

// Regression: a second instance of the same app pruned the current log of
// a running one, whose later lines then went to a deleted file; and liveness
// judged by the pid in a name kept a stale file whose pid some other process
// had taken (pid 1 here) out of the count for ever. Each writer locks its
// open file: exactly the locked files are left out.
TEST(Log, PruningSparesExactlyTheFilesWritersHoldLocked) {
  clear_env();
  kivo_test::TempDir root;
  setenv("KIVO_LOG_DIR", root.path().c_str(), 1);
  const std::string logs = root.path() + "/apps/app/logs";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {  // another instance, still running
    {
      StderrCapture quiet;
      kivo_log(KIVO_LOG_INFO, "first instance");
    }
    ssize_t w = write(ready[1], "r", 1);
    (void)w;
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  auto names = list_dir(logs);
  ASSERT_EQ(names.size(), 1u);
  const std::string live_cur = logs + "/" + names[0];
  // Oldest first: the live instance's file (20 MiB), a stale one whose pid is
  // alive (30), two more stale ones (10, 25). 85 MiB in all; 65 unlocked.
  make_old_logs(logs, {30, 10, 25});
  const std::string reused = logs + "/20240101_000000_1.log";
  ASSERT_EQ(rename((logs + "/" + old_name(0)).c_str(), reused.c_str()), 0);
  ASSERT_EQ(truncate(live_cur.c_str(), 20 * 1024 * 1024), 0);
  struct timeval tv[2] = {{900000, 0}, {900000, 0}};
  ASSERT_EQ(utimes(live_cur.c_str(), tv), 0);

  kivo_log(KIVO_LOG_INFO, "second instance");
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  EXPECT_TRUE(exists(live_cur));
  EXPECT_FALSE(exists(reused));
  EXPECT_TRUE(exists(logs + "/" + old_name(1)));
  EXPECT_TRUE(exists(logs + "/" + old_name(2)));
}

// What a neighbour can plant in the log tree: a FIFO at the next file's
// predictable name (the open waited for a reader, holding the log mutex), a
// link there (lines were appended to its target), the logs directory as a
// link to another directory (files were made there and its .log files
// pruned). Each is refused at once, lines go to standard error after one
// line saying why, and nothing outside the tree is touched.
TEST(Log, PlantedFifosAndLinksInTheTreeAreRefused) {
  enum Plant { kFifo, kFileLink, kDirLink, kForeignMode };
  for (Plant plant : {kFifo, kFileLink, kDirLink, kForeignMode}) {
    SCOPED_TRACE(plant);
    kivo_test::TempDir root, elsewhere;
    const std::string logs = root.path() + "/apps/app/logs";
    const std::string victim = elsewhere.file("precious_0.log");
    ASSERT_TRUE(kivo_test::write_file(victim, "keep"));
    const std::string victim_ours = elsewhere.file("20240101_000000_5.log");
    ASSERT_TRUE(kivo_test::write_file(victim_ours, ""));
    ASSERT_EQ(truncate(victim_ours.c_str(), 60 * 1024 * 1024), 0);
    const std::string errfile = elsewhere.file("stderr");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      clear_env();
      setenv("KIVO_LOG_DIR", root.path().c_str(), 1);
      const int efd = open(errfile.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
      dup2(efd, STDERR_FILENO);
      if (system(("mkdir -p '" + root.path() + "/apps/app'").c_str()) != 0) _exit(3);
      if (plant == kDirLink) {
        if (symlink(elsewhere.path().c_str(), logs.c_str()) != 0) _exit(3);
      } else if (mkdir(logs.c_str(), plant == kForeignMode ? 0777 : 0755) != 0 ||
                 chmod(logs.c_str(), plant == kForeignMode ? 0777 : 0755) != 0) {
        _exit(3);
      }
      // The name the module will pick: this second's stamp, or the next one's.
      tzset();
      for (time_t t = time(nullptr); t <= time(nullptr) + 1 && plant <= kFileLink; ++t) {
        struct tm tm;
        char stamp[32];
        localtime_r(&t, &tm);
        strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
        const std::string name = logs + "/" + stamp + "_" + std::to_string(getpid()) + ".log";
        if (plant == kFifo ? mkfifo(name.c_str(), 0600) != 0
                           : symlink(victim.c_str(), name.c_str()) != 0)
          _exit(3);
      }
      alarm(3);
      kivo_log(KIVO_LOG_INFO, "hello");
      kivo_log(KIVO_LOG_INFO, "again");
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const auto lines = lines_of(kivo_test::read_file(errfile));
    ASSERT_EQ(lines.size(), 3u) << kivo_test::read_file(errfile);
    EXPECT_EQ(lines[0].rfind("[app] WARN log: " + logs, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("; logging to standard error"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "[app] INFO hello");
    EXPECT_EQ(lines[2], "[app] INFO again");
    EXPECT_EQ(kivo_test::read_file(victim), "keep");
    EXPECT_TRUE(exists(victim_ours));
    EXPECT_EQ(list_dir(elsewhere.path()).size(), 3u);
  }
}

// Regression: a newline in a logged string forged a second log line.
TEST(Log, ControlCharactersAreEscapedSoNoLineIsForged) {
  clear_env();
  StderrCapture err;
  struct {
    std::string msg, want;
  } cases[] = {
      {"a\n1700000000 [app] ERROR forged", "a\\n1700000000 [app] ERROR forged"},
      {"cr\rtab\tbell\aesc\x1b[2Jdel\x7f", "cr\\rtab\\tbell\\x07esc\\x1b[2Jdel\\x7f"},
      {"caf\xc3\xa9 \\n stays", "caf\xc3\xa9 \\n stays"},
      // Cut at 1023 bytes, never inside an escape.
      {std::string(1022, 'q') + "\n", std::string(1022, 'q')},
  };
  for (const auto& c : cases) kivo_log(KIVO_LOG_INFO, "%s", c.msg.c_str());
  const auto lines = lines_of(err.text());
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "[app] INFO " + cases[i].want);
}

// Regression: KIVO_LOG_APP with '/' or ".." put the logs outside the root.
TEST(Log, AppNamesThatLeaveTheLogRootAreRefused) {
  clear_env();
  kivo_test::TempDir root;
  const struct {
    const char* app;
    const char* dir;  // where the log must land
  } cases[] = {{"../../escaped", "app"}, {"a/b", "app"},   {"..", "app"},           {"x..y", "app"},
               {"/abs", "app"},          {"nl\nx", "app"}, {"my.app-2", "my.app-2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app);
    kivo_test::TempDir base;  // the log root, inside a directory of its own
    const std::string logroot = base.path() + "/r/s";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // the module reads the environment once a process
      setenv("KIVO_LOG_APP", c.app, 1);
      setenv("KIVO_LOG_DIR", logroot.c_str(), 1);
      {  // _exit skips destructors: the capture's directory goes first
        StderrCapture quiet;
        kivo_log(KIVO_LOG_INFO, "where");
      }
      _exit(0);
    }
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(list_dir(logroot + "/apps/" + c.dir + "/logs").size(), 1u);
    EXPECT_EQ(list_dir(base.path()), std::vector<std::string>{"r"});
    EXPECT_EQ(list_dir(base.path() + "/r"), std::vector<std::string>{"s"});
    EXPECT_EQ(list_dir(logroot), std::vector<std::string>{"apps"});
    EXPECT_EQ(list_dir(logroot + "/apps"), std::vector<std::string>{c.dir});
  }
}

// A root of any length the system takes is used; one longer than a path
// may be falls back to standard error and says so (it did so silently).
TEST(Log, LongDirectoryIsUsedAndOverlongOneSaysItFallsBack) {
  kivo_test::TempDir root;
  const std::string deep = root.path() + "/" + std::string(250, 'd') + "/" + std::string(250, 'e');
  for (const std::string& dir : {deep, root.path() + "/" + std::string(PATH_MAX, 'f')}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      clear_env();
      setenv("KIVO_LOG_DIR", dir.c_str(), 1);
      int code = 0;
      {
        StderrCapture err;
        kivo_log(KIVO_LOG_INFO, "where");
        kivo_log(KIVO_LOG_INFO, "twice");
        const std::string text = err.text();
        if (dir == deep)
          code = text.empty() && list_dir(deep + "/apps/app/logs").size() == 1 ? 0 : 1;
        else
          code = text == "[app] WARN log: KIVO_LOG_DIR is longer than " + std::to_string(PATH_MAX - 1) +
                             " bytes; logging to standard error\n[app] INFO where\n[app] INFO twice\n"
                     ? 0
                     : 2;
      }
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.size() << " " << status;
  }
}

TEST(Log, ConcurrentWritersNeverInterleave) {
  clear_env();
  kivo_test::TempDir root;
  setenv("KIVO_LOG_DIR", root.path().c_str(), 1);
  constexpr int kThreads = 4, kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const std::string pad(100 + t * 50, (char)('a' + t));
      for (int i = 0; i < kLines; ++i) kivo_log(KIVO_LOG_INFO, "t%d i%d %s", t, i, pad.c_str());
    });
  for (auto& th : threads) th.join();

  const std::string logs = root.path() + "/apps/app/logs";
  auto names = list_dir(logs);
  ASSERT_EQ(names.size(), 1u);
  auto lines = lines_of(kivo_test::read_file(logs + "/" + names[0]));
  ASSERT_EQ(lines.size(), (size_t)(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  const std::regex shape("\\d+ \\[app\\] INFO t(\\d) i(\\d+) ([a-z]+)");
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    const int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[t]++);  // whole lines, in each writer's order
    EXPECT_EQ(m[3].str(), std::string(100 + t * 50, (char)('a' + t)));
  }
}

TEST(Log, PrunesAgainEvery2048MessagesAndAfterRotation) {
  clear_env();
  kivo_test::TempDir root;
  setenv("KIVO_LOG_DIR", root.path().c_str(), 1);
  kivo_log(KIVO_LOG_INFO, "first");  // message 1: the prune at the first write finds nothing
  const std::string logs = root.path() + "/apps/app/logs";
  auto names = list_dir(logs);
  ASSERT_EQ(names.size(), 1u);
  const std::string current = logs + "/" + names[0];

  make_old_logs(logs, {10, 10, 10, 10, 10, 10});
  for (int i = 2; i <= 2047; ++i) kivo_log(KIVO_LOG_INFO, "m%d", i);
  EXPECT_TRUE(exists(logs + "/" + old_name(0)));  // not pruned on every message
  kivo_log(KIVO_LOG_INFO, "m2048");
  EXPECT_FALSE(exists(logs + "/" + old_name(0)));
  EXPECT_TRUE(exists(logs + "/" + old_name(1)));

  make_old_logs(logs, {10});  // 60 MiB of older files again
  ASSERT_EQ(truncate(current.c_str(), 0x200000), 0);
  kivo_log(KIVO_LOG_INFO, "rotated");
  EXPECT_FALSE(exists(logs + "/" + old_name(0)));
  EXPECT_TRUE(exists(logs + "/" + old_name(5)));
  EXPECT_TRUE(exists(current));  // the file just left is an older file now, and the newest
}

TEST(Log, FailedRotationDropsItsMessageAndFallsBackToStderr) {
  clear_env();
  kivo_test::TempDir root;
  setenv("KIVO_LOG_DIR", root.path().c_str(), 1);
  kivo_log(KIVO_LOG_INFO, "first");
  const std::string logs = root.path() + "/apps/app/logs";
  auto names = list_dir(logs);
  ASSERT_EQ(names.size(), 1u);
  // A plain file where the logs directory was: the next file cannot be opened.
  const std::string moved = root.path() + "/moved";
  ASSERT_EQ(rename(logs.c_str(), moved.c_str()), 0);
  ASSERT_TRUE(kivo_test::write_file(logs, ""));
  ASSERT_EQ(truncate((moved + "/" + names[0]).c_str(), 0x200000), 0);

  StderrCapture err;
  kivo_log(KIVO_LOG_INFO, "lost");
  kivo_log(KIVO_LOG_WARN, "later");
  kivo_log(KIVO_LOG_INFO, "still stderr");
  EXPECT_EQ(err.text(), "[app] WARN log: " + logs +
                            ": Not a directory; logging to standard error\n"
                            "[app] WARN later\n[app] INFO still stderr\n");
  EXPECT_EQ(kivo_test::read_file(moved + "/" + names[0]).find("lost"), std::string::npos);
  EXPECT_EQ(list_dir(moved).size(), 1u);
}

TEST(Log, FileWritesRotationAndPruningUseNoHeap) {
  if (!KIVO_TEST_COUNTS_MALLOC) GTEST_SKIP() << "the sanitizer runtime owns malloc";
  clear_env();
  kivo_test::TempDir root;
  setenv("KIVO_LOG_DIR", root.path().c_str(), 1);
  const std::string logs = root.path() + "/apps/app/logs";
  make_old_logs(logs, {30, 30});
  kivo_log_get_level();  // one-time set-up (time zone data) outside the count

  g_count_allocs = true;
  kivo_log(KIVO_LOG_INFO, "first %s %d", "write", 1);  // opens and prunes
  g_count_allocs = false;
  EXPECT_EQ(g_allocs.load(), 0);
  EXPECT_FALSE(exists(logs + "/" + old_name(0)));

  auto names = list_dir(logs);
  ASSERT_EQ(names.size(), 2u);
  const std::string current = logs + "/" + names[1];  // the stamp sorts after the old one
  ASSERT_EQ(truncate(current.c_str(), 0x200000), 0);
  g_count_allocs = true;
  kivo_log(KIVO_LOG_INFO, "rotated");  // rotates, opens and prunes again
  g_count_allocs = false;
  EXPECT_EQ(g_allocs.load(), 0);
  EXPECT_TRUE(exists(current.substr(0, current.size() - 4) + "_1.log"));
}
