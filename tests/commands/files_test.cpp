// File-writing bodies: the stash, images into Downloads, the hidden-name ledger.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/fixture.h"
#include "common/permission_bits.h"
#include "lib/commands/commands_text.h"
#include "lib/page_store.h"
#include "lib/stash.h"

namespace fs = std::filesystem;
using namespace toravel;
using toravel::testing::CommandFixture;

namespace {

// Reads in binary mode so line endings and raw bytes such as the PNG signature compare exactly. A
// file that cannot be opened gives an empty string rather than an error, so an expectation of
// non-empty text also proves that the file is there.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Keeps the nine permission bits and drops the file type, so a folder and a file compare the same
// way. The struct starts zeroed: if stat fails the result is 0, which matches neither 0600 nor
// 0700.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// The eight-byte PNG signature followed by tail, 11 bytes by default. It is no decodable image;
// the save command accepts it, so these tests need nothing past the signature to be real.
Json png_bytes(std::vector<int> tail = {1, 2, 3}) {
  Json a = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  for (int b : tail) a.push_back(b);
  return a;
}

// ---- stash -----------------------------------------------------------------------------------

TEST(Stash, WritesReadsAndDeletesOneOwnerOnlyFile) {
  CommandFixture f;
  fs::path dir = f.fake.folders.app_data().value();
  // The folder itself is missing for the next two calls: reading then resolves with null and
  // deleting succeeds, so having no stash is a normal state and not an error.
  fs::remove_all(dir);
  EXPECT_EQ(f.call("stash_read")->text, "null");
  EXPECT_EQ(f.call("stash_delete")->text, "null");

  // the folder is created with its parents; the file and folder are owner-only
  fs::remove_all(dir.parent_path());
  ASSERT_EQ(f.call("stash_write", {{"json", R"({"sheets":[1]})"}})->text, "null");
  EXPECT_EQ(read_text(dir / "preRestoreStash.json"), R"({"sheets":[1]})");
  EXPECT_EQ(mode_of(dir / "preRestoreStash.json"), 0600u);
  EXPECT_EQ(mode_of(dir), 0700u);
  // text holds the reply's JSON text, so value() is needed to get the stored string back. The
  // stash comes back as one string and not as a parsed object.
  EXPECT_EQ(f.call("stash_read")->value(), R"({"sheets":[1]})");

  // An empty stash is still a stash: the file exists and reads back as "", which keeps it distinct
  // from the null of a missing file.
  ASSERT_EQ(f.call("stash_write", {{"json", ""}})->text, "null");
  EXPECT_TRUE(fs::exists(dir / "preRestoreStash.json"));
  EXPECT_EQ(f.call("stash_read")->value(), "");

  ASSERT_EQ(f.call("stash_delete")->text, "null");
  EXPECT_FALSE(fs::exists(dir / "preRestoreStash.json"));
  EXPECT_EQ(f.call("stash_read")->text, "null");
}

TEST(Stash, KeepsNoMoreThanCanBeReadBack) {
  CommandFixture f;
  auto file = stash_path(f.fake.folders.app_data());
  ASSERT_TRUE(file.ok());
  // The cap is inclusive: exactly kStashMaxBytes is written and must also come back whole. The
  // library functions are called directly here, without going through a command.
  const std::string at_cap(kStashMaxBytes, 'a');
  ASSERT_TRUE(stash_write(file.value(), at_cap));
  auto back = stash_read(file.value());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value()->size(), kStashMaxBytes);
  // One byte more is refused and leaves the kept copy as it was.
  auto over = stash_write(file.value(), at_cap + "b");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), kStashTooLargeText);
  // The size alone tells the outcomes apart: a truncated file would be shorter than the cap, and
  // the refused text would be one byte longer.
  EXPECT_EQ(fs::file_size(file.value()), kStashMaxBytes);
}

