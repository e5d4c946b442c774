#pragma once
// Triangle-filter resampling of a frame region, shared by both games' strip readers.
#include <cstdint>
#include <vector>

#include "common/rgba_frame.h"

namespace toravel {

// Resizes the region (x0, y0, cw, ch) of the frame to dw × dh RGB pixels (3 bytes each) with a
// separable triangle filter widened to the scale when shrinking. The region is clipped to the
// frame; an empty region, or a frame whose buffer is short, gives a black strip.
std::vector<std::uint8_t> resize_region_rgb(const RgbaFrame& frame, std::uint32_t x0,
                                            std::uint32_t y0, std::uint32_t cw, std::uint32_t ch,
                                            std::uint32_t dw, std::uint32_t dh);
// The same into `out`, whose buffer is kept when it is large enough (the scan loops' form).
void resize_region_rgb_into(const RgbaFrame& frame, std::uint32_t x0, std::uint32_t y0,
                            std::uint32_t cw, std::uint32_t ch, std::uint32_t dw, std::uint32_t dh,
                            std::vector<std::uint8_t>& out);
// The same values one channel to a plane: the dw × dh red values, then the green, then the blue.
void resize_region_planes_into(const RgbaFrame& frame, std::uint32_t x0, std::uint32_t y0,
                               std::uint32_t cw, std::uint32_t ch, std::uint32_t dw, std::uint32_t dh,
                               std::vector<std::uint8_t>& out);

// The passes' kernels, narrowest first. The widest one the processor has is used; this
// caps it for the calling thread, so each kernel can be checked against the others.
enum class ResampleKernel { Baseline, Avx2, Avx512 };
void set_widest_resample_kernel(ResampleKernel k);

}  // namespace toravel
