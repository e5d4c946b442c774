#pragma once
#include <cmath>
#include <cstdint>

namespace toravel {

// Float-to-u32 as recognition needs it: truncation toward zero, NaN and negatives give 0,
// values beyond the range give 4294967295. A plain static_cast would be undefined here.
inline std::uint32_t saturating_u32(double v) {
  if (!(v > 0.0)) return 0;  // also catches NaN
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

}  // namespace toravel
