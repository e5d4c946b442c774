// Single instance: an flock held for the life of the process, and a Unix socket beside it in
// the private runtime folder through which a later launch hands over its arguments.
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>

#include "common/json_text.h"
#include "platform/linux/linux_basics.h"

namespace toravel::linux_backend {

namespace {
constexpr std::size_t kMaxHandOver = 64 * 1024;

bool fill_addr(const std::filesystem::path& p, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (p.string().size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, p.c_str());
  return true;
}

// Reads the whole message of one peer, within `deadline_ms` in all: a peer that idles or
// trickles its bytes is cut off, and it only ever holds up its own worker.
std::string read_all(int fd, int deadline_ms) {
  std::string data;
  char buf[4096];
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (data.size() < kMaxHandOver) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{fd, POLLIN, 0};
    int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

void parse_hand_over(const std::string& msg, std::vector<std::string>& args, std::string& cwd) {
  Json j = Json::parse(msg, nullptr, false);
  if (!j.is_object()) return;
  if (auto a = j.find("args"); a != j.end() && a->is_array())
    for (auto& v : *a)
      if (v.is_string()) args.push_back(v.get<std::string>());
  if (auto c = j.find("cwd"); c != j.end() && c->is_string()) cwd = c->get<std::string>();
}
}  // namespace

int instance_accept(int fd, unsigned, void* self_ptr) {
  auto* self = static_cast<FlockInstance*>(self_ptr);
  int conn = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return G_SOURCE_CONTINUE;
  ucred cred{};
  socklen_t len = sizeof cred;
  // Only this user's processes may hand over (the folder is private too).
  if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    ::close(conn);
    return G_SOURCE_CONTINUE;
  }
  // The peer is read off the UI thread; what it sent comes back to the UI thread.
  std::thread([self, conn] {
    std::string msg = read_all(conn, self->read_deadline_ms_);
    ::close(conn);
    std::vector<std::string> args;
    std::string cwd;
    parse_hand_over(msg, args, cwd);
    self->ui_.post([self, args = std::move(args), cwd = std::move(cwd)]() mutable {
      if (self->on_second_) self->on_second_(std::move(args), std::move(cwd));
    });
  }).detach();
  return G_SOURCE_CONTINUE;
}

Result<InstanceRole> FlockInstance::acquire(const std::string& app_id, SecondLaunch on_second) {
  auto dir = folders_.runtime();
  if (!dir) return err(dir.error());
  auto lock_path = *dir / (app_id + ".lock");
  auto sock_path = *dir / (app_id + ".sock");
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return err("cannot open " + lock_path.string() + ": " + std::strerror(errno));
  sockaddr_un addr;
  if (!fill_addr(sock_path, addr)) return err("socket path too long");

  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    // Another instance runs: hand it our arguments. It may still be starting, so retry a while.
    Json msg{{"args", Json::array()}, {"cwd", ""}};
    std::string text;
    {
      std::string cmdline;
      if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) cmdline.append(buf, n);
        std::fclose(f);
      }
      std::size_t start = 0;
      for (std::size_t i = 0; i < cmdline.size(); ++i)
        if (cmdline[i] == '\0') {
          msg["args"].push_back(cmdline.substr(start, i - start));
          start = i + 1;
        }
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd)) msg["cwd"] = cwd;
      text = msg.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
      int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::size_t off = 0;
        while (off < text.size()) {
          ssize_t n = ::send(s, text.data() + off, text.size() - off, MSG_NOSIGNAL);
          if (n <= 0) break;
          off += static_cast<std::size_t>(n);
        }
        ::close(s);
        return InstanceRole::HandedOver;
      }
      if (s >= 0) ::close(s);
      ::usleep(100 * 1000);
    }
    return InstanceRole::HandedOver;
  }

  lock_fd_ = fd;
  on_second_ = std::move(on_second);
  ::unlink(sock_path.c_str());  // a stale socket of a process that is gone (we hold the lock)
  int ls = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (ls < 0) return err(std::strerror(errno));
  if (::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(ls, 8) != 0) {
    std::string e = std::strerror(errno);
    ::close(ls);
    return err("cannot listen on " + sock_path.string() + ": " + e);
  }
  ::chmod(sock_path.c_str(), 0600);
  listen_fd_ = ls;
  g_unix_fd_add(ls, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(instance_accept), this);
  return InstanceRole::Primary;
}

bool FlockInstance::exists(const std::string& name) {
  auto dir = folders_.runtime();
  if (!dir) return false;
  int fd = ::open((*dir / (name + ".lock")).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace toravel::linux_backend
