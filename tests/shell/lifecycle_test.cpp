/*
 * Follows the program from log-on to close on a fake platform. run takes the single-instance role,
 * registers the page schemes, passes through a thread with a large stack and sets up windows,
 * tray, hotkey and scan threads before the event loop; setup_app is also tested alone. Window
 * events, key presses and second launches are then fed in by hand, and the packaged build's wait
 * for the normal build is driven through a fake lock and clock. Order is read from one shared
 * operation log, and exit_code_of gives the exit code of a call, or -1 if it returned without
 * ending the process.
 */
#include "lib/lifecycle.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "lib/game_mode.h"
#include "lib/residency.h"
#include "platform/bridge.h"
#include "shell_fixture.h"

namespace toravel::testing {
namespace {

using Lifecycle = ShellFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The first three flags are control, alt and shift, so this value is logged as Control+Shift+K,
// and Alt+F5 further down is {false, true, false, false, "F5"}.
const Accelerator kCtrlShiftK{true, false, true, false, "K"};

TEST_F(Lifecycle, SetupCreatesHiddenWindowsThenTrayHotkeyAndScanThreadsInOrder) {
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  auto ops = fp.log.ops();
  // An operation that is not in the log gives -1, which fails a comparison where it stands on the
  // right. Chaining the steps therefore checks the presence of each later step as well as its
  // place.
  auto pos = [&](const std::string& op) {
    auto it = std::find(ops.begin(), ops.end(), op);
    return it == ops.end() ? -1 : static_cast<int>(it - ops.begin());
  };
  EXPECT_LT(pos("windows:create main"), pos("windows:create sf6"));
  EXPECT_LT(pos("windows:create sf6"), pos("main:set_fullscreen 0"));
  EXPECT_LT(pos("main:set_decorated 1"), pos("thread:spawn startup-checks"));
  EXPECT_LT(pos("thread:spawn startup-checks"), pos("tray:create toravel-tray"));
  EXPECT_LT(pos("tray:create toravel-tray"), pos("hotkey:register Control+Shift+K"));
  EXPECT_LT(pos("hotkey:register Control+Shift+K"), pos("thread:spawn scan-sf6"));
  EXPECT_LT(pos("thread:spawn scan-sf6"), pos("thread:spawn scan-tekken"));
  EXPECT_GE(pos("thread:spawn scan-sf6"), 0);
  EXPECT_TRUE(app.shell().hotkey_registered.load());
  EXPECT_FALSE(main().state.visible);
  EXPECT_FALSE(sf6().state.visible);

  EXPECT_EQ(sf6().spec.url, "sf6://localhost/");
  EXPECT_EQ(sf6().spec.title, "TORAVEL");
  EXPECT_EQ(sf6().spec.inner_size, (Size{1280, 860}));
  EXPECT_EQ(sf6().spec.min_inner_size, (Size{480, 600}));
  EXPECT_EQ(main().spec.url, "toravel://localhost/");
  EXPECT_EQ(main().spec.inner_size, (Size{1280, 860}));
  // The bridge first, then the one-app marker and the store's durable copy (empty at first); no
  // packaged marker in the normal build.
  for (auto* w : {&main(), &sf6()}) {
    ASSERT_EQ(w->spec.init_scripts.size(), 3u);
    EXPECT_THAT(w->spec.init_scripts[0], HasSubstr("__TORAVEL__"));
    EXPECT_EQ(w->spec.init_scripts[1], "window.__TORAVEL_ONE_APP__=true;");
    EXPECT_EQ(w->spec.init_scripts[2], "window.__TORAVEL_STORE_COPY__=Object.freeze({});");
    EXPECT_TRUE(w->spec.page_bridge);
    // Each window's bridge is tied to the origin of its own pages, so the two must not be swapped.
    EXPECT_EQ(w->spec.bridge_origin, w == &main() ? "toravel://localhost" : "sf6://localhost");
    // The token belongs in the bridge world script alone; the check after this one makes sure it
    // does not show up in the first page script.
    EXPECT_THAT(w->spec.bridge_world_script, HasSubstr(app.bridge_token()));
    EXPECT_EQ(w->spec.init_scripts[0].find(app.bridge_token()), std::string::npos);
  }
}

// The second argument says whether the user followed the link. A window accepts its own scheme and
// origin and refuses the other game's, even on a click. A refused web address goes to the browser
// only after a click, and a file address goes nowhere. Refusals leave the window's url as it was.
TEST_F(Lifecycle, GameWindowsStayOnTheirOwnPagesAndSendWebLinksToTheBrowser) {
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  EXPECT_TRUE(main().page_navigates("toravel://localhost/log/", false));
  EXPECT_FALSE(main().page_navigates("https://example.com/a", true));
  EXPECT_FALSE(main().page_navigates("https://example.com/script", false));
  EXPECT_FALSE(main().page_navigates("file:///etc/passwd", true));
  EXPECT_FALSE(sf6().page_navigates("toravel://localhost/", true));
  EXPECT_TRUE(sf6().page_navigates("sf6://localhost/log/", true));
  EXPECT_EQ(main().url, "toravel://localhost/log/");
  EXPECT_EQ(sf6().url, "sf6://localhost/log/");
  // Only the link the user followed reaches the browser.
  EXPECT_EQ(fp.launcher.opened, std::vector<std::string>{"https://example.com/a"});
}

TEST_F(Lifecycle, PackagedBuildAddsItsMarkerBeforeTheOneAppScript) {
  fp.packaged.packaged = true;
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  // The extra marker takes index 1 and moves the one-app script to 2 and the store copy to 3, so
  // indexes from the normal build do not hold here.
  ASSERT_EQ(sf6().spec.init_scripts.size(), 4u);
  EXPECT_EQ(sf6().spec.init_scripts[1], "window.__TORAVEL_MSIX__=true;");
  EXPECT_EQ(sf6().spec.init_scripts[2], "window.__TORAVEL_ONE_APP__=true;");
}

TEST_F(Lifecycle, EachGameWindowGetsItsOwnStoreCopyFromTheLastRun) {
  for (const char* label : {"main", "sf6"}) {
    // Each window has its own folder under pageStore, with one JSON file per key. The "key" member
    // becomes the property name and the rest its value:
    // {"key":"toravel.sheets.v1","n":7,"v":"main"} turns into
    // "toravel.sheets.v1":{"n":7,"v":"main"}. Both windows use the same key here, so a mix-up
    // would show in "v".
    const auto dir = app_data() / "pageStore" / label;
    ASSERT_TRUE(ensure_dir(dir).ok());
    ASSERT_TRUE(write_file_atomic(dir / "toravel.sheets.v1.json",
                                  std::string(R"({"key":"toravel.sheets.v1","n":7,"v":")") + label + R"("})")
                    .ok());
  }
  // The files have to exist by now, because the copy is placed in the window's scripts when the
  // window is created.
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  EXPECT_EQ(main().spec.init_scripts[2],
            R"(window.__TORAVEL_STORE_COPY__=Object.freeze({"toravel.sheets.v1":{"n":7,"v":"main"}});)");
  EXPECT_EQ(sf6().spec.init_scripts[2],
            R"(window.__TORAVEL_STORE_COPY__=Object.freeze({"toravel.sheets.v1":{"n":7,"v":"sf6"}});)");
}

TEST_F(Lifecycle, PageProbeSwitchAddsItsScriptFileLastToBothWindows) {
  const auto script = app_data() / "probe.js";
  ASSERT_TRUE(write_file_atomic(script, "window.probed = 1;\n").ok());
  // The variable holds a path, and the file's text is passed on unchanged, final newline included.
  // It lands at index 3, after the bridge, the marker and the store copy.
  fp.env.vars["TORAVEL_PAGE_PROBE"] = script.string();
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  for (auto* w : {&main(), &sf6()}) {
    ASSERT_EQ(w->spec.init_scripts.size(), 4u);
    EXPECT_EQ(w->spec.init_scripts[3], "window.probed = 1;\n");
  }
}

// An unreadable probe file is no reason to fail: setup succeeds with the usual three scripts.
TEST_F(Lifecycle, PageProbeSwitchWithAMissingFileAddsNothing) {
  fp.env.vars["TORAVEL_PAGE_PROBE"] = (app_data() / "missing.js").string();
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  EXPECT_EQ(main().spec.init_scripts.size(), 3u);
}

TEST_F(Lifecycle, SetupCopiesMainGeometryOnlyWhenMainIsNormal) {
  (void)write_file_atomic(app_data() / ".window-state.json",
                          R"({"main":{"x":200,"y":150,"width":1000,"height":700,"maximized":false}})");
  // Only main has a saved entry, so the sf6 position of 200,150 and size of 1000x700 can only have
  // come from main.
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  EXPECT_EQ(sf6().state.pos, (Point{200, 150}));
  EXPECT_EQ(sf6().state.size, (Size{1000, 700}));

  // The second half repeats this with main saved as maximised. Its own platform is needed because
  // setup has already run on the fixture's, and the data folder is made by hand before the state
  // file is written.
  fake::FakePlatform p2;
  App a2(p2.platform);
  (void)ensure_dir(*p2.folders.app_data());
  (void)write_file_atomic(*p2.folders.app_data() / ".window-state.json",
                          R"({"main":{"x":5,"y":5,"width":900,"height":700,"maximized":true}})");
  ASSERT_TRUE(setup_app(a2, kCtrlShiftK));
  // The rectangle of a maximised main is not handed on, so 5,5 must not turn up on sf6.
  EXPECT_NE(p2.windows.fake("sf6")->state.pos, (Point{5, 5}));
}

TEST_F(Lifecycle, SetupReadsTheGameModeAndStartsTheProbeOnlyWhenAsked) {
  (void)write_file_atomic(app_data() / "game-mode.txt", "sf6\n");
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  // The saved text ends in a newline, so this also shows that the load trims before it compares.
  EXPECT_EQ(app.shell().game_mode.load(), 1u);
  auto spawned = fp.threads.spawned();
  EXPECT_EQ(std::count(spawned.begin(), spawned.end(), "one-app-probe"), 0);

  // The same setup with the variable present starts exactly one probe thread; the run above had
  // none.
  fake::FakePlatform p2;
  p2.env.vars["TORAVEL_ONEAPP_PROBE"] = "1";
  App a2(p2.platform);
  ASSERT_TRUE(setup_app(a2, kCtrlShiftK));
  spawned = p2.threads.spawned();
  EXPECT_EQ(std::count(spawned.begin(), spawned.end(), "one-app-probe"), 1);
}

TEST_F(Lifecycle, HotkeyTakenIsReportedAndSurvived) {
  // The text given here is what the platform reports as the reason, and it must reach the log line
  // unchanged.
  fp.log.fail("hotkey:register", "BadAccess (key grabbed by another client)");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("[toravel] ホットキー登録に失敗（他のアプリが Ctrl+Shift+K を使用中の可能性）: "
                             "BadAccess (key grabbed by another client)\n"));
  EXPECT_FALSE(app.shell().hotkey_registered.load());
  auto spawned = fp.threads.spawned();
  // The scan threads come after the hotkey, so finding the last of them shows that setup went on
  // past the failed registration.
  EXPECT_EQ(spawned.back(), "scan-tekken");
}

// Unlike a taken hotkey, a missing game window is fatal to setup, and the platform's error text is
// returned as it stands.
TEST_F(Lifecycle, WindowCreationFailureFailsSetup) {
  fp.log.fail("windows:create sf6", "no display");
  auto s = setup_app(app, kCtrlShiftK);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "no display");
}

// A scan thread that cannot start ends the whole process with 101 instead of returning an error
// from setup_app, hence the wrapper around the call.
TEST_F(Lifecycle, ScanThreadThatCannotStartStopsTheProcess) {
  fp.log.fail("thread:scan-sf6", "EAGAIN");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_code_of([&] { (void)setup_app(app, kCtrlShiftK); }), 101);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("failed to spawn thread"));
}

