#pragma once
// A captured frame as every recogniser receives it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace toravel {

struct RgbaFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Rows top to bottom, 4 bytes a pixel (R, G, B, A), no row padding: width × height × 4 bytes.
  std::vector<std::uint8_t> pixels;
};

// Rows [y0, y1) of a frame, all columns: the part of a frame a reader uses, or a capture holds.
struct RowSpan {
  std::uint32_t y0 = 0;
  std::uint32_t y1 = 0;
  bool operator==(const RowSpan&) const = default;
};

// Whether the buffer holds every pixel the size promises (computed without overflow).
// Recognisers treat a frame that fails this as a 0 × 0 frame, so a short buffer is never read past.
inline bool rgba_frame_complete(const RgbaFrame& f) {
  const std::uint64_t need = std::uint64_t{f.width} * std::uint64_t{f.height} * 4u;
  return need <= f.pixels.size();
}

}  // namespace toravel
