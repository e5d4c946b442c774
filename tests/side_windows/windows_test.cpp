// Move-page and clip windows on the fake backend: building, reuse, one clip kind at a time,
// placement, the windows' handlers, and the commands' replies.
#include <gtest/gtest.h>

#include "commands/fixture.h"
#include "lib/side_windows.h"

namespace toravel {
namespace {

using testing::CommandFixture;

// The start time is part of the link so that the viewer address built from it shows the conversion
// from `90s` to `t=90`.
const char* kVideo = "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=90s";
const char* kPost = "https://x.com/someone/status/1790000000000000000";
const char* kMovePage = "https://tekkendocs.com/t8/jin/1,1";

// Adds short access to the fake windows by label.
struct SideFixture : CommandFixture {
  // Gives null when no window has the label, which the tests use to check that a window is closed.
  fake::FakeWindow* win(const char* label) { return fake.windows.fake(label); }
  // Dereferences without a check, so it must not be called after a test has destroyed the main
  // window.
  fake::FakeWindow& main() { return *win("main"); }
};

TEST(ClipWindows, AVideoBuildsTheYoutubeWindowOnTheViewerWithItsLookAndPlace) {
  SideFixture f;
  // Physical pixels, set before the clip opens because the position is worked out when the window
  // is built. At scale 2 main's right edge is at 100 + 1280 = 1380, and 1380 - 720 - 48 gives the
  // 612 expected below.
  f.main().state.pos = {200, 100};
  f.main().outer = Size{2560, 1440};
  f.main().scale = 2.0;
  ASSERT_TRUE(open_clip_page(f.app, kVideo).ok());
  auto* w = f.win("clip-youtube");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->spec.url, "https://toravel.app/viewer/#yt=dQw4w9WgXcQ&t=90&app=1");
  EXPECT_EQ(w->spec.title, "YouTube — youtube.com");
  EXPECT_EQ(w->spec.inner_size, (Size{720, 480}));
  EXPECT_EQ(w->spec.min_inner_size, (Size{360, 300}));
  EXPECT_EQ(w->spec.background, (Rgb{0x0B, 0x0E, 0x14}));
  EXPECT_TRUE(w->spec.visible);
  EXPECT_TRUE(w->spec.dark_theme);
  // The viewer and the pages it embeds come from outside, so this window must not give them the
  // bridge to the app's commands.
  EXPECT_FALSE(w->spec.page_bridge);
  EXPECT_TRUE(w->spec.reuse_web_view);
  // The whole list is compared, so any further script added to the clip window fails here.
  EXPECT_EQ(w->spec.init_scripts, std::vector<std::string>{clip_dark_script()});
  EXPECT_EQ(w->spec.position, (LogicalPoint{612, 146}));
}

TEST(ClipWindows, APostBuildsTheXWindowAndClosesTheVideoWindow) {
  SideFixture f;
  ASSERT_TRUE(open_clip_page(f.app, kVideo).ok());
  ASSERT_TRUE(open_clip_page(f.app, kPost).ok());
  // The video window is closed by opening the post, not just hidden: only one kind of clip is open
  // at a time.
  EXPECT_EQ(f.win("clip-youtube"), nullptr);
  auto* x = f.win("clip-x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->spec.title, "X — x.com");
  EXPECT_EQ(x->spec.inner_size, (Size{600, 860}));
  EXPECT_EQ(x->spec.url, "https://toravel.app/viewer/#x=1790000000000000000&app=1");
  EXPECT_TRUE(x->spec.reuse_web_view);
}

// Moves and minimizes the window as a user might, then opens another post. The same window must
// come back with the new address, in its old place.
TEST(ClipWindows, AnOpenWindowOfTheKindIsReusedWhereTheUserPutIt) {
  SideFixture f;
  ASSERT_TRUE(open_clip_page(f.app, kPost).ok());
  auto* x = f.win("clip-x");
  x->state.pos = {5, 6};
  x->state.minimized = true;
  // Drops the operations of the first opening, so the list checked below holds only what the reuse
  // did.
  f.fake.log.clear();
  ASSERT_TRUE(open_clip_page(f.app, "https://x.com/other/status/42").ok());
  // Compares the pointer, not just the label: a window closed and built again would lose the place
  // the user gave it.
  EXPECT_EQ(f.win("clip-x"), x);
  EXPECT_EQ(x->url, "https://toravel.app/viewer/#x=42&app=1");
  EXPECT_EQ(x->state.pos, (Point{5, 6}));
  // The full sequence in order. It has no create and no move in it, and the window is unminimized
  // before it is shown and focused.
  EXPECT_EQ(f.fake.log.ops(), (std::vector<std::string>{"clip-x:set_title", "clip-x:navigate",
                                                          "clip-x:unminimize", "clip-x:show",
                                                          "clip-x:focus"}));
}

// On reuse, a failed title or show still replies with success, because the page itself can load. A
// failed navigate or focus is returned with the backend's own text.
TEST(ClipWindows, ReusedWindowFailuresToNavigateOrFocusAreTheReplyOthersAreIgnored) {
  SideFixture f;
  ASSERT_TRUE(open_clip_page(f.app, kPost).ok());
  f.fake.log.fail("clip-x:set_title", "no title");
  f.fake.log.fail("clip-x:show", "no show");
  EXPECT_TRUE(open_clip_page(f.app, kPost).ok());
  f.fake.log.fail("clip-x:focus", "focus refused", 1);
  EXPECT_EQ(open_clip_page(f.app, kPost).error(), "focus refused");
  f.fake.log.fail("clip-x:navigate", "navigation failed", 1);
  EXPECT_EQ(open_clip_page(f.app, kPost).error(), "navigation failed");
}

// The last case fails in the parser, before the host rules are asked, so it carries the parser's
// text instead of the app's message.
TEST(ClipWindows, RefuseLinksThatAreNotClipsWithTheirTexts) {
  SideFixture f;
  struct Case {
    const char* url;
    const char* error;
  } cases[] = {{"https://youtu.be/dQw4w9WgXcQ", "YouTubeとX以外は小窓で開きません"},
               {"http://www.youtube.com/watch?v=abc", "YouTubeとX以外は小窓で開きません"},
               {"https://example.com/", "YouTubeとX以外は小窓で開きません"},
               {"no url here", "relative URL without a base"}};
  for (const auto& c : cases) EXPECT_EQ(open_clip_page(f.app, c.url).error(), c.error) << c.url;
  // A refused link leaves no window behind; the fixture's own two are all there is.
  EXPECT_EQ(f.fake.windows.labels(), (std::vector<std::string>{"main", "sf6"}));
}

// Changing the base moves both the address that is loaded and the origin the window may navigate
// to, so the usual viewer address is refused while the variable is set.
TEST(ClipWindows, TheViewerBaseComesFromTheEnvironmentAndABadOneFailsWithTheParsersText) {
  SideFixture f;
  f.fake.env.vars["TORAVEL_VIEWER_BASE"] = "http://127.0.0.1:5173";
  ASSERT_TRUE(open_clip_page(f.app, kPost).ok());
  auto* x = f.win("clip-x");
  EXPECT_EQ(x->spec.url, "http://127.0.0.1:5173/viewer/#x=1790000000000000000&app=1");
  EXPECT_TRUE(x->page_navigates("http://127.0.0.1:5173/viewer/#x=2&app=1"));
  EXPECT_FALSE(x->page_navigates("http://127.0.0.1:5173/"));
  EXPECT_FALSE(x->page_navigates("https://toravel.app/viewer/"));
  (void)x->destroy();
  // An empty value is taken as it is, so the viewer address has no scheme or host and does not
  // parse. The earlier window was destroyed first, so the null check below shows that the failure
  // built nothing.
  f.fake.env.vars["TORAVEL_VIEWER_BASE"] = "";
  EXPECT_EQ(open_clip_page(f.app, kPost).error(), "relative URL without a base");
  EXPECT_EQ(f.win("clip-x"), nullptr);
}

// In the clip window a `toravel-open:` link works without a click as well, since the viewer may
// need it when a video can't be embedded. The target is still limited to clip addresses.
TEST(ClipWindows, ToravelOpenLinksGoToTheBrowserOnlyForClipsWithOrWithoutAClickAndNewWindowsStayInside) {
  SideFixture f;
  ASSERT_TRUE(open_clip_page(f.app, kVideo).ok());
  auto* w = f.win("clip-youtube");
  // The navigation is refused even when the link is honoured: the address is a message to the app,
  // not a page to load.
  EXPECT_FALSE(w->page_navigates("toravel-open:https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dabc"));
  // The viewer's own scripted request (no click, e.g. a video that refuses to be embedded).
  EXPECT_FALSE(w->page_navigates("toravel-open:https%3A%2F%2Fx.com%2Fa%2Fstatus%2F1", false));
  EXPECT_FALSE(w->page_navigates("toravel-open:https%3A%2F%2Fevil.example%2F"));
  EXPECT_FALSE(w->page_navigates("toravel-open:https%3A%2F%2Fevil.example%2F", false));
  EXPECT_FALSE(w->page_navigates("https://evil.example/"));
  // The exact list also covers the refused targets above: had one of them reached the browser,
  // there would be a third entry.
  EXPECT_EQ(f.fake.launcher.opened,
            (std::vector<std::string>{"https://www.youtube.com/watch?v=abc", "https://x.com/a/status/1"}));
  // Taken before the pop-up requests, to prove that neither of them makes a window.
  const auto before = f.fake.windows.labels();
  w->page_opens_window("https://www.youtube.com/watch?v=zzz");
  EXPECT_EQ(w->url, "https://www.youtube.com/watch?v=zzz");
  w->page_opens_window("https://evil.example/");
  // A refused pop-up leaves the page that was showing in place.
  EXPECT_EQ(w->url, "https://www.youtube.com/watch?v=zzz");
  EXPECT_EQ(f.fake.windows.labels(), before);
}

// With main gone, the position comes from the monitor: 2560 / 2 - 390 - 24 = 866 from the left and
// 64 from the top.
TEST(MovePageWindow, BuildsOnTheSitePageBesideTheMonitorEdgeWithoutMain) {
  SideFixture f;
  (void)f.main().destroy();
  f.fake.windows.monitor = MonitorInfo{{2560, 1440}, 2.0};
  ASSERT_TRUE(open_move_page(f.app, kMovePage).ok());
  auto* w = f.win("tekkendocs");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->spec.url, kMovePage);
  EXPECT_EQ(w->spec.title, "TekkenDocs — tekkendocs.com");
  EXPECT_EQ(w->spec.inner_size, (Size{390, 520}));
  // The minimum equals the opening size, so the window can be made larger but not smaller.
  EXPECT_EQ(w->spec.min_inner_size, (Size{390, 520}));
  EXPECT_EQ(w->spec.position, (LogicalPoint{866, 64}));
  EXPECT_TRUE(w->spec.init_scripts.empty());
  EXPECT_EQ(w->spec.background, std::nullopt);
  EXPECT_FALSE(w->spec.page_bridge);
  EXPECT_TRUE(w->spec.reuse_web_view);
}

// The position is optional: when it can't be worked out, the window still opens and its placement
// is left to the system.
TEST(MovePageWindow, SetsNoPositionWhenMainsGeometryOrTheMonitorCannotBeRead) {
  SideFixture f;
  // Main is still there but its position can't be read; that leaves the position unset.
  f.fake.log.fail("main:outer_position");
  ASSERT_TRUE(open_move_page(f.app, kMovePage).ok());
  EXPECT_EQ(f.win("tekkendocs")->spec.position, std::nullopt);
  (void)f.win("tekkendocs")->destroy();
  (void)f.main().destroy();
  // The second way to end without a position: main is destroyed, so the monitor is asked, and
  // there is none.
  f.fake.windows.monitor.reset();
  ASSERT_TRUE(open_move_page(f.app, kMovePage).ok());
  EXPECT_EQ(f.win("tekkendocs")->spec.position, std::nullopt);
}

TEST(MovePageWindow, ReusesTheWindowAndRefusesOtherSites) {
  SideFixture f;
  ASSERT_TRUE(open_move_page(f.app, kMovePage).ok());
  ASSERT_TRUE(open_move_page(f.app, "https://www.tekkendocs.com/t8/kazuya").ok());
  EXPECT_EQ(f.win("tekkendocs")->url, "https://www.tekkendocs.com/t8/kazuya");
  EXPECT_EQ(open_move_page(f.app, "https://wavu.wiki/t/Jin").error(), "TekkenDocsのページ以外は小窓で開きません");
  EXPECT_EQ(open_move_page(f.app, "http://tekkendocs.com/t8").error(), "TekkenDocsのページ以外は小窓で開きません");
  // This text does not parse at all, so the reply is the parser's and not the site rule's.
  EXPECT_EQ(open_move_page(f.app, "::").error(), "relative URL without a base");
}

TEST(MovePageWindow, OtherSitesOpenInTheBrowserAndMailLinksNowhere) {
  SideFixture f;
  ASSERT_TRUE(open_move_page(f.app, kMovePage).ok());
  auto* w = f.win("tekkendocs");
  EXPECT_TRUE(w->page_navigates("https://tekkendocs.com/t8/jin/2"));
  EXPECT_FALSE(w->page_navigates("https://wavu.wiki/t/Jin"));
  EXPECT_FALSE(w->page_navigates("mailto:someone@example.com"));
  // The two refused navigations left the page where it was.
  EXPECT_EQ(w->url, "https://tekkendocs.com/t8/jin/2");
  w->page_opens_window("https://www.tekkendocs.com/t8/lars");
  w->page_opens_window("https://github.com/");
  EXPECT_EQ(w->url, "https://www.tekkendocs.com/t8/lars");
  EXPECT_EQ(f.fake.launcher.opened, (std::vector<std::string>{"https://wavu.wiki/t/Jin", "https://github.com/"}));
  // A frame of the page or a scripted redirect to another site: refused, and no browser tab.
  EXPECT_FALSE(w->page_navigates("https://ads.example/frame", false));
  // The move page has no use for the viewer's scheme, so this is refused like any foreign address.
  EXPECT_FALSE(w->page_navigates("toravel-open:https%3A%2F%2Fx.com%2Fa%2Fstatus%2F1", false));
  // Still the two from above. A foreign address reaches the browser only from a user's click here,
  // so ads and redirects can't open tabs.
  EXPECT_EQ(f.fake.launcher.opened.size(), 2u);
  EXPECT_EQ(f.fake.windows.labels(), (std::vector<std::string>{"main", "sf6", "tekkendocs"}));
}

// The command itself returns no reply; the result arrives once the queued task has run. Each call
// is therefore followed by running one task, and `last_reply` is read only after that.
TEST(SideWindowCommands, RunAsTasksAndReplyNullOrTheErrorText) {
  SideFixture f;
  EXPECT_EQ(f.call("open_clip_page", {{"url", kPost}}), std::nullopt);
  ASSERT_TRUE(f.fake.threads.run("task"));
  EXPECT_EQ((*f.last_reply)->text, "null");
  EXPECT_NE(f.win("clip-x"), nullptr);
  EXPECT_EQ(f.call("open_move_page", {{"url", "https://example.com/"}}), std::nullopt);
  ASSERT_TRUE(f.fake.threads.run("task"));
  EXPECT_FALSE((*f.last_reply)->ok);
  EXPECT_EQ((*f.last_reply)->text, "TekkenDocsのページ以外は小窓で開きません");
  // Makes the backend refuse to create the window, to show that its text reaches the page
  // unchanged as the reply.
  f.fake.log.fail("windows:create clip-youtube", "no display");
  EXPECT_EQ(f.call("open_clip_page", {{"url", kVideo}}), std::nullopt);
  ASSERT_TRUE(f.fake.threads.run("task"));
  EXPECT_EQ((*f.last_reply)->text, "no display");
}

TEST(SideWindowCommands, TheLinksCommandsReplyThroughTheirTasksAndEmitToSf6) {
  SideFixture f;
  // A sid must be digits only; the `a` makes the link refuse it, and the refusal also comes
  // through the task.
  EXPECT_EQ(f.call("bbc_fetch", {{"sid", "12a"}}), std::nullopt);
  ASSERT_TRUE(f.fake.threads.run("task"));
  EXPECT_EQ((*f.last_reply)->text, "ユーザーコードが正しくありません");
  EXPECT_EQ(f.call("bbc_login"), std::nullopt);
  ASSERT_TRUE(f.fake.threads.run("task"));
  EXPECT_EQ((*f.last_reply)->text, "null");
  auto* login = f.win("bbc-login");
  ASSERT_NE(login, nullptr);
  // The sign-in window keeps its web data in a folder of its own, apart from the other windows'
  // data.
  EXPECT_EQ(login->spec.data_folder, *f.fake.folders.local_app_data() / "bbc-webview");
  // Puts the fake window on a page of the service by setting the field directly, so no navigation
  // handler runs before the message below.
  login->url = "https://www.streetfighter.com/6/buckler/ja-jp";
  // The page reports the sid by navigating to the link's scheme, with the link's token in the path
  // and the value in the fragment. The navigation is refused because it is only a message, and
  // `false` marks it as scripted, not clicked.
  EXPECT_FALSE(login->page_navigates("toravel-bbc://sid/" + bbc_link_of(f.app).message_token() + "#42", false));
  // The payload is JSON text, so 42 arrives as a quoted string. It goes to the sf6 window alone;
  // main must get nothing.
  EXPECT_EQ(f.events("sf6"), (std::vector<std::pair<std::string, std::string>>{{"bbc-sid", "\"42\""}}));
  EXPECT_TRUE(f.events("main").empty());
  EXPECT_EQ(f.call("bbc_logout"), std::nullopt);
  ASSERT_TRUE(f.fake.threads.run("task"));
  EXPECT_EQ((*f.last_reply)->text, "null");
  // Logging out also closes a sign-in window that is still open.
  EXPECT_EQ(f.win("bbc-login"), nullptr);
}

// The origin has to be both https and loopback. Each of the next two cases breaks one of these
// conditions, the last is empty, and all three fall back to the real service.
TEST(SideWindowCommands, TheLinkVisitsALoopbackStandInOnlyWhenTheTestHookNamesOne) {
  struct Case {
    const char* origin;
    const char* fetch_url;
  } cases[] = {
      {"https://127.0.0.1:40123", "https://127.0.0.1:40123/6/buckler/ja-jp/profile/12/battlelog"},
      {"http://127.0.0.1:40123", "https://www.streetfighter.com/6/buckler/ja-jp/profile/12/battlelog"},
      {"https://example.com:40123", "https://www.streetfighter.com/6/buckler/ja-jp/profile/12/battlelog"},
      {"", "https://www.streetfighter.com/6/buckler/ja-jp/profile/12/battlelog"},
  };
  for (const auto& c : cases) {
    SideFixture f;
    // Set before the link is first asked for, as the start address comes from the settings it is
    // made with.
    f.fake.env.vars["TORAVEL_BBC_ORIGIN"] = c.origin;
    ASSERT_TRUE(bbc_link_of(f.app).fetch("12").ok()) << c.origin;
    auto* w = f.win("bbc-fetch");
    ASSERT_NE(w, nullptr) << c.origin;
    EXPECT_EQ(w->spec.url, c.fetch_url) << c.origin;
    // Drops this app's link while the fixture is still alive; the next round has a new app and
    // needs its own link.
    forget_bbc_link(f.app);
  }
}

// Sending to a side window reports a failure and runs nothing in its page, so the app's events
// don't leak to outside sites.
TEST(SideWindowCommands, SideWindowsGetNoEvents) {
  SideFixture f;
  ASSERT_TRUE(open_clip_page(f.app, kPost).ok());
  EXPECT_FALSE(f.app.emit("clip-x", "bbc-sid", "\"1\"").ok());
  EXPECT_TRUE(f.win("clip-x")->page_calls.empty());
}

}  // namespace
}  // namespace toravel