TEST(Stash, ReportsTheUnderlyingErrors) {
  CommandFixture f;
  fs::path file = f.app.app_data_dir().value() / "preRestoreStash.json";
  // The bytes 0xFF and 0xFE never occur in UTF-8, so the read has to reject the file instead of
  // passing broken text into a JSON reply.
  std::ofstream(file, std::ios::binary) << "ok\xff\xfe";
  auto r = f.call("stash_read");
  ASSERT_TRUE(r && !r->ok);
  EXPECT_NE(r->text.find("valid UTF-8"), std::string::npos) << r->text;

  // a folder where the file should be: it exists but cannot be read, written or removed
  fs::remove(file);
  // The child keeps the folder from being empty. An empty one could be removed by fs::remove like
  // a file, and stash_delete would then have a way to succeed.
  fs::create_directories(file / "child");
  for (const char* cmd : {"stash_read", "stash_delete"}) {
    auto rr = f.call(cmd);
    ASSERT_TRUE(rr) << cmd;
    EXPECT_FALSE(rr->ok) << cmd;
    EXPECT_NE(rr->text.find("preRestoreStash.json"), std::string::npos) << rr->text;
  }
  EXPECT_FALSE(f.call("stash_write", {{"json", "{}"}})->ok);

  // From here on the folder lookup itself fails, and all three commands must pass its message on
  // unchanged.
  f.fake.log.fail("folders:app_data", "no application-data folder");
  for (const char* cmd : {"stash_read", "stash_delete"}) EXPECT_EQ(f.rejection(cmd), "no application-data folder");
  EXPECT_EQ(f.rejection("stash_write", {{"json", "{}"}}), "no application-data folder");
}

// ---- the durable copy of the pages' store (store_put, page_store_load) ----------------------

TEST(PageStore, KeepsEachKeyOfEachWindowInItsOwnFileAndHandsThemBack) {
  CommandFixture f;
  fs::path data = f.fake.folders.app_data().value();
  fs::remove_all(data);
  // The command takes the batch as JSON text inside its JSON arguments, so the entries are dumped
  // to a string first.
  auto batch = [](const Json& entries) { return Json{{"batch", entries.dump()}}; };
  // Each entry carries its key, a change number n and the value v, which is itself text. One batch
  // may hold several keys, and each key ends up in its own file.
  ASSERT_EQ(f.call("store_put", batch(Json::array({{{"key", "toravel.sheets.v1"}, {"n", 5}, {"v", "[1]"}},
                                                    {{"key", "toravel.settings.v1"}, {"n", 6}, {"v", "{}"}}})))
                ->text,
            "null");
  // A later put replaces the key; null is a removal, kept so an older copy cannot come back.
  ASSERT_EQ(f.call("store_put", batch(Json::array({{{"key", "toravel.sheets.v1"}, {"n", 9}, {"v", "[1,2]"}},
                                                    {{"key", "toravel.settings.v1"}, {"n", 10}, {"v", nullptr}}})))
                ->text,
            "null");
  // The calling window's label picks the folder. The same key with the lower number 1 goes to sf6
  // and leaves the 9 of the main window alone, as the two loads below show.
  ASSERT_EQ(f.call("store_put", batch(Json::array({{{"key", "toravel.sheets.v1"}, {"n", 1}, {"v", "sf6"}}})), "sf6")
                ->text,
            "null");
  const fs::path main_dir = data / "pageStore" / "main";
  EXPECT_EQ(mode_of(data / "pageStore"), 0700u);
  EXPECT_EQ(mode_of(main_dir), 0700u);
  EXPECT_EQ(mode_of(main_dir / "toravel.sheets.v1.json"), 0600u);
  // Loading merges the files into one object from key to n and v. The removed settings key is
  // still there with its number 10 and a null value, so a reader can tell a removal from a key
  // that was never stored.
  EXPECT_EQ(page_store_load(main_dir),
            Json::parse(R"({"toravel.settings.v1":{"n":10,"v":null},"toravel.sheets.v1":{"n":9,"v":"[1,2]"}})"));
  EXPECT_EQ(page_store_load(data / "pageStore" / "sf6"), Json::parse(R"({"toravel.sheets.v1":{"n":1,"v":"sf6"}})"));

  // Only the two game windows have a store.
  EXPECT_EQ(f.rejection("store_put", batch(Json::array()), "broadcast"), "no local store for window broadcast");
  // The script hands the copy over as it was read.
  EXPECT_EQ(page_store_script(Json::parse(R"({"a":{"n":1,"v":"x"}})")),
            R"(window.__TORAVEL_STORE_COPY__=Object.freeze({"a":{"n":1,"v":"x"}});)");
}

