// The four curation ledger writers: formats, edge cases, failures that must leave old files whole,
// concurrent writers and linked folders.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "commands/fixture.h"
#include "common/permission_bits.h"
#include "lib/commands/commands_text.h"

namespace fs = std::filesystem;
using namespace toravel;
using toravel::testing::CommandFixture;

namespace {

// Returns the bytes unchanged, or an empty string when the file cannot be opened; where a test
// needs to know that a file is absent, it asks fs::exists instead.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the text is
// on disk before the next command reads it.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Everything in a folder, to see that no temporary file is left behind.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted to compare with a literal
  // list.
  std::sort(out.begin(), out.end());
  return out;
}

// One project tree for the four ledgers, with the working directory one level below the root. The
// file paths come from ledger_spec, so a single fixture serves each kind.
class Writers : public ::testing::Test {
 protected:
  void SetUp() override {
    root = f.fake.folders.root / "project";
    // This folder is what marks the project root; the last test shows that a plain file of the
    // same name does not.
    fs::create_directories(root / "public" / "framedata" / "t8");
    fs::create_directories(root / "spike" / "janames" / "kouryaku");
    fs::create_directories(root / "app");
    f.fake.env.cwd_ = (root / "app").string();
  }
  fs::path csv(LedgerKind k) { return root / ledger_spec(k).csv; }
  fs::path json(LedgerKind k) { return root / ledger_spec(k).json; }
  // For calls that must succeed at once with null. An ASSERT failing here leaves this helper only,
  // and the calling test carries on.
  void ok(const std::string& cmd, const Json& args) {
    auto r = f.call(cmd, args);
    ASSERT_TRUE(r) << cmd;
    ASSERT_TRUE(r->ok) << cmd << ": " << r->text;
    EXPECT_EQ(r->text, "null");
  }
  CommandFixture f;
  fs::path root;
};

