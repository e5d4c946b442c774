#pragma once
// The page bridge, backend-neutral: the init script that defines window.__TORAVEL__ in the top
// frame of main and sf6, and the check every posted message passes before it reaches a command.
#include <optional>
#include <string>

#include "common/json_text.h"

namespace toravel {

// The page function events are delivered to: window.__toravelDispatch(name, payloadJsonText).
inline constexpr const char* kPageDispatchFunction = "__toravelDispatch";
// Origin of the embedded TEKKEN 8 pages (our own secure scheme) and of the sf6 scheme's pages.
inline constexpr const char* kMainScheme = "toravel";
inline constexpr const char* kMainOrigin = "toravel://localhost";
inline constexpr const char* kSf6Scheme = "sf6";
inline constexpr const char* kSf6Origin = "sf6://localhost";

// A fresh random token for one launch (hex, 256 bits). Never logged.
std::string make_bridge_token();

// Init script for window `label` ("main" / "sf6"): defines the frozen window.__TORAVEL__ object
// with `label`, invoke, listen, window.isVisible/onFocusChanged, app.getVersion, updater.check,
// process.relaunch, the non-writable window.__toravelDispatch, and the one-app marker.
// The token lives only inside the script's closure.
std::string bridge_init_script(const std::string& label, const std::string& token);

// The origin a window's pages must come from to use the bridge; nullopt for other labels.
std::optional<std::string> expected_origin(const std::string& label);

struct CheckedCall {
  std::string cmd;
  Json args;  // always an object
};

// Checks label (main/sf6), origin, top frame and token, and parses {cmd, args, token}.
// nullopt = refused; `refused_name` then holds the command name to put in the ACL text
// (empty when the body did not even name one).
std::optional<CheckedCall> check_page_message(const std::string& label,
                                              const std::string& origin, bool top_frame,
                                              const std::string& body_json,
                                              const std::string& token,
                                              std::string& refused_name);

// "Command {name} not allowed by ACL"
std::string acl_refusal(const std::string& name);

}  // namespace toravel
