#pragma once
// The rules of the side windows (move pages and clips) as values in, values out: host lists,
// viewer addresses, placement arithmetic, and what each window does with a navigation or a
// request for a new window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/web_url.h"
#include "platform/window_host.h"

namespace toravel {

inline constexpr const char* kTekkenDocsLabel = "tekkendocs";
inline constexpr const char* kClipYoutubeLabel = "clip-youtube";
inline constexpr const char* kClipXLabel = "clip-x";
inline constexpr const char* kToravelOpenScheme = "toravel-open";
inline constexpr const char* kNotMovePageText = "TekkenDocsのページ以外は小窓で開きません";
inline constexpr const char* kNotClipText = "YouTubeとX以外は小窓で開きません";
inline constexpr Rgb kClipBackground{0x0B, 0x0E, 0x14};

// The settings of the side windows: each entry a registrable domain.
struct SideWindowSettings {
  // The video service's main domain, its short-link domain, its privacy-enhanced embed domain.
  std::vector<std::string> video_hosts{"youtube.com", "youtu.be", "youtube-nocookie.com"};
  // The microblog's current domain and its former one.
  std::vector<std::string> microblog_hosts{"x.com", "twitter.com"};
  // The move-list site's domain and its www host, matched exactly.
  std::vector<std::string> move_list_hosts{"tekkendocs.com", "www.tekkendocs.com"};
  // The https origin of the maker's site, which serves the clip viewer.
  std::string builtin_viewer_base = "https://toravel.app";
};

// https and a host on the list; plain http never matches.
bool is_video_address(const WebUrl& url, const SideWindowSettings& s);
bool is_microblog_address(const WebUrl& url, const SideWindowSettings& s);
// https and a host exactly one of the move-list site hosts.
bool is_move_list_page(const WebUrl& url, const SideWindowSettings& s);

// The moved viewer base (TORAVEL_VIEWER_BASE, test builds only) when set and valid UTF-8
// (unchanged, even empty), else the built-in base.
std::string clip_viewer_base(const std::optional<std::string>& env_value, const SideWindowSettings& s);

// The viewer address of a clip link, or nullopt when the link is not a clip.
std::optional<std::string> clip_viewer_address(const WebUrl& link, const std::string& base,
                                               const SideWindowSettings& s);

// The start time of a `t` value: trailing "s" removed, unsigned decimal with an optional "+",
// above 0 and without overflow.
std::optional<unsigned long long> clip_start_seconds(std::string_view t);

// Where a new side window of logical width `w` goes, from the main window's outer position and
// size (physical) and scale; nullopt when either could not be read.
std::optional<LogicalPoint> placement_beside_main(std::optional<Point> pos, std::optional<Size> outer,
                                                  std::optional<double> scale, double w);
// Without a main window: from the primary monitor (nullopt without one).
std::optional<LogicalPoint> placement_on_monitor(const std::optional<MonitorInfo>& monitor, double w);

// The outside address of a "toravel-open:" link, normalised, when it is a video or microblog
// address; nullopt otherwise.
std::optional<std::string> decode_toravel_open(std::string_view target, const SideWindowSettings& s);

// A viewer page of the base (same scheme, host and port; path "/viewer/" or "/viewer") or a
// video or microblog address.
bool is_allowed_clip_address(std::string_view target, const std::string& base,
                             const SideWindowSettings& s);

// What a side window does with one navigation or new-window request.
struct SideNavigation {
  bool allow = false;                       // navigations only; new windows are always refused
  std::optional<std::string> open_outside;  // hand this address to the system browser
  std::optional<std::string> load_here;     // new-window requests: load it in this window
};

SideNavigation clip_navigation(std::string_view target, const std::string& base,
                               const SideWindowSettings& s);
SideNavigation clip_new_window(std::string_view target, const std::string& base,
                               const SideWindowSettings& s);
SideNavigation tekkendocs_navigation(std::string_view target, const SideWindowSettings& s);
SideNavigation tekkendocs_new_window(std::string_view target, const SideWindowSettings& s);

}  // namespace toravel
