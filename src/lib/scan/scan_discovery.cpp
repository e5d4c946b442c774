/*
 * Finds the windows and monitors that a scan captures. The finders list the windows and walk them
 * topmost first, taking the first one that matches and is known not to be minimised; game windows
 * match by normalised title or app name, a chosen window by its exact title. resolve_scan_target
 * picks between the two ways from the title in ScannerState. Failed queries end as "not found" or
 * a skipped entry, so callers get no error text from here.
 */
#include "lib/scan/scan_discovery.h"

#include "common/utf8_text.h"

namespace toravel {

namespace {

// White space plus the signs ©, ® and ™, which may or may not appear in a game's window title.
bool is_dropped_code_point(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
    case 0xA9: case 0xAE: case 0x2122:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Length of the UTF-8 sequence at i and its code point; invalid bytes stand for themselves.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& out) {
  // i must be below s.size(). Later bytes are bounds-checked by cont, so a sequence cut off at the
  // end of the text falls through to the single-byte case.
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  auto low = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    out = ((b0 & 0x1F) << 6) | low(1);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    // The bytes E3 80 80 give 0x3000, the full-width space, which normalise_window_name then
    // drops.
    out = ((b0 & 0x0F) << 12) | (low(1) << 6) | low(2);
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    out = ((b0 & 0x07) << 18) | (low(1) << 12) | (low(2) << 6) | low(3);
    return 4;
  }
  out = b0 < 0x80 ? b0 : 0xFFFFFFFF;  // an invalid byte is never white space
  return 1;
}

// The first window of the list, topmost first, that pred (given the list's facts and the
// window's index) takes and that is not minimised.
template <class Pred>
std::optional<WindowHandle> first_unminimised(WindowCapture& cap,
                                              const std::vector<WindowHandle>& windows,
                                              Pred&& pred) {
  // The facts are addressed by position in `windows`, so the list must not be reordered between
  // here and the return.
  const std::unique_ptr<WindowFacts> facts = cap.window_facts(windows);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (!pred(*facts, i)) continue;
    auto minimised = facts->minimised(i);
    // A window whose minimised state cannot be read is passed over, and the search goes on with
    // the next match.
    if (minimised.ok() && !minimised.value()) return windows[i];
  }
  return std::nullopt;
}

}  // namespace

nlohmann::ordered_json window_entry_json(const WindowEntry& e) {
  return nlohmann::ordered_json{{"title", e.title}, {"app", e.app}, {"w", e.w}, {"h", e.h}};
}

// Lower-cases ASCII letters and copies other characters byte for byte, so "TEKKEN™ 8" and "Tekken
// 8" both become "tekken8".
std::string normalise_window_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    std::size_t n = decode_at(text, i, c);
    if (!is_dropped_code_point(c)) {
      if (n == 1 && c >= 'A' && c <= 'Z')
        out += static_cast<char>(c - 'A' + 'a');
      else
        out.append(text.substr(i, n));
    }
    // Advances by the decoded length even for dropped characters; decode_at returns at least 1, so
    // the loop ends on invalid UTF-8 too.
    i += n;
  }
  return out;
}

bool is_tekken_window(std::string_view title, std::string_view app) {
  const std::string nt = normalise_window_name(title);
  const std::string na = normalise_window_name(app);
  // "polaris" may stand anywhere in the app name, but "tekken8" must be the whole name. A browser
  // tab titled "TEKKEN 8 guide" normalises to "tekken8guide" and is not taken by its title.
  return na.find("polaris") != std::string::npos || nt == "tekken8" || na == "tekken8";
}

bool is_sf6_window(std::string_view title, std::string_view app) {
  return normalise_window_name(title) == "streetfighter6" ||
         normalise_window_name(app) == "streetfighter6";
}

namespace {
template <class Pred>
std::optional<WindowHandle> match_by_names(WindowCapture& cap, const std::vector<WindowHandle>& windows,
                                           Pred&& pred) {
  return first_unminimised(cap, windows, [&](WindowFacts& facts, std::size_t i) {
    // An unreadable name becomes empty and matches nothing, while the other name can still
    // identify the window.
    const std::string title = facts.title(i).value_or(std::string());
    const std::string app = facts.app_name(i).value_or(std::string());
    return pred(title, app);
  });
}
}  // namespace

