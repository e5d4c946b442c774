// The side windows with the real GTK/WebKit backend under Xvfb, against the loopback fixture
// sites of fixture_server.mjs: the link's scheme messages, the watchdog, logout's clearing, the
// windows' navigation rules, and the clip window's timings (with --bench); with --soak N, N opens
// and closes of the side windows and what this process holds on to meanwhile.
// The GTK loop runs on the main thread; the tests run on a second one, as commands do.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "bbc/bbc_link.h"
#include "common/window_test_support.h"
#include "common/json_text.h"
#include "lib/app.h"
#include "lib/side_windows.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/webkit_host.h"

namespace toravel {
namespace {

linux_backend::LinuxPlatform* g_backend = nullptr;
std::string g_out;  // the fixture server's folder
int g_https = 0, g_http = 0;

Platform& platform() { return g_backend->platform(); }

using testkit::read_file;
using testkit::wait_until;

std::vector<Json> requests() {
  std::vector<Json> out;
  for (const std::string& line : testkit::file_lines(g_out + "/requests.log")) out.push_back(Json::parse(line));
  return out;
}
std::vector<Json> requests_to(const std::string& path_prefix) {
  std::vector<Json> out;
  for (auto& r : requests())
    if (r["path"].get<std::string>().rfind(path_prefix, 0) == 0) out.push_back(r);
  return out;
}

struct Recorder {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> events;
  bbc::BbcLink::Emit emit() {
    return [this](const std::string& e, const std::string& t) {
      std::lock_guard lk(mu);
      events.emplace_back(e, t);
    };
  }
  std::optional<std::string> first(const std::string& name) {
    std::lock_guard lk(mu);
    for (auto& [e, t] : events)
      if (e == name) return t;
    return std::nullopt;
  }
  std::size_t count() {
    std::lock_guard lk(mu);
    return events.size();
  }
};

bbc::BbcSettings loopback_settings() {
  bbc::BbcSettings s;
  s.domain = "127.0.0.1";
  s.www_host = "127.0.0.1";
  s.start_page = "https://127.0.0.1:" + std::to_string(g_https) + "/6/buckler/ja-jp";
  // Three fetch entries, then "localhost" standing for an identity provider.
  s.sign_in_hosts = {"127.0.0.1", "publisher.invalid", "cdn.invalid", "localhost"};
  s.watchdog_ms = 20000;
  return s;
}

bool gone(const char* label) { return platform().windows.find(label) == nullptr; }

struct LinkRun : ::testing::Test {
  Recorder rec;
  std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "com.toravel.app" /
                                 ("bbc-webview-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  bbc::BbcLink link{platform(), rec.emit(), folder, loopback_settings()};
  void TearDown() override { (void)link.logout(); }
};

TEST_F(LinkRun, TheSignInPagesProfileAnchorGivesTheSidAndClosesTheSignInWindow) {
  ASSERT_TRUE(link.login().ok());
  ASSERT_TRUE(wait_until([&] { return rec.first("bbc-sid").has_value(); }, 20)) << "no bbc-sid";
  EXPECT_EQ(rec.first("bbc-sid"), "123");
  EXPECT_TRUE(wait_until([] { return gone("bbc-login"); }, 5));
}

TEST_F(LinkRun, TheBattleLogPageGivesItsWholeDocumentAndTheFetchEnds) {
  for (const char* sid : {"1", "2"}) {
    ASSERT_TRUE(link.fetch(sid).ok());
    ASSERT_TRUE(wait_until([&] { return rec.first("bbc-battlelog").has_value(); }, 30))
        << "sid " << sid << ", events " << rec.count() << ", first " << (rec.count() ? rec.events[0].first : "");
    const std::string expected = read_file(g_out + "/battlelog-" + sid + ".json");
    const std::string got = *rec.first("bbc-battlelog");
    EXPECT_EQ(got.size(), expected.size()) << "sid " << sid;
    EXPECT_TRUE(got == expected) << "sid " << sid;
    if (std::string(sid) == "2") {
      EXPECT_GE(expected.size(), 1u << 20);
      std::cout << "[ fragment ] a " << expected.size() << "-byte document arrived whole through the "
                << "watch script's channel\n";
    }
    EXPECT_TRUE(wait_until([] { return gone("bbc-fetch"); }, 5));
    EXPECT_FALSE(link.state().bbc_fetch_in_progress.load());
    std::lock_guard lk(rec.mu);
    rec.events.clear();
  }
}

TEST_F(LinkRun, APageThatNeverAnswersEndsInATimeoutAfterTheWatchdog) {
  auto s = loopback_settings();
  s.watchdog_ms = 3000;
  bbc::BbcLink link{platform(), rec.emit(), folder, s};
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(link.fetch("3").ok());
  ASSERT_TRUE(wait_until([&] { return rec.first("bbc-error").has_value(); }, 15));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(rec.first("bbc-error"), "timeout");
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  EXPECT_TRUE(gone("bbc-fetch"));
  EXPECT_EQ(rec.count(), 1u);
}

TEST_F(LinkRun, TheFetchWindowStaysOnTheServiceAndItsPagesHaveNoBridge) {
  ASSERT_TRUE(link.fetch("5").ok());
  ASSERT_TRUE(wait_until([] { return !requests_to("/report?page=%2F6%2Fbuckler%2Fja-jp%2Fprofile%2F5").empty(); }, 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  auto report = requests_to("/report?page=%2F6%2Fbuckler%2Fja-jp%2Fprofile%2F5").front();
  EXPECT_NE(report["path"].get<std::string>().find("bridge=false"), std::string::npos);
  EXPECT_TRUE(requests_to("/outside").empty()) << "a host off the fetch list was loaded";
  EXPECT_TRUE(requests_to("/plain").empty()) << "plain http was loaded";
}

TEST_F(LinkRun, SignInPopUpsOfListedHostsLoadInTheSignInWindowItself) {
  auto s = loopback_settings();
  s.start_page += "/quiet";  // no profile anchor: the window stays open
  bbc::BbcLink link{platform(), rec.emit(), folder, s};
  ASSERT_TRUE(link.login().ok());
  ASSERT_TRUE(wait_until([] { return !requests_to("/report?page=%2F6%2Fbuckler%2Fja-jp%2Fquiet").empty(); }, 20));
  // localhost is on this run's sign-in list: the window may go there, and a pop-up request for
  // it loads in place without a second window.
  std::shared_ptr<Window> w = platform().windows.find("bbc-login");
  ASSERT_NE(w, nullptr);
  // A link with a new-window target, as sign-in buttons have.
  ASSERT_TRUE(w->run_script("var a = document.createElement('a'); a.href = 'https://localhost:" +
                            std::to_string(g_https) + "/ok?popup'; a.target = '_blank'; "
                            "document.body.appendChild(a); a.click();").ok());
  ASSERT_TRUE(wait_until([] { return !requests_to("/ok?popup").empty(); }, 10));
  auto labels = platform().windows.labels();
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "bbc-login"), 1);
  EXPECT_EQ(requests_to("/ok?popup").front()["host"], "localhost:" + std::to_string(g_https));
}

TEST_F(LinkRun, AFrameInsideAServicePageCannotSendMessages) {
  auto s = loopback_settings();
  s.start_page += "/framed";
  bbc::BbcLink link{platform(), rec.emit(), folder, s};
  ASSERT_TRUE(link.login().ok());
  ASSERT_TRUE(wait_until([] { return !requests_to("/report?page=forger").empty(); }, 20)) << "the frame never ran";
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(rec.count(), 0u);
  EXPECT_FALSE(gone("bbc-login"));
}

TEST_F(LinkRun, LogoutClearsTheCookieTheServiceSetBefore) {
  auto start_page_cookies = [] {
    std::vector<std::string> out;
    for (auto& r : requests_to("/6/buckler/ja-jp"))
      if (r["path"] == "/6/buckler/ja-jp") out.push_back(r["cookie"]);
    return out;
  };
  const std::size_t before = start_page_cookies().size();
  auto login_once = [&] {
    std::size_t n = start_page_cookies().size();
    ASSERT_TRUE(link.login().ok());
    ASSERT_TRUE(wait_until([&] { return start_page_cookies().size() > n; }, 15));
    ASSERT_TRUE(wait_until([&] { return rec.first("bbc-sid").has_value(); }, 20));
    ASSERT_TRUE(wait_until([] { return gone("bbc-login"); }, 5));
    std::lock_guard lk(rec.mu);
    rec.events.clear();
  };
  login_once();  // the service sets its cookie
  login_once();  // and gets it back
  ASSERT_TRUE(link.logout().ok());
  login_once();
  auto cookies = start_page_cookies();
  ASSERT_EQ(cookies.size(), before + 3);
  EXPECT_EQ(cookies[before], "");
  EXPECT_EQ(cookies[before + 1], "bbc_session=signed-in");
  EXPECT_EQ(cookies[before + 2], "") << "the cookie survived the logout";
}

// ---- clip windows

struct ClipRun : ::testing::Test {
  App& app = *new App(platform());  // immortal, as in the product
  void SetUp() override {
    setenv("TORAVEL_VIEWER_BASE", ("http://127.0.0.1:" + std::to_string(g_http)).c_str(), 1);
  }
  void TearDown() override {
    for (const char* l : {kClipYoutubeLabel, kClipXLabel, kTekkenDocsLabel})
      if (std::shared_ptr<Window> w = platform().windows.find(l)) (void)w->destroy();
  }
};

std::vector<std::string> launched() { return testkit::file_lines(g_out + "/launched.log"); }

TEST_F(ClipRun, TheViewerLoadsDarkWithoutBridgeAndOnlyClipsLeaveForTheBrowser) {
  ASSERT_TRUE(open_clip_page(app, "https://www.youtube.com/watch?v=abc&t=5s").ok());
  // The viewer's query asks the fixture page to try leaving.
  std::shared_ptr<Window> w = platform().windows.find(kClipYoutubeLabel);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->navigate("http://127.0.0.1:" + std::to_string(g_http) + "/viewer/?leave=1#yt=abc").ok());
  ASSERT_TRUE(wait_until([] { return !requests_to("/report?page=%2Fviewer%2F").empty(); }, 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // The viewer's links, as a user's clicks (a script of ours counts as one).
  const std::string click =
      "var a = document.createElement('a'); a.href = 'toravel-open:' + encodeURIComponent(%s); "
      "document.body.appendChild(a); a.click();";
  auto clicked = [&](const std::string& target) {
    std::string js = click;
    js.replace(js.find("%s"), 2, "'" + target + "'");
    return w->run_script(js);
  };
  ASSERT_TRUE(clicked("https://www.youtube.com/watch?v=abc").ok());
  ASSERT_TRUE(clicked("https://evil.invalid/").ok());
  ASSERT_TRUE(wait_until([] { return launched().size() >= 2; }, 15)) << "toravel-open reached no browser";
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // The viewer's scripted request (before the clicks) and the clicked clip; never the other site.
  EXPECT_EQ(launched(),
            (std::vector<std::string>{"https://www.youtube.com/watch?v=timer", "https://www.youtube.com/watch?v=abc"}));
  EXPECT_TRUE(requests_to("/elsewhere").empty()) << "a page of the viewer's origin other than the viewer loaded";
  auto reports = requests_to("/report?page=%2Fviewer%2F");
  ASSERT_FALSE(reports.empty());
  for (auto& r : reports) {
    const std::string p = r["path"];
    EXPECT_NE(p.find("bridge=false"), std::string::npos) << p;
    EXPECT_NE(p.find("dark=true"), std::string::npos) << p;
    EXPECT_NE(p.find("early=boolean"), std::string::npos) << p;
  }
  // A pop-up request (from a user's click: our script counts as one) becomes a navigation of
  // the same window.
  ASSERT_TRUE(w->run_script("var a = document.createElement('a'); a.href = '/viewer/#popup=1'; "
                            "a.target = '_blank'; document.body.appendChild(a); a.click();").ok());
  EXPECT_TRUE(wait_until([&] {
    auto u = w->current_url();
    return u && u->find("popup=1") != std::string::npos;
  }, 5)) << w->current_url().value_or("?");
  auto labels = platform().windows.labels();
  EXPECT_EQ(std::count(labels.begin(), labels.end(), std::string(kClipYoutubeLabel)), 1);
}

TEST_F(ClipRun, APostClosesTheVideoWindowAndTheWindowsSitBesideMain) {
  ASSERT_TRUE(open_clip_page(app, "https://www.youtube.com/watch?v=abc").ok());
  ASSERT_TRUE(open_clip_page(app, "https://x.com/a/status/12345").ok());
  EXPECT_TRUE(gone(kClipYoutubeLabel));
  std::shared_ptr<Window> x = platform().windows.find(kClipXLabel);
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(wait_until([&] { return x->outer_position() && x->outer_position()->x > 0; }, 5));
  // No main window in this run: the primary monitor (1920 wide) decides.
  auto pos = x->outer_position();
  ASSERT_TRUE(pos.has_value());
  EXPECT_NEAR(pos->x, 1920 - 600 - 24, 2);
  EXPECT_NEAR(pos->y, 64, 2);
}

bool mapped(const char* role);

// A closed window's object may stay behind a while for callers that still hold it; what its
// hooks captured (the side windows' settings among it) must not stay with it.
TEST(ClosedWindow, LetsGoOfWhatItsHooksHold) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> seen = held;
  auto asked = std::make_shared<std::atomic<int>>(0);
  WindowSpec spec;
  spec.label = "hooks-released";
  spec.url = "http://127.0.0.1:" + std::to_string(g_http) + "/viewer/#yt=hooks";
  spec.visible = true;
  spec.on_navigation = [held, asked](Window&, const std::string&, bool) { return ++*asked, true; };
  spec.on_new_window = [held](Window&, const std::string&) {};
  held.reset();
  auto made = platform().windows.create(spec);
  ASSERT_TRUE(made);
  spec = {};
  ASSERT_TRUE(wait_until([&] { return asked->load() > 0; }, 20)) << "the navigation hook never ran";
  EXPECT_FALSE(seen.expired());
  ASSERT_TRUE((*made)->destroy().ok());
  EXPECT_TRUE(wait_until([] { return gone("hooks-released"); }, 5));
  EXPECT_TRUE(seen.expired()) << "the closed window still holds its hooks' captures";
}

// A closed window's object goes with its last holder: the host's list lets go of it once the
// close has run, and a holder meanwhile gets failures from it, never a freed object.
TEST(ClosedWindow, GoesWithItsLastHolderWhoGetsFailuresMeanwhile) {
  const std::string url = "http://127.0.0.1:" + std::to_string(g_http) + "/viewer/#yt=object";
  std::shared_ptr<Window> held;
  {
    WindowSpec spec;
    spec.label = "object-freed";
    spec.url = url;
    spec.visible = true;
    spec.on_navigation = [](Window&, const std::string&, bool) { return true; };
    auto made = platform().windows.create(spec);
    ASSERT_TRUE(made);
    held = *made;
  }
  const std::weak_ptr<Window> seen = held;
  ASSERT_TRUE(wait_until([] { return mapped("object-freed"); }, 20));
  ASSERT_TRUE(held->destroy().ok());
  ASSERT_TRUE(wait_until([] { return gone("object-freed"); }, 5));
  EXPECT_EQ(platform().windows.find("object-freed"), nullptr);
  EXPECT_FALSE(held->navigate(url).ok());
  EXPECT_FALSE(held->is_visible().has_value());
  EXPECT_FALSE(held->current_url().has_value());
  EXPECT_FALSE(held->destroy().ok());
  EXPECT_TRUE(wait_until([&] { return seen.use_count() == 1; }, 5)) << "the list still holds it";
  held.reset();
  EXPECT_TRUE(seen.expired()) << "something else holds the closed window";
  // A window of the same label opens again as a new one.
  WindowSpec again;
  again.label = "object-freed";
  again.url = url;
  auto reopened = platform().windows.create(again);
  ASSERT_TRUE(reopened) << reopened.error();
  ASSERT_TRUE((*reopened)->destroy().ok());
}

// Closing a window from inside its own navigation hook (the clip and move-page rules can): the
// hook's window is still there while the hook runs, and goes once it has returned.
TEST(ClosedWindow, ClosedFromItsOwnHook) {
  auto asked = std::make_shared<std::atomic<int>>(0);
  std::weak_ptr<Window> seen;
  {
    WindowSpec spec;
    spec.label = "closed-in-hook";
    spec.url = "http://127.0.0.1:" + std::to_string(g_http) + "/viewer/#yt=hook";
    spec.visible = true;
    spec.on_navigation = [asked](Window& w, const std::string&, bool) {
      ++*asked;
      (void)w.destroy();
      (void)w.label();  // the object is still whole here
      return false;
    };
    auto made = platform().windows.create(spec);
    ASSERT_TRUE(made);
    seen = *made;
  }
  ASSERT_TRUE(wait_until([&] { return asked->load() > 0; }, 20)) << "the navigation hook never ran";
  EXPECT_TRUE(wait_until([] { return gone("closed-in-hook"); }, 5));
  EXPECT_TRUE(wait_until([&] { return seen.expired(); }, 5)) << "the closed window was never freed";
}

// Closing a window lets go of its web view: nothing of ours keeps a reference to it.
TEST(ClosedWindow, FreesItsWebView) {
  WindowSpec spec;
  spec.label = "view-freed";
  spec.url = "http://127.0.0.1:" + std::to_string(g_http) + "/viewer/#yt=view";
  spec.visible = true;
  spec.on_navigation = [](Window&, const std::string&, bool) { return true; };
  auto made = platform().windows.create(spec);
  ASSERT_TRUE(made);
  ASSERT_TRUE(wait_until([] { return mapped("view-freed"); }, 20));
  static std::atomic<bool> freed{false};  // the weak reference's note may come after a failed wait
  freed = false;
  bool watched = platform().ui.invoke_and_wait([] {
    bool found = false;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      const char* r = gtk_window_get_role(GTK_WINDOW(l->data));
      GtkWidget* view = gtk_bin_get_child(GTK_BIN(l->data));
      if (!r || std::string(r) != "view-freed" || !WEBKIT_IS_WEB_VIEW(view)) continue;
      g_object_weak_ref(G_OBJECT(view), [](gpointer, GObject*) { freed = true; }, nullptr);
      found = true;
    }
    g_list_free(all);
    return found;
  });
  ASSERT_TRUE(watched) << "no web view in the window";
  ASSERT_TRUE((*made)->destroy().ok());
  EXPECT_TRUE(wait_until([] { return freed.load(); }, 10)) << "the web view outlived its window";
}

// The web view in the window of `role`, with a reference the caller lets go of (null: none).
WebKitWebView* held_view_of(const char* role) {
  return platform().ui.invoke_and_wait([&]() -> WebKitWebView* {
    WebKitWebView* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      const char* r = gtk_window_get_role(GTK_WINDOW(l->data));
      GtkWidget* view = gtk_bin_get_child(GTK_BIN(l->data));
      if (r && std::string(r) == role && view && WEBKIT_IS_WEB_VIEW(view))
        found = WEBKIT_WEB_VIEW(g_object_ref(view));
    }
    g_list_free(all);
    return found;
  });
}

bool loading(WebKitWebView* view) {
  return platform().ui.invoke_and_wait([&] { return webkit_web_view_is_loading(view) != FALSE; });
}

std::string uri_of(WebKitWebView* view) {
  return platform().ui.invoke_and_wait([&] {
    const char* u = webkit_web_view_get_uri(view);
    return std::string(u ? u : "");
  });
}

// WebKit leaves something of ours behind for every web view made (and a thread, now and then,
// for every web process started): a side window that opens again takes the closed one's view,
// emptied at the close, and the new window's own rules apply to it.
TEST_F(ClipRun, AReopenedWindowTakesTheClosedOnesEmptiedViewWithItsOwnRules) {
  auto reports = [] { return requests_to("/report?page=%2Fviewer%2F").size(); };
  std::size_t seen = reports();
  ASSERT_TRUE(open_clip_page(app, "https://www.youtube.com/watch?v=first").ok());
  ASSERT_TRUE(wait_until([&] { return reports() > seen; }, 20)) << "the first viewer never loaded";
  WebKitWebView* view = held_view_of(kClipYoutubeLabel);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(platform().windows.find(kClipYoutubeLabel)->destroy().ok());
  ASSERT_TRUE(wait_until([] { return gone(kClipYoutubeLabel); }, 5));
  // The blank page in, not only asked for: a view still on its old page is not handed out.
  EXPECT_TRUE(wait_until([&] { return uri_of(view) == "about:blank" && !loading(view); }, 10))
      << "the closed window's page stayed: " << uri_of(view);

  seen = reports();
  ASSERT_TRUE(open_clip_page(app, "https://www.youtube.com/watch?v=second").ok());
  WebKitWebView* again = held_view_of(kClipYoutubeLabel);
  EXPECT_EQ(again, view) << "the reopened window made a web view of its own";
  ASSERT_TRUE(wait_until([&] { return reports() > seen; }, 20)) << "the second viewer never loaded";
  EXPECT_NE(uri_of(view).find("yt=second"), std::string::npos) << uri_of(view);
  // The new window's new-window rule: a pop-up loads in this same window.
  std::shared_ptr<Window> w = platform().windows.find(kClipYoutubeLabel);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->run_script("var a = document.createElement('a'); a.href = '/viewer/#popup=again'; "
                            "a.target = '_blank'; document.body.appendChild(a); a.click();").ok());
  EXPECT_TRUE(wait_until([&] {
    auto u = w->current_url();
    return u && u->find("popup=again") != std::string::npos;
  }, 10)) << w->current_url().value_or("?");
  platform().ui.invoke_and_wait([&] {
    g_object_unref(view);
    if (again) g_object_unref(again);
  });
}

