#include "platform/bridge.h"

#include "lib/page_bridge.h"
#include "shell_fixture.h"

namespace toravel::testing {
namespace {

using ::testing::HasSubstr;

std::string body(const std::string& cmd, const std::string& token, const char* args = "{}") {
  return R"({"cmd":")" + cmd + R"(","args":)" + args + R"(,"token":")" + token + "\"}";
}

TEST(BridgeCheck, RefusesWrongLabelOriginFrameOrToken) {
  const std::string tok = make_bridge_token();
  EXPECT_EQ(tok.size(), 64u);
  EXPECT_NE(tok, make_bridge_token());
  struct Case {
    const char* name;
    std::string label, origin;
    bool top;
    std::string body;
    bool ok;
  } cases[] = {
      {"main, own pages", "main", "toravel://localhost", true, body("get_game_mode", tok), true},
      {"sf6, sf6 pages", "sf6", "sf6://localhost", true, body("get_game_mode", tok), true},
      {"sf6 showing main's origin", "sf6", "toravel://localhost", true, body("x", tok), false},
      {"main showing an outside site", "main", "https://evil.example", true, body("x", tok), false},
      {"side window", "clip-youtube", "toravel://localhost", true, body("x", tok), false},
      {"sub-frame", "main", "toravel://localhost", false, body("x", tok), false},
      {"wrong token", "main", "toravel://localhost", true, body("x", tok.substr(1) + "0"), false},
      {"token prefix", "main", "toravel://localhost", true, body("x", tok.substr(0, 10)), false},
      {"no token", "main", "toravel://localhost", true, R"({"cmd":"x","args":{}})", false},
      {"not JSON", "main", "toravel://localhost", true, "cmd=x", false},
      {"origin with a longer host", "sf6", "sf6://localhost.evil", true, body("x", tok), false},
  };
  for (const auto& c : cases) {
    std::string refused;
    auto r = check_page_message(c.label, c.origin, c.top, c.body, tok, refused);
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    if (!c.ok && c.body.find("\"cmd\":\"x\"") != std::string::npos) EXPECT_EQ(refused, "x") << c.name;
  }
  std::string refused;
  auto r = check_page_message("main", "toravel://localhost", true,
                              body("set_game_mode", tok, R"({"mode":"sf6"})"), tok, refused);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cmd, "set_game_mode");
  EXPECT_EQ(r->args, Json({{"mode", "sf6"}}));
  EXPECT_EQ(acl_refusal("save_hidden"), "Command save_hidden not allowed by ACL");
}

TEST(BridgeCheck, SideWindowsCannotReachTheLedgerWriters) {
  // Even with the right token and our own origin, only the two game windows' top frames may
  // write the curation ledgers.
  const std::string tok = make_bridge_token();
  const char* args = R"({"wavuId":"Jin-1","hidden":true,"num":1,"dropped":true,"state":"ダウン","name":"n"})";
  for (const char* cmd : {"save_hidden", "save_dup_resolved", "save_override", "save_hit_state"}) {
    for (const char* label : {"tekkendocs", "clip-youtube", "clip-x", "bbc-login", "bbc-fetch", "bbc-clear"}) {
      std::string refused;
      EXPECT_FALSE(check_page_message(label, "toravel://localhost", true, body(cmd, tok, args), tok, refused))
          << cmd << " from " << label;
      EXPECT_EQ(refused, cmd) << label;
    }
    std::string refused;
    EXPECT_FALSE(check_page_message("main", "toravel://localhost", false, body(cmd, tok, args), tok, refused))
        << cmd << " from a sub-frame";
    EXPECT_TRUE(check_page_message("main", "toravel://localhost", true, body(cmd, tok, args), tok, refused)) << cmd;
  }
}

