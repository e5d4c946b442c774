// Any JSON a page can send as a command's arguments, read with every argument reader: each value
// is taken or refused with a text, never converted out of range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/commands/args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace toravel;
  const Json doc = Json::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  const Args args("fuzz", doc);
  auto read_all = [&](const std::string& key) {
    (void)args.text(key);
    (void)args.text(key, 8);
    (void)args.optional_text(key);
    (void)args.flag(key);
    (void)args.number(key);
    (void)args.bytes(key);
    (void)args.bytes(key, 4);
    if (auto n = args.integer(key); n.ok()) {
      const Json& v = doc.at(key);
      if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX)) std::abort();
    }
  };
  read_all("missing");
  if (doc.is_object())
    for (const auto& [key, value] : doc.items()) read_all(key);
  return 0;
}
