#pragma once
// Decoding of encoded images (PNG, JPEG) into RGBA, with the size checked from the header
// before any pixel buffer is allocated, so a small file cannot demand gigabytes.
#include <cstdint>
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

}  // namespace toravel