TEST(PageStore, FileNamesStayInsideTheFolder) {
  // Bytes that could steer a path are percent-escaped, and so is a leading dot: "../x" becomes
  // "%2E.%2Fx.json", where the second dot may stay because the name no longer starts with one. The
  // percent sign is escaped too, so the key "a%2Fb" gives "a%252Fb.json" and cannot collide with
  // the key "a/b", which gives "a%2Fb.json". Text outside ASCII is escaped per UTF-8 byte, three
  // for the last key.
  const std::pair<const char*, const char*> cases[] = {
      {"toravel.sheets.v1", "toravel.sheets.v1.json"},
      {"toravel.accountStash.v1.user-1_a", "toravel.accountStash.v1.user-1_a.json"},
      {"../x", "%2E.%2Fx.json"},
      {"..", "%2E..json"},
      {"a/b\\c", "a%2Fb%5Cc.json"},
      {"a%2Fb", "a%252Fb.json"},
      {"名", "%E5%90%8D.json"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(page_store_file_name(key), name) << key;
}

TEST(PageStore, RefusesAMalformedBatchWhole) {
  CommandFixture f;
  const fs::path dir = f.fake.folders.app_data().value() / "pageStore" / "main";
  // Placed first in the array cases below, so a writer that stored entries while still checking
  // the batch would leave this one's file behind.
  const Json good = {{"key", "toravel.sheets.v1"}, {"n", 1}, {"v", "[]"}};
  // An empty key and one of 257 bytes share a message, as do a value of the wrong type and a
  // missing value. A removal therefore has to be an explicit null; leaving v out is refused.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "store batch is not a JSON array"},
      {Json::array({good, {{"key", ""}, {"n", 1}, {"v", "x"}}}), "store key refused: at most 256 bytes of UTF-8"},
      {Json::array({good, {{"key", std::string(257, 'k')}, {"n", 1}, {"v", "x"}}}),
       "store key refused: at most 256 bytes of UTF-8"},
      {Json::array({good, {{"key", "k"}, {"v", "x"}}}), "store entry without a change number"},
      {Json::array({good, {{"key", "k"}, {"n", 1}, {"v", 3}}}), "store entry value is not text or null"},
      {Json::array({good, {{"key", "k"}, {"n", 1}}}), "store entry value is not text or null"},
      {Json::array({good, "k"}), "store entry is not an object"},
  };
  for (const auto& [batch, want] : cases) {
    EXPECT_EQ(f.rejection("store_put", {{"batch", batch.dump()}}), want) << batch.dump();
    // The good entry before the bad one is not written either.
    EXPECT_FALSE(fs::exists(dir / "toravel.sheets.v1.json")) << batch.dump();
  }
  // Text that does not parse at all gets the same message as valid JSON of the wrong type.
  EXPECT_EQ(f.rejection("store_put", {{"batch", "[{"}}), "store batch is not a JSON array");
}

TEST(PageStore, LoadSkipsWhatDoesNotParseOrNameItsKeyAndLeavesWritesInFlight) {
  CommandFixture f;
  const fs::path dir = f.fake.folders.app_data().value() / "pageStore" / "main";
  ASSERT_EQ(f.call("store_put", {{"batch", R"([{"key":"toravel.played.v1","n":3,"v":"{}"}])"}})->text, "null");
  // Cut off after the "n" member, like a file whose writing was interrupted. Loading passes over
  // it without failing and without losing the other keys.
  std::ofstream(dir / "toravel.sheets.v1.json", std::ios::binary) << R"({"key":"toravel.sheets.v1","n":)";
  // A file that names another key must not overwrite that key's entry.
  std::ofstream(dir / "toravel.notes.v1.json", std::ios::binary) << R"({"key":"toravel.played.v1","n":99,"v":"x"})";
  // A write of this process in flight (another window's store_put): read as nothing, and left for
  // its rename.
  const fs::path in_flight = dir / ("toravel.played.v1.json.tmp-" + std::to_string(::getpid()) + "-00000000000000ff");
  std::ofstream(in_flight, std::ios::binary) << R"({"key":)";
  // Only the entry from store_put remains. Had the misnamed file been taken at its word, its
  // change number 99 would have stood against the real 3.
  EXPECT_EQ(page_store_load(dir), Json::parse(R"({"toravel.played.v1":{"n":3,"v":"{}"}})"));
  EXPECT_TRUE(fs::exists(in_flight));
  // Skipping is not deleting: the unparsable file stays on disk as well.
  EXPECT_TRUE(fs::exists(dir / "toravel.sheets.v1.json"));
}

// ---- save_image_to_downloads ----------------------------------------------------------------

TEST(SaveImage, ChecksTheSignatureBeforeTheName) {
  CommandFixture f;
  // Starts with a JPEG signature, so it is image data but not PNG.
  Json jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'};
  // The first case has a bad name and bad bytes at once, and the PNG message shows which check
  // runs first. The third stops one byte short of the eight-byte signature. The names after that
  // come with good bytes: 81 characters, empty, containing a dot, slash or space, or not ASCII.
  // "recap.png" is refused because the caller gives the name without its extension.
  struct Case {
    std::string name;
    Json bytes;
    const char* text;
  } cases[] = {
      {"../bad name", jpeg, "PNG ではありません"},
      {"ok", Json::array(), "PNG ではありません"},
      {"ok", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}, "PNG ではありません"},
      {std::string(81, 'a'), png_bytes(), "名前が不正です"},
      {"", png_bytes(), "名前が不正です"},
      {"recap.png", png_bytes(), "名前が不正です"},
      {"../recap", png_bytes(), "名前が不正です"},
      {"re cap", png_bytes(), "名前が不正です"},
      {"\xE3\x82\xA2", png_bytes(), "名前が不正です"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.rejection("save_image_to_downloads", {{"name", c.name}, {"bytes", c.bytes}}), c.text) << c.name;
  // The refusals come before the folder is touched, so Downloads has not even been created.
  EXPECT_FALSE(fs::exists(f.fake.folders.downloads().value()));
}

TEST(SaveImage, CreatesTheFolderAndPicksTheFirstFreeName) {
  CommandFixture f;
  fs::path dl = f.fake.folders.downloads().value();
  // Eighty characters is the longest name accepted; 81 is refused in the test above. This call
  // also has to create the Downloads folder.
  std::string name80(80, 'Z');
  auto r = f.call("save_image_to_downloads", {{"name", name80}, {"bytes", png_bytes()}});
  ASSERT_TRUE(r && r->ok) << r->text;
  EXPECT_EQ(r->value(), name80 + ".png");

  // With the plain name and "-2" both taken, the next candidate is "-3". Numbering starts at 2, as
  // the plain name counts as the first.
  std::ofstream(dl / "recap_2026-01.png") << "old";
  std::ofstream(dl / "recap_2026-01-2.png") << "old2";
  r = f.call("save_image_to_downloads", {{"name", "recap_2026-01"}, {"bytes", png_bytes({7})}});
  ASSERT_TRUE(r && r->ok) << r->text;
  EXPECT_EQ(r->value(), "recap_2026-01-3.png");
  // Eight signature bytes plus the single tail byte 7 make nine, so the image is stored exactly as
  // it was sent.
  EXPECT_EQ(read_text(dl / "recap_2026-01-3.png"), std::string("\x89PNG\r\n\x1a\n\x07", 9));
  EXPECT_EQ(read_text(dl / "recap_2026-01.png"), "old");  // never replaced

  // a dangling link counts as taken and is not followed
  fs::create_symlink(dl / "elsewhere.png", dl / "link.png");
  // A plain existence check follows links and would report link.png as free, since its target is
  // missing. Opening it for writing could then create elsewhere.png, which the last expectation
  // rules out.
  r = f.call("save_image_to_downloads", {{"name", "link"}, {"bytes", png_bytes()}});
  EXPECT_EQ(r->value(), "link-2.png");
  EXPECT_FALSE(fs::exists(dl / "elsewhere.png"));
}

// A disk that fills up in the middle of an image (here: a file-size limit of 1 KiB): the cut-off
// file is removed, and the next save takes the same name instead of "-2".
TEST(SaveImage, AWriteThatFailsHalfwayLeavesNoFileBehind) {
  CommandFixture f;
  fs::path dl = f.fake.folders.downloads().value();
  const Json big = png_bytes(std::vector<int>(4096, 7));
  // Crossing the file-size limit raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write fails with EFBIG instead and the command can report it.
  struct sigaction ignore{}, was_signal{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &was_signal), 0);
  rlimit was_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was_limit), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be put
  // back without privileges.
  rlimit small = was_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The image has 8 + 4096 = 4104 bytes against a limit of 1024, so the file can be created and
  // begun but not finished. Limit and signal handler hold for the whole process and are restored
  // before the checks, because a failing ASSERT would return from the test with them still in
  // place.
  auto failed = f.call("save_image_to_downloads", {{"name", "recap"}, {"bytes", big}});
  ::setrlimit(RLIMIT_FSIZE, &was_limit);
  ::sigaction(SIGXFSZ, &was_signal, nullptr);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  EXPECT_NE(failed->text.find("recap.png"), std::string::npos) << failed->text;
  EXPECT_FALSE(fs::exists(dl / "recap.png"));

  // The same bytes under the same name now succeed, which shows that the failure came from the
  // limit and that no leftover occupies recap.png.
  auto saved = f.call("save_image_to_downloads", {{"name", "recap"}, {"bytes", big}});
  ASSERT_TRUE(saved && saved->ok) << saved->text;
  EXPECT_EQ(saved->value(), "recap.png");
  EXPECT_EQ(fs::file_size(dl / "recap.png"), 8u + 4096u);
}

