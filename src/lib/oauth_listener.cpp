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

// Reads until the request line is complete, the limit is reached, the peer closes, or the
// timeout passes; whatever arrived by then is the request.
std::string read_request(int fd, Clock& clock, std::int64_t timeout_ms) {
  std::string data;
  const std::int64_t until = clock.steady_ms() + timeout_ms;
  char buf[kReadLimit];
  while (data.size() < kReadLimit && data.find('\n') == std::string::npos) {
    std::int64_t left = until - clock.steady_ms();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = ::recv(fd, buf, kReadLimit - data.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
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

void wait_for_callback(int listener, int port, bool english, OauthCallback on_callback,
                       Clock& clock, OauthListenerTiming timing) {
  const std::int64_t start = clock.steady_ms();
  for (;;) {
    if (clock.steady_ms() - start > timing.deadline_ms) break;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int conn = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        clock.sleep_ms(timing.poll_ms);
        continue;
      }
      break;
    }
    if (!peer_is_loopback(peer)) {
      ::close(conn);
      continue;
    }
    std::string target = oauth_request_target(read_request(conn, clock, timing.read_timeout_ms));
    if (!oauth_target_is_callback(target)) {
      write_all(conn, kOauthNotFoundReply);
      close_connection(conn);
      continue;
    }
    const std::string& page = oauth_callback_page(english);
    write_all(conn, fmt::format("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                "Content-Length: {}\r\nConnection: close\r\n\r\n",
                                page.size()));
    write_all(conn, page);
    close_connection(conn);
    // The address carries the provider's one-time code: it goes to the page, never to a log.
    if (on_callback) on_callback(fmt::format("http://localhost:{}{}", port, target));
    break;
  }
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

bool oauth_target_is_callback(std::string_view target) {
  return target.find("code=") != std::string_view::npos ||
         target.find("error=") != std::string_view::npos;
}

Result<int> start_oauth_listener(const std::string& lang, OauthCallback on_callback,
                                 ThreadSpawner& threads, Clock& clock, OauthListenerTiming timing) {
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
  // The thread owns the listener from here on; when it cannot start, the socket is ours to close.
  auto owned = std::make_shared<int>(fd);
  Status started = threads.spawn_detached(
      "oauth-callback",
      [owned, port, english, cb = std::move(on_callback), &clock, timing]() mutable {
        int listener = *owned;
        *owned = -1;
        wait_for_callback(listener, port, english, std::move(cb), clock, timing);
      });
  if (!started.ok()) {
    if (*owned >= 0) ::close(*owned);
    return err(fmt::format("サインイン待ち受けを開始できません: {}", started.error()));
  }
  return port;
}

}  // namespace toravel
