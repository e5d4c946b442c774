#pragma once
// Synthetic test frames. Text is drawn at frame scale with FreeType's own anti-aliased rasteriser
// (stretched through the character size), not from the template bitmaps, so every reader test
// runs the real crop, resample, threshold and match path.
#include <cstdint>
#include <string>
#include <vector>

#include "common/rgba_frame.h"

namespace toravel::testkit {

struct Rgb {
  std::uint8_t r, g, b;
};

RgbaFrame solid_frame(std::uint32_t w, std::uint32_t h, Rgb c);
RgbaFrame noise_frame(std::uint32_t w, std::uint32_t h, std::uint32_t seed);
void fill_rect(RgbaFrame& f, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Rgb c);
void set_pixel(RgbaFrame& f, std::int64_t x, std::int64_t y, Rgb c);
// Paints every pixel whose centre lies within [r0, r1] of (cx, cy).
void fill_ring(RgbaFrame& f, double cx, double cy, double r0, double r1, Rgb c);

// DejaVu Sans Bold is the face the shipped recognition documents were rendered from; DejaVu
// Serif Bold draws names those documents do not know.
enum class Typeface { SansBold, SerifBold };

// Draws text (DejaVu Sans Bold unless told) with its ink spanning [left, left + width) horizontally and its
// cap height spanning [cap_top, baseline) vertically, all in frame pixels.
void draw_text(RgbaFrame& f, const std::string& text, double left, double width, double cap_top,
               double baseline, Rgb colour, Typeface typeface = Typeface::SansBold);

// Rows of the name strip for a frame height: [y0, y1), as the strip readers crop it.
struct StripRows {
  std::uint32_t y0, y1;
};
StripRows strip_rows(std::uint32_t frame_h, float y_top, float y_bottom);

// A name placed on the versus screen: left-aligned at strip column x_start (side 0) or
// right-aligned at r_end (side 1), glyph band rows 8..32 of the 40-row strip.
struct StripLayout {
  float y_top, y_bottom;
  double x_start, r_end;
  double strip_w = 480.0, strip_h = 40.0;
};
void draw_strip_name(RgbaFrame& f, const StripLayout& layout, unsigned side,
                     const std::string& display, double glyph_w, Rgb colour,
                     Typeface typeface = Typeface::SansBold);

// Writes the frame as PNG (for a person to look at while debugging a test).
bool write_png(const RgbaFrame& f, const std::string& path);

}  // namespace toravel::testkit
