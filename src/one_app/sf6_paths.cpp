/*
 * Maps a request URI to a file beneath one folder and builds the HTTP-style answer. The URI is cut
 * down to its path, percent-decoded, checked segment by segment and turned into an ordered list of
 * candidate files; the first one that can be read is served with a type taken from its name. When
 * the path is refused or no candidate can be read, the folder's own 404.html is tried, then a
 * plain text answer.
 */
#include "one_app/sf6_paths.h"

#include <system_error>

#include "common/file_beneath.h"
#include "common/utf8_text.h"

namespace toravel {
namespace fs = std::filesystem;

namespace {
// Returns -1 for anything that is no hex digit, which the decoder uses to leave a malformed escape
// as it stands.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Runs on decoded text. The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be
// negative, compare below 0x20 and get every non-ASCII name refused.
bool segment_refused(std::string_view seg) {
  if (seg == "..") return true;
  for (char c : seg) {
    // A decoded %00 would cut the path short in the C file calls; control bytes never name our files.
    if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}
}  // namespace

std::string sf6_uri_path(std::string_view uri) {
  std::string_view rest = uri;
  if (rest.empty() || rest.front() != '/') {
    auto scheme_end = rest.find("://");
    if (scheme_end != std::string_view::npos) {
      rest.remove_prefix(scheme_end + 3);
      // The host ends at a query or fragment mark too, so a slash inside a query is not mistaken
      // for the start of the path.
      auto slash = rest.find_first_of("/?#");
      rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
  }
  auto cut = rest.find_first_of("?#");
  if (cut != std::string_view::npos) rest = rest.substr(0, cut);
  if (rest.empty()) return "/";
  return std::string(rest);
}

// Decodes in a single pass: "%41" becomes "A", while "%2541" becomes "%41" and stays that way. A
// cut-off escape such as "%4" at the end is copied.
std::string sf6_percent_decode(std::string_view p) {
  std::string bytes;
  bytes.reserve(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '%' && i + 2 < p.size()) {
      int hi = hex_value(p[i + 1]), lo = hex_value(p[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(p[i]);
  }
  return utf8_lossy(bytes);
}

// Decoding comes before the checks, so "%2e%2e" is refused like ".." and an encoded slash splits
// segments like a plain one.
std::optional<std::vector<std::string>> sf6_candidates(std::string_view uri_path) {
  std::string text = sf6_percent_decode(uri_path);
  // Catches marks that were still encoded when the URI was cut, such as "%3F".
  auto cut = text.find_first_of("?#");
  if (cut != std::string::npos) text.resize(cut);
  // Dropping all leading slashes makes every candidate relative to the folder.
  std::size_t lead = text.find_first_not_of('/');
  text = lead == std::string::npos ? std::string() : text.substr(lead);

  std::size_t start = 0;
  for (;;) {
    std::size_t slash = text.find('/', start);
    std::string_view seg = std::string_view(text).substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment_refused(seg)) return std::nullopt;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }

  // A name without a dot may be a file, a folder or a page: "/guide" tries "guide",
  // "guide/index.html" and "guide.html", whereas "/guide/" tries only "guide/index.html" and
  // "/app.js" only "app.js".
  if (text.empty()) return std::vector<std::string>{"index.html"};
  if (text.back() == '/') return std::vector<std::string>{text + "index.html"};
  std::size_t last_slash = text.rfind('/');
  std::string_view last =
      last_slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(last_slash + 1);
  if (last.find('.') == std::string_view::npos)
    return std::vector<std::string>{text, text + "/index.html", text + ".html"};
  return std::vector<std::string>{text};
}

// Only ASCII letters are lowered, so "A.PNG" is found as "png". Without a dot the whole candidate
// is looked up, which normally ends at the octet-stream default.
std::string sf6_content_type(std::string_view candidate) {
  auto dot = candidate.rfind('.');
  std::string ext(dot == std::string_view::npos ? candidate : candidate.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  struct Row {
    const char* ext;
    const char* type;
  };
  static const Row rows[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"webm", "video/webm"},
      {"mp4", "video/mp4"},
      {"webmanifest", "application/manifest+json"},
  };
  for (const Row& r : rows)
    if (ext == r.ext) return r.type;
  return "application/octet-stream";
}

Sf6Response not_found_response() {
  return Sf6Response{404, "text/plain; charset=utf-8", "not found"};
}

Sf6Response serve_sf6_request(const std::optional<fs::path>& folder, std::string_view uri,
                              BeneathMode mode) {
  if (!folder) return not_found_response();
  auto candidates = sf6_candidates(sf6_uri_path(uri));
  if (candidates) {
    // A candidate that is no regular file inside the folder (a link out, a directory, a FIFO)
    // counts as missing.
    for (const std::string& c : *candidates) {
      auto bytes = read_file_beneath(*folder, c, mode);
      if (!bytes.ok()) continue;
      return Sf6Response{200, sf6_content_type(c), std::move(bytes.value())};
    }
  }
  // Reached for refused paths as well. The status stays 404 even though a page is delivered.
  auto page = read_file_beneath(*folder, "404.html", mode);
  if (page.ok()) return Sf6Response{404, "text/html; charset=utf-8", std::move(page.value())};
  return not_found_response();
}

}  // namespace toravel
