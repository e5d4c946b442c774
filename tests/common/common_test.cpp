/*
 * Checks the shared helpers for number clamping, compact JSON text and files that are replaced
 * whole. The file tests use real folders and real processes: a fixture provides an empty folder,
 * and the clean-up of leftover temp files is tried against pids that have ended, still run this
 * program or belong to another one. That verdict rests on the file name, which carries the
 * writer's pid, so temp_of must build names in the very form the writer uses.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/json_text.h"
#include "common/numeric.h"

namespace fs = std::filesystem;
using namespace toravel;

// Converting a double outside the target range is undefined behaviour in C++, so the clamp has to
// come before the cast: 4294967294.9 becomes 4294967294, 1e20 stops at 4294967295 and NaN gives 0.
TEST(SaturatingU32, TruncatesTowardZeroAndClampsOutOfRange) {
  struct Case {
    double in;
    std::uint32_t out;
  } cases[] = {
      {0.0, 0},
      {0.99, 0},
      {1.5, 1},
      {-0.5, 0},
      {-1e30, 0},
      {std::nan(""), 0},
      {4294967294.9, 4294967294u},
      {4294967295.0, 4294967295u},
      {1e20, 4294967295u},
      {std::numeric_limits<double>::infinity(), 4294967295u},
      {-std::numeric_limits<double>::infinity(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_u32(c.in), c.out) << c.in;
}

TEST(CompactJson, SortsKeysWritesWholeFloatsWithPointZeroAndNonFiniteAsNull) {
  Json j = {{"z", 1}, {"a", 160.0}, {"m", std::nan("")}, {"b", {{"y", true}, {"x", "é"}}}};
  EXPECT_EQ(to_compact_json(j), R"({"a":160.0,"b":{"x":"é","y":true},"m":null,"z":1})");
}

TEST(CompactJson, ReplacesInvalidUtf8InsteadOfThrowing) {
  // The literal is split because a hex escape takes every hex digit that follows; "\xffb" would be
  // one escape.
  Json j = std::string("a\xff" "b");
  EXPECT_NO_THROW(to_compact_json(j));
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps test programs running side by side apart; the removal below clears what an
    // aborted run with the same pid left.
    dir_ = fs::temp_directory_path() / ("toravel-common-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    ASSERT_TRUE(ensure_dir(dir_, 0700).ok());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(AtomicFile, ReplacesContentKeepsModeAndLeavesNoTempFiles) {
  auto target = dir_ / "state.json";
  ASSERT_TRUE(write_file_atomic(target, "old", 0600).ok());
  ASSERT_TRUE(write_file_atomic(target, "new", 0600).ok());
  auto back = read_file(target);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir_)) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(AtomicFile, FailsIntoMissingFolderAndRefusesOversizeReads) {
  EXPECT_FALSE(write_file_atomic(dir_ / "no" / "such" / "f", "x").ok());
  ASSERT_TRUE(write_file_atomic(dir_ / "big", std::string(100, 'x')).ok());
  // The limit is inclusive: 100 bytes are refused at 99 and read at 100.
  EXPECT_FALSE(read_file(dir_ / "big", 99).ok());
  EXPECT_TRUE(read_file(dir_ / "big", 100).ok());
  EXPECT_FALSE(read_file(dir_ / "missing").ok());
  EXPECT_FALSE(read_file(dir_).ok());
}

TEST_F(AtomicFile, EnsureDirCreatesNestedFoldersWithLeafMode) {
  auto leaf = dir_ / "a" / "b";
  ASSERT_TRUE(ensure_dir(leaf, 0700).ok());
  struct stat st {};
  ASSERT_EQ(::stat(leaf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(ensure_dir(leaf, 0700).ok());
}

namespace {
// A process that has ended and been reaped: its pid names no process now.
pid_t ended_pid() {
  pid_t pid = ::fork();
  // _exit leaves the child without running exit handlers or flushing output buffers copied from
  // the parent.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}
void touch(const fs::path& p) { std::ofstream(p) << "x"; }
std::string temp_of(const std::string& target, long pid) { return target + ".tmp-" + std::to_string(pid) + "-0123456789abcdef"; }
}  // namespace

TEST(AtomicTempName, MatchesTheWritersPatternOnly) {
  struct Case {
    const char* name;
    const char* target;
    bool match;
  };
  // An empty target accepts a temp file of any target; a named one must match.
  const Case cases[] = {
      {"state.json.tmp-4242-0123456789abcdef", "", true},
      {"state.json.tmp-4242-0123456789abcdef", "state.json", true},
      {"state.json.tmp-4242-0123456789abcdef", "other.json", false},
      {"a.tmp-1-ffffffffffffffff", "", true},
      {".tmp-4242-0123456789abcdef", "", false},             // no target name
      {"state.json.tmp-4242-0123456789ABCDEF", "", false},   // the writer's hex is lower case
      {"state.json.tmp-4242-0123456789abcde", "", false},    // 15 digits
      {"state.json.tmp-4242-0123456789abcdef0", "", false},  // 17 digits
      {"state.json.tmp--0123456789abcdef", "", false},       // no pid
      {"state.json.tmp-42x2-0123456789abcdef", "", false},
      {"state.json.tmp-4242-0123456789abcdef.bak", "", false},
      {"notes.tmp-draft.txt", "", false},                     // a user's file
      {"state.json.tmp-", "", false},
      {"state.json", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_atomic_temp_name(c.name, c.target), c.match) << c.name << " / " << c.target;
}

TEST_F(AtomicFile, StaleTempFilesGoAndEverythingElseStays) {
  const pid_t dead = ended_pid();
  // A second process of this very program that still runs: its writes may be in flight.
  const pid_t twin = ::fork();
  if (twin == 0) {
    ::pause();
    ::_exit(0);
  }
  // A failed fork gives -1, and kill(-1) below would signal every process this user may signal.
  ASSERT_GT(twin, 0);
  // A running process of another program that took over a pid once ours.
  pid_t stranger = 0;
  char sleep_arg0[] = "sleep", sleep_arg1[] = "30";
  char* sleep_argv[] = {sleep_arg0, sleep_arg1, nullptr};
  ASSERT_EQ(::posix_spawnp(&stranger, "sleep", nullptr, nullptr, sleep_argv, environ), 0);
  // Wait until it runs `sleep` (after exec), not a copy of us.
  for (int i = 0; i < 500; ++i) {
    // A failed read of the link gives an empty path and another try, up to 500 times 10 ms, about
    // 5 s.
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(stranger) + "/exe", ec).filename() == "sleep") break;
    ::usleep(10000);
  }

  // Three grounds for removal: the pid has ended, it is our own, or it now runs another program.
  // Since our own pid counts as stale, a clean-up during a write of this process could take its
  // temp file.
  const std::vector<std::string> go = {temp_of("state.json", dead), temp_of("game-mode.txt", ::getpid()),
                                       temp_of("shared-store.json", stranger)};
  const std::vector<std::string> stay = {
      "state.json", temp_of("window.json", twin), "notes.tmp-draft.txt", "report.tmp-12-0123456789ABCDEF",
      temp_of("state.json", dead) + ".bak"};
  for (const auto& n : go) touch(dir_ / n);
  for (const auto& n : stay) touch(dir_ / n);
  ASSERT_TRUE(ensure_dir(dir_ / temp_of("folder", dead), 0700).ok());  // not a file the writer made
  // The link and the folder above have matching names but are not regular files, so they stay.
  fs::create_symlink(dir_ / "state.json", dir_ / temp_of("link", dead));
  ASSERT_TRUE(ensure_dir(dir_ / "below", 0700).ok());
  touch(dir_ / "below" / temp_of("deep.json", dead));  // another folder's business

  // Runs while twin and stranger are alive, as the verdict depends on them. EXPECT lets the kills
  // below happen even when the count is wrong.
  EXPECT_EQ(remove_stale_temp_files(dir_), go.size());
  ::kill(twin, SIGKILL);
  ::waitpid(twin, nullptr, 0);
  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, nullptr, 0);

  for (const auto& n : go) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
  for (const auto& n : stay) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
  EXPECT_TRUE(fs::is_directory(dir_ / temp_of("folder", dead)));
  EXPECT_TRUE(fs::is_symlink(dir_ / temp_of("link", dead)));
  EXPECT_TRUE(fs::exists(dir_ / "below" / temp_of("deep.json", dead)));
  // A missing folder counts as nothing to remove, not as an error.
  EXPECT_EQ(remove_stale_temp_files(dir_ / "missing"), 0u);
}

TEST_F(AtomicFile, StaleTempFilesOfOneTargetOnly) {
  // A folder shared with other programs: only the temp files of our own file go.
  const pid_t dead = ended_pid();
  touch(dir_ / temp_of("toravel.desktop", dead));
  touch(dir_ / temp_of("other.desktop", dead));
  // Both files carry the same ended pid, so the target name alone decides.
  EXPECT_EQ(remove_stale_temp_files(dir_, "toravel.desktop"), 1u);
  EXPECT_FALSE(fs::exists(dir_ / temp_of("toravel.desktop", dead)));
  EXPECT_TRUE(fs::exists(dir_ / temp_of("other.desktop", dead)));
}
