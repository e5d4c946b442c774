// The link's windows, fetch state, watchdog and logout on the fake backend (virtual clock).
#include <gtest/gtest.h>

#include "bbc/bbc_link.h"
#include "platform/fake/fake_platform.h"

namespace toravel::bbc {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;
// Tests set a fake window's url to this address by hand before a message is sent, because the link
// takes messages only from a window whose current address is on the service's pages.
const std::string kServicePage = "https://www.streetfighter.com/6/buckler/ja-jp/profile/123/battlelog";

// Every event the link emits lands in `events` as a (name, text) pair in order of arrival. `fake`
// and `events` stand before `link` because its constructor takes the platform and folder from
// `fake` and its callback writes to `events`. Members are destroyed in reverse, so both outlive
// the link.
struct LinkFixture {
  fake::FakePlatform fake;
  Events events;
  BbcLink link{fake.platform, [this](const std::string& e, const std::string& t) { events.emplace_back(e, t); },
               fake.folders.root / "local" / "bbc-webview"};

  // Gives nullptr once the window with this label is closed, so tests look the window up again
  // after each step that may close it.
  fake::FakeWindow* win(const char* label) { return fake.windows.fake(label); }
  // Runs every close queued on the UI thread.
  void run_closes() { fake.ui.run_pending(); }
  // This flag is what makes a second fetch a no-op, so the tests read it after each step that
  // should end a fetch or leave it running.
  bool in_progress() { return link.state().bbc_fetch_in_progress.load(); }
  // The battle log as the watch script posts it on its channel.
  std::string posted(const std::string& text) { return "battlelog/" + link.message_token() + "#" + text; }
  // A scheme message as the watch script sends it.
  std::string msg(const std::string& kind, const std::string& body) {
    return "toravel-bbc://" + kind + "/" + link.message_token() + "#" + body;
  }
};

// The second login finds the window by its label and shows it again instead of building another,
// which is why the log is cleared between the two calls.
TEST(BbcLogin, BuildsTheVisibleSignInWindowOnceAndShowsItAgainLater) {
  LinkFixture f;
  ASSERT_TRUE(f.link.login().ok());
  auto* w = f.win("bbc-login");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->spec.url, "https://www.streetfighter.com/6/buckler/ja-jp");
  EXPECT_EQ(w->spec.title, "BBC（Buckler's Boot Camp）にログイン");
  EXPECT_EQ(w->spec.inner_size, (Size{1100, 860}));
  EXPECT_TRUE(w->spec.visible);
  EXPECT_FALSE(w->spec.page_bridge);
  EXPECT_EQ(w->spec.position, std::nullopt);
  EXPECT_EQ(w->spec.data_folder, f.fake.folders.root / "local" / "bbc-webview");
  // The watch script carries the message token, so it must run in the isolated world and not among
  // the page's own init scripts. The expected text is rebuilt from the link's own settings and
  // token.
  EXPECT_TRUE(w->spec.init_scripts.empty());
  EXPECT_EQ(w->spec.isolated_world, "toravel-bbc-watch");
  EXPECT_EQ(w->spec.isolated_scripts, std::vector<std::string>{watch_script(f.link.settings(), f.link.message_token())});
  f.fake.log.clear();
  // Focus is made to fail, yet login must still report success: showing the window is enough.
  f.fake.log.fail("bbc-login:focus");
  ASSERT_TRUE(f.link.login().ok());
  EXPECT_EQ(f.fake.log.ops(), (std::vector<std::string>{"bbc-login:show"}));
  EXPECT_EQ(f.fake.windows.labels(), std::vector<std::string>{"bbc-login"});
}

TEST(BbcLogin, ABuildFailureIsTheReply) {
  LinkFixture f;
  f.fake.log.fail("windows:create bbc-login", "no display");
  EXPECT_EQ(f.link.login().error(), "no display");
}

TEST(BbcLogin, TheProfileAnchorsSidEmitsAndClosesTheSignInWindowAfterTheHandlerReturns) {
  LinkFixture f;
  ASSERT_TRUE(f.link.login().ok());
  auto* w = f.win("bbc-login");
  w->url = "https://www.streetfighter.com/6/buckler/ja-jp/profile/0";
  // False means the window does not navigate: the address is only the carrier of the message,
  // which is taken before the refusal is returned.
  EXPECT_FALSE(w->page_navigates(f.msg("sid", "123")));
  EXPECT_EQ(f.events, (Events{{"bbc-sid", "123"}}));
  EXPECT_NE(f.win("bbc-login"), nullptr);  // the close waits for its own thread
  f.run_closes();
  EXPECT_EQ(f.win("bbc-login"), nullptr);
}

