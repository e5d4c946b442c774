#pragma once
// Street Fighter 6 fixed-position markers: the "YOU" side marker and the RESULT heading.
#include <cstdint>
#include <vector>

#include "common/rgba_frame.h"
#include "tmpl_match/sf6/sf6_assets.h"

namespace toravel {

struct Sf6ResultDetect {
  bool hit = false;
  float score = 0.0f;
};

// Best score in [-1, 1] of the pattern within ±24 reference pixels sideways and ±8 up or down.
float sf6_you_score(const RgbaFrame& frame, const YouTemplate& tmpl, const YouPattern& pattern);

// The frame rows sf6_you_score reads for both patterns, and sf6_result_detect for its template,
// in a frame of w × h.
std::vector<RowSpan> sf6_you_rows(std::uint32_t w, std::uint32_t h, const YouTemplate& tmpl);
std::vector<RowSpan> sf6_result_rows(std::uint32_t w, std::uint32_t h, const ResultTemplate& tmpl);

// The frame pixel (RGBA) the markers sample for reference pixel (x, y) of a 1920 × 1080 screen,
// or nullptr where there is none.
const std::uint8_t* sf6_reference_pixel(const RgbaFrame& frame, std::int64_t x, std::int64_t y);

// Whether the RESULT heading is on screen, with its score; (false, 0) without a template.
Sf6ResultDetect sf6_result_detect(const RgbaFrame& frame);
Sf6ResultDetect sf6_result_detect(const RgbaFrame& frame, const ResultTemplate* tmpl);

}  // namespace toravel
