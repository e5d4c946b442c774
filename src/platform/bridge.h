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

// "sf6://localhost/x?y" -> "sf6://localhost"; "" for addresses without an authority.
std::string origin_of(const std::string& uri);

// A fresh random token for one launch (hex, 256 bits). Never logged.
std::string make_bridge_token();

// The script world the bridge's own half runs in. The message handler exists only there, and
// only the top frame of our own documents gets a script in it, so a message that arrives came
// from that top frame; no page script can reach the world.
inline constexpr const char* kBridgeWorld = "toravel-bridge";

// The two halves of the bridge for window `label` ("main" / "sf6") showing pages of `origin`.
// `page` runs in the page's world: the frozen window.__TORAVEL__ object with `label`, invoke,
// listen, window.isVisible/onFocusChanged, app.getVersion, updater.check, process.relaunch, the
// non-writable window.__toravelDispatch, and the one-app marker. `world` runs in kBridgeWorld:
// it holds the token, posts the page's calls and hands events to the page, both only while the
// document is of `origin`. The halves talk through DOM events whose details are JSON texts.
struct BridgeScripts {
  std::string page;
  std::string world;
};
BridgeScripts bridge_init_scripts(const std::string& label, const std::string& token,
                                  const std::string& origin);

// Where a navigation of a game window's web view may go. The web view cannot say whether the
// top frame or a subframe navigates, so one rule serves both: our own origin stays, a link the
// user followed to an http/https address leaves through the URL launcher, everything else is
// refused (a script's or a frame's navigation elsewhere launches nothing).
enum class GameNavigation { Stay, Launch, Refuse };
GameNavigation game_window_navigation(const std::string& own_origin, const std::string& url,
                                      bool user_gesture);

// Which origin may use the bridge, window by window:
//   main  toravel://localhost (the embedded pages);
//   sf6   sf6://localhost;
//   every other label (the side windows) none.
// The development run (a toravel built with the CMake option TORAVEL_DEV_RUN and started with
// --dev, see lib/dev_run.h) changes main's line only: main's pages then come from the
// development page server, and the one origin accepted for them is exactly
// "http://127.0.0.1:<dev_port>", built here from the port and compared as a whole string. No
// prefix of it counts, so another host (localhost, 127.0.0.2), another port, https, or a longer
// host such as "127.0.0.1:3210.evil" is refused; toravel://localhost is not main's in that run.
// sf6 and the side windows keep their rules whatever `dev_port` says. A `dev_port` outside
// 1..65535 is no development run.

// "http://127.0.0.1:<port>" for a port in 1..65535, else nullopt.
std::optional<std::string> dev_server_origin(int port);

// The origin of main's pages: the development page server's in the development run, else
// kMainOrigin.
std::string main_pages_origin(std::optional<int> dev_port);

// The origin a window's pages must come from to use the bridge; nullopt for other labels.
std::optional<std::string> expected_origin(const std::string& label,
                                           std::optional<int> dev_port = std::nullopt);

struct CheckedCall {
  std::string cmd;
  Json args;  // always an object
};

// Checks label (main/sf6), origin (expected_origin with `dev_port`), top frame and token, and
// parses {cmd, args, token}. nullopt = refused; `refused_name` then holds the command name to
// put in the ACL text (empty when the body did not even name one).
std::optional<CheckedCall> check_page_message(const std::string& label,
                                              const std::string& origin, bool top_frame,
                                              const std::string& body_json,
                                              const std::string& token,
                                              std::string& refused_name,
                                              std::optional<int> dev_port = std::nullopt);

// "Command {name} not allowed by ACL"
std::string acl_refusal(const std::string& name);

}  // namespace toravel
