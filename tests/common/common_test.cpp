#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/json_text.h"
#include "common/numeric.h"

namespace fs = std::filesystem;
using namespace toravel;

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
  Json j = std::string("a\xff" "b");
  EXPECT_NO_THROW(to_compact_json(j));
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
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
