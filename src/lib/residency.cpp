/*
 * Runs the tray icon and decides whether the program stays resident. residency_on is the live
 * state that the icon's visibility follows, while residency.flag keeps the user's choice between
 * runs. create_tray_with_retry is the start-up entry: it starts the delayed checks, listens for
 * the tray host coming and going, sets the live state and then makes the icon. Later changes come
 * through set_residency, which updates state, flag, autostart and icon together, or through
 * tray_host_changed, which leaves the flag alone.
 */
#include "lib/residency.h"

#include <system_error>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/log.h"
#include "lib/app_config.h"
#include "lib/game_mode.h"
#include "lib/window_state.h"

namespace toravel {

// tray_menu_handler compares these ids as strings, so change both together. Only exactly "en"
// gives English; other values, "en-US" included, give Japanese.
std::vector<TrayMenuItem> build_tray_menu(const std::string& lang) {
  const bool en = lang == "en";
  return {
      TrayMenuItem{"tray-show", en ? "Show TORAVEL" : "TORAVEL を表示", false},
      TrayMenuItem{"", "", true},
      TrayMenuItem{"tray-quit", en ? "Quit" : "終了", false},
  };
}

Status create_tray_icon(App& app) {
  const auto& icon = default_window_icon_rgba();
  if (icon.empty()) return err("no default window icon");
  TraySpec spec;
  spec.id = kTrayId;
  spec.icon_w = spec.icon_h = kDefaultIconSize;
  spec.icon_rgba = icon;
  spec.tooltip = "TORAVEL";
  // No page has reported its language yet at this point; set_residency replaces the menu when it
  // turns residency on.
  spec.menu = build_tray_menu("ja");
  spec.menu_on_left_click = false;
  // Both callbacks hold a reference to app, so app must outlive the icon.
  spec.on_menu = [&app](const std::string& id) { tray_menu_handler(app, id); };
  spec.on_event = [&app](const TrayEvent& e) { tray_click_handler(app, e); };
  auto tray = app.platform().tray.create(spec);
  if (!tray) return err(tray.error());
  return (*tray)->set_visible(app.shell().residency_on.load());
}

namespace {
// Without residency a hidden game window would leave the program running unseen: show it again
// (not after a start at log-on, which opens no window by itself).
void show_hidden_game_window(App& app) {
  if (app.has_autostart_arg()) return;
  if (std::shared_ptr<Window> w = app.platform().windows.find(game_mode_label(app.shell().game_mode.load()))) {
    auto visible = w->is_visible();
    // An unknown visibility is left alone; only a window known to be hidden is shown.
    if (visible && !*visible) {
      (void)w->show();
      (void)w->focus();
    }
  }
}

bool residency_flag_set(App& app) {
  auto flag = residency_flag_path(app);
  std::error_code ec;
  // Without an app data folder there is no flag path, which counts as residency not chosen.
  return flag && std::filesystem::exists(*flag, ec);
}

// Residency holds only while someone shows the icon, so closing a window never leaves the program
// running where nobody can reach it. A host that goes away takes residency with it and brings it
// back when it returns (the user's choice, the flag, stays). A host that arrives first after the
// start only makes residency available: the pages' switch decides, as set_residency is refused
// until then.
void tray_host_changed(App& app, bool present) {
  ShellState& shell = app.shell();
  bool lost = false;
  if (!present) {
    // exchange returns the old value, so lost is true only on the change from on to off. A
    // repeated "host gone" neither shows the window again nor touches the waiting mark.
    lost = shell.residency_on.exchange(false);
    if (lost) shell.residency_awaits_tray_host.exchange(true);
  } else if (shell.residency_awaits_tray_host.exchange(false) && residency_flag_set(app)) {
    // Reached only if residency was lost with the host and the flag still exists. Both are needed,
    // so residency is not switched on for a user who has not chosen it.
    shell.residency_on.exchange(true);
  }
  const bool on = shell.residency_on.load();
  log_line(fmt::format("トレイの表示先={} 常駐={}", present, on));
  if (TrayIcon* icon = app.platform().tray.find(kTrayId)) (void)icon->set_visible(on);
  if (lost) show_hidden_game_window(app);
}
}  // namespace

void create_tray_with_retry(App& app) {
  (void)app.platform().threads.spawn_detached("startup-checks", [&app] { startup_checks(app); });
  app.platform().tray.on_host_change([&app](bool present) { tray_host_changed(app, present); });
  // Must come before create_tray_icon, which reads residency_on to decide whether the new icon is
  // visible.
  app.shell().residency_on.exchange(residency_flag_set(app) && app.platform().tray.host_present());
  log_line(fmt::format("常駐={} 自動起動={}", app.shell().residency_on.load(),
                       app.has_autostart_arg()));
  auto made = create_tray_icon(app);
  if (made) return;
  log_line(fmt::format("トレイの作成に失敗（再試行します）: {}", made.error()));
  (void)app.platform().threads.spawn_detached("tray-retry", [&app] { retry_tray_creation(app); });
}

void tray_menu_handler(App& app, const std::string& item_id) {
  if (item_id == "tray-show") show_current_game_window(app);
  else if (item_id == "tray-quit") {
    // Quitting from the tray keeps the windows' places as closing a window does.
    save_window_state(app);
    app.platform().process.exit(0);
  }
}

void tray_click_handler(App& app, const TrayEvent& event) {
  if (event.kind == TrayEvent::Kind::Click && event.button == TrayButton::Left &&
      event.state == TrayButtonState::Up)
    show_current_game_window(app);
}

// Looks for the icon again on the UI thread, because an earlier posted attempt may have made it
// after retry_tray_creation last looked. Without this a second icon could be created under the
// same id.
void recreate_tray(App& app) {
  if (app.platform().tray.find(kTrayId)) return;
  auto made = create_tray_icon(app);
  if (!made) log_line(fmt::format("トレイの再作成に失敗: {}", made.error()));
}

// Makes up to five attempts, about 3, 6, 9, 12 and 15 seconds after it starts. The waiting is done
// on this thread and the creation is posted to the UI thread; the loop ends early once an icon
// exists.
void retry_tray_creation(App& app) {
  for (int i = 0; i < 5; ++i) {
    app.platform().clock.sleep_ms(3000);
    if (app.platform().tray.find(kTrayId)) return;
    (void)app.platform().ui.post([&app] { recreate_tray(app); });
  }
}

// Sleeps, so it must not run on the UI thread. The window check comes after 8 seconds and the
// autostart check after 20 seconds in all.
void startup_checks(App& app) {
  app.platform().clock.sleep_ms(8000);
  if (!app.has_autostart_arg()) show_game_window_once(app);
  app.platform().clock.sleep_ms(12000);
  check_autostart_residency(app);
}

// Handles a start at log-on that finds residency off: the program would run with neither a visible
// icon nor, perhaps, a window. It removes the autostart entry, then exits unless the current game
// window is visible.
void check_autostart_residency(App& app) {
  if (!app.has_autostart_arg() || app.shell().residency_on.load()) return;
  (void)set_autostart(app, false);
  std::shared_ptr<Window> w = app.platform().windows.find(game_mode_label(app.shell().game_mode.load()));
  std::optional<bool> visible;
  if (w) {
    visible = w->is_visible();
    if (!visible) return;  // could not tell: leave it running
  }
  if (!w || !*visible) {
    log_line("自動起動と常駐設定がズレていたため、自動起動を解除して終了します");
    app.platform().process.exit(0);
  }
}

std::optional<std::filesystem::path> residency_flag_path(App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "residency.flag";
}

// The file's existence is what counts: residency_flag_set does not read the "1". A failed write is
// only logged, so residency then holds for this run but is not found at the next start.
void write_residency_flag(App& app, bool on) {
  auto path = residency_flag_path(app);
  if (!path) return;
  if (on) {
    auto s = write_file_atomic(*path, "1", 0600);
    if (!s) log_line(fmt::format("residency.flag を書けませんでした: {}", s.error()));
  } else {
    std::error_code ec;
    std::filesystem::remove(*path, ec);
  }
}

namespace {
bool is_enabled_state(StartupTaskState s) {
  return s == StartupTaskState::Enabled || s == StartupTaskState::EnabledByPolicy;
}
}  // namespace

// Returns whether the requested state was reached, not whether a call was made. Unpackaged builds
// use the log-on entry, packaged ones the startup task.
bool set_autostart(App& app, bool enable) {
  auto& packaged = app.platform().packaged;
  if (!packaged.is_packaged()) {
    auto& logon = app.platform().logon;
    return enable ? logon.enable({"--autostart"}).ok() : logon.disable().ok();
  }
  auto state = packaged.state();
  if (!state) return false;
  if (enable) {
    // A request is made only from plain Disabled. When the user or a policy has disabled the task,
    // the result is false without asking.
    if (*state == StartupTaskState::Disabled) {
      auto now = packaged.request_enable();
      return now && is_enabled_state(*now);
    }
    return is_enabled_state(*state);
  }
  if (*state == StartupTaskState::Enabled && !packaged.disable()) return false;
  // The state is read again instead of trusting the call. A task enabled by policy is not touched
  // above, so turning it off ends here with false.
  auto again = packaged.state();
  return again && !is_enabled_state(*again);
}

// The value in the result says whether autostart followed the switch; false there still means
// residency itself was changed. An error means it was not turned on.
Result<bool> set_residency(App& app, bool enabled, const std::string& lang) {
  TrayIcon* icon = app.platform().tray.find(kTrayId);
  // Only turning on needs an icon and a host. Turning off must work without them, or the user
  // could not undo the choice.
  if (enabled && (!icon || !app.platform().tray.host_present())) return err("tray unavailable");
  // Drops a pending wait, so a host that returns later does not override the choice made here.
  app.shell().residency_awaits_tray_host.exchange(false);
  app.shell().residency_on.exchange(enabled);
  write_residency_flag(app, enabled);
  const bool applied = set_autostart(app, enabled);
  if (icon) {
    if (enabled) (void)icon->set_menu(build_tray_menu(lang));
    auto vis = icon->set_visible(enabled);
    if (!vis && enabled) {
      // An icon that cannot be shown would leave the program resident but out of reach, so state,
      // flag and autostart are all taken back.
      app.shell().residency_on.exchange(false);
      write_residency_flag(app, false);
      (void)set_autostart(app, false);
      return err("tray unavailable");
    }
  }
  if (!enabled) show_hidden_game_window(app);
  return applied;
}

// The page does not see the difference between enabled by the user and by policy; values not
// listed read as "disabled".
const char* startup_task_state_text(StartupTaskState state) {
  switch (state) {
    case StartupTaskState::Disabled: return "disabled";
    case StartupTaskState::DisabledByUser: return "disabledByUser";
    case StartupTaskState::Enabled: return "enabled";
    case StartupTaskState::DisabledByPolicy: return "disabledByPolicy";
    case StartupTaskState::EnabledByPolicy: return "enabled";
    default: return "disabled";
  }
}

std::optional<std::string> get_packaged_autostart_state(App& app) {
  auto state = app.platform().packaged.state();
  if (!state) return std::nullopt;
  return std::string(startup_task_state_text(*state));
}

Status open_startup_settings(App& app) { return app.platform().launcher.open_startup_settings(); }

}  // namespace toravel