TEST_F(Lifecycle, ClosingAGameWindowEndsOrHidesByResidency) {
  make_game_windows();
  main().state.visible = true;
  // Without residency, closing a game window ends the program with 0. The state file must already
  // be on disk by then, since nothing runs after a real exit.
  EXPECT_EQ(exit_code_of([&] { fp.windows.fire("main", {WindowEventKind::CloseRequested}); }), 0);
  EXPECT_TRUE(std::filesystem::exists(app_data() / ".window-state.json"));

  app.shell().residency_on = true;
  EXPECT_EQ(exit_code_of([&] {
              // With residency on, the handler answers false, which refuses the close: the window
              // is hidden but still exists, ready to be shown again.
              EXPECT_FALSE(fp.windows.fire("main", {WindowEventKind::CloseRequested}));
            }),
            -1);
  EXPECT_FALSE(main().state.visible);
  EXPECT_NE(fp.windows.find("main"), nullptr);
}

TEST_F(Lifecycle, ClosingASideWindowSavesStateAndCloses) {
  make_game_windows();
  make_window("clip-youtube", "https://example.com/");
  fp.windows.set_event_handler(
      [this](Window& w, const WindowEvent& e) { return on_window_event(app, w, e); });
  EXPECT_EQ(exit_code_of([&] {
              // True lets the close go through, and no exit follows because this is not a game
              // window. Its geometry is saved while it still exists, which is why its label is in
              // the file although the window is gone.
              EXPECT_TRUE(fp.windows.fire("clip-youtube", {WindowEventKind::CloseRequested}));
            }),
            -1);
  auto state = read(app_data() / ".window-state.json");
  EXPECT_THAT(state, HasSubstr("clip-youtube"));
  EXPECT_EQ(fp.windows.find("clip-youtube"), nullptr);
}

