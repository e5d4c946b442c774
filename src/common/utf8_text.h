#pragma once
// Small text helpers for input that arrives as raw bytes (request paths, socket reads, files).
#include <string>
#include <string_view>

namespace toravel {

bool is_valid_utf8(std::string_view bytes);

// Each invalid sequence (maximal subpart) becomes U+FFFD, as browsers and Rust's lossy decode do.
std::string utf8_lossy(std::string_view bytes);

// Trims code points with the Unicode White_Space property from both ends.
// Invalid UTF-8 is left as it is (it is not white space).
std::string_view trim_unicode_space(std::string_view text);

}  // namespace toravel