std::optional<WindowHandle> match_tekken_window(WindowCapture& cap,
                                                const std::vector<WindowHandle>& windows) {
  return match_by_names(cap, windows, is_tekken_window);
}

std::optional<WindowHandle> match_sf6_window(WindowCapture& cap,
                                             const std::vector<WindowHandle>& windows) {
  return match_by_names(cap, windows, is_sf6_window);
}

std::optional<WindowHandle> find_window_by_title(WindowCapture& cap,
                                                 const std::vector<WindowHandle>& windows,
                                                 std::string_view title) {
  return first_unminimised(cap, windows, [&](WindowFacts& facts, std::size_t i) {
    auto t = facts.title(i);
    // Compared byte for byte, without normalising. Of several windows with the same title, the
    // topmost unminimised one is taken.
    return t.ok() && t.value() == title;
  });
}

std::optional<WindowHandle> find_tekken_window(WindowCapture& cap) {
  auto list = cap.list_windows();
  // A failed listing looks the same to the caller as no game window.
  if (!list.ok()) return std::nullopt;
  return match_tekken_window(cap, list.value());
}

std::optional<WindowHandle> find_sf6_window(WindowCapture& cap) {
  auto list = cap.list_windows();
  if (!list.ok()) return std::nullopt;
  return match_sf6_window(cap, list.value());
}

std::optional<WindowHandle> locate_window_by_title(WindowCapture& cap, std::string_view title) {
  auto list = cap.list_windows();
  if (!list.ok()) return std::nullopt;
  return find_window_by_title(cap, list.value(), title);
}

std::optional<CaptureTarget> resolve_scan_target(WindowCapture& cap, ScannerState& state) {
  const std::optional<std::string> title = state.scan_window_title.get();
  if (title) {
    auto w = locate_window_by_title(cap, *title);
    // A chosen window that is gone does not lead to a search for TEKKEN 8; there is simply no
    // target. The kind set here later decides whether a failed capture may fall back to the
    // monitor.
    if (!w) return std::nullopt;
    return CaptureTarget{CaptureTargetKind::ChosenWindow, *w};
  }
  auto w = find_tekken_window(cap);
  if (!w) return std::nullopt;
  return CaptureTarget{CaptureTargetKind::TekkenWindow, *w};
}

std::optional<MonitorHandle> find_monitor_at(WindowCapture& cap,
                                             const std::vector<MonitorHandle>& monitors,
                                             std::int64_t x, std::int64_t y) {
  for (MonitorHandle m : monitors) {
    auto r = cap.monitor_bounds(m);
    if (!r.ok()) continue;
    const ScreenRect& b = r.value();
    // Right and bottom edges are exclusive, so with two monitors 1920 wide side by side, x = 1920
    // belongs to the second alone.
    if (b.left <= x && x < b.left + b.width && b.top <= y && y < b.top + b.height) return m;
  }
  return std::nullopt;
}

std::optional<WindowEntry> describe_window(WindowCapture& cap, WindowHandle w) {
  auto title = cap.window_title(w);
  if (!title.ok()) return std::nullopt;
  // Trimming serves the blank check alone; the title is stored as it is, so it can still be found
  // by exact comparison.
  if (trim_unicode_space(title.value()).empty()) return std::nullopt;
  auto minimised = cap.window_minimised(w);
  // Unlike in first_unminimised, a window whose state cannot be read is kept.
  if (minimised.ok() && minimised.value()) return std::nullopt;
  WindowEntry e;
  e.title = title.value();
  e.app = cap.window_app_name(w).value_or(std::string());
  auto bounds = cap.window_bounds(w);
  // Without bounds the entry is still returned, with w and h left at their defaults.
  if (bounds.ok()) {
    e.w = bounds.value().width;
    e.h = bounds.value().height;
  }
  return e;
}

}  // namespace toravel