// The hidden window copies the visible one's rectangle only while the visible one is neither
// maximised nor minimised. A partner that is itself visible keeps its own place. If the partner's
// geometry cannot be read, it cannot be known to match, so the copy is made anyway.
TEST_F(Lifecycle, HiddenPartnerFollowsTheVisibleWindow) {
  struct Case {
    const char* name;
    bool max, min, partner_visible, partner_unreadable;
    bool follows;
  } cases[] = {
      {"normal", false, false, false, false, true},
      {"maximised", true, false, false, false, false},
      {"minimised", false, true, false, false, false},
      {"both visible", false, false, true, false, false},
      {"partner geometry unreadable", false, false, false, true, true},
  };
  for (const auto& c : cases) {
    // Either event must bring over both position and size, so a plain move is also expected to
    // carry the 1111x777.
    for (auto kind : {WindowEventKind::Moved, WindowEventKind::Resized}) {
      fake::FakePlatform p2;
      App a2(p2.platform);
      for (const char* l : {"main", "sf6"}) {
        WindowSpec s;
        s.label = l;
        (void)p2.windows.create(s);
      }
      p2.windows.set_event_handler(
          [&](Window& w, const WindowEvent& e) { return on_window_event(a2, w, e); });
      auto& m = *p2.windows.fake("main");
      auto& s = *p2.windows.fake("sf6");
      m.state.visible = true;
      m.state.maximized = c.max;
      m.state.minimized = c.min;
      m.state.pos = {300, 200};
      m.state.size = {1111, 777};
      s.state.visible = c.partner_visible;
      if (c.partner_unreadable) {
        p2.log.fail("sf6:outer_position");
        p2.log.fail("sf6:inner_size");
      }
      p2.windows.fire("main", {kind});
      // Both parts must match to count as following, and the result is compared with the row's
      // flag, so one line covers the rows that must copy and those that must not.
      EXPECT_EQ(s.state.pos == (Point{300, 200}) && s.state.size == (Size{1111, 777}), c.follows)
          << c.name;
    }
  }
}

