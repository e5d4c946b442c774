/*
 * Tests how the tray icon, the residency flag file, the log-on entry and the in-memory residency
 * state are kept in step. Most tests drive one App on a fake platform through set_residency or the
 * start-up functions, then compare those four places. Fake threads and UI work run only when a
 * test asks for them, and the fake clock gives the time without waiting. Ending the process
 * arrives as an exception, which exit_code_of turns into a number, with -1 meaning that the
 * process went on.
 */
#include "lib/residency.h"

#include "lib/game_mode.h"
#include "shell_fixture.h"

namespace toravel::testing {
namespace {

using Residency = ShellFixture;
using ::testing::ElementsAre;
using ::testing::AllOf;
using ::testing::HasSubstr;

// Flattens a menu to one string per item, "id=text" or "-" for a separator, so that order, ids and
// texts are compared in one go.
std::vector<std::string> texts(const std::vector<TrayMenuItem>& items) {
  std::vector<std::string> out;
  for (auto& i : items) out.push_back(i.separator ? "-" : i.id + "=" + i.text);
  return out;
}

// Only the exact code "en" gives English; "EN", an unknown language and an empty string all get
// the Japanese menu.
TEST(TrayMenu, TextsByLanguage) {
  EXPECT_THAT(texts(build_tray_menu("en")), ElementsAre("tray-show=Show TORAVEL", "-", "tray-quit=Quit"));
  for (const char* lang : {"ja", "EN", "ko", ""})
    EXPECT_THAT(texts(build_tray_menu(lang)),
                ElementsAre("tray-show=TORAVEL を表示", "-", "tray-quit=終了"))
        << lang;
}

TEST_F(Residency, FlagDecidesTheIconAtStart) {
  // Each pass has its own platform and App, so the icon and the spawned thread list start empty.
  // The icon is created either way, and the flag file decides only whether it is visible.
  for (bool flag : {false, true}) {
    fake::FakePlatform p;
    App a(p.platform);
    (void)ensure_dir(*p.folders.app_data());
    if (flag) (void)write_file_atomic(*p.folders.app_data() / "residency.flag", "1");
    ::testing::internal::CaptureStderr();
    create_tray_with_retry(a);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("[toravel] 常駐=") + (flag ? "true" : "false") + " 自動起動=false\n");
    auto* icon = p.tray.icon(kTrayId);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->visible(), flag);
    EXPECT_EQ(icon->spec.tooltip, "TORAVEL");
    EXPECT_FALSE(icon->spec.menu_on_left_click);
    EXPECT_EQ(icon->spec.icon_rgba.size(), 1024u);
    EXPECT_THAT(texts(icon->spec.menu), ElementsAre("tray-show=TORAVEL を表示", "-", "tray-quit=終了"));
    EXPECT_EQ(p.threads.spawned(), std::vector<std::string>{"startup-checks"});
  }
}

// One call has to change the icon, its menu, the flag file, the log-on entry and the in-memory
// state together, and switching off has to take them back. The menu follows the language passed
// here, not the one the icon was created with.
TEST_F(Residency, SwitchingOnShowsTheIconWithTheMenuInTheLanguage) {
  make_game_windows();
  create_tray_with_retry(app);
  auto on = set_residency(app, true, "en");
  ASSERT_TRUE(on);
  EXPECT_TRUE(*on);
  auto* icon = fp.tray.icon(kTrayId);
  EXPECT_TRUE(icon->visible());
  EXPECT_THAT(texts(icon->spec.menu), ElementsAre("tray-show=Show TORAVEL", "-", "tray-quit=Quit"));
  EXPECT_EQ(read(app_data() / "residency.flag"), "1");
  ASSERT_TRUE(fp.logon.entry);
  EXPECT_THAT(fp.logon.entry->command, HasSubstr(" --autostart"));
  EXPECT_TRUE(app.shell().residency_on.load());

  auto off = set_residency(app, false, "en");
  ASSERT_TRUE(off);
  EXPECT_FALSE(icon->visible());
  EXPECT_FALSE(std::filesystem::exists(app_data() / "residency.flag"));
  EXPECT_FALSE(fp.logon.entry);
}

