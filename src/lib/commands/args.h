#pragma once
// Typed extraction of command arguments from the one JSON object a page sends.
// Each reader takes the key and the command name so its error text can name both;
// the texts are the ones pages already match on, so keep them byte for byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "common/result.h"

namespace toravel {

// "invalid args `{key}` for command `{cmd}`: command {cmd} missing required key {key}"
std::string missing_key_text(std::string_view cmd, std::string_view key);
// "invalid args `{key}` for command `{cmd}`: {reason}"
std::string wrong_kind_text(std::string_view cmd, std::string_view key, std::string_view reason);

// The reader's description of a value, as in "invalid type: string \"x\", expected a boolean".
std::string describe_json_value(const Json& v);

// Size caps of page-supplied values, checked before any work.
inline constexpr std::size_t kTextArgMaxBytes = std::size_t{1} << 20;
inline constexpr std::size_t kBytesArgMaxCount = std::size_t{16} << 20;
inline constexpr std::size_t kNoTextCap = static_cast<std::size_t>(-1);

class Args {
 public:
  // `object` is what the page sent; anything but an object reads as one without keys.
  Args(std::string_view command, const Json& object);

  // Texts longer than `max_bytes` are refused with "text too long: at most …" (the stash,
  // which keeps its own larger cap, passes kNoTextCap).
  Result<std::string> text(std::string_view key, std::size_t max_bytes = kTextArgMaxBytes) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<bool> flag(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::int64_t> integer(std::string_view key) const;
  // More than `max_count` values are refused with "too many bytes: at most 16 MiB".
  Result<std::vector<std::uint8_t>> bytes(std::string_view key,
                                          std::size_t max_count = kBytesArgMaxCount) const;

 private:
  const Json* find(std::string_view key) const;
  Error missing(std::string_view key) const;
  Error mismatch(std::string_view key, const Json& v, std::string_view expected) const;
  Error too_long(std::string_view key) const;

  std::string command_;
  const Json& object_;
};

}  // namespace toravel
