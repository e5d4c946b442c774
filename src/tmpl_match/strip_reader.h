#pragma once
// TEKKEN 8 name-strip reader: both fighters' names from one versus-screen frame.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "common/rgba_frame.h"
#include "tmpl_match/name_assets.h"

namespace toravel {

struct PixelFeature {
  float lum = 0.0f;     // (0.299 R + 0.587 G) + 0.114 B
  bool colour = false;  // B >= R - 20: a reddish pixel is never ink
};

struct StripCandidate {
  std::uint32_t index = 0;
  float threshold = 0.0f;
  float score = 0.0f;
  float margin = 0.0f;
  float coverage = 0.0f;
};

struct SweepRow {
  std::uint32_t index = 0;
  float threshold = 0.0f;
  float score = 0.0f;
  float coverage = 0.0f;
  float margin = 0.0f;
  std::optional<std::uint32_t> runnerUp;
};

struct StripMatch {
  std::optional<StripCandidate> candidate;
  std::vector<std::uint8_t> mask;  // W × H ink mask of the reported reading
  std::uint32_t ink = 0;           // its set pixels
  std::vector<float> scores;       // per template
  std::vector<SweepRow> rows;      // diagnostic form only, by threshold
  std::optional<std::string> twin;
  std::uint32_t index = 0;
  float threshold = 160.0f;
  float score = -1.0f;
};

struct FighterHit {
  std::string name;  // roster name
  std::optional<std::string> twin;
  float score = 0.0f;
  float threshold = 0.0f;
  bool online = false;
};

struct FighterNamesRead {
  std::string trace;
  std::optional<FighterHit> left;
  std::optional<FighterHit> right;
  std::uint32_t leftInk = 0;
  std::uint32_t rightInk = 0;
  bool online = false;
};

struct ScoredTemplates {
  std::uint32_t index = 0;
  float score = -1.0f;
  float coverage = 0.0f;
  std::vector<float> scores;
};

struct MarginResult {
  float margin = 0.0f;
  std::optional<std::uint32_t> runnerUp;
};

// Layout passes in the order they are tried.
struct LayoutPass {
  float shift;
  const char* label;
  bool online;
};
inline constexpr LayoutPass kLayoutPasses[2] = {{0.0f, "normal", false}, {-0.095f, "online", true}};

// The strip geometry of a layout pass: yTop and yBottom shifted in single precision.
AssetStrip pass_geometry(const AssetStrip& strip, const LayoutPass& pass);

// Proved: the threshold sweeps are skipped when no threshold can pass the acceptance gate, and a
// strip whose frame region is too dark for any sweep is not resampled, which leaves every field
// of a reading as the exhaustive form gives it but the unaccepted best candidate of a match.
// Exhaustive resamples every strip and runs every sweep (the reference the proof is checked
// against).
enum class SweepExit { Proved, Exhaustive };

FighterNamesRead read_fighter_names(const RgbaFrame& frame);
FighterNamesRead read_fighter_names(const RgbaFrame& frame, const NameAssets* assets,
                                    SweepExit exit = SweepExit::Proved);

// The template line the pages receive for one side's hit (side 0 left, 1 right).
Json fighter_hit_to_ocr_line(const FighterHit& hit, unsigned side);

std::vector<PixelFeature> crop_name_strip(const RgbaFrame& frame, unsigned side,
                                          const AssetStrip& geometry);
// Per pixel, how many of the sweep thresholds 100, 110, ..., 250 its luminance exceeds (0 without
// the colour flag); and the same straight from a frame, the reader's form of
// sweep_levels(crop_name_strip(...)).
std::vector<std::uint8_t> sweep_levels(const std::vector<PixelFeature>& features);
std::vector<std::uint8_t> name_strip_levels(const RgbaFrame& frame, unsigned side, const AssetStrip& geometry);
// The frame rows crop_name_strip reads for a frame height, and those of every layout pass that
// read_fighter_names may try.
RowSpan name_strip_rows(std::uint32_t frame_h, const AssetStrip& geometry);
std::vector<RowSpan> fighter_names_rows(std::uint32_t frame_h, const NameAssets& assets);

// Ink mask at threshold t: lum > t with the colour flag set.
std::vector<std::uint8_t> ink_mask(const std::vector<PixelFeature>& features, float t);
std::uint32_t ink_count(const std::vector<std::uint8_t>& mask);

StripMatch match_strip(const NameAssets& assets, const std::vector<PixelFeature>& features,
                       unsigned side, bool diagnostic, SweepExit exit = SweepExit::Exhaustive);
ScoredTemplates score_templates(const NameAssets& assets, const std::vector<std::uint8_t>& mask,
                                unsigned side);
// (score, coverage) of one template against a strip packed 64 columns to a word.
std::pair<float, float> mask_similarity(const std::vector<std::uint64_t>& packed,
                                        const AssetStrip& strip, const GlyphTemplate& tmpl,
                                        unsigned side);
std::vector<std::uint64_t> pack_strip(const std::vector<std::uint8_t>& mask, const AssetStrip& strip);
float glyph_columns_score(const std::vector<std::uint8_t>& mask, const AssetStrip& strip,
                          const GlyphTemplate& g, std::int64_t anchor, std::int64_t c0,
                          std::int64_t c1);
MarginResult match_margin(const NameAssets& assets, const std::vector<std::uint8_t>& mask,
                          unsigned side, const std::vector<float>& scores, std::uint32_t picked,
                          bool twin_test);

}  // namespace toravel
