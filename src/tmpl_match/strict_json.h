#pragma once
// Strict reading of the embedded recognition documents. nlohmann-json on its own keeps the last
// of two equal keys and truncates 74.5 to 74 when asked for an integer; these documents must
// instead fail whole on a repeated key, a missing field or a number of the wrong kind or range.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"

namespace toravel::strict {

// Parses JSON text, failing on malformed text and on any object that repeats a key.
std::optional<Json> parse(std::string_view text);

// Typed access to the fields of one record. The first failure latches `ok` to false; later
// calls then return defaults, so a loader reads every field and checks `ok` once at the end.
class Fields {
 public:
  explicit Fields(bool& ok) : ok_(ok) {}

  const Json* object(const Json& rec, std::string_view key);
  const Json* array(const Json& rec, std::string_view key);
  std::uint64_t u64(const Json& rec, std::string_view key);
  std::int32_t i32(const Json& rec, std::string_view key);
  float f32(const Json& rec, std::string_view key);
  std::string text(const Json& rec, std::string_view key);
  std::vector<float> f32_list(const Json& rec, std::string_view key);
  std::vector<std::string> text_list(const Json& rec, std::string_view key);

  // Conversions of one value, with the same rules.
  std::optional<std::uint64_t> as_u64(const Json& v);
  std::optional<std::int32_t> as_i32(const Json& v);
  std::optional<float> as_f32(const Json& v);

  void fail() { ok_ = false; }
  bool ok() const { return ok_; }

 private:
  const Json* field(const Json& rec, std::string_view key);
  bool& ok_;
};

}  // namespace toravel::strict
