#include "lib/oauth_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "common/utf8_text.h"

namespace toravel {
namespace {

constexpr std::size_t kReadLimit = 8192;

std::string errno_text() { return std::strerror(errno); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Writes everything; retries an interrupted write, gives up silently on any other error.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One accepted connection while its request line arrives.
struct Pending {
  int fd = -1;
  std::string data;
  std::int64_t opened_ms = 0;
  bool ended = false;  // the peer closed or the read failed
};

// Takes whatever the connection has without waiting.
void read_available(Pending& p) {
  char buf[kReadLimit];
  while (p.data.size() < kReadLimit && p.data.find('\n') == std::string::npos) {
    ssize_t n = ::recv(p.fd, buf, kReadLimit - p.data.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      p.ended = true;
      return;
    }
    p.data.append(buf, static_cast<std::size_t>(n));
  }
}

bool request_complete(const Pending& p, std::int64_t now, std::int64_t read_timeout_ms) {
  return p.ended || p.data.size() >= kReadLimit || p.data.find('\n') != std::string::npos ||
         now - p.opened_ms >= read_timeout_ms;
}

// Ends our side, then takes what the peer already sent: closing with unread input makes the
// kernel answer with a reset, which can destroy the reply before the browser reads it.
void close_connection(int fd) {
  ::shutdown(fd, SHUT_WR);
  char buf[4096];
  std::size_t drained = 0;
  while (drained < 65536) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

bool peer_is_loopback(const sockaddr_in& peer) {
  return (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
}

// Connections are served side by side: a pre-connect that sends nothing waits out its own read
// time while the real callback on another connection is answered at once.
void wait_for_callback(int listener, int port, bool english, const std::string& state,
                       const OauthCallback& on_callback, Clock& clock, OauthListenerTiming timing) {
  const std::int64_t start = clock.steady_ms();
  std::vector<Pending> pending;
  bool stop = false;
  while (!stop) {
    const std::int64_t now = clock.steady_ms();
    if (now - start > timing.deadline_ms) break;
    bool progress = false;
    for (;;) {
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      int conn = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (conn < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
        stop = true;  // the listener failed
        break;
      }
      progress = true;
      if (!peer_is_loopback(peer)) {
        ::close(conn);
        continue;
      }
      pending.push_back(Pending{conn, {}, now, false});
    }
    for (std::size_t i = 0; i < pending.size() && !stop;) {
      Pending& p = pending[i];
      read_available(p);
      if (!request_complete(p, clock.steady_ms(), timing.read_timeout_ms)) {
        ++i;
        continue;
      }
      progress = true;
      const std::string target = oauth_request_target(p.data);
      const int fd = p.fd;
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
      if (!oauth_target_is_callback(target, state)) {
        write_all(fd, kOauthNotFoundReply);
        close_connection(fd);
        continue;
      }
      const std::string& page = oauth_callback_page(english);
      write_all(fd, fmt::format("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                "Content-Length: {}\r\nConnection: close\r\n\r\n",
                                page.size()));
      write_all(fd, page);
      close_connection(fd);
      // The address carries the provider's one-time code: it goes to the page, never to a log.
      if (on_callback) on_callback(fmt::format("http://localhost:{}{}", port, target));
      stop = true;
    }
    if (!stop && !progress) clock.sleep_ms(timing.poll_ms);
  }
  for (const Pending& p : pending) ::close(p.fd);
  ::close(listener);
}

}  // namespace

std::string oauth_request_target(std::string_view request_bytes) {
  std::string text = utf8_lossy(request_bytes.substr(0, kReadLimit));
  std::string_view line = text;
  auto lf = line.find('\n');
  if (lf != std::string_view::npos) line = line.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t i = 0;
  int piece = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    if (i >= line.size()) break;
    std::size_t j = i;
    while (j < line.size() && !is_space(line[j])) ++j;
    if (++piece == 2) return std::string(line.substr(i, j - i));
    i = j;
  }
  return "/";
}

bool oauth_target_is_callback(std::string_view target, std::string_view state) {
  if (target.empty() || target.front() != '/') return false;
  const std::size_t q = target.find('?');
  if (target.substr(0, q) != "/" || q == std::string_view::npos) return false;
  std::string_view query = target.substr(q + 1);
  query = query.substr(0, query.find('#'));
  bool answer = false;
  int states = 0;
  bool state_matches = false;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    if (name == "code" || name == "error") answer = true;
    if (name == "state") {
      ++states;
      state_matches = eq != std::string_view::npos && pair.substr(eq + 1) == state;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return answer && states == 1 && state_matches && oauth_state_acceptable(state);
}

bool oauth_state_acceptable(std::string_view state) {
  if (state.size() < 22 || state.size() > 128) return false;
  for (char c : state) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<int> start_oauth_listener(const std::string& lang, const std::string& state, OauthCallback on_callback,
                                 ThreadSpawner& threads, Clock& clock, OauthListenerTiming timing) {
  if (!oauth_state_acceptable(state)) return err(kOauthBadStateText);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return err(errno_text());
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    std::string e = errno_text();
    ::close(fd);
    return err(e);
  }
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::string e = errno_text();
    ::close(fd);
    return err(e);
  }
  int port = ntohs(addr.sin_port);
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    std::string e = errno_text();
    ::close(fd);
    return err(e);
  }
  const bool english = oauth_lang_is_english(lang);
  // Each listener is independent: an earlier one keeps waiting for its own callback (its own
  // state) until that arrives or its deadline passes.
  // The thread owns the listener from here on; when it cannot start, the socket is ours to close.
  auto owned = std::make_shared<int>(fd);
  Status started = threads.spawn_detached(
      "oauth-callback",
      [owned, port, english, state, cb = std::move(on_callback), &clock, timing]() mutable {
        int listener = *owned;
        *owned = -1;
        wait_for_callback(listener, port, english, state, cb, clock, timing);
      });
  if (!started.ok()) {
    if (*owned >= 0) ::close(*owned);
    return err(fmt::format("サインイン待ち受けを開始できません: {}", started.error()));
  }
  return port;
}

}  // namespace toravel
