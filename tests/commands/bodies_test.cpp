// Bodies whose work is done in the command layer itself: scan switches and diagnostics, the
// shell queries, open_url, the shared store through its commands.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/fixture.h"
#include "lib/scan/scanner_state.h"
#include "platform/fake/fake_capture.h"

namespace fs = std::filesystem;
using namespace toravel;
using toravel::testing::CommandFixture;

namespace {

// Reads the trace file back one line per entry. A file that does not exist gives an empty list,
// because the first getline fails.
std::vector<std::string> trace_lines(CommandFixture& f) {
  std::ifstream in(f.fake.folders.runtime().value() / "toravel-scan-trace.jsonl");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The fake clock's time as text. Tests call this after the commands have run and expect the same
// dumpedAt, so it works only while the fake clock stands still.
std::string now_text(CommandFixture& f) { return std::to_string(f.fake.clock.unix_ms()); }

// Puts the shared scanner state back to its starting values, with online_only as the one flag that
// starts true. A field that a test here changes has to be reset here too, or its value leaks into
// the next test.
void reset_scanner() {
  auto& s = scanner_state();
  s.auto_scan_tekken = false;
  s.auto_scan_sf6 = false;
  s.online_only = true;
  s.present_tekken = false;
  s.present_sf6 = false;
  s.scan_window_title.set(std::nullopt);
  s.last_fired_report.set(std::nullopt);
  s.last_miss_report.set(std::nullopt);
  for (auto& slot : s.last_player_names) slot.set(std::nullopt);
}

// The scanner state is reached through a global accessor and outlives each test, so it is reset
// both before and after. The command fixture is a member, and since gtest builds a new Bodies
// object per test, the launcher, events and log start fresh each time.
class Bodies : public ::testing::Test {
 protected:
  void SetUp() override { reset_scanner(); }
  void TearDown() override { reset_scanner(); }
  CommandFixture f;
};

TEST_F(Bodies, OpenUrlAcceptsOnlyLowerCaseHttpAndHttpsPrefixes) {
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://toravel.example/a?b=c", true},
      {"http://localhost:3000/", true},
      {"http://", true},
      {"https://", true},
      {"HTTP://x.example", false},
      {"Https://x.example", false},
      {" http://x.example", false},
      {"ftp://x.example", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ms-settings:startupapps", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = f.call("open_url", {{"url", c.url}});
    ASSERT_TRUE(r) << c.url;
    if (c.opened) {
      EXPECT_TRUE(r->ok) << c.url;
      EXPECT_EQ(r->text, "null");
      ASSERT_FALSE(f.fake.launcher.opened.empty());
      EXPECT_EQ(f.fake.launcher.opened.back(), c.url);
    } else {
      EXPECT_FALSE(r->ok) << c.url;
      EXPECT_EQ(r->text, "http/https のURLのみ開けます") << c.url;
    }
  }
  // Four rows are accepted, so a count of four shows that the eight refused addresses did not
  // reach the launcher.
  EXPECT_EQ(f.fake.launcher.opened.size(), 4u);
}

TEST_F(Bodies, OpenUrlPassesTheLaunchersErrorOn) {
  f.fake.log.fail("launcher:open_url", "no handler for https");
  EXPECT_EQ(f.rejection("open_url", {{"url", "https://x.example"}}), "no handler for https");
}

// Kind keeps letters, digits and hyphens here and loses spaces, underscores, quotes, backslashes
// and non-ASCII characters, so the text needs no escaping in the line. Time is rounded with halves
// going up: 12.5 gives 13, where rounding to even would give 12, and -0.4 gives 0 without a minus
// sign.
TEST_F(Bodies, ScanTraceFiltersTheKindAndRoundsTheTime) {
  struct Case {
    Json args;
    std::string tail;  // the line after "dumpedAt":<now>,
  } cases[] = {
      {{{"kind", "autoscan-on-failed"}, {"ms", 0}, {"hidden", false}},
       R"("reason":"front","kind":"autoscan-on-failed","ms":0,"hidden":false})"},
      {{{"kind", "a b!c_d\"e\\f-9"}, {"ms", 12.6}, {"hidden", true}},
       R"("reason":"front","kind":"abcdef-9","ms":13,"hidden":true})"},
      {{{"kind", "\xE3\x82\xA2x"}, {"ms", 12.5}, {"hidden", false}},
       R"("reason":"front","kind":"x","ms":13,"hidden":false})"},
      {{{"kind", ""}, {"ms", -0.4}, {"hidden", false}},
       R"("reason":"front","kind":"","ms":0,"hidden":false})"},
      {{{"kind", "big"}, {"ms", 1e15 + 0.5}, {"hidden", false}},
       R"("reason":"front","kind":"big","ms":1000000000000001,"hidden":false})"},
  };
  for (const auto& c : cases) {
    auto r = f.call("scan_trace", c.args);
    ASSERT_TRUE(r && r->ok);
    EXPECT_EQ(r->text, "null");
  }
  auto lines = trace_lines(f);
  // Must hold before the loop, which uses the same index for the lines and the cases.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], R"({"dumpedAt":)" + now_text(f) + "," + cases[i].tail);
}

TEST_F(Bodies, ScanTraceStartsANewFileAbove2MiBAndNeverFailsTheCall) {
  fs::path file = f.fake.folders.runtime().value() / "toravel-scan-trace.jsonl";
  // One byte over the limit: 2 * 1024 * 1024 + 1 = 2097153. The stream is a temporary, so it is
  // flushed and closed at the end of this statement, before the command looks at the file.
  std::ofstream(file) << std::string(2 * 1024 * 1024 + 1, 'x');
  ASSERT_TRUE(f.call("scan_trace", {{"kind", "k"}, {"ms", 1}, {"hidden", false}})->ok);
  EXPECT_EQ(trace_lines(f).size(), 1u);

  // With the runtime folder failing there is nowhere to write the trace, yet the caller still gets
  // a successful reply.
  f.fake.log.fail("folders:runtime", "no runtime folder");
  auto r = f.call("scan_trace", {{"kind", "k"}, {"ms", 1}, {"hidden", false}});
  EXPECT_TRUE(r && r->ok);
}

// Five calls give three lines. The flag starts false, so the first call is a change, the second
// repeats the value, the third turns it off without a reason and logs "-", the fourth touches the
// other game's flag, and the fifth turns it on again.
TEST_F(Bodies, SetAutoScanWritesAGateLineOnlyWhenTheTekkenFlagChanges) {
  // An ASSERT inside a lambda leaves only the lambda, so a failed call is reported but the test
  // goes on to the next one.
  auto ok = [&](Json args, const char* label) {
    auto r = f.call("set_auto_scan", args, label);
    ASSERT_TRUE(r && r->ok);
    EXPECT_EQ(r->text, "null");
  };
  ok({{"enabled", true}, {"why", "restore"}}, "main");
  ok({{"enabled", true}, {"why", "toggle"}}, "main");  // same value: no line
  ok({{"enabled", false}}, "tekkendocs");              // any other label is TEKKEN 8
  ok({{"enabled", true}, {"why", "toggle"}}, "sf6");   // Street Fighter 6: stored, no line
  // The reason is cleaned first and cut afterwards. The quote, the backslash and the control
  // characters, including the two-byte U+0085, are dropped, leaving "abc" and 200 z. The cut at
  // 160 characters then keeps 3 + 157.
  ok({{"enabled", true}, {"why", std::string("a\"b\\c\x01\x7f") + "\xC2\x85" + std::string(200, 'z')}},
     "main");

  auto& s = scanner_state();
  EXPECT_TRUE(s.auto_scan_tekken);
  EXPECT_TRUE(s.auto_scan_sf6);
  auto lines = trace_lines(f);
  const std::string pre = R"({"dumpedAt":)" + now_text(f) + R"(,"reason":"gate","flag":"auto","value":)";
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], pre + R"(true,"why":"restore"})");
  EXPECT_EQ(lines[1], pre + R"(false,"why":"-"})");
  EXPECT_EQ(lines[2], pre + R"(true,"why":"abc)" + std::string(157, 'z') + R"("})");
}