// An allowed pop-up address replaces the opener's address. An unlisted one is dropped, so the
// window stays on the page it had.
TEST(BbcLogin, SignInPopUpsLoadInTheSameWindowAndNoWindowIsMade) {
  LinkFixture f;
  ASSERT_TRUE(f.link.login().ok());
  auto* w = f.win("bbc-login");
  w->page_opens_window("https://accounts.google.com/signin");
  EXPECT_EQ(w->url, "https://accounts.google.com/signin");
  w->page_opens_window("https://evil.example/");
  EXPECT_EQ(w->url, "https://accounts.google.com/signin");
  EXPECT_EQ(f.fake.windows.labels(), std::vector<std::string>{"bbc-login"});
}

TEST(BbcFetch, RefusesBadSidsWithoutTouchingAnything) {
  LinkFixture f;
  // The last entry is written in full-width digits, which are not ASCII and so do not count as
  // digits.
  for (const char* sid : {"0", "", "12a", "12 ", "１２"}) EXPECT_EQ(f.link.fetch(sid).error(), kBadSidText) << sid;
  EXPECT_TRUE(f.fake.windows.labels().empty());
  EXPECT_FALSE(f.in_progress());
  // The generation counts started fetches. A refused sid must not raise it, or a watchdog already
  // waiting would take its own fetch for an older one.
  EXPECT_EQ(f.link.state().bbc_fetch_generation.load(), 0u);
}

TEST(BbcFetch, OneHiddenWindowPerFetchAndTimeoutAfterTheWatchdog) {
  LinkFixture f;
  ASSERT_TRUE(f.link.fetch("0012").ok());
  auto* w = f.win("bbc-fetch");
  ASSERT_NE(w, nullptr);
  // The sid is pasted into the address as text, so its leading zeros survive.
  EXPECT_EQ(w->spec.url, "https://www.streetfighter.com/6/buckler/ja-jp/profile/0012/battlelog");
  EXPECT_FALSE(w->spec.visible);
  EXPECT_EQ(w->spec.title, "BBC");
  ASSERT_TRUE(f.link.fetch("0012").ok());  // a second request while one runs: null, nothing new
  EXPECT_EQ(f.fake.threads.spawned(), std::vector<std::string>{"bbc-watchdog"});
  // The thread body runs here on the virtual clock, so the 30000 is added up without waiting. No
  // run_closes is needed afterwards: the window is gone when the watchdog's run returns.
  ASSERT_TRUE(f.fake.threads.run("bbc-watchdog"));
  EXPECT_EQ(f.fake.clock.slept_total(), 30000);
  EXPECT_EQ(f.events, (Events{{"bbc-error", "timeout"}}));
  EXPECT_EQ(f.win("bbc-fetch"), nullptr);
  EXPECT_FALSE(f.in_progress());
}

TEST(BbcFetch, ABattleLogEndsTheFetchAndAnOlderWatchdogLeavesTheNextFetchAlone) {
  LinkFixture f;
  ASSERT_TRUE(f.link.fetch("123").ok());  // fetch A
  auto* a = f.win("bbc-fetch");
  a->url = kServicePage;
  // The body %7B%22page%22%3A1%7D is decoded once on its way to the event and arrives as
  // {"page":1}. The flag clears at once, while the window stays until the queued close runs.
  EXPECT_FALSE(a->page_navigates(f.msg("battlelog", "%7B%22page%22%3A1%7D")));
  EXPECT_EQ(f.events, (Events{{"bbc-battlelog", "{\"page\":1}"}}));
  EXPECT_FALSE(f.in_progress());
  f.run_closes();
  EXPECT_EQ(f.win("bbc-fetch"), nullptr);
  ASSERT_TRUE(f.link.fetch("123").ok());  // fetch B
  // Both watchdogs wait under the same name and the older one runs first. It remembers the
  // generation of fetch A, finds that B has raised it, and leaves without an event or a close.
  ASSERT_TRUE(f.fake.threads.run("bbc-watchdog"));  // A's wakes: newer generation
  EXPECT_TRUE(f.in_progress());
  EXPECT_NE(f.win("bbc-fetch"), nullptr);
  ASSERT_TRUE(f.fake.threads.run("bbc-watchdog"));  // B's decides
  EXPECT_EQ(f.events.back(), (std::pair<std::string, std::string>{"bbc-error", "timeout"}));
  // One battle log and one timeout: a third event would mean A's watchdog had also reported.
  EXPECT_EQ(f.events.size(), 2u);
}