TEST(SaveImage, StopsOnErrorsOtherThanExists) {
  CommandFixture f;
  f.fake.log.fail("folders:downloads", "no Downloads folder");
  EXPECT_EQ(f.rejection("save_image_to_downloads", {{"name", "a"}, {"bytes", png_bytes()}}), "no Downloads folder");

  // Downloads is a file: the folder cannot be made
  CommandFixture g;
  fs::path dl = g.fake.folders.downloads().value();
  // Only the parent is made as a folder; a regular file then takes the place of Downloads itself.
  fs::create_directories(dl.parent_path());
  std::ofstream(dl) << "not a folder";
  auto r = g.call("save_image_to_downloads", {{"name", "a"}, {"bytes", png_bytes()}});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ok);

  // a folder that cannot be written ends at once instead of counting up forever
  {
    // Root is not held back by mode bits, so the 0500 folder below can only refuse the new file if
    // those bits apply to this process.
    toravel_test::ObeyPermissionBits obey;
    CommandFixture h;
    fs::path d = h.fake.folders.downloads().value();
    // Downloads exists beforehand, so creating the folder is not what fails; creating the file in
    // it is.
    fs::create_directories(d);
    ::chmod(d.c_str(), 0500);
    // Mode 0500 allows looking into the folder but not adding to it. Only a name that is taken may
    // lead to the next candidate; any other error has to end the search, since each further number
    // would fail the same way.
    auto rr = h.call("save_image_to_downloads", {{"name", "a"}, {"bytes", png_bytes()}});
    ::chmod(d.c_str(), 0700);
    ASSERT_TRUE(rr);
    EXPECT_FALSE(rr->ok);
    // The message names the first candidate. "a-2.png" does not contain "a.png", so this also
    // shows that the search did not move on.
    EXPECT_NE(rr->text.find("a.png"), std::string::npos) << rr->text;
  }
}

