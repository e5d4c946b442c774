/*
 * Holds the built-in configuration and decides which page may call which framework command. The
 * tables are built on first use and stay unchanged for the rest of the run, so the references and
 * pointers handed out remain valid. A call passes framework_command_allowed() if its command is in
 * the permitted list and one grant fits both the window's label and the page's address, as judged
 * by page_matches().
 */
#include "lib/app_config.h"

#include <algorithm>
#include <set>

#include "lib/app.h"
#include "platform/bridge.h"

namespace toravel {

// Build settings: the update server's host and the key that verifies its packages.
// Override them with -DTORAVEL_UPDATE_HOST=... / -DTORAVEL_UPDATE_PUBKEY=... at build time.
#ifndef TORAVEL_UPDATE_HOST
#define TORAVEL_UPDATE_HOST "updates.toravel.invalid"
#endif
#ifndef TORAVEL_UPDATE_PUBKEY
#define TORAVEL_UPDATE_PUBKEY                                                                    \
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNTA0NEQ2RTRDQUQ3NkNENApSV1RVYk5mSzVOWkVV" \
  "TklmSlN1UE9tTFJDWk1qY2YxVnI5UVhvaU1QdUx5dmR0ajhWRkVRbG5KUwo="
#endif

namespace {

// Two pattern forms, told apart by page_matches(): without a star it is an origin covering itself
// and its paths, with a final star it is a plain prefix.
const char* const kOwnPages = "toravel://localhost";
const char* const kSf6SchemePages = "sf6://*";
const char* const kSf6HttpPages = "http://sf6.localhost/*";

// Shared by both capabilities, so the main and sf6 windows keep the same permissions.
std::vector<std::string> permission_list() {
  return {"core:default",
          "core:window:allow-center",
          "core:window:allow-set-decorations",
          "core:window:allow-set-fullscreen",
          "core:window:allow-set-size",
          "window-state:default",
          "updater:default",
          "process:default"};
}

AppConfig build_config() {
  AppConfig c;
  c.product_name = "TORAVEL";
  c.version = App::version();
  c.identifier = "com.toravel.app";
  c.package_name = c.product_name;
  // The one window in the table; app_window_config("sf6") therefore returns null.
  c.windows.push_back(WindowConfig{"main", "index.html", c.product_name, 1280, 860, 480, 600, false});
  c.content_security_policy = false;
  c.capabilities.push_back(Capability{"default", "Capability for the main window", {"main"},
                                      {kOwnPages}, permission_list()});
  // These page patterns also stand in framework_command_grants(), and that table is the one
  // framework_command_allowed() reads. A pattern added here alone does not open any command to a
  // page.
  c.capabilities.push_back(Capability{"sf6-window",
                                      "ワンアプリ構成のSF6ウィンドウ。権限は default と同じ",
                                      {"sf6"},
                                      {kOwnPages, kSf6SchemePages, kSf6HttpPages},
                                      permission_list()});
  c.dev_server_port = 3210;
  c.frontend_dist = "../out";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"};
  // The host setting must be a quoted string holding the host alone, because scheme and path are
  // added around it.
  c.updater.endpoints = {std::string("https://") + TORAVEL_UPDATE_HOST + "/download/latest.json"};
  c.updater.pubkey = TORAVEL_UPDATE_PUBKEY;
  c.updater.windows_install_mode = "passive";
  return c;
}

// One plugin and its commands. The name becomes the part between "plugin:" and "|".
struct Group {
  const char* name;
  std::vector<const char*> commands;
};

// Flattens the table into full command names: group "window" with "center" gives
// "plugin:window|center". The names are later compared whole, so there are no wildcards, and a
// command missing from its group is refused even if its neighbours are listed.
std::vector<std::string> build_permitted() {
  const std::vector<Group> groups = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "framework_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
        "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window-state", {"filename", "restore_state", "save_window_state"}},
      {"window",
       {"activity_name", "available_monitors", "center", "current_monitor", "cursor_position",
        "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
        "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
        "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
        "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
        "primary_monitor", "scale_factor", "scene_identifier", "set_decorations",
        "set_fullscreen", "set_size", "theme", "title"}},
  };
  std::vector<std::string> out;
  for (const Group& g : groups)
    for (const char* c : g.commands) out.push_back(std::string("plugin:") + g.name + "|" + c);
  return out;
}

