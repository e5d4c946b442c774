/*
 * Converts glyph masks between three forms: hex text, one byte per cell, and rows of 64-bit words.
 * read_glyph_record ties the reading side together: fields first, then the ink decoded from hex,
 * then the halo derived from that ink. The two packed forms use opposite bit orders: hex puts a
 * row's first cell in a byte's high bit, the word rows put column 0 in bit 0.
 */
#include "tmpl_match/glyph.h"

#include <algorithm>
#include <cstdint>

namespace toravel {
namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> glyph_from_hex(std::string_view text, std::uint64_t w,
                                                        std::uint64_t h) {
  // Rounds up without computing w + 7, which could wrap: w = 10 gives 2 bytes, and the last byte's
  // 6 low bits are padding that decoding ignores.
  const std::uint64_t row_bytes = w / 8 + (w % 8 != 0);
  // Guard the product: crafted sizes must fail, not wrap around.
  if (h != 0 && row_bytes > UINT64_MAX / h) return std::nullopt;
  const std::uint64_t want = row_bytes * h;
  const std::size_t pairs = text.size() / 2;
  // Tying the size to the text actually present also bounds the mask allocated below, at most 8
  // cells per decoded byte.
  if (pairs != want) return std::nullopt;
  std::vector<std::uint8_t> bytes(pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    const char a = text[2 * i], b = text[2 * i + 1];
    int v;
    if (a == '+') {
      v = hex_digit(b);
    } else {
      const int hi = hex_digit(a), lo = hex_digit(b);
      v = (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
    }
    if (v < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(v);
  }
  std::vector<std::uint8_t> mask(w * h);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x)
      mask[y * w + x] = (bytes[y * row_bytes + x / 8] >> (7 - x % 8)) & 1u;
  return mask;
}

std::string glyph_to_hex(const std::vector<std::uint8_t>& mask, std::uint64_t w, std::uint64_t h) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::uint64_t row_bytes = w / 8 + (w % 8 != 0);
  std::string out;
  out.reserve(row_bytes * h * 2);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t b = 0; b < row_bytes; ++b) {
      unsigned byte = 0;
      for (std::uint64_t k = 0; k < 8; ++k) {
        const std::uint64_t x = b * 8 + k;
        // Cells past the row's width or the mask's end become 0 bits, so a short mask is never
        // read out of bounds.
        if (x < w && y * w + x < mask.size() && mask[y * w + x]) byte |= 0x80u >> k;
      }
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  return out;
}

std::vector<std::uint8_t> halo_mask(const std::vector<std::uint8_t>& mask, std::uint64_t w,
                                    std::uint64_t h) {
  std::vector<std::uint8_t> halo(mask.size(), 0);
  if (mask.size() < w * h) return halo;
  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 0; x < w; ++x) {
      if (mask[y * w + x]) continue;
      // The window is clamped to the mask: y = 1 looks at rows 0 to 3. Neither h - 1 nor w - 1 can
      // wrap, as the loops only run when both are at least 1.
      const std::uint64_t y0 = y >= 2 ? y - 2 : 0, y1 = std::min(h - 1, y + 2);
      const std::uint64_t x0 = x >= 2 ? x - 2 : 0, x1 = std::min(w - 1, x + 2);
      bool near = false;
      for (std::uint64_t yy = y0; yy <= y1 && !near; ++yy)
        for (std::uint64_t xx = x0; xx <= x1; ++xx)
          if (mask[yy * w + xx]) {
            near = true;
            break;
          }
      halo[y * w + x] = near;
    }
  }
  return halo;
}

std::optional<GlyphRecord> read_glyph_record(strict::Fields& f, const Json& rec, std::uint64_t h) {
  GlyphRecord g;
  g.display = f.text(rec, "display");
  g.roster = f.text(rec, "roster");
  g.w = f.u64(rec, "w");
  const std::string hex = f.text(rec, "glyphHex");
  // One check covers all four reads, and it must come before w and the hex text are used.
  if (!f.ok()) return std::nullopt;
  auto ink = glyph_from_hex(hex, g.w, h);
  if (!ink) return std::nullopt;
  g.ink = std::move(*ink);
  g.halo = halo_mask(g.ink, g.w, h);
  return g;
}

void pack_glyph_rows(const std::vector<std::uint8_t>& cells, std::uint64_t w, std::uint64_t h,
                     std::uint32_t& words, std::vector<std::uint64_t>& rows) {
  // For w = 70 this gives 2 words a row, and column 69 lands in bit 5 of word 1.
  words = static_cast<std::uint32_t>((w + 63) / 64);
  rows.assign(h * words, 0);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x)
      if (cells[y * w + x]) rows[y * words + x / 64] |= std::uint64_t{1} << (x % 64);
}

}  // namespace toravel