// ---- CSV and the hidden-name ledger ----------------------------------------------------------

TEST(Csv, ReadsQuotedFieldsAndRejectsMalformedRecords) {
  // The quoted field holds a comma, doubled quotes and a line break, and all of them belong to the
  // value. The blank line after it is skipped, records may end in CRLF or LF, and rows may differ
  // in length: "Kazuya-2" is a record of one field.
  auto ok = parse_csv("wavuId,reason\nJin-1,\"a, \"\"b\"\"\nc\"\r\n\nKazuya-2\n,empty key\n");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok.value(), (std::vector<std::vector<std::string>>{
                            {"wavuId", "reason"}, {"Jin-1", "a, \"b\"\nc"}, {"Kazuya-2"}, {"", "empty key"}}));
  // In order: a quote never closed, text after a closing quote, a quote inside an unquoted field,
  // and a byte that is not UTF-8.
  for (const char* bad : {"a,\"open\n", "a,\"x\"y\n", "a,b\"c\n", "\xff,x\n"}) EXPECT_FALSE(parse_csv(bad).ok()) << bad;

  // The last row is a single empty field. Written as a bare blank line it would be skipped on
  // reading, so the writer has to mark it for the round trip to keep it.
  std::vector<std::vector<std::string>> rows = {{"wavuId", "reason"}, {"a,b", "say \"hi\""}, {"x", "line\nbreak"}, {""}};
  EXPECT_EQ(parse_csv(write_csv(rows)).value(), rows);
  // A space needs no quoting, a quote is doubled inside quotes, and an empty last field leaves
  // just the comma before it.
  EXPECT_EQ(write_csv({{"a", "b c"}, {"q\"", ""}}), "a,b c\n\"q\"\"\",\n");
}

