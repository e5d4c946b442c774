#pragma once
// The rules of the Buckler's Boot Camp link as values in, values out: the service's addresses,
// the sid check, the body decoding of scheme messages and each navigation's decision.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toravel::bbc {

inline constexpr const char* kLoginLabel = "bbc-login";
inline constexpr const char* kFetchLabel = "bbc-fetch";
inline constexpr const char* kClearLabel = "bbc-clear";
inline constexpr const char* kMessageScheme = "toravel-bbc";
// The script world the watch script runs in, and the name of the channel that exists only there.
inline constexpr const char* kWatchWorld = "toravel-bbc-watch";
inline constexpr const char* kLoginTitle = "BBC（Buckler's Boot Camp）にログイン";
inline constexpr const char* kFetchTitle = "BBC";
inline constexpr const char* kBadSidText = "ユーザーコードが正しくありません";
inline constexpr const char* kDataFolderName = "bbc-webview";

struct BbcSettings {
  // The service's registrable domain, its www host and its start page (on the www host, path
  // "/6/buckler/ja-jp").
  std::string domain = "streetfighter.com";
  std::string www_host = "www.streetfighter.com";
  std::string start_page = "https://www.streetfighter.com/6/buckler/ja-jp";
  // The sign-in list: the service, the publisher, the service's delivery and bot-protection
  // provider (the fetch list is these first three), then the identity providers it offers.
  std::vector<std::string> sign_in_hosts{
      "streetfighter.com", "capcom.com",          "cloudflare.com",
      "steampowered.com",  "steamcommunity.com",  "playstation.com",
      "playstation.net",   "xbox.com",            "live.com",
      "microsoft.com",     "microsoftonline.com", "google.com",
      "apple.com"};
  std::size_t fetch_host_count = 3;
  std::int64_t watchdog_ms = 30000;

  std::vector<std::string> fetch_hosts() const;
  std::string battlelog_page(const std::string& sid) const;
};

// The settings for a loopback stand-in of the service at `origin`, exactly "https://127.0.0.1:"
// and a port (a "/" after it is fine): the stand-in is its own domain, www host and only sign-in
// and fetch host, with the start page at the same path as the real one. Anything else (another
// host or scheme, no port, a path, query, fragment or user) gives nothing. Only the test hooks
// hand it an origin; the https and host checks of the windows stay as they are.
std::optional<BbcSettings> loopback_settings(std::string_view origin);

// Not empty, not exactly "0", ASCII digits only ("0012" is fine).
bool valid_sid(std::string_view sid);

// "%" and two hexadecimal digits become that byte, everything else stays ("+" too); the bytes
// are read as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string decode_message_body(std::string_view text);

struct BbcMessage {
  std::string kind;  // "sid", "battlelog" or anything a page sent
  std::string body;  // decoded
};

struct BbcDecision {
  bool allow = false;
  std::optional<BbcMessage> message;  // a scheme message from a page of the service
};

// One navigation of the window `label`. `window_exists` and `current_url` describe that window
// now (its own address, as the web view reports it, not the target's). A scheme message counts
// only with the path "/" + `token`: the web view also shows us the navigations of a page's
// frames, and only our script in the top frame knows the token.
BbcDecision decide_navigation(const std::string& label, std::string_view target, bool window_exists,
                              const std::optional<std::string>& current_url, std::string_view token,
                              const BbcSettings& s);

// A message of the watch script's channel, "battlelog/" + token + "#" + the document as it stands
// (a megabyte-sized document is no address to navigate to). Only a battle log counts, with the
// token, from a window that exists and shows the service's pages, as for a scheme message.
std::optional<BbcMessage> decide_channel_message(std::string_view text, bool window_exists,
                                                 const std::optional<std::string>& current_url,
                                                 std::string_view token, const BbcSettings& s);

// A sign-in window's page asks for a new window (an identity provider's pop-up): the address to
// load in the same window when it is https on the sign-in list, else nothing.
std::optional<std::string> login_new_window_target(std::string_view target, const BbcSettings& s);

// The script injected at document start in the main frame of the sign-in and fetch windows, in
// the world kWatchWorld; its messages carry `token`. The battle log goes through the world's
// channel when there is one, everything else (and the battle log without it) as a scheme message.
std::string watch_script(const BbcSettings& s, const std::string& token);

}  // namespace toravel::bbc