TEST_F(Bodies, ScanSwitchesAndStatusFollowTheCallingWindow) {
  auto& s = scanner_state();
  ASSERT_TRUE(f.call("set_scan_online_only", {{"enabled", false}})->ok);
  EXPECT_FALSE(s.online_only);

  // Only the TEKKEN flag is set, so the replies show which flag a label reads. The match on "sf6"
  // is exact: "SF6" and "clip-x" both fall back to the TEKKEN flag.
  s.present_tekken = true;
  EXPECT_EQ(f.call("get_scan_status", Json::object(), "main")->text, "true");
  EXPECT_EQ(f.call("get_scan_status", Json::object(), "clip-x")->text, "true");
  EXPECT_EQ(f.call("get_scan_status", Json::object(), "sf6")->text, "false");
  EXPECT_EQ(f.call("get_scan_status", Json::object(), "SF6")->text, "true");
}

TEST_F(Bodies, SetScanWindowStoresTheTitleUntrimmedAndClearsOnBlank) {
  auto& title = scanner_state().scan_window_title;
  struct Case {
    Json title;
    std::optional<std::string> stored;
  } cases[] = {
      {"  TEKKEN 8  ", "  TEKKEN 8  "},
      {"   ", std::nullopt},
      {"\xE3\x80\x80\t", std::nullopt},  // ideographic space and a tab
      {"Steam", "Steam"},
      {nullptr, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Stores a known title before each case, so an empty result proves that the call cleared it
    // and not that it was unset all along.
    title.set("previous");
    auto r = f.call("set_scan_window", {{"title", c.title}});
    ASSERT_TRUE(r && r->ok);
    EXPECT_EQ(title.get(), c.stored) << c.title.dump();
  }
}

TEST_F(Bodies, ListWindowsRepliesEachEntryAsTitleAppWidthHeightInEnumerationOrder) {
  fake::FakeCapture cap;
  // Id 7 is added before id 3, so a reply sorted by id would fail. The second window sets no
  // bounds and gets the fake's default of 1920 by 1080.
  fake::FakeCaptureWindow obs;
  obs.id = 7;
  obs.title = "OBS 30.1 - Scenes";
  obs.app = "obs";
  obs.bounds = ScreenRect{0, 0, 1280, 720};
  fake::FakeCaptureWindow game;
  game.id = 3;
  game.title = "TEKKEN 8";
  game.app = "TEKKEN 8";
  cap.put_window(obs);
  cap.put_window(game);
  f.fake.platform.capture = &cap;
  auto r = f.call("list_windows");
  // The capture object is local to this test while the platform lives in the fixture, so the
  // pointer has to be cleared before the function returns. It is done ahead of the ASSERT because
  // a failing one returns at once.
  f.fake.platform.capture = nullptr;
  ASSERT_TRUE(r && r->ok) << (r ? r->text : "pending");
  EXPECT_EQ(r->text, R"([{"title":"OBS 30.1 - Scenes","app":"obs","w":1280,"h":720},)"
                     R"({"title":"TEKKEN 8","app":"TEKKEN 8","w":1920,"h":1080}])");
}

// The two reports are stored as JSON text and come back as one string, which the page has to parse
// itself, while the player names come back as an object. Names are kept per game: slot 1 answers
// the sf6 window, and main still gets null.
TEST_F(Bodies, LastReportsAndNamesAreCopiedOrNull) {
  EXPECT_EQ(f.call("get_last_fired_report")->text, "null");
  EXPECT_EQ(f.call("get_last_miss_report")->text, "null");
  EXPECT_EQ(f.call("get_last_player_names", Json::object(), "sf6")->text, "null");

  auto& s = scanner_state();
  s.last_fired_report.set(R"({"src":"fired","ts":1,"data":{}})");
  s.last_miss_report.set(R"({"src":"manual","ts":2,"data":{}})");
  s.last_player_names[1].set(Json{{"left", "A"}, {"at", 5}});
  EXPECT_EQ(f.call("get_last_fired_report")->value(), R"({"src":"fired","ts":1,"data":{}})");
  EXPECT_EQ(f.call("get_last_miss_report")->value(), R"({"src":"manual","ts":2,"data":{}})");
  EXPECT_EQ(f.call("get_last_player_names", Json::object(), "sf6")->value(), (Json{{"left", "A"}, {"at", 5}}));
  EXPECT_EQ(f.call("get_last_player_names", Json::object(), "main")->text, "null");
}

TEST_F(Bodies, FixedAndShellAnswers) {
  EXPECT_EQ(f.call("get_scanlab_state")->value(), R"({"selected":null,"tick":null})");
  EXPECT_EQ(f.call("get_scanlab_state", {{"x", 1}})->value(), R"({"selected":null,"tick":null})");
  EXPECT_EQ(f.call("is_msix_package")->text, "false");
  f.fake.packaged.packaged = true;
  EXPECT_EQ(f.call("is_msix_package")->text, "true");
  f.fake.packaged.packaged = false;
  EXPECT_EQ(f.call("get_packaged_autostart_state")->text, "null");

  EXPECT_EQ(f.call("get_hotkey_registered")->text, "false");
  f.app.shell().hotkey_registered = true;
  EXPECT_EQ(f.call("get_hotkey_registered")->text, "true");
}

TEST_F(Bodies, GameModeCommandsReplyTheModeRecord) {
  EXPECT_EQ(f.call("get_game_mode")->value(), (Json{{"oneApp", true}, {"current", "tekken8"}}));
  // The spaces around the mode are trimmed before it is matched, so the reply carries "sf6".
  auto r = f.call("set_game_mode", {{"mode", " sf6 "}});
  ASSERT_TRUE(r && r->ok);
  EXPECT_EQ(r->value(), (Json{{"oneApp", true}, {"current", "sf6"}}));
  EXPECT_EQ(f.call("get_game_mode")->value()["current"], "sf6");
  // Called from the sf6 window, this switches the current mode back to tekken8, which the next
  // line reads.
  EXPECT_EQ(f.call("open_other_game", Json::object(), "sf6")->text, "null");
  EXPECT_EQ(f.call("get_game_mode")->value()["current"], "tekken8");
  EXPECT_EQ(f.call("notify_ui_ready")->text, "null");
}

TEST_F(Bodies, PlaytimeCommandsAnswerTheNotLoadedState) {
  auto r = f.call("playtime_pull", Json::object(), "sf6");
  ASSERT_TRUE(r && r->ok);
  EXPECT_EQ(r->value(), R"({"v":1,"off":false,"open":null,"sessions":[]})");
  EXPECT_EQ(f.call("playtime_ack", {{"until", 1700000000000ll}})->text, "null");
  EXPECT_EQ(f.call("playtime_set_enabled", {{"enabled", false}})->text, "null");
  EXPECT_EQ(f.call("playtime_clear", Json::object(), "sf6")->text, "null");
}

// The reply of shared_set says whether the store changed, and only a change sends an event, to the
// window that did not write. An absent value and a null value both delete the key, so the second
// delete finds nothing and answers false. Of the four writes two change something, which leaves
// one event per window and an empty object on disk.
TEST_F(Bodies, SharedStoreCommandsNotifyTheOtherGameWindowOnly) {
  EXPECT_EQ(f.call("shared_get", {{"key", "toravel.displayName"}})->text, "null");
  EXPECT_EQ(f.call("shared_set", {{"key", "toravel.displayName"}, {"value", "Kuma"}}, "sf6")->text, "true");
  EXPECT_EQ(f.call("shared_set", {{"key", "toravel.displayName"}, {"value", "Kuma"}}, "main")->text, "false");
  EXPECT_EQ(f.call("shared_get", {{"key", "toravel.displayName"}}, "main")->value(), "Kuma");
  EXPECT_EQ(f.call("shared_set", {{"key", "toravel.displayName"}}, "main")->text, "true");
  EXPECT_EQ(f.call("shared_set", {{"key", "toravel.displayName"}, {"value", nullptr}}, "main")->text, "false");

  using Events = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(f.events("main"), (Events{{"shared-store", R"("toravel.displayName")"}}));
  EXPECT_EQ(f.events("sf6"), (Events{{"shared-store", R"("toravel.displayName")"}}));
  std::ifstream in(f.app.app_data_dir().value() / "shared-store.json");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "{}");
}

TEST_F(Bodies, SetResidencyAndStartupSettingsComeFromTheShell) {
  // Without a tray icon, residency cannot be switched on.
  EXPECT_EQ(f.rejection("set_residency", {{"enabled", true}, {"lang", "ja"}}), "tray unavailable");
  auto r = f.call("open_startup_settings");
  ASSERT_TRUE(r);
  // The failure is set up after the first call, so that call shows the normal path and the next
  // one shows the launcher's text handed on unchanged.
  f.fake.log.fail("launcher:open_startup_settings", "no settings page");
  EXPECT_EQ(f.rejection("open_startup_settings"), "no settings page");
}

}  // namespace
