/*
 * Wraps libdeflate for whole in-memory buffers, growing the output as needed when inflating and
 * sizing it once when compressing. The library's handles sit in unique_ptrs, so the early returns
 * free them too.
 */
#include "tmpl_match/raw_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>

namespace toravel {
namespace {
struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
}  // namespace

std::optional<std::vector<std::uint8_t>> raw_inflate(std::span<const std::uint8_t> in,
                                                     std::size_t max_out) {
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(libdeflate_alloc_decompressor());
  if (!d) return std::nullopt;
  // The output size isn't known, so this is a first guess that doubles on each retry up to
  // max_out: 1000 input bytes try 8000, then 16000.
  std::size_t cap = std::max<std::size_t>(4096, in.size() * 8);
  for (;;) {
    if (cap > max_out) cap = max_out;
    std::vector<std::uint8_t> out(cap);
    std::size_t in_used = 0, out_len = 0;
    auto rc = libdeflate_deflate_decompress_ex(d.get(), in.data(), in.size(), out.data(),
                                               out.size(), &in_used, &out_len);
    if (rc == LIBDEFLATE_SUCCESS) {
      if (in_used != in.size()) return std::nullopt;
      out.resize(out_len);
      return out;
    }
    // Only a lack of room earns another round, which decodes again from the start into a new
    // buffer.
    if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || cap >= max_out) return std::nullopt;
    cap *= 2;
  }
}

std::optional<std::vector<std::uint8_t>> raw_deflate_best(std::span<const std::uint8_t> in) {
  std::unique_ptr<libdeflate_compressor, FreeCompressor> c(libdeflate_alloc_compressor(12));
  if (!c) return std::nullopt;
  // The bound covers the worst case for this input length, so the compressor can't run out of
  // room.
  std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(c.get(), in.size()));
  std::size_t n = libdeflate_deflate_compress(c.get(), in.data(), in.size(), out.data(), out.size());
  if (n == 0) return std::nullopt;
  out.resize(n);
  return out;
}

}  // namespace toravel