// Closed and opened again at once, before the closed page's blank page is in: the new window loads
// its viewer as a document of its own (the kept view, still on the old viewer, would only have moved
// to the new fragment, and the blank page would have come over it afterwards).
TEST_F(ClipRun, AWindowReopenedAtOnceLoadsItsOwnPage) {
  auto reports = [] { return requests_to("/report?page=%2Fviewer%2F").size(); };
  std::size_t seen = reports();
  ASSERT_TRUE(open_clip_page(app, "https://www.youtube.com/watch?v=before").ok());
  ASSERT_TRUE(wait_until([&] { return reports() > seen; }, 20)) << "the first viewer never loaded";
  seen = reports();
  ASSERT_TRUE(platform().ui.invoke_and_wait([&] {
    if (!platform().windows.find(kClipYoutubeLabel)->destroy().ok()) return false;
    return open_clip_page(app, "https://www.youtube.com/watch?v=after").ok();
  }));
  EXPECT_TRUE(wait_until([&] { return reports() > seen; }, 20)) << "the reopened window's viewer never loaded";
  std::shared_ptr<Window> w = platform().windows.find(kClipYoutubeLabel);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(wait_until([&] {
    auto u = w->current_url();
    return u && u->find("yt=after") != std::string::npos;
  }, 10)) << w->current_url().value_or("?");
}

