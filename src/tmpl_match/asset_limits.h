#pragma once
// Sizes a recognition document may declare. The shipped strips are 480 × 40; a document asking for
// far more is refused instead of allocating gigabytes for its placements and features.
#include <cstdint>

namespace toravel {

inline constexpr std::uint64_t kMaxStripW = 8192;
inline constexpr std::uint64_t kMaxStripH = 1024;
inline constexpr std::uint64_t kMaxStripPixels = 1u << 20;
inline constexpr std::uint64_t kMaxPatternCells = 1u << 20;  // RESULT and YOU patterns

inline bool strip_size_ok(std::uint64_t w, std::uint64_t h) {
  return w <= kMaxStripW && h <= kMaxStripH && w * h <= kMaxStripPixels;
}

}  // namespace toravel
