#pragma once
// The picture formats of the program, in one place: decoding PNG and JPEG bytes into RGBA (the
// size checked from the header before any pixel buffer is allocated, so a small file cannot
// demand gigabytes), reading a PNG file as a captured frame, and encoding frames as PNG (8-bit
// RGBA) and colour JPEG.
//
// Every function is pure apart from the file it is given: no shared state, callable from any
// thread. libpng and libjpeg report errors by long jumps; they never leave this module.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/rgba_frame.h"

namespace toravel {

struct ImageLimits {
  std::uint32_t max_side = 16384;
  std::uint64_t max_pixels = 40'000'000;  // an 8K frame is 33 M
};

// The format comes from the bytes; anything else is an error with the decoder's text.
Result<RgbaFrame> decode_image(std::string_view bytes, const ImageLimits& limits = {});

// A PNG file of any colour type as 8-bit RGBA (grey and palette expanded, 16-bit stripped, alpha
// filled with 0xff); sides beyond 16384 are refused before allocating.
Result<RgbaFrame> read_png_frame(const std::string& path);

Result<std::string> encode_png_rgba(const RgbaFrame& frame);
// Alpha dropped.
Result<std::string> encode_jpeg_rgb(const RgbaFrame& frame, int quality = 85);

}  // namespace toravel
