/*
 * Keeps the game mode, 1 for "sf6" and 0 otherwise, in shell state and in a text file, and shows
 * the window that belongs to it. show_game_window does the switch: it stores the mode, writes the
 * file, shows the target and hides the other window. Command switches always pass through it;
 * automatic ones do so when a game window is visible or residency is on, and otherwise just record
 * the mode. Both then emit "game-mode" to all windows.
 */
#include "lib/game_mode.h"

#include "common/atomic_file.h"

namespace toravel {

namespace {
std::string trim_ascii(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}
const char* other_label(bool target_sf6) { return target_sf6 ? kMainLabel : kSf6Label; }
const char* target_label(bool target_sf6) { return target_sf6 ? kSf6Label : kMainLabel; }

// Best effort: with no path or a failed write the mode still holds in memory for this run.
void write_mode_file(App& app, std::uint64_t mode) {
  if (auto path = game_mode_path(app)) (void)write_file_atomic(*path, game_mode_text(mode));
}
}  // namespace

std::string game_mode_reply_text(std::uint64_t game_mode) {
  return std::string(R"({"oneApp":true,"current":")") + game_mode_text(game_mode) + "\"}";
}

Json game_mode_reply(std::uint64_t game_mode) {
  return Json{{"oneApp", true}, {"current", game_mode_text(game_mode)}};
}

std::uint64_t parse_game_mode_file(const std::string& text) {
  return trim_ascii(text) == "sf6" ? 1 : 0;
}

std::optional<std::filesystem::path> game_mode_path(App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "game-mode.txt";
}

// With no path or a failed read the mode is 0, which is tekken8.
void load_game_mode(App& app) {
  std::uint64_t mode = 0;
  if (auto path = game_mode_path(app))
    if (auto text = read_file(*path, 4096)) mode = parse_game_mode_file(*text);
  app.shell().game_mode.exchange(mode);
}

// Mode and file are updated before the windows, so they change even when a window call fails.
void show_game_window(App& app, bool target_sf6, bool focus) {
  auto& windows = app.platform().windows;
  const std::uint64_t mode = target_sf6 ? 1 : 0;
  app.shell().game_mode.exchange(mode);
  write_mode_file(app, mode);

  std::shared_ptr<Window> other = windows.find(other_label(target_sf6));
  const bool other_visible = other && other->is_visible().value_or(false);
  bool other_maximized = false;
  if (other_visible) {
    std::shared_ptr<Window> again = windows.find(other_label(target_sf6));
    other_maximized = again && again->is_maximized().value_or(false);
  }

  if (std::shared_ptr<Window> target = windows.find(target_label(target_sf6))) {
    // The target takes on the look of the window it replaces: if that one is visible and not
    // maximized, a maximized target is restored first.
    if (other_visible && !other_maximized && target->is_maximized().value_or(false))
      (void)target->unmaximize();
    if (focus) {
      (void)target->show();
      (void)target->unminimize();
      if (other_maximized) (void)target->maximize();
      (void)target->focus();
    } else {
      // Without focus, a maximized window is matched by copying its position and size; maximize is
      // called on the focus path alone.
      if (other_maximized) {
        auto pos = other->outer_position();
        auto size = other->inner_size();
        if (pos && size) {
          (void)target->set_position(*pos);
          (void)target->set_size(*size);
        }
      }
      (void)target->show_no_activate();
      (void)target->show();
    }
  }
  // Hidden last, after its replacement was asked to show.
  if (other) (void)other->hide();
}

// Trimmed text other than "sf6" means tekken8, so " sf6\n" selects sf6 and "SF6" does not.
std::string switch_game_mode(App& app, const std::string& mode_text) {
  show_game_window(app, trim_ascii(mode_text) == "sf6", true);
  std::string reply = game_mode_reply_text(app.shell().game_mode.load());
  (void)app.emit(kAllWindows, "game-mode", reply);
  return reply;
}

void auto_switch_game(App& app, const std::string& game_text) {
  const bool target_sf6 = game_text == "sf6";
  const std::uint64_t target_mode = target_sf6 ? 1 : 0;
  const bool resident = app.shell().residency_on.load();
  auto& windows = app.platform().windows;

  auto visible = [&](const char* label) {
    std::shared_ptr<Window> w = windows.find(label);
    return w && w->is_visible().value_or(false);
  };
  if (visible(kMainLabel) || visible(kSf6Label)) {
    // A game already on screen in the right mode causes no window calls, no file write and no
    // event.
    if (app.shell().game_mode.load() == target_mode) return;
    show_game_window(app, target_sf6, false);
  } else if (resident) {
    show_game_window(app, target_sf6, false);
  } else {
    // Nothing is visible and residency is off, so no window pops up; the next one shown by mode
    // will be the right one.
    app.shell().game_mode.exchange(target_mode);
    write_mode_file(app, target_mode);
  }
  (void)app.emit(kAllWindows, "game-mode", game_mode_reply_text(app.shell().game_mode.load()));
}

void show_current_game_window(App& app) {
  if (std::shared_ptr<Window> w = app.platform().windows.find(game_mode_label(app.shell().game_mode.load()))) {
    (void)w->show();
    (void)w->unminimize();
    (void)w->focus();
  }
}

void show_game_window_once(App& app) {
  // exchange returns the earlier value, so one caller gets past this even if several arrive
  // together.
  if (app.shell().startup_window_shown.exchange(true)) return;
  // The one-app probe keeps both windows hidden.
  if (app.platform().env.has("TORAVEL_ONEAPP_PROBE")) return;
  if (std::shared_ptr<Window> w = app.platform().windows.find(game_mode_label(app.shell().game_mode.load()))) {
    (void)w->show();
    (void)w->focus();
  }
}

std::string cmd_get_game_mode(App& app) { return game_mode_reply_text(app.shell().game_mode.load()); }

std::string cmd_set_game_mode(App& app, const std::string& mode) {
  return switch_game_mode(app, mode);
}

void cmd_open_other_game(App& app, const std::string& window_label) {
  (void)switch_game_mode(app, label_is_sf6(window_label) ? "tekken8" : "sf6");
}

// After an automatic start the page being ready does not bring up a window.
void cmd_notify_ui_ready(App& app) {
  if (!app.has_autostart_arg()) show_game_window_once(app);
}

}  // namespace toravel
