// The sign-in callback listener on real loopback sockets; the waiting thread runs on the fake's
// thread list and virtual clock, so the 180 s deadline passes at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/fixture.h"
#include "lib/oauth_listener.h"

using namespace toravel;
using toravel::testing::CommandFixture;

namespace {

// A blocking client socket connected to the listener; -1 when the connection is refused.
int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // The kernel completes the handshake for a listening socket before the server accepts, so a test
  // can connect and send while the listener's thread has not run yet.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // Bounds a later recv to five seconds, so an answer that never comes ends read_all instead of
  // hanging the test.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// MSG_NOSIGNAL turns a peer that has already closed into a failed send rather than a SIGPIPE that
// would kill the whole test program. A failed ASSERT only leaves this helper; the calling test
// goes on.
void send_all(int fd, const std::string& s) { ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), (ssize_t)s.size()); }

// Collects the reply until the server closes its end, then closes fd, so a descriptor can be read
// once and must not be used afterwards.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Zero is an orderly close; a negative value covers the receive timeout and a reset. Either
    // way the bytes gathered so far are returned.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// The whole expected reply, so a test compares headers and body in one go. Content-Length counts
// bytes, as page.size() does, which matters for the Japanese page, whose characters take several
// bytes each in UTF-8.
std::string ok_reply(const std::string& page) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

// The state a page puts in its redirect (base64url of 32 random bytes).
const std::string kState = "Zk3q_9vXo2-LbN4tR7sWcE1yHd6uJmP0aQfGiK8nT5w";
// Must stay below kState: objects of one source file are initialised in the order of their
// definitions.
const std::string kS = "state=" + kState;

// Opens a listener through the command and gives back its port; the waiting thread is only listed
// by the fake until a test calls run. The label names the window whose events receive the
// callback.
int start(CommandFixture& f, const std::string& lang, const std::string& label, const std::string& state = kState) {
  auto r = f.call("start_oauth_server", {{"lang", lang}, {"state", state}}, label);
  EXPECT_TRUE(r && r->ok) << (r ? r->text : "pending");
  // ASSERT cannot be used in a function that returns a value, so a failed start is recorded above
  // and 0 is returned, which is no port a listener can have.
  if (!r || !r->ok) return 0;
  int port = r->value().get<int>();
  EXPECT_GT(port, 0);
  EXPECT_LT(port, 65536);
  return port;
}

