/*
 * Answers page requests from the compiled-in table. A URI is decoded to a path, the path gives up
 * to three candidate keys, and the first one that is found and unpacks correctly is sent with
 * status 200. Nothing is kept between requests, so a file is decompressed again whenever it is
 * asked for.
 */
#include "lib/page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

#include "one_app/sf6_paths.h"

namespace toravel {

const PageFileEntry* find_page_file(const PageFileTable& table, std::string_view key) {
  auto end = table.entries + table.count;
  auto it = std::lower_bound(table.entries, end, key, [](const PageFileEntry& e, std::string_view k) {
    return std::string_view(e.key) < k;
  });
  // lower_bound stops at the first key not less than the one asked for, so a missing key lands on
  // its successor or on the end.
  if (it == end || std::string_view(it->key) != key) return nullptr;
  return it;
}

std::optional<std::string> read_page_file(const PageFileTable& table, std::string_view key) {
  const PageFileEntry* e = find_page_file(table, key);
  if (!e) return std::nullopt;
  std::string out(e->raw_size, '\0');
  std::size_t out_size = out.size();
  auto rc = BrotliDecoderDecompress(e->size, e->data, &out_size,
                                    reinterpret_cast<std::uint8_t*>(out.data()));
  // out_size goes in as the buffer's capacity and comes back as the bytes written, so a stream
  // that unpacks to less than raw_size is refused too.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != e->raw_size) return std::nullopt;
  return out;
}

SchemeResponse serve_page_file(const PageFileTable& table, const std::string& uri) {
  std::string path = sf6_percent_decode(sf6_uri_path(uri));
  if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  std::vector<std::string> candidates;
  if (path.back() == '/') {
    candidates.push_back(path + "index.html");
  } else {
    candidates.push_back(path);
    auto last = path.substr(path.rfind('/') + 1);
    // "/framedata/t8" tries itself, then "/framedata/t8/index.html", then "/framedata/t8.html".
    // "/a.js" has a dot in its last segment and tries only itself.
    if (last.find('.') == std::string::npos) {
      candidates.push_back(path + "/index.html");
      candidates.push_back(path + ".html");
    }
  }
  for (const auto& key : candidates)
    if (auto body = read_page_file(table, key))
      return {200, sf6_content_type(key), std::move(*body)};
  if (auto body = read_page_file(table, "/404.html"))
    return {404, "text/html; charset=utf-8", std::move(*body)};
  return {404, "text/plain; charset=utf-8", "not found"};
}

}  // namespace toravel
