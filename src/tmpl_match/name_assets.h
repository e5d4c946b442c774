#pragma once
// The TEKKEN 8 name glyphs compiled into the executable, loaded once per process.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tmpl_match/strict_json.h"

namespace toravel {

struct AssetStrip {
  std::uint64_t w = 0;      // normalised strip width in pixels
  std::uint64_t h = 0;      // strip and glyph height
  std::uint64_t xStart = 0; // first column of a left-side name
  std::uint64_t rEnd = 0;   // column just after a right-side name
  float yTop = 0.0f;        // strip top as a fraction of the frame height
  float yBottom = 0.0f;     // strip bottom as a fraction of the frame height
};

// One glyph laid at strip column c0, its bits at their absolute strip columns (64 to a word).
struct GlyphPlacement {
  std::uint32_t c0 = 0;
  std::uint32_t firstWord = 0;
  std::uint32_t wordsPerRow = 0;
  std::vector<std::uint64_t> inkBits;   // h × wordsPerRow
  std::vector<std::uint64_t> haloBits;  // h × wordsPerRow
};

// The share of a glyph's ink cells a reading must cover to be accepted.
inline constexpr float kGateCoverage = 0.9f;

struct GlyphTemplate {
  std::string display;
  std::string roster;
  std::uint64_t w = 0;
  std::vector<std::uint8_t> ink;   // w × h, row by row
  std::vector<std::uint8_t> halo;  // w × h
  float inkCount = 1.0f;           // at least 1
  float haloCount = 1.0f;          // at least 1
  // The fewest ink hits whose share of inkCount, in single precision, reaches kGateCoverage.
  std::uint64_t gateHits = 1;
  std::vector<GlyphPlacement> left;   // shifts -4..+4 around xStart that fit the strip
  std::vector<GlyphPlacement> right;  // shifts -4..+4 around rEnd - w that fit the strip
  std::optional<std::uint32_t> suffixOf;
  std::optional<std::uint32_t> rival;
  // Ink and halo rows packed from the glyph's own column 0 (rowWords = ceil(w / 64) words a
  // row): the same bits as the placements in a form small enough to stay in cache, combined with
  // the strip by shifting the strip's words to each placement's column.
  std::uint32_t rowWords = 0;
  std::uint32_t rowFirst = 0, rowEnd = 0;  // rows holding any ink or halo bit
  std::vector<std::uint64_t> inkRows;
  std::vector<std::uint64_t> haloRows;
  // The same rows with a zero word before and after each (rowWords + 2 words a row), so any
  // nine consecutive columns from -8 on can be read with one unaligned load.
  std::vector<std::uint64_t> inkPadded;
  std::vector<std::uint64_t> haloPadded;
};

// The strip record {w, h, xStart, rEnd, yTop, yBottom} of either game's document, read through
// `f` (a missing or wrong field latches its flag).
AssetStrip read_asset_strip(strict::Fields& f, const Json& rec);

struct NameAssets {
  AssetStrip strip;
  std::vector<GlyphTemplate> templates;
};

// The process-wide value: built on the first call, nullptr for good when that build failed.
const NameAssets* name_assets();

// Builds NameAssets from the embedded stream (what name_assets() runs once).
std::optional<NameAssets> init_name_assets();

// The same build from any JSON text or raw deflate stream (tests, tools, fuzzing).
std::optional<NameAssets> parse_name_assets(std::string_view json_text);
std::optional<NameAssets> load_name_assets_deflated(std::span<const std::uint8_t> deflated);

}  // namespace toravel
