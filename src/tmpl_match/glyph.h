#pragma once
// Glyph masks of both games' name templates: the hex encoding and the halo ring.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace toravel {

// Decodes a glyph mask (w × h bytes of 0/1) from its hex text: pairs of hex digits, or "+d" for a
// single digit; an odd last character is ignored. Nothing on a bad pair or a wrong byte count.
std::optional<std::vector<std::uint8_t>> glyph_from_hex(std::string_view text, std::uint64_t w,
                                                        std::uint64_t h);

// Background cells within Chebyshev distance 2 of an ink cell.
std::vector<std::uint8_t> halo_mask(const std::vector<std::uint8_t>& mask, std::uint64_t w,
                                    std::uint64_t h);

}  // namespace toravel