// A window of our own pages never takes a kept view nor joins the outside pages' web process.
TEST(KeptWebViews, AreRefusedToAWindowWithThePageBridge) {
  WindowSpec spec;
  spec.label = "bridged-kept";
  spec.url = "http://127.0.0.1:" + std::to_string(g_http) + "/viewer/#yt=bridged";
  spec.page_bridge = true;
  spec.bridge_origin = "http://127.0.0.1:" + std::to_string(g_http);
  spec.reuse_web_view = true;
  EXPECT_FALSE(platform().windows.create(spec));
  EXPECT_TRUE(gone("bridged-kept"));
}

// ---- measure: open_clip_page to window shown and to page loaded

bool mapped(const char* role) {
  return platform().ui.invoke_and_wait([&] {
    GList* all = gtk_window_list_toplevels();
    bool yes = false;
    for (GList* l = all; l; l = l->next) {
      const char* r = gtk_window_get_role(GTK_WINDOW(l->data));
      if (r && std::string(r) == role && gtk_widget_get_mapped(GTK_WIDGET(l->data))) yes = true;
    }
    g_list_free(all);
    return yes;
  });
}

// Resident memory of this process and of its WebKit helper processes, in KiB.
long resident_kib() {
  long total = 0;
  const std::string self = std::to_string(getpid());
  DIR* d = opendir("/proc");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    std::string pid = e->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string status = read_file("/proc/" + pid + "/status");
    std::string ppid, rss;
    std::istringstream in(status);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("PPid:", 0) == 0) ppid = line.substr(5);
      if (line.rfind("VmRSS:", 0) == 0) rss = line.substr(6);
    }
    ppid.erase(0, ppid.find_first_not_of(" \t"));
    if (pid == self || ppid == self) total += std::atol(rss.c_str());
  }
  closedir(d);
  return total;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