// A project tree in the fake platform's folder, with the two files that save_hidden keeps: the CSV
// ledger, which is read and rewritten, and the JSON copy made from it.
class Ledger : public ::testing::Test {
 protected:
  void SetUp() override {
    root = f.fake.folders.root / "project";
    fs::create_directories(root / "public" / "framedata" / "t8");
    fs::create_directories(root / "app" / "sheet");
    // The ledgers' folder belongs to the checkout; the writers never create it.
    fs::create_directories(root / "spike" / "janames" / "kouryaku");
    // The working directory lies two levels below the project root, so the command has to climb to
    // find it.
    f.fake.env.cwd_ = (root / "app" / "sheet").string();
  }
  fs::path csv() { return root / "spike/janames/kouryaku/ja-hidden.csv"; }
  fs::path json() { return root / "public/framedata/t8/ja-hidden.json"; }
  CommandFixture f;
  fs::path root;
};

TEST_F(Ledger, HidesAndUnhidesInKeyOrderRewritingBothFiles) {
  // A null reason leaves the argument out altogether, which differs from sending an empty one. The
  // ASSERTs return from this lambda only; the test itself goes on.
  auto hide = [&](const char* id, bool hidden, Json reason) {
    Json args = {{"wavuId", id}, {"hidden", hidden}};
    if (!reason.is_null()) args["reason"] = reason;
    auto r = f.call("save_hidden", args);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->ok) << r->text;
    EXPECT_EQ(r->text, "null");
  };
  hide("Kazuya-1,2", true, "duplicate, \"old\" name");
  // The id is trimmed before it is used as a key, so this and the next call address the same row.
  hide("  Jin-1 ", true, nullptr);
  hide("Jin-1", true, "again");  // hiding twice keeps one row, the newer reason
  // Jin-1 comes first although it was added later: rows are sorted by key. Only fields with a
  // comma or a quote are quoted.
  EXPECT_EQ(read_text(csv()), "wavuId,reason\nJin-1,again\n\"Kazuya-1,2\",\"duplicate, \"\"old\"\" name\"\n");
  EXPECT_EQ(read_text(json()), R"({"Jin-1":"again","Kazuya-1,2":"duplicate, \"old\" name"})");

  // With the JSON removed, its return below shows that it is written from the ledger even when the
  // call changes no row.
  fs::remove(json());
  hide("Nobody-9", false, nullptr);  // not in the ledger: both files rewritten unchanged
  EXPECT_EQ(read_text(json()), R"({"Jin-1":"again","Kazuya-1,2":"duplicate, \"old\" name"})");
  hide("Jin-1", false, nullptr);
  EXPECT_EQ(read_text(csv()), "wavuId,reason\n\"Kazuya-1,2\",\"duplicate, \"\"old\"\" name\"\n");
}

