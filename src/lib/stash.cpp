#include "lib/stash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/utf8_text.h"

namespace toravel {
namespace fs = std::filesystem;

Result<fs::path> stash_path(const Result<fs::path>& app_data) {
  if (!app_data.ok()) return err(app_data.error());
  auto made = ensure_dir(app_data.value(), 0700);
  if (!made.ok()) return err(made.error());
  return app_data.value() / kStashFile;
}

Status stash_write(const fs::path& file, const std::string& json) {
  // Never more than stash_read gives back, or the copy kept for a restore could not be read.
  if (json.size() > kStashMaxBytes) return err(kStashTooLargeText);
  // The document holds everything the user wrote: owner-only, as the sign-in files.
  return write_file_atomic(file, json, 0600);
}

Result<std::optional<std::string>> stash_read(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::optional<std::string>{};
  auto bytes = read_file(file, kStashMaxBytes);
  if (!bytes.ok()) return err(bytes.error());
  if (!is_valid_utf8(bytes.value()))
    return err(fmt::format("{}: stream did not contain valid UTF-8", file.string()));
  return std::optional<std::string>{std::move(bytes.value())};
}

Status stash_delete(const fs::path& file) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT)
    return err(fmt::format("{}: {}", file.string(), std::strerror(errno)));
  return {};
}

}  // namespace toravel