std::vector<std::uint8_t> build_icon() {
  // A blue-to-red "T" on a dark tile, the logo at its smallest size.
  std::vector<std::uint8_t> px(kDefaultIconSize * kDefaultIconSize * 4);
  // Rows from the top, four bytes per pixel in R, G, B, A order. The shape uses fixed coordinates,
  // with 15 as the last row and column, so it fits a 16-pixel tile and does not scale with
  // kDefaultIconSize.
  for (int y = 0; y < kDefaultIconSize; ++y) {
    for (int x = 0; x < kDefaultIconSize; ++x) {
      std::uint8_t* p = &px[(y * kDefaultIconSize + x) * 4];
      // The crossbar is 10 pixels wide and 3 high, the stem 2 wide; they overlap in rows 3 to 5,
      // which is harmless since both take the same colour.
      bool bar = y >= 3 && y <= 5 && x >= 3 && x <= 12;
      bool stem = x >= 7 && x <= 8 && y >= 3 && y <= 12;
      bool corner = (x == 0 || x == 15) && (y == 0 || y == 15);
      // The four corner pixels are fully transparent, which rounds the tile; `continue` keeps them
      // from getting the opaque alpha below.
      if (corner) {
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      if (bar || stem) {
        // Diagonal blend factor: 0 at the top left, 30 / 30 = 1 at the bottom right. Inside the
        // letter it runs from 6 / 30 at (3,3) to 20 / 30 at (8,12), so red climbs from 93 to 169.
        // It stays within 0..1, so each channel lies between its two end colours and fits a byte.
        double t = (x + y) / 30.0;
        p[0] = static_cast<std::uint8_t>(0x3d + (0xe0 - 0x3d) * t);
        p[1] = static_cast<std::uint8_t>(0x7d + (0x48 - 0x7d) * t);
        p[2] = static_cast<std::uint8_t>(0xf6 + (0x3c - 0xf6) * t);
      } else {
        p[0] = 0x14, p[1] = 0x18, p[2] = 0x22;
      }
      p[3] = 255;
    }
  }
  return px;
}

}  // namespace

const AppConfig& app_config() {
  // A function-local static: the first call builds it, and C++ makes that safe when several
  // threads arrive at once.
  static const AppConfig c = build_config();
  return c;
}

// The pointer leads into the static configuration, so the caller must not free it. Labels are
// compared exactly, case included.
const WindowConfig* app_window_config(std::string_view label) {
  for (const WindowConfig& w : app_config().windows)
    if (w.label == label) return &w;
  return nullptr;
}

const std::vector<std::uint8_t>& default_window_icon_rgba() {
  static const std::vector<std::uint8_t> icon = build_icon();
  return icon;
}

const std::vector<std::string>& permitted_framework_commands() {
  static const std::vector<std::string> list = build_permitted();
  return list;
}

// Each entry pairs one window label with one page pattern; a window with several kinds of pages
// has several entries, and matching one is enough.
const std::vector<PermissionGrant>& framework_command_grants() {
  static const std::vector<PermissionGrant> grants = {
      {"main", kOwnPages}, {"sf6", kOwnPages}, {"sf6", kSf6SchemePages}, {"sf6", kSf6HttpPages}};
  return grants;
}

// Looks at the prefix alone, so an unknown "plugin:" name also gives true; whether it may run is
// for framework_command_allowed(). Text shorter than seven characters simply compares unequal.
bool is_framework_command(std::string_view command) { return command.substr(0, 7) == "plugin:"; }

// Compares text as it stands, case included, without parsing the address; the caller has to pass
// it in the same form as the patterns.
bool page_matches(std::string_view pattern, std::string_view page) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    if (page.substr(0, pattern.size()) == pattern) return true;
    // "http://sf6.localhost/*" also covers the bare origin "http://sf6.localhost".
    if (!pattern.empty() && pattern.back() == '/' && page == pattern.substr(0, pattern.size() - 1))
      return true;
    return false;
  }
  // An origin covers itself and every path under it, never a longer host name.
  if (page == pattern) return true;
  return page.size() > pattern.size() && page.substr(0, pattern.size()) == pattern &&
         page[pattern.size()] == '/';
}

bool framework_command_allowed(const std::string& command, const std::string& label,
                               const std::string& page_address, std::optional<int> dev_port) {
  // A sorted copy of the permitted list, built once, so that each call costs a lookup rather than
  // a scan of every name.
  static const std::set<std::string, std::less<>> permitted(permitted_framework_commands().begin(),
                                                            permitted_framework_commands().end());
  if (permitted.find(command) == permitted.end()) return false;
  // main's pages in the development run: its grant, moved to the one exact origin.
  const std::string main_pages = main_pages_origin(dev_port);
  for (const PermissionGrant& g : framework_command_grants()) {
    if (g.label != label) continue;
    const std::string& pages = g.label == "main" && g.pages == kOwnPages ? main_pages : g.pages;
    if (page_matches(pages, page_address)) return true;
  }
  // Reached when the label has no grant or none of its patterns fits, so an unknown window is
  // refused.
  return false;
}

}  // namespace toravel
