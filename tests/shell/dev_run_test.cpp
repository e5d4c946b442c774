// The development run: main's pages from the development page server on the loopback host, the
// bridge's grants for that one exact origin, and nothing else moved.
#include "lib/dev_run.h"

#include "lib/app_config.h"
#include "lib/page_bridge.h"
#include "platform/bridge.h"
#include "shell_fixture.h"

namespace toravel::testing {
namespace {

std::string body(const std::string& cmd, const std::string& token) {
  return R"({"cmd":")" + cmd + R"(","args":{},"token":")" + token + "\"}";
}

TEST(DevRunOrigin, OnlyTheExactLoopbackOriginIsMainsAndOnlyInTheDevelopmentRun) {
  const std::string tok = make_bridge_token();
  const std::optional<int> off;
  struct Case {
    std::optional<int> dev_port;
    const char* label;
    const char* origin;
    bool bridge;     // check_page_message lets a program command through
    bool framework;  // framework_command_allowed("plugin:window|set_size")
  } cases[] = {
      // Switch off: exactly the rules of the embedded pages.
      {off, "main", "toravel://localhost", true, true},
      {off, "main", "http://127.0.0.1:3210", false, false},
      {off, "sf6", "sf6://localhost", true, true},
      {off, "sf6", "http://127.0.0.1:3210", false, false},
      {off, "clip-youtube", "http://127.0.0.1:3210", false, false},
      // A port that is no port is no development run.
      {0, "main", "toravel://localhost", true, true},
      {0, "main", "http://127.0.0.1:0", false, false},
      {65536, "main", "toravel://localhost", true, true},
      {65536, "main", "http://127.0.0.1:65536", false, false},
      // The development run: the one origin, for main.
      {3210, "main", "http://127.0.0.1:3210", true, true},
      {3210, "main", "toravel://localhost", false, false},
      {3210, "main", "http://127.0.0.1:3211", false, false},
      {3210, "main", "http://127.0.0.1:32100", false, false},
      {3210, "main", "http://127.0.0.1:321", false, false},
      {3210, "main", "http://127.0.0.1", false, false},
      {3210, "main", "http://127.0.0.1:3210.evil", false, false},
      {3210, "main", "http://127.0.0.1:3210@evil.example", false, false},
      {3210, "main", "http://user@127.0.0.1:3210", false, false},
      {3210, "main", "http://localhost:3210", false, false},
      {3210, "main", "http://127.0.0.2:3210", false, false},
      {3210, "main", "http://[::1]:3210", false, false},
      {3210, "main", "https://127.0.0.1:3210", false, false},
      {3210, "main", "ws://127.0.0.1:3210", false, false},
      {3210, "main", "HTTP://127.0.0.1:3210", false, false},
      {3210, "main", "", false, false},
      // sf6 and the side windows keep their rules.
      {3210, "sf6", "sf6://localhost", true, true},
      {3210, "sf6", "http://127.0.0.1:3210", false, false},
      {3210, "sf6", "toravel://localhost", false, true},  // sf6's own grant, as without the run
      {3210, "clip-youtube", "http://127.0.0.1:3210", false, false},
      {3210, "tekkendocs", "http://127.0.0.1:3210", false, false},
      {3210, "bbc-login", "toravel://localhost", false, false},
      // Another port given to the switch moves the one origin with it.
      {5173, "main", "http://127.0.0.1:5173", true, true},
      {5173, "main", "http://127.0.0.1:3210", false, false},
  };
  for (const auto& c : cases) {
    const std::string at = std::string(c.label) + " at " + c.origin + " (dev port " +
                           (c.dev_port ? std::to_string(*c.dev_port) : "off") + ")";
    std::string refused;
    EXPECT_EQ(check_page_message(c.label, c.origin, true, body("save_hidden", tok), tok, refused,
                                 c.dev_port)
                  .has_value(),
              c.bridge)
        << at;
    EXPECT_EQ(framework_command_allowed("plugin:window|set_size", c.label, c.origin, c.dev_port),
              c.framework)
        << at;
  }
  // The dev origin's addresses under it are main's pages too; a sub-frame, or a framework
  // command nobody is granted, still is not.
  EXPECT_TRUE(framework_command_allowed("plugin:window|center", "main", "http://127.0.0.1:3210/dev/hidden", 3210));
  EXPECT_FALSE(framework_command_allowed("plugin:window|set_position", "main", "http://127.0.0.1:3210", 3210));
  std::string refused;
  EXPECT_FALSE(check_page_message("main", "http://127.0.0.1:3210", false, body("save_hidden", tok), tok, refused, 3210));
  EXPECT_FALSE(check_page_message("main", "http://127.0.0.1:3210", true, body("save_hidden", "x"), tok, refused, 3210));
}

TEST(DevRunSwitch, ReadsDevAndAPortOfTheLoopbackHost) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    std::optional<int> port;
    bool error;
  } cases[] = {
      {{"toravel"}, std::nullopt, false},
      {{"toravel", "--autostart"}, std::nullopt, false},
      {{"toravel", "--devtools", "-dev", "dev"}, std::nullopt, false},
      {{"toravel", "--dev"}, app_config().dev_server_port, false},
      {{"toravel", "--dev=5173"}, 5173, false},
      {{"toravel", "--dev=1"}, 1, false},
      {{"toravel", "--dev=65535"}, 65535, false},
      {{"toravel", "--dev=5173", "--dev"}, 3210, false},
      {{"toravel", "--dev="}, std::nullopt, true},
      {{"toravel", "--dev=0"}, std::nullopt, true},
      {{"toravel", "--dev=65536"}, std::nullopt, true},
      {{"toravel", "--dev=999999"}, std::nullopt, true},
      {{"toravel", "--dev=-1"}, std::nullopt, true},
      {{"toravel", "--dev=+80"}, std::nullopt, true},
      {{"toravel", "--dev= 80"}, std::nullopt, true},
      {{"toravel", "--dev=80x"}, std::nullopt, true},
      {{"toravel", "--dev=localhost:3210"}, std::nullopt, true},
      {{"toravel", "--dev=http://evil.example:3210"}, std::nullopt, true},
  };
  EXPECT_EQ(app_config().dev_server_port, 3210);
  for (const auto& c : cases) {
    auto r = dev_run_port(c.args);
    const std::string at = c.args.back();
    ASSERT_EQ(!r, c.error) << at;
    if (r) EXPECT_EQ(*r, c.port) << at;
  }
}

