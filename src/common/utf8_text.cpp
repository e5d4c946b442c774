/*
 * Checks, repairs and trims UTF-8 text held as raw bytes. The three public functions walk the text
 * with utf8_seq, which judges one sequence at a time; they differ in what they do with a bad one:
 * stop with false, replace it, or end the trimming there.
 */
#include "common/utf8_text.h"

#include <cstdint>

namespace toravel {
namespace {

// Length of the valid sequence starting at i, or 0 with `bad` = bytes of the maximal invalid subpart.
std::size_t utf8_seq(std::string_view s, std::size_t i, std::size_t& bad, char32_t* cp = nullptr) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) {
    if (cp) *cp = c;
    return 1;
  }
  std::size_t need;
  // lo and hi bound the second byte only. E0 from A0 and F0 from 90 rule out overlong forms, ED up
  // to 9F rules out surrogates, and F4 up to 8F keeps the value within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t v;
  if (c >= 0xC2 && c <= 0xDF) { need = 1; v = c & 0x1F; }
  else if (c == 0xE0) { need = 2; lo = 0xA0; v = c & 0x0F; }
  else if (c >= 0xE1 && c <= 0xEC) { need = 2; v = c & 0x0F; }
  else if (c == 0xED) { need = 2; hi = 0x9F; v = c & 0x0F; }
  else if (c >= 0xEE && c <= 0xEF) { need = 2; v = c & 0x0F; }
  else if (c == 0xF0) { need = 3; lo = 0x90; v = c & 0x07; }
  else if (c >= 0xF1 && c <= 0xF3) { need = 3; v = c & 0x07; }
  else if (c == 0xF4) { need = 3; hi = 0x8F; v = c & 0x07; }
  else return 0;
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char t = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (t < l || t > h) return 0;
    v = (v << 6) | (t & 0x3F);
    // Counts the bytes accepted so far. For E2 82 41 the third byte fails with bad at 2, so
    // utf8_lossy writes one replacement character and goes on at the 41.
    bad = k + 1;
  }
  if (cp) *cp = v;
  return need + 1;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t bad;
    std::size_t n = utf8_seq(s, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t bad;
    std::size_t n = utf8_seq(s, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t bad;
    char32_t cp = 0;
    std::size_t n = utf8_seq(s, start, bad, &cp);
    if (n == 0 || !is_white_space(cp)) break;
    start += n;
  }
  std::size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last code point.
    std::size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && end - k < 4) --k;
    std::size_t bad;
    char32_t cp = 0;
    std::size_t n = utf8_seq(s, k, bad, &cp);
    // The sequence has to reach exactly to end. With a space followed by a stray 0x80, k lands on
    // the space but k + n stops one byte short, so nothing is trimmed.
    if (n == 0 || k + n != end || !is_white_space(cp)) break;
    end = k;
  }
  return s.substr(start, end - start);
}

}  // namespace toravel
