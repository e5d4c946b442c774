// Any text or stream handed to the document loaders: they load or fail, never fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tmpl_match/name_assets.h"
#include "tmpl_match/sf6/sf6_assets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace toravel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_name_assets(text);
  (void)parse_sf6_assets(text);
  (void)parse_result_template(text);
  (void)parse_you_template(text);
  (void)load_name_assets_deflated({data, size});
  (void)load_sf6_assets_deflated({data, size});
  return 0;
}
