#pragma once
// The TEKKEN 8 page files compiled into the executable: one Brotli stream per file, looked up
// by the exact, case-sensitive key ("/index.html", "/framedata/t8/index.json").
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/webview.h"

namespace toravel {

struct PageFileEntry {
  const char* key;
  const unsigned char* data;  // Brotli-compressed
  std::size_t size;           // compressed length
  std::size_t raw_size;       // length once decompressed
};

struct PageFileTable {
  const PageFileEntry* entries = nullptr;  // sorted by key (byte order)
  std::size_t count = 0;
};

const PageFileEntry* find_page_file(const PageFileTable& table, std::string_view key);
// The exported file byte for byte, or nullopt (unknown key, broken stream).
std::optional<std::string> read_page_file(const PageFileTable& table, std::string_view key);
// The window main's page server: the root is /index.html, a route folder its index.html.
SchemeResponse serve_page_file(const PageFileTable& table, const std::string& uri);

}  // namespace toravel