TEST_F(Writers, EachLedgerIsWrittenInItsFormatAndReadsBackTheSame) {
  // Each case uses its own kind of ledger, so the files of one do not disturb the next. In the
  // dup-resolved case " Paul-1 " with -3 becomes the key "Paul-1#-3", while "Paul-1#12" is added
  // and then taken out by dropped = false, leaving one row.
  struct Case {
    const char* name;
    LedgerKind kind;
    // Calls run in order and may build on each other. In the overrides case an origin of blanks
    // becomes "manual", but " official-screenshot" keeps its leading space, as only a blank one is
    // replaced. Keys sort by byte, so "Jin-1" comes before "jin-1" although it was saved second.
    std::vector<std::pair<const char*, Json>> calls;
    const char* csv;
    // The JSON may carry less than the CSV: the notes of overrides and hit states are left out of
    // it.
    const char* json;
  } cases[] = {
      {"hidden: a comma and quotes are quoted, Japanese stays UTF-8",
       LedgerKind::Hidden,
       {{"save_hidden", {{"wavuId", "Jin-b,1"}, {"hidden", true}, {"reason", "別の \"技\", 重複"}}},
        {"save_hidden", {{"wavuId", "Jin-1"}, {"hidden", true}}}},
       "wavuId,reason\nJin-1,\n\"Jin-b,1\",\"別の \"\"技\"\", 重複\"\n",
       R"({"Jin-1":"","Jin-b,1":"別の \"技\", 重複"})"},
      {"dup-resolved: the key carries the number, a negative one with its sign",
       LedgerKind::DupResolved,
       {{"save_dup_resolved", {{"wavuId", " Paul-1 "}, {"num", -3}, {"dropped", true}, {"reason", "dup"}}},
        {"save_dup_resolved", {{"wavuId", "Paul-1"}, {"num", 12}, {"dropped", true}, {"reason", "dup"}}},
        {"save_dup_resolved", {{"wavuId", "Paul-1"}, {"num", 12}, {"dropped", false}}}},
       "key,reason\nPaul-1#-3,dup\n",
       R"({"Paul-1#-3":"dup"})"},
      {"overrides: the note stays in the CSV, blank origin is manual, upper case sorts first",
       LedgerKind::Overrides,
       {{"save_override", {{"wavuId", "jin-1"}, {"name", " 左ジャブ "}, {"origin", "   "}}},
        {"save_override", {{"wavuId", "Jin-1"}, {"name", "ジャブ"}, {"origin", " official-screenshot"}}}},
       "wavuId,name,origin,note\nJin-1,ジャブ, official-screenshot,\njin-1,左ジャブ,manual,\n",
       R"({"Jin-1":{"name":"ジャブ","origin":" official-screenshot"},"jin-1":{"name":"左ジャブ","origin":"manual"}})"},
      {"hit states: the state is trimmed, the note kept as given, an empty state removes",
       LedgerKind::HitStates,
       {{"save_hit_state", {{"wavuId", "Law-df+2"}, {"state", " 浮き　"}, {"note", " 実機, 確認 "}}},
        {"save_hit_state", {{"wavuId", "Law-b+1"}, {"state", "トルネード"}}},
        {"save_hit_state", {{"wavuId", "Law-b+1"}, {"state", "  "}}},
        {"save_hit_state", {{"wavuId", "Asuka-1"}, {"state", "ダウン"}}}},
       "wavuId,nh,note\nAsuka-1,ダウン,\nLaw-df+2,浮き,\" 実機, 確認 \"\n",
       R"({"Asuka-1":{"nh":"ダウン"},"Law-df+2":{"nh":"浮き"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [cmd, args] : c.calls) ok(cmd, args);
    EXPECT_EQ(read_text(csv(c.kind)), c.csv);
    EXPECT_EQ(read_text(json(c.kind)), c.json);
    // Reading the CSV back and formatting it again must give both texts exactly. Otherwise a save
    // that touches one row would also alter the others.
    auto back = read_ledger(c.kind, read_text(csv(c.kind)));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(ledger_csv(c.kind, back.value()), c.csv);
    EXPECT_EQ(ledger_json(c.kind, back.value()), c.json);
  }
}

TEST_F(Writers, ASecondOverrideKeepsTheNoteAPersonWroteAndAJsonCopyIsRebuiltFromTheCsv) {
  const LedgerKind k = LedgerKind::Overrides;
  // The note holds a comma and therefore needs its quotes. The call below sends neither note nor
  // origin: the note survives, while legacy-t7 gives way to the default "manual".
  write_text(csv(k), "wavuId,name,origin,note\nKing-1,旧名,legacy-t7,\"画面で確認, 2回\"\n");
  // Other-1 exists only in the JSON and is gone after the save, because the copy is rebuilt from
  // the CSV and not merged with what it held.
  write_text(json(k), "{\n  \"Other-1\": {\"name\": \"x\", \"origin\": \"manual\", \"ch\": 1}\n}\n");
  ok("save_override", {{"wavuId", "King-1"}, {"name", "新名"}});
  EXPECT_EQ(read_text(csv(k)), "wavuId,name,origin,note\nKing-1,新名,manual,\"画面で確認, 2回\"\n");
  EXPECT_EQ(read_text(json(k)), R"({"King-1":{"name":"新名","origin":"manual"}})");

  // A header with fewer columns than the ledger has: the missing origin is hand-made, the note empty.
  write_text(csv(k), "wavuId,name\nKing-2,名\n");
  // Saving King-3 also brings the existing King-2 row up to the full four columns, since the file
  // is rewritten as a whole.
  ok("save_override", {{"wavuId", "King-3"}, {"name", "三"}, {"origin", "legacy-t7"}});
  EXPECT_EQ(read_text(csv(k)), "wavuId,name,origin,note\nKing-2,名,manual,\nKing-3,三,legacy-t7,\n");

  // Removing the last row leaves the header and an empty object.
  ok("save_hidden", {{"wavuId", "Jin-1"}, {"hidden", true}});
  ok("save_hidden", {{"wavuId", "Jin-1"}, {"hidden", false}});
  EXPECT_EQ(read_text(csv(LedgerKind::Hidden)), "wavuId,reason\n");
  EXPECT_EQ(read_text(json(LedgerKind::Hidden)), "{}");
}

TEST_F(Writers, RefusalsLeaveBothFilesUntouched) {
  // A ledger with one valid row, so the refusals below are due to the arguments and not to the
  // file.
  write_text(csv(LedgerKind::HitStates), "wavuId,nh,note\nA-1,浮き,\n");
  // Deliberately not JSON: a rebuild of the copy would replace this text, even one with unchanged
  // rows.
  write_text(json(LedgerKind::HitStates), "old json");
  // The expected texts show the state after trimming: " 浮 " is reported as 浮. A name made of one
  // full-width space counts as blank.
  struct Case {
    const char* name;
    const char* cmd;
    Json args;
    std::string text;
  } cases[] = {
      {"one character short of a state", "save_hit_state", {{"wavuId", "A-2"}, {"state", " 浮 "}}, "未知の状態: 浮"},
      {"a state in English", "save_hit_state", {{"wavuId", "A-2"}, {"state", "launch"}}, "未知の状態: launch"},
      {"blank id", "save_hit_state", {{"wavuId", " "}, {"state", "浮き"}}, "wavuId は必須です"},
      {"blank override name", "save_override", {{"wavuId", "A-2"}, {"name", "　"}}, "wavuId と name は必須です"},
      {"blank override id", "save_override", {{"wavuId", ""}, {"name", "n"}}, "wavuId と name は必須です"},
      {"blank duplicate id", "save_dup_resolved", {{"wavuId", "\t"}, {"num", 1}, {"dropped", true}}, "wavuId は必須です"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.rejection(c.cmd, c.args), c.text) << c.name;
    EXPECT_EQ(read_text(csv(LedgerKind::HitStates)), "wavuId,nh,note\nA-1,浮き,\n") << c.name;
    EXPECT_EQ(read_text(json(LedgerKind::HitStates)), "old json") << c.name;
  }
  // A fractional number is refused by the command layer before any file is looked at.
  EXPECT_NE(f.rejection("save_dup_resolved", {{"wavuId", "A-1"}, {"num", 1.5}, {"dropped", true}}).find("num"),
            std::string::npos);
  // This ledger did not exist at the start, so its absence shows that neither the blank id nor the
  // fractional number led to a write.
  EXPECT_FALSE(fs::exists(csv(LedgerKind::DupResolved)));
}

TEST_F(Writers, AnUnreadableLedgerIsReportedAndKept) {
  const LedgerKind k = LedgerKind::Hidden;
  // A ledger row needs as many fields as its header, which is stricter than CSV parsing alone: B-1
  // has one field under two columns, and the row with "y" has three.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"a row with fewer fields than the header", "wavuId,reason\nA-1,x\nB-1\n"},
      {"a row with more fields than the header", "wavuId,reason\nA-1,x,y\n"},
      {"an open quote", "wavuId,reason\nA-1,\"open\n"},
      {"not UTF-8", "wavuId,reason\nA-1,\xff\n"},
  };
  for (const auto& c : cases) {
    write_text(csv(k), c.text);
    write_text(json(k), "{\"kept\":\"\"}");
    // The arguments are valid and ask for a new row, so the ledger's text is the only thing that
    // can fail. Rewriting only the readable rows would silently drop the others, hence the
    // refusal.
    auto r = f.call("save_hidden", {{"wavuId", "Z-1"}, {"hidden", true}});
    ASSERT_TRUE(r) << c.name;
    EXPECT_FALSE(r->ok) << c.name;
    EXPECT_NE(r->text.find("CSV error"), std::string::npos) << c.name << ": " << r->text;
    EXPECT_EQ(read_text(csv(k)), c.text) << c.name;
    EXPECT_EQ(read_text(json(k)), "{\"kept\":\"\"}") << c.name;
  }
}

