#pragma once
// Switches the end-to-end tests drive the program with. Only programs built with the test hooks
// (the CMake option TORAVEL_TEST_HOOKS, and every test program) link test_hooks/test_hooks.cpp,
// which fills these in from the environment; in the shipped program they stay empty and nothing
// reads those variables.
#include <optional>
#include <string>

#include "platform/environment.h"

namespace toravel {

struct TestHooks {
  // TORAVEL_PAGE_PROBE: a script file added to both game windows beside the bridge.
  std::optional<std::string> (*page_probe_file)(const Environment& env) = nullptr;
  // TORAVEL_VIEWER_BASE: the clip viewer's origin in place of the maker's site.
  std::optional<std::string> (*viewer_base)(const Environment& env) = nullptr;
  // TORAVEL_SCAN_PAUSE_MS: the pause between scan cycles in place of the loop's own, for runs
  // that compress an evening of scanning into minutes.
  std::optional<std::string> (*scan_pause_ms)(const Environment& env) = nullptr;
  // TORAVEL_SCAN_CYCLES_FILE: a file the scan loops rewrite with the number of cycles run so far
  // and whether a player-name read runs (every tenth cycle).
  std::optional<std::string> (*scan_cycles_file)(const Environment& env) = nullptr;
  // TORAVEL_BBC_ORIGIN: "https://127.0.0.1:<port>", a loopback stand-in for the battle-log
  // service the link's windows visit in place of the real one (see bbc::loopback_settings).
  std::optional<std::string> (*bbc_origin)(const Environment& env) = nullptr;
  // TORAVEL_TEST_CERTIFICATE: a PEM file the web views accept for 127.0.0.1 only, the throw-away
  // certificate of such a stand-in. Every other certificate error is still refused.
  std::optional<std::string> (*test_certificate)(const Environment& env) = nullptr;
};

TestHooks& test_hooks();

}  // namespace toravel
