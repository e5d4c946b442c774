/*
 * Checks a key-value store that two windows share and that is kept in one JSON file. The store
 * receives two callbacks, one that names its folder and one that is told which window to notify of
 * which key. A change updates the map, rewrites the file and notifies the other side; a call that
 * changes nothing does none of this. The remaining tests cover the edges: reading the file once,
 * setting aside contents that cannot be used, and carrying on in memory when there is no folder or
 * the write fails.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "one_app/shared_store.h"

namespace fs = std::filesystem;
using namespace toravel;

namespace {

// One recorded notification. The defaulted comparison lets whole vectors be compared, which also
// checks order and count.
struct Notice {
  std::string window, key;
  bool operator==(const Notice&) const = default;
};

class SharedStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("toravel-store-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Both callbacks capture the fixture, so a store made here must not outlive the test. Notices
  // are appended in the order in which they arrive.
  SharedStore make() {
    return SharedStore([this] { return std::optional<fs::path>(dir); },
                       [this](const std::string& w, const std::string& k) { notices.push_back({w, k}); });
  }
  // Gives an empty string when the file does not exist.
  std::string file_text() {
    std::ifstream in(dir / kSharedStoreFile, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write_file(const std::string& text) { std::ofstream(dir / kSharedStoreFile) << text; }

  fs::path dir;
  std::vector<Notice> notices;
};

TEST_F(SharedStoreTest, ChangesWriteTheWholeMapAndTellOnlyTheOtherWindow) {
  SharedStore store = make();
  EXPECT_EQ(store.get("toravel.displayName"), std::nullopt);

  EXPECT_TRUE(store.set("toravel.displayName", "Kuma", "sf6"));
  EXPECT_TRUE(store.set("sb-auth", "{\"t\":1}", "main"));
  // Keys come out sorted, not in the order they were set: sb-auth was added second but is written
  // first.
  EXPECT_EQ(file_text(), R"({"sb-auth":"{\"t\":1}","toravel.displayName":"Kuma"})");
  EXPECT_EQ(store.get("toravel.displayName"), "Kuma");
  // The window argument names the sender, and the notice goes to the other side: a change made by
  // sf6 goes to main, and one made by main goes to sf6.
  EXPECT_EQ(notices, (std::vector<Notice>{{"main", "toravel.displayName"}, {"sf6", "sb-auth"}}));

  // a side window's label counts as "not sf6": the change goes to sf6
  EXPECT_TRUE(store.set("k", "v", "tekkendocs"));
  EXPECT_EQ(notices.back(), (Notice{"sf6", "k"}));

  struct stat st {};
  ASSERT_EQ(::stat((dir / kSharedStoreFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds the sign-in record
}

TEST_F(SharedStoreTest, NoChangeRepliesFalseWritesNothingAndTellsNobody) {
  SharedStore store = make();
  ASSERT_TRUE(store.set("a", "1", "main"));
  notices.clear();
  // With the file gone, any write would bring it back, so its absence below proves that nothing
  // was written.
  fs::remove(dir / kSharedStoreFile);

  EXPECT_FALSE(store.set("a", "1", "main"));           // the same value again
  EXPECT_FALSE(store.set("absent", std::nullopt, "main"));  // removing a key that is not there
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(fs::exists(dir / kSharedStoreFile));

  // Removing the last key still counts as a change: the file is written again as an empty object
  // and the other window is told.
  EXPECT_TRUE(store.set("a", std::nullopt, "sf6"));  // removing a present key
  EXPECT_EQ(file_text(), "{}");
  EXPECT_EQ(notices, (std::vector<Notice>{{"main", "a"}}));
  EXPECT_EQ(store.get("a"), std::nullopt);
}

TEST_F(SharedStoreTest, LoadsOnceFromTheFile) {
  write_file(R"({"a":"1","b":"two"})");
  SharedStore store = make();
  // This read makes sure the file is loaded before it is overwritten below.
  EXPECT_EQ(store.get("b"), "two");
  // another process changing the file later is not seen
  write_file(R"({"a":"1","b":"changed"})");
  EXPECT_EQ(store.get("b"), "two");
}

// One value that is not a string spoils the whole file: in the first row "a" is valid but is still
// not returned, because "n" is a number.
TEST_F(SharedStoreTest, AnInvalidFileCountsAsEmptyAndIsKeptAsideBeforeTheNextChangeReplacesIt) {
  // {text, kept aside}: an empty or blank file holds nothing worth keeping.
  const std::pair<const char*, bool> rows[] = {
      {R"({"a":"1","n":5})", true}, {"not json", true}, {R"(["a"])", true}, {"", false}, {" \n", false}};
  for (const auto& [bad, kept] : rows) {
    // Each row starts from an empty folder, so the files counted below belong to that row alone.
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_file(bad);
    SharedStore store = make();
    EXPECT_EQ(store.get("a"), std::nullopt) << bad;
    EXPECT_TRUE(store.set("new", "x", "main")) << bad;
    EXPECT_EQ(file_text(), R"({"new":"x"})") << bad;
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != kSharedStoreFile) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), kept ? 1u : 0u) << bad;
    if (!kept) continue;
    EXPECT_EQ(aside[0].filename().string().rfind("shared-store.json.unreadable-", 0), 0u) << aside[0];
    std::ifstream in(aside[0], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The old contents must survive byte for byte, since the store has already replaced the
    // original file.
    EXPECT_EQ(ss.str(), bad);
    // Only the first write after loading moves the file aside.
    EXPECT_TRUE(store.set("new", "y", "main"));
    // Two entries: the current store and the one file set aside earlier. A second copy would make
    // it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  }
}

// The folder callback may return nothing. Changes are then still accepted, readable and reported
// to the other window, though there is nowhere to write them.
TEST_F(SharedStoreTest, WithoutAFolderTheStoreLivesInMemory) {
  SharedStore store([] { return std::optional<fs::path>(); },
                    [this](const std::string& w, const std::string& k) { notices.push_back({w, k}); });
  EXPECT_TRUE(store.set("a", "1", "main"));
  EXPECT_EQ(store.get("a"), "1");
  EXPECT_EQ(notices.size(), 1u);
}

// Here a folder is named but does not exist, so the write fails. The result of set tells whether
// the value changed, not whether it reached the disk.
TEST_F(SharedStoreTest, AFailedWriteKeepsTheChangeAndStillReportsIt) {
  SharedStore store([this] { return std::optional<fs::path>(dir / "missing-folder"); },
                    [this](const std::string& w, const std::string& k) { notices.push_back({w, k}); });
  EXPECT_TRUE(store.set("a", "1", "sf6"));
  EXPECT_EQ(store.get("a"), "1");
  EXPECT_EQ(notices, (std::vector<Notice>{{"main", "a"}}));
}

}  // namespace
