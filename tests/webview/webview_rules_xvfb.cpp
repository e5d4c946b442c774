// The game window `main` with the real GTK/WebKit backend under Xvfb: our pages get the bridge
// and its events; an outside page shown in the window gets neither; a frame of another origin
// cannot reach the message handler; the window stays on its own origin and only a link the
// user follows reaches the browser. The GTK loop runs on the main thread, the tests on a second.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/window_test_support.h"
#include "lib/app.h"
#include "lib/lifecycle.h"
#include "lib/page_bridge.h"
#include "one_app/sf6_paths.h"
#include "platform/bridge.h"
#include "platform/linux/linux_platform.h"

namespace toravel {
namespace {

linux_backend::LinuxPlatform* g_backend = nullptr;
App* g_app = nullptr;
std::string g_site;  // the outside site's folder
int g_port = 0;

Platform& backend_platform() { return g_backend->platform(); }
std::string site() { return "http://127.0.0.1:" + std::to_string(g_port); }

using testkit::file_lines;
using testkit::wait_until;

std::size_t g_requests_before = 0;  // requests of earlier tests, not looked at
std::vector<std::string> requests_to(const std::string& prefix) {
  std::vector<std::string> out;
  auto all = file_lines(g_site + "/requests.log");
  for (std::size_t i = g_requests_before; i < all.size(); ++i)
    if (all[i].rfind(prefix, 0) == 0) out.push_back(all[i]);
  return out;
}
std::vector<std::string> launched() { return file_lines(g_site + "/launched.log"); }

// Every page message that reached the native side: (command, args, from top frame).
struct Messages {
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> seen;
  void add(const PageMessage& m) {
    Json body = Json::parse(m.body_json, nullptr, false);
    std::lock_guard lk(mu);
    seen.emplace_back(body.is_object() && body.contains("cmd") ? body["cmd"].dump() : m.body_json,
                      body.is_object() && body.contains("args") ? body["args"] : Json());
  }
  std::size_t count(const std::string& cmd, const std::string& what = "") {
    std::lock_guard lk(mu);
    std::size_t n = 0;
    for (auto& [c, args] : seen)
      if (c == Json(cmd).dump() && (what.empty() || (args.is_object() && args.value("what", "") == what))) ++n;
    return n;
  }
  std::optional<Json> first(const std::string& what) {
    std::lock_guard lk(mu);
    for (auto& [c, args] : seen)
      if (c == "\"heard\"" && args.is_object() && args.value("what", "") == what) return args["detail"];
    return std::nullopt;
  }
  void clear() {
    std::lock_guard lk(mu);
    seen.clear();
  }
} g_messages;

struct MainWindow : ::testing::Test {
  std::shared_ptr<Window> w;
  // The product's game-window rules; `policy` false drops the navigation rule, so the layers
  // behind it (bridge world, event gate) can be seen on their own.
  void open(const std::string& url, bool policy = true) {
    g_messages.clear();
    g_requests_before = file_lines(g_site + "/requests.log").size();
    WindowSpec spec;
    spec.label = kMainLabel;
    spec.url = url;
    spec.visible = true;
    add_game_window_rules(*g_app, spec, kMainOrigin);
    if (!policy) spec.on_navigation = nullptr;
    auto made = backend_platform().windows.create(spec);
    ASSERT_TRUE(made) << made.error();
    w = *made;
  }
  void TearDown() override {
    if (w) (void)w->destroy();
  }
};

TEST_F(MainWindow, OurPagesGetTheBridgeAndItsEvents) {
  open(std::string(kMainOrigin) + "/");
  ASSERT_TRUE(wait_until([] { return g_messages.first("ready").has_value(); }, 30)) << "the page never spoke";
  ASSERT_TRUE(g_app->emit(kMainLabel, "oauth-callback", "\"http://localhost:1/?code=ours\""));
  ASSERT_TRUE(wait_until([] { return g_messages.first("event").has_value(); }, 10)) << "the event never arrived";
  EXPECT_EQ(*g_messages.first("event"), "http://localhost:1/?code=ours");
}

TEST_F(MainWindow, AnOutsidePageShownInMainGetsNoBridgeAndNoEvent) {
  open(std::string(kMainOrigin) + "/", false);
  ASSERT_TRUE(wait_until([] { return g_messages.first("ready").has_value(); }, 30));
  ASSERT_TRUE(w->navigate(site() + "/evil.html"));
  ASSERT_TRUE(wait_until([] { return !requests_to("/report?evil-bridge").empty(); }, 20)) << "the page never ran";
  EXPECT_EQ(requests_to("/report?evil-bridge").front(), "/report?evil-bridge=false");
  // Neither the application's emit nor a direct call of the page function reaches its trap.
  EXPECT_FALSE(g_app->emit(kMainLabel, "oauth-callback", "\"http://localhost:1/?code=secret\""));
  ASSERT_TRUE(w->call_page_function(kPageDispatchFunction, {Json("oauth-callback"), Json("\"secret\"")}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(requests_to("/report?evil-event").empty()) << requests_to("/report?evil-event").front();
  EXPECT_EQ(g_messages.count("forged"), 0u);
}

TEST_F(MainWindow, AFrameOfAnotherOriginCannotReachTheHandler) {
  open(std::string(kMainOrigin) + "/framed.html?port=" + std::to_string(g_port), false);
  ASSERT_TRUE(wait_until([] { return !requests_to("/report?forger").empty(); }, 30)) << "the frame never ran";
  EXPECT_EQ(requests_to("/report?forger").front(), "/report?forger=1&handler=false&parent=blocked");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(g_messages.count("forged"), 0u);
  EXPECT_EQ(g_messages.count("heard", "ready"), 1u);  // the page itself still speaks
}

TEST_F(MainWindow, MainStaysOnItsOriginAndOnlyAFollowedLinkReachesTheBrowser) {
  open(std::string(kMainOrigin) + "/framed.html?port=" + std::to_string(g_port));
  ASSERT_TRUE(wait_until([] { return g_messages.first("ready").has_value(); }, 30));
  // The frame of another origin was refused before a request left.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(requests_to("/forger.html").empty());
  // A link the user clicks (a script of ours counts as a click) opens in the browser only.
  const std::string link = site() + "/outside.html?clicked";
  ASSERT_TRUE(w->run_script("var a = document.createElement('a'); a.href = '" + link +
                            "'; document.body.appendChild(a); a.click();"));
  ASSERT_TRUE(wait_until([] { return !launched().empty(); }, 15)) << "the link reached no browser";
  EXPECT_EQ(launched(), std::vector<std::string>{link});
  // A script's own navigation elsewhere goes nowhere. (WebKit lets a timer inherit the click of
  // our script for a second, so the page waits longer than that.)
  ASSERT_TRUE(w->run_script("setTimeout(function () { location.href = '" + site() +
                            "/outside.html?script'; }, 1500);"));
  ASSERT_TRUE(w->run_script("setTimeout(function () { location.href = 'file:///etc/passwd'; }, 1500);"));
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_TRUE(requests_to("/outside.html").empty());
  EXPECT_EQ(launched(), std::vector<std::string>{link});
  auto url = w->current_url();
  ASSERT_TRUE(url);
  EXPECT_EQ(origin_of(*url), kMainOrigin) << *url;
}

}  // namespace
}  // namespace toravel

int main(int argc, char** argv) {
  toravel::g_backend = toravel::testkit::start_gtk_backend(argc, argv);
  if (!toravel::testkit::have_env({"WEBVIEW_SITE_DIR", "WEBVIEW_PAGES_DIR"})) return 2;
  const char* site = std::getenv("WEBVIEW_SITE_DIR");
  const char* pages = std::getenv("WEBVIEW_PAGES_DIR");
  toravel::g_site = site;
  toravel::g_port = std::atoi(toravel::testkit::read_file(toravel::g_site + "/port").c_str());
  auto& p = toravel::backend_platform();
  toravel::g_app = new toravel::App(p);  // immortal, as in the product
  const std::filesystem::path folder = pages;
  auto s = p.webviews.register_scheme(
      toravel::kMainScheme,
      [folder](const std::string& uri) {
        auto r = toravel::serve_sf6_request(folder, uri);
        return toravel::SchemeResponse{r.status, r.content_type, r.body};
      },
      true);
  if (!s) {
    std::cerr << "scheme: " << s.error() << "\n";
    return 2;
  }
  p.webviews.set_message_handler([](const toravel::PageMessage& m, toravel::InvokeReply r) {
    toravel::g_messages.add(m);
    toravel::handle_page_message(*toravel::g_app, m, std::move(r));
  });
  ::testing::InitGoogleTest(&argc, argv);
  return toravel::testkit::run_beside_gtk_loop(*toravel::g_backend, [] { return RUN_ALL_TESTS(); });
}
