// The Buckler's Boot Camp link's pure rules: sid check, body decoding, navigation decisions.
#include <gtest/gtest.h>

#include "bbc/bbc_rules.h"
#include "common/web_url.h"

namespace toravel::bbc {
namespace {

// Default-constructed settings are the shipped ones. The tests below pin their values and compare
// the loopback variant with them.
const BbcSettings kS{};
const std::string kServicePage = "https://www.streetfighter.com/6/buckler/ja-jp/profile/123/battlelog";

// The sid is checked as text and not as a number: "0" alone is refused, while "00" and "0012"
// pass. The full-width digits fail because their bytes lie outside '0' to '9'.
TEST(Sid, AcceptsAsciiDigitsOtherThanZeroAlone) {
  struct Case {
    const char* sid;
    bool ok;
  } cases[] = {{"0012", true}, {"1234567890", true}, {"0", false}, {"", false},
               {"12a", false}, {"12 ", false},       {"１２", false}, {"-1", false}, {"00", true}};
  for (const auto& c : cases) EXPECT_EQ(valid_sid(c.sid), c.ok) << c.sid;
}

// A plus sign stays a plus sign, unlike in form data, and an escape that is cut short or not
// hexadecimal stays as written. The bytes are checked as UTF-8 after decoding: %FF gives one
// replacement character, and so does the unfinished pair %E3%83.
TEST(MessageBody, DecodesOnlyPercentEscapesAndReplacesInvalidUtf8) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%E3%83%86%zz", "テ%zz"},
      {"a+b", "a+b"},
      {"%41%4a%4A", "AJJ"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%E3%83", "\xEF\xBF\xBD"},
      {"%7B%22page%22%3A%22battlelog%22%7D", "{\"page\":\"battlelog\"}"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_message_body(c.in), c.out) << c.in;
}

TEST(Domains, MatchTheEntryOrASubdomain) {
  EXPECT_TRUE(host_in_domain_list("www.streetfighter.com", {"streetfighter.com"}));
  EXPECT_TRUE(host_in_domain_list("streetfighter.com", {"streetfighter.com"}));
  // The text ends with the entry, but no dot stands before it, so a plain suffix comparison would
  // wrongly match.
  EXPECT_FALSE(host_in_domain_list("evilstreetfighter.com", {"streetfighter.com"}));
  EXPECT_FALSE(host_in_domain_list("streetfighter.com.evil", {"streetfighter.com"}));
  // Pins the size of the sign-in list, so adding or removing a host has to be done here too. The
  // hidden fetch window gets the much shorter list below.
  EXPECT_EQ(kS.sign_in_hosts.size(), 13u);
  EXPECT_EQ(kS.fetch_hosts(), (std::vector<std::string>{"streetfighter.com", "capcom.com", "cloudflare.com"}));
}

TEST(Addresses, BattleLogPageFollowsTheStartPage) {
  EXPECT_EQ(kS.start_page, "https://www.streetfighter.com/6/buckler/ja-jp");
  // The page address is the start page plus /profile/<sid>/battlelog, with the sid's zeros kept.
  EXPECT_EQ(kS.battlelog_page("0012"), "https://www.streetfighter.com/6/buckler/ja-jp/profile/0012/battlelog");
}

TEST(Addresses, OnlyAnHttpsLoopbackOriginWithAPortMovesTheService) {
  struct Case {
    const char* origin;
    bool moved;
  } cases[] = {
      {"https://127.0.0.1:40123", true},
      {"https://127.0.0.1:40123/", true},
      {"http://127.0.0.1:40123", false},
      {"https://127.0.0.1", false},
      {"https://127.0.0.1:443", false},
      {"https://localhost:40123", false},
      {"https://127.0.0.2:40123", false},
      {"https://www.streetfighter.com.evil:40123", false},
      {"https://127.0.0.1:40123/6/buckler/ja-jp", false},
      {"https://127.0.0.1:40123/?x=1", false},
      {"https://127.0.0.1:40123/#x", false},
      {"https://a@127.0.0.1:40123", false},
      {"127.0.0.1:40123", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(loopback_settings(c.origin).has_value(), c.moved) << c.origin;

  // The closing slash of the origin must not show up as a double slash in the addresses built from
  // it.
  const BbcSettings s = *loopback_settings("https://127.0.0.1:40123/");
  EXPECT_EQ(s.battlelog_page("12"), "https://127.0.0.1:40123/6/buckler/ja-jp/profile/12/battlelog");
  // Both host lists shrink to the loopback address, so the shipped hosts are no longer reachable
  // under these settings.
  EXPECT_EQ(s.fetch_hosts(), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(s.sign_in_hosts, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(s.watchdog_ms, kS.watchdog_ms);
  // The windows' rules stay the shipped ones: https only, and nothing but the stand-in.
  const std::string page = s.battlelog_page("12");
  EXPECT_TRUE(decide_navigation(kFetchLabel, page, true, std::nullopt, "t", s).allow);
  // Each target misses on one point: the scheme is http, the host is the real service, or the host
  // is a name instead of the address.
  for (const char* target : {"http://127.0.0.1:40123/6/buckler/ja-jp/profile/12/battlelog",
                             "https://www.streetfighter.com/6/buckler/ja-jp", "https://localhost:40123/"})
    EXPECT_FALSE(decide_navigation(kFetchLabel, target, true, std::nullopt, "t", s).allow) << target;
  // A message is accepted from the moved service's own page, and its body %7B%7D arrives decoded
  // as {}. The same message from the http form of that page, below, yields nothing.
  auto message = decide_navigation(kFetchLabel, "toravel-bbc://battlelog/t#%7B%7D", true, page, "t", s);
  ASSERT_TRUE(message.message.has_value());
  EXPECT_EQ(message.message->body, "{}");
  EXPECT_FALSE(decide_navigation(kFetchLabel, "toravel-bbc://battlelog/t#%7B%7D", true,
                                 std::string("http://127.0.0.1:40123/6/buckler/ja-jp/profile/12/battlelog"), "t", s)
                   .message);
}

// Each case sets the window's label, the target, whether the window exists and its current
// address. Targets with the toravel-bbc scheme are refused as navigations in every row, and what
// differs is whether a message comes with the refusal.
TEST(Navigation, DecidesPerLabelCurrentAddressAndTarget) {
  struct Case {
    const char* label;
    const char* target;
    bool exists;
    std::optional<std::string> current;
    bool allow;
    std::optional<std::string> kind;  // a message is taken
    std::string body;
  } cases[] = {
      {"bbc-fetch", "toravel-bbc://sid/T#123", true, kServicePage, false, "sid", "123"},
      {"bbc-login", "toravel-bbc://battlelog/T#%7B%7D", true, kServicePage, false, "battlelog", "{}"},
      {"bbc-login", "toravel-bbc://other/T#x", true, kServicePage, false, "other", "x"},
      {"bbc-login", "toravel-bbc://sid/T", true, kServicePage, false, "sid", ""},
      {"bbc-login", "toravel-bbc:///T#5", true, kServicePage, false, "", "5"},
      // Without the token (a frame of the page, say): refused silently.
      {"bbc-login", "toravel-bbc://sid#1", true, kServicePage, false, std::nullopt, ""},
      {"bbc-login", "toravel-bbc://sid/X#1", true, kServicePage, false, std::nullopt, ""},
      {"bbc-login", "toravel-bbc://sid/T/more#1", true, kServicePage, false, std::nullopt, ""},
      // From anywhere but the service's www host below /6/buckler/: refused silently.
      {"bbc-login", "toravel-bbc://sid/T#1", true, "https://streetfighter.com/6/buckler/x", false, std::nullopt, ""},
      {"bbc-login", "toravel-bbc://sid/T#1", true, "http://www.streetfighter.com/6/buckler/x", false, std::nullopt, ""},
      {"bbc-login", "toravel-bbc://sid/T#1", true, "https://www.streetfighter.com/6/bucklerx", false, std::nullopt, ""},
      {"bbc-login", "toravel-bbc://sid/T#1", true, "https://www.streetfighter.com/5/buckler/", false, std::nullopt, ""},
      {"bbc-login", "toravel-bbc://sid/T#1", true, std::nullopt, false, std::nullopt, ""},
      {"bbc-login", "toravel-bbc://sid/T#1", false, kServicePage, false, std::nullopt, ""},
      {"bbc-login", "about:blank", true, std::nullopt, true, std::nullopt, ""},
      {"bbc-fetch", "https://accounts.google.com/o/oauth2", true, kServicePage, false, std::nullopt, ""},
      {"bbc-login", "https://accounts.google.com/o/oauth2", true, kServicePage, true, std::nullopt, ""},
      {"bbc-login", "https://appleid.apple.com/auth", true, kServicePage, true, std::nullopt, ""},
      {"bbc-fetch", "https://cdn.cloudflare.com/x", true, kServicePage, true, std::nullopt, ""},
      {"bbc-fetch", "https://www.streetfighter.com/6/buckler/", true, kServicePage, true, std::nullopt, ""},
      {"bbc-login", "http://www.streetfighter.com/6/buckler/", true, kServicePage, false, std::nullopt, ""},
      {"bbc-fetch", "http://www.streetfighter.com/6/buckler/", true, kServicePage, false, std::nullopt, ""},
      {"other", "https://accounts.google.com/", true, kServicePage, false, std::nullopt, ""},
      {"bbc-login", "javascript:alert(1)", true, kServicePage, false, std::nullopt, ""},
      {"bbc-login", "no scheme at all", true, kServicePage, false, std::nullopt, ""},
  };
  // The rules do not judge the kind: "other" is handed over like "sid". Sign-in hosts are allowed
  // for bbc-login but refused for bbc-fetch, and a label that is neither gets no web address at
  // all.
  for (const auto& c : cases) {
    auto d = decide_navigation(c.label, c.target, c.exists, c.current, "T", kS);
    EXPECT_EQ(d.allow, c.allow) << c.label << " " << c.target;
    EXPECT_EQ(d.message.has_value(), c.kind.has_value()) << c.label << " " << c.target;
    // Both are tested first, so a mismatch reported above does not lead to reading an empty
    // optional.
    if (d.message && c.kind) {
      EXPECT_EQ(d.message->kind, *c.kind);
      EXPECT_EQ(d.message->body, c.body);
    }
  }
}

TEST(Navigation, AChannelMessageNeedsTheWindowOnTheServicesPagesAndKeepsItsTextAsValidUtf8) {
  const std::optional<std::string> page = "https://www.streetfighter.com/6/buckler/ja-jp/profile/1/battlelog";
  // The %41 stays three characters, because channel text is not percent-decoded. The lone byte
  // 0xFF is not valid UTF-8 and becomes the replacement character EF BF BD.
  auto m = decide_channel_message("battlelog/tok#a%41\xff", true, page, "tok", kS);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->kind, "battlelog");
  EXPECT_EQ(m->body, "a%41\xef\xbf\xbd");
  EXPECT_FALSE(decide_channel_message("battlelog/tok#x", false, page, "tok", kS).has_value());
  EXPECT_FALSE(decide_channel_message("battlelog/tok#x", true, std::nullopt, "tok", kS).has_value());
  // The token in the message equals the expected one here, both being empty, and it is still
  // refused: an unset token must not match.
  EXPECT_FALSE(decide_channel_message("battlelog/#x", true, page, "", kS).has_value());
  // The token is compared whole, so one that merely begins with the right text fails.
  EXPECT_FALSE(decide_channel_message("battlelog/tokx#x", true, page, "tok", kS).has_value());
}

// The result is the address to load in the sign-in window itself, or nullopt to ignore the pop-up.
// A listed host does not help over http, as the last case shows.
TEST(Navigation, SignInPopUpsLoadInPlaceOnlyForSignInHostsOverHttps) {
  EXPECT_EQ(login_new_window_target("https://accounts.google.com/signin", kS), "https://accounts.google.com/signin");
  EXPECT_EQ(login_new_window_target("https://store.steampowered.com/login", kS), "https://store.steampowered.com/login");
  EXPECT_EQ(login_new_window_target("https://evil.example/", kS), std::nullopt);
  EXPECT_EQ(login_new_window_target("http://accounts.google.com/", kS), std::nullopt);
}

TEST(WatchScript, CarriesTheDomainAndTokenAsStringLiterals) {
  BbcSettings s;
  // A value with both kinds of quotes and a closing script tag. Inside a double-quoted literal
  // only the double quote needs a backslash, so the single quote and the tag are expected
  // unchanged.
  s.domain = "a'b\"</script>";
  const std::string script = watch_script(s, "tok\"en");
  EXPECT_NE(script.find("var DOMAIN = \"a'b\\\"</script>\";"), std::string::npos) << script.substr(0, 80);
  // An unescaped quote in the token would end the literal early and break the whole script.
  EXPECT_NE(script.find("var TOKEN = \"tok\\\"en\";"), std::string::npos) << script.substr(0, 120);
  EXPECT_NE(script.find("toravel-bbc://"), std::string::npos);
  EXPECT_NE(script.find("var CHANNEL = \"toravel-bbc-watch\";"), std::string::npos);
}

}  // namespace
}  // namespace toravel::bbc
