#pragma once
// How template scores are ranked, by the readers and by the diagnostics alike: the higher score
// first, a NaN after every number, equal scores in the order given (the lower index first).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace toravel {

inline bool ranks_above(float a, float b) { return !std::isnan(a) && (std::isnan(b) || a > b); }

// The index of the best score, the first of equal ones; 0 for an empty list.
inline std::uint32_t best_score_index(const std::vector<float>& scores) {
  std::uint32_t m = 0;
  for (std::uint32_t i = 1; i < scores.size(); ++i)
    if (ranks_above(scores[i], scores[m])) m = i;
  return m;
}

// The indices `idx` ranked by their scores.
inline std::vector<std::uint32_t> order_by_score(const std::vector<float>& scores,
                                                 std::vector<std::uint32_t> idx) {
  std::stable_sort(idx.begin(), idx.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return ranks_above(scores[a], scores[b]); });
  return idx;
}

// Every index of `scores`, ranked.
inline std::vector<std::uint32_t> order_by_score(const std::vector<float>& scores) {
  std::vector<std::uint32_t> idx(scores.size());
  for (std::uint32_t i = 0; i < idx.size(); ++i) idx[i] = i;
  return order_by_score(scores, std::move(idx));
}

}  // namespace toravel
