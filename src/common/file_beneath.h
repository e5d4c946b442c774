#pragma once
// Opening files beneath a folder without leaving it: for paths that come from a request.
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace toravel {

enum class BeneathMode {
  // openat2 with RESOLVE_BENEATH where the kernel has it (links that stay inside are followed),
  // else the same as NoLinks.
  Auto,
  // Every component opened with O_NOFOLLOW: no link is followed at all.
  NoLinks,
};

// Reads the regular file `relative` ("a/b.js") beneath `folder`. Refused: a ".." or a link that
// leads out of the folder, a directory, a FIFO or device (opened without blocking, then
// checked), a file over `max_bytes`.
Result<std::string> read_file_beneath(const std::filesystem::path& folder, const std::string& relative,
                                      BeneathMode mode = BeneathMode::Auto,
                                      std::size_t max_bytes = std::size_t{256} << 20);

// The first component of `path` beneath `root` (root itself not looked at) that is a symbolic
// link, or nullopt; components that do not exist yet end the look.
std::optional<std::filesystem::path> first_link_beneath(const std::filesystem::path& root,
                                                        const std::filesystem::path& path);

}  // namespace toravel