// No icon is created in this test, so there is nothing to show. Switching on must then fail
// without leaving a log-on entry behind, while switching off must still work, or a user without a
// tray could not get rid of the setting.
TEST_F(Residency, NoTrayRefusesOnButStillTurnsOff) {
  make_game_windows();
  auto on = set_residency(app, true, "ja");
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error(), "tray unavailable");
  EXPECT_FALSE(app.shell().residency_on.load());
  EXPECT_FALSE(fp.logon.entry);

  fp.logon.entry = LogonEntry{"x --autostart", true};
  (void)write_file_atomic(app_data() / "residency.flag", "1");
  // Makes the removal of the log-on entry fail. The call still succeeds and removes the flag file;
  // the failure shows only in the value it carries, which is false.
  fp.log.fail("logon:disable", "read-only");
  auto off = set_residency(app, false, "ja");
  ASSERT_TRUE(off);
  EXPECT_FALSE(*off);  // what set_autostart answered
  EXPECT_FALSE(std::filesystem::exists(app_data() / "residency.flag"));
}

// A desktop without a status-notifier host (GNOME without its extension): the icon would be made
// and shown to nobody, so residency is unavailable until a host arrives (then the page's switch
// decides again); a host that goes away takes residency with it, the hidden window shows again,
// and residency comes back with the host. The user's choice (the flag) stays throughout.
TEST_F(Residency, WithoutATrayHostResidencyIsUnavailableAndFollowsTheHostsArrivalAndLoss) {
  make_game_windows();
  main().state.visible = true;
  (void)write_file_atomic(app_data() / "residency.flag", "1");
  fp.tray.set_host(false);
  ::testing::internal::CaptureStderr();
  create_tray_with_retry(app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[toravel] 常駐=false 自動起動=false\n");
  auto* icon = fp.tray.icon(kTrayId);
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->visible());
  auto on = set_residency(app, true, "ja");
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error(), "tray unavailable");
  EXPECT_FALSE(fp.logon.entry);
  EXPECT_TRUE(std::filesystem::exists(app_data() / "residency.flag"));
  // Closing the window ends the program instead of leaving it running unseen.
  EXPECT_EQ(exit_code_of([&] { fp.windows.fire("main", {WindowEventKind::CloseRequested}); }), 0);

  ::testing::internal::CaptureStderr();
  fp.tray.set_host(true);
  // The host's first arrival does not switch residency on by itself, even with the flag file
  // present, because residency has not been on in this run. The set_residency call below does
  // that.
  EXPECT_FALSE(app.shell().residency_on.load());
  ASSERT_TRUE(set_residency(app, true, "en"));
  EXPECT_TRUE(icon->visible());

  main().state.visible = false;  // closed into the tray
  fp.tray.set_host(false);
  EXPECT_FALSE(app.shell().residency_on.load());
  EXPECT_FALSE(icon->visible());
  EXPECT_TRUE(main().state.visible);  // not left running unseen
  EXPECT_TRUE(std::filesystem::exists(app_data() / "residency.flag"));
  EXPECT_EQ(exit_code_of([&] { fp.windows.fire("main", {WindowEventKind::CloseRequested}); }), 0);

  // Residency was on when the host went away, so this arrival restores it without another
  // set_residency call, unlike the first one.
  fp.tray.set_host(true);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              AllOf(HasSubstr("トレイの表示先=true 常駐=false"), HasSubstr("トレイの表示先=false 常駐=false"),
                    HasSubstr("トレイの表示先=true 常駐=true")));
  EXPECT_TRUE(app.shell().residency_on.load());
  EXPECT_TRUE(icon->visible());
}

// When the icon cannot be shown, the flag file, the log-on entry and the in-memory state must all
// end up off. A leftover flag or entry would bring residency back at a later start although the
// user was told it failed.
TEST_F(Residency, VisibilityFailureUndoesEverything) {
  make_game_windows();
  create_tray_with_retry(app);
  fp.log.fail("tray:set_visible", "no host");
  auto on = set_residency(app, true, "ja");
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error(), "tray unavailable");
  EXPECT_FALSE(app.shell().residency_on.load());
  EXPECT_FALSE(std::filesystem::exists(app_data() / "residency.flag"));
  EXPECT_FALSE(fp.logon.entry);
}