TEST_F(Ledger, ReadsAnExistingLedgerWhereLaterRowsWin) {
  // Three kinds of line end, a blank line and a header with other column names. Columns are taken
  // by position, and the rewrite puts the standard header back. b-1 occurs twice, and "second"
  // survives because it stands further down.
  std::ofstream(csv()) << "id,why\rb-1,first\r\na-1,\n\nb-1,second\n";
  ASSERT_TRUE(f.call("save_hidden", {{"wavuId", "c-1"}, {"hidden", true}, {"reason", ""}})->ok);
  EXPECT_EQ(read_text(csv()), "wavuId,reason\na-1,\nb-1,second\nc-1,\n");
  EXPECT_EQ(read_text(json()), R"({"a-1":"","b-1":"second","c-1":""})");
}

TEST_F(Ledger, RefusesALedgerPathWithALinkedComponent) {
  // Outside the project but inside the fake root: the place a write would reach if it followed one
  // of the links.
  const fs::path elsewhere = root.parent_path() / "elsewhere";
  fs::create_directories(elsewhere / "kouryaku");
  fs::create_directories(elsewhere / "t8");
  struct Case {
    const char* name;
    fs::path link, target;
  } cases[] = {
      {"a linked folder on the CSV's way", root / "spike", elsewhere},
      {"the CSV itself a link", csv(), elsewhere / "kouryaku" / "ja-hidden.csv"},
      {"a linked folder on the JSON's way", root / "public" / "framedata" / "t8", elsewhere / "t8"},
  };
  for (const auto& c : cases) {
    // Undoes the previous case. remove_all on a link deletes the link and not its target, so
    // elsewhere keeps its contents while real folders come back in the tree.
    fs::remove_all(root / "spike");
    fs::remove_all(root / "public" / "framedata" / "t8");
    fs::create_directories(root / "public" / "framedata" / "t8");
    fs::create_directories(csv().parent_path());
    // Known text behind the link, so that a write going through it would show in the comparison
    // below.
    std::ofstream(elsewhere / "kouryaku" / "ja-hidden.csv") << "wavuId,reason\nold,kept\n";
    fs::remove_all(c.link);
    fs::create_symlink(c.target, c.link);
    auto r = f.call("save_hidden", {{"wavuId", "Jin-1"}, {"hidden", true}});
    ASSERT_TRUE(r) << c.name;
    EXPECT_FALSE(r->ok) << c.name;
    // The message names the linked component itself, which for the first case is the spike folder
    // and not the CSV beneath it.
    EXPECT_EQ(r->text, "リンクを含むパスには書き込めません: " + c.link.string()) << c.name;
    EXPECT_EQ(read_text(elsewhere / "kouryaku" / "ja-hidden.csv"), "wavuId,reason\nold,kept\n") << c.name;
    EXPECT_FALSE(fs::exists(elsewhere / "t8" / "ja-hidden.json")) << c.name;
  }
}

TEST_F(Ledger, RejectsBlankIdsMissingRootsAndMalformedFiles) {
  // There is no project above the root directory, yet the first two calls complain about the id:
  // it is checked before the project is looked for. The second id is one ideographic space
  // (U+3000), which counts as blank too.
  f.fake.env.cwd_ = "/";
  EXPECT_EQ(f.rejection("save_hidden", {{"wavuId", "  "}, {"hidden", true}}), "wavuId は必須です");
  EXPECT_EQ(f.rejection("save_hidden", {{"wavuId", "\xE3\x80\x80"}, {"hidden", true}}), "wavuId は必須です");
  EXPECT_EQ(f.rejection("save_hidden", {{"wavuId", "Jin-1"}, {"hidden", true}}),
            "プロジェクトルートが見つかりません（dev環境で実行してください）");

  f.fake.env.cwd_ = root.string();
  fs::create_directories(csv().parent_path());
  // The quote opens in the second record and never closes, so the ledger cannot be parsed.
  std::ofstream(csv()) << "wavuId,reason\n\"broken,x\n";
  std::string before = read_text(csv());
  auto r = f.call("save_hidden", {{"wavuId", "Jin-1"}, {"hidden", true}});
  ASSERT_TRUE(r && !r->ok);
  EXPECT_NE(r->text.find("CSV"), std::string::npos) << r->text;
  EXPECT_EQ(read_text(csv()), before);
  // The ledger is parsed before anything is written, so the failure leaves the CSV as it was and
  // no JSON copy appears.
  EXPECT_FALSE(fs::exists(json()));
}

}  // namespace