TEST(BridgeScript, TokenAndLabelAreJsonLiteralsAndTheTokenStaysInTheBridgeWorld) {
  auto s = bridge_init_scripts("main\"</script>", "abc", "toravel://localhost");
  EXPECT_THAT(s.page, HasSubstr(R"(var LABEL = "main\"</script>";)"));
  EXPECT_THAT(s.world, HasSubstr(R"(var TOKEN = "abc";)"));
  EXPECT_THAT(s.page, HasSubstr("__toravelDispatch"));
  EXPECT_THAT(s.world, HasSubstr("__toravelDispatch"));
  EXPECT_THAT(s.page, HasSubstr("window.__TORAVEL_ONE_APP__ = true"));
  EXPECT_EQ(s.page.find("__TORAVEL_MSIX__"), std::string::npos);
  // The page's world never sees the token; both halves check the document's origin.
  EXPECT_EQ(s.page.find("abc"), std::string::npos);
  EXPECT_EQ(s.page.find("messageHandlers"), std::string::npos);
  for (const auto* half : {&s.page, &s.world}) EXPECT_THAT(*half, HasSubstr(R"(var ORIGIN = "toravel://localhost";)"));
}

TEST(GameWindowNavigation, OwnOriginStaysWebLinksLeaveEverythingElseIsRefused) {
  using N = GameNavigation;
  struct Case {
    const char* origin;
    const char* url;
    bool gesture;
    N want;
  } cases[] = {
      {"toravel://localhost", "toravel://localhost/", false, N::Stay},
      {"toravel://localhost", "toravel://localhost/log/?x=1#y", true, N::Stay},
      {"toravel://localhost", "blob:toravel://localhost/5f0c", true, N::Stay},
      {"sf6://localhost", "sf6://localhost/settings/", false, N::Stay},
      {"sf6://localhost", "toravel://localhost/", true, N::Refuse},
      {"toravel://localhost", "sf6://localhost/", false, N::Refuse},
      {"toravel://localhost", "toravel://localhost.evil/", false, N::Refuse},
      {"toravel://localhost", "toravel://localhost@evil.example/", true, N::Refuse},
      {"toravel://localhost", "toravel://localhost:8080/", false, N::Refuse},
      {"toravel://localhost", "blob:https://evil.example/5f0c", true, N::Refuse},
      {"toravel://localhost", "https://example.com/a", true, N::Launch},
      {"toravel://localhost", "http://127.0.0.1:8080/", true, N::Launch},
      {"toravel://localhost", "https://example.com/a", false, N::Refuse},
      {"toravel://localhost", "file:///etc/passwd", true, N::Refuse},
      {"toravel://localhost", "javascript:alert(1)", true, N::Refuse},
      {"toravel://localhost", "data:text/html,<p>x", true, N::Refuse},
      {"toravel://localhost", "about:blank", false, N::Refuse},
      {"toravel://localhost", "HTTPS://example.com/", true, N::Refuse},
      {"", "", false, N::Refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(game_window_navigation(c.origin, c.url, c.gesture), c.want) << c.origin << " -> " << c.url;
}

struct PageBridge : ShellFixture {
  std::optional<fake::FakeWebViews::Reply> call(const std::string& label, const std::string& origin,
                                                const std::string& b) {
    return call_page(app, label, origin, b);
  }
};

TEST_F(PageBridge, FrameworkCallsFollowThePermissionTable) {
  make_game_windows();
  const auto& tok = app.bridge_token();
  auto v = call("sf6", "sf6://localhost", body("plugin:app|version", tok));
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->ok);
  EXPECT_EQ(v->text, "\"6.2.0\"");

  auto vis = call("main", "toravel://localhost", body("plugin:window|is_visible", tok));
  EXPECT_EQ(vis->text, "false");

  auto size = call("sf6", "sf6://localhost",
                   body("plugin:window|set_size", tok, R"({"width":900,"height":700})"));
  EXPECT_TRUE(size->ok);
  EXPECT_EQ(sf6().state.size, (Size{900, 700}));

  // Sizes are range-checked before they become ints: nothing out of range reaches the window.
  const char* refused[] = {R"({"width":1e300,"height":700})", R"({"width":900,"height":-1e300})",
                           R"({"width":2147483648,"height":700})", R"({"width":900,"height":0.5})",
                           R"({"width":0,"height":700})", R"({"width":"900","height":700})"};
  for (const char* args : refused) {
    auto r = call("sf6", "sf6://localhost", body("plugin:window|set_size", tok, args));
    EXPECT_FALSE(r->ok) << args;
    EXPECT_EQ(r->text, "invalid size") << args;
  }
  EXPECT_EQ(sf6().state.size, (Size{900, 700}));
  auto edge = call("sf6", "sf6://localhost",
                   body("plugin:window|set_size", tok, R"({"width":2147483647,"height":1.9})"));
  EXPECT_TRUE(edge->ok);
  EXPECT_EQ(sf6().state.size, (Size{2147483647, 1}));

  auto pos = call("main", "toravel://localhost", body("plugin:window|set_position", tok));
  EXPECT_FALSE(pos->ok);
  EXPECT_EQ(pos->text, "Command plugin:window|set_position not allowed by ACL");

  auto bad = call("main", "toravel://localhost", body("get_game_mode", "nope"));
  EXPECT_FALSE(bad->ok);
  EXPECT_EQ(bad->text, "Command get_game_mode not allowed by ACL");
}

TEST_F(PageBridge, EmitChecksNameAndWindow) {
  make_game_windows();
  EXPECT_TRUE(app.emit("sf6", "shared-store", "\"k\""));
  EXPECT_THAT(events(sf6()), ::testing::ElementsAre("shared-store \"k\""));
  EXPECT_TRUE(events(main()).empty());
  EXPECT_FALSE(app.emit("sf6", "bad name", "1"));
  EXPECT_FALSE(app.emit("sf6", "", "1"));
  EXPECT_FALSE(app.emit("tekkendocs", "x", "1"));
  EXPECT_TRUE(app.emit(kAllWindows, "a/b:c_d-1", "null"));
  EXPECT_EQ(events(main()).size(), 1u);
  EXPECT_EQ(events(sf6()).size(), 2u);
  // A payload is an argument, never script text.
  EXPECT_TRUE(app.emit("main", "x", "\"');alert(1);//\""));
  EXPECT_TRUE(main().scripts_run.empty());
}

TEST_F(PageBridge, EventsReachOnlyAWindowThatShowsOurOwnPages) {
  make_game_windows();
  // The page went elsewhere (a navigation that got past every rule): it hears nothing, not the
  // sign-in's one-time code, and nothing is sent to every window either.
  ASSERT_TRUE(main().navigate("http://127.0.0.1:9/evil.html"));
  EXPECT_FALSE(app.emit("main", "oauth-callback", "\"http://localhost:1/?code=secret\""));
  EXPECT_FALSE(app.emit(kAllWindows, "game-mode", "{}"));
  EXPECT_TRUE(events(main()).empty());
  EXPECT_EQ(events(sf6()).size(), 1u);
  // sf6 showing main's pages is not its own origin either.
  ASSERT_TRUE(sf6().navigate("toravel://localhost/"));
  EXPECT_FALSE(app.emit("sf6", "shared-store", "\"k\""));
  EXPECT_EQ(events(sf6()).size(), 1u);
  // Back on our pages, events flow again; an unreadable origin counts as foreign.
  ASSERT_TRUE(main().navigate("toravel://localhost/log/"));
  EXPECT_TRUE(app.emit("main", "oauth-callback", "\"u\""));
  EXPECT_EQ(events(main()).size(), 1u);
  fp.log.fail("main:page_origin", "gone");
  EXPECT_FALSE(app.emit("main", "oauth-callback", "\"u\""));
  EXPECT_EQ(events(main()).size(), 1u);
}

}  // namespace
}  // namespace toravel::testing
