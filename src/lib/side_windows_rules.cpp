/*
 * Decides, from addresses, window measurements and settings alone, what a side window may show,
 * what goes to the system browser and where a new window is placed. The host checks feed the rest:
 * clip_viewer_address turns a clip link into a viewer address, and the navigation functions later
 * judge each request against the same lists and base. No state is kept and no window is touched;
 * the caller acts on the returned SideNavigation.
 */
#include "lib/side_windows_rules.h"

#include <algorithm>
#include <limits>

#include "common/utf8_text.h"

namespace toravel {
namespace {

bool https_on(const WebUrl& url, const std::vector<std::string>& hosts) {
  return url.scheme == "https" && url.host && host_in_domain_list(*url.host, hosts);
}

std::optional<WebUrl> parsed(std::string_view text) {
  auto u = parse_web_url(text);
  if (!u) return std::nullopt;
  return std::move(*u);
}

std::optional<std::string> first_param(const WebUrl& url, std::string_view name) {
  if (!url.query) return std::nullopt;
  for (auto& [k, v] : form_decode(*url.query))
    if (k == name) return v;
  return std::nullopt;
}

bool is_http_or_https(const WebUrl& url) { return url.scheme == "http" || url.scheme == "https"; }

}  // namespace

bool is_video_address(const WebUrl& url, const SideWindowSettings& s) {
  return https_on(url, s.video_hosts);
}
bool is_microblog_address(const WebUrl& url, const SideWindowSettings& s) {
  return https_on(url, s.microblog_hosts);
}
bool is_move_list_page(const WebUrl& url, const SideWindowSettings& s) {
  return url.scheme == "https" && url.host &&
         std::find(s.move_list_hosts.begin(), s.move_list_hosts.end(), *url.host) != s.move_list_hosts.end();
}

std::string clip_viewer_base(const std::optional<std::string>& env_value, const SideWindowSettings& s) {
  if (env_value && is_valid_utf8(*env_value)) return *env_value;
  return s.builtin_viewer_base;
}

// "90s" and "+90" both give 90; "1m30s" gives nothing, because the inner "m" is not a digit.
std::optional<unsigned long long> clip_start_seconds(std::string_view t) {
  while (!t.empty() && t.back() == 's') t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  unsigned long long v = 0;
  constexpr auto kMax = std::numeric_limits<unsigned long long>::max();
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned d = static_cast<unsigned>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently: v * 10 + d fits
    // exactly when v <= (kMax - d) / 10.
    if (v > (kMax - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  if (v == 0) return std::nullopt;
  return v;
}

std::optional<std::string> clip_viewer_address(const WebUrl& link, const std::string& base,
                                               const SideWindowSettings& s) {
  if (is_video_address(link, s)) {
    auto id = first_param(link, "v");
    if (!id) return std::nullopt;
    std::optional<unsigned long long> start;
    // An unusable start time drops only the "&t=" part. With v=abc and t=90s the fragment is
    // "#yt=abc&t=90&app=1".
    if (auto t = first_param(link, "t")) start = clip_start_seconds(*t);
    std::string out = base + "/viewer/#yt=" + *id;
    if (start) out += "&t=" + std::to_string(*start);
    return out + "&app=1";
  }
  if (is_microblog_address(link, s)) {
    auto slash = link.path.rfind('/');
    std::string id = slash == std::string::npos ? link.path : link.path.substr(slash + 1);
    // open_clip_page searches the result for "#x=" to choose the window, so this marker must stay
    // in step with it.
    return base + "/viewer/#x=" + id + "&app=1";
  }
  return std::nullopt;
}

std::optional<LogicalPoint> placement_beside_main(std::optional<Point> pos, std::optional<Size> outer,
                                                  std::optional<double> scale, double w) {
  if (!pos || !outer) return std::nullopt;
  double s = scale.value_or(1.0);
  // Written as a negation so that NaN also falls back to 1, as zero and negative scales do.
  if (!(s > 0)) s = 1.0;
  const double x = pos->x / s, y = pos->y / s;
  // Physical pixels become logical ones first. Left 200, width 1600, scale 2 and w 390 give 100 +
  // 800 - 390 - 48 = 462; a main window too narrow for that yields its own left edge.
  return LogicalPoint{std::max(x + outer->w / s - w - 48, x), y + 96};
}

std::optional<LogicalPoint> placement_on_monitor(const std::optional<MonitorInfo>& monitor, double w) {
  if (!monitor) return std::nullopt;
  double s = monitor->scale > 0 ? monitor->scale : 1.0;
  return LogicalPoint{std::max(monitor->size.w / s - w - 24, 0.0), 64};
}

std::optional<std::string> decode_toravel_open(std::string_view target, const SideWindowSettings& s) {
  const std::string_view prefix = "toravel-open:";
  if (target.substr(0, prefix.size()) != prefix) return std::nullopt;
  // Decoded bytes may not be valid UTF-8, so they are repaired before parsing.
  auto inner = parsed(utf8_lossy(percent_decode_bytes(target.substr(prefix.size()))));
  if (!inner || !(is_video_address(*inner, s) || is_microblog_address(*inner, s))) return std::nullopt;
  return inner->serialize();
}

bool is_allowed_clip_address(std::string_view target, const std::string& base,
                             const SideWindowSettings& s) {
  auto url = parsed(target);
  if (!url) return false;
  if (auto b = parsed(base)) {
    // Compared part by part, not as a text prefix, so a longer host that merely starts like the
    // base's does not match. Query and fragment are free to differ.
    if (url->scheme == b->scheme && url->host == b->host &&
        url->port_or_default() == b->port_or_default() &&
        (url->path == "/viewer/" || url->path == "/viewer"))
      return true;
  }
  return is_video_address(*url, s) || is_microblog_address(*url, s);
}

SideNavigation clip_navigation(std::string_view target, const std::string& base,
                               const SideWindowSettings& s) {
  // Tried first, because the check below would just refuse this scheme. A wrapped address off the
  // lists falls through and is refused.
  if (auto outside = decode_toravel_open(target, s)) return {false, *outside, std::nullopt};
  return {is_allowed_clip_address(target, base, s), std::nullopt, std::nullopt};
}

SideNavigation clip_new_window(std::string_view target, const std::string& base,
                               const SideWindowSettings& s) {
  if (is_allowed_clip_address(target, base, s)) return {false, std::nullopt, std::string(target)};
  return {};
}

SideNavigation tekkendocs_navigation(std::string_view target, const SideWindowSettings& s) {
  auto url = parsed(target);
  // Must precede the http test: a move-list page is https too and would otherwise leave for the
  // browser.
  if (url && is_move_list_page(*url, s)) return {true, std::nullopt, std::nullopt};
  if (url && is_http_or_https(*url)) return {false, std::string(target), std::nullopt};
  return {};
}

SideNavigation tekkendocs_new_window(std::string_view target, const SideWindowSettings& s) {
  auto url = parsed(target);
  if (url && is_move_list_page(*url, s)) return {false, std::nullopt, std::string(target)};
  if (url && is_http_or_https(*url)) return {false, std::string(target), std::nullopt};
  return {};
}

}  // namespace toravel
