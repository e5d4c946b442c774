#pragma once
// The Street Fighter 6 documents compiled into the executable: name glyphs with badge
// references, the RESULT heading and the "YOU" marker. Each is loaded once per process.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tmpl_match/name_assets.h"

namespace toravel {

struct BadgeRef {
  std::string kind;  // "C" Classic, "M" Modern
  std::string side;  // "L" or "R"
  std::vector<float> rgb;
};

struct Badges {
  float inset = 0.0f;
  std::uint64_t grid = 0;
  float maxDist = 0.0f;
  float boxL[4] = {0, 0, 0, 0};  // left, top, right, bottom in 1920 × 1080 units
  float boxR[4] = {0, 0, 0, 0};
  std::vector<BadgeRef> refs;
};

struct Sf6GlyphTemplate {
  std::string display;
  std::string roster;
  std::uint64_t w = 0;
  std::vector<std::uint8_t> ink;   // w × strip.h
  std::vector<std::uint8_t> halo;  // w × strip.h
  std::vector<std::uint32_t> prefixL;  // left-side rivals
  std::vector<std::uint32_t> suffixR;  // right-side rivals
  // Ink and halo rows packed from the glyph's own column 0, words per row = ceil(w / 64);
  // counts stay those of the byte masks, this only speeds up whole-width scoring.
  std::uint32_t wordsPerRow = 0;
  std::vector<std::uint64_t> inkRows;
  std::vector<std::uint64_t> haloRows;
  float fullInk = 1.0f;   // ink cells over the whole width, at least 1
  float fullHalo = 1.0f;  // halo cells over the whole width, at least 1
};

struct Sf6Assets {
  AssetStrip strip;
  std::int32_t satMax = 0;
  std::vector<float> lumSteps;
  float pass = 0.0f;
  float longMin = 0.0f;
  float exclMin = 0.0f;
  float longGap = 0.0f;
  std::vector<Sf6GlyphTemplate> templates;
  Badges badges;
};

struct ResultTemplate {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  float lumMin = 0.0f;
  float greenRatio = 0.0f;
  float darkMax = 0.0f;
  float pass = 0.0f;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::vector<std::uint32_t> litCells;   // r × w + c, row order
  std::vector<std::uint32_t> darkCells;  // r × w + c, row order
  // The same cells as bit rows (ceil(w / 64) words a row), for word-wise scoring.
  std::uint32_t wordsPerRow = 0;
  std::vector<std::uint64_t> litRows;
  std::vector<std::uint64_t> darkRows;
};

struct YouPattern {
  std::vector<std::uint8_t> ink;   // w × h
  std::vector<std::uint8_t> halo;  // w × h
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
};

struct YouTemplate {
  YouPattern right;
  YouPattern left;
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  float lumMin = 0.0f;
  std::int32_t satMax = 0;
  float pass = 0.0f;
};

// Process-wide values: built on the first call, nullptr for good when that build failed.
const Sf6Assets* sf6_assets();
const ResultTemplate* result_template();
const YouTemplate* you_template();

// The builds behind them (embedded data), and the same from any text or stream.
std::optional<Sf6Assets> sf6_asset_loader();
std::optional<ResultTemplate> init_result_template();
std::optional<YouTemplate> init_you_template();
std::optional<Sf6Assets> parse_sf6_assets(std::string_view json_text);
std::optional<Sf6Assets> load_sf6_assets_deflated(std::span<const std::uint8_t> deflated);
std::optional<ResultTemplate> parse_result_template(std::string_view json_text);
std::optional<YouTemplate> parse_you_template(std::string_view json_text);

// rows must be h texts of exactly w characters each (characters, not bytes).
std::optional<YouPattern> you_template_build(const std::vector<std::string>& rows,
                                             std::uint64_t w, std::uint64_t h,
                                             const std::int32_t box[4]);

// Index of the first template whose display equals each name; unknown names are dropped.
std::vector<std::uint32_t> name_index_list(const std::vector<std::string>& names,
                                           const std::vector<Sf6GlyphTemplate>& templates);

}  // namespace toravel
