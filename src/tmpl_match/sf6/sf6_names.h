#pragma once
// Street Fighter 6 versus screen: both fighters' names and their control-type badges.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/rgba_frame.h"
#include "tmpl_match/sf6/sf6_assets.h"

namespace toravel {

enum class ControlType : std::uint8_t { Classic = 0, Modern = 1, Unclassified = 2 };

struct Sf6FighterHit {
  std::string roster;
  std::string display;
  float score = 0.0f;
  float runnerUp = -1.0f;
  float lumStep = 0.0f;
  float badgeDistance = 3.4028235e38f;
  ControlType control = ControlType::Unclassified;
};

struct Sf6FighterNames {
  std::optional<Sf6FighterHit> left;
  std::optional<Sf6FighterHit> right;
  std::string trace;
};

struct Sf6PixelFeature {
  float lum = 0.0f;         // (0.299 R + 0.587 G) + 0.114 B
  std::int32_t spread = 0;  // max(R, G, B) - min(R, G, B)
};

struct BadgeReading {
  ControlType control = ControlType::Unclassified;
  float distance = 3.4028235e38f;
};

Sf6FighterNames sf6_read_both(const RgbaFrame& frame);
Sf6FighterNames sf6_read_both(const RgbaFrame& frame, const Sf6Assets* assets);
std::optional<std::pair<Sf6FighterHit, Sf6FighterHit>> sf6_read_pair(const RgbaFrame& frame);
std::optional<std::pair<Sf6FighterHit, Sf6FighterHit>> sf6_read_pair(const RgbaFrame& frame,
                                                                     const Sf6Assets* assets);
// (hit or nothing, side trace).
std::pair<std::optional<Sf6FighterHit>, std::string> sf6_read_side(const RgbaFrame& frame,
                                                                   unsigned side,
                                                                   const Sf6Assets& assets);

// The frame rows sf6_read_both reads in a frame of w × h: both strips and both badge boxes.
std::vector<RowSpan> sf6_names_rows(std::uint32_t w, std::uint32_t h, const Sf6Assets& assets);

// One side's name strip resampled to the document's strip size, one feature a pixel, as
// sf6_read_side reads it; and its text mask at luminance step t (lum > t, spread < sat_max).
std::vector<Sf6PixelFeature> sf6_strip_features(const RgbaFrame& frame, unsigned side,
                                                const Sf6Assets& assets);
std::vector<std::uint8_t> sf6_text_mask(const std::vector<Sf6PixelFeature>& features, float t,
                                        std::int32_t sat_max);

// One feature per 4-byte RGBA group, in order.
std::vector<Sf6PixelFeature> sf6_pixel_features(std::span<const std::uint8_t> pixels);
std::vector<float> sf6_score_templates(const Sf6Assets& assets,
                                       const std::vector<std::uint8_t>& mask, unsigned side);
float sf6_window_score(const std::vector<std::uint8_t>& mask, std::uint64_t strip_w,
                       std::uint64_t strip_h, const Sf6GlyphTemplate& tmpl, std::int64_t anchor,
                       std::int64_t first_col, std::int64_t end_col);
BadgeReading sf6_classify_badge(const RgbaFrame& frame, unsigned side, const Badges& badges);

}  // namespace toravel
