#pragma once
// What the strip reader's files share (strip_packing, strip_counts, strip_levels, strip_scoring
// and strip_reader): the packed strip they pass between them and the steps one file runs for
// another. Only those files include it; the reader's interface is strip_reader.h.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/rgba_frame.h"
#include "tmpl_match/name_assets.h"
#include "tmpl_match/strip_reader.h"

namespace toravel::strip_detail {

// The score a reading must reach to be accepted.
constexpr float kAccept = 0.5f;

// The lowest threshold the reading's sweeps try.
constexpr float kLowestSweep = 110.0f;

// Strip packed 64 columns to a word with two spare zero words a row, so the windows of a row's
// placements can always read the words after them.
struct PaddedStrip {
  std::uint64_t stride = 0;
  std::vector<std::uint64_t> words;
  std::uint32_t ink = 0;
  // A strip with little ink also lists its ink pixels column by column (the pixels of column x
  // are px[colStart[x]] to px[colStart[x + 1]] - 1, each x << 16 | y, rows rising), so
  // templates can be counted per pixel over the columns of their placements.
  bool sparse = false;
  std::vector<std::uint32_t> colStart;
  std::vector<std::uint32_t> px;
};

inline std::uint64_t window_at(const std::uint64_t* row, std::uint64_t col) {
  const std::uint64_t w = col >> 6, off = col & 63;
  std::uint64_t v = row[w] >> off;
  if (off != 0) v |= row[w + 1] << (64 - off);
  return v;
}

// ---- strip_packing.cpp: masks and sweep levels packed into strips

// The ink mask at sweep threshold t from a strip's sweep levels.
std::vector<std::uint8_t> mask_from_levels(const std::vector<std::uint8_t>& lv, float t);
// A byte mask packed (set bytes are those equal to 1).
PaddedStrip pad_pack(const std::vector<std::uint8_t>& mask, const AssetStrip& s);
// The number of levels above k: the ink count of the mask at threshold 100 + 10k.
std::uint32_t count_above(const std::vector<std::uint8_t>& lv, int k);
// Packs the ink mask at sweep threshold t straight from the levels. `known_ink`, when given, is
// that mask's ink count (an empty mask then needs no pass over the levels).
PaddedStrip pack_levels(const std::vector<std::uint8_t>& lv, const AssetStrip& s, float t,
                        std::optional<std::uint32_t> known_ink = std::nullopt);

// ---- strip_counts.cpp: placement bit counts and the gate bound

// mask_similarity on the padded strip: the best placement's score and its coverage.
std::pair<float, float> similarity_fast(const PaddedStrip& strip, const GlyphTemplate& tmpl,
                                        unsigned side);
// Whether no sweep threshold can pass the acceptance gate. The ink mask at a higher threshold
// is a subset of the one at the lowest, so no placement covers more of any template there: when
// none reaches the gate's coverage at the lowest threshold, none does at any threshold.
// `lowest` is the strip packed at that threshold.
bool no_sweep_can_pass(const NameAssets& assets, const PaddedStrip& lowest, unsigned side);

// ---- strip_levels.cpp: a side's strip from the frame

// Whether every sweep level of the side's strip is at most 1 (no luminance above the lowest
// sweep threshold), found from the frame region alone.
bool strip_is_dark(const RgbaFrame& frame, unsigned side, const AssetStrip& geometry);
// The sweep levels of one side's strip straight from its pixels (crop_name_strip, then
// sweep_levels, without the features between).
void strip_levels(const RgbaFrame& frame, unsigned side, const AssetStrip& geometry,
                  std::vector<std::uint8_t>& levels);

// ---- strip_scoring.cpp: every template scored on a packed strip

ScoredTemplates score_packed(const NameAssets& assets, const PaddedStrip& packed, unsigned side);

}  // namespace toravel::strip_detail
