/*
 * Parses an absolute web address into its parts and writes it back as text, with helpers for
 * decoding queries and matching hosts. parse_web_url takes off the scheme, the fragment, the
 * query, the authority and the path in that order and hands the pieces to parse_host, parse_path
 * and encode. http, https, ws, wss, ftp and file count as special: their hosts get stricter rules
 * and a backslash in them reads as a slash. Since the parts are stored in their final form,
 * serialize only has to join them.
 */
#include "common/web_url.h"

#include <cstdint>

#include "common/utf8_text.h"

namespace toravel {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

enum class Set { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

// Bytes outside printable ASCII are in every set, and some sets build on others: Userinfo adds to
// Path, which adds to Query. '%' is in none of them, so escapes already in the text stay as they
// are and are not encoded twice.
bool in_set(unsigned char c, Set set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case Set::C0:
      return false;
    case Set::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case Set::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case Set::SpecialQuery:
      return in_set(c, Set::Query) || c == '\'';
    case Set::Path:
      return in_set(c, Set::Query) || c == '?' || c == '`' || c == '{' || c == '}';
    case Set::Userinfo:
      return in_set(c, Set::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
  }
  return false;
}

std::string encode(std::string_view s, Set set) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (in_set(c, set)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool forbidden_host_char(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' ||
         c == ':' || c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' ||
         c == ']' || c == '^' || c == '|';
}
// '%' is forbidden because the host has been decoded once by now: "a%2541" has become "a%41" and
// is refused.
bool forbidden_domain_char(unsigned char c) {
  return forbidden_host_char(c) || (c > 0 && c < 0x20) || c == '%' || c == 0x7F;
}

// One IPv4 part: decimal, 0x hexadecimal or 0-prefixed octal.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // The prefix picks the base: "10" is 10, "010" is 8 and "0x10" is 16. A bare "0x" leaves nothing
  // to read and counts as 0.
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    int d = hex_value(c);
    if (d < 0 || d >= radix) return std::nullopt;
    v = v * radix + d;
    // One past the largest address: parse_ipv4 turns it down in any position, and stopping here
    // keeps v from overflowing on long input.
    if (v > 0xFFFFFFFFull) return 0x100000000ull;  // too big either way
  }
  return v;
}

// Decides whether a host has to be read as IPv4. "1.2.3.4." counts, as one trailing dot is
// dropped, and so does "a.0x1f"; parse_ipv4 then refuses the latter, so it cannot pass as a name.
bool ends_in_number(std::string_view host) {
  std::string_view h = host;
  if (!h.empty() && h.back() == '.') h.remove_suffix(1);
  auto dot = h.rfind('.');
  std::string_view last = dot == std::string_view::npos ? h : h.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && is_digit(c);
  if (digits) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return err("invalid IPv4 address");
  std::vector<std::uint64_t> nums;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return err("invalid IPv4 address");
    nums.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < nums.size(); ++i)
    if (nums[i] > 255) return err("invalid IPv4 address");
  // The last part fills all the bytes the earlier ones leave: with three parts it must be below
  // 65536, with four below 256. "1.2.3" therefore becomes 1.2.0.3.
  if (nums.back() >= (1ull << (8 * (5 - nums.size())))) return err("invalid IPv4 address");
  std::uint64_t v = nums.back();
  for (std::size_t i = 0; i + 1 < nums.size(); ++i) v += nums[i] << (8 * (3 - i));
  return std::to_string((v >> 24) & 255) + "." + std::to_string((v >> 16) & 255) + "." +
         std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255);
}

Result<std::string> parse_ipv6(std::string_view inner) {
  if (inner.empty()) return err("invalid IPv6 address");
  int groups = 0, colons_run = 0;
  bool compressed = false;
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == ':') {
      ++colons_run;
      if (colons_run == 2) {
        if (compressed) return err("invalid IPv6 address");
        compressed = true;
      } else if (colons_run > 2) {
        return err("invalid IPv6 address");
      }
    } else if (hex_value(c) >= 0 || c == '.') {
      // A group begins at the first character that follows a colon or opens the text, so "fe80::1"
      // counts 2 groups.
      if (colons_run || i == 0) ++groups;
      colons_run = 0;
    } else {
      return err("invalid IPv6 address");
    }
    out += lower(c);
  }
  if (groups > 8 || (!compressed && groups < 7)) return err("invalid IPv6 address");
  return "[" + out + "]";
}