// With position and size already equal to main's, the move event must lead to no logged operation
// on sf6.
TEST_F(Lifecycle, PartnerAlreadyInPlaceIsNotTouched) {
  make_game_windows();
  main().state.visible = true;
  sf6().state.pos = main().state.pos;
  sf6().state.size = main().state.size;
  on_window_event(app, main(), {WindowEventKind::Moved});
  EXPECT_TRUE(fp.log.ops_of("sf6:").empty());
}

TEST_F(Lifecycle, HotkeyStartsOneTaskPerPress) {
  ASSERT_TRUE(register_scan_hotkey(app, kCtrlShiftK));
  fp.hotkeys.press(kCtrlShiftK);
  // The release between the presses must not count: three calls on the fake keyboard give two
  // tasks.
  fp.hotkeys.release(kCtrlShiftK);
  fp.hotkeys.press(kCtrlShiftK);
  auto spawned = fp.threads.spawned();
  EXPECT_EQ(std::count(spawned.begin(), spawned.end(), "task"), 2);
}

TEST_F(Lifecycle, SecondLaunchShowsUnlessAutostart) {
  make_game_windows();
  // A second launch by autostart is ignored, so logging on does not raise a program that is
  // already running. A launch without the argument brings up main, this time with unminimize,
  // since the window may have been minimised since the start.
  on_second_instance(app, {"/usr/bin/toravel", "--autostart"}, "/");
  EXPECT_TRUE(fp.log.ops().empty());
  on_second_instance(app, {"/usr/bin/toravel"}, "/");
  EXPECT_THAT(fp.log.ops(), ElementsAre("main:show", "main:unminimize", "main:focus"));
}

