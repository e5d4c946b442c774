/*
 * Pins the values of the built-in app configuration and the answers of the permission check for
 * framework commands. The settings come from app_config(), while a single window's settings are
 * looked up by label and give null for a label without an entry. The permission tests hand a
 * command, a window label and a page address to framework_command_allowed, which says yes only
 * when the three fit together. A changed window size, capability or grant has to be changed here
 * as well.
 */
#include <gtest/gtest.h>

#include "lib/app_config.h"

using namespace toravel;

namespace {

TEST(AppConfig, HoldsTheIdentityWindowAndUpdaterSettings) {
  const AppConfig& c = app_config();
  EXPECT_EQ(c.product_name, "TORAVEL");
  EXPECT_EQ(c.version, "6.2.0");
  EXPECT_EQ(c.identifier, "com.toravel.app");
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig* main = app_window_config("main");
  // Stops the test here on a null result, because the lines below dereference the pointer.
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->page, "index.html");
  EXPECT_EQ(main->title, "TORAVEL");
  EXPECT_EQ(std::make_pair(main->width, main->height), std::make_pair(1280, 860));
  EXPECT_EQ(std::make_pair(main->min_width, main->min_height), std::make_pair(480, 600));
  EXPECT_FALSE(main->visible);
  // The sf6 label has a capability but no configured window, so this lookup gives null while the
  // permission checks still know the label.
  EXPECT_EQ(app_window_config("sf6"), nullptr);
  EXPECT_FALSE(c.content_security_policy);

  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(c.updater.endpoints[0].rfind("https://", 0), 0u);
  EXPECT_NE(c.updater.endpoints[0].find("/download/latest.json"), std::string::npos);
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_EQ(c.updater.windows_install_mode, "passive");

  EXPECT_EQ(default_window_icon_rgba().size(), 1024u);
}

TEST(AppConfig, BothCapabilitiesGrantTheSamePermissionList) {
  const auto& caps = app_config().capabilities;
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(caps[0].id, "default");
  EXPECT_EQ(caps[1].id, "sf6-window");
  EXPECT_EQ(caps[0].windows, std::vector<std::string>{"main"});
  EXPECT_EQ(caps[1].windows, std::vector<std::string>{"sf6"});
  // Compares the two lists element by element, order included, so the first entry and the size
  // need checking on one of them only.
  EXPECT_EQ(caps[0].permissions, caps[1].permissions);
  EXPECT_EQ(caps[0].permissions.front(), "core:default");
  EXPECT_EQ(caps[0].permissions.size(), 8u);
}

TEST(Permissions, GrantTheGameWindowsTheirOwnPagesOnly) {
  struct Case {
    const char* cmd;
    const char* label;
    const char* page;
    bool allowed;
  } cases[] = {
      {"plugin:window|set_size", "sf6", "sf6://localhost", true},
      {"plugin:window|set_size", "sf6", "sf6://localhost/log/", true},
      {"plugin:window|set_size", "sf6", "http://sf6.localhost/settings", true},
      {"plugin:window|set_size", "sf6", "http://sf6.localhost", true},
      {"plugin:window|set_size", "sf6", "toravel://localhost", true},
      {"plugin:window|set_size", "main", "toravel://localhost/sheet/", true},
      {"plugin:window|set_size", "main", "sf6://localhost", false},  // main has only its own pages
      {"plugin:window|set_size", "clip-youtube", "toravel://localhost", false},
      {"plugin:window|set_size", "tekkendocs", "https://tekkendocs.com", false},
      {"plugin:window|set_size", "sf6", "http://sf6.localhost.evil.example/", false},
      {"plugin:window|set_size", "main", "toravel://localhost.evil", false},
      {"plugin:window|set_size", "main", "https://toravel.example", false},
      {"plugin:window|set_position", "main", "toravel://localhost", false},
      {"plugin:window|set_position", "sf6", "sf6://localhost", false},
      {"plugin:window|center", "main", "toravel://localhost", true},
      {"plugin:window|set_fullscreen", "main", "toravel://localhost", true},
      {"plugin:event|emit_to", "sf6", "sf6://localhost", true},
      {"plugin:updater|download_and_install", "main", "toravel://localhost", true},
      {"plugin:process|restart", "sf6", "sf6://localhost", true},
      {"plugin:window-state|save_window_state", "main", "toravel://localhost", true},
      {"plugin:shell|open", "main", "toravel://localhost", false},  // no permission runs programs
      {"plugin:webview|create_webview_window", "main", "toravel://localhost", false},
      {"get_scan_status", "main", "toravel://localhost", false},  // not a framework command
  };
  for (const auto& c : cases)
    EXPECT_EQ(framework_command_allowed(c.cmd, c.label, c.page), c.allowed) << c.cmd << " " << c.label << " " << c.page;
  EXPECT_TRUE(is_framework_command("plugin:window|set_size"));
  EXPECT_FALSE(is_framework_command("get_scan_status"));
}

TEST(Permissions, ListEveryGrantedGroup) {
  const auto& list = permitted_framework_commands();
  std::set<std::string> groups;
  // Cuts out the group between the 7 characters of "plugin:" and the bar. For
  // plugin:window|set_size the bar is at index 13, so 6 characters are taken: "window".
  for (const auto& c : list) groups.insert(c.substr(7, c.find('|') - 7));
  EXPECT_EQ(groups, (std::set<std::string>{"app", "event", "image", "menu", "path", "process", "resources",
                                           "tray", "updater", "webview", "window-state", "window"}));
  EXPECT_EQ(framework_command_grants().size(), 4u);
}

}  // namespace
