/*
 * Recognises PNG or JPEG by the leading bytes and decodes it into a tightly packed RGBA frame.
 * Both decoders read the header, pass the dimensions through check_size and only then read pixels.
 * libpng reports failure through return values, while libjpeg calls jpeg_fail, which jumps back
 * into decode_jpeg_into.
 */
#include "ocr_win/image_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <fmt/format.h>
#include <jpeglib.h>
#include <png.h>

namespace toravel {
namespace {

Status check_size(std::uint64_t w, std::uint64_t h, const ImageLimits& limits) {
  if (w == 0 || h == 0) return err("The image has no pixels");
  // The product is taken in 64 bits, so 32-bit sides cannot overflow it. With the default limits
  // 8000x6000 is refused: each side fits, but 48 million pixels do not.
  if (w > limits.max_side || h > limits.max_side || w * h > limits.max_pixels) {
    return err(fmt::format("The image is too large ({}x{})", w, h));
  }
  return {};
}

Result<RgbaFrame> decode_png(std::string_view bytes, const ImageLimits& limits) {
  png_image img;
  // libpng's simplified API expects a zeroed structure with only the version set.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    std::string msg = img.message;
    png_image_free(&img);
    return err(fmt::format("PNG decoding failed: {}", msg));
  }
  if (auto s = check_size(img.width, img.height, limits); !s) {
    png_image_free(&img);
    return err(s.error());
  }
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from it; libpng then
  // converts other colour types to RGBA.
  img.format = PNG_FORMAT_RGBA;
  RgbaFrame out;
  out.width = img.width;
  out.height = img.height;
  out.pixels.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means tightly packed rows. On success this call also releases libpng's
  // state, so no free follows.
  if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return err(fmt::format("PNG decoding failed: {}", msg));
  }
  return out;
}

struct JpegError {
  // Must stay the first member: jpeg_fail receives a pointer to it and casts that to the whole
  // JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  // libjpeg does not expect error_exit to return, and its default handler ends the process.
  std::longjmp(e->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool decode_jpeg_into(const std::string_view& bytes, const ImageLimits& limits, RgbaFrame* out,
                      std::string* error) {
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = jpeg_fail;
  jerr.mgr.emit_message = jpeg_quiet;
  jerr.message[0] = '\0';
  // Set before the first call that can fail; a later jpeg_fail resumes here with the value 1.
  if (setjmp(jerr.jump)) {
    *error = std::string("JPEG decoding failed: ") + jerr.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (auto s = check_size(cinfo.image_width, cinfo.image_height, limits); !s) {
    *error = s.error();
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Has to come after jpeg_read_header, which sets the default colour space, and before
  // jpeg_start_decompress, which fixes the output format.
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out->width = cinfo.output_width;
  out->height = cinfo.output_height;
  out->pixels.resize(static_cast<std::size_t>(out->width) * out->height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Points straight into the output buffer; the library advances output_scanline, which ends the
    // loop.
    JSAMPROW row = &out->pixels[static_cast<std::size_t>(cinfo.output_scanline) * out->width * 4];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

Result<RgbaFrame> decode_image(std::string_view bytes, const ImageLimits& limits) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length is tested first so that short input is not read past its end.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) {
    return decode_png(bytes, limits);
  }
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xff &&
      static_cast<unsigned char>(bytes[1]) == 0xd8 && static_cast<unsigned char>(bytes[2]) == 0xff) {
    RgbaFrame out;
    std::string error;
    if (!decode_jpeg_into(bytes, limits, &out, &error)) return err(error);
    return out;
  }
  return err("The image format could not be determined");
}

}  // namespace toravel
