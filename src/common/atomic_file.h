#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace toravel {

// The one atomic write: a temp file beside the target, fsync, rename over it, fsync the folder.
// A crash leaves either the old or the new content, never half of one.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         unsigned mode = 0644);

// Creates the folder (and parents) if needed; the leaf gets `mode` when created here.
Status ensure_dir(const std::filesystem::path& dir, unsigned mode = 0755);

// Whole file as bytes; an error for a missing file, a non-regular file or one over `max_bytes`.
Result<std::string> read_file(const std::filesystem::path& path,
                              std::size_t max_bytes = 64u << 20);

}  // namespace toravel
