// Config store: key mapping, value limits, typed readers, the data
// directory, atomic replacement and concurrent use.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <chrono>
#include <future>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kivo_test.h"
#include "kivo_ui.h"

namespace {

// Points the store at a fresh directory before its first use (each test
// runs in its own process, and the store reads the environment once).
class ConfigTest : public ::testing::Test {
protected:
  void SetUp() override { setenv("KIVO_DATA_DIR", dir_.path().c_str(), 1); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  kivo_test::TempDir dir_;
};

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

std::string get(const char* key) {
  char buf[8192];
  return kivo_config_get(key, buf, sizeof buf) == 0 ? std::string(buf) : std::string("<none>");
}

}  // namespace

TEST_F(ConfigTest, KeysAreSanitisedIntoOneFileEach) {
  EXPECT_EQ(kivo_config_set("user/name", "a"), 0);
  EXPECT_EQ(kivo_config_set("user name", "b"), 0);  // same file as user/name
  EXPECT_EQ(kivo_test::read_file(file("user_name.cfg")), "b");
  EXPECT_EQ(get("user/name"), "b");

  const std::string k100(100, 'k');
  EXPECT_EQ(kivo_config_set(k100.c_str(), "long"), 0);
  EXPECT_EQ(kivo_test::read_file(file(std::string(64, 'k') + ".cfg")), "long");

  EXPECT_EQ(kivo_config_set("%%", "pct"), 0);
  EXPECT_EQ(kivo_test::read_file(file("__.cfg")), "pct");
  EXPECT_EQ(kivo_config_set("Ok-1.2_x", "kept"), 0);
  EXPECT_EQ(kivo_test::read_file(file("Ok-1.2_x.cfg")), "kept");

  char buf[8] = "junk";
  EXPECT_EQ(kivo_config_set("", "x"), -1);
  EXPECT_EQ(kivo_config_set(nullptr, "x"), -1);
  EXPECT_EQ(kivo_config_get("", buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "");
  kivo_config_remove("");  // ignored
  kivo_config_remove(nullptr);
}

TEST_F(ConfigTest, ValuesAreRawBytesCutAt4096) {
  EXPECT_EQ(kivo_config_set("big", std::string(5000, 'v').c_str()), 0);
  EXPECT_EQ(kivo_test::read_file(file("big.cfg")), std::string(4096, 'v'));
  EXPECT_EQ(kivo_config_set("nl", "true\n"), 0);
  EXPECT_EQ(get("nl"), "true\n");
  EXPECT_EQ(kivo_config_bool("nl", 7), 7);
  EXPECT_EQ(kivo_config_set("empty", nullptr), 0);
  EXPECT_EQ(kivo_test::read_file(file("empty.cfg")), "");
  EXPECT_EQ(get("empty"), "");

  struct stat st;
  ASSERT_EQ(stat(file("nl.cfg").c_str(), &st), 0);
  const mode_t um = umask(0);
  umask(um);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~um);
  EXPECT_EQ(names_in(dir_.path()).size(), 3u);  // no temporaries left
}

TEST_F(ConfigTest, GetBufferRules) {
  char buf[16];
  EXPECT_EQ(kivo_config_get("never", buf, sizeof buf), -2);
  EXPECT_STREQ(buf, "");

  ASSERT_EQ(kivo_config_set("k", "hello world"), 0);
  char one[1] = {'x'};
  EXPECT_EQ(kivo_config_get("k", one, 1), 0);
  EXPECT_EQ(one[0], '\0');
  char six[6];
  EXPECT_EQ(kivo_config_get("k", six, sizeof six), 0);
  EXPECT_STREQ(six, "hello");

  char keep[4] = "abc";
  EXPECT_EQ(kivo_config_get("k", nullptr, 4), -1);
  EXPECT_EQ(kivo_config_get("k", keep, 0), -1);
  EXPECT_EQ(kivo_config_get("k", keep, -3), -1);
  EXPECT_STREQ(keep, "abc");  // untouched

  kivo_config_remove("k");
  EXPECT_EQ(kivo_config_get("k", buf, sizeof buf), -2);
  kivo_config_remove("k");  // missing file: ignored
}

// The integer reader behind every settings value: atoi's answer wherever
// the value fits, the int range's end where it does not (atoi wraps or,
// with a 32-bit long, saturates: the two targets disagreed).
TEST(ParseInt, AtoiInRangeHeldAtTheEndsOutside) {
  for (const char* s :
       {"0", "42", " \t\n-17x", "+5", "-0", "2147483647", "-2147483648", "12 34", "007", "\v\f\r9"})
    EXPECT_EQ(kivo_parse_int(s, -9), std::atoi(s)) << "'" << s << "'";
  struct {
    const char* s;
    int want;
  } cases[] = {{"2147483648", INT_MAX},
               {"4294967356", INT_MAX},
               {"-2147483649", INT_MIN},
               {"99999999999999999999999999", INT_MAX},
               {"-99999999999999999999999", INT_MIN},
               {"", -9},
               {"-", -9},
               {"+-1", -9},
               {"x1", -9},
               {"0x10", 0}};
  for (const auto& c : cases) EXPECT_EQ(kivo_parse_int(c.s, -9), c.want) << "'" << c.s << "'";
  EXPECT_EQ(kivo_parse_int(nullptr, 7), 7);
}

TEST_F(ConfigTest, TypedReaders) {
  struct IntCase {
    const char* stored;
    int want;
  } ints[] = {{" 42abc", 42},
              {"abc", -9},
              {"4294967297", INT_MAX},
              {"-17", -17},
              {"+5", 5},
              {"", -9},
              {"  x1", -9},
              {"2147483648", INT_MAX},
              {"-2147483649", INT_MIN}};
  for (const auto& c : ints) {
    ASSERT_EQ(kivo_config_set("i", c.stored), 0);
    EXPECT_EQ(kivo_config_int("i", -9), c.want) << "stored '" << c.stored << "'";
  }
  EXPECT_EQ(kivo_config_int("unset", 33), 33);

  struct BoolCase {
    const char* stored;
    int want;
  } bools[] = {{"1", 1},   {"true", 1}, {"yes", 1}, {"on", 1}, {"0", 0}, {"false", 0}, {"no", 0},
               {"off", 0}, {"TRUE", 5}, {" on", 5}, {"2", 5},  {"", 5},  {"truee", 5}};
  for (const auto& c : bools) {
    ASSERT_EQ(kivo_config_set("b", c.stored), 0);
    EXPECT_EQ(kivo_config_bool("b", 5), c.want) << "stored '" << c.stored << "'";
  }
  EXPECT_EQ(kivo_config_bool("unset", 3), 3);
}

TEST_F(ConfigTest, NestedDirectoryIsCreatedAndTrailingSlashesDropped) {
  const std::string nested = dir_.path() + "/a/b/c";
  setenv("KIVO_DATA_DIR", (nested + "///").c_str(), 1);
  ASSERT_NE(kivo_config_dir(), nullptr);
  EXPECT_EQ(std::string(kivo_config_dir()), nested);
  struct stat st;
  ASSERT_EQ(stat(nested.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(kivo_config_set("k", "v"), 0);
  EXPECT_EQ(kivo_test::read_file(nested + "/k.cfg"), "v");
}

TEST_F(ConfigTest, UnusableDirectoryGivesMinusSixForGood) {
  ASSERT_TRUE(kivo_test::write_file(file("plain"), "not a directory"));
  setenv("KIVO_DATA_DIR", (file("plain") + "/sub").c_str(), 1);
  EXPECT_EQ(kivo_config_dir(), nullptr);
  char buf[8] = "x";
  EXPECT_EQ(kivo_config_set("k", "v"), -6);
  EXPECT_EQ(kivo_config_get("k", buf, sizeof buf), -6);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(kivo_config_int("k", 4), 4);
  kivo_config_remove("k");
}

// A write that fails part way used to leave the file holding a prefix of
// the new value; now the previous value stays and nothing else is left.
TEST_F(ConfigTest, FailedWriteKeepsThePreviousValue) {
  ASSERT_EQ(kivo_config_set("k", "old value"), 0);
  signal(SIGXFSZ, SIG_IGN);  // exceeding the limit then fails the write
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int rc = kivo_config_set("k", std::string(100, 'n').c_str());
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(rc, -5);
  EXPECT_EQ(get("k"), "old value");
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"k.cfg"});
}

TEST(ConfigFallback, ValuesGoToTheProcessScratchDirectory) {
  KIVO_REQUIRE_SANDBOX({"/tmp"});
  unsetenv("KIVO_DATA_DIR");
  const std::string dir = "/tmp/kivocfg_" + std::to_string(getpid());
  ASSERT_NE(kivo_config_dir(), nullptr);
  EXPECT_EQ(std::string(kivo_config_dir()), dir);
  EXPECT_EQ(kivo_config_set("volume", "7"), 0);
  EXPECT_EQ(kivo_test::read_file(dir + "/volume.cfg"), "7");
  EXPECT_EQ(kivo_config_int("volume", 0), 7);
}

TEST(ConfigFallback, ScratchDirectoryIsPrivate) {
  KIVO_REQUIRE_SANDBOX({"/tmp"});
  unsetenv("KIVO_DATA_DIR");
  umask(0);
  ASSERT_NE(kivo_config_dir(), nullptr);
  struct stat st;
  ASSERT_EQ(lstat(kivo_config_dir(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Regression: a link planted at the scratch directory's name redirected the
// writes, and a directory others may write was used as it was, so they read
// the values and planted ones that get returned. Such a directory is now
// treated as unwritable: nothing is written through it or read from it.
TEST(ConfigFallback, PlantedScratchDirectoryIsRefused) {
  KIVO_REQUIRE_SANDBOX({"/tmp"});
  unsetenv("KIVO_DATA_DIR");
  const std::string dir = "/tmp/kivocfg_" + std::to_string(getpid());
  enum Plant { kLinkToADirectory, kGroupWritable, kWorldWritable, kAnotherUsers };
  struct Case {
    const char* name;
    Plant plant;
  } cases[] = {{"link to a directory", kLinkToADirectory},
               {"group-writable", kGroupWritable},
               {"world-writable", kWorldWritable},
               {"another user's", kAnotherUsers}};
  // The store sets its directory up once per process: one child a case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = c.plant == kLinkToADirectory ? "/tmp/elsewhere" : dir;
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_TRUE(kivo_test::write_file(target + "/k.cfg", "planted"));
    if (c.plant == kLinkToADirectory) {
      ASSERT_EQ(symlink(target.c_str(), dir.c_str()), 0);
    }
    if (c.plant == kGroupWritable) {
      ASSERT_EQ(chmod(dir.c_str(), 0770), 0);
    }
    if (c.plant == kWorldWritable) {
      ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    }
    if (c.plant == kAnotherUsers && chown(dir.c_str(), 12345, 12345) != 0) {
      std::filesystem::remove_all(target);
      continue;  // no other user can own a file here (a user namespace)
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child's own pid names its scratch directory: plant that one.
      const std::string own = "/tmp/kivocfg_" + std::to_string(getpid());
      if (rename(dir.c_str(), own.c_str()) != 0) _exit(10);
      char buf[32] = "x";
      if (kivo_config_get("k", buf, sizeof buf) != -2 || buf[0] != '\0') _exit(1);
      if (kivo_config_int("k", 5) != 5) _exit(2);
      testing::internal::CaptureStderr();
      const int rc = kivo_config_set("n", "secret");
      testing::internal::GetCapturedStderr();
      if (rc != -5) _exit(3);
      kivo_config_remove("k");
      if (kivo_test::read_file(target == dir ? own + "/k.cfg" : target + "/k.cfg") != "planted")
        _exit(4);
      if (access(((target == dir ? own : target) + "/n.cfg").c_str(), F_OK) == 0) _exit(5);
      rename(own.c_str(), dir.c_str());
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    unlink(dir.c_str());
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all("/tmp/elsewhere");
  }
}

TEST(ConfigFallback, OpenFailureIsReportedOnlyForTheScratchDirectory) {
  KIVO_REQUIRE_SANDBOX({"/tmp"});
  setenv("KIVO_DATA_DIR", "", 1);  // empty counts as unset
  const char* dir = kivo_config_dir();
  ASSERT_NE(dir, nullptr);
  const std::string d = dir;
  ASSERT_EQ(rmdir(d.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(kivo_config_set("k/1", "v"), -5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kivo_config: set 'k_1' open " + d + "/k_1.cfg: No such file or directory\n");
  ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((d + "/sub.cfg").c_str(), 0755), 0);  // a directory where the file goes
  testing::internal::CaptureStderr();
  EXPECT_EQ(kivo_config_set("sub", "v"), -5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kivo_config: set 'sub' open " + d + "/sub.cfg: Is a directory\n");
  EXPECT_EQ(names_in(d), std::vector<std::string>{"sub.cfg"});
}

// KIVO_DATA_DIR gets the fallback's check: another user's directory, or one
// others may write, served planted values and took our writes. It is
// refused, with one line saying so; a link to a private one of ours is fine.
TEST(ConfigEnvironment, DirectoryOthersControlIsRefusedWithOneLine) {
  enum Plant { kGroupWritable, kWorldWritable, kAnotherUsers, kLinkToOurs, kOverlong };
  for (Plant plant : {kGroupWritable, kWorldWritable, kAnotherUsers, kLinkToOurs, kOverlong}) {
    SCOPED_TRACE(plant);
    kivo_test::TempDir base;
    const std::string real = base.file("data");
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    ASSERT_TRUE(kivo_test::write_file(real + "/k.cfg", "planted"));
    std::string env = real;
    if (plant == kGroupWritable) {
      ASSERT_EQ(chmod(real.c_str(), 0770), 0);
    }
    if (plant == kWorldWritable) {
      ASSERT_EQ(chmod(real.c_str(), 0777), 0);
    }
    if (plant == kAnotherUsers && chown(real.c_str(), 12345, 12345) != 0) continue;  // not root
    if (plant == kLinkToOurs) {
      env = base.file("link");
      ASSERT_EQ(symlink(real.c_str(), env.c_str()), 0);
    }
    if (plant == kOverlong) env = real + "/" + std::string(PATH_MAX, 'x');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("KIVO_DATA_DIR", env.c_str(), 1);
      unsetenv("KIVO_LOG_DIR");
      testing::internal::CaptureStderr();
      char buf[32] = "x";
      const int got = kivo_config_get("k", buf, sizeof buf);
      const int set = kivo_config_set("n", "secret");
      kivo_config_get("k", buf, sizeof buf);
      const std::string err = testing::internal::GetCapturedStderr();
      if (plant == kLinkToOurs)
        _exit(got == 0 && std::string(buf) == "planted" && set == 0 && err.empty() ? 0 : 1);
      if (got >= 0 || buf[0] != '\0') _exit(2);
      if (set != (plant == kOverlong ? -6 : -5)) _exit(3);
      const std::string want = plant == kOverlong
                                   ? "[app] ERROR config: KIVO_DATA_DIR is longer than " +
                                         std::to_string(PATH_MAX - 1) + " bytes; no config store\n"
                                   : "[app] ERROR config: " + env +
                                         " is not a directory of this user that only it may write; "
                                         "not using it\n";
      if (err != want) {
        fprintf(stdout, "stderr: %s", err.c_str());
        _exit(4);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(kivo_test::read_file(real + "/k.cfg"), "planted");
    EXPECT_EQ(access((real + "/n.cfg").c_str(), F_OK) == 0, plant == kLinkToOurs);
    chmod(real.c_str(), 0700);
  }
}

TEST_F(ConfigTest, OpenFailureIsSilentForTheEnvironmentDirectory) {
  const std::string d = kivo_config_dir();
  ASSERT_EQ(rmdir(d.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(kivo_config_set("k", "v"), -5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Writers in this process and a reader in another see only whole values.
TEST_F(ConfigTest, ConcurrentSetAndGetNeverSeeATornValue) {
  // Values differ in length and content: "aaa...", "bbbb...", ...
  auto value = [](int w, int i) {
    return std::string(50 + 97 * ((w + i) % 8), (char)('a' + (w + i) % 8));
  };
  auto whole = [](const std::string& v) {
    if (v.empty()) return false;
    const int idx = v[0] - 'a';
    return idx >= 0 && idx < 8 && v == std::string(50 + 97 * idx, v[0]);
  };
  ASSERT_EQ(kivo_config_set("shared", value(0, 0).c_str()), 0);
  const std::string path = file("shared.cfg");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Raw reads, no lock: only the rename keeps these whole.
    for (int i = 0; i < 2000; ++i) {
      const std::string v = kivo_test::read_file(path);
      if (!whole(v)) _exit(1);
    }
    _exit(0);
  }

  std::atomic<int> torn{0};
  std::vector<std::thread> th;
  for (int w = 0; w < 4; ++w)
    th.emplace_back([&, w] {
      for (int i = 0; i < 60; ++i) {
        if (kivo_config_set("shared", value(w, i).c_str()) != 0) torn++;
        char buf[1024];
        if (kivo_config_get("shared", buf, sizeof buf) != 0 || !whole(buf)) torn++;
        const std::string own = "own" + std::to_string(w);
        kivo_config_set(own.c_str(), std::to_string(i).c_str());
        if (kivo_config_int(own.c_str(), -1) != i) torn++;
      }
    });
  for (auto& t : th) t.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process saw a torn value";
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(names_in(dir_.path()).size(), 5u);  // shared + own0..3, no temporaries
}

// A process killed between writing a temporary and renaming it used to
// leave the temporary behind for good.
TEST_F(ConfigTest, TemporariesOfEndedProcessesAreRemovedAtSetUp) {
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), self = std::to_string(getpid()),
                    alive = std::to_string(getppid());
  const std::vector<std::string> stale = {".k." + dead + ".0.tmp", ".a.b-c." + dead + ".17.tmp",
                                          ".k." + self + ".2.tmp"};
  const std::vector<std::string> kept = {".k." + alive + ".0.tmp",  // its writer may still rename it
                                         ".k." + dead + ".x.tmp",  "k." + dead + ".0.tmp",
                                         ".k%." + dead + ".0.tmp", ".." + dead + ".0.tmp",
                                         ".k." + dead + ".0.tmpx", "k.cfg"};
  for (const auto& n : stale) ASSERT_TRUE(kivo_test::write_file(file(n), "v"));
  for (const auto& n : kept) ASSERT_TRUE(kivo_test::write_file(file(n), "v"));
  ASSERT_EQ(mkdir(file(".d." + dead + ".0.tmp").c_str(), 0755), 0);  // not a file: left alone

  ASSERT_NE(kivo_config_dir(), nullptr);
  for (const auto& n : stale) EXPECT_NE(access(file(n).c_str(), F_OK), 0) << n;
  for (const auto& n : kept) EXPECT_EQ(access(file(n).c_str(), F_OK), 0) << n;
  EXPECT_EQ(access(file(".d." + dead + ".0.tmp").c_str(), F_OK), 0);
  EXPECT_EQ(get("k"), "v");
}

// Regression: a FIFO as a key file blocked kivo_config_get for ever while it
// held the store's lock, stalling every config call in every thread. A link
// is not followed either: only a regular file in the directory is a value.
TEST_F(ConfigTest, OnlyRegularKeyFilesAreValues) {
  ASSERT_TRUE(kivo_test::write_file(file("target"), "elsewhere"));
  ASSERT_EQ(mkfifo(file("fifo.cfg").c_str(), 0644), 0);
  ASSERT_EQ(symlink(file("target").c_str(), file("link.cfg").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", file("dev.cfg").c_str()), 0);
  ASSERT_EQ(mkdir(file("dir.cfg").c_str(), 0755), 0);
  auto reads = std::async(std::launch::async, [] {
    std::string out;
    for (const char* k : {"fifo", "link", "dev", "dir"}) out += get(k) + ";";
    return out;
  });
  ASSERT_EQ(reads.wait_for(std::chrono::seconds(2)), std::future_status::ready)
      << "a config get is blocked";
  EXPECT_EQ(reads.get(), "<none>;<none>;<none>;<none>;");
  EXPECT_EQ(kivo_config_int("fifo", 3), 3);
  // A set replaces the link itself, not the file it names.
  EXPECT_EQ(kivo_config_set("link", "new"), 0);
  EXPECT_EQ(kivo_test::read_file(file("target")), "elsewhere");
  EXPECT_EQ(get("link"), "new");
}
