#pragma once
// The four recognition documents as compiled into the executable (generated at build time from
// assets/recognition/: the two name documents raw-deflated, RESULT and YOU as plain text).
#include <cstdint>
#include <span>
#include <string_view>

namespace toravel {

std::span<const std::uint8_t> embedded_t8_names_deflated();
std::span<const std::uint8_t> embedded_sf6_names_deflated();
std::string_view embedded_sf6_result_json();
std::string_view embedded_sf6_you_json();

}  // namespace toravel
