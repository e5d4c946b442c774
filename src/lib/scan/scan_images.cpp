#include "lib/scan/scan_images.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "common/atomic_file.h"

namespace toravel {

namespace {

struct PngWriteState {
  std::string out;
  std::string error;
};

void png_append(png_structp png, png_bytep data, png_size_t len) {
  auto* st = static_cast<PngWriteState*>(png_get_io_ptr(png));
  st->out.append(reinterpret_cast<const char*>(data), len);
}
void png_flush_noop(png_structp) {}
void png_error_text(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngWriteState*>(png_get_error_ptr(png));
  st->error = msg ? msg : "PNG error";
  png_longjmp(png, 1);
}
void png_warning_quiet(png_structp, png_const_charp) {}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};
void jpeg_error_exit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->text);
  std::longjmp(e->jump, 1);
}
void jpeg_quiet(j_common_ptr, int) {}

}  // namespace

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
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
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
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = jpeg_error_exit;
  jerr.mgr.emit_message = jpeg_quiet;
  std::vector<std::uint8_t> row(std::size_t{frame.width} * 3);
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return err(std::string("JPEG: ") + jerr.text);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &mem_size);
  cinfo.image_width = frame.width;
  cinfo.image_height = frame.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* src = frame.pixels.data() + std::size_t{cinfo.next_scanline} * frame.width * 4;
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      row[x * 3] = src[x * 4];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4 + 2];
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(mem), mem_size);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

bool write_png_file(const RgbaFrame& frame, const std::filesystem::path& path) {
  auto bytes = encode_png_rgba(frame);
  return bytes.ok() && write_file_atomic(path, bytes.value(), 0600).ok();
}

bool write_jpeg_file(const RgbaFrame& frame, const std::filesystem::path& path) {
  auto bytes = encode_jpeg_rgb(frame);
  return bytes.ok() && write_file_atomic(path, bytes.value(), 0600).ok();
}

}  // namespace toravel
