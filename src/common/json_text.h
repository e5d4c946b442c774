#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace toravel {

using Json = nlohmann::json;

// The one writer of the compact form: keys in ascending byte order (nlohmann's object is an
// ordered std::map), whole floats with ".0", non-finite numbers as null, invalid UTF-8 replaced.
std::string to_compact_json(const Json& value);

}  // namespace toravel
