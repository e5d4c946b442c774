/*
 * Checks how the app picks one of two games and brings up its window: mode 1 goes with "sf6" and
 * the window labelled sf6, mode 0 with "tekken8" and main. Commands run against a fake platform
 * that logs window operations in order, so the tests compare operation lists, window state, page
 * events and the text of game-mode.txt. The current mode and the startup flags live in
 * app.shell(), which the load, show and switch functions share, so each test sets them before the
 * call it examines.
 */
#include "lib/game_mode.h"

#include "shell_fixture.h"

namespace toravel::testing {
namespace {

using GameMode = ShellFixture;
using ::testing::ElementsAre;

// Surrounding whitespace is cut before an exact, case-sensitive match: "\tsf6\r\n" gives 1, while
// "SF6" and "sf6x" give 0. Inner spaces stay, so "s f6" is 0 too.
TEST(GameModeFile, OnlyTrimmedSf6SelectsStreetFighter) {
  struct Case {
    const char* text;
    std::uint64_t mode;
  } cases[] = {{"sf6", 1}, {" sf6\n", 1}, {"\tsf6\r\n", 1}, {"SF6", 0}, {"tekken8", 0}, {"", 0},
               {"sf6x", 0}, {"s f6", 0}};
  for (const auto& c : cases) EXPECT_EQ(parse_game_mode_file(c.text), c.mode) << c.text;
}

TEST(GameModeFile, ReplyKeepsItsMemberOrder) {
  // Compared as raw text rather than parsed JSON, so the member order and the lack of spaces are
  // part of the contract. Mode 7 has no game and reads as tekken8, like 0.
  EXPECT_EQ(game_mode_reply_text(1), R"({"oneApp":true,"current":"sf6"})");
  EXPECT_EQ(game_mode_reply_text(0), R"({"oneApp":true,"current":"tekken8"})");
  EXPECT_EQ(game_mode_reply_text(7), R"({"oneApp":true,"current":"tekken8"})");
}

TEST_F(GameMode, MissingFileMeansTekkenAndMainIsShownOnce) {
  make_game_windows();
  // Starting from 1 makes the fallback visible; from 0 the check would pass even if the load did
  // nothing.
  app.shell().game_mode = 1;
  load_game_mode(app);
  EXPECT_EQ(app.shell().game_mode.load(), 0u);
  show_game_window_once(app);
  // This first show has no unminimize step, unlike the switch sequence tested further down.
  EXPECT_THAT(fp.log.ops(), ElementsAre("main:show", "main:focus"));
}

TEST_F(GameMode, SetGameModeTrimsAndEmitsToEveryWindow) {
  struct Case {
    const char* mode;
    const char* current;
  } cases[] = {{"  sf6 ", "sf6"}, {"SF6", "tekken8"}, {"", "tekken8"}, {"tekken8", "tekken8"},
               {"sf6", "sf6"}};
  make_game_windows();
  for (const auto& c : cases) {
    // Page calls pile up across cases, so both windows are emptied to leave just this case's event
    // for the exact match.
    main().page_calls.clear();
    sf6().page_calls.clear();
    std::string reply = cmd_set_game_mode(app, c.mode);
    std::string want = std::string(R"({"oneApp":true,"current":")") + c.current + "\"}";
    EXPECT_EQ(reply, want) << c.mode;
    // The file gets the canonical name and not the caller's text: "  sf6 " is stored as "sf6" and
    // "SF6" as "tekken8".
    EXPECT_EQ(read(app_data() / "game-mode.txt"), c.current);
    EXPECT_THAT(events(main()), ElementsAre("game-mode " + want));
    EXPECT_THAT(events(sf6()), ElementsAre("game-mode " + want));
  }
}

// A switch by command is not skipped when its game is already on screen, whereas auto_switch_game
// does nothing then. The target is shown before the other window hides, and both pages hear of the
// mode last.
TEST_F(GameMode, SwitchToTheShownGameStillShowsFocusesAndHidesTheOther) {
  make_game_windows();
  main().state.visible = true;
  cmd_set_game_mode(app, "tekken8");
  EXPECT_THAT(fp.log.ops(), ElementsAre("main:show", "main:unminimize", "main:focus", "sf6:hide",
                                        "main:call __toravelDispatch(\"game-mode\",\"{\\\"oneApp\\\":true,\\\"current\\\":\\\"tekken8\\\"}\")",
                                        "sf6:call __toravelDispatch(\"game-mode\",\"{\\\"oneApp\\\":true,\\\"current\\\":\\\"tekken8\\\"}\")"));
}

// With focus, sf6 takes over the maximised state of a visible main, or is unmaximised when main is
// normal. Without focus, a maximised main hands over its rectangle instead (40,30 and 1900x1000).
// If nothing is visible, the target keeps the state it had.
TEST_F(GameMode, ShowWindowSequences) {
  struct Case {
    const char* name;
    bool other_visible, other_max, target_max, focus;
    std::vector<std::string> target_ops;
  } cases[] = {
      {"focus, other maximised", true, true, false, true, {"show", "unminimize", "maximize", "focus"}},
      {"focus, target maximised, other normal", true, false, true, true,
       {"unmaximize", "show", "unminimize", "focus"}},
      {"focus, nothing visible", false, false, true, true, {"show", "unminimize", "focus"}},
      {"no focus, other maximised", true, true, false, false,
       {"set_position 40,30", "set_size 1900x1000", "show_no_activate", "show"}},
      {"no focus, other normal", true, false, false, false, {"show_no_activate", "show"}},
  };
  for (const auto& c : cases) {
    // A new platform and app for each case keep the mode, log and window state of one row out of
    // the next.
    fake::FakePlatform p2;
    App a2(p2.platform);
    for (const char* l : {"main", "sf6"}) {
      WindowSpec s;
      s.label = l;
      (void)p2.windows.create(s);
    }
    auto& other = *p2.windows.fake("main");
    auto& target = *p2.windows.fake("sf6");
    other.state = {c.other_visible, c.other_max, false, false, false, true, {40, 30}, {1900, 1000}, ""};
    target.state.maximized = c.target_max;
    p2.log.clear();
    show_game_window(a2, true, c.focus);
    // ops_of picks the entries with this prefix and cuts it off, so "sf6:show" is compared as
    // "show".
    EXPECT_EQ(p2.log.ops_of("sf6:"), c.target_ops) << c.name;
    EXPECT_THAT(p2.log.ops_of("main:"), ElementsAre("hide")) << c.name;
    EXPECT_EQ(a2.shell().game_mode.load(), 1u);
  }
}

// Asking for sf6 when only main exists skips the show steps, but the hide still runs.
TEST_F(GameMode, TargetMissingStillHidesTheOther) {
  make_window("main", "toravel://localhost/");
  fp.log.clear();
  show_game_window(app, true, true);
  EXPECT_THAT(fp.log.ops(), ElementsAre("main:hide"));
}

// A call from sf6 leads to mode 0; calls from main and from the side window clip-youtube lead to
// 1.
TEST_F(GameMode, OpenOtherGameFollowsTheCallingLabel) {
  make_game_windows();
  cmd_open_other_game(app, "main");
  EXPECT_EQ(app.shell().game_mode.load(), 1u);
  cmd_open_other_game(app, "sf6");
  EXPECT_EQ(app.shell().game_mode.load(), 0u);
  cmd_open_other_game(app, "clip-youtube");
  EXPECT_EQ(app.shell().game_mode.load(), 1u);
}

TEST_F(GameMode, AutoSwitchWhileTheOtherGameIsShownNeverFocuses) {
  make_game_windows();
  main().state.visible = true;
  auto_switch_game(app, "sf6");
  EXPECT_THAT(fp.log.ops_of("sf6:"),
              ::testing::Contains(::testing::StartsWith("call __toravelDispatch(\"game-mode\"")));
  auto sf6_ops = fp.log.ops_of("sf6:");
  // Checked by position because the page event also appears under this prefix, after the window
  // steps. Showing without activation has to come first, or the window could take the focus.
  EXPECT_EQ(sf6_ops[0], "show_no_activate");
  EXPECT_EQ(sf6_ops[1], "show");
  EXPECT_FALSE(sf6().state.focused);
  EXPECT_FALSE(main().state.visible);
  EXPECT_EQ(read(app_data() / "game-mode.txt"), "sf6");
}

TEST_F(GameMode, AutoSwitchToTheShownGameDoesNothing) {
  make_game_windows();
  main().state.visible = true;
  auto_switch_game(app, "main");
  EXPECT_TRUE(fp.log.ops().empty());
  EXPECT_TRUE(events(main()).empty());
}

TEST_F(GameMode, AutoSwitchTextIsNotTrimmed) {
  make_game_windows();
  // sf6 is shown with mode 1, so trimming the text would make this a switch to the shown game,
  // which does nothing. The change to 0 proves the space counts.
  sf6().state.visible = true;
  app.shell().game_mode = 1;
  auto_switch_game(app, " sf6");  // means TEKKEN 8
  EXPECT_EQ(app.shell().game_mode.load(), 0u);
  EXPECT_TRUE(main().state.visible);
}

TEST_F(GameMode, AutoSwitchWithNothingVisible) {
  make_game_windows();
  // Residency off: only the mode changes, the event still goes out.
  auto_switch_game(app, "sf6");
  EXPECT_FALSE(sf6().state.visible);
  EXPECT_EQ(cmd_get_game_mode(app), R"({"oneApp":true,"current":"sf6"})");
  EXPECT_EQ(read(app_data() / "game-mode.txt"), "sf6");
  EXPECT_EQ(events(main()).size(), 1u);
  // Residency on: the found game's window opens without activation.
  app.shell().residency_on = true;
  // Drops the first switch's entries so that index 0 below belongs to the second one.
  fp.log.clear();
  auto_switch_game(app, "main");
  EXPECT_TRUE(main().state.visible);
  EXPECT_FALSE(main().state.focused);
  EXPECT_EQ(fp.log.ops_of("main:")[0], "show_no_activate");
}

// The second call finds startup_window_shown set and does nothing. An autostarted program shows no
// window and leaves that flag false.
TEST_F(GameMode, NotifyUiReadyShowsOnceAndNeverAfterAutostart) {
  make_game_windows();
  cmd_notify_ui_ready(app);
  cmd_notify_ui_ready(app);
  EXPECT_EQ(fp.log.ops_of("main:"), (std::vector<std::string>{"show", "focus"}));

  fake::FakePlatform p2;
  p2.env.args_.push_back("--autostart");
  App a2(p2.platform);
  WindowSpec s;
  s.label = "main";
  (void)p2.windows.create(s);
  p2.log.clear();
  cmd_notify_ui_ready(a2);
  EXPECT_TRUE(p2.log.ops().empty());
  EXPECT_FALSE(a2.shell().startup_window_shown.load());
}

TEST_F(GameMode, ProbeKeepsTheWindowHidden) {
  make_game_windows();
  fp.env.vars["TORAVEL_ONEAPP_PROBE"] = "";
  show_game_window_once(app);
  EXPECT_TRUE(fp.log.ops().empty());
  // The probe run still marks the startup show as done, although no window operation took place.
  EXPECT_TRUE(app.shell().startup_window_shown.load());
}

TEST_F(GameMode, FailedQueriesCountAsFalse) {
  make_game_windows();
  main().state.visible = true;
  // main really is visible, so without these failures the call would show sf6 as in the plain
  // auto-switch case.
  fp.log.fail("main:is_visible");
  fp.log.fail("sf6:is_visible");
  // Nothing reads as visible: with residency off only the mode changes.
  auto_switch_game(app, "sf6");
  EXPECT_TRUE(fp.log.ops_of("sf6:show").empty());
  EXPECT_EQ(app.shell().game_mode.load(), 1u);
}

TEST_F(GameMode, UnwritableFolderStillSwitches) {
  make_game_windows();
  // Without a data folder the mode cannot be saved; the reply and the window change go ahead
  // regardless.
  fp.log.fail("folders:app_data");
  EXPECT_EQ(cmd_set_game_mode(app, "sf6"), R"({"oneApp":true,"current":"sf6"})");
  EXPECT_TRUE(sf6().state.visible);
}

}  // namespace
}  // namespace toravel::testing
