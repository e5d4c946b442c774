/*
 * Replaces files in one step through a temporary file beside the target, clears away temporary
 * files that cut-off writes left, creates folders and reads files up to a size limit. temp_suffix
 * puts the writer's pid into the temporary name; is_atomic_temp_name recognises such names and
 * temp_name_pid takes the pid out again, so the clean-up can spare a process that may still be
 * writing. These three have to agree on one name format.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

namespace toravel {
namespace fs = std::filesystem;

namespace {
std::string errno_text() { return std::strerror(errno); }

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempHexDigits = 16;

std::string temp_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format(".tmp-{}-{:016x}", ::getpid(), rng());  // is_atomic_temp_name reads it
}

// The pid in a temp file name (is_atomic_temp_name holds).
long temp_name_pid(std::string_view name) {
  // For "a.json.tmp-42-0123456789abcdef" the size is 30, so dash is 13 and mark is 6; the two
  // characters from position 11 give 42.
  const std::size_t dash = name.size() - kTempHexDigits - 1;
  const std::size_t mark = name.rfind(kTempMark, dash);
  long pid = 0;
  for (char c : name.substr(mark + kTempMark.size(), dash - mark - kTempMark.size())) {
    pid = pid * 10 + (c - '0');
    // The -1 makes may_be_writing answer false, so such a file counts as left over.
    if (pid > (1L << 31)) return -1;
  }
  return pid;
}

std::string exe_of(const std::string& proc) {
  std::error_code ec;
  // The link may be unreadable, for a process of another user or one that has just ended; the
  // result is then empty.
  std::string exe = fs::read_symlink(proc + "/exe", ec).string();
  if (ec) return {};
  constexpr std::string_view kDeleted = " (deleted)";  // replaced by an update meanwhile
  if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  return exe;
}

// Whether a process of that pid may be a writer of these files: one that runs this program, or
// one we cannot look into. A pid taken over by another program wrote nothing here.
bool may_be_writing(long pid) {
  // kill takes zero and negative numbers as process groups, not as one process.
  if (pid <= 0) return false;
  // Signal 0 sends nothing and only asks whether the process exists; EPERM means it exists under
  // another user.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  const std::string other = exe_of("/proc/" + std::to_string(pid));
  return other.empty() || other == exe_of("/proc/self");
}
}  // namespace

bool is_atomic_temp_name(std::string_view name, std::string_view target) {
  // <target> .tmp- <digits> - <16 lowercase hex>
  if (name.size() < 1 + kTempMark.size() + 1 + 1 + kTempHexDigits) return false;
  // The length check above ensures at least 24 characters, so the positions below cannot wrap
  // under zero. Parsing runs from the end because the target name may itself contain the mark.
  const std::string_view hex = name.substr(name.size() - kTempHexDigits);
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  const std::size_t dash = name.size() - kTempHexDigits - 1;
  if (name[dash] != '-') return false;
  std::size_t digits = dash;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  if (digits == dash || dash - digits > 10) return false;
  if (digits < kTempMark.size() + 1 || name.substr(digits - kTempMark.size(), kTempMark.size()) != kTempMark)
    return false;
  const std::string_view stem = name.substr(0, digits - kTempMark.size());
  return target.empty() ? !stem.empty() : stem == target;
}

std::size_t remove_stale_temp_files(const fs::path& dir, std::string_view target) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return 0;
  const long self = ::getpid();
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!is_atomic_temp_name(name, target)) continue;
    // Never through a link: only the plain files the writer makes.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const long pid = temp_name_pid(name);
    // A file with our own pid goes too: before the writers run, it stems from an earlier process
    // that had the same number.
    if (pid != self && may_be_writing(pid)) continue;  // another instance's write may be in flight
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

Status ensure_dir(const fs::path& dir, unsigned mode) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  // Parents come first and get 0755, whatever mode the leaf gets. The recursion ends at an
  // existing folder, at a relative path of one part or at the root, which is its own parent.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    auto parent = ensure_dir(dir.parent_path(), 0755);
    if (!parent.ok()) return parent;
  }
  // Another process may create the folder between the check and this call, so EEXIST is no
  // failure.
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST)
    return err(fmt::format("{}: {}", dir.string(), errno_text()));
  return {};
}

Status write_file_atomic(const fs::path& path, std::string_view bytes, unsigned mode) {
  // The same folder as the target, since rename works only within one file system.
  const fs::path tmp = path.string() + temp_suffix();
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return err(fmt::format("{}: {}", tmp.string(), errno_text()));
  ::fchmod(fd, mode);  // the umask must not widen or narrow what the caller asked for
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string e = errno_text();
      ::close(fd);
      ::unlink(tmp.c_str());
      return err(fmt::format("{}: {}", tmp.string(), e));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on incomplete content.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string e = errno_text();
    ::unlink(tmp.c_str());
    return err(fmt::format("{}: {}", tmp.string(), e));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string e = errno_text();
    ::unlink(tmp.c_str());
    return err(fmt::format("{}: {}", path.string(), e));
  }
  // Syncing the folder makes the rename itself last through a crash. The new content is already in
  // place by now, so a failure here is not reported.
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Result<std::string> read_file(const fs::path& path, std::size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(fmt::format("{}: {}", path.string(), errno_text()));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return err(fmt::format("{}: not a regular file", path.string()));
  }
  if (static_cast<std::size_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return err(fmt::format("{}: file too large", path.string()));
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string e = errno_text();
      ::close(fd);
      return err(fmt::format("{}: {}", path.string(), e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // The file may have grown since fstat, so the limit is checked again on the bytes really read.
    if (out.size() > max_bytes) {
      ::close(fd);
      return err(fmt::format("{}: file too large", path.string()));
    }
  }
  ::close(fd);
  return out;
}

}  // namespace toravel
