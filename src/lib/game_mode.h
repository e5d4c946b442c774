#pragma once
// The game mode and the game windows: which window is shown, its file, its event.
#include <filesystem>
#include <optional>
#include <string>

#include "common/json_text.h"
#include "lib/app.h"

namespace toravel {

// {"oneApp":true,"current":"sf6"|"tekken8"} with the keys in this order, as JSON text.
std::string game_mode_reply_text(std::uint64_t game_mode);
// The same as a JSON value (nlohmann sorts keys, so use the text form where order is seen).
Json game_mode_reply(std::uint64_t game_mode);
inline const char* game_mode_text(std::uint64_t game_mode) {
  return game_mode == 1 ? "sf6" : "tekken8";
}
inline const char* game_mode_label(std::uint64_t game_mode) {
  return game_mode == 1 ? "sf6" : "main";
}

// The mode read at start: 1 when the file's trimmed text is exactly "sf6", else 0.
std::uint64_t parse_game_mode_file(const std::string& text);

std::optional<std::filesystem::path> game_mode_path(App& app);
// Reads game-mode.txt into ShellState.game_mode (setup step).
void load_game_mode(App& app);

void show_game_window(App& app, bool target_sf6, bool focus);
// Reply and effect of set_game_mode / open_other_game: the reply as JSON text.
std::string switch_game_mode(App& app, const std::string& mode_text);
void auto_switch_game(App& app, const std::string& game_text);
void show_current_game_window(App& app);
void show_game_window_once(App& app);

// Bodies of the game-mode commands (the reply as JSON text).
std::string cmd_get_game_mode(App& app);
std::string cmd_set_game_mode(App& app, const std::string& mode);
void cmd_open_other_game(App& app, const std::string& window_label);  // replies null
void cmd_notify_ui_ready(App& app);                                   // replies null

}  // namespace toravel
