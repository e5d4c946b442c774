/*
 * Drives the playtime tracker with made-up millisecond clock values and compares three views of
 * the result: the slot in memory, the file on disk and the text the pages pull. Loading has to
 * come first, because earlier calls leave a slot at its default. Ticks then open, extend and close
 * sessions, while acknowledging, switching off and clearing change what is kept. Tests that look
 * at files work in a temporary folder; without a path the tracker runs in memory alone.
 */
#include "playtime/playtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "common/atomic_file.h"

namespace toravel {
namespace {
namespace fs = std::filesystem;

// Owns a fresh folder for one test and deletes it with its contents at scope exit. The random name
// keeps parallel runs out of each other's files.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("playtime-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal instead of throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// An unreadable file becomes a marker text, so a comparison fails with a visible reason. The
// marker is not JSON, so file_json fails on it too.
std::string slurp(const fs::path& p) {
  auto r = read_file(p);
  return r.ok() ? r.value() : std::string("<missing>");
}

Json file_json(const fs::path& p) { return Json::parse(slurp(p)); }

// Before loading, pull_text returns this constant as it stands, with v first. Text written from a
// slot has its keys sorted, so the two differ even when they mean the same.
TEST(PlaytimeFile, DefaultTextIsTheFortyFiveCharactersThePagesExpect) {
  std::string t = kPlaytimeDefaultText;
  EXPECT_EQ(t.size(), 45u);
  EXPECT_EQ(t, R"({"v":1,"off":false,"open":null,"sessions":[]})");
  PlaytimeTracker tracker;
  EXPECT_EQ(tracker.pull_text(kPlaytimeTekken), t);
  EXPECT_EQ(tracker.pull_text(kPlaytimeSf6), t);
}

TEST(PlaytimeFile, WritesMembersInKeyOrder) {
  PlaytimeSlot slot;
  slot.loaded = true;
  slot.open = OpenPlaySession{10, 20};
  slot.m = true;
  slot.sessions = {{1, 2}, {3, 4}};
  EXPECT_EQ(playtime_to_json(slot),
            R"({"off":false,"open":{"l":20,"m":true,"s":10},"sessions":[{"e":2,"s":1},{"e":4,"s":3}],"v":1})");
  slot.open.reset();
  // m is still true here, but without an open session there is no object to write it into, so it
  // does not appear.
  slot.enabled = false;
  slot.sessions.clear();
  EXPECT_EQ(playtime_to_json(slot), R"({"off":true,"open":null,"sessions":[],"v":1})");
}

TEST(PlaytimeFile, LoadKeepsOnlyWholeIntegerSessionsWithStartBeforeEnd) {
  struct Case {
    const char* text;
    bool enabled;
    std::vector<PlaySession> sessions;
    bool rewrite;
  };
  // An entry survives only if s and e are both integers and s is less than e: 5 to 5 is empty, 2.5
  // is no integer, and 18446744073709551615 does not fit a signed 64-bit value. An off that is not
  // a boolean leaves tracking on, and text that is not a JSON object loads as an empty slot.
  const Case cases[] = {
      {R"({"v":1,"off":true,"open":null,"sessions":[{"s":1,"e":5},{"s":5,"e":5},{"s":2.5,"e":9},{"s":3},"x",{"s":7,"e":8}]})",
       false, {{1, 5}, {7, 8}}, false},
      {R"({"off":"yes","sessions":[{"s":-5,"e":-1}]})", true, {{-5, -1}}, false},
      {R"({"sessions":[{"s":1,"e":18446744073709551615}]})", true, {}, false},
      {R"({"open":{"s":100,"l":250,"m":true},"sessions":[{"s":1,"e":2}]})", true, {{1, 2}, {100, 250}}, true},
      {R"({"open":{"s":300,"l":300}})", true, {}, true},
      {R"({"open":{"s":1.5,"l":300}})", true, {}, false},
      {"not json", true, {}, false},
      {"[1,2,3]", true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LoadedPlaytime l = parse_playtime_file(std::string(c.text), 777);
    EXPECT_TRUE(l.slot.loaded);
    EXPECT_EQ(l.slot.enabled, c.enabled);
    EXPECT_EQ(l.slot.sessions, c.sessions);
    // An open session never survives loading. One from 100 to 250 becomes a finished session, one
    // from 300 to 300 is dropped as empty, and both ask for a rewrite. A malformed one, with s at
    // 1.5, is ignored without a rewrite.
    EXPECT_FALSE(l.slot.open.has_value());
    EXPECT_FALSE(l.slot.m);
    // The load time counts as the last save, so the pause between periodic writes is measured from
    // here.
    EXPECT_EQ(l.slot.last_saved, 777);
    EXPECT_EQ(l.rewrite, c.rewrite);
  }
}

TEST(PlaytimeTracker, MissingFileLoadsEmptyAndWritesNothing) {
  TempDir dir;
  PlaytimeTracker t;
  t.load(kPlaytimeTekken, dir.path() / "playtime.json", 5);
  EXPECT_FALSE(fs::exists(dir.path() / "playtime.json"));
  // The sorted key order shows that the slot is loaded now; an unloaded one would give the default
  // text.
  EXPECT_EQ(t.pull_text(kPlaytimeTekken), R"({"off":false,"open":null,"sessions":[],"v":1})");
}

TEST(PlaytimeTracker, OpenSessionInTheFileIsClosedAndWrittenBackAtLoad) {
  TempDir dir;
  const fs::path f = dir.path() / "playtime.json";
  ASSERT_TRUE(write_file_atomic(f, R"({"v":1,"off":false,"open":{"s":1000,"l":5000,"m":false},"sessions":[]})").ok());
  PlaytimeTracker t;
  t.load(kPlaytimeTekken, f, 9000);
  // The session ends at 5000, when it was last seen, and not at the load time of 9000, so the time
  // in between is not counted as play.
  EXPECT_EQ(slurp(f), R"({"off":false,"open":null,"sessions":[{"e":5000,"s":1000}],"v":1})");
}

TEST(PlaytimeTracker, NothingHappensBeforeLoad) {
  TempDir dir;
  PlaytimeTracker t;
  t.tick(kPlaytimeTekken, true, 1000);
  t.ack_until(kPlaytimeTekken, 5);
  t.set_game_enabled(kPlaytimeTekken, false);
  t.clear_game(kPlaytimeTekken);
  EXPECT_FALSE(t.snapshot(kPlaytimeTekken).loaded);
  EXPECT_EQ(t.pull_text(kPlaytimeTekken), kPlaytimeDefaultText);
}

struct TickCase {
  const char* what;
  std::vector<std::pair<std::int64_t, bool>> ticks;  // (ms, present)
  std::vector<PlaySession> sessions;
  std::optional<OpenPlaySession> open;
};

TEST(PlaytimeTracker, TicksBecomeSessions) {
  // The gap is measured from the last present tick and the limit is inclusive: 90000 - 30000 =
  // 60000 closes the session at 30000 and opens another at 90000, while 59999 extends it. Backward
  // steps use the same limit, and smaller ones never move the last seen time back. An absence
  // alone is only marked: after 6000, the return at 9000 closes the session at 3000. Closing a
  // session of zero length records nothing.
  const TickCase cases[] = {
      {"a gap of 60.001 s closes at the last present tick and reopens",
       {{0, true}, {30000, true}, {89999, true}, {150000, true}},
       {{0, 89999}},
       OpenPlaySession{150000, 150000}},
      {"a gap of exactly 60 s closes and reopens",
       {{0, true}, {30000, true}, {90000, true}},
       {{0, 30000}},
       OpenPlaySession{90000, 90000}},
      {"a clock stepping back exactly 60 s closes at last seen",
       {{100000, true}, {130000, true}, {160000, true}, {100000, true}},
       {{100000, 160000}},
       OpenPlaySession{100000, 100000}},
      {"a clock stepping back 59.999 s leaves last seen alone",
       {{100000, true}, {130000, true}, {160000, true}, {100001, true}},
       {},
       OpenPlaySession{100000, 160000}},
      {"a gap of exactly 59.999 s extends",
       {{0, true}, {59999, true}},
       {},
       OpenPlaySession{0, 59999}},
      {"absent then back within seconds splits at the return",
       {{0, true}, {3000, true}, {6000, false}, {9000, true}},
       {{0, 3000}},
       OpenPlaySession{9000, 9000}},
      {"a single present tick then a long absence records nothing",
       {{0, true}, {3000, false}, {63000, false}},
       {},
       std::nullopt},
      {"a clock stepping back 10 s leaves last seen alone",
       {{0, true}, {20000, true}, {10000, true}},
       {},
       OpenPlaySession{0, 20000}},
      {"a clock stepping back 2 minutes closes at last seen",
       {{200000, true}, {260000 - 1, true}, {139999, true}},
       {{200000, 259999}},
       OpenPlaySession{139999, 139999}},
      {"absent ticks never open a session",
       {{0, false}, {500, false}},
       {},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlaytimeTracker t;
    t.load(kPlaytimeSf6, std::nullopt, 0);
    for (auto [ms, present] : c.ticks) t.tick(kPlaytimeSf6, present, ms);
    PlaytimeSlot s = t.snapshot(kPlaytimeSf6);
    EXPECT_EQ(s.sessions, c.sessions);
    EXPECT_EQ(s.open, c.open);
  }
}

TEST(PlaytimeTracker, ExtensionWritesAtMostOncePerMinute) {
  TempDir dir;
  const fs::path f = dir.path() / "playtime.json";
  PlaytimeTracker t;
  t.load(kPlaytimeTekken, f, 0);
  t.tick(kPlaytimeTekken, true, 1000);  // opens: written at once
  // The load at 0 does not delay this write: opening a session saves at once, and the minute then
  // counts from 1000.
  EXPECT_EQ(file_json(f)["open"]["l"], 1000);
  t.tick(kPlaytimeTekken, true, 30000);
  t.tick(kPlaytimeTekken, true, 60999);  // 59,999 ms since the save: memory only
  EXPECT_EQ(file_json(f)["open"]["l"], 1000);
  EXPECT_EQ(t.snapshot(kPlaytimeTekken).open->l, 60999);
  t.tick(kPlaytimeTekken, true, 61000);  // 60,000 ms since the save
  EXPECT_EQ(file_json(f)["open"]["l"], 61000);
  t.tick(kPlaytimeTekken, false, 61500);  // absent: m set, not saved
  EXPECT_EQ(file_json(f)["open"]["m"], false);
  // Losing this mark in a crash costs nothing, because loading closes an open session at l
  // whichever value m has.
  EXPECT_TRUE(t.snapshot(kPlaytimeTekken).m);
}

TEST(PlaytimeTracker, KeepsTheNewestTwoThousandSessions) {
  PlaytimeTracker t;
  t.load(kPlaytimeTekken, std::nullopt, 0);
  std::int64_t now = 0;
  // Rounds start 100 s apart, so each one yields its own session of 1000 ms, closed by the next
  // round's first tick.
  for (int i = 0; i < 2001; ++i) {
    t.tick(kPlaytimeTekken, true, now);
    t.tick(kPlaytimeTekken, true, now + 1000);
    t.tick(kPlaytimeTekken, false, now + 2000);
    now += 100000;
  }
  t.tick(kPlaytimeTekken, true, now);  // closes the 2,001st
  PlaytimeSlot s = t.snapshot(kPlaytimeTekken);
  ASSERT_EQ(s.sessions.size(), 2000u);
  // The oldest session, 0 to 1000, was dropped to make room, so the list now starts with the
  // second round.
  EXPECT_EQ(s.sessions.front(), (PlaySession{100000, 101000}));
}

TEST(PlaytimeTracker, AckRemovesSessionsUpToUntilAndKeepsTheOpenOne) {
  TempDir dir;
  const fs::path f = dir.path() / "playtime.json";
  PlaytimeTracker t;
  t.load(kPlaytimeTekken, f, 0);
  // The returns at 2000 and 4000 each close the session before them, which leaves two finished
  // sessions and one open since 4000.
  for (auto [ms, present] : std::vector<std::pair<std::int64_t, bool>>{
           {0, true}, {1000, true}, {1500, false}, {2000, true}, {3000, true}, {3500, false}, {4000, true}})
    t.tick(kPlaytimeTekken, present, ms);
  ASSERT_EQ(t.snapshot(kPlaytimeTekken).sessions, (std::vector<PlaySession>{{0, 1000}, {2000, 3000}}));
  // The bound is inclusive: the session ending exactly at 1000 goes, and the one ending at 3000
  // stays.
  t.ack_until(kPlaytimeTekken, 1000);
  EXPECT_EQ(t.snapshot(kPlaytimeTekken).sessions, (std::vector<PlaySession>{{2000, 3000}}));
  t.ack_until(kPlaytimeTekken, 3000);
  PlaytimeSlot s = t.snapshot(kPlaytimeTekken);
  EXPECT_TRUE(s.sessions.empty());
  EXPECT_EQ(s.open, (OpenPlaySession{4000, 4000}));
  EXPECT_EQ(slurp(f), R"({"off":false,"open":{"l":4000,"m":false,"s":4000},"sessions":[],"v":1})");
  // Written even when nothing was removed.
  fs::remove(f);
  t.ack_until(kPlaytimeTekken, 3000);
  EXPECT_TRUE(fs::exists(f));
}

// The pages took the sessions over when they acknowledged them: a file that cannot be written, or
// no application-data folder at all, must not make every later pull offer them again.
TEST(PlaytimeTracker, AckLetsGoOfTheSessionsEvenWhenNoFileCanBeWritten) {
  TempDir dir;
  // A regular file stands where the path needs a folder, so nothing can be created beneath it and
  // writing fails.
  const fs::path blocker = dir.path() / "not-a-folder";
  std::ofstream(blocker) << "x";
  for (const std::optional<fs::path>& file : {std::optional<fs::path>(blocker / "playtime.json"), std::optional<fs::path>()}) {
    PlaytimeTracker t;
    t.load(kPlaytimeTekken, file, 0);
    for (auto [ms, present] : std::vector<std::pair<std::int64_t, bool>>{
             {0, true}, {1000, true}, {1500, false}, {2000, true}, {3000, true}, {3500, false}, {4000, true}})
      t.tick(kPlaytimeTekken, present, ms);
    ASSERT_EQ(t.snapshot(kPlaytimeTekken).sessions, (std::vector<PlaySession>{{0, 1000}, {2000, 3000}}));
    t.ack_until(kPlaytimeTekken, 1000);
    EXPECT_EQ(t.snapshot(kPlaytimeTekken).sessions, (std::vector<PlaySession>{{2000, 3000}})) << file.has_value();
    t.ack_until(kPlaytimeTekken, 3000);
    // The pulled text is what the pages would be offered again, so it has to be empty of sessions
    // as well as the slot.
    EXPECT_NE(t.pull_text(kPlaytimeTekken).find(R"("sessions":[])"), std::string::npos) << t.pull_text(kPlaytimeTekken);
  }
}

TEST(PlaytimeTracker, SwitchingOffClosesTheSessionAndWritesOnce) {
  TempDir dir;
  const fs::path f = dir.path() / "playtime-sf6.json";
  PlaytimeTracker t;
  t.load(kPlaytimeSf6, f, 0);
  t.tick(kPlaytimeSf6, true, 0);
  t.tick(kPlaytimeSf6, true, 5000);
  t.set_game_enabled(kPlaytimeSf6, false);
  EXPECT_EQ(slurp(f), R"({"off":true,"open":null,"sessions":[{"e":5000,"s":0}],"v":1})");
  // With the file deleted, a further write would show as a new file. Setting the switch to the
  // value it already has must not cause one.
  fs::remove(f);
  t.set_game_enabled(kPlaytimeSf6, false);
  EXPECT_FALSE(fs::exists(f));
  t.tick(kPlaytimeSf6, true, 6000);  // tracking off: nothing opens
  EXPECT_FALSE(t.snapshot(kPlaytimeSf6).open.has_value());
  t.set_game_enabled(kPlaytimeSf6, true);
  // Switching on is a real change again, so it brings the file back.
  EXPECT_EQ(file_json(f)["off"], false);
  // The other game's slot is untouched.
  EXPECT_FALSE(t.snapshot(kPlaytimeTekken).loaded);
}

TEST(PlaytimeTracker, ClearDropsEverythingButKeepsTheSwitch) {
  TempDir dir;
  const fs::path f = dir.path() / "playtime.json";
  PlaytimeTracker t;
  t.load(kPlaytimeTekken, f, 0);
  t.tick(kPlaytimeTekken, true, 0);
  t.tick(kPlaytimeTekken, true, 1000);
  t.tick(kPlaytimeTekken, false, 2000);
  t.tick(kPlaytimeTekken, true, 3000);
  // At this point there is a finished session from 0 to 1000 and an open one from 3000. Clearing
  // discards the open one instead of closing it into the list, and saves at once.
  t.clear_game(kPlaytimeTekken);
  PlaytimeSlot s = t.snapshot(kPlaytimeTekken);
  EXPECT_TRUE(s.sessions.empty());
  EXPECT_FALSE(s.open.has_value());
  EXPECT_FALSE(s.m);
  EXPECT_EQ(slurp(f), R"({"off":false,"open":null,"sessions":[],"v":1})");
}

}  // namespace
}  // namespace toravel