// Words are split at runs of spaces or tabs and only the first line counts: in "GET\r\nHost: x
// /?code=1" the first line has one word, so the target falls back to "/". The invalid byte 0xff
// comes back as the three bytes of U+FFFD.
TEST(OauthTarget, IsTheSecondWordOfTheFirstLine) {
  struct Case {
    std::string request;
    const char* target;
  } cases[] = {
      {"GET /?code=abc HTTP/1.1\r\nHost: localhost\r\n\r\n", "/?code=abc"},
      {"GET   /cb?error=access_denied\tHTTP/1.1\r\n", "/cb?error=access_denied"},
      {"GET /only-line", "/only-line"},
      {"GET\r\nHost: x /?code=1\r\n", "/"},
      {"", "/"},
      {"   \r\n", "/"},
      {"GET /\xff?code=1 HTTP/1.1\r\n", "/\xEF\xBF\xBD?code=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(oauth_request_target(c.request), c.target) << c.request;
  // The callback is the path "/" with a code or error parameter and the state; nothing else ends the wait.
  struct Rule {
    // Parameters are matched by whole name, and code needs no value: "/?code&state=..." is a
    // callback, while "xcode" and "errors" count for nothing. The state must occur exactly once,
    // and what follows "#" is ignored, so "/?#code=1" has no parameters at all.
    std::string target;
    bool callback;
  } rules[] = {
      {"/?code=abc&" + kS, true},
      {"/?" + kS + "&error=access_denied", true},
      {"/?code&" + kS, true},
      {"/?code=abc&" + kS + "#frag", true},
      {"/?code=abc", false},
      {"/?error=access_denied", false},
      {"/?code=abc&state=", false},
      {"/?code=abc&state", false},
      {"/?code=abc&state=" + kState.substr(1), false},
      {"/?code=abc&state=" + kState + "x", false},
      {"/?code=abc&" + kS + "&" + kS, false},
      {"/?code=abc&state=other&" + kS, false},
      {"/?" + kS, false},
      {"/cb?error=x&" + kS, false},
      {"/favicon.ico?code=abc&" + kS, false},
      {"/favicon.ico", false},
      {"/", false},
      {"/?", false},
      {"/?xcode=1&errors=2&" + kS, false},
      {"/?state=code=1", false},
      {"/?#code=1&" + kS, false},
      {"?code=abc&" + kS, false},
      {"http://localhost/?code=abc&" + kS, false},
      {"", false},
  };
  for (const auto& r : rules) EXPECT_EQ(oauth_target_is_callback(r.target, kState), r.callback) << r.target;
  // A state the page did not make properly never matches, not even itself.
  for (std::string weak : {std::string(), std::string("short"), std::string(21, 'a'), std::string(129, 'a'), std::string(30, 'a') + "%26",
                           std::string(30, 'a') + "=b"}) {
    // Lengths 0, 5, 21 and 129 fall outside the accepted 22 to 128; the last two strings have
    // fitting lengths, 33 and 32, but contain "%" and "=".
    EXPECT_FALSE(oauth_state_acceptable(weak)) << weak;
    // For the strings of wrong length, the target carries exactly the state expected, so plain
    // equality would accept them; the form of the expected state has to be checked as well.
    EXPECT_FALSE(oauth_target_is_callback("/?code=abc&state=" + weak, weak)) << weak;
  }
  EXPECT_TRUE(oauth_state_acceptable(std::string(22, 'a')));
  EXPECT_TRUE(oauth_state_acceptable(std::string(128, '_')));
  EXPECT_EQ(kOauthNotFoundReply.size(), 64u);
}

TEST(OauthPages, EnglishOnlyForExactlyEn) {
  EXPECT_TRUE(oauth_lang_is_english("en"));
  for (const char* lang : {"EN", "ja", "ko", "", "en-US"}) EXPECT_FALSE(oauth_lang_is_english(lang)) << lang;
  const std::string& ja = oauth_callback_page(false);
  const std::string& en = oauth_callback_page(true);
  EXPECT_NE(ja.find("<html lang=\"ja\">"), std::string::npos);
  EXPECT_NE(ja.find("ログインが完了しました"), std::string::npos);
  EXPECT_NE(ja.find("このタブを閉じて、TORAVELアプリに戻ってください。"), std::string::npos);
  EXPECT_NE(en.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(en.find("You&#39;re signed in"), std::string::npos);
  EXPECT_NE(en.find("You can close this tab and return to the TORAVEL app."), std::string::npos);
  for (const std::string* p : {&ja, &en}) {
    EXPECT_NE(p->find("<title>TORAVEL</title>"), std::string::npos);
    EXPECT_NE(p->find("Matchup Notes for Tekken 8"), std::string::npos);
    EXPECT_NE(p->find("&#10003;"), std::string::npos);
    EXPECT_NE(p->find("data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  }
}

TEST(OauthListener, AnswersOtherRequestsWith404ThenTheCallbackWithThePage) {
  CommandFixture f;
  int port = start(f, "EN", "main");
  int icon = connect_to(port);
  int cb = connect_to(port);
  ASSERT_GE(icon, 0);
  ASSERT_GE(cb, 0);
  send_all(icon, "GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n");
  send_all(cb, "GET /?code=abc&" + kS + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
  // Both requests already sit in the socket buffers, so this one run answers the two of them and
  // returns when the wait has ended. The replies stay readable afterwards.
  ASSERT_TRUE(f.fake.threads.run("oauth-callback"));

  EXPECT_EQ(read_all(icon), std::string(kOauthNotFoundReply));
  EXPECT_EQ(read_all(cb), ok_reply(oauth_callback_page(false)));  // "EN" is not "en"
  using Events = std::vector<std::pair<std::string, std::string>>;
  // The event payload is a JSON string, hence the inner quotes, holding the request target behind
  // the listener's own host and port.
  EXPECT_EQ(f.events("main"),
            (Events{{"oauth-callback", "\"http://localhost:" + std::to_string(port) + "/?code=abc&" + kS + "\""}}));
  EXPECT_TRUE(f.events("sf6").empty());
  EXPECT_LT(connect_to(port), 0);  // the listener is closed after the callback
}

TEST(OauthListener, AnErrorCallbackEndsTheWaitForTheStreetFighterWindow) {
  CommandFixture f;
  int port = start(f, "en", "sf6");
  int other = connect_to(port);
  int cb = connect_to(port);
  // Another path with an error parameter is not the callback: a 404, and the wait goes on.
  send_all(other, "GET /cb?error=access_denied&" + kS + " HTTP/1.1\r\n\r\n");
  send_all(cb, "GET /?error=access_denied&error_description=no&" + kS + " HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(f.fake.threads.run("oauth-callback"));
  EXPECT_EQ(read_all(other), std::string(kOauthNotFoundReply));
  EXPECT_EQ(read_all(cb), ok_reply(oauth_callback_page(true)));
  ASSERT_EQ(f.events("sf6").size(), 1u);
  EXPECT_EQ(f.events("sf6")[0].second,
            "\"http://localhost:" + std::to_string(port) + "/?error=access_denied&error_description=no&" + kS + "\"");
  EXPECT_TRUE(f.events("main").empty());
}

TEST(OauthListener, AnIdleConnectionDoesNotHoldUpTheCallback) {
  CommandFixture f;
  int port = start(f, "ja", "main");
  int idle = connect_to(port);  // a browser's pre-connect: opened first, never sends
  int cb = connect_to(port);
  ASSERT_GE(idle, 0);
  send_all(cb, "GET /?code=abc&" + kS + " HTTP/1.1\r\n\r\n");
  const std::int64_t before = f.fake.clock.steady_ms();
  ASSERT_TRUE(f.fake.threads.run("oauth-callback"));
  // Answered on the first round, before the idle connection's read time could pass.
  EXPECT_LT(f.fake.clock.steady_ms() - before, 2000);
  EXPECT_EQ(read_all(cb), ok_reply(oauth_callback_page(false)));
  EXPECT_EQ(f.events("main").size(), 1u);
  EXPECT_EQ(read_all(idle), "");  // closed without an answer when the wait ended
}

// A second sign-in started before the first one's callback came (two tabs, a retry) leaves the
// first listener waiting: each callback reaches the page through its own port.
TEST(OauthListener, AnEarlierListenerKeepsWaitingForItsOwnCallbackAfterANewStart) {
  CommandFixture f;
  const std::string state2 = "Q8w_Hk2Lm-Zt5Rb9Xc3Vn7Yp1Dj4Gs6Fa0Ue2Ti8Ko";
  int first = start(f, "ja", "main");
  int second = start(f, "en", "main", state2);
  int old_cb = connect_to(first);
  ASSERT_GE(old_cb, 0);
  send_all(old_cb, "GET /?code=old&" + kS + " HTTP/1.1\r\n\r\n");
  int new_cb = connect_to(second);
  ASSERT_GE(new_cb, 0);
  send_all(new_cb, "GET /?code=new&state=" + state2 + " HTTP/1.1\r\n\r\n");
  // Each run plays one listed thread to its end, so two listeners need two calls.
  ASSERT_TRUE(f.fake.threads.run("oauth-callback"));
  ASSERT_TRUE(f.fake.threads.run("oauth-callback"));
  EXPECT_EQ(read_all(old_cb), ok_reply(oauth_callback_page(false)));
  EXPECT_EQ(read_all(new_cb), ok_reply(oauth_callback_page(true)));
  using Events = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(f.events("main"),
            (Events{{"oauth-callback", "\"http://localhost:" + std::to_string(first) + "/?code=old&" + kS + "\""},
                    {"oauth-callback", "\"http://localhost:" + std::to_string(second) + "/?code=new&state=" + state2 + "\""}}));
  EXPECT_LT(connect_to(first), 0);
  EXPECT_LT(connect_to(second), 0);
}

TEST(OauthListener, JudgesALongRequestByItsFirst8192BytesAndAnEmptyOneAs404) {
  CommandFixture f;
  int port = start(f, "ja", "main");
  int longreq = connect_to(port);
  int empty = connect_to(port);
  // With "GET /" and 9000 letters in front, the query starts at offset 9005, past the 8192 bytes
  // looked at.
  send_all(longreq, "GET /" + std::string(9000, 'a') + "?code=late&" + kS + " HTTP/1.1\r\n\r\n");
  ::shutdown(empty, SHUT_WR);  // closes without sending anything
  // No callback arrives here, so the run ends by the deadline, in virtual time.
  ASSERT_TRUE(f.fake.threads.run("oauth-callback"));
  EXPECT_EQ(read_all(longreq), std::string(kOauthNotFoundReply));
  // End of input without a byte counts as a finished request, whose target is "/" and so no
  // callback. A connection that stays open and silent is closed without an answer instead.
  EXPECT_EQ(read_all(empty), std::string(kOauthNotFoundReply));
  EXPECT_TRUE(f.events("main").empty());
  EXPECT_LT(connect_to(port), 0);  // the deadline passed: the port is free again
}

TEST(OauthListener, GivesUpSilentlyAfterTheDeadline) {
  CommandFixture f;
  int port = start(f, "ja", "main");
  std::int64_t before = f.fake.clock.steady_ms();
  ASSERT_TRUE(f.fake.threads.run("oauth-callback"));
  // The wait must outlast the 180 s and end less than one second after them.
  EXPECT_GT(f.fake.clock.steady_ms() - before, 180000);
  EXPECT_LT(f.fake.clock.steady_ms() - before, 181000);
  EXPECT_TRUE(f.events("main").empty());
  EXPECT_LT(connect_to(port), 0);
}

TEST(OauthListener, EachCallGetsItsOwnPortAndThread) {
  CommandFixture f;
  int a = start(f, "ja", "main");
  int b = start(f, "ja", "main");
  EXPECT_NE(a, b);
  EXPECT_EQ(f.fake.threads.spawned(), (std::vector<std::string>{"oauth-callback", "oauth-callback"}));
  EXPECT_TRUE(f.fake.threads.run("oauth-callback"));
  EXPECT_TRUE(f.fake.threads.run("oauth-callback"));
}

TEST(OauthListener, ClosesTheListenerWhenItsThreadCannotStart) {
  CommandFixture f;
  // Makes the spawn of the thread with this name fail; the command must then answer with an error
  // that carries this text, not with a port nobody serves.
  f.fake.log.fail("thread:oauth-callback", "no threads left");
  auto r = f.call("start_oauth_server", {{"lang", "ja"}, {"state", kState}});
  ASSERT_TRUE(r && !r->ok);
  EXPECT_NE(r->text.find("no threads left"), std::string::npos) << r->text;
}

// Any local process, or any web page through a no-cors request, can find the port and send a
// callback first. Without the state it is answered 404 and the wait goes on for the real one.
TEST(OauthListener, ACallbackWithoutTheStateIsRefusedAndTheRealOneStillArrives) {
  CommandFixture f;
  int port = start(f, "en", "main");
  const char* forged[] = {
      "GET /?code=attacker HTTP/1.1\r\n\r\n",
      "GET /?error=access_denied HTTP/1.1\r\n\r\n",
      "GET /?code=attacker&state=guess HTTP/1.1\r\n\r\n",
  };
  std::vector<int> early;
  for (const char* request : forged) {
    // The refused requests connect first, so they are waiting ahead of the real callback when the
    // thread runs.
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    send_all(fd, request);
    early.push_back(fd);
  }
  int cb = connect_to(port);
  ASSERT_GE(cb, 0);
  send_all(cb, "GET /?code=real&" + kS + " HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(f.fake.threads.run("oauth-callback"));
  for (int fd : early) EXPECT_EQ(read_all(fd), std::string(kOauthNotFoundReply));
  EXPECT_EQ(read_all(cb), ok_reply(oauth_callback_page(true)));
  using Events = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(f.events("main"),
            (Events{{"oauth-callback", "\"http://localhost:" + std::to_string(port) + "/?code=real&" + kS + "\""}}));
}

TEST(OauthListener, RefusesToStartWithoutAProperState) {
  // An empty and a short state fail on length; the other two are long enough but contain
  // characters outside the allowed set. The last one would add a code parameter of its own to the
  // query.
  for (const char* state : {"", "s1", "spaces are not allowed in it!!", "aaaaaaaaaaaaaaaaaaaaaaaa&code=x"}) {
    CommandFixture f;
    auto r = f.call("start_oauth_server", {{"lang", "ja"}, {"state", state}});
    ASSERT_TRUE(r && !r->ok) << state;
    EXPECT_EQ(r->text, kOauthBadStateText) << state;
    EXPECT_TRUE(f.fake.threads.spawned().empty()) << state;
  }
  CommandFixture f;
  auto missing = f.call("start_oauth_server", {{"lang", "ja"}});
  ASSERT_TRUE(missing && !missing->ok);
  // A missing key is an error too, but only the parameter's name is required in its text, not the
  // wording of the other refusals.
  EXPECT_NE(missing->text.find("state"), std::string::npos) << missing->text;
}

}  // namespace
