#pragma once
// Raw deflate streams (no zlib or gzip wrapper), as the embedded documents and packed masks use.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace toravel {

// Inflates one complete stream; nothing on a corrupt or truncated stream, trailing bytes, or an
// output beyond max_out bytes.
std::optional<std::vector<std::uint8_t>> raw_inflate(std::span<const std::uint8_t> in,
                                                     std::size_t max_out = 64u << 20);

// Deflates at the encoder's highest level; nothing if the encoder fails.
std::optional<std::vector<std::uint8_t>> raw_deflate_best(std::span<const std::uint8_t> in);

}  // namespace toravel
