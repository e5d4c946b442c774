// Pixel conversion of the X11 capture: the vector paths (with and without streaming stores)
// give the bytes of the plain per-pixel rule for every width, row padding and alignment.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/x11_capture_impl.h"

namespace toravel::linux_x11 {
namespace {

// A B G R X image of `width` x `height` over `bytes`, rows `stride` bytes apart.
XImage bgrx_image(std::uint8_t* bytes, int width, int height, int stride) {
  XImage img{};
  img.width = width;
  img.height = height;
  img.format = ZPixmap;
  img.data = reinterpret_cast<char*>(bytes);
  img.byte_order = LSBFirst;
  img.bitmap_unit = 32;
  img.bitmap_bit_order = LSBFirst;
  img.bitmap_pad = 32;
  img.depth = 24;
  img.bytes_per_line = stride;
  img.bits_per_pixel = 32;
  img.red_mask = 0xff0000;
  img.green_mask = 0xff00;
  img.blue_mask = 0xff;
  return img;
}

TEST(X11Convert, EveryWidthPaddingAndAlignmentGivesThePlainRule) {
  struct Case {
    int width, pad_bytes, src_offset, dst_y;
  };
  // Widths around the 4- and 8-pixel steps and a frame's width plus one; rows padded; source
  // rows off 32-byte alignment; rows landing below the top of the frame.
  const Case cases[] = {{1, 0, 0, 0},  {7, 4, 4, 0},  {8, 0, 0, 2},   {9, 12, 8, 1},
                        {15, 0, 4, 0}, {16, 64, 0, 3}, {33, 4, 12, 0}, {1921, 28, 4, 2}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    for (const bool stream : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "width " << c.width << " pad " << c.pad_bytes << " offset "
                                        << c.src_offset << " row " << c.dst_y << " stream " << stream);
      const int rows = 5, stride = c.width * 4 + c.pad_bytes;
      std::vector<std::uint8_t> src(std::size_t(c.src_offset) + std::size_t(stride) * rows);
      for (auto& b : src) b = static_cast<std::uint8_t>(rng());
      const XImage img = bgrx_image(src.data() + c.src_offset, c.width, rows, stride);

      RgbaFrame into;
      into.width = static_cast<std::uint32_t>(c.width);
      into.height = static_cast<std::uint32_t>(rows + c.dst_y + 1);
      into.pixels.assign(std::size_t{into.width} * into.height * 4, 0x5a);
      std::vector<std::uint8_t> want = into.pixels;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < c.width; ++x) {
          const std::uint8_t* p = src.data() + c.src_offset + std::size_t(y) * stride + std::size_t(x) * 4;
          std::uint8_t* q = want.data() + (std::size_t(y + c.dst_y) * c.width + x) * 4;
          q[0] = p[2];
          q[1] = p[1];
          q[2] = p[0];
          q[3] = 255;
        }
      ximage_rows_to_rgba(img, nullptr, into, static_cast<std::uint32_t>(c.dst_y), stream);
      ASSERT_EQ(into.pixels, want);
    }
  }
}

// The image taller than the rows left in the frame: the rows past its end are not written.
TEST(X11Convert, RowsPastTheFrameAreClipped) {
  std::vector<std::uint8_t> src(std::size_t{8} * 4 * 6, 0x11);
  const XImage img = bgrx_image(src.data(), 8, 6, 8 * 4);
  RgbaFrame into;
  into.width = 8;
  into.height = 4;
  into.pixels.assign(std::size_t{8} * 4 * 4, 0);
  ximage_rows_to_rgba(img, nullptr, into, 2, true);
  EXPECT_EQ(into.pixels.size(), std::size_t{8} * 4 * 4);
  EXPECT_EQ(into.pixels[0], 0);
  EXPECT_EQ(into.pixels.back(), 255);
}

}  // namespace
}  // namespace toravel::linux_x11