TEST_F(Residency, TurningOffShowsTheHiddenCurrentWindowExceptAfterAutostart) {
  make_game_windows();
  // Mode 1 makes sf6 the current window, so that is the one brought back and focused.
  app.shell().game_mode = 1;
  (void)set_residency(app, false, "ja");
  EXPECT_TRUE(sf6().state.visible);
  EXPECT_TRUE(sf6().state.focused);

  fake::FakePlatform p2;
  // After a log-on start the user has not asked for a window, so switching residency off must
  // leave it hidden.
  p2.env.args_.push_back("--autostart");
  App a2(p2.platform);
  WindowSpec s;
  s.label = "main";
  (void)p2.windows.create(s);
  (void)set_residency(a2, false, "ja");
  EXPECT_FALSE(p2.windows.fake("main")->state.visible);
}

TEST_F(Residency, TrayRetriesFiveTimesThreeSecondsApart) {
  make_game_windows();
  fp.log.fail("tray:create", "no status notifier host");
  ::testing::internal::CaptureStderr();
  create_tray_with_retry(app);
  std::vector<std::int64_t> asked_at;
  fp.clock.on_sleep = [&](std::int64_t) {};
  // Runs the whole retry loop at once while the UI queue stands still. No icon can appear in
  // between, so all five attempts are used: 5 waits of 3000 make the 15000 below.
  ASSERT_TRUE(fp.threads.run("tray-retry"));
  // Each retry queued one re-creation on the UI thread; run them.
  EXPECT_EQ(fp.ui.run_pending(), 5);
  EXPECT_EQ(fp.clock.slept_total(), 15000);
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("[toravel] トレイの作成に失敗（再試行します）: no status notifier host\n"));
  EXPECT_THAT(err, HasSubstr("[toravel] トレイの再作成に失敗: no status notifier host\n"));
}

TEST_F(Residency, TrayRetryStopsOnceTheIconExists) {
  make_game_windows();
  // The last argument limits the failure to one call, so the next creation succeeds.
  fp.log.fail("tray:create", "busy", 1);
  ::testing::internal::CaptureStderr();
  create_tray_with_retry(app);
  (void)::testing::internal::GetCapturedStderr();
  // Drains the UI queue during each wait. At 3000 it is empty, so the loop finds no icon and asks
  // for one; at 6000 the queued creation runs, and the loop finds the icon and stops.
  fp.clock.on_sleep = [&](std::int64_t) { fp.ui.run_pending(); };
  ASSERT_TRUE(fp.threads.run("tray-retry"));
  EXPECT_NE(fp.tray.find(kTrayId), nullptr);
  EXPECT_EQ(fp.clock.slept_total(), 6000);  // created after the first ask, seen at the second look
}

TEST_F(Residency, StartupChecksShowAtEightSeconds) {
  make_game_windows();
  std::vector<std::pair<std::int64_t, bool>> seen;
  // The hook runs when a wait is over but before the code after it continues. The entry for 8000
  // therefore still sees the window hidden, and the one for 20000 sees what was done at 8000.
  fp.clock.on_sleep = [&](std::int64_t now) { seen.emplace_back(now, main().state.visible); };
  startup_checks(app);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<std::int64_t, bool>{8000, false}));
  EXPECT_EQ(seen[1], (std::pair<std::int64_t, bool>{20000, true}));
}