TEST_F(Lifecycle, SetOcrHotkeyParsesUnregistersAndRegisters) {
  // rfind with start position 0 is a starts-with test; only the fixed prefix is checked, not the
  // parser's detail after it.
  EXPECT_EQ(set_ocr_hotkey(app, "Control+Shift+").error().rfind("無効なキー指定: ", 0), 0u);
  // The spaces around the text are cut before parsing, and the registered key is plain Alt+F5.
  ASSERT_TRUE(set_ocr_hotkey(app, "  Alt+F5 "));
  EXPECT_TRUE(app.shell().hotkey_registered.load());
  EXPECT_EQ(fp.hotkeys.registered(), (std::vector<Accelerator>{{false, true, false, false, "F5"}}));
  // The new key is taken: the error comes back and the working key is registered again.
  fp.log.fail("hotkey:register", "taken", 1);
  auto s = set_ocr_hotkey(app, "Control+K");
  EXPECT_EQ(s.error(), "ショートカット登録に失敗: taken");
  EXPECT_TRUE(app.shell().hotkey_registered.load());
  EXPECT_EQ(fp.hotkeys.registered(), (std::vector<Accelerator>{{false, true, false, false, "F5"}}));
  // Neither can be registered: nothing is, and the flag says so.
  fp.log.fail("hotkey:register", "taken");
  EXPECT_EQ(set_ocr_hotkey(app, "Control+K").error(), "ショートカット登録に失敗: taken");
  EXPECT_FALSE(app.shell().hotkey_registered.load());
  EXPECT_TRUE(fp.hotkeys.registered().empty());
}

