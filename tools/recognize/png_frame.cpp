/*
 * Decodes a PNG with libpng straight into a tightly packed frame of four bytes a pixel. The
 * signature is checked first, and the conversions are set up before any row is read.
 */
#include "png_frame.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace toravel {

Result<RgbaFrame> read_png_frame(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> fp(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!fp) return err("cannot open file");
  png_byte sig[8];
  if (std::fread(sig, 1, 8, fp.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0) return err("not a PNG file");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return err("out of memory");
  png_infop info = png_create_info_struct(png);
  RgbaFrame frame;
  std::vector<png_bytep> rows;
  // Errors libpng raises in the calls below jump back here, so one branch frees its structs.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return err("corrupt PNG data");
  }
  png_init_io(png, fp.get());
  // The signature check already consumed these eight bytes, so libpng must not expect them again.
  png_set_sig_bytes(png, 8);
  // Refuse pictures far beyond any screen before allocating for them.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Adds opaque alpha only where the picture has none; transparency expanded above is kept.
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  frame.width = png_get_image_width(png, info);
  frame.height = png_get_image_height(png, info);
  frame.pixels.resize(std::size_t{frame.width} * frame.height * 4);
  rows.resize(frame.height);
  // Pointers are taken after the resize, which may move the buffer. At width 1920, row 2 starts at
  // byte 15360.
  for (std::uint32_t y = 0; y < frame.height; ++y)
    rows[y] = frame.pixels.data() + std::size_t{y} * frame.width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return frame;
}

}  // namespace toravel