Result<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return err("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    for (unsigned char c : input)
      if (forbidden_host_char(c)) return err("invalid domain character");
    return encode(input, Set::C0);
  }
  std::string domain = percent_decode_bytes(input);
  if (!is_valid_utf8(domain)) return err("invalid international domain name");
  // Names with non-ASCII letters are refused, not converted; their ASCII form with "xn--" passes
  // like any other name.
  for (unsigned char c : domain)
    if (c >= 0x80) return err("invalid international domain name");
  for (auto& c : domain) c = lower(c);
  if (domain.empty()) return err("empty host");
  for (unsigned char c : domain)
    if (forbidden_domain_char(c)) return err("invalid domain character");
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

bool single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
// A dot may also be written as %2e in either case, so "..", ".%2E" and "%2e%2e" all count.
bool double_dot(std::string_view s) {
  if (s == "..") return true;
  if (s.size() == 4 && (s.substr(0, 3) == ".%2" || s.substr(0, 3) == "%2e" || s.substr(0, 3) == "%2E"))
    return (s == ".%2e" || s == ".%2E" || s == "%2e." || s == "%2E.");
  return s.size() == 6 && (s[0] == '%' && s[1] == '2' && lower(s[2]) == 'e') &&
         (s[3] == '%' && s[4] == '2' && lower(s[5]) == 'e');
}

std::string parse_path(std::string_view input, bool special) {
  std::vector<std::string> segs;
  std::string cur;
  bool ended_with_dot = false;
  // Closes the segment collected in cur. "/a/b/../c" pushes a and b, drops b at the "..", then
  // pushes c, which gives "/a/c"; a ".." with nothing left to drop stays at the root.
  auto flush = [&](bool last) {
    ended_with_dot = false;
    if (double_dot(cur)) {
      if (!segs.empty()) segs.pop_back();
      ended_with_dot = true;
    } else if (single_dot(cur)) {
      ended_with_dot = true;
    } else {
      segs.push_back(encode(cur, Set::Path));
    }
    // A path that ends in a dot segment names a folder and keeps its final slash: "/a/." gives
    // "/a/" and "/a/.." gives "/".
    if (last && ended_with_dot) segs.push_back("");
    cur.clear();
  };
  // The leading "/" is part of the syntax, not a segment.
  std::size_t i = 0;
  if (!input.empty() && (input[0] == '/' || (special && input[0] == '\\'))) i = 1;
  else if (input.empty()) return special ? "/" : "";
  for (; i < input.size(); ++i) {
    char c = input[i];
    if (c == '/' || (special && c == '\\')) flush(false);
    else cur += c;
  }
  flush(true);
  std::string out;
  for (const auto& s : segs) out += "/" + s;
  if (out.empty()) out = "/";
  return out;
}

}  // namespace

