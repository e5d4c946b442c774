#pragma once
#include <string>

#include "common/result.h"
#include "common/rgba_frame.h"

namespace toravel {

// Decodes any PNG (grey, palette, 16-bit, with or without alpha) into an RGBA frame.
Result<RgbaFrame> read_png_frame(const std::string& path);

}  // namespace toravel
