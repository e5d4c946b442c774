// The side windows' pure rules: addresses, viewer links, placement and navigation decisions.
#include <gtest/gtest.h>

#include "common/web_url.h"
#include "lib/side_windows_rules.h"

namespace toravel {
namespace {

// Default settings, so the tables below check the product's own host lists.
const SideWindowSettings kHosts{};
const std::string kBase = "https://toravel.app";

TEST(WebUrl, NormalisesAddressesAndReportsTheParsersTexts) {
  struct Case {
    const char* in;
    const char* out;  // serialised form, or the error text when `ok` is false
    bool ok;
  } cases[] = {
      {"HTTPS://WWW.YouTube.com:443/watch?v=abc#x", "https://www.youtube.com/watch?v=abc#x", true},
      {"https://x.com/a/./b/../status/1", "https://x.com/a/status/1", true},
      {"http://127.0.0.1:5173/viewer/#yt=1", "http://127.0.0.1:5173/viewer/#yt=1", true},
      {"https://a.com/p q?x=\"y\"", "https://a.com/p%20q?x=%22y%22", true},
      {"toravel-bbc://sid#123", "toravel-bbc://sid#123", true},
      {"toravel-open:https%3A%2F%2Fx.com%2Fa", "toravel-open:https%3A%2F%2Fx.com%2Fa", true},
      {"about:blank", "about:blank", true},
      {"mailto:a@b.c", "mailto:a@b.c", true},
      {"https://0x7f.1/", "https://127.0.0.1/", true},
      {"https://[::1]:8080/", "https://[::1]:8080/", true},
      {"not a url", "relative URL without a base", false},
      {"/viewer/", "relative URL without a base", false},
      {"", "relative URL without a base", false},
      {"https://", "empty host", false},
      {"https://a.com:99999/", "invalid port number", false},
      {"https://a.com:8x/", "invalid port number", false},
      {"https://a b.com/", "invalid domain character", false},
      {"https://1.2.3.999/", "invalid IPv4 address", false},
      {"https://[::g]/", "invalid IPv6 address", false},
      {"https://bücher.de/", "invalid international domain name", false},
  };
  for (const auto& c : cases) {
    auto u = parse_web_url(c.in);
    // Asserted, not just expected: the lines below read either the value or the error, and only
    // one of them exists.
    ASSERT_EQ(u.ok(), c.ok) << c.in;
    if (c.ok) EXPECT_EQ(u->serialize(), c.out) << c.in;
    else EXPECT_EQ(u.error(), c.out) << c.in;
  }
}

TEST(WebUrl, KeepsHostPortAndFragmentApart) {
  auto u = parse_web_url("toravel-bbc://battlelog#%7B%22a%22%3A1%7D");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->scheme, "toravel-bbc");
  EXPECT_EQ(u->host, "battlelog");
  // The fragment stays percent-encoded; whoever reads a message out of it has to decode it.
  EXPECT_EQ(u->fragment, "%7B%22a%22%3A1%7D");
  auto v = parse_web_url("http://localhost:80/viewer");
  ASSERT_TRUE(v.ok());
  // Port 80 is the default for http, so it is dropped in parsing and comes back only through
  // port_or_default. Code comparing origins needs the latter, or a written-out default port would
  // look like a different origin.
  EXPECT_EQ(v->port, std::nullopt);
  EXPECT_EQ(v->port_or_default(), 80);
}

// Repeated keys are kept in their order, so a caller can choose the first `v`. A key without `=`
// gets an empty value, and both `%20` and `+` decode to a space.
TEST(WebUrl, FormDecodesQueryPairsInOrder) {
  auto pairs = form_decode("v=a%20b&t=90s&v=second&empty&plus=a+b");
  ASSERT_EQ(pairs.size(), 5u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"v", "a b"}));
  EXPECT_EQ(pairs[2].second, "second");
  EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"empty", ""}));
  EXPECT_EQ(pairs[4].second, "a b");
}

// A match needs the whole entry or a dot in front of it: `notyoutube.com` ends in the entry's
// letters but is another domain, and `youtube.com.evil` only starts with them. Case is ignored,
// and an empty host matches nothing.
TEST(HostLists, MatchTheEntryOrASubdomainOfIt) {
  const std::vector<std::string> list{"youtube.com", "youtu.be"};
  struct Case {
    const char* host;
    bool match;
  } cases[] = {{"youtube.com", true},  {"www.youtube.com", true}, {"M.YOUTUBE.COM", true},
               {"youtu.be", true},     {"notyoutube.com", false}, {"youtube.com.evil", false},
               {"", false},            {"com", false}};
  for (const auto& c : cases) EXPECT_EQ(host_in_domain_list(c.host, list), c.match) << c.host;
}

