#pragma once
// The development run's switch. A toravel executable built with the CMake option TORAVEL_DEV_RUN
// (ON for developer builds, OFF for releases and packages) reads it in main.cpp; every other
// build never looks at it. With it, the main window shows its pages from the development page
// server on the loopback host (`npm run dev`) instead of the embedded ones, and the bridge gives
// that one origin what it gives the embedded pages (the rule is in platform/bridge.h).
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace toravel {

// From the program's arguments: "--dev" -> the configured port (app_config().dev_server_port),
// "--dev=<port>" -> that port of 127.0.0.1 (decimal, 1..65535), for a page server started on
// another port; nullopt when no argument is one of these. A malformed "--dev=..." is an error.
// The last such argument counts.
Result<std::optional<int>> dev_run_port(const std::vector<std::string>& args);

}  // namespace toravel