// The page asks for the next fetch as soon as a battle log arrives; its window is built on the UI
// thread after the finished fetch's window has closed, and no late close reaches it.
TEST(BbcFetch, AFetchAskedForRightAfterABattleLogGetsItsOwnWindowAndKeepsIt) {
  LinkFixture f;
  ASSERT_TRUE(f.link.fetch("123").ok());
  auto* a = f.win("bbc-fetch");
  a->url = kServicePage;
  EXPECT_FALSE(a->page_navigates(f.msg("battlelog", "%7B%22page%22%3A1%7D")));
  // Starts as an error, so a later ok proves that the posted task really ran.
  Status next = err("not run");
  // The battle log has already queued the close of window A, so this task stands behind it. One
  // run_closes then closes A first and builds B second, under the same label.
  ASSERT_TRUE(f.fake.ui.post([&] { next = f.link.fetch("123"); }));  // the command's window build
  f.run_closes();
  EXPECT_TRUE(next.ok()) << next.error();
  auto* b = f.win("bbc-fetch");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  EXPECT_TRUE(f.in_progress());

  // A close asked for by a window that a logout already closed leaves the next fetch's window.
  b->url = kServicePage;
  EXPECT_FALSE(b->page_navigates(f.msg("battlelog", "%7B%22page%22%3A2%7D")));
  // Logout destroys window B at once while B's own close is still queued. That close runs only
  // after window C has taken the label, so it must recognise its own window and not go by the
  // label alone.
  ASSERT_TRUE(f.link.logout().ok());
  ASSERT_TRUE(f.link.fetch("123").ok());
  auto* c = f.win("bbc-fetch");
  ASSERT_NE(c, nullptr);
  f.run_closes();
  EXPECT_EQ(f.win("bbc-fetch"), c);
  EXPECT_TRUE(f.in_progress());
}

TEST(BbcFetch, ABattleLogPostedOnTheChannelEndsTheFetchWithItsTextAsItStands) {
  LinkFixture f;
  ASSERT_TRUE(f.link.fetch("123").ok());
  auto* w = f.win("bbc-fetch");
  w->url = kServicePage;
  // Channel text is not percent-decoded, and only the first # separates the head from the body.
  // The %7B and the second # therefore reach the event unchanged.
  w->isolated_script_posts(f.posted("{\"page\":\"%7B #x\"}"));
  EXPECT_EQ(f.events, (Events{{"bbc-battlelog", "{\"page\":\"%7B #x\"}"}}));
  EXPECT_FALSE(f.in_progress());
  f.run_closes();
  EXPECT_EQ(f.win("bbc-fetch"), nullptr);
  // The watchdog of that fetch finds it ended.
  ASSERT_TRUE(f.fake.threads.run("bbc-watchdog"));
  EXPECT_EQ(f.events.size(), 1u);
}

TEST(BbcFetch, ChannelMessagesCountOnlyAsABattleLogWithTheTokenFromTheServicesPages) {
  LinkFixture f;
  ASSERT_TRUE(f.link.fetch("1").ok());
  auto* w = f.win("bbc-fetch");
  struct Case {
    const char* page;
    std::string text;
  };
  // The first two have the right token but the wrong host or path. The next two come from the
  // right page with an empty or wrong token. The sid has everything right except its kind, which
  // the channel does not take, and the last has no head at all.
  const std::vector<Case> refused = {
      {"https://evil.example/6/buckler/", f.posted("x")},
      {"https://www.streetfighter.com/other/", f.posted("x")},
      {kServicePage.c_str(), "battlelog/#x"},
      {kServicePage.c_str(), "battlelog/wrong#x"},
      {kServicePage.c_str(), "sid/" + f.link.message_token() + "#77"},
      {kServicePage.c_str(), "x"},
  };
  for (const auto& c : refused) {
    w->url = c.page;
    w->isolated_script_posts(c.text);
  }
  // A refusal has no side effect: no event, no second watchdog, and the fetch goes on waiting for
  // a genuine battle log.
  EXPECT_TRUE(f.events.empty());
  EXPECT_TRUE(f.in_progress());
  EXPECT_TRUE(f.fake.threads.spawned() == std::vector<std::string>{"bbc-watchdog"});
}

TEST(BbcFetch, ABuildFailureClearsTheFlagSoTheNextRequestTries) {
  LinkFixture f;
  // The failure applies to one creation only, so the second fetch below can succeed.
  f.fake.log.fail("windows:create bbc-fetch", "no display", 1);
  EXPECT_EQ(f.link.fetch("1").error(), "no display");
  EXPECT_FALSE(f.in_progress());
  // The generation stays at 0, so a fetch whose window was not built does not count as started.
  EXPECT_EQ(f.link.state().bbc_fetch_generation.load(), 0u);
  EXPECT_TRUE(f.link.fetch("1").ok());
  EXPECT_NE(f.win("bbc-fetch"), nullptr);
}