TEST(HostLists, MoveListSiteHostsMatchExactlyAndOnlyOverHttps) {
  struct Case {
    const char* url;
    bool page;
  } cases[] = {{"https://tekkendocs.com/t8/jin/1,1", true},
               {"https://www.tekkendocs.com/t8", true},
               {"https://beta.tekkendocs.com/t8", false},
               {"http://tekkendocs.com/t8", false},
               {"https://tekkendocs.com.evil.net/", false}};
  // The parse result is dereferenced unchecked, so addresses added to this table have to parse.
  for (const auto& c : cases) EXPECT_EQ(is_move_list_page(*parse_web_url(c.url), kHosts), c.page) << c.url;
}

// Only a missing variable or one that is not valid UTF-8, like the bytes ff fe, gives the default.
// An empty or space-padded value is kept as it is and not trimmed, so a bad base shows up later as
// an error instead of being quietly replaced.
TEST(ViewerBase, TakesTheVariableUnchangedWhenItIsValidText) {
  EXPECT_EQ(clip_viewer_base(std::nullopt, kHosts), "https://toravel.app");
  EXPECT_EQ(clip_viewer_base(std::string("http://127.0.0.1:5173"), kHosts), "http://127.0.0.1:5173");
  EXPECT_EQ(clip_viewer_base(std::string(""), kHosts), "");
  EXPECT_EQ(clip_viewer_base(std::string(" http://a "), kHosts), " http://a ");
  EXPECT_EQ(clip_viewer_base(std::string("\xff\xfe"), kHosts), "https://toravel.app");
}

// The address is built as base, `/viewer/#`, the video or post id, an optional start time and
// `app=1`. The query is decoded first, so `t=%2B15` reads as +15 and gives 15, and the first `v`
// wins over a later one. A start time that is zero, malformed or too large is left out without
// refusing the link. A host off the lists, a `youtu.be` short link or plain http gives no address
// at all.
TEST(ViewerAddress, FollowsTheVideoIdStartTimeAndPostRules) {
  struct Case {
    const char* link;
    std::optional<std::string> viewer;
  } cases[] = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", kBase + "/viewer/#yt=dQw4w9WgXcQ&app=1"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=90s", kBase + "/viewer/#yt=dQw4w9WgXcQ&t=90&app=1"},
      {"https://www.youtube.com/watch?v=abc&t=0s", kBase + "/viewer/#yt=abc&app=1"},
      {"https://www.youtube.com/watch?v=abc&t=1m30s", kBase + "/viewer/#yt=abc&app=1"},
      {"https://www.youtube.com/watch?v=abc&t=%2B15", kBase + "/viewer/#yt=abc&t=15&app=1"},
      {"https://www.youtube.com/watch?t=5&v=first&v=second", kBase + "/viewer/#yt=first&t=5&app=1"},
      {"https://www.youtube.com/watch?v=abc&t=99999999999999999999999", kBase + "/viewer/#yt=abc&app=1"},
      {"https://youtube-nocookie.com/watch?v=abc", kBase + "/viewer/#yt=abc&app=1"},
      {"https://youtu.be/dQw4w9WgXcQ", std::nullopt},
      {"http://www.youtube.com/watch?v=abc", std::nullopt},
      {"https://x.com/someone/status/1790000000000000000", kBase + "/viewer/#x=1790000000000000000&app=1"},
      {"https://twitter.com/someone/status/123/", kBase + "/viewer/#x=&app=1"},
      {"http://x.com/someone/status/123", std::nullopt},
      {"https://example.com/watch?v=abc", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clip_viewer_address(*parse_web_url(c.link), kBase, kHosts), c.viewer) << c.link;
}

