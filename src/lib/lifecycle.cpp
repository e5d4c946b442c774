/*
 * Starts the application and connects its parts. run waits out a coexisting copy, takes the
 * instance lock, clears leftovers, registers the page schemes and handlers, then calls setup_app
 * and enters the event loop. setup_app creates both game windows, loads the mode, registers the
 * scan key and starts the scan threads. Later work arrives through callbacks for window events,
 * key presses, second starts and navigation. They share one App that is never freed, which is why
 * they may capture it by reference. The stored scan key is changed under hotkey_mutex.
 */
#include "lib/lifecycle.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/log.h"
#include "lib/app_config.h"
#include "lib/game_mode.h"
#include "lib/one_app_probe.h"
#include "lib/page_store.h"
#include "lib/page_bridge.h"
#include "lib/residency.h"
#include "lib/scan/name_jobs.h"
#include "lib/scan/scan_runtime.h"
#include "lib/side_windows.h"
#include "lib/test_hooks.h"
#include "lib/window_state.h"
#include "one_app/sf6_paths.h"
#include "platform/bridge.h"

namespace toravel {

namespace {

std::string trim_ascii(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string trim_end(std::string s) {
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  s.resize(e == std::string::npos ? 0 : e + 1);
  return s;
}

[[noreturn]] void stop(App& app, const std::string& text, int code) {
  log_line(text);
  app.platform().process.exit(code);
  std::abort();  // exit never returns; this keeps the compiler sure of it
}

// Ends the process with code 101 when the thread cannot start, so callers go on knowing that it
// did.
void spawn_or_stop(App& app, const char* name, std::function<void()> body) {
  if (!app.platform().threads.spawn_detached(name, std::move(body)))
    stop(app, "failed to spawn thread", 101);
}

// Test-only read-out hook (the page probe's script file): the end-to-end tests drive and read the
// real pages through it. Without the test hooks, or unset, nothing is added.
void add_page_probe(App& app, std::vector<std::string>& scripts) {
  if (!test_hooks().page_probe_file) return;
  auto probe = test_hooks().page_probe_file(app.platform().env);
  if (!probe || probe->empty()) return;
  std::ifstream in(*probe, std::ios::binary);
  std::ostringstream text;
  if (in.is_open()) text << in.rdbuf();
  if (in.is_open() && !in.bad()) scripts.push_back(text.str());
  else log_line("page probe: cannot read " + *probe);
}

}  // namespace

// spec.label must be set before the call: the bridge scripts and the page store folder are chosen
// by it. Scripts already in spec.init_scripts are replaced, so a caller's own would have to be
// added afterwards.
void add_game_window_rules(App& app, WindowSpec& spec, const std::string& origin) {
  auto bridge = bridge_init_scripts(spec.label, app.bridge_token(), origin);
  spec.init_scripts = {std::move(bridge.page)};
  if (app.platform().packaged.is_packaged()) spec.init_scripts.push_back("window.__TORAVEL_MSIX__=true;");
  spec.init_scripts.push_back("window.__TORAVEL_ONE_APP__=true;");
  // The durable copy of the store, read before the page's first document; without a folder the
  // page keeps its data in WebKit's storage alone, as a browser does.
  if (auto dir = page_store_dir(app.app_data_dir(), spec.label); dir.ok())
    spec.init_scripts.push_back(page_store_script(page_store_load(dir.value())));
  else
    log_line("local store copy: " + dir.error());
  add_page_probe(app, spec.init_scripts);
  spec.page_bridge = true;
  spec.bridge_origin = origin;
  spec.bridge_world_script = std::move(bridge.world);
  // origin is copied into the callback because the parameter may be gone by the time a page
  // navigates.
  spec.on_navigation = [&app, origin](Window&, const std::string& url, bool user_gesture) {
    switch (game_window_navigation(origin, url, user_gesture)) {
      case GameNavigation::Stay: return true;
      // The address goes to the launcher, and false keeps the game window on its page.
      case GameNavigation::Launch: (void)app.platform().launcher.open_url(url); return false;
      case GameNavigation::Refuse: return false;
    }
    return false;
  };
}

// Gets the program's path out of a log-on command, or nullopt if the entry does not fit. For
// "C:\Apps\app.exe" --autostart, with the quotes as shown, the suffix is cut, the space trimmed
// and the quotes removed, leaving C:\Apps\app.exe, which must then exist.
std::optional<std::string> coexistence_program(
    const std::optional<LogonEntry>& entry,
    const std::function<bool(const std::string&)>& file_exists) {
  if (!entry || !entry->enabled) return std::nullopt;
  std::string cmd = trim_ascii(entry->command);
  const std::string suffix = "--autostart";
  // "--autostart" is 11 characters long, so a command of that size or less names no program. The
  // test also keeps the subtraction after it from wrapping below zero.
  if (cmd.size() <= 11 || cmd.compare(cmd.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  std::string program = trim_end(cmd.substr(0, cmd.size() - suffix.size()));
  if (program.empty()) return std::nullopt;
  // A lone quote is both front and back; the size test stops it from being taken for a pair.
  if (program.size() > 1 && program.front() == '"' && program.back() == '"') {
    program = program.substr(1, program.size() - 2);
    if (program.empty()) return std::nullopt;
  }
  // The folded copy serves comparison only, so C:/Apps/APP.EXE matches too, while file_exists and
  // the result use the path as written.
  std::string folded = program;
  for (auto& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  // The leading backslash demands a whole file name: \myapp.exe and a bare app.exe are both turned
  // down.
  const std::string exe = "\\app.exe";
  if (folded.size() < exe.size() || folded.compare(folded.size() - exe.size(), exe.size(), exe) != 0)
    return std::nullopt;
  // Windows keeps packaged apps under WindowsApps, so such an entry does not point to an ordinary
  // installation.
  if (folded.find("\\windowsapps\\") != std::string::npos) return std::nullopt;
  if (!file_exists(program)) return std::nullopt;
  return program;
}

// Applies to a packaged copy started automatically while an ordinary copy is set to start too. It
// blocks for up to a minute, and exits if another instance turns up. run calls it before taking
// the instance lock, since afterwards the check could find this process's own lock.
void run_coexistence_check(App& app) {
  auto& p = app.platform();
  if (!p.packaged.is_packaged() || !app.has_autostart_arg()) return;
  auto program = coexistence_program(p.logon.read_entry(), [](const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
  });
  if (!program) return;
  const auto start = p.clock.steady_ms();
  for (;;) {
    if (p.locks.exists(kInstanceLockName)) {
      log_line(fmt::format("動いているTORAVELを確認したので終わります（通常版の自動起動: {}）", *program));
      p.process.exit(0);
    }
    // The steady clock keeps the limit right when the system time changes. The lock is tested
    // before the time, so it is looked at even if the first pass is late.
    if (p.clock.steady_ms() - start >= 60000) {
      log_line("60秒待っても動いているTORAVELが無いのでストア版が残ります");
      return;
    }
    p.clock.sleep_ms(500);
  }
}

// The caller must hold hotkey_mutex. scan_hotkey is set after success only, so it names a key that
// was really registered.
static Status register_scan_hotkey_locked(App& app, const Accelerator& acc) {
  auto s = app.platform().hotkeys.register_key(
      acc, [&app](const Accelerator& a, HotkeyState st) { on_hotkey(app, a, st); });
  if (s) app.shell().scan_hotkey = acc;
  return s;
}

Status register_scan_hotkey(App& app, const Accelerator& acc) {
  std::lock_guard lock(app.shell().hotkey_mutex);
  return register_scan_hotkey_locked(app, acc);
}

Status set_ocr_hotkey(App& app, const std::string& accelerator_text) {
  // Parsing comes before anything is unregistered, so a mistyped key leaves the current one
  // working.
  auto acc = parse_accelerator(trim_ascii(accelerator_text));
  if (!acc) return err(fmt::format("無効なキー指定: {}", acc.error()));
  std::lock_guard lock(app.shell().hotkey_mutex);
  // Remembered before the reset below, as it is the key to go back to if the new one is refused.
  const auto working = app.shell().scan_hotkey;
  app.platform().hotkeys.unregister_all();
  app.shell().hotkey_registered.exchange(false);
  app.shell().scan_hotkey.reset();
  auto s = register_scan_hotkey_locked(app, *acc);
  if (!s) {
    // A key another program holds must not leave the user without the one that worked.
    if (working && register_scan_hotkey_locked(app, *working)) app.shell().hotkey_registered.exchange(true);
    // The error is about the new key even when the old one was restored; hotkey_registered tells
    // whether a key is active.
    return err(fmt::format("ショートカット登録に失敗: {}", s.error()));
  }
  app.shell().hotkey_registered.exchange(true);
  return {};
}

void on_hotkey(App& app, const Accelerator&, HotkeyState state) {
  // One press also brings a release; acting on both would start two scans.
  if (state != HotkeyState::Pressed) return;
  app.spawn_task([&app] { hotkey_scan_task(app); });
}

// A second start made by the log-on entry leaves the windows alone; a start by hand brings the
// current game's window forward.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string&) {
  for (const auto& a : args)
    if (a == "--autostart") return;
  show_current_game_window(app);
}

void spawn_sf6_scan_thread(App& app) {
  spawn_or_stop(app, "scan-sf6", [&app] { run_sf6_scan_loop(app); });
}

void spawn_tekken_scan_thread(App& app) {
  spawn_or_stop(app, "scan-tekken", [&app] { run_tekken_scan_loop(app); });
}

// For a close request on a game window the answer is false, because hiding the window or ending
// the process is done here. Other windows and events get true.
bool on_window_event(App& app, Window& window, const WindowEvent& event) {
  const std::string& label = window.label();
  const bool game = label == kMainLabel || label == kSf6Label;
  switch (event.kind) {
    case WindowEventKind::CloseRequested:
      // Saved before the branches below, since process.exit does not come back and a hidden window
      // may not be closed again.
      save_window_state(app);
      if (!game) return true;
      if (app.shell().residency_on.load()) {
        (void)window.hide();
        return false;
      }
      app.platform().process.exit(0);
      return false;
    case WindowEventKind::Moved:
    case WindowEventKind::Resized: {
      if (!game) return true;
      // Hidden, minimized and maximized windows have bounds that the partner should not take over.
      if (!window.is_visible().value_or(false) || window.is_minimized().value_or(false) ||
          window.is_maximized().value_or(false))
        return true;
      std::shared_ptr<Window> partner = app.platform().windows.find(label == kMainLabel ? kSf6Label : kMainLabel);
      // The hidden game window follows the visible one, so a switch shows it in the same place. A
      // visible partner keeps its own position.
      if (!partner || partner->is_visible().value_or(false)) return true;
      auto pos = window.outer_position();
      auto size = window.inner_size();
      if (!pos || !size) return true;
      // Values are set only when they differ. Events this causes on the partner end at the
      // visibility test above, because the partner is hidden, so the two windows do not chase each
      // other.
      if (partner->outer_position() != pos) (void)partner->set_position(*pos);
      if (partner->inner_size() != size) (void)partner->set_size(*size);
      return true;
    }
    case WindowEventKind::FocusChanged:
      // Sent to the window's own label, not to all windows.
      if (game) (void)app.emit(label, "plugin:window-focus", event.focused ? "true" : "false");
      return true;
  }
  return true;
}

// Runs once from run, after the schemes and handlers are in place. A missing main configuration or
// a failed window creation ends the start; a refused hotkey is merely logged.
Status setup_app(App& app, const Accelerator& hotkey) {
  auto& p = app.platform();
  const WindowConfig* main_cfg = app_window_config(kMainLabel);
  if (!main_cfg) return err("設定ファイルに main という名前のウィンドウがありません");

  WindowSpec main_spec;
  main_spec.label = kMainLabel;
  // The page "index.html" is the root of our scheme: the pages' router knows "/" only.
  // In the development run the same page from the development page server (app.main_origin()).
  main_spec.url = app.main_origin() + "/" + (main_cfg->page == "index.html" ? "" : main_cfg->page);
  main_spec.title = main_cfg->title;
  main_spec.inner_size = {main_cfg->width, main_cfg->height};
  main_spec.min_inner_size = {main_cfg->min_width, main_cfg->min_height};
  main_spec.visible = main_cfg->visible;
  add_game_window_rules(app, main_spec, app.main_origin());
  auto main_win = p.windows.create(main_spec);
  if (!main_win) return err(main_win.error());
  restore_window_state(app, **main_win);

  WindowSpec sf6_spec;
  sf6_spec.label = kSf6Label;
  sf6_spec.url = std::string(kSf6Origin) + "/";
  sf6_spec.title = "TORAVEL";
  sf6_spec.inner_size = {1280, 860};
  sf6_spec.min_inner_size = {480, 600};
  sf6_spec.visible = false;
  add_game_window_rules(app, sf6_spec, kSf6Origin);
  auto sf6_win = p.windows.create(sf6_spec);
  if (!sf6_win) return err(sf6_win.error());
  restore_window_state(app, **sf6_win);

  std::shared_ptr<Window> mw = p.windows.find(kMainLabel);
  std::shared_ptr<Window> sw = p.windows.find(kSf6Label);
  // This comes after both restores, so main's position and size win over what was restored for the
  // other window. A maximized or minimized main is skipped, as its bounds are not its normal ones.
  if (mw && sw) {
    auto pos = mw->outer_position();
    auto size = mw->inner_size();
    if (pos && size && !mw->is_maximized().value_or(false) && !mw->is_minimized().value_or(false)) {
      (void)sw->set_position(*pos);
      (void)sw->set_size(*size);
    }
  }

  // show_game_window_once picks its window by this mode, so the file is read before the event loop
  // starts.
  load_game_mode(app);

  if (p.env.has("TORAVEL_ONEAPP_PROBE"))
    spawn_or_stop(app, "one-app-probe", [&app] { one_app_probe_install(app); });

  // Whatever the restore brought back, main starts with its frame and out of full screen, and that
  // state is saved at once.
  if (mw) {
    (void)mw->set_fullscreen(false);
    (void)mw->set_decorated(true);
    save_window_state(app);
  }

  // Updater, process and log-on start facilities need no registration on this platform: the
  // log-on entry is written with the single argument "--autostart" by set_autostart.
  create_tray_with_retry(app);

  // A key held by another program is no reason to stop: the scan threads and windows work without
  // it, and set_ocr_hotkey can register another later.
  auto hk = register_scan_hotkey(app, hotkey);
  if (hk) {
    app.shell().hotkey_registered.exchange(true);
  } else {
    log_line(fmt::format("ホットキー登録に失敗（他のアプリが Ctrl+Shift+K を使用中の可能性）: {}",
                         hk.error()));
  }

  if (auto link = p.env.get("TORAVEL_CLIP_PROBE"))
    app.spawn_task([&app, first = *link] { clip_probe_task(app, first, std::cerr); });

  auto dir = app.app_data_dir();
  auto file = [&](int game) -> std::optional<std::filesystem::path> {
    if (!dir) return std::nullopt;
    return *dir / playtime_file_name(game);
  };
  // Each game's play time is loaded before its scan thread starts, so the thread does not run
  // alongside the load. Without a data folder load gets nullopt.
  app.playtime().load(kPlaytimeSf6, file(kPlaytimeSf6), p.clock.unix_ms());
  spawn_sf6_scan_thread(app);
  app.playtime().load(kPlaytimeTekken, file(kPlaytimeTekken), p.clock.unix_ms());
  spawn_tekken_scan_thread(app);
  return {};
}

// Goes through the folders where files are replaced through temporary ones and deletes stale
// leftovers. A new folder written that way has to be added here, or its leftovers stay. Base
// folders that cannot be found are skipped, and the result is the total removed.
std::size_t remove_cut_short_writes(App& app) {
  std::vector<std::filesystem::path> folders;
  if (auto dir = app.app_data_dir()) {
    // The stash, window state, game mode, residency flag, play time, the shared store.
    folders.push_back(*dir);
    for (const char* label : {kMainLabel, kSf6Label}) folders.push_back(*dir / kPageStoreFolder / label);
  }
  if (auto dir = app.local_app_data_dir()) {
    folders.push_back(*dir / kNameSampleFolder);
    folders.push_back(*dir / "round-marks" / "frames");
  }
  if (auto dir = app.temp_dir()) folders.push_back(*dir);  // scan traces, the manual scan's files
  std::size_t removed = 0;
  for (const auto& folder : folders) removed += remove_stale_temp_files(folder);
  if (removed) log_line(fmt::format("途中で終わった書き込みの一時ファイルを {} 個削除しました", removed));
  return removed;
}

// Returns 0 after a normal end or a hand-over to the running instance, 1 when a scheme or the
// setup fails, and 101 when the context thread cannot start or its checks fail.
int run(Platform& platform, const RunOptions& options) {
  // Immortal: detached threads hold on to it until the process ends.
  App& app = *new App(platform, options.dev_server_port);
  auto& p = app.platform();

  run_coexistence_check(app);

  auto role = p.instance.acquire(kInstanceLockName,
                                 [&app](const std::vector<std::string>& args, const std::string& cwd) {
                                   on_second_instance(app, args, cwd);
                                 });
  // A failed lock check is not a hand-over: the start goes on, but without the clean-up below.
  if (role && *role == InstanceRole::HandedOver) return 0;
  if (!role) log_line(fmt::format("多重起動の確認に失敗: {}", role.error()));
  // Only the instance known to be the one: without the lock another may be writing meanwhile.
  if (role) remove_cut_short_writes(app);

  // Looked up again for each request, and nullopt is passed on when there is no resource folder.
  auto sf6_folder = [&app]() -> std::optional<std::filesystem::path> {
    auto dir = app.resource_dir();
    if (!dir) return std::nullopt;
    return *dir / "out-sf6";
  };
  auto s1 = p.webviews.register_scheme(
      kSf6Scheme,
      [sf6_folder](const std::string& uri) {
        auto r = serve_sf6_request(sf6_folder(), uri);
        return SchemeResponse{r.status, r.content_type, r.body};
      },
      true);
  const PageFileTable pages = options.pages;
  auto s2 = p.webviews.register_scheme(
      kMainScheme, [pages](const std::string& uri) { return serve_page_file(pages, uri); }, true);
  // Both schemes have to be registered before setup_app creates the windows that load pages from
  // them.
  if (!s1 || !s2) {
    log_line(fmt::format("アプリの実行中にエラーが発生しました: {}", !s1 ? s1.error() : s2.error()));
    return 1;
  }

  // Ctrl+Shift+K, the key named in setup_app's log line.
  const Accelerator hotkey{true, false, true, false, "K"};
  // Set before any window exists, so events and messages from the first page on find a handler.
  p.windows.set_event_handler(
      [&app](Window& w, const WindowEvent& e) { return on_window_event(app, w, e); });
  p.webviews.set_message_handler(
      [&app](const PageMessage& m, const InvokeReply& r) { handle_page_message(app, m, r); });

  bool context_ok = false;
  // run_joined waits for the body to finish, so context_ok may be captured by reference and read
  // afterwards. 8u << 20 is 8,388,608 bytes, the 8 MiB named in the error.
  auto joined = p.threads.run_joined(
      [&] {
        try {
          const auto& cfg = app_config();
          // RGBA takes four bytes a pixel, so a square icon must hold side times side times 4
          // bytes.
          context_ok = default_window_icon_rgba().size() ==
                       static_cast<std::size_t>(kDefaultIconSize) * kDefaultIconSize * 4;
          // A table with no pages is accepted, but a count above zero needs entries to go with it.
          context_ok = context_ok && !cfg.identifier.empty() &&
                       (pages.count == 0 || pages.entries != nullptr);
        } catch (...) {
          // An exception stays inside the thread and becomes a failed check, reported below with
          // code 101.
          context_ok = false;
        }
      },
      8u << 20);
  if (!joined) {
    log_line("unable to create thread with 8MiB stack");
    return 101;
  }
  if (!context_ok) {
    log_line("生成されたアプリケーションコンテキストの作成に失敗しました");
    return 101;
  }

  // Window work happens on the UI thread, after the context thread is done.
  p.windows.set_default_icon(kDefaultIconSize, kDefaultIconSize, default_window_icon_rgba());

  auto setup = setup_app(app, hotkey);
  if (!setup) {
    log_line(fmt::format("アプリの実行中にエラーが発生しました: {}", setup.error()));
    return 1;
  }
  // With no event loop given, run returns straight after setup, leaving the windows and threads in
  // place.
  if (options.event_loop) options.event_loop();
  return 0;
}

}  // namespace toravel
