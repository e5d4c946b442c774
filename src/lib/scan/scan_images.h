#pragma once
// Picture files of the scanners: PNG (8-bit RGBA) for name samples, manual-scan pictures and
// previews, colour JPEG for the round-mark frames. The encoders are image_codec's.
#include <filesystem>

#include "common/rgba_frame.h"

namespace toravel {

// Encodes and writes atomically (0600); false on any failure.
bool write_png_file(const RgbaFrame& frame, const std::filesystem::path& path);
bool write_jpeg_file(const RgbaFrame& frame, const std::filesystem::path& path);

}  // namespace toravel
