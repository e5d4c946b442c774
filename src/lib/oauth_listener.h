#pragma once
// The one-shot loopback listener for the sign-in callback of the hosted data service: the
// browser is redirected to http://127.0.0.1:<port>/?state=<state>&code=..., we answer it with a
// small page and hand the whole address to the page that asked. The port is easy to find for any
// local process or web page; the random `state` the page put in the redirect is not, so a request
// without it gets the 404 and the wait goes on for the real callback.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/clock.h"
#include "platform/threads.h"

namespace toravel {

inline constexpr const char* kOauthCallbackEvent = "oauth-callback";

struct OauthListenerTiming {
  std::int64_t deadline_ms = 180000;  // the wait gives up after this long
  std::int64_t poll_ms = 120;         // pause between accepts while nothing is waiting
  // How long one accepted connection may take to send its first line. A browser's
  // pre-connect sends nothing, so this must stay short.
  std::int64_t read_timeout_ms = 2000;
};

// Receives the callback address; called at most once, on the listener's thread.
using OauthCallback = std::function<void(const std::string& callback_url)>;

// The English page for `lang` exactly "en", else the Japanese one.
const std::string& oauth_callback_page(bool english);
inline bool oauth_lang_is_english(const std::string& lang) { return lang == "en"; }

// The request target of a raw HTTP request: the second word of its first line, "/" when absent.
std::string oauth_request_target(std::string_view request_bytes);
// True when the target is the callback: the path exactly "/", a `code` or `error` parameter and
// a `state` parameter exactly `state` in the query. Anything else (an icon request, another path,
// a guessed callback) gets the 404 and the wait goes on.
bool oauth_target_is_callback(std::string_view target, std::string_view state);

// A state the listener accepts: 22 to 128 characters of A-Z a-z 0-9 - _ (at least 128 random
// bits in base64url, and nothing that needs escaping in an address).
bool oauth_state_acceptable(std::string_view state);
inline constexpr const char* kOauthBadStateText = "サインインの state が正しくありません";

inline constexpr std::string_view kOauthNotFoundReply =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Binds 127.0.0.1:0, switches the listener to non-blocking and starts the waiting thread.
// Returns the port. Every call makes a listener of its own; earlier ones keep waiting until their
// own callback or deadline. The socket layer's errors come back as their texts.
// A state that is not acceptable is refused with kOauthBadStateText before anything is bound.
Result<int> start_oauth_listener(const std::string& lang, const std::string& state, OauthCallback on_callback,
                                 ThreadSpawner& threads, Clock& clock,
                                 OauthListenerTiming timing = {});

}  // namespace toravel
