/*
 * Reads typed values out of the JSON object a page sends, turning a bad argument into an error
 * that names both the key and the command. The public readers share one path: find() locates the
 * key, the JSON type is checked, then sizes or ranges, and the value is copied out last. Args
 * copies the command name but keeps only a reference to the object, so the JSON must outlive it.
 */
#include "lib/commands/args.h"

#include <cmath>

#include <fmt/format.h>

namespace toravel {

std::string missing_key_text(std::string_view cmd, std::string_view key) {
  return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key,
                     cmd, cmd, key);
}

std::string wrong_kind_text(std::string_view cmd, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, cmd, reason);
}

namespace {

std::string float_text(double d) {
  if (!std::isfinite(d)) return d != d ? "NaN" : (d > 0 ? "inf" : "-inf");
  // Shortest round-trip form: 0.1 stays "0.1", 1e20 becomes "1e+20" and is left alone, while a
  // bare "5" gets the suffix below.
  std::string s = fmt::format("{}", d);
  // Whole floats keep their ".0" so "5.0" reads as a float in the message, as it was sent.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    // Read as unsigned because values above INT64_MAX, such as 18446744073709551615, would come
    // out negative through the signed branch.
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", float_text(v.get<double>()));
    case Json::value_t::string: return fmt::format("string {}", to_compact_json(v));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Args::Args(std::string_view command, const Json& object) : command_(command), object_(object) {}

// The pointer refers into the caller's object, so it is valid only while that object lives
// unchanged. Null stands for an absent key; a key holding JSON null still yields a pointer.
const Json* Args::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(std::string(key));
  return it == object_.end() ? nullptr : &*it;
}

Error Args::missing(std::string_view key) const { return err(missing_key_text(command_, key)); }

Error Args::mismatch(std::string_view key, const Json& v, std::string_view expected) const {
  return err(wrong_kind_text(command_, key,
                             fmt::format("invalid type: {}, expected {}", describe_json_value(v), expected)));
}

Error Args::too_long(std::string_view key) const {
  return err(wrong_kind_text(command_, key, "text too long: at most 1 MiB"));
}

Result<std::string> Args::text(std::string_view key, std::size_t max_bytes) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_string()) return mismatch(key, *v, "a string");
  // Measured by reference, so an oversized text is refused before it is copied. The size is in
  // bytes, not characters, and a text of exactly max_bytes passes.
  if (v->get_ref<const std::string&>().size() > max_bytes) return too_long(key);
  return v->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
  const Json* v = find(key);
  // An absent key and an explicit null both give an empty optional; an empty string stays a
  // present value.
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return mismatch(key, *v, "a string");
  if (v->get_ref<const std::string&>().size() > kTextArgMaxBytes) return too_long(key);
  return std::optional<std::string>{v->get<std::string>()};
}

Result<bool> Args::flag(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_boolean()) return mismatch(key, *v, "a boolean");
  return v->get<bool>();
}

Result<double> Args::number(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  // Integers pass too, so 5 is read as 5.0.
  if (!v->is_number()) return mismatch(key, *v, "f64");
  return v->get<double>();
}

Result<std::int64_t> Args::integer(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  // nlohmann's is_number_integer() is also true for unsigned values, so they are excluded here and
  // get their own range check below. A float such as 5.0 fits neither branch and is a type
  // mismatch.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    // 9223372036854775807 is accepted; 9223372036854775808 has the right type but is reported as
    // an invalid value.
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
    return err(wrong_kind_text(command_, key,
                               fmt::format("invalid value: integer `{}`, expected i64", u)));
  }
  return mismatch(key, *v, "i64");
}

Result<std::vector<std::uint8_t>> Args::bytes(std::string_view key, std::size_t max_count) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_array()) return mismatch(key, *v, "a sequence");
  if (v->size() > max_count)
    return err(wrong_kind_text(command_, key, "too many bytes: at most 16 MiB"));
  std::vector<std::uint8_t> out;
  out.reserve(v->size());
  for (const Json& e : *v) {
    if (e.is_number_unsigned() || e.is_number_integer()) {
      // Unsigned elements are compared as unsigned, since a huge one read as signed could turn
      // negative. 255 passes; 256 and -1 are refused, and one bad element fails the whole array.
      bool in_range = e.is_number_unsigned() ? e.get<std::uint64_t>() <= 255
                                             : (e.get<std::int64_t>() >= 0 && e.get<std::int64_t>() <= 255);
      if (!in_range)
        return err(wrong_kind_text(command_, key,
                                   fmt::format("invalid value: {}, expected u8", describe_json_value(e))));
      out.push_back(static_cast<std::uint8_t>(e.get<std::int64_t>()));
    } else {
      return mismatch(key, e, "u8");
    }
  }
  return out;
}

}  // namespace toravel
