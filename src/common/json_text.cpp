/*
 * Dumps without indentation, keeps non-ASCII text unescaped and replaces invalid UTF-8 instead of
 * throwing.
 */
#include "common/json_text.h"

namespace toravel {

std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace toravel
