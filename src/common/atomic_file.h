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

// Whether `name` is a temp file name of write_file_atomic: "<target>.tmp-<pid>-<16 hex digits>"
// with a target name of at least one character; with `target` given, for that target only.
bool is_atomic_temp_name(std::string_view name, std::string_view target = {});

// Removes the temp files write_file_atomic left in `dir` (not below it) when a write was cut
// short, and returns how many went. Only regular files of its own name pattern (of `target`
// alone when given) are touched, never one named for another running process of this program.
// For the start of the program, before its writers run: a write of this process in flight would
// lose its temp file.
std::size_t remove_stale_temp_files(const std::filesystem::path& dir, std::string_view target = {});

// Creates the folder (and parents) if needed; the leaf gets `mode` when created here.
Status ensure_dir(const std::filesystem::path& dir, unsigned mode = 0755);

// Whole file as bytes; an error for a missing file, a non-regular file or one over `max_bytes`.
Result<std::string> read_file(const std::filesystem::path& path,
                              std::size_t max_bytes = 64u << 20);

}  // namespace toravel