TEST(Accelerators, ParseTable) {
  // Modifiers are read in either case and as "ctrl" or "Control", and printed in one canonical
  // form. A lone key is accepted. Function keys work at F12 but not at F13, and a named key such
  // as Space or an unknown modifier such as Hyper is refused.
  struct Case {
    const char* text;
    bool ok;
    const char* canonical;
  } cases[] = {{"Control+Shift+K", true, "Control+Shift+K"}, {"ctrl+shift+k", true, "Control+Shift+K"},
               {"Alt+F12", true, "Alt+F12"},                 {"Super+1", true, "Super+1"},
               {"K", true, "K"},                             {"Control+F13", false, ""},
               {"Control+Space", false, ""},                 {"Hyper+K", false, ""},
               {"", false, ""},                              {"Control++", false, ""}};
  for (const auto& c : cases) {
    auto r = parse_accelerator(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    // The result may be dereferenced only when parsing succeeded, so rows that expect failure stop
    // at the check above.
    if (r && c.ok) {
      EXPECT_EQ(to_string(*r), c.canonical);
    }
  }
}

// ---- coexistence of the packaged and the normal build at log-on

TEST(Coexistence, ProgramPathRules) {
  // Replaces the disk: a path counts as existing unless it contains "missing".
  auto exists = [](const std::string& p) { return p.find("missing") == std::string::npos; };
  // A program is returned only for an enabled entry whose command ends in --autostart, spaces
  // after it allowed, and whose path has a folder and exists. Paths under WindowsApps are left out
  // whatever their case or slashes. A matching pair of quotes is removed, and the letters of the
  // path are kept as written.
  struct Case {
    const char* command;
    bool enabled;
    std::optional<std::string> program;
  } cases[] = {
      {R"("C:\Program Files\TORAVEL\app.exe" --autostart)", true, R"(C:\Program Files\TORAVEL\app.exe)"},
      {R"("C:\Program Files\TORAVEL\app.exe" --autostart)", false, std::nullopt},
      {"app.exe --autostart", true, std::nullopt},
      {R"(C:\Users\x\AppData\Local\WindowsApps\app.exe --autostart)", true, std::nullopt},
      {R"(C:/Program Files/windowsAPPS/app.exe --autostart)", true, std::nullopt},
      {"--autostart", true, std::nullopt},
      {"    --autostart", true, std::nullopt},
      {R"("C:\TORAVEL\app.exe --autostart)", true, std::nullopt},  // quote stays: no file
      {R"(C:\TORAVEL\APP.EXE --autostart  )", true, R"(C:\TORAVEL\APP.EXE)"},
      {R"(C:\missing\app.exe --autostart)", true, std::nullopt},
      {R"("" --autostart)", true, std::nullopt},
      {R"(C:\TORAVEL\app.exe)", true, std::nullopt},
  };
  for (const auto& c : cases) {
    // Also refuses a path that still holds a quote, as a real disk would for the row with an
    // opening quote only, where there is no pair to strip.
    auto quoted_exists = [&](const std::string& p) { return exists(p) && p.find('"') == std::string::npos; };
    EXPECT_EQ(coexistence_program(LogonEntry{c.command, c.enabled}, quoted_exists), c.program)
        << c.command;
  }
  EXPECT_EQ(coexistence_program(std::nullopt, exists), std::nullopt);
}

// Sets up all that the wait depends on: a packaged build, started by autostart, with an enabled
// log-on entry that points to an existing program. Tests take one condition away or change the
// lock to reach the other outcomes.
struct CoexistenceLoop : ShellFixture {
  void SetUp() override {
    fp.packaged.packaged = true;
    fp.env.args_.push_back("--autostart");
    // A real file, so the existence check passes.
    exe = fp.folders.root / "TORAVEL" / "app.exe";
    (void)ensure_dir(exe.parent_path());
    (void)write_file_atomic(exe, "");
    fp.logon.entry = LogonEntry{"\"" + exe.string() + "\" --autostart", true};
  }
  std::filesystem::path exe;
};

TEST_F(CoexistenceLoop, NormalBuildRunningEndsAtTheFirstProbe) {
  // A held lock of this name stands for the running normal build; run acquires its instance under
  // the same name.
  fp.locks.held.insert("com.toravel.app-sim");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_code_of([&] { run_coexistence_check(app); }), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[toravel] 動いているTORAVELを確認したので終わります（通常版の自動起動: " + exe.string() + "）\n");
  EXPECT_EQ(fp.locks.probes, 1);
}

TEST_F(CoexistenceLoop, NormalBuildThatNeverComesLeavesAfterSixtySeconds) {
  ::testing::internal::CaptureStderr();
  // -1 means that the check returned and the packaged build stays, the opposite of the exit with 0
  // above.
  EXPECT_EQ(exit_code_of([&] { run_coexistence_check(app); }), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[toravel] 60秒待っても動いているTORAVELが無いのでストア版が残ります\n");
  // Probing every half second for 60 seconds makes 120 probes. The range leaves room for one more
  // at the very end.
  EXPECT_LE(fp.locks.probes, 121);
  EXPECT_GE(fp.locks.probes, 120);
}

TEST_F(CoexistenceLoop, NormalBuildTurningUpLateIsSeen) {
  // The hook runs ahead of each probe with its number, so the lock appears just in time for the
  // seventh. Six waits of 500 ms come before that, which is the 3000 checked below.
  fp.locks.before_probe = [&](int n) {
    if (n == 7) fp.locks.held.insert("com.toravel.app-sim");
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(exit_code_of([&] { run_coexistence_check(app); }), 0);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(fp.clock.slept_total(), 3000);
}

// The first half is autostarted but not packaged, the second packaged but not autostarted, with
// the same log-on entry. Either gap must skip the wait before the lock is probed at all.
TEST_F(CoexistenceLoop, NoWaitWithoutPackageOrAutostart) {
  fp.packaged.packaged = false;
  run_coexistence_check(app);
  EXPECT_EQ(fp.locks.probes, 0);
  fake::FakePlatform p2;
  p2.packaged.packaged = true;
  p2.logon.entry = fp.logon.entry;
  App a2(p2.platform);
  run_coexistence_check(a2);
  EXPECT_EQ(p2.locks.probes, 0);
}

}  // namespace
}  // namespace toravel::testing

namespace toravel::testing {
namespace {

TEST(Run, AssemblesSchemesHandlersAndWindowsThenRunsTheLoop) {
  fake::FakePlatform fp;
  bool looped = false;
  RunOptions opts;
  // Takes the place of the real loop and returns at once, so run can finish. Both windows must
  // exist by the time it is called.
  opts.event_loop = [&] {
    looped = true;
    EXPECT_NE(fp.windows.find("main"), nullptr);
    EXPECT_NE(fp.windows.find("sf6"), nullptr);
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(fp.platform, opts), 0);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(looped);
  EXPECT_TRUE(fp.webviews.secure_schemes["sf6"]);
  EXPECT_TRUE(fp.webviews.secure_schemes["toravel"]);
  EXPECT_TRUE(fp.windows.has_icon);
  auto ops = fp.log.ops();
  // Here a missing operation yields the log's length, not -1, so it fails a comparison where it
  // stands on the left.
  auto pos = [&](const std::string& op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
  EXPECT_LT(pos("instance:acquire com.toravel.app-sim"), pos("webviews:scheme sf6 secure"));
  // 8388608 is 8 * 1024 * 1024, the 8 MiB named in the error when this thread cannot start.
  EXPECT_LT(pos("webviews:scheme sf6 secure"), pos("thread:joined stack=8388608"));
  EXPECT_LT(pos("thread:joined stack=8388608"), pos("windows:create main"));
  // The sf6 scheme serves from out-sf6 beside the executable.
  auto dir = *fp.folders.resources() / "out-sf6";
  (void)ensure_dir(dir);
  (void)write_file_atomic(dir / "index.html", "<sf6>");
  // The page was written after run had returned, so the scheme handler must read the folder at
  // request time. The bare root address is answered with index.html.
  auto r = fp.webviews.request("sf6", "sf6://localhost/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "<sf6>");
  auto missing = fp.webviews.request("toravel", "toravel://localhost/");
  EXPECT_EQ(missing->status, 404);  // an empty page table
}

namespace fs = std::filesystem;

// Writes cut short by a kill leave their temp files; the next start of the one instance drops
// them in every folder state files are written to, and touches nothing else.
class CutShortWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    pid_t pid = ::fork();
    // _exit ends the child without running the test program's exit handlers or flushing its copied
    // buffers. The parent must then wait for it, because an unreaped child would keep its pid in
    // use.
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    dead_ = pid;  // the killed program's pid: no process has it now
    const fs::path config = fp.folders.root / "config/com.toravel.app";
    const fs::path local = fp.folders.root / "data/com.toravel.app";
    const fs::path runtime = *fp.folders.runtime();
    // One leftover for each place that state files are written to: two in the config folder
    // itself, one per window's page store, two in the local data folders and one in the runtime
    // folder. That makes the seven reported in the cleanup message.
    stale_ = {config / temp_of("preRestoreStash.json"), config / temp_of(".window-state.json"),
              config / "pageStore/main" / temp_of("k1.json"), config / "pageStore/sf6" / temp_of("k2.json"),
              local / "toravel-namesamples" / temp_of("1-a-vs-b.png"),
              local / "round-marks/frames" / temp_of("f.jpg"), runtime / temp_of("toravel-scan-debug.json")};
    // Near misses that must survive: a name that merely contains ".tmp-", two finished files
    // beside the leftovers, and one whose last sixteen characters are not all hex digits.
    kept_ = {config / "notes.tmp-draft.txt", config / "pageStore/main" / "k1.json",
             local / "toravel-namesamples" / "1-a-vs-b.png", local / "keep.json.tmp-1-NOTHEX0123456789"};
    for (const auto* list : {&stale_, &kept_})
      for (const auto& f : *list) {
        ASSERT_TRUE(ensure_dir(f.parent_path(), 0700).ok());
        ASSERT_TRUE(write_file_atomic(f, "x").ok());
      }
  }
  // Builds the temp name of a write: target, pid, then sixteen hex digits, so k1.json with pid
  // 4242 becomes k1.json.tmp-4242-0123456789abcdef. The dead pid marks the writer as gone.
  std::string temp_of(const std::string& target) const {
    return target + ".tmp-" + std::to_string(dead_) + "-0123456789abcdef";
  }
  // Keeps the order of the input, so comparing the result with the full list proves that no file
  // is missing.
  std::vector<fs::path> present(const std::vector<fs::path>& files) const {
    std::vector<fs::path> out;
    for (const auto& f : files)
      if (fs::exists(f)) out.push_back(f);
    return out;
  }
  fake::FakePlatform fp;
  pid_t dead_ = 0;
  std::vector<fs::path> stale_, kept_;
};

TEST_F(CutShortWrites, TheOneInstanceDropsThemAtStartBeforeItsWritersRun) {
  RunOptions opts;
  std::vector<fs::path> at_loop;
  // Looks at the files while the loop runs, which shows that they went during the start and not on
  // the way out.
  opts.event_loop = [&] { at_loop = present(stale_); };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(fp.platform, opts), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("7 個削除"));
  EXPECT_THAT(at_loop, ::testing::IsEmpty());
  EXPECT_EQ(present(kept_), kept_);
  // The writers ran after it: the window state written at start is there, whole.
  EXPECT_TRUE(read_file(fp.folders.root / "config/com.toravel.app/.window-state.json").ok());
}

TEST_F(CutShortWrites, LeftAloneWhenAnotherInstanceMayBeWriting) {
  {
    // Another instance has the role and may be in the middle of a write, so this start must end
    // without removing a single temp file.
    fp.instance.role = InstanceRole::HandedOver;
    EXPECT_EQ(run(fp.platform, RunOptions{}), 0);
    EXPECT_EQ(present(stale_), stale_);
  }
  fp.instance.role = InstanceRole::Primary;
  // The start goes on when the lock cannot be checked, but without proof of being alone it skips
  // the general cleanup. Hence the page store folders are filtered out before the comparison.
  fp.log.fail("instance:acquire", "lock folder unreadable");  // the one instance is not known
  ::testing::internal::CaptureStderr();
  (void)run(fp.platform, RunOptions{});
  (void)::testing::internal::GetCapturedStderr();
  // (The page store's load still clears its own folders, as it always has.)
  std::vector<fs::path> outside_store;
  for (const auto& f : stale_)
    if (f.string().find("/pageStore/") == std::string::npos) outside_store.push_back(f);
  EXPECT_EQ(present(outside_store), outside_store);
  EXPECT_EQ(present(kept_), kept_);
}

TEST(Run, SecondInstanceHandsOverAndEndsWithZero) {
  fake::FakePlatform fp;
  fp.instance.role = InstanceRole::HandedOver;
  EXPECT_EQ(run(fp.platform, RunOptions{}), 0);
  // The handover happens before setup, so the second process never creates a window.
  EXPECT_TRUE(fp.windows.labels().empty());
}

TEST(Run, ContextThreadThatCannotStartEndsWith101) {
  fake::FakePlatform fp;
  // Setup comes after this thread in the start order, so its failure ends run with 101 before a
  // window exists. run returns the code here, whereas a failed scan thread exits from inside
  // setup_app.
  fp.log.fail("thread:joined", "EAGAIN");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(fp.platform, RunOptions{}), 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[toravel] unable to create thread with 8MiB stack\n");
  EXPECT_TRUE(fp.windows.labels().empty());
}

}  // namespace
}  // namespace toravel::testing
