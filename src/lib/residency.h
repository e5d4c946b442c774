#pragma once
// Tray, residency and start at log-on.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "lib/app.h"
#include "platform/tray.h"

namespace toravel {

inline constexpr const char* kTrayId = "toravel-tray";

std::vector<TrayMenuItem> build_tray_menu(const std::string& lang);
Status create_tray_icon(App& app);
void create_tray_with_retry(App& app);
void tray_menu_handler(App& app, const std::string& item_id);
void tray_click_handler(App& app, const TrayEvent& event);
void recreate_tray(App& app);
void retry_tray_creation(App& app);      // thread body
void startup_checks(App& app);           // thread body
void check_autostart_residency(App& app);

std::optional<std::filesystem::path> residency_flag_path(App& app);
void write_residency_flag(App& app, bool on);
bool set_autostart(App& app, bool enable);

// Command bodies. set_residency rejects with "tray unavailable" while there is no icon or no
// tray host to show it.
Result<bool> set_residency(App& app, bool enabled, const std::string& lang);
std::optional<std::string> get_packaged_autostart_state(App& app);
Status open_startup_settings(App& app);

// The packaged startup task's state as the page reads it ("enabled", "disabledByUser", ...).
const char* startup_task_state_text(StartupTaskState state);

}  // namespace toravel