struct DevRunShell : ::testing::Test {
  fake::FakePlatform fp;
  App app{fp.platform, 3210};
  const Accelerator kCtrlShiftK{true, false, true, false, "K"};

  std::optional<fake::FakeWebViews::Reply> call(const std::string& label, const std::string& origin,
                                                const std::string& b) {
    return call_page(app, label, origin, b);
  }
};

TEST_F(DevRunShell, MainShowsTheDevelopmentPagesAndSf6KeepsItsOwn) {
  EXPECT_EQ(app.main_origin(), "http://127.0.0.1:3210");
  ASSERT_TRUE(setup_app(app, kCtrlShiftK));
  auto& main = *fp.windows.fake("main");
  auto& sf6 = *fp.windows.fake("sf6");
  EXPECT_EQ(main.spec.url, "http://127.0.0.1:3210/");
  EXPECT_EQ(main.spec.bridge_origin, "http://127.0.0.1:3210");
  EXPECT_THAT(main.spec.init_scripts.front(), ::testing::HasSubstr(R"(var ORIGIN = "http://127.0.0.1:3210";)"));
  EXPECT_THAT(main.spec.bridge_world_script, ::testing::HasSubstr(R"(var ORIGIN = "http://127.0.0.1:3210";)"));
  EXPECT_EQ(sf6.spec.url, "sf6://localhost/");
  EXPECT_EQ(sf6.spec.bridge_origin, "sf6://localhost");

  // main stays on the page server's pages; a script cannot take it to another port or host.
  EXPECT_TRUE(main.page_navigates("http://127.0.0.1:3210/dev/hidden", false));
  EXPECT_FALSE(main.page_navigates("http://127.0.0.1:3211/", false));
  EXPECT_FALSE(main.page_navigates("http://localhost:3210/", false));
  EXPECT_FALSE(main.page_navigates("toravel://localhost/", false));
  EXPECT_EQ(main.url, "http://127.0.0.1:3210/dev/hidden");

  // Events and calls: main's dev pages get what the embedded pages get, nobody else does.
  EXPECT_TRUE(app.emit("main", "game-mode", "{}"));
  EXPECT_EQ(ShellFixture::events(main).size(), 1u);
  const auto& tok = app.bridge_token();
  auto version = call("main", "http://127.0.0.1:3210", body("plugin:app|version", tok));
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->ok) << version->text;
  auto mode = call("main", "http://127.0.0.1:3210", body("get_game_mode", tok));
  ASSERT_TRUE(mode);
  EXPECT_TRUE(mode->ok) << mode->text;
  auto own = call("main", "toravel://localhost", body("get_game_mode", tok));
  EXPECT_EQ(own->text, "Command get_game_mode not allowed by ACL");
  auto side = call("clip-youtube", "http://127.0.0.1:3210", body("save_hidden", tok));
  EXPECT_EQ(side->text, "Command save_hidden not allowed by ACL");
  auto from_sf6 = call("sf6", "http://127.0.0.1:3210", body("get_game_mode", tok));
  EXPECT_EQ(from_sf6->text, "Command get_game_mode not allowed by ACL");

  // main gone elsewhere hears nothing.
  ASSERT_TRUE(main.navigate("http://127.0.0.1:3211/"));
  EXPECT_FALSE(app.emit("main", "game-mode", "{}"));
  EXPECT_EQ(ShellFixture::events(main).size(), 1u);
}

using WithoutDevRun = ShellFixture;

TEST_F(WithoutDevRun, MainShowsTheEmbeddedPages) {
  EXPECT_FALSE(app.dev_server_port());
  EXPECT_EQ(app.main_origin(), "toravel://localhost");
  ASSERT_TRUE(setup_app(app, Accelerator{true, false, true, false, "K"}));
  EXPECT_EQ(main().spec.url, "toravel://localhost/");
  EXPECT_EQ(main().spec.bridge_origin, "toravel://localhost");
  EXPECT_FALSE(main().page_navigates("http://127.0.0.1:3210/", false));
}

}  // namespace
}  // namespace toravel::testing
