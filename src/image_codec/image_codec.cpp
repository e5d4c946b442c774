/*
 * Turns PNG and JPEG bytes into packed 8-bit RGBA frames and frames back into PNG or JPEG bytes.
 * Decoding picks the library from the leading bytes, reads the header, checks the size and then
 * allocates pixels. The encoders refuse empty or short frames first, since their row pointers are
 * computed from width and height alone. libjpeg and the classic libpng calls report failure by
 * longjmp, so each such function arms setjmp before the calls that may fail, and its landing
 * branch releases the library's structs and returns an error.
 */
#include "image_codec/image_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <jpeglib.h>
#include <png.h>

namespace toravel {
namespace {

// The sides are tested before the product, so w * h is formed from values no larger than a 32-bit
// max_side and cannot overflow 64 bits. With the default limits 8000x5000 passes, being exactly
// 40,000,000 pixels, while 16384x16384 passes the side test and fails on the product.
Status check_size(std::uint64_t w, std::uint64_t h, const ImageLimits& limits) {
  if (w == 0 || h == 0) return err("The image has no pixels");
  if (w > limits.max_side || h > limits.max_side || w * h > limits.max_pixels) {
    return err(fmt::format("The image is too large ({}x{})", w, h));
  }
  return {};
}

// ---- libjpeg's error manager: a failure formats its message and jumps back to the caller's
// setjmp; warnings are dropped.

struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to this manager, and jpeg_fail casts
  // it to the whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return. The message is formatted before the jump, while cinfo
// still holds the error's code and parameters; the landing branch then reads it from JpegError.
void jpeg_fail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// Sets up `e` and returns the manager for cinfo.err; the caller arms e.jump with setjmp.
jpeg_error_mgr* jpeg_errors(JpegError& e) {
  // jpeg_std_error fills in every hook, so the two replacements have to come after it or they
  // would be overwritten.
  jpeg_error_mgr* mgr = jpeg_std_error(&e.mgr);
  e.mgr.error_exit = jpeg_fail;
  e.mgr.emit_message = jpeg_quiet;
  e.message[0] = '\0';
  return mgr;
}

// ---- decoding

Result<RgbaFrame> decode_png(std::string_view bytes, const ImageLimits& limits) {
  png_image img;
  // libpng expects the struct zeroed apart from the version, and refuses the read if the version
  // does not match.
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
  // Has to be set before PNG_IMAGE_SIZE, which works out the buffer size from the format: four
  // bytes per pixel here. libpng converts grey, palette and 16-bit input to it.
  img.format = PNG_FORMAT_RGBA;
  RgbaFrame out;
  out.width = img.width;
  out.height = img.height;
  out.pixels.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means tightly packed rows, the layout the frame uses. On success this call
  // also releases libpng's state, so the path below needs no png_image_free.
  if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return err(fmt::format("PNG decoding failed: {}", msg));
  }
  return out;
}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool decode_jpeg_into(const std::string_view& bytes, const ImageLimits& limits, RgbaFrame* out,
                      std::string* error) {
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  cinfo.err = jpeg_errors(jerr);
  // Returns 0 when armed; a later libjpeg error comes back here with 1. `out` may then be partly
  // filled, and decode_image drops it.
  if (setjmp(jerr.jump)) {
    *error = std::string("JPEG decoding failed: ") + jerr.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // libjpeg reads straight from the caller's bytes, which must stay alive until decoding ends.
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (auto s = check_size(cinfo.image_width, cinfo.image_height, limits); !s) {
    *error = s.error();
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Goes between the two calls around it: jpeg_read_header sets a default output colour space that
  // this replaces, and jpeg_start_decompress fixes the choice. The extended RGBA space comes from
  // libjpeg-turbo and fills alpha with 0xff.
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out->width = cinfo.output_width;
  out->height = cinfo.output_height;
  // Widened before multiplying, so the product is computed in size_t and not in 32 bits.
  out->pixels.resize(static_cast<std::size_t>(out->width) * out->height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    // libjpeg advances output_scanline with each row it delivers, so it serves as both loop
    // counter and row index. In an image 100 pixels wide, row 3 starts at byte 3 * 100 * 4 = 1200.
    JSAMPROW row = &out->pixels[static_cast<std::size_t>(cinfo.output_scanline) * out->width * 4];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// ---- PNG encoding into memory

struct PngWriteState {
  // Shared by the callbacks of one encoding: libpng gets its address both as the io pointer, for
  // the output, and as the error pointer, for the message.
  std::string out;
  std::string error;
};

// libpng calls this many times per image, with pieces of any length, so the bytes are appended in
// order.
void png_append(png_structp png, png_bytep data, png_size_t len) {
  auto* st = static_cast<PngWriteState*>(png_get_io_ptr(png));
  st->out.append(reinterpret_cast<const char*>(data), len);
}
// Needed although it does nothing: given a null flush callback, libpng would use its stdio one,
// which treats the io pointer as a FILE*.
void png_flush_noop(png_structp) {}
// libpng requires an error callback not to return. The text is stored first, then control goes to
// the setjmp in encode_png_rgba.
void png_error_text(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngWriteState*>(png_get_error_ptr(png));
  st->error = msg ? msg : "PNG error";
  png_longjmp(png, 1);
}
void png_warning_quiet(png_structp, png_const_charp) {}

}  // namespace

// Chooses by signature: the full 8 bytes for PNG, FF D8 FF for JPEG. The length is tested before
// any byte is read, so empty or very short input ends in the unknown-format error.
Result<RgbaFrame> decode_image(std::string_view bytes, const ImageLimits& limits) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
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

// Uses the classic libpng interface with its default error handlers, so each failure after the
// signature check, an oversized picture included, is returned as "corrupt PNG data".
Result<RgbaFrame> read_png_frame(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> fp(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!fp) return err("cannot open file");
  png_byte sig[8];
  if (std::fread(sig, 1, 8, fp.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0) return err("not a PNG file");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return err("out of memory");
  png_infop info = png_create_info_struct(png);
  // Declared ahead of setjmp so that a jump skips neither their construction nor their
  // destruction.
  RgbaFrame frame;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return err("corrupt PNG data");
  }
  png_init_io(png, fp.get());
  // The signature was already consumed by fread; without this libpng would look for it again at
  // byte 8.
  png_set_sig_bytes(png, 8);
  // Refuse pictures far beyond any screen before allocating for them.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  // These steps bring every colour type to four 8-bit channels: palette and low-depth grey are
  // expanded, 16-bit samples cut to 8, grey spread to RGB. The filler adds an opaque alpha where
  // there is none; existing alpha, or transparency expanded from the file, is kept.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Applies the transformations requested above to the row layout, so they must all be set before
  // it.
  png_read_update_info(png, info);
  frame.width = png_get_image_width(png, info);
  frame.height = png_get_image_height(png, info);
  frame.pixels.resize(std::size_t{frame.width} * frame.height * 4);
  rows.resize(frame.height);
  // The pointers go into frame.pixels, which must not be resized again before png_read_image has
  // filled it.
  for (std::uint32_t y = 0; y < frame.height; ++y)
    rows[y] = frame.pixels.data() + std::size_t{y} * frame.width * 4;
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels still counts as corrupt.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return frame;
}

Result<std::string> encode_png_rgba(const RgbaFrame& frame) {
  if (frame.width == 0 || frame.height == 0) return err("PNG: empty image");
  if (!rgba_frame_complete(frame)) return err("PNG: pixel buffer too short");
  PngWriteState st;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, png_error_text, png_warning_quiet);
  if (!png) return err("PNG: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return err("PNG: out of memory");
  }
  std::vector<png_bytep> rows(frame.height);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return err("PNG: " + st.error);
  }
  png_set_write_fn(png, &st, png_append, png_flush_noop);
  png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);  // pictures of a live screen: speed over the last bytes
  for (std::uint32_t y = 0; y < frame.height; ++y)
    rows[y] = const_cast<png_bytep>(frame.pixels.data() + std::size_t{y} * frame.width * 4);
  // libpng keeps this pointer without owning it: `rows` and the frame must outlive png_write_png,
  // which writes header, pixels and end chunk in one go.
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // st.out is a member, not a plain local, so without std::move the encoded bytes would be copied.
  return std::move(st.out);
}

Result<std::string> encode_jpeg_rgb(const RgbaFrame& frame, int quality) {
  if (frame.width == 0 || frame.height == 0) return err("JPEG: empty image");
  if (!rgba_frame_complete(frame)) return err("JPEG: pixel buffer too short");
  // Everything the error path reads after longjmp lives on the heap, never in a register.
  struct State {
    jpeg_compress_struct cinfo{};
    JpegError jerr{};
    unsigned char* mem = nullptr;
    unsigned long mem_size = 0;
  };
  auto state = std::make_unique<State>();
  jpeg_compress_struct& cinfo = state->cinfo;
  JpegError& jerr = state->jerr;
  unsigned char*& mem = state->mem;
  unsigned long& mem_size = state->mem_size;
  cinfo.err = jpeg_errors(jerr);
  // One RGB scanline, reused for each row; allocated before setjmp so that a jump does not bypass
  // its destructor.
  std::vector<std::uint8_t> row(std::size_t{frame.width} * 3);
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return err(std::string("JPEG: ") + jerr.message);
  }
  jpeg_create_compress(&cinfo);
  // With a null pointer and size 0, libjpeg allocates the output buffer itself and leaves the
  // caller to free it with std::free.
  jpeg_mem_dest(&cinfo, &mem, &mem_size);
  cinfo.image_width = frame.width;
  cinfo.image_height = frame.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Reads in_color_space, so that is set earlier; it also installs default quantisation tables, so
  // the quality must follow. libjpeg clamps the quality to 1..100.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* src = frame.pixels.data() + std::size_t{cinfo.next_scanline} * frame.width * 4;
    // Packs four bytes into three: for x = 2, source bytes 8 to 10 go to row bytes 6 to 8, and
    // alpha at byte 11 is skipped.
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      row[x * 3] = src[x * 4];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4 + 2];
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  // mem and mem_size describe the finished picture once jpeg_finish_compress has run; the bytes
  // are copied out before the buffer is freed.
  std::string out(reinterpret_cast<const char*>(mem), mem_size);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

}  // namespace toravel
