#pragma once
// The native stash: one copy of the pages' whole local document, kept before a cloud restore.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace toravel {

inline constexpr const char* kStashFile = "preRestoreStash.json";
// The largest stash: what stash_read reads back.
inline constexpr std::size_t kStashMaxBytes = std::size_t{64} << 20;
inline constexpr const char* kStashTooLargeText = "stash too large: at most 64 MiB can be kept";

// `app_data` is the resolved application-data folder (or its resolver's error); it is created
// with its parents (the leaf 0700) before the file name is appended.
Result<std::filesystem::path> stash_path(const Result<std::filesystem::path>& app_data);

// Replaces the whole file with `json` (atomically, 0600); refuses a text over kStashMaxBytes.
Status stash_write(const std::filesystem::path& file, const std::string& json);
// The file's text; nullopt when there is no file. Bytes that are not UTF-8 are an error.
Result<std::optional<std::string>> stash_read(const std::filesystem::path& file);
// Removes the file; no file is not an error.
Status stash_delete(const std::filesystem::path& file);

}  // namespace toravel
