/*
 * Reads a gzip-compressed tar archive in one forward pass and writes its folders and files below a
 * destination. Each 512-byte header is checked and its name reduced to a plain relative path
 * before anything is created for it. The reader never seeks, so write_file must consume exactly a
 * member's data and padding for the loop to land on the next header. The disk budget is shared by
 * all members, and the first error ends the run.
 */
#include "updater/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace toravel::update {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxEntry = 1ull << 31;  // no single file of ours comes near 2 GiB

class GzReader {
 public:
  explicit GzReader(const fs::path& p) : f_(gzopen(p.c_str(), "rb")) {}
  ~GzReader() {
    if (f_) gzclose(f_);
  }
  bool ok() const { return f_ != nullptr; }
  // Reads exactly n bytes; false on a short read or a corrupt stream.
  bool read(void* out, std::size_t n) {
    auto* p = static_cast<char*>(out);
    while (n > 0) {
      // Pieces of at most 1 MiB keep the count within the int that gzread returns.
      int chunk = static_cast<int>(std::min<std::size_t>(n, 1 << 20));
      int got = gzread(f_, p, static_cast<unsigned>(chunk));
      // Zero is the end of the data and a negative value an error; bytes are still owed here, so
      // both are failures.
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  gzFile f_;
};

// Header fields may fill their whole width without a closing NUL, so the scan is bounded by n.
std::string field(const char* p, std::size_t n) {
  std::size_t len = 0;
  while (len < n && p[len] != '\0') ++len;
  return std::string(p, len);
}

// Skips leading blanks and NULs and stops at the first one after a digit: "0000644" gives 420. A
// field without digits or with any other character, such as a binary-coded size, gives nothing.
// The widest field read here has 12 digits, or 36 bits, so the value cannot overflow.
std::optional<std::uint64_t> octal(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c == '\0' || c == ' ') {
      if (any) break;
      continue;
    }
    if (c < '0' || c > '7') return std::nullopt;
    v = v * 8 + static_cast<std::uint64_t>(c - '0');
    any = true;
  }
  return any ? std::optional<std::uint64_t>(v) : std::nullopt;
}

bool checksum_ok(const std::array<char, 512>& h) {
  auto stored = octal(h.data() + 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  // The checksum is defined with its own 8 bytes counted as spaces (32 each) and all others as
  // unsigned bytes.
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 32u : static_cast<unsigned char>(h[i]);
  return sum == *stored;
}

// A member name is accepted only as a relative path of plain components.
std::optional<fs::path> safe_relative(const std::string& name) {
  if (name.empty() || name[0] == '/') return std::nullopt;
  fs::path out;
  std::size_t start = 0;
  // The <= lets a trailing slash yield one last empty part, which is skipped. "./bin//x" becomes
  // bin/x, while "a/../b" is refused.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= part;
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

Status write_file(GzReader& in, const fs::path& target, std::uint64_t size, unsigned mode, DiskBudget& budget) {
  // O_EXCL makes a second member of the same name fail instead of overwriting the first. Of the
  // archive's mode only the execute bits count: any of them gives 0755, none gives 0644, before
  // the umask.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, (mode & 0111) ? 0755 : 0644);
  if (fd < 0) return err("cannot create " + target.filename().string() + ": " + std::strerror(errno));
  std::vector<char> buf(1 << 16);
  std::uint64_t left = size;
  Status status;
  while (left > 0 && status) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
    if (!in.read(buf.data(), n)) {
      status = err("the package is truncated or corrupt");
      break;
    }
    if (!budget.take(n)) {
      status = err(std::string("cannot write the update: ") + std::strerror(ENOSPC));
      break;
    }
    std::size_t off = 0;
    // write may take fewer bytes than asked, so it repeats until the block is out. The break on
    // error leaves only this loop; the status then ends the outer one.
    while (off < n) {
      ssize_t w = ::write(fd, buf.data() + off, n - off);
      if (w < 0) {
        if (errno == EINTR) continue;
        status = err(std::string("cannot write the update: ") + std::strerror(errno));
        break;
      }
      off += static_cast<std::size_t>(w);
    }
    left -= n;
  }
  if (status && ::fsync(fd) != 0) status = err(std::string("cannot write the update: ") + std::strerror(errno));
  // Closes on every path, but keeps an earlier error in preference to its own.
  if (::close(fd) != 0 && status) status = err(std::string("cannot write the update: ") + std::strerror(errno));
  if (!status) return status;
  // the padding up to the next 512-byte block
  std::uint64_t pad = (512 - size % 512) % 512;
  std::array<char, 512> skip{};
  if (pad && !in.read(skip.data(), static_cast<std::size_t>(pad))) return err("the package is truncated or corrupt");
  return {};
}

}  // namespace

Status unpack_package(const fs::path& archive, const fs::path& dest, DiskBudget& budget) {
  GzReader in(archive);
  if (!in.ok()) return err("the package cannot be opened");
  std::array<char, 512> h{};
  int zero_blocks = 0;
  std::size_t entries = 0;
  for (;;) {
    if (!in.read(h.data(), h.size())) return err("the package is truncated or corrupt");
    bool zero = std::all_of(h.begin(), h.end(), [](char c) { return c == 0; });
    if (zero) {
      // Two zero blocks in a row end the archive, and a header between them resets the count. Data
      // that stops without them fails as truncated.
      if (++zero_blocks == 2) break;
      continue;
    }
    zero_blocks = 0;
    if (!checksum_ok(h)) return err("the package is truncated or corrupt");
    std::string name = field(h.data(), 100);
    std::string magic = field(h.data() + 257, 6);
    if (magic == "ustar") {
      // The ustar format splits a long path: prefix "lib/toravel" and name "a" make lib/toravel/a.
      std::string prefix = field(h.data() + 345, 155);
      if (!prefix.empty()) {
        prefix += '/';
        name.insert(0, prefix);
      }
    }
    auto size = octal(h.data() + 124, 12);
    auto mode = octal(h.data() + 100, 8);
    char type = h[156];
    if (!size || *size > kMaxEntry) return err("the package holds an entry of a bad size");
    // The archive's own root entry creates nothing and must be passed over before safe_relative,
    // which refuses a path with no components. It does not count as an entry.
    if (type == '5' && name.find_first_not_of("./") == std::string::npos) continue;  // "./"
    auto rel = safe_relative(name);
    if (!rel) return err("the package holds an unsafe path: " + name);
    fs::path target = dest / *rel;
    std::error_code ec;
    if (type == '5') {
      fs::create_directories(target, ec);
      // A NUL type is the old tar mark for a plain file.
      if (ec) return err("cannot create a folder of the update: " + ec.message());
    } else if (type == '0' || type == '\0') {
      // Parents are created here, so the archive need not list a folder before its files.
      fs::create_directories(target.parent_path(), ec);
      if (ec) return err("cannot create a folder of the update: " + ec.message());
      if (auto s = write_file(in, target, *size, static_cast<unsigned>(mode.value_or(0644)), budget); !s) return s;
    } else {
      // Links, devices and extended header records all end up here, so packages must be built
      // without them.
      return err("the package holds an entry that is not a file or folder: " + name);
    }
    ++entries;
  }
  if (entries == 0) return err("the package is empty");
  return {};
}

}  // namespace toravel::update
