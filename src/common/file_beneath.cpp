/*
 * Reads a file beneath a folder by opening it relative to a descriptor of that folder.
 * read_file_beneath first lets the kernel resolve the whole path with openat2; where that call is
 * not available, or on request, open_no_links walks the path one component at a time. Either way
 * type and size are checked on the opened descriptor, not on the name, so they describe the very
 * file that is read.
 */
#include "common/file_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace toravel {

namespace fs = std::filesystem;

namespace {

// O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
// terminal from becoming the controlling one.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Owns a descriptor and closes it on every way out of a function; not copyable, since a copy would
// close it twice.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// -1 with errno ENOSYS where the kernel (or a sandbox) does not offer openat2.
int open_resolve_beneath(int dir, const std::string& relative) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = kFileFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how));
#else
  (void)dir;
  (void)relative;
  errno = ENOSYS;
  return -1;
#endif
}

int open_no_links(int dir, const std::string& relative) {
  // A duplicate, because the walk closes cur at each step while the caller still owns dir.
  int cur = ::dup(dir);
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      ::close(cur);
      errno = EXDEV;
      return -1;
    }
    const bool last = slash == std::string::npos;
    // Empty and "." parts are skipped, so "a//./b.js" opens the same file as "a/b.js"; a path that
    // ends in one names a folder and is refused.
    if (part.empty() || part == ".") {
      if (last) {
        ::close(cur);
        errno = EISDIR;
        return -1;
      }
      start = slash + 1;
      continue;
    }
    const int next = ::openat(cur, part.c_str(), last ? kFileFlags | O_NOFOLLOW
                                                      : O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW);
    // close may overwrite errno, which the caller reports.
    const int saved = errno;
    ::close(cur);
    errno = saved;
    if (next < 0 || last) return next;
    cur = next;
    start = slash + 1;
  }
}

}  // namespace

Result<std::string> read_file_beneath(const fs::path& folder, const std::string& relative,
                                      BeneathMode mode, std::size_t max_bytes) {
  auto fail = [&](const char* why) { return err(fmt::format("{}: {}", relative, why)); };
  Fd dir(::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
  if (dir.fd < 0) return err(fmt::format("{}: {}", folder.string(), std::strerror(errno)));
  int fd = -1;
  if (mode == BeneathMode::Auto) {
    fd = open_resolve_beneath(dir.fd, relative);
    // Some sandboxes answer a blocked system call with EPERM rather than ENOSYS. Other errors,
    // such as EXDEV for a path that leads out, are final.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) mode = BeneathMode::NoLinks;
  }
  if (mode == BeneathMode::NoLinks) fd = open_no_links(dir.fd, relative);
  if (fd < 0) return fail(std::strerror(errno));
  Fd file(fd);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
  if (static_cast<std::size_t>(st.st_size) > max_bytes) return fail("file too large");
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > max_bytes) return fail("file too large");
  }
  return out;
}

std::optional<fs::path> first_link_beneath(const fs::path& root, const fs::path& path) {
  fs::path at = root;
  // For root "/srv" and path "/srv/a/b" this looks at "/srv/a", then at "/srv/a/b".
  for (const auto& part : path.lexically_relative(root)) {
    at /= part;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return at;
  }
  return std::nullopt;
}

}  // namespace toravel
