/*
 * Parses JSON into a DOM that refuses repeated keys, then reads typed fields out of it without
 * silent conversion. The parser drives a SAX builder, which hangs each value on the innermost open
 * object or array and stops the parse by returning false. Fields reports failure through a flag
 * owned by the caller: a getter that fails clears it and returns a default, so a returned 0 or
 * empty text means nothing until the flag has been checked.
 */
#include "tmpl_match/strict_json.h"

#include <cmath>
#include <limits>
#include <set>

namespace toravel::strict {
namespace {

// Builds the DOM from SAX events, remembering the keys seen in each open object.
// NOLINTNEXTLINE(bugprone-exception-escape): only its implicit move may throw, and it is never moved
class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  Json root;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  // JSON text has no binary values, so such an event ends the parse.
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    // The empty container is put into its parent first and then filled in place through the
    // returned pointer.
    Json* slot = place(Json::object());
    if (!slot) return false;
    stack_.push_back(Frame{slot, {}, {}});
    return true;
  }
  bool key(string_t& k) override {
    Frame& f = stack_.back();
    // Keys are remembered per open object, so {"a":{"a":1}} passes while {"a":1,"a":2} stops at
    // the second key.
    if (!f.keys.insert(k).second) return false;  // a field given twice
    f.pending = k;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    Json* slot = place(Json::array());
    if (!slot) return false;
    stack_.push_back(Frame{slot, {}, {}});
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  // Returning false makes sax_parse report failure instead of throwing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    // Points into root or into the parent container and owns nothing. It stays valid because a
    // parent receives no new element while one of its children is open.
    Json* value;
    std::set<std::string> keys;
    // The key last read, waiting for the value that the next event brings.
    std::string pending;
  };

  bool put(Json v) { return place(std::move(v)) != nullptr; }

  // Stores a value where the parse now stands and returns its address: as the root when nothing is
  // open, at the end of an open array, or under the pending key of an open object.
  Json* place(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Frame& f = stack_.back();
    if (f.value->is_array()) {
      f.value->push_back(std::move(v));
      return &f.value->back();
    }
    Json& slot = (*f.value)[f.pending];
    slot = std::move(v);
    return &slot;
  }

  std::vector<Frame> stack_;
};

}  // namespace

// Returns nothing on any failure, including empty text; no partly built document gets out.
std::optional<Json> parse(std::string_view text) {
  // The parser takes a NUL byte for the end of its input, and JSON text never holds one raw.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  StrictBuilder b;
  bool done = false;
  try {
    // The last argument demands that the input end after the first value, so text such as 1 2 is
    // refused.
    done = Json::sax_parse(text.begin(), text.end(), &b, nlohmann::detail::input_format_t::json,
                           true);
  } catch (...) {
    return std::nullopt;
  }
  if (!done) return std::nullopt;
  return std::move(b.root);
}

// The one lookup behind the getters. After a failure it returns null even for a field that is
// present. The pointer leads into rec and lasts only as long as rec is alive and unchanged.
const Json* Fields::field(const Json& rec, std::string_view key) {
  if (!ok_ || !rec.is_object()) {
    ok_ = false;
    return nullptr;
  }
  auto it = rec.find(key);
  if (it == rec.end()) {
    ok_ = false;
    return nullptr;
  }
  return &*it;
}

const Json* Fields::object(const Json& rec, std::string_view key) {
  const Json* v = field(rec, key);
  if (v && !v->is_object()) {
    ok_ = false;
    return nullptr;
  }
  return v;
}

const Json* Fields::array(const Json& rec, std::string_view key) {
  const Json* v = field(rec, key);
  if (v && !v->is_array()) {
    ok_ = false;
    return nullptr;
  }
  return v;
}

// Looks at the value alone, not at the flag, so it still converts after an earlier failure; the
// other two conversions do the same.
std::optional<std::uint64_t> Fields::as_u64(const Json& v) {
  // Only an integer literal of at least 0 (nlohmann reads 74.0 and 1e2 as floats).
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  ok_ = false;
  return std::nullopt;
}

std::optional<std::int32_t> Fields::as_i32(const Json& v) {
  // Literals without a minus sign are stored as unsigned and negative ones as signed, so each kind
  // has its own range check: 2147483647 and -2147483648 pass, 2147483648 fails.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return static_cast<std::int32_t>(u);
  } else if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i >= std::numeric_limits<std::int32_t>::min() &&
        i <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(i);
  }
  ok_ = false;
  return std::nullopt;
}

// Integers are accepted as well, and the value is rounded to single precision: 16777217 becomes
// 16777216, while 1e39 fails.
std::optional<float> Fields::as_f32(const Json& v) {
  if (v.is_number()) {
    double d = v.get<double>();
    // A value beyond the single-precision range cannot be held (and converting it is undefined).
    if (std::isfinite(d) && std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))
      return static_cast<float>(d);
  }
  ok_ = false;
  return std::nullopt;
}

std::uint64_t Fields::u64(const Json& rec, std::string_view key) {
  const Json* v = field(rec, key);
  if (!v) return 0;
  return as_u64(*v).value_or(0);
}

std::int32_t Fields::i32(const Json& rec, std::string_view key) {
  const Json* v = field(rec, key);
  if (!v) return 0;
  return as_i32(*v).value_or(0);
}

float Fields::f32(const Json& rec, std::string_view key) {
  const Json* v = field(rec, key);
  if (!v) return 0.0f;
  return as_f32(*v).value_or(0.0f);
}

std::string Fields::text(const Json& rec, std::string_view key) {
  const Json* v = field(rec, key);
  if (!v) return {};
  if (!v->is_string()) {
    ok_ = false;
    return {};
  }
  return v->get<std::string>();
}

// One bad element discards the whole list, so positions in a returned list match the document. An
// empty array is valid and leaves the flag alone.
std::vector<float> Fields::f32_list(const Json& rec, std::string_view key) {
  std::vector<float> out;
  const Json* a = array(rec, key);
  if (!a) return out;
  out.reserve(a->size());
  for (const Json& v : *a) {
    auto f = as_f32(v);
    if (!f) return {};
    out.push_back(*f);
  }
  return out;
}

std::vector<std::string> Fields::text_list(const Json& rec, std::string_view key) {
  std::vector<std::string> out;
  const Json* a = array(rec, key);
  if (!a) return out;
  for (const Json& v : *a) {
    if (!v.is_string()) {
      ok_ = false;
      return {};
    }
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace toravel::strict
