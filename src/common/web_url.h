#pragma once
// Web addresses: a WHATWG-style parser for absolute URLs (no base), enough for the rules that
// decide which address a window may show. Hosts of special schemes are lower-cased, default
// ports dropped, dot segments resolved and unsafe characters percent-encoded, so the
// serialised form is the normalised address. Non-ASCII domain names are refused rather than
// converted to their ASCII form.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace toravel {

struct WebUrl {
  std::string scheme;  // lower case, without ":"
  std::string username, password;
  std::optional<std::string> host;  // nullopt when the address has no authority
  std::optional<int> port;          // explicit port, nullopt when absent or the default
  std::string path;                 // "/a/b" (hierarchical) or the opaque path ("blank")
  bool opaque_path = false;         // "mailto:x", "about:blank", "toravel-open:..."
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  std::string serialize() const;
  // The explicit port, or the scheme's default (-1 when it has none).
  int port_or_default() const;
};

// The parser's error texts are those of the common URL parsers ("relative URL without a base",
// "empty host", "invalid port number", ...).
Result<WebUrl> parse_web_url(std::string_view text);

// 80 for http/ws, 443 for https/wss, 21 for ftp, -1 otherwise.
int default_port_of(std::string_view scheme);

// The host (ASCII letters compared without case) equals an entry or ends with "." and an entry:
// the registrable-domain lists of the outside sites.
bool host_in_domain_list(std::string_view host, const std::vector<std::string>& entries);

// application/x-www-form-urlencoded pairs of a query ("+" is a space, %XX decoded, invalid UTF-8
// replaced), in order.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view query);

// "%" and two hexadecimal digits become that byte; every other byte stays ("+" too). Bytes, not
// text: the caller decides how to read them.
std::string percent_decode_bytes(std::string_view text);

}  // namespace toravel
