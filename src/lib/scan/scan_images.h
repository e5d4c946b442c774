#pragma once
// Picture files of the scanners: PNG (8-bit RGBA) for name samples, manual-scan pictures and
// previews, colour JPEG for the round-mark frames.
#include <filesystem>
#include <string>

#include "common/result.h"
#include "common/rgba_frame.h"

namespace toravel {

Result<std::string> encode_png_rgba(const RgbaFrame& frame);
// Alpha dropped.
Result<std::string> encode_jpeg_rgb(const RgbaFrame& frame, int quality = 85);

// Encodes and writes atomically (0600); false on any failure.
bool write_png_file(const RgbaFrame& frame, const std::filesystem::path& path);
bool write_jpeg_file(const RgbaFrame& frame, const std::filesystem::path& path);

}  // namespace toravel
