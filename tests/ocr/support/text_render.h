#pragma once
// Test fixtures: text drawn with a free font (DejaVu Sans, FreeType) into RGBA frames, so
// the real engines have something honest to read.
#include <cstdint>
#include <string>

#include "common/rgba_frame.h"

namespace toravel::testing {

struct Rgb {
  std::uint8_t r, g, b;
};

RgbaFrame solid_frame(std::uint32_t width, std::uint32_t height, Rgb colour);

// Draws UTF-8 text with its baseline-independent top-left near (x, y), `px` pixels high.
// Returns the drawn width in pixels.
std::uint32_t draw_text(RgbaFrame& frame, std::int32_t x, std::int32_t y, const std::string& text,
                        std::uint32_t px, Rgb colour);

// A frame just big enough for the text plus a margin.
RgbaFrame text_image(const std::string& text, std::uint32_t px, Rgb fg, Rgb bg,
                     std::uint32_t margin = 12);

}  // namespace toravel::testing