TEST_F(Residency, LogonStartWithResidencyOffLeavesAtTwentySeconds) {
  fake::FakePlatform p;
  p.env.args_.push_back("--autostart");
  App a(p.platform);
  // The entry says to start at log-on while no residency is set, a mismatch that would start the
  // program unseen each time. The check removes the entry and exits with 0.
  p.logon.entry = LogonEntry{"/opt/toravel/toravel --autostart", true};
  for (const char* l : {"main", "sf6"}) {
    WindowSpec s;
    s.label = l;
    (void)p.windows.create(s);
  }
  ::testing::internal::CaptureStderr();
  int code = exit_code_of([&] { startup_checks(a); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(p.clock.slept_total(), 20000);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[toravel] 自動起動と常駐設定がズレていたため、自動起動を解除して終了します\n");
  EXPECT_FALSE(p.logon.entry);
  EXPECT_FALSE(p.windows.fake("main")->state.visible);  // nothing shown after a log-on start
}

TEST_F(Residency, LogonStartStaysWhileAGameWindowIsVisibleOrUnreadable) {
  // Each variant sets one reason to stay: a visible window, a visibility query that fails, or
  // residency being on. A failed query counts as visible, so the program does not quit under a
  // window it could not check.
  for (int variant = 0; variant < 3; ++variant) {
    fake::FakePlatform p;
    p.env.args_.push_back("--autostart");
    App a(p.platform);
    WindowSpec s;
    s.label = "main";
    (void)p.windows.create(s);
    if (variant == 0) p.windows.fake("main")->state.visible = true;
    if (variant == 1) p.log.fail("main:is_visible");
    if (variant == 2) a.shell().residency_on = true;
    EXPECT_EQ(exit_code_of([&] { check_autostart_residency(a); }), -1) << variant;
  }
}

TEST_F(Residency, TrayItemsAndClicks) {
  make_game_windows();
  tray_menu_handler(app, "tray-show");
  EXPECT_TRUE(main().state.visible);
  main().state.visible = false;
  // None of these three may open the window: only a single click of the left button counts, and
  // only on its release.
  tray_click_handler(app, {TrayEvent::Kind::Click, TrayButton::Right, TrayButtonState::Up});
  tray_click_handler(app, {TrayEvent::Kind::Click, TrayButton::Left, TrayButtonState::Down});
  tray_click_handler(app, {TrayEvent::Kind::DoubleClick, TrayButton::Left, TrayButtonState::Up});
  EXPECT_FALSE(main().state.visible);
  tray_click_handler(app, {TrayEvent::Kind::Click, TrayButton::Left, TrayButtonState::Up});
  EXPECT_TRUE(main().state.visible);
  tray_menu_handler(app, "other");
  EXPECT_FALSE(std::filesystem::exists(app_data() / ".window-state.json"));
  // Gives the saved state a value the file can be checked for. The exit is an exception here, so a
  // file found afterwards must have been written before it.
  main().state.maximized = true;
  EXPECT_EQ(exit_code_of([&] { tray_menu_handler(app, "tray-quit"); }), 0);
  // The state is saved before the process ends, as closing the window saves it.
  EXPECT_THAT(read(app_data() / ".window-state.json"), HasSubstr(R"("main":{"maximized":true)"));
}

TEST_F(Residency, PackagedStartupTaskRules) {
  // The answer tells whether the requested state now holds, not whether something changed.
  // EnabledByPolicy answers true to enabling and false to disabling and stays as it is both times;
  // a user's or policy's refusal is not overridden, and a missing task gives false.
  struct Case {
    std::optional<StartupTaskState> state;
    bool enable;
    bool answer;
    std::optional<StartupTaskState> after;
  } cases[] = {
      {StartupTaskState::Disabled, true, true, StartupTaskState::Enabled},
      {StartupTaskState::DisabledByUser, true, false, StartupTaskState::DisabledByUser},
      {StartupTaskState::DisabledByPolicy, true, false, StartupTaskState::DisabledByPolicy},
      {StartupTaskState::EnabledByPolicy, true, true, StartupTaskState::EnabledByPolicy},
      {StartupTaskState::Enabled, false, true, StartupTaskState::Disabled},
      {StartupTaskState::EnabledByPolicy, false, false, StartupTaskState::EnabledByPolicy},
      {std::nullopt, true, false, std::nullopt},
  };
  for (const auto& c : cases) {
    fake::FakePlatform p;
    p.packaged.packaged = true;
    p.packaged.task_state = c.state;
    App a(p.platform);
    EXPECT_EQ(set_autostart(a, c.enable), c.answer);
    EXPECT_EQ(p.packaged.task_state, c.after);
    EXPECT_FALSE(p.logon.entry);  // the packaged build never writes the normal entry
  }
}

TEST_F(Residency, PackagedStateTexts) {
  EXPECT_EQ(get_packaged_autostart_state(app), std::nullopt);  // not packaged
  fp.packaged.packaged = true;
  // The page gets fewer texts than there are states: EnabledByPolicy reads as "enabled" and Other
  // as "disabled", while both kinds of refusal keep a text of their own.
  struct Case {
    StartupTaskState s;
    const char* text;
  } cases[] = {{StartupTaskState::Disabled, "disabled"},
               {StartupTaskState::DisabledByUser, "disabledByUser"},
               {StartupTaskState::Enabled, "enabled"},
               {StartupTaskState::DisabledByPolicy, "disabledByPolicy"},
               {StartupTaskState::EnabledByPolicy, "enabled"},
               {StartupTaskState::Other, "disabled"}};
  for (const auto& c : cases) {
    fp.packaged.task_state = c.s;
    EXPECT_EQ(get_packaged_autostart_state(app), std::optional<std::string>(c.text));
  }
}

}  // namespace
}  // namespace toravel::testing
