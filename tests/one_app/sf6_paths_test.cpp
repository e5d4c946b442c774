/*
 * Checks how a request URI becomes a served file, in the order the steps build on each other. A
 * URI is reduced to its path, the path is decoded into an ordered list of candidate files or
 * refused, and the first candidate that can be read is served with a type taken from its
 * extension. The first tests work on strings alone; the later ones use a temporary folder with a
 * secret placed just outside it, so that an escape would show in the reply. A request that finds
 * nothing gets the folder's 404 page, or a plain text if that page cannot be served either.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/permission_bits.h"
#include "one_app/sf6_paths.h"

namespace fs = std::filesystem;
using namespace toravel;
using Candidates = std::optional<std::vector<std::string>>;
using List = std::vector<std::string>;

// Drops the scheme, the host and whatever follows ? or #, and gives "/" when no path is left.
// Percent escapes must survive this step: %2F is still %2F here, because decoding belongs to the
// candidate step.
TEST(Sf6UriPath, TakesThePathWithoutQueryOrFragment) {
  struct Case {
    const char* uri;
    const char* path;
  } cases[] = {
      {"sf6://localhost/", "/"},
      {"sf6://localhost", "/"},
      {"sf6://localhost?x=1", "/"},
      {"sf6://localhost/log/?tab=2", "/log/"},
      {"sf6://localhost/a.js#frag", "/a.js"},
      {"/already/a/path?q", "/already/a/path"},
      {"http://sf6.localhost/x%2Fy.js", "/x%2Fy.js"},
  };
  for (const auto& c : cases) EXPECT_EQ(sf6_uri_path(c.uri), c.path) << c.uri;
}

// A path ending in a slash yields just its index file. A last segment with a dot is taken as a
// file name and yields itself; one without a dot yields the name, its index and the name with
// .html, in that order. A dot in an earlier segment, as in b.v2, does not count. Malformed escapes
// stay as written, and bytes that are not UTF-8 become U+FFFD. A refused path is nullopt, not an
// empty list.
TEST(Sf6Candidates, FollowTheIndexAndExtensionRules) {
  struct Case {
    const char* path;
    Candidates want;
  } cases[] = {
      {"/", List{"index.html"}},
      {"//", List{"index.html"}},
      {"/log/", List{"log/index.html"}},
      {"/log", List{"log", "log/index.html", "log.html"}},
      {"/a/b.v2/page", List{"a/b.v2/page", "a/b.v2/page/index.html", "a/b.v2/page.html"}},
      {"/_next/app.js", List{"_next/app.js"}},
      // decoding happens before splitting and before the cut at ? and #
      {"/x%2Fy.js", List{"x/y.js"}},
      {"/a%3Fb.js", List{"a", "a/index.html", "a.html"}},
      {"/a%23b.js", List{"a", "a/index.html", "a.html"}},
      {"/%zz.js", List{"%zz.js"}},
      {"/%4", List{"%4", "%4/index.html", "%4.html"}},
      {"/%E3%83%AD%E3%82%B0/", List{"\xE3\x83\xAD\xE3\x82\xB0/index.html"}},
      {"/%FF.js", List{"\xEF\xBF\xBD.js"}},
      {"/./a.js", List{"./a.js"}},
      {"/a..b/c.js", List{"a..b/c.js"}},
      // refused: dot-dot segments, backslashes, colons, control bytes
      {"/a/../b.js", std::nullopt},
      {"/..", std::nullopt},
      {"/%2E%2E/secret.txt", std::nullopt},
      {"/a\\b.js", std::nullopt},
      {"/a%5Cb.js", std::nullopt},
      {"/a%5c..%5cb.js", std::nullopt},
      {"/C:/x.js", std::nullopt},
      {"/x%00.js", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sf6_candidates(c.path), c.want) << c.path;
}

// The table is a fixed list, and anything outside it is application/octet-stream. That covers
// .htm, a name without a dot and a name that ends in one.
TEST(Sf6ContentType, ComesFromTheLowerCasedExtension) {
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"a.js", "text/javascript; charset=utf-8"},
      {"a.mjs", "text/javascript; charset=utf-8"},
      {"s.css", "text/css; charset=utf-8"},
      {"d.json", "application/json"},
      {"r.txt", "text/plain; charset=utf-8"},
      {"img/LOGO.PNG", "image/png"},
      {"a.jpg", "image/jpeg"},
      {"a.JPEG", "image/jpeg"},
      {"a.gif", "image/gif"},
      {"a.webp", "image/webp"},
      {"a.svg", "image/svg+xml"},
      {"favicon.ico", "image/x-icon"},
      {"f.woff", "font/woff"},
      {"f.woff2", "font/woff2"},
      {"v.webm", "video/webm"},
      {"v.mp4", "video/mp4"},
      {"manifest.webmanifest", "application/manifest+json"},
      {"data.htm", "application/octet-stream"},
      {"log", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(sf6_content_type(c.file), c.type) << c.file;
}

// Each test gets its own tree, named after the process and the test so that parallel runs do not
// collide. The served folder is a level below the root, which leaves room for a file that must
// never be served.
class Sf6Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("toravel-sf6-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that ended early may have left under the same name, before the tree is
    // built.
    fs::remove_all(root);
    folder = root / "out-sf6";
    fs::create_directories(folder / "log");
    fs::create_directories(folder / "x");
    fs::create_directories(folder / "img");
    fs::create_directories(folder / "dironly");
    put("index.html", "<root>");
    put("log/index.html", "<log index>");
    put("x/y.js", "xy");
    put("img/LOGO.PNG", "png-bytes");
    put("data.htm", "htm");
    put("page.html", "<page.html>");
    put("404.html", "<missing>");
    // Lands beside the served folder, not in it. Its text differs from the 404 page, so a reply
    // that leaked it would fail the body checks.
    put("../secret.txt", "secret");
  }
  void TearDown() override { fs::remove_all(root); }
  void put(const std::string& rel, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a request reads it.
    std::ofstream(folder / rel, std::ios::binary) << text;
  }
  fs::path root, folder;
};

TEST_F(Sf6Folder, ServesTheFirstReadableCandidate) {
  struct Case {
    const char* uri;
    int status;
    const char* type;
    const char* body;
  } cases[] = {
      {"sf6://localhost/", 200, "text/html; charset=utf-8", "<root>"},
      {"sf6://localhost//", 200, "text/html; charset=utf-8", "<root>"},
      {"sf6://localhost/log/", 200, "text/html; charset=utf-8", "<log index>"},
      // "log" is a folder, so its index answers; the type comes from the served candidate
      {"sf6://localhost/log", 200, "text/html; charset=utf-8", "<log index>"},
      {"sf6://localhost/page", 200, "text/html; charset=utf-8", "<page.html>"},
      {"sf6://localhost/x%2Fy.js", 200, "text/javascript; charset=utf-8", "xy"},
      {"sf6://localhost/img/LOGO.PNG?v=3", 200, "image/png", "png-bytes"},
      {"sf6://localhost/data.htm", 200, "application/octet-stream", "htm"},
      // a folder with no index falls through to the 404 page
      {"sf6://localhost/dironly", 404, "text/html; charset=utf-8", "<missing>"},
      {"sf6://localhost/nothing.js", 404, "text/html; charset=utf-8", "<missing>"},
      {"sf6://localhost/a/../secret.txt", 404, "text/html; charset=utf-8", "<missing>"},
      {"sf6://localhost/%2E%2E/secret.txt", 404, "text/html; charset=utf-8", "<missing>"},
      {"sf6://localhost/a%5Cb.js", 404, "text/html; charset=utf-8", "<missing>"},
      {"sf6://localhost/C:/x.js", 404, "text/html; charset=utf-8", "<missing>"},
  };
  for (const auto& c : cases) {
    // For /page the candidates are page, page/index.html and page.html. The first two do not
    // exist, so the third answers with status 200 and its own type. Paths refused by the candidate
    // step get the same 404 page as missing files.
    Sf6Response r = serve_sf6_request(folder, c.uri);
    EXPECT_EQ(r.status, c.status) << c.uri;
    EXPECT_EQ(r.content_type, c.type) << c.uri;
    EXPECT_EQ(r.body, c.body) << c.uri;
  }
}

// Each link is tried in both modes. They differ for a link whose target stays inside the folder,
// which the per-component mode refuses because it follows no links at all. A path that goes out
// through outdir and comes back in through out-sf6 is refused in both, even though its final
// target lies inside.
TEST_F(Sf6Folder, NeverLeavesTheFolderThroughALinkAndServesOnlyRegularFiles) {
  fs::create_symlink("../secret.txt", folder / "out.txt");
  fs::create_directory_symlink(root, folder / "outdir");
  // A relative link target is resolved from the folder that holds the link, so this one points at
  // x/y.js in the served folder.
  fs::create_symlink("x/y.js", folder / "inside.js");
  // A folder with a file-like name: it has an extension, so it is the sole candidate, and it must
  // not be opened as a file.
  fs::create_directories(folder / "dir.js");
  ASSERT_EQ(::mkfifo((folder / "pipe.js").c_str(), 0600), 0);  // a blocking open would hang here
  struct Case {
    const char* uri;
    int status_openat2, status_no_links;  // with RESOLVE_BENEATH / per-component O_NOFOLLOW
  } cases[] = {
      {"sf6://localhost/out.txt", 404, 404},
      {"sf6://localhost/outdir/secret.txt", 404, 404},
      {"sf6://localhost/outdir/out-sf6/x/y.js", 404, 404},
      {"sf6://localhost/inside.js", 200, 404},  // a link that stays inside is fine for openat2
      {"sf6://localhost/dir.js", 404, 404},
      {"sf6://localhost/pipe.js", 404, 404},
      {"sf6://localhost/x/y.js", 200, 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serve_sf6_request(folder, c.uri, BeneathMode::Auto).status, c.status_openat2) << c.uri;
    Sf6Response r = serve_sf6_request(folder, c.uri, BeneathMode::NoLinks);
    EXPECT_EQ(r.status, c.status_no_links) << c.uri;
    if (r.status == 404) EXPECT_EQ(r.body, "<missing>") << c.uri;
  }
  // The 404 page itself follows the same rule.
  fs::remove(folder / "404.html");
  // The error page is now a link out of the folder. Following it would put the secret into the
  // reply to any missing file, so both modes must fall back to the plain text.
  fs::create_symlink("../secret.txt", folder / "404.html");
  for (auto mode : {BeneathMode::Auto, BeneathMode::NoLinks}) {
    Sf6Response r = serve_sf6_request(folder, "sf6://localhost/missing.js", mode);
    EXPECT_EQ(r.body, "not found");
  }
}

TEST_F(Sf6Folder, SkipsACandidateThatCannotBeRead) {
  // Has to be in place before the request. A root process reads a file of mode 0 regardless, and
  // the first candidate would then answer with "no".
  toravel_test::ObeyPermissionBits obey;
  put("locked", "no");
  ::chmod((folder / "locked").c_str(), 0);
  // This is the third candidate for /locked. An unreadable first candidate must be passed over
  // like a missing one and not end the search.
  put("locked.html", "<fallback>");
  Sf6Response r = serve_sf6_request(folder, "sf6://localhost/locked");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<fallback>");
}

TEST_F(Sf6Folder, AnswersPlainNotFoundWithoutA404PageOrFolder) {
  fs::remove(folder / "404.html");
  // Three ways lead to the same plain reply: a missing file, a refused path and no folder at all.
  // The last must not fail merely because there is nowhere to look for an error page.
  for (const Sf6Response& r :
       {serve_sf6_request(folder, "sf6://localhost/missing.js"),
        serve_sf6_request(folder, "sf6://localhost/a/../b.js"), serve_sf6_request(std::nullopt, "sf6://localhost/")}) {
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(r.body, "not found");
    EXPECT_EQ(r.body.size(), 9u);
  }
}