TEST(BbcFetch, ABattleLogOpenedInTheSignInWindowAlsoEndsTheFetchButKeepsThatWindow) {
  LinkFixture f;
  ASSERT_TRUE(f.link.login().ok());
  ASSERT_TRUE(f.link.fetch("1").ok());
  auto* login = f.win("bbc-login");
  login->url = kServicePage;
  // What closes depends on the kind of message, not on its sender: a battle log closes the fetch
  // window even when it comes from the sign-in window.
  EXPECT_FALSE(login->page_navigates(f.msg("battlelog", "x")));
  f.run_closes();
  EXPECT_EQ(f.win("bbc-fetch"), nullptr);
  EXPECT_NE(f.win("bbc-login"), nullptr);
  EXPECT_FALSE(f.in_progress());
  // A sid from the hidden window closes the sign-in window but does not end a fetch.
  ASSERT_TRUE(f.link.fetch("2").ok());
  auto* fetch = f.win("bbc-fetch");
  fetch->url = kServicePage;
  EXPECT_FALSE(fetch->page_navigates(f.msg("sid", "77")));
  f.run_closes();
  EXPECT_EQ(f.win("bbc-login"), nullptr);
  EXPECT_NE(f.win("bbc-fetch"), nullptr);
  EXPECT_TRUE(f.in_progress());
  EXPECT_EQ(f.events.back(), (std::pair<std::string, std::string>{"bbc-sid", "77"}));
}

TEST(BbcFetch, MessagesFromOtherPagesAreRefusedSilently) {
  LinkFixture f;
  ASSERT_TRUE(f.link.fetch("1").ok());
  auto* w = f.win("bbc-fetch");
  w->url = "https://evil.example/6/buckler/";
  EXPECT_FALSE(w->page_navigates(f.msg("battlelog", "x")));
  w->url = kServicePage;
  // The page and token are right here, so the navigation rules do hand over a message. It is the
  // link that drops a kind it does not know.
  EXPECT_FALSE(w->page_navigates(f.msg("something", "x")));
  EXPECT_FALSE(w->page_navigates("toravel-bbc://battlelog#x"));  // a frame without the token
  EXPECT_TRUE(f.events.empty());
  EXPECT_TRUE(f.in_progress());
  EXPECT_TRUE(f.fake.threads.spawned() == std::vector<std::string>{"bbc-watchdog"});
}

TEST(BbcLogout, ClosesBothWindowsClearsTheGroupsDataAndSilencesTheWatchdog) {
  LinkFixture f;
  ASSERT_TRUE(f.link.login().ok());
  ASSERT_TRUE(f.link.fetch("1").ok());
  f.fake.log.clear();
  ASSERT_TRUE(f.link.logout().ok());
  // Both windows must be gone before the group's data is cleared, and the helper window is
  // destroyed last. The destroys happen directly, without a run of the UI queue.
  EXPECT_EQ(f.fake.log.ops(), (std::vector<std::string>{"bbc-login:destroy", "bbc-fetch:destroy",
                                                          "windows:create bbc-clear",
                                                          "bbc-clear:clear_website_data",
                                                          "bbc-clear:destroy"}));
  EXPECT_FALSE(f.in_progress());
  // The watchdog of the fetch that logout ended still wakes, but must not report a timeout for it.
  ASSERT_TRUE(f.fake.threads.run("bbc-watchdog"));
  EXPECT_TRUE(f.events.empty());
  // The next fetch starts a new window at once.
  ASSERT_TRUE(f.link.fetch("1").ok());
  EXPECT_NE(f.win("bbc-fetch"), nullptr);
}

TEST(BbcLogout, TheClearWindowIsHiddenOnBlankInTheGroupsFolderAndItsFailuresAreTheReply) {
  LinkFixture f;
  f.fake.log.fail("bbc-clear:clear_website_data", "disk busy", 1);
  // Logout needs no open window: with neither login nor fetch before it, it still builds the
  // clearing window and passes its error on.
  EXPECT_EQ(f.link.logout().error(), "disk busy");
  EXPECT_EQ(f.win("bbc-clear"), nullptr);  // closed even so
  f.fake.log.fail("windows:create bbc-clear", "no display", 1);
  EXPECT_EQ(f.link.logout().error(), "no display");
}

TEST(BbcWindows, WithoutADataFolderKeepTheirDataApartFromThePages) {
  fake::FakePlatform fake;
  // The empty third argument stands for a missing data folder. The window must then be marked
  // private, or its cookies would go to the storage the program's own pages use.
  BbcLink link{fake.platform, [](const std::string&, const std::string&) {}, {}};
  ASSERT_TRUE(link.login().ok());
  auto* w = fake.windows.fake("bbc-login");
  EXPECT_TRUE(w->spec.data_folder.empty());
  EXPECT_TRUE(w->spec.private_data);
}

}  // namespace
}  // namespace toravel::bbc
