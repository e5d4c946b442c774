/*
 * Checks the path from a command name and its JSON arguments to a reply. The name is looked up in
 * a fixed table, the arguments are read one at a time, and the first one that is missing or
 * mistyped ends the call with an exact text before the body runs. Commands that run as a task
 * reply later: the call returns nothing, and the reply appears once the fake thread has been run.
 * The expected texts are compared in full, so a new wording in the argument reader has to be
 * repeated in the helpers here.
 */
#include <gtest/gtest.h>

#include "lib/commands/args.h"
#include "commands/fixture.h"

using namespace toravel;
using toravel::testing::CommandFixture;

namespace {

// Builds the text for an absent key. For open_url and url it reads: invalid args `url` for command
// `open_url`: command open_url missing required key url.
std::string missing(const std::string& cmd, const std::string& key) {
  return "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd +
         " missing required key " + key;
}
// Builds the text for a key that is present but unusable. It shares its first half with missing()
// and ends in the reason given by the reader.
std::string wrong(const std::string& cmd, const std::string& key, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + reason;
}

// The size, the uniqueness check and the list of 47 names work together: a renamed, dropped or
// doubled command fails at least one of them. Adding a command means changing both the number and
// the list.
TEST(CommandTable, HoldsTheFortySevenCommandsOnce) {
  const auto& names = command_names();
  EXPECT_EQ(names.size(), 47u);
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  for (const char* n :
       {"set_auto_scan", "set_scan_online_only", "get_scan_status", "set_scan_window", "list_windows",
        "preview_scan_window", "capture_now", "set_ocr_hotkey", "get_hotkey_registered", "scan_trace",
        "get_last_fired_report", "get_last_miss_report", "get_last_player_names", "fired_correct_score",
        "get_scanlab_state", "set_debug_window", "get_game_mode", "set_game_mode", "open_other_game",
        "notify_ui_ready", "shared_get", "shared_set", "one_app_probe", "set_residency",
        "get_packaged_autostart_state", "open_startup_settings", "is_msix_package", "open_url",
        "start_oauth_server", "stash_write", "stash_read", "stash_delete", "store_put", "playtime_pull", "playtime_ack",
        "playtime_set_enabled", "playtime_clear", "save_image_to_downloads", "bbc_login", "bbc_fetch",
        "bbc_logout", "open_move_page", "open_clip_page", "save_hidden", "save_override",
        "save_dup_resolved", "save_hit_state"})
    EXPECT_TRUE(is_command(n)) << n;
}

// Names are neither trimmed nor case-folded, and the rejected name is echoed as it was sent,
// spaces included. A framework command such as plugin:window|set_size is not found here either,
// because it does not belong to this table.
TEST(CommandTable, MatchesNamesExactly) {
  CommandFixture f;
  for (const char* name : {"Get_Game_Mode", "GET_GAME_MODE", "get_game_mode ", " get_game_mode",
                           "get_game_mod", "get_game_modes", "", "plugin:window|set_size"})
    EXPECT_EQ(f.rejection(name), "Command " + std::string(name) + " not found") << name;
}

// Every command with arguments: the first missing one, then a wrongly typed one, named in the
// fixed extraction order. The body must not have run for any of these.
TEST(ArgumentExtraction, RejectsTheFirstMissingOrMistypedArgumentOfEveryCommand) {
  struct Case {
    const char* cmd;
    Json args;
    std::string text;
  };
  // Optional arguments may be left out, but a wrong type in them is still refused, as with why =
  // 5. The texts separate a wrong type from a value out of range: 5.0 is a floating point type and
  // is refused for i64 even though it is whole, while 18446744073709551615 is an integer that does
  // not fit. For bytes, a field that is not an array expects "a sequence", while a bad element
  // such as 256 or -1 expects "u8".
  const std::vector<Case> cases = {
      {"set_auto_scan", Json::object(), missing("set_auto_scan", "enabled")},
      {"set_auto_scan", {{"enabled", "yes"}},
       wrong("set_auto_scan", "enabled", "invalid type: string \"yes\", expected a boolean")},
      {"set_auto_scan", {{"enabled", true}, {"why", 5}},
       wrong("set_auto_scan", "why", "invalid type: integer `5`, expected a string")},
      {"set_scan_online_only", {{"enabled", nullptr}},
       wrong("set_scan_online_only", "enabled", "invalid type: null, expected a boolean")},
      {"set_scan_window", {{"title", false}},
       wrong("set_scan_window", "title", "invalid type: boolean `false`, expected a string")},
      {"preview_scan_window", Json::object(), missing("preview_scan_window", "title")},
      {"set_ocr_hotkey", Json::object(), missing("set_ocr_hotkey", "accelerator")},
      {"scan_trace", {{"ms", 1}, {"hidden", true}}, missing("scan_trace", "kind")},
      {"scan_trace", {{"kind", "x"}, {"hidden", true}}, missing("scan_trace", "ms")},
      {"scan_trace", {{"kind", "x"}, {"ms", "1"}, {"hidden", true}},
       wrong("scan_trace", "ms", "invalid type: string \"1\", expected f64")},
      {"scan_trace", {{"kind", "x"}, {"ms", 1.5}}, missing("scan_trace", "hidden")},
      {"fired_correct_score", {{"to", "Jin"}}, missing("fired_correct_score", "from")},
      {"fired_correct_score", {{"from", "Kazuya"}}, missing("fired_correct_score", "to")},
      {"set_debug_window", {{"title", 5}},
       wrong("set_debug_window", "title", "invalid type: integer `5`, expected a string")},
      {"set_game_mode", Json::object(), missing("set_game_mode", "mode")},
      {"shared_get", {{"key", Json::array()}},
       wrong("shared_get", "key", "invalid type: sequence, expected a string")},
      {"shared_set", {{"value", "v"}}, missing("shared_set", "key")},
      {"shared_set", {{"key", "k"}, {"value", Json::object()}},
       wrong("shared_set", "value", "invalid type: map, expected a string")},
      {"one_app_probe", {{"report", "{}"}}, missing("one_app_probe", "who")},
      {"one_app_probe", {{"who", "main"}}, missing("one_app_probe", "report")},
      {"set_residency", {{"lang", "ja"}}, missing("set_residency", "enabled")},
      {"set_residency", {{"enabled", true}}, missing("set_residency", "lang")},
      {"open_url", Json::object(), missing("open_url", "url")},
      {"start_oauth_server", {{"lang", nullptr}},
       wrong("start_oauth_server", "lang", "invalid type: null, expected a string")},
      {"stash_write", Json::object(), missing("stash_write", "json")},
      {"stash_write", {{"json", Json::object()}},
       wrong("stash_write", "json", "invalid type: map, expected a string")},
      {"playtime_ack", Json::object(), missing("playtime_ack", "until")},
      {"playtime_ack", {{"until", 1.5}},
       wrong("playtime_ack", "until", "invalid type: floating point `1.5`, expected i64")},
      {"playtime_ack", {{"until", 5.0}},
       wrong("playtime_ack", "until", "invalid type: floating point `5.0`, expected i64")},
      {"playtime_ack", {{"until", 18446744073709551615ull}},
       wrong("playtime_ack", "until", "invalid value: integer `18446744073709551615`, expected i64")},
      {"playtime_set_enabled", {{"enabled", 1}},
       wrong("playtime_set_enabled", "enabled", "invalid type: integer `1`, expected a boolean")},
      {"save_image_to_downloads", {{"bytes", Json::array()}}, missing("save_image_to_downloads", "name")},
      {"save_image_to_downloads", {{"name", "a"}}, missing("save_image_to_downloads", "bytes")},
      {"save_image_to_downloads", {{"name", "a"}, {"bytes", "iVBOR"}},
       wrong("save_image_to_downloads", "bytes", "invalid type: string \"iVBOR\", expected a sequence")},
      {"save_image_to_downloads", {{"name", "a"}, {"bytes", {137, 256}}},
       wrong("save_image_to_downloads", "bytes", "invalid value: integer `256`, expected u8")},
      {"save_image_to_downloads", {{"name", "a"}, {"bytes", {137, -1}}},
       wrong("save_image_to_downloads", "bytes", "invalid value: integer `-1`, expected u8")},
      {"save_image_to_downloads", {{"name", "a"}, {"bytes", {137, "a"}}},
       wrong("save_image_to_downloads", "bytes", "invalid type: string \"a\", expected u8")},
      {"save_image_to_downloads", {{"name", "a"}, {"bytes", {137, 1.5}}},
       wrong("save_image_to_downloads", "bytes", "invalid type: floating point `1.5`, expected u8")},
      {"bbc_fetch", Json::object(), missing("bbc_fetch", "sid")},
      {"open_move_page", Json::object(), missing("open_move_page", "url")},
      {"open_clip_page", {{"url", 3}},
       wrong("open_clip_page", "url", "invalid type: integer `3`, expected a string")},
      {"save_hidden", {{"hidden", true}}, missing("save_hidden", "wavuId")},
      {"save_hidden", {{"wavuId", "x"}}, missing("save_hidden", "hidden")},
      {"save_hidden", {{"wavuId", "x"}, {"hidden", true}, {"reason", 1}},
       wrong("save_hidden", "reason", "invalid type: integer `1`, expected a string")},
      {"save_override", {{"wavuId", "x"}}, missing("save_override", "name")},
      {"save_override", {{"wavuId", "x"}, {"name", "n"}, {"origin", 1}},
       wrong("save_override", "origin", "invalid type: integer `1`, expected a string")},
      {"save_override", {{"wavuId", "x"}, {"name", "n"}, {"note", true}},
       wrong("save_override", "note", "invalid type: boolean `true`, expected a string")},
      {"save_dup_resolved", {{"wavuId", "x"}, {"dropped", true}}, missing("save_dup_resolved", "num")},
      {"save_dup_resolved", {{"wavuId", "x"}, {"num", 2}}, missing("save_dup_resolved", "dropped")},
      {"save_dup_resolved", {{"wavuId", "x"}, {"num", 2}, {"dropped", false}, {"reason", 0}},
       wrong("save_dup_resolved", "reason", "invalid type: integer `0`, expected a string")},
      {"save_hit_state", {{"wavuId", "x"}}, missing("save_hit_state", "state")},
      {"save_hit_state", {{"wavuId", "x"}, {"state", "nh"}, {"note", 2}},
       wrong("save_hit_state", "note", "invalid type: integer `2`, expected a string")},
  };
  // One fixture serves the whole table, so the checks after the loop cover every row at once: a
  // single body that ran and left a launch, an event or a thread would show up there.
  CommandFixture f;
  for (const auto& c : cases) EXPECT_EQ(f.rejection(c.cmd, c.args), c.text) << c.cmd << " " << c.args.dump();
  // Nothing ran: no file, event or launch came from any of them.
  EXPECT_TRUE(f.fake.launcher.opened.empty());
  EXPECT_TRUE(f.events("main").empty());
  EXPECT_TRUE(f.events("sf6").empty());
  EXPECT_TRUE(f.fake.threads.spawned().empty());
}

TEST(ArgumentExtraction, IgnoresExtraKeysAndTreatsNullOrAbsentOptionalTextAsNone) {
  CommandFixture f;
  // Null counts as no title and the unknown key is passed over, so the call succeeds.
  auto r = f.call("set_scan_window", {{"title", nullptr}, {"extra", 1}});
  ASSERT_TRUE(r && r->ok);
  r = f.call("set_debug_window", Json::object());
  ASSERT_TRUE(r);
  // This text comes from the body, not from the argument reader, so getting it shows that the
  // absent title was accepted. The call below gives a title and gets the same answer.
  EXPECT_EQ(r->text, "devビルド限定の機能です");
  r = f.call("set_debug_window", {{"title", "TEKKEN 8"}});
  EXPECT_EQ(r->text, "devビルド限定の機能です");
  // A body that is not an object reads as one without keys.
  EXPECT_EQ(f.rejection("open_url", Json::array({"https://x"})), missing("open_url", "url"));
}

TEST(ArgumentExtraction, ReadsNumbersIntegersAndBytesInTheirRanges) {
  // Holds both ends of the 64-bit range and of the byte range. The smallest integer is written as
  // a subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
  Json obj = {{"n", -3}, {"f", 2.5}, {"big", 9223372036854775807ll}, {"neg", -9223372036854775807ll - 1},
              {"b", {0, 255, 137}}, {"e", Json::array()}};
  Args a("cmd", obj);
  // number() takes a whole JSON number as well and gives it back as a double, unlike integer(),
  // which refuses a floating point value even when it is whole.
  EXPECT_EQ(a.number("n").value(), -3.0);
  EXPECT_EQ(a.number("f").value(), 2.5);
  EXPECT_EQ(a.integer("big").value(), 9223372036854775807ll);
  EXPECT_EQ(a.integer("neg").value(), -9223372036854775807ll - 1);
  EXPECT_EQ(a.bytes("b").value(), (std::vector<std::uint8_t>{0, 255, 137}));
  EXPECT_TRUE(a.bytes("e").value().empty());
}

TEST(ArgumentExtraction, CapsTextsAndBytesAtTheirLimitsWithAClearText) {
  CommandFixture f;
  // One text exactly at the cap and one a single byte over it, so a comparison that is off by one
  // fails on one side or the other.
  const std::string at_cap(kTextArgMaxBytes, 'a'), over_cap(kTextArgMaxBytes + 1, 'a');
  const std::string too_long = "text too long: at most 1 MiB";
  struct Case {
    const char* cmd;
    Json args;
    std::string rejection;  // empty: the reader let it through
  } cases[] = {
      {"shared_set", {{"key", over_cap}, {"value", "v"}}, wrong("shared_set", "key", too_long)},
      {"shared_set", {{"key", "k"}, {"value", over_cap}}, wrong("shared_set", "value", too_long)},
      {"one_app_probe", {{"who", "main"}, {"report", over_cap}}, wrong("one_app_probe", "report", too_long)},
  };
  for (const auto& c : cases) EXPECT_EQ(f.rejection(c.cmd, c.args), c.rejection) << c.cmd;
  Json at = {{"t", at_cap}, {"b", {1, 2, 3}}};
  // A text of exactly the cap is still accepted, so the limit is inclusive.
  EXPECT_EQ(Args("cmd", at).text("t").value().size(), kTextArgMaxBytes);
  // The byte cap, on a small limit (the real one is 16 Mi values).
  EXPECT_EQ(Args("cmd", at).bytes("b", 3).value().size(), 3u);
  // Three values against a limit of two. The text names 16 MiB whatever limit is passed in, so it
  // does not follow the second argument.
  EXPECT_EQ(Args("cmd", at).bytes("b", 2).error(), wrong("cmd", "b", "too many bytes: at most 16 MiB"));
  // The stash keeps its own larger cap and its own text.
  auto stash = f.call("stash_write", {{"json", over_cap}});
  ASSERT_TRUE(stash);
  // The same text that shared_set refuses is accepted here, so stash_write must not be moved to
  // the common text reader without keeping its larger cap.
  EXPECT_TRUE(stash->ok) << stash->text;
}

TEST(CurationWriters, ReadTheirArgumentsAndNeedAProjectRoot) {
  // Outside a checkout every writer answers the same text once its arguments are read.
  CommandFixture f;
  // Sets the fake working directory to the file system root, so the search for a project finds
  // nothing wherever the tests themselves are started.
  f.fake.env.cwd_ = "/";
  struct Case {
    const char* cmd;
    Json args;
  } cases[] = {
      {"save_override", {{"wavuId", "Jin-1"}, {"name", "n"}}},
      {"save_dup_resolved", {{"wavuId", "Jin-1"}, {"num", 2}, {"dropped", true}}},
      {"save_hit_state", {{"wavuId", "Jin-1"}, {"state", "ダウン"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f.rejection(c.cmd, c.args), "プロジェクトルートが見つかりません（dev環境で実行してください）") << c.cmd;
}

// Finding no side to correct is not an error: with no fired report in place the call succeeds and
// answers null.
TEST(FiredCorrectScore, AnswersNullWhenNoFiredSidePickedTheName) {
  CommandFixture f;
  const auto r = f.call("fired_correct_score", {{"from", "Nobody"}, {"to", "Jin"}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->text, "null");
}

}  // namespace

namespace {

// Covers both outcomes of a command that works in a task. The call itself gives no reply, running
// the fake thread named "task" does the work, and the result is then read from last_reply.
TEST(TaskCommands, ReplyWhenTheirTaskEnds) {
  CommandFixture f;
  EXPECT_EQ(f.call("set_ocr_hotkey", {{"accelerator", " Control+Shift+L "}}), std::nullopt);
  // Exactly one thread was spawned and it has not run yet, which is why the call above could not
  // reply.
  EXPECT_EQ(f.fake.threads.spawned(), std::vector<std::string>{"task"});
  ASSERT_TRUE(f.fake.threads.run("task"));
  // The reply slot holds an optional, so it has to be filled before the lines below read through
  // it.
  ASSERT_TRUE(*f.last_reply);
  EXPECT_TRUE((*f.last_reply)->ok);
  EXPECT_EQ((*f.last_reply)->text, "null");
  // The accelerator was sent with spaces around it and still registered. The flag is checked in
  // the shell first and then through the command that reports it.
  EXPECT_TRUE(f.app.shell().hotkey_registered);
  EXPECT_EQ(f.call("get_hotkey_registered")->text, "true");

  // A key that cannot be parsed is also found out inside the task, so this call gives no reply at
  // first, just like the valid one.
  EXPECT_EQ(f.call("set_ocr_hotkey", {{"accelerator", "Control+Nope"}}), std::nullopt);
  ASSERT_TRUE(f.fake.threads.run("task"));
  ASSERT_TRUE(*f.last_reply);
  EXPECT_FALSE((*f.last_reply)->ok);
  // Compares only the beginning of the text, since the part after the colon carries the detail of
  // the failure.
  EXPECT_EQ((*f.last_reply)->text.rfind("無効なキー指定: ", 0), 0u) << (*f.last_reply)->text;
}

}  // namespace