TEST_F(Writers, AMissingLedgerFolderIsNotCreated) {
  // The project root is still found through its data folder; only the place for the CSV is gone.
  fs::remove_all(root / "spike");
  auto r = f.call("save_override", {{"wavuId", "A-1"}, {"name", "n"}});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ok);
  EXPECT_NE(r->text.find("ja-overrides.csv"), std::string::npos) << r->text;
  EXPECT_FALSE(fs::exists(root / "spike"));
  // The CSV comes first, so when it cannot be written the JSON copy is not created either.
  EXPECT_FALSE(fs::exists(json(LedgerKind::Overrides)));
}

// The CSV is replaced only by a rename: a failure while the new text is written leaves the old
// file byte for byte, and the JSON copy is not touched.
TEST_F(Writers, AFailureBeforeTheRenameLeavesTheOldLedgerByteIdentical) {
  const LedgerKind k = LedgerKind::DupResolved;
  // A large old ledger, so the cut-off below falls inside the new text.
  std::string old = "key,reason\n";
  // Rows take 18 to 22 bytes, about 8.6 KB in all and more than twice the 4096-byte limit used
  // below. The comma in each reason makes the quoting part of the comparison.
  for (int i = 0; i < 400; ++i) old += "Old-" + std::to_string(i) + "#1,\"kept, " + std::to_string(i) + "\"\n";
  const std::string old_json = R"({"old":"json"})";
  // Gives each block the same starting pair. It has to run before the limit or the mode change,
  // which would stop these writes as well.
  auto reset = [&] {
    write_text(csv(k), old);
    write_text(json(k), old_json);
  };
  // Besides the two texts, the CSV's folder must hold the ledger alone: a temporary file left by
  // the failed write would show up as a second name.
  auto expect_old_whole = [&](const char* name) {
    EXPECT_EQ(read_text(csv(k)), old) << name;
    EXPECT_EQ(read_text(json(k)), old_json) << name;
    EXPECT_EQ(names_in(csv(k).parent_path()), std::vector<std::string>{"dup-resolved.csv"}) << name;
  };

  {  // A full disk: writes beyond a size fail (EFBIG stands in for ENOSPC; root is bound by it too).
    reset();
    struct sigaction ignore {}, before {};
    // Without this the signal sent at the limit would end the test process before the write could
    // return its error.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &before);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowers the soft limit only, so the saved value can be restored afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The new text is the old ledger plus one row, so it passes 4096 bytes on the way. Limit and
    // handler are put back before any check, as an ASSERT would otherwise leave them set for later
    // tests.
    auto r = f.call("save_dup_resolved", {{"wavuId", "New-1"}, {"num", 2}, {"dropped", true}, {"reason", "dup"}});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &before, nullptr);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    expect_old_whole("full disk");
  }
  {  // A read-only folder: the temporary file cannot be made.
    // Mode bits do not bind root, so the read-only folder only tests something if they apply to
    // this process.
    toravel_test::ObeyPermissionBits obey;
    reset();
    ::chmod(csv(k).parent_path().c_str(), 0555);
    // Write access to an existing file depends on the file's own mode and not on its folder's. A
    // writer that overwrote the ledger in place could therefore succeed here; one that needs a new
    // name in the folder cannot.
    auto r = f.call("save_dup_resolved", {{"wavuId", "New-1"}, {"num", 2}, {"dropped", true}});
    ::chmod(csv(k).parent_path().c_str(), 0755);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_NE(r->text.find("dup-resolved.csv"), std::string::npos) << r->text;
    expect_old_whole("read-only folder");
  }
  {  // The JSON copy's folder read-only: the CSV holds the change, the old copy stays whole.
    toravel_test::ObeyPermissionBits obey;
    reset();
    ::chmod(json(k).parent_path().c_str(), 0555);
    // The CSV is already replaced when the JSON copy fails, and the command still rejects. The
    // ledger is then ahead of its copy until a later save rebuilds the JSON from it.
    auto r = f.call("save_dup_resolved", {{"wavuId", "New-1"}, {"num", 2}, {"dropped", true}});
    ::chmod(json(k).parent_path().c_str(), 0755);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    // Id and number form the key "New-1#2", and the comma is followed by an empty reason because
    // none was sent.
    EXPECT_NE(read_text(csv(k)).find("New-1#2,"), std::string::npos);
    EXPECT_EQ(read_text(json(k)), old_json);
    EXPECT_EQ(names_in(json(k).parent_path()), std::vector<std::string>{"dup-resolved.json"});
  }
}

