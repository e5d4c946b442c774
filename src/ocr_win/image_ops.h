#pragma once
// Resampling for the OCR paths: separable Lanczos-3 and triangle filters over RGBA or
// grey images, the support widened when shrinking so nothing aliases.
#include <cstdint>

#include "common/rgba_frame.h"

namespace toravel {

enum class ResizeFilter { Triangle, Lanczos3 };

// Same size gives an unchanged copy. A 0 target side gives an empty image.
RgbaFrame resize_rgba(const RgbaFrame& image, std::uint32_t width, std::uint32_t height,
                      ResizeFilter filter);
// One byte a pixel, rows without padding.
void resize_gray(const std::uint8_t* src, std::uint32_t src_width, std::uint32_t src_height,
                 std::uint8_t* dst, std::uint32_t width, std::uint32_t height,
                 ResizeFilter filter);

// Copy of a rectangle (clipped to the image) as a new RGBA image.
RgbaFrame crop_rgba(const RgbaFrame& image, std::uint32_t x, std::uint32_t y,
                    std::uint32_t width, std::uint32_t height);

}  // namespace toravel