int default_port_of(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// The host is lowercased but the entries are not, so they have to be given in lowercase. The dot
// test lets "example.com" match "a.example.com" but not "badexample.com".
bool host_in_domain_list(std::string_view host, const std::vector<std::string>& entries) {
  std::string h(host);
  for (auto& c : h) c = lower(c);
  for (const auto& e : entries) {
    if (h == e) return true;
    if (h.size() > e.size() && h.compare(h.size() - e.size(), e.size(), e) == 0 &&
        h[h.size() - e.size() - 1] == '.')
      return true;
  }
  return false;
}

// Gives -1 when no port is set and default_port_of does not know the scheme.
int WebUrl::port_or_default() const { return port ? *port : default_port_of(scheme); }

// A '%' without two hex digits after it stays as it is, so "%4" and "%zz" come out unchanged. The
// result is raw bytes and need not be valid UTF-8.
std::string percent_decode_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> form_decode(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (start <= query.size()) {
    auto amp = query.find('&', start);
    std::string_view piece =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    // Empty pieces are skipped: "a=1&&b" gives a with "1" and b with an empty value.
    if (!piece.empty()) {
      auto eq = piece.find('=');
      std::string name(piece.substr(0, eq));
      std::string value(eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1));
      // Plus signs turn into spaces before the decoding, so an escaped "%2B" still ends up as a
      // plus.
      for (auto& c : name) if (c == '+') c = ' ';
      for (auto& c : value) if (c == '+') c = ' ';
      out.emplace_back(utf8_lossy(percent_decode_bytes(name)), utf8_lossy(percent_decode_bytes(value)));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

Result<WebUrl> parse_web_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  input.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  if (input.size() > 0xFFFFFFFFull) return err("URLs more than 4 GB are not supported");

  WebUrl url;
  std::size_t i = 0;
  if (input.empty() || !is_alpha(input[0])) return err("relative URL without a base");
  while (i < input.size() && (is_alpha(input[i]) || is_digit(input[i]) || input[i] == '+' ||
                              input[i] == '-' || input[i] == '.'))
    ++i;
  if (i >= input.size() || input[i] != ':') return err("relative URL without a base");
  for (std::size_t k = 0; k < i; ++k) url.scheme += lower(input[k]);
  std::string_view rest = std::string_view(input).substr(i + 1);
  const bool special = is_special(url.scheme);

  // The fragment and the query come off first: they end nothing else.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = encode(rest.substr(hash + 1), Set::Fragment);
    rest = rest.substr(0, hash);
  }
  std::optional<std::string_view> raw_query;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    raw_query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };

  bool has_authority = false;
  // These schemes take any number of slashes before the host, even none, so "https:example.com"
  // has the host "example.com". Other schemes and file need exactly two to start an authority.
  if (special && url.scheme != "file") {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    has_authority = true;
  } else if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
    rest.remove_prefix(2);
    has_authority = true;
  }

  if (has_authority) {
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    std::string_view authority = rest.substr(0, end);
    rest = rest.substr(end);
    // The last '@' ends the user info and the first colon in it splits name from password; further
    // ones are encoded, so "a@b@host" has the username "a%40b".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view info = authority.substr(0, at);
      authority = authority.substr(at + 1);
      auto colon = info.find(':');
      url.username = encode(info.substr(0, colon), Set::Userinfo);
      if (colon != std::string_view::npos) url.password = encode(info.substr(colon + 1), Set::Userinfo);
      if (authority.empty() && special) return err("empty host");
    }
    std::string_view host_part = authority, port_part;
    bool has_port = false;
    // The port's colon is the last one outside brackets.
    std::size_t bracket_end = authority.rfind(']');
    auto colon = authority.rfind(':');
    // In "[::1]" the last colon lies inside the brackets and starts no port; in "[::1]:8080" it
    // does.
    if (colon != std::string_view::npos && (bracket_end == std::string_view::npos || colon > bracket_end)) {
      host_part = authority.substr(0, colon);
      port_part = authority.substr(colon + 1);
      has_port = true;
    }
    if (host_part.empty()) {
      if (special && url.scheme != "file") return err("empty host");
      if (has_port && !port_part.empty()) return err("empty host");
      url.host = "";
    } else {
      auto h = parse_host(host_part, special);
      if (!h) return err(h.error());
      url.host = std::move(*h);
    }
    if (has_port && !port_part.empty()) {
      long v = 0;
      for (char c : port_part) {
        if (!is_digit(c)) return err("invalid port number");
        v = v * 10 + (c - '0');
        // Checked at every digit, so v cannot overflow however long the port text is.
        if (v > 65535) return err("invalid port number");
      }
      // A port equal to the scheme's default stays unset, so ":443" on https drops out of the
      // serialized form.
      if (static_cast<int>(v) != default_port_of(url.scheme)) url.port = static_cast<int>(v);
    }
    url.path = parse_path(rest, special);
    if (!special && rest.empty()) url.path.clear();
  } else if (special || (!rest.empty() && rest.front() == '/')) {
    url.path = parse_path(rest, special);
  } else {
    // An address like "mailto:a@b" has no segments, so dots and slashes in the rest are left
    // alone.
    url.opaque_path = true;
    url.path = encode(rest, Set::C0);
  }
  if (raw_query) url.query = encode(*raw_query, special ? Set::SpecialQuery : Set::Query);
  return url;
}

std::string WebUrl::serialize() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Without a host, a path that starts with "//" would be read back as an authority; the "/." in
    // front prevents that and vanishes again in parse_path.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace toravel
