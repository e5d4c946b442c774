/*
 * Encodes a frame completely in memory and only then writes it atomically, so a failed encoding
 * never reaches the target path and leaves an existing file there as it was.
 */
#include "lib/scan/scan_images.h"

#include "common/atomic_file.h"
#include "image_codec/image_codec.h"

namespace toravel {

bool write_png_file(const RgbaFrame& frame, const std::filesystem::path& path) {
  auto bytes = encode_png_rgba(frame);
  return bytes.ok() && write_file_atomic(path, bytes.value(), 0600).ok();
}

bool write_jpeg_file(const RgbaFrame& frame, const std::filesystem::path& path) {
  auto bytes = encode_jpeg_rgb(frame);
  return bytes.ok() && write_file_atomic(path, bytes.value(), 0600).ok();
}

}  // namespace toravel
