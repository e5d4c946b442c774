#pragma once
// Strip diagnostics (the document attached to fire and miss reports) and the fired-score table.
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "common/rgba_frame.h"
#include "tmpl_match/name_assets.h"
#include "tmpl_match/strip_reader.h"

namespace toravel {

struct FiredSide {
  std::uint32_t pickIndex = 0;
  std::vector<float> scores;
};

// The scores of the last fired pair, replaced whole by every primary describe call.
class FiredScoreTable {
 public:
  void replace(std::vector<FiredSide> sides);
  // Runs f(sides) under the lock; f sees nullptr until the first primary call.
  template <class F>
  auto with(F&& f) const {
    std::lock_guard<std::mutex> lock(mu_);
    return f(written_ ? &sides_ : static_cast<const std::vector<FiredSide>*>(nullptr));
  }

 private:
  mutable std::mutex mu_;
  bool written_ = false;
  std::vector<FiredSide> sides_;
};

// The process-wide table that the scan loop's primary calls write.
FiredScoreTable& fired_score_table();

// The diagnostic document (compact JSON), absent only when NameAssets is absent.
std::optional<std::string> describe_name_strips(const RgbaFrame& frame, std::string_view mode,
                                                bool primary);
std::optional<std::string> describe_name_strips(const RgbaFrame& frame, std::string_view mode,
                                                bool primary, const NameAssets* assets,
                                                FiredScoreTable& table);

// Score of the template named `to` on the fired side whose pick is named `from`.
std::optional<float> fired_score_lookup(std::string_view from, std::string_view to);
std::optional<float> fired_score_lookup(std::string_view from, std::string_view to,
                                        const NameAssets* assets, const FiredScoreTable& table);

// Body of the command fired_correct_score: the lookup as a JSON number, or null.
Json fired_correct_score_reply(std::string_view from, std::string_view to);

// Ink mask bit-packed by rows of `strip_w` pixels, raw-deflated at the highest level, base64.
std::optional<std::string> pack_mask_text(const std::vector<std::uint8_t>& mask,
                                          std::uint64_t strip_w);
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string keep_alnum(std::string_view text);
Json top_candidates_json(const NameAssets& assets, const std::vector<std::uint32_t>& order,
                         std::size_t count, const std::vector<float>& scores);
Json hit_trace_rows_json(const NameAssets& assets, const std::vector<SweepRow>& rows);

}  // namespace toravel
