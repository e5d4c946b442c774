// Resampling and decoding under the OCR paths.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>

#include <jpeglib.h>

#include "image_codec/image_codec.h"
#include "ocr_win/image_ops.h"
#include "ocr_win/ocr_win.h"
#include "platform/fake/fake_ocr.h"

namespace toravel {
namespace {

// Tests the pixel work beneath text recognition: resizing a frame and decoding PNG and JPEG bytes
// into one. The encoders below build the input in memory with libpng and libjpeg, so expected
// sizes and colours are known without image files. The gradient gives each decoded or resized
// pixel a predictable neighbour order. The last test sends encoded files through ocr_image_task to
// show that the size limit takes effect before an engine is called.
std::string encode_png(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng just reports the size it needs. The second call writes into a string
  // of that size, and resize then cuts it to the length really written.
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

std::string encode_jpeg(std::uint32_t w, std::uint32_t h, std::uint8_t grey) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  // The error handler has to be in place before the compressor is created, since creation can
  // already report errors through it.
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and may replace it while it grows, so buf and size are
  // final after jpeg_finish_compress. The caller frees the buffer; destroying the compressor does
  // not.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that must be set first.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(std::size_t{w} * 3, grey);
  // The library advances next_scanline itself, and the same grey row is written each time.
  while (c.next_scanline < h) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

RgbaFrame gradient(std::uint32_t w, std::uint32_t h) {
  RgbaFrame f{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &f.pixels[(std::size_t{y} * w + x) * 4];
      // Red runs from 0 to 255 across and green does so downwards: at width 7, column 3 gets 3 *
      // 255 / 6 = 127. Both sides must be at least 2, or the division is by zero.
      p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
      p[2] = 77;
      p[3] = 255;
    }
  }
  return f;
}

TEST(Resize, KeepsFlatColoursAndSameSizeImagesExactly) {
  for (auto filter : {ResizeFilter::Lanczos3, ResizeFilter::Triangle}) {
    RgbaFrame f{5, 3, {}};
    for (int i = 0; i < 15; ++i) f.pixels.insert(f.pixels.end(), {200, 10, 99, 255});
    // The three sizes enlarge both sides, shrink both, and shrink one while enlarging the other. A
    // flat colour must come out exact, which fails if the filter weights do not add up to one, as
    // at the image edges.
    for (auto [w, h] : {std::pair{15u, 9u}, std::pair{2u, 1u}, std::pair{1u, 7u}}) {
      const RgbaFrame r = resize_rgba(f, w, h, filter);
      ASSERT_EQ(r.pixels.size(), std::size_t{w} * h * 4);
      for (std::size_t i = 0; i < r.pixels.size(); i += 4) {
        ASSERT_EQ(r.pixels[i], 200);
        ASSERT_EQ(r.pixels[i + 1], 10);
        ASSERT_EQ(r.pixels[i + 2], 99);
        ASSERT_EQ(r.pixels[i + 3], 255);
      }
    }
    const RgbaFrame g = gradient(40, 30);
    EXPECT_EQ(resize_rgba(g, 40, 30, filter).pixels, g.pixels);
  }
}

TEST(Resize, EnlargingThreeTimesKeepsTheGradientInOrder) {
  const RgbaFrame g = gradient(20, 4);
  const RgbaFrame r = resize_rgba(g, 60, 12, ResizeFilter::Triangle);
  for (std::uint32_t x = 1; x < 60; ++x) {
    // Compares red along row 6 of the enlarged image, where a value below its left neighbour would
    // mean that the resampling broke the order.
    EXPECT_GE(r.pixels[(6 * 60 + x) * 4], r.pixels[(6 * 60 + x - 1) * 4]) << x;
  }
  EXPECT_LE(r.pixels[6 * 60 * 4], 10);
  EXPECT_GE(r.pixels[(6 * 60 + 59) * 4], 245);
}

TEST(Decode, ReadsPngAndRefusesOversizedOrUnknownImagesBeforeAllocating) {
  const RgbaFrame g = gradient(7, 5);
  const std::string png = encode_png(7, 5, g.pixels);
  auto back = decode_image(png);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->width, 7u);
  EXPECT_EQ(back->height, 5u);
  EXPECT_EQ(back->pixels, g.pixels);

  // The first limit is for a side and the second for the total pixel count. Here the width of 7
  // exceeds 6; the next check passes both sides but has 35 pixels against 34.
  auto small_limit = decode_image(png, ImageLimits{6, 1000});
  ASSERT_FALSE(small_limit.ok());
  EXPECT_EQ(small_limit.error(), "The image is too large (7x5)");
  EXPECT_FALSE(decode_image(png, ImageLimits{100, 34}).ok());  // 35 pixels

  EXPECT_EQ(decode_image("GIF89a....").error(), "The image format could not be determined");
  EXPECT_FALSE(decode_image(png.substr(0, png.size() / 2)).ok());
  // The bytes ff d8 ff open a JPEG, so the format is recognised and the failure has to come from
  // the decoder.
  EXPECT_FALSE(decode_image(std::string("\xff\xd8\xff\xe0garbage", 11)).ok());
}

TEST(Decode, ReadsJpegAsOpaqueRgba) {
  const std::string jpeg = encode_jpeg(9, 4, 120);
  auto back = decode_image(jpeg);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->width, 9u);
  EXPECT_EQ(back->height, 4u);
  ASSERT_EQ(back->pixels.size(), 9u * 4 * 4);
  for (std::size_t i = 0; i < back->pixels.size(); i += 4) {
    // JPEG is lossy, so the grey may differ slightly from 120, while alpha is filled in and must
    // be exact.
    EXPECT_NEAR(back->pixels[i], 120, 3);
    EXPECT_EQ(back->pixels[i + 3], 255);
  }
  EXPECT_EQ(decode_image(jpeg, ImageLimits{8, 1000}).error(), "The image is too large (9x4)");
  // The first 40 bytes end before any pixel data.
  EXPECT_FALSE(decode_image(jpeg.substr(0, 40)).ok());
}

TEST(Decode, OcrImageTaskAppliesTheCapToFiles) {
  platform::FakeOcrFactory factory;
  OcrEngineHost host(factory);
  // A 17000x1 PNG is a few bytes but over the 16384-pixel side limit.
  const std::string wide = encode_png(17000, 1, std::vector<std::uint8_t>(17000 * 4, 255));
  auto out = ocr_image_task(host, wide);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "The image is too large (17000x1)");
  // The refusal must come before recognition, so no engine call is recorded.
  EXPECT_TRUE(factory.calls().empty());

  auto fine = ocr_image_task(host, encode_png(7, 5, gradient(7, 5).pixels));
  ASSERT_TRUE(fine.ok()) << fine.error();
  EXPECT_EQ(*fine, "[]");
  // The recorded calls add up over the test, so all four belong to the accepted image.
  EXPECT_EQ(factory.calls().size(), 4u);
}

}  // namespace
}  // namespace toravel
