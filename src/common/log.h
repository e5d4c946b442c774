#pragma once
#include <string_view>

namespace toravel {

// Console diagnostics: one line to standard error with the prefix "[toravel] ".
// Never pass secrets or tokens here.
void log_line(std::string_view text);

}  // namespace toravel
