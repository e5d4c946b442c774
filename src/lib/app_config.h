#pragma once
// The application context's fixed content: identity, the main window's configuration, build
// and updater settings, the default icon, and which framework operations each window's pages
// may invoke. Everything here is fixed when the program is built.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toravel {

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool visible = false;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file
  std::string windows_install_mode;
};

// One grant: window `label` may invoke a command from pages whose address matches `pages`.
struct PermissionGrant {
  std::string label;
  std::string pages;  // an origin ("toravel://localhost"), or a prefix ending in "*"
};

struct Capability {
  std::string id;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> pages;
  std::vector<std::string> permissions;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::vector<WindowConfig> windows;
  bool content_security_policy = false;  // none is configured
  std::vector<Capability> capabilities;
  int dev_server_port = 0;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  UpdaterConfig updater;
};

const AppConfig& app_config();

// The configured window with this label, or nullptr ("main" is the only one).
const WindowConfig* app_window_config(std::string_view label);

// The built-in default window icon: 16 x 16 pixels, RGBA, row by row (1,024 bytes).
const std::vector<std::uint8_t>& default_window_icon_rgba();
inline constexpr int kDefaultIconSize = 16;

// Every framework operation pages may invoke, as "plugin:<group>|<command>", in table order.
const std::vector<std::string>& permitted_framework_commands();

// The resolved grants of one permitted framework command (the same four for each).
const std::vector<PermissionGrant>& framework_command_grants();

// True for names of framework operations ("plugin:..."); the program's own commands are not.
bool is_framework_command(std::string_view command);

// The permission check: the framework command `command`, invoked by window `label` from a page
// at `page_address` (an origin or a full address), is allowed when one grant matches all three.
// In the development run (`dev_port`, see platform/bridge.h) main's grant covers the
// development page server's exact origin "http://127.0.0.1:<dev_port>" in place of
// toravel://localhost, with the same commands; sf6's grants and the side windows' (none) stay.
bool framework_command_allowed(const std::string& command, const std::string& label,
                               const std::string& page_address,
                               std::optional<int> dev_port = std::nullopt);

// Whether `page_address` lies under a grant's page pattern.
bool page_matches(std::string_view pattern, std::string_view page_address);

}  // namespace toravel
