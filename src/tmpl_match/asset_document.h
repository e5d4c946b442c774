#pragma once
// Reading one recognition document: strict JSON text (or its raw deflate stream) to a built
// value. Any failure — bad text, a bad stream, a build that refuses the document or throws — is
// nothing, never an exception.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tmpl_match/raw_deflate.h"
#include "tmpl_match/strict_json.h"

namespace toravel {

// `build(const Json&)` returns std::optional<T>.
template <class T, class Build>
std::optional<T> parse_asset_document(std::string_view text, Build build) {
  try {
    auto doc = strict::parse(text);
    if (!doc) return std::nullopt;
    return build(*doc);
  } catch (...) {
    return std::nullopt;
  }
}

// `parse(std::string_view)` returns std::optional<T>. The inflated text is released before
// returning; only the built value stays.
template <class T, class Parse>
std::optional<T> inflate_asset_document(std::span<const std::uint8_t> deflated, Parse parse) {
  std::optional<T> out;
  {
    auto text = raw_inflate(deflated);
    if (!text) return std::nullopt;
    out = parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  }
  return out;
}

}  // namespace toravel
