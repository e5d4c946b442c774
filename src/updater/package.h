#pragma once
// Update packages: a gzip-compressed ustar archive of the installed tree, unpacked into a
// staging folder. Only plain files and folders with relative, non-escaping names are accepted.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/result.h"

namespace toravel::update {

// Test seam: the bytes the disk may still take; writes past it fail as a full disk would.
struct DiskBudget {
  std::optional<std::uint64_t> bytes_left;
  bool take(std::uint64_t n) {
    if (!bytes_left) return true;
    if (n > *bytes_left) return false;
    *bytes_left -= n;
    return true;
  }
};

// Unpacks `archive` into `dest` (which must exist and be empty). On failure `dest` may hold a
// partial tree; the caller removes it.
Status unpack_package(const std::filesystem::path& archive, const std::filesystem::path& dest,
                      DiskBudget& budget);

}  // namespace toravel::update