TEST_F(Writers, ConcurrentWritesOfDifferentKeysAllLand) {
  // Two writers on one ledger at once; without one read-modify-write at a time, a row is lost.
  constexpr int kEach = 25;
  // Calls update_ledger directly, since the point is the library's own ordering. The prefixes keep
  // the keys of the two threads apart, so a missing row can only be a lost update and not an
  // overwrite.
  auto writer = [&](const char* prefix) {
    for (int i = 0; i < kEach; ++i) {
      std::string id = std::string(prefix) + std::to_string(i);
      // The callback changes the rows just read from the file, and the result is written back. The
      // key is the id, and the list holds the remaining columns, here the reason. If the other
      // thread could write between that read and this write, its row would vanish.
      auto s = update_ledger(root, LedgerKind::Hidden, [&](LedgerRows& rows) { rows[id] = {"r"}; });
      EXPECT_TRUE(s.ok()) << s.error();
    }
  };
  std::thread a(writer, "A-"), b(writer, "B-");
  a.join();
  b.join();
  // That the ledger parses at the end also shows that the two writers did not mix their text in
  // one file.
  auto rows = read_ledger(LedgerKind::Hidden, read_text(csv(LedgerKind::Hidden)));
  ASSERT_TRUE(rows.ok());
  // Two writers with 25 keys each give 50 rows.
  EXPECT_EQ(rows.value().size(), 2u * kEach);
  // The copy must have all 50 as well, so writing it belongs to the same turn as the CSV.
  // Otherwise an older copy could land last.
  EXPECT_EQ(Json::parse(read_text(json(LedgerKind::Hidden))).size(), 2u * kEach);
}