// All trailing `s` marks are removed, then the rest must be digits with at most one leading plus:
// `90sss` gives 90, while `1m30s` leaves `1m30` and gives nothing. Zero counts as no start time.
// The largest value is 18446744073709551615, the top of an unsigned 64-bit number; one more
// overflows and gives nothing.
TEST(ViewerAddress, StartTimeReadsDigitsAfterTrailingSecondsMarks) {
  struct Case {
    const char* t;
    std::optional<unsigned long long> secs;
  } cases[] = {{"90", 90},         {"90s", 90},  {"90sss", 90}, {"+7", 7},
               {"0", std::nullopt}, {"", std::nullopt}, {"s", std::nullopt}, {"-5", std::nullopt},
               {"1m30s", std::nullopt}, {"18446744073709551615", 18446744073709551615ull},
               {"18446744073709551616", std::nullopt}, {"++1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(clip_start_seconds(c.t), c.secs) << c.t;
}

// Inputs are physical pixels and the result is logical, so everything is divided by the scale
// first. In the first case main starts at 100, is 1280 wide and ends at 1380; less the 720 width
// and a margin of 48 that leaves 612, and the top is 50 + 96 = 146.
TEST(Placement, GoesBesideTheMainWindowOrOnThePrimaryMonitor) {
  // Main at physical (200, 100), outer 2560 x 1440, scale 2: a 720-wide clip window.
  EXPECT_EQ(placement_beside_main(Point{200, 100}, Size{2560, 1440}, 2.0, 720), (LogicalPoint{612, 146}));
  // A narrow main window: never left of the main window itself.
  EXPECT_EQ(placement_beside_main(Point{300, 40}, Size{500, 700}, 1.0, 720), (LogicalPoint{300, 136}));
  // The scale cannot be read: 1.0.
  EXPECT_EQ(placement_beside_main(Point{0, 0}, Size{1280, 900}, std::nullopt, 390),
            (LogicalPoint{1280 - 390 - 48, 96}));
  // Without main's position or its size there is no result, and the caller sets no position; only
  // the scale has a fallback.
  EXPECT_EQ(placement_beside_main(std::nullopt, Size{1, 1}, 1.0, 390), std::nullopt);
  EXPECT_EQ(placement_beside_main(Point{0, 0}, std::nullopt, 1.0, 390), std::nullopt);
  // No main window: a monitor 2560 physical pixels wide at scale 2, a 390-wide move page.
  EXPECT_EQ(placement_on_monitor(MonitorInfo{{2560, 1440}, 2.0}, 390), (LogicalPoint{866, 64}));
  // 300 - 390 - 24 would be -114, so the left edge is held at 0 and the window starts on the
  // screen.
  EXPECT_EQ(placement_on_monitor(MonitorInfo{{300, 200}, 1.0}, 390), (LogicalPoint{0, 64}));
  EXPECT_EQ(placement_on_monitor(std::nullopt, 390), std::nullopt);
}

// The part after the scheme is percent-decoded, then has to be an https address on a clip host.
// The result is the parsed form, so `X.com` comes back as `x.com`. An address that was never
// encoded works too, but the `toravel-open:` prefix itself is matched with case.
TEST(ToravelOpen, DecodesOnlyVideoAndPostAddresses) {
  struct Case {
    const char* link;
    std::optional<std::string> outside;
  } cases[] = {
      {"toravel-open:https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dabc", "https://www.youtube.com/watch?v=abc"},
      {"toravel-open:https%3A%2F%2FX.com%2Fa%2Fstatus%2F1", "https://x.com/a/status/1"},
      {"toravel-open:https://x.com/a/status/1", "https://x.com/a/status/1"},
      {"toravel-open:https%3A%2F%2Fevil.example%2F", std::nullopt},
      {"toravel-open:http%3A%2F%2Fx.com%2F", std::nullopt},
      {"toravel-open:%ZZ", std::nullopt},
      {"TORAVEL-OPEN:https%3A%2F%2Fx.com%2F", std::nullopt},
      {"https://x.com/a/status/1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_toravel_open(c.link, kHosts), c.outside) << c.link;
}

// A viewer address must share the base's scheme, host and port and have the path `/viewer`, with
// or without the final slash; query and fragment do not count. Other pages of the same origin are
// refused. Clip hosts are allowed whatever the base is, so a base that cannot be parsed only shuts
// out the viewer.
TEST(ClipWindowPolicy, AllowsTheViewerAndClipsOpensToravelOpenOutsideRefusesTheRest) {
  // A base with its own port, to show that 5174 on the same host is another origin.
  const std::string dev = "http://127.0.0.1:5173";
  struct Case {
    const char* target;
    std::string base;
    bool allow;
    std::optional<std::string> outside;
  } cases[] = {
      {"https://toravel.app/viewer/#yt=abc&app=1", kBase, true, std::nullopt},
      {"https://toravel.app/viewer?x=1", kBase, true, std::nullopt},
      {"https://toravel.app:443/viewer/", kBase, true, std::nullopt},
      {"https://toravel.app/", kBase, false, std::nullopt},
      {"https://toravel.app/viewer/other", kBase, false, std::nullopt},
      {"http://toravel.app/viewer/", kBase, false, std::nullopt},
      {"http://127.0.0.1:5173/viewer/#x=1", dev, true, std::nullopt},
      {"http://127.0.0.1:5173/settings", dev, false, std::nullopt},
      {"http://127.0.0.1:5174/viewer/", dev, false, std::nullopt},
      {"https://www.youtube.com/embed/abc", kBase, true, std::nullopt},
      {"https://x.com/i/status/1", kBase, true, std::nullopt},
      {"https://www.youtube.com/embed/abc", "::not a base::", true, std::nullopt},
      {"https://toravel.app/viewer/", "::not a base::", false, std::nullopt},
      {"toravel-open:https%3A%2F%2Fx.com%2Fa%2Fstatus%2F1", kBase, false, "https://x.com/a/status/1"},
      {"toravel-open:https%3A%2F%2Fevil.example%2F", kBase, false, std::nullopt},
      {"https://evil.example/", kBase, false, std::nullopt},
      {"javascript:alert(1)", kBase, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SideNavigation d = clip_navigation(c.target, c.base, kHosts);
    EXPECT_EQ(d.allow, c.allow) << c.target;
    // Checked apart from `allow`, because a refusal comes in two kinds: handed to the browser, or
    // dropped with no address to open.
    EXPECT_EQ(d.open_outside, c.outside) << c.target;
  }
}

// A new-window request is answered with an address for the existing window. A refused one is
// dropped entirely: `open_outside` stays empty too, so pages in the clip window can't open browser
// tabs this way.
TEST(ClipWindowPolicy, NewWindowsLoadAllowedAddressesInTheSameWindow) {
  EXPECT_EQ(clip_new_window("https://www.youtube.com/watch?v=abc", kBase, kHosts).load_here,
            "https://www.youtube.com/watch?v=abc");
  EXPECT_EQ(clip_new_window("https://evil.example/", kBase, kHosts).load_here, std::nullopt);
  EXPECT_EQ(clip_new_window("https://evil.example/", kBase, kHosts).open_outside, std::nullopt);
}

// Unlike the clip window, this one hands other http and https pages to the browser, the site's own
// plain http address included. `mailto:` and `file:` go nowhere, so the page can't start other
// programs or show local files.
TEST(MovePagePolicy, KeepsToTheSiteAndHandsOtherWebPagesToTheBrowser) {
  struct Case {
    const char* target;
    bool allow;
    std::optional<std::string> outside;
    std::optional<std::string> load_here;  // as a new-window request
  } cases[] = {
      {"https://tekkendocs.com/t8/jin", true, std::nullopt, "https://tekkendocs.com/t8/jin"},
      {"https://www.tekkendocs.com/t8", true, std::nullopt, "https://www.tekkendocs.com/t8"},
      {"https://wavu.wiki/t/Jin", false, "https://wavu.wiki/t/Jin", std::nullopt},
      {"http://tekkendocs.com/t8", false, "http://tekkendocs.com/t8", std::nullopt},
      {"mailto:someone@example.com", false, std::nullopt, std::nullopt},
      {"file:///etc/passwd", false, std::nullopt, std::nullopt},
  };
  // Each target is tried both as a navigation and as a new-window request; the browser decision is
  // the same for both, only the in-site case differs.
  for (const auto& c : cases) {
    SideNavigation nav = tekkendocs_navigation(c.target, kHosts);
    EXPECT_EQ(nav.allow, c.allow) << c.target;
    EXPECT_EQ(nav.open_outside, c.outside) << c.target;
    SideNavigation win = tekkendocs_new_window(c.target, kHosts);
    // A second window is not permitted even for the site's own pages; those come back in
    // `load_here` instead.
    EXPECT_FALSE(win.allow);
    EXPECT_EQ(win.load_here, c.load_here) << c.target;
    EXPECT_EQ(win.open_outside, c.outside) << c.target;
  }
}

}  // namespace
}  // namespace toravel
