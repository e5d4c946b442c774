/*
 * Runs the lossy UTF-8 repair, the validity test and the Unicode trim over small tables of input
 * and expected output.
 */
#include <gtest/gtest.h>

#include "common/utf8_text.h"

using namespace toravel;

TEST(Utf8Text, ReplacesEachInvalidSubpartOnce) {
  // Some literals are split because a hex escape takes in all hex digits that follow it: \xFFb
  // would be read as one escape.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xE3\x83\xAD", "\xE3\x83\xAD"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE3\x83", "\xEF\xBF\xBD"},                           // truncated sequence: one replacement
      {"\xE3\x83" "A", "\xEF\xBF\xBD" "A"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},               // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
      {std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out);
    // Text is valid exactly when the repair leaves it unchanged, so one expected column tests both
    // functions.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(Utf8Text, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\r\v\f x \xC2\x85", "x"},
      {"\xE3\x80\x80" "名前" "\xE3\x80\x80", "名前"},  // ideographic space
      {"\xC2\xA0" "x" "\xE2\x80\xAF", "x"},           // no-break spaces
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},       // zero-width space is not white space
      {"   ", ""},
      {"", ""},
      {"\xFF ", "\xFF"},
  };
  // The last case shows that trimming leaves invalid bytes as they are.
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.in), c.out) << c.in;
}