int run_bench() {
  setenv("TORAVEL_VIEWER_BASE", ("http://127.0.0.1:" + std::to_string(g_http)).c_str(), 1);
  App& app = *new App(platform());
  // Memory first, on a fresh process: the clip window loaded, then the move-page window too.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long rss_before = resident_kib();
  std::size_t seen = requests_to("/report?page=%2Fviewer%2F").size();
  if (!open_clip_page(app, "https://www.youtube.com/watch?v=memory").ok()) return 1;
  wait_until([&] { return requests_to("/report?page=%2Fviewer%2F").size() > seen; }, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const long rss_clip = resident_kib();
  (void)open_move_page(app, "https://tekkendocs.com/t8/jin");  // no network: the window alone
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const long rss_both = resident_kib();
  for (const char* l : {kClipYoutubeLabel, kTekkenDocsLabel})
    if (std::shared_ptr<Window> w = platform().windows.find(l)) (void)w->destroy();
  std::vector<double> shown, loaded, base_shown, base_loaded;
  using clock = std::chrono::steady_clock;
  auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (int i = 0; i < 7; ++i) {
    // Baseline: a plain window of ours on the same page, no side-window pieces.
    std::size_t n = requests_to("/report?page=%2Fviewer%2F").size();
    auto t0 = clock::now();
    WindowSpec plain;
    plain.label = "bench-plain";
    plain.url = "http://127.0.0.1:" + std::to_string(g_http) + "/viewer/#yt=base&app=1";
    plain.visible = true;
    plain.inner_size = {720, 480};
    auto made = platform().windows.create(plain);
    if (!made) return 1;
    wait_until([] { return mapped("bench-plain"); }, 20);
    base_shown.push_back(ms(clock::now() - t0));
    wait_until([&] { return requests_to("/report?page=%2Fviewer%2F").size() > n; }, 20);
    base_loaded.push_back(ms(clock::now() - t0));
    (void)(*made)->destroy();

    n = requests_to("/report?page=%2Fviewer%2F").size();
    t0 = clock::now();
    if (!open_clip_page(app, "https://www.youtube.com/watch?v=bench" + std::to_string(i)).ok()) return 1;
    wait_until([] { return mapped(kClipYoutubeLabel); }, 20);
    shown.push_back(ms(clock::now() - t0));
    wait_until([&] { return requests_to("/report?page=%2Fviewer%2F").size() > n; }, 20);
    loaded.push_back(ms(clock::now() - t0));
    if (std::shared_ptr<Window> w = platform().windows.find(kClipYoutubeLabel)) (void)w->destroy();
  }
  std::printf("open_clip_page -> window shown : median %.1f ms (plain window %.1f ms, ratio %.2f)\n",
              median(shown), median(base_shown), median(shown) / median(base_shown));
  std::printf("open_clip_page -> page loaded  : median %.1f ms (plain window %.1f ms, ratio %.2f)\n",
              median(loaded), median(base_loaded), median(loaded) / median(base_loaded));
  std::printf("resident memory (process + WebKit helpers): %ld KiB with no window, +%ld KiB with the clip "
              "window loaded, +%ld KiB with the move-page window too\n",
              rss_before, rss_clip - rss_before, rss_both - rss_before);
  return 0;
}

// This process alone: resident memory (KiB), open descriptors, threads.
struct Figures {
  long rss_kib = 0;
  long fds = 0;
  long threads = 0;
  long with_helpers_kib = 0;
  long anon_kib = 0, file_kib = 0, shmem_kib = 0;  // resident memory split: private, mapped files, shared
};
Figures figures() {
  Figures f;
  std::istringstream in(read_file("/proc/self/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) f.rss_kib = std::atol(line.c_str() + 6);
    if (line.rfind("Threads:", 0) == 0) f.threads = std::atol(line.c_str() + 8);
    if (line.rfind("RssAnon:", 0) == 0) f.anon_kib = std::atol(line.c_str() + 8);
    if (line.rfind("RssFile:", 0) == 0) f.file_kib = std::atol(line.c_str() + 8);
    if (line.rfind("RssShmem:", 0) == 0) f.shmem_kib = std::atol(line.c_str() + 9);
  }
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++f.fds;
    closedir(d);
    --f.fds;  // the one opendir holds
  }
  f.with_helpers_kib = resident_kib();
  return f;
}

// `n` opens and closes of the side windows, in turn the YouTube clip window, the X clip window
// and the move-page window, each shown (the clip windows loaded) and then closed. Prints this
// process's figures after a warm-up and every n/10; fails when memory ends more than 5 MB over
// the warm-up figure or descriptors or threads end above it.
// The warm-up is n/20 opens and at least 10 s: WebKit's memory-pressure monitor, started with
// the first web process, opens its /proc and cgroup files (7 descriptors, kept for good) at its
// first reading some seconds later, which a quick warm-up would count as growth.
// The viewer's load reports in the fixture's request log, counted as the log grows: the soak's
// own bookkeeping must not grow with the opens (reading the whole log at every look did, by
// the log's size, in this very process).
class ViewerReports {
 public:
  std::size_t count() {
    std::ifstream in(g_out + "/requests.log", std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written: read it whole next time
      offset_ += line.size() + 1;
      Json r = Json::parse(line, nullptr, false);
      if (r.is_object() && r["path"].is_string() &&
          r["path"].get<std::string>().rfind("/report?page=%2Fviewer%2F", 0) == 0)
        ++count_;
    }
    return count_;
  }

 private:
  std::size_t offset_ = 0;
  std::size_t count_ = 0;
};

int run_soak(int n) {
  setenv("TORAVEL_VIEWER_BASE", ("http://127.0.0.1:" + std::to_string(g_http)).c_str(), 1);
  App& app = *new App(platform());
  const int warm = std::max(1, n / 20);
  const int every = std::max(1, n / 10);
  ViewerReports reports;
  auto one = [&](int i) {
    std::size_t seen = reports.count();
    const int kind = i % 3;
    const char* label = kind == 0 ? kClipYoutubeLabel : kind == 1 ? kClipXLabel : kTekkenDocsLabel;
    Status opened = kind == 0   ? open_clip_page(app, "https://www.youtube.com/watch?v=soak" + std::to_string(i))
                    : kind == 1 ? open_clip_page(app, "https://x.com/a/status/" + std::to_string(1000000 + i))
                                : open_move_page(app, "https://tekkendocs.com/t8/jin");
    if (!opened.ok()) return false;
    if (!wait_until([&] { return platform().windows.find(label) != nullptr; }, 20)) return false;
    if (kind != 2 && !wait_until([&] { return reports.count() > seen; }, 20))
      return false;
    if (std::shared_ptr<Window> w = platform().windows.find(label)) (void)w->destroy();
    return wait_until([&] { return platform().windows.find(label) == nullptr; }, 20);
  };
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
  auto print = [](const char* at, int i, const Figures& f) {
    std::printf("%-8s %6d opens: rss %7ld KiB  fds %4ld  threads %3ld  (with WebKit helpers %7ld KiB; anon %ld, "
                "file %ld, shmem %ld)\n",
                at, i, f.rss_kib, f.fds, f.threads, f.with_helpers_kib, f.anon_kib, f.file_kib, f.shmem_kib);
    std::fflush(stdout);
  };
  const auto warm_until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int opened = 0;
  for (; opened < warm || std::chrono::steady_clock::now() < warm_until; ++opened)
    if (!one(opened)) return std::printf("open %d failed\n", opened), 1;
  settle();
  const Figures base = figures();
  print("warm-up", 0, base);
  Figures last = base;
  for (int i = 1; i <= n; ++i) {
    if (!one(opened + i)) return std::printf("open %d failed\n", i), 1;
    if (i % every == 0 || i == n) {
      settle();
      last = figures();
      print("after", i, last);
    }
  }
  const long grew = last.rss_kib - base.rss_kib;
  const bool ok = grew <= 5 * 1024 && last.fds <= base.fds && last.threads <= base.threads;
  std::printf("side windows: %d opens and closes, memory %+ld KiB, descriptors %+ld, threads %+ld: %s\n", n, grew,
              last.fds - base.fds, last.threads - base.threads, ok ? "bounded" : "GROWING");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace toravel

int main(int argc, char** argv) {
  toravel::g_backend = toravel::testkit::start_gtk_backend(argc, argv);
  if (!toravel::testkit::have_env({"SIDE_FIXTURE_DIR", "SIDE_FIXTURE_CERT"})) return 2;
  const char* out = std::getenv("SIDE_FIXTURE_DIR");
  const char* cert = std::getenv("SIDE_FIXTURE_CERT");
  toravel::g_out = out;
  std::istringstream ports(toravel::read_file(toravel::g_out + "/ports"));
  ports >> toravel::g_https >> toravel::g_http;
  auto* host = dynamic_cast<toravel::linux_backend::WebKitHost*>(&toravel::g_backend->platform().windows);
  bool bench = false;
  int soak = 0;
  for (int i = 1; i < argc; ++i) {
    bench = bench || std::string(argv[i]) == "--bench";
    if (std::string(argv[i]) == "--soak" && i + 1 < argc) soak = std::atoi(argv[i + 1]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return toravel::testkit::run_beside_gtk_loop(*toravel::g_backend, [&] {
    for (const char* h : {"127.0.0.1", "localhost"}) {
      auto s = host->trust_test_certificate(cert, h);
      if (!s) {
        std::cerr << "certificate: " << s.error() << "\n";
        return 2;
      }
    }
    if (soak > 0) return toravel::run_soak(soak);
    return bench ? toravel::run_bench() : RUN_ALL_TESTS();
  });
}