TEST_F(Writers, ALinkedFolderInTheTreeIsRefusedForEveryLedger) {
  const fs::path elsewhere = root.parent_path() / "elsewhere";
  // The link's target has the complete folder path, so a writer that followed the link would find
  // its place and succeed.
  fs::create_directories(elsewhere / "janames" / "kouryaku");
  // The real folder has to go first, because a link cannot be created under a name that exists.
  fs::remove_all(root / "spike");
  fs::create_symlink(elsewhere, root / "spike");
  struct Case {
    const char* cmd;
    Json args;
  } cases[] = {
      {"save_hidden", {{"wavuId", "A-1"}, {"hidden", true}}},
      {"save_dup_resolved", {{"wavuId", "A-1"}, {"num", 1}, {"dropped", true}}},
      {"save_override", {{"wavuId", "A-1"}, {"name", "n"}}},
      {"save_hit_state", {{"wavuId", "A-1"}, {"state", "浮き"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.rejection(c.cmd, c.args), "リンクを含むパスには書き込めません: " + (root / "spike").string()) << c.cmd;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere / "janames" / "kouryaku"));
  // The JSON side has no link in its path, yet nothing is written there: a link on the CSV's way
  // refuses the whole save.
  EXPECT_TRUE(fs::is_empty(root / "public" / "framedata" / "t8"));
}

TEST_F(Writers, WithoutAProjectRootNothingIsWritten) {
  // The project is now a child of the working directory. The search goes upwards only, so it is
  // not found.
  f.fake.env.cwd_ = root.parent_path().string();
  const std::pair<const char*, Json> calls[] = {
      {"save_hidden", {{"wavuId", "A-1"}, {"hidden", true}}},
      {"save_dup_resolved", {{"wavuId", "A-1"}, {"num", 1}, {"dropped", true}}},
      {"save_override", {{"wavuId", "A-1"}, {"name", "n"}}},
      {"save_hit_state", {{"wavuId", "A-1"}, {"state", "浮き"}}},
  };
  for (const auto& [cmd, args] : calls)
    EXPECT_EQ(f.rejection(cmd, args), "プロジェクトルートが見つかりません（dev環境で実行してください）") << cmd;
  // A file named like the data folder does not make a root.
  fs::create_directories(root.parent_path() / "fileroot" / "public" / "framedata");
  // An empty regular file where the data folder would be; the path exists but is no folder.
  write_text(root.parent_path() / "fileroot" / "public" / "framedata" / "t8", "");
  f.fake.env.cwd_ = (root.parent_path() / "fileroot").string();
  EXPECT_EQ(f.rejection("save_hidden", {{"wavuId", "A-1"}, {"hidden", true}}),
            "プロジェクトルートが見つかりません（dev環境で実行してください）");
}

}  // namespace
