#pragma once
// The path rules of the `sf6` scheme: which file of the `out-sf6` folder answers a request.
// Pure functions first (tested with tables); serve_sf6_request adds the file reads.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_beneath.h"

namespace toravel {

// The path of a request URI without query or fragment; "/" when the URI has none.
// A text that already starts with "/" is taken as the path itself.
std::string sf6_uri_path(std::string_view uri);

// "%XX" with two hex digits becomes that byte; everything else is copied. The result is
// made valid UTF-8 (U+FFFD for invalid sequences).
std::string sf6_percent_decode(std::string_view path);

// The candidate files, relative to the folder, in the order they are tried; nullopt when the
// path is refused (a ".." segment, a backslash, a colon or a control character in a segment).
std::optional<std::vector<std::string>> sf6_candidates(std::string_view uri_path);

// Content-Type for a served candidate, from the text after its last ".".
std::string sf6_content_type(std::string_view candidate);

struct Sf6Response {
  int status = 404;
  std::string content_type;
  std::string body;
};

// 404, "text/plain; charset=utf-8", "not found".
Sf6Response not_found_response();

// The whole answer for one request. `folder` is the resolved `out-sf6` folder, or nullopt when
// the resource folder could not be resolved. Files are opened beneath the folder (`mode`).
Sf6Response serve_sf6_request(const std::optional<std::filesystem::path>& folder,
                              std::string_view uri, BeneathMode mode = BeneathMode::Auto);

}  // namespace toravel
