/*
 * Checks how a requested address becomes a stored page and a reply. Each test fills a small table
 * with Brotli-compressed bodies, then looks a key up with read_page_file or sends a whole address
 * through serve_page_file and compares status, type and body. The table only borrows its data, so
 * the Table object has to outlive the lookups.
 */
#include "lib/page_files.h"

#include <brotli/encode.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace toravel {
namespace {

// A small table built the way the build step builds the real one.
struct Table {
  // Copying is barred because entries and table hold raw pointers into this object's own vectors;
  // a copy would still point at the source.
  Table(const Table&) = delete;
  explicit Table(std::initializer_list<std::pair<const std::string, std::string>> list) {
    // The map puts the keys in byte order whatever order a test lists them in, so /404.html comes
    // before /index.html.
    std::map<std::string, std::string> files(list);
    for (auto& [k, v] : files) {
      std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(v.size()) + 16);
      std::size_t n = out.size();
      EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, v.size(),
                                        reinterpret_cast<const std::uint8_t*>(v.data()), &n,
                                        out.data()));
      out.resize(n);
      keys.push_back(k);
      blobs.push_back(out);
      raw.push_back(v.size());
    }
    // Filled only after keys and blobs have stopped growing, since a reallocation would leave the
    // stored pointers dangling.
    for (std::size_t i = 0; i < keys.size(); ++i)
      entries.push_back({keys[i].c_str(), blobs[i].data(), blobs[i].size(), raw[i]});
    table = {entries.data(), entries.size()};
  }
  std::vector<std::string> keys;
  std::vector<std::vector<unsigned char>> blobs;
  std::vector<std::size_t> raw;
  std::vector<PageFileEntry> entries;
  PageFileTable table;
};

TEST(PageFiles, ServesRoutesByKey) {
  Table t({{"/index.html", "<root>"},
           {"/404.html", "<missing>"},
           {"/log/index.html", "<log>"},
           {"/about.html", "<about>"},
           {"/framedata/t8/index.json", "[1]"},
           {"/framedata/t8/README.md", "# data"},
           {"/img/Logo.PNG", "png"}});
  // Query and fragment play no part in the lookup: /log?x=1#y ends at /log/index.html, while
  // /about finds /about.html. Keys are case-sensitive but the type is not, so Logo.PNG is
  // image/png and logo.png is missing.
  struct Case {
    const char* uri;
    int status;
    const char* type;
    const char* body;
  } cases[] = {
      {"toravel://localhost/", 200, "text/html; charset=utf-8", "<root>"},
      {"toravel://localhost", 200, "text/html; charset=utf-8", "<root>"},
      {"toravel://localhost/log/", 200, "text/html; charset=utf-8", "<log>"},
      {"toravel://localhost/log", 200, "text/html; charset=utf-8", "<log>"},
      {"toravel://localhost/log?x=1#y", 200, "text/html; charset=utf-8", "<log>"},
      {"toravel://localhost/about", 200, "text/html; charset=utf-8", "<about>"},
      {"toravel://localhost/framedata/t8/index.json", 200, "application/json", "[1]"},
      {"toravel://localhost/framedata/t8/README.md", 200, "application/octet-stream", "# data"},
      {"toravel://localhost/img/Logo.PNG", 200, "image/png", "png"},
      {"toravel://localhost/img/logo.png", 404, "text/html; charset=utf-8", "<missing>"},
      {"toravel://localhost/LOG/", 404, "text/html; charset=utf-8", "<missing>"},
  };
  for (const auto& c : cases) {
    auto r = serve_page_file(t.table, c.uri);
    EXPECT_EQ(r.status, c.status) << c.uri;
    EXPECT_EQ(r.content_type, c.type) << c.uri;
    EXPECT_EQ(r.body, c.body) << c.uri;
  }
}

TEST(PageFiles, LookupIsExactAndWithout404GivesPlainText) {
  Table t({{"/index.html", "x"}});
  EXPECT_TRUE(read_page_file(t.table, "/index.html"));
  EXPECT_FALSE(read_page_file(t.table, "/Index.html"));
  EXPECT_FALSE(read_page_file(t.table, "index.html"));
  auto r = serve_page_file(t.table, "toravel://localhost/nope.js");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(r.body, "not found");
}

TEST(PageFiles, BrokenStreamIsNotServed) {
  Table t({{"/index.html", "hello hello hello"}});
  t.blobs[0][t.blobs[0].size() / 2] ^= 0x5a;
  // The flipped byte shows through the entry's pointer, but the length is the entry's own copy and
  // has to be lowered here.
  t.entries[0].size = t.blobs[0].size() - 1;
  EXPECT_FALSE(read_page_file(t.table, "/index.html"));
}

}  // namespace
}  // namespace toravel
