/*
 * Exercises the update path from manifest text to a swapped program tree, using real minisign
 * signatures and tar archives made on the spot and no network. The install tests start from a
 * small tree marked A in a temporary folder, build and sign a package, and pass it to an Updater
 * whose fetch step copies the package from disk. They then read the tree back: B contents after a
 * success, the A contents after a refusal. The minisign and tar programs must be on the machine.
 * Refusals are matched on a piece of the error text, so rewording a message in the updater can
 * break a test here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/json_text.h"
#include "updater/minisign.h"
#include "updater/package.h"
#include "updater/updater.h"

namespace fs = std::filesystem;
using namespace toravel::update;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison, not as an exception.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces an existing file. The stream is a temporary that closes at the end of the statement, so
// the bytes are on disk before the next line reads them. A new file gets no execute bit, which is
// why callers chmod the programs they write.
void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Returns the shell's wait status, which is 0 only when the command ran and exited with 0. Paths
// are joined in without quotes, so names used here must hold no spaces or shell characters.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// A temporary folder with a minisign key pair made by Debian's minisign, and helpers to build
// packages the way a release is built: a gzip ustar archive of a tree, signed.
class UpdaterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/toravel-updater-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // -W makes a secret key without a password; otherwise minisign would wait for one here and
    // again at each signing.
    ASSERT_EQ(run("minisign -G -W -f -p " + (dir / "key.pub").string() + " -s " + (dir / "key.sec").string()), 0);
    pub = slurp(dir / "key.pub");
    // The tree gets a parent folder to itself, so anything an update leaves beside it can be found
    // by listing that parent.
    install = dir / "apps" / "toravel";
    spit(install / "bin" / "toravel", "#!/bin/sh\necho A\n");
    ::chmod((install / "bin" / "toravel").c_str(), 0755);
    // This page is part of what makes the folder count as the program's own tree; tree_of_its_own
    // refuses the tree once out-sf6 is gone.
    spit(install / "lib" / "toravel" / "out-sf6" / "index.html", "A pages");
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path make_package(const std::string& name, const std::string& version_text) {
    fs::path tree = dir / ("tree-" + name);
    spit(tree / "bin" / "toravel", "#!/bin/sh\necho " + version_text + "\n");
    ::chmod((tree / "bin" / "toravel").c_str(), 0755);
    spit(tree / "lib" / "toravel" / "out-sf6" / "index.html", version_text + " pages");
    // The installed tree starts without an ocr folder, so finding one there later proves that
    // package contents arrived.
    spit(tree / "lib" / "toravel" / "ocr" / "README", "models");
    spit(tree / "share" / "applications" / "com.toravel.app.desktop", "[Desktop Entry]\n");
    fs::path pkg = dir / (name + ".tar.gz");
    // Archiving "." from inside the tree gives members relative to the root, with no tree-name
    // folder above bin, lib and share.
    EXPECT_EQ(run("tar --format=ustar -czf " + pkg.string() + " -C " + tree.string() + " ."), 0);
    return pkg;
  }
  // Signs the way a release is signed: prehashed, the version and platform in the trusted comment.
  std::string sign(const fs::path& file, const std::string& trusted = "version:6.3.0\tplatform:linux-x86_64",
                   const std::string& flags = "") {
    // minisign writes the signature next to the file and replaces an earlier one, so callers that
    // sign a package twice keep the returned text. The single quotes keep the tab in the trusted
    // comment as one argument.
    EXPECT_EQ(run("minisign -S " + flags + " -s " + (dir / "key.sec").string() + " -m " + file.string() + " -t '" +
                  trusted + "'"),
              0);
    return slurp(file.string() + ".minisig");
  }
  Updater updater_from(const fs::path& package, int* fetches = nullptr) {
    UpdaterSettings s{"https://updates.example/latest.json", pub, "", "6.2.0", install, "bin/toravel"};
    // Stands in for the download. The package path is captured by value because the function
    // outlives this call; the fetches counter is only pointed to, so it must live as long as the
    // updater.
    return Updater(s, [package, fetches](const std::string&, const fs::path& target, const DownloadListener& l, DiskBudget& budget) {
      if (fetches) ++*fetches;
      std::string bytes = slurp(package);
      l(DownloadEvent{DownloadEvent::Started, std::nullopt, 0});
      // The budget is charged before anything is written, so a limit below the package size fails
      // here and leaves no target file.
      if (!budget.take(bytes.size())) return toravel::Status(toravel::err("cannot save the download: No space left on device"));
      spit(target, bytes);
      l(DownloadEvent{DownloadEvent::Progress, std::nullopt, bytes.size()});
      return toravel::Status();
    });
  }
  // Offers 6.3.0 over the running 6.2.0. Only the signature varies, so a test that needs another
  // version changes the returned offer.
  UpdateOffer offer(const std::string& signature) { return {"6.3.0", "6.2.0", "https://updates.example/p.tar.gz", signature, ""}; }
  void expect_install_untouched() {
    EXPECT_EQ(slurp(install / "bin" / "toravel"), "#!/bin/sh\necho A\n");
    EXPECT_EQ(slurp(install / "lib" / "toravel" / "out-sf6" / "index.html"), "A pages");
    EXPECT_FALSE(fs::exists(install / "lib" / "toravel" / "ocr"));
    // An unpacked or set-aside tree would sit in this folder as a second entry if the updater
    // failed to clear it away.
    for (const auto& e : fs::directory_iterator(install.parent_path()))
      EXPECT_EQ(e.path().filename(), "toravel") << "left behind: " << e.path();
  }

  fs::path dir, install;
  std::string pub;
};

}  // namespace

// The numbers are compared as numbers: 6.10.0 is newer than 6.9.0, though as text it sorts before
// it. A malformed version on either side gives false, so it can never count as an update.
TEST(UpdaterVersions, ComparesThreeNumberVersionsOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"6.10.0", "6.9.0", true}, {"6.2.1", "6.2.0", true},  {"7.0.0", "6.99.99", true},
      {"6.2.0", "6.2.0", false}, {"6.1.9", "6.2.0", false}, {"6.3", "6.2.0", false},
      {"6.3.0", "6.2", false},   {"6.3.0-beta", "6.2.0", false}, {"", "6.2.0", false},
      {"6..0", "6.2.0", false},  {"6.3.0.1", "6.2.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(version_newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(UpdaterManifest, ReadsThisMachinesPackageAndRefusesWhatItCannotTrust) {
  auto ok = parse_manifest(
      R"({"version":"v6.3.0","notes":"n","platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"sig"}}})",
      "6.2.0");
  ASSERT_TRUE(ok) << ok.error();
  // The manifest says v6.3.0; the leading v is dropped, so later comparisons see three plain
  // numbers.
  EXPECT_EQ(ok->version, "6.3.0");
  EXPECT_EQ(ok->url, "https://h/p.tar.gz");
  // In order: text that is not JSON, a version of two numbers, no entry for linux-x86_64, a plain
  // http address, and an empty signature.
  const char* bad[] = {
      "not json",
      R"({"version":"6.3","platforms":{"linux-x86_64":{"url":"https://h/p","signature":"s"}}})",
      R"({"version":"6.3.0","platforms":{"windows-x86_64":{"url":"https://h/p","signature":"s"}}})",
      R"({"version":"6.3.0","platforms":{"linux-x86_64":{"url":"http://h/p","signature":"s"}}})",
      R"({"version":"6.3.0","platforms":{"linux-x86_64":{"url":"https://h/p","signature":""}}})",
  };
  for (const char* doc : bad) EXPECT_FALSE(parse_manifest(doc, "6.2.0")) << doc;
}

TEST(UpdaterManifest, ForwardsOnlyTheTwoKnownHeadersWithTheValueOne) {
  // x-toravel-recheck is dropped for its value, since only "1" passes, and Host for its name.
  auto out = allowed_check_headers({{"x-toravel-dev", "1"}, {"x-toravel-recheck", "yes"}, {"Host", "evil"}});
  EXPECT_EQ(out, (std::map<std::string, std::string>{{"x-toravel-dev", "1"}}));
}

TEST(UpdaterChecks, AnEmptyEndpointMeansNoCheckAtAll) {
  Updater u(UpdaterSettings{"", "", "", "6.2.0", "/nonexistent", "toravel"});
  auto r = u.check({});
  // The result has two levels: a failed check is an error, while a success holding nothing means
  // there is no update to offer.
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_value());
}

TEST_F(UpdaterFixture, VerifiesAMinisignSignatureAndRejectsTamperingAndOtherKeys) {
  fs::path file = dir / "data.bin";
  spit(file, "package bytes");
  std::string sig_text = sign(file);
  auto key = parse_public_key(pub);
  ASSERT_TRUE(key) << key.error();
  auto sig = parse_signature(sig_text);
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_TRUE(verify_file(*key, *sig, file));

  // the base64 forms the build setting and manifests carry read the same
  std::string b64 = "dW50cnVzdGVkIGNvbW1lbnQ6";  // "untrusted comment:"
  EXPECT_TRUE(base64_decode(b64));

  // One added byte is enough to break the signature over the file.
  spit(file, "package bytes!");
  EXPECT_FALSE(verify_file(*key, *sig, file));
  // The original bytes go back, so the next refusal can only come from the edited comment.
  spit(file, "package bytes");

  // minisign signs the trusted comment too, with a second signature, so changing the comment alone
  // must fail even though the file still matches.
  auto forged = *sig;
  forged.trusted_comment += " edited";
  EXPECT_FALSE(verify_file(*key, forged, file));

  ASSERT_EQ(run("minisign -G -W -f -p " + (dir / "other.pub").string() + " -s " + (dir / "other.sec").string()), 0);
  auto other = parse_public_key(slurp(dir / "other.pub"));
  ASSERT_TRUE(other);
  EXPECT_FALSE(verify_file(*other, *sig, file));
}

TEST_F(UpdaterFixture, InstallsASignedPackageBySwappingTheWholeTree) {
  fs::path pkg = make_package("b", "B");
  auto u = updater_from(pkg);
  std::vector<DownloadEvent::Kind> events;
  auto s = u.download_and_install(offer(sign(pkg)), [&](const DownloadEvent& e) { events.push_back(e.kind); });
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(slurp(install / "bin" / "toravel"), "#!/bin/sh\necho B\n");
  EXPECT_EQ(slurp(install / "lib" / "toravel" / "out-sf6" / "index.html"), "B pages");
  EXPECT_TRUE(fs::exists(install / "lib" / "toravel" / "ocr" / "README"));
  EXPECT_TRUE(fs::exists(install / "share" / "applications" / "com.toravel.app.desktop"));
  // The mode bits set before archiving have to survive unpacking, or the new program could not be
  // started.
  EXPECT_EQ(::access((install / "bin" / "toravel").c_str(), X_OK), 0);
  ASSERT_TRUE(u.installed_executable());
  // The expected path is resolved first, because the temporary folder may itself be reached
  // through a symbolic link.
  EXPECT_EQ(*u.installed_executable(), fs::weakly_canonical(install) / "bin" / "toravel");
  // One entry means that neither the old tree nor a work folder remains beside the new one.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(install.parent_path()), fs::directory_iterator()).size(), 1u);
  EXPECT_EQ(events.front(), DownloadEvent::Started);
}

TEST_F(UpdaterFixture, EveryFailureLeavesTheInstalledTreeUntouched) {
  fs::path good = make_package("good", "B");
  std::string good_sig = sign(good);

  // a truncated download: the first half of a signed package
  fs::path cut = dir / "cut.tar.gz";
  std::string bytes = slurp(good);
  spit(cut, bytes.substr(0, bytes.size() / 2));

  // a package whose signature belongs to other bytes
  fs::path other = make_package("other", "C");

  // a signed package that tries to write outside its tree
  fs::path evil_tree = dir / "evil";
  spit(evil_tree / "x" / "bin" / "toravel", "#!/bin/sh\n");
  fs::path evil = dir / "evil.tar.gz";
  // The transform renames the leading x to "..", so x/bin/toravel is stored as ../bin/toravel. The
  // archive is properly signed, which leaves the path check as the one to refuse it.
  ASSERT_EQ(run("tar --format=ustar -czf " + evil.string() + " -C " + evil_tree.string() + " --transform=s,^x,..,S x"), 0);
  std::string evil_sig = sign(evil);

  // a signed package without the executable
  fs::path empty_tree = dir / "noexe";
  spit(empty_tree / "lib" / "toravel" / "out-sf6" / "index.html", "no exe");

  // a signed package that would put more than this program in the tree
  fs::path wide_tree = dir / "wide";
  spit(wide_tree / "bin" / "toravel", "#!/bin/sh\n");
  ::chmod((wide_tree / "bin" / "toravel").c_str(), 0755);
  // bin/sh is the one file too many; without it this tree would pass as the program's own.
  spit(wide_tree / "bin" / "sh", "#!/bin/sh\n");
  spit(wide_tree / "lib" / "toravel" / "out-sf6" / "index.html", "wide");
  fs::path wide = dir / "wide.tar.gz";
  ASSERT_EQ(run("tar --format=ustar -czf " + wide.string() + " -C " + wide_tree.string() + " ."), 0);
  std::string wide_sig = sign(wide);
  fs::path noexe = dir / "noexe.tar.gz";
  ASSERT_EQ(run("tar --format=ustar -czf " + noexe.string() + " -C " + empty_tree.string() + " ."), 0);
  std::string noexe_sig = sign(noexe);

  // disk is the byte budget given to the update, with no value for no limit. version is what the
  // offer claims, not what the package is signed as.
  struct Case {
    const char* what;
    fs::path package;
    std::string signature;
    std::optional<std::uint64_t> disk;
    const char* reason;
    std::string version = "6.3.0";
  } cases[] = {
      {"bad signature", other, good_sig, std::nullopt, "signature does not match"},
      {"truncated download", cut, good_sig, std::nullopt, "signature does not match"},
      {"full disk while downloading", good, good_sig, 100, "No space left"},
      {"full disk while unpacking", good, good_sig, bytes.size() + 20, "No space left"},
      {"path outside the tree", evil, evil_sig, std::nullopt, "unsafe path"},
      {"no executable", noexe, noexe_sig, std::nullopt, "no executable"},
      {"more than this program", wide, wide_sig, std::nullopt, "not an installed tree of this program"},
      {"older version", good, good_sig, std::nullopt, "not newer", "6.1.0"},
  };
  // Each case gets a fresh updater but shares one installed tree, so damage done by one case would
  // also show in those after it.
  for (const auto& c : cases) {
    auto u = updater_from(c.package);
    UpdateOffer o = offer(c.signature);
    o.version = c.version;
    // One budget covers the download and the unpacking. With bytes.size() + 20, the fetch uses
    // bytes.size() and leaves 20, while the files in the package hold 17 + 7 + 6 + 16 = 46 bytes,
    // so the room runs out during unpacking.
    auto s = u.download_and_install(o, [](const DownloadEvent&) {}, DiskBudget{c.disk});
    ASSERT_FALSE(s) << c.what;
    EXPECT_NE(s.error().find(c.reason), std::string::npos) << c.what << ": " << s.error();
    EXPECT_FALSE(u.installed_executable()) << c.what;
    expect_install_untouched();
    EXPECT_FALSE(fs::exists(dir / "evil-escape")) << c.what;
  }
}

// The manifest is unsigned: whoever answers for it could offer any older build we ever signed
// under a newer version number. The signed trusted comment decides, before anything is fetched.
TEST_F(UpdaterFixture, RefusesAnOfferItsSignatureDoesNotVouchFor) {
  fs::path pkg = make_package("b", "B");
  // Builds a manifest around a given signature, so the same signature can be tried through a check
  // as well as through an install.
  auto manifest = [](const std::string& version, const std::string& signature) {
    toravel::Json doc = {{"version", version},
                         {"platforms", {{"linux-x86_64", {{"url", "https://h/p.tar.gz"}, {"signature", signature}}}}}};
    return doc.dump();
  };
  // The package bytes are the same in each case; only the signed comment or the signature format
  // differs. The offer says 6.3.0 throughout, so a comment naming 6.1.0 or 6.2.0 contradicts it.
  struct Case {
    const char* what;
    std::string trusted;
    const char* reason;
    std::string flags = "";
  } cases[] = {
      {"an older release offered as newer", "version:6.1.0\tplatform:linux-x86_64", "signed as version 6.1.0"},
      {"the running release offered as newer", "version:6.2.0\tplatform:linux-x86_64", "signed as version 6.2.0"},
      {"another platform's package", "version:6.3.0\tplatform:windows-x86_64", "another platform"},
      {"minisign's own comment, no version", "timestamp:1765850000\tfile:p.tar.gz", "one version and one platform"},
      {"two versions", "version:6.3.0 version:6.1.0 platform:linux-x86_64", "one version and one platform"},
      {"a legacy signature, the whole file as message", "version:6.3.0\tplatform:linux-x86_64", "not prehashed", "-l"},
  };
  for (const auto& c : cases) {
    std::string sig = sign(pkg, c.trusted, c.flags);
    int fetches = 0;
    auto u = updater_from(pkg, &fetches);
    auto s = u.download_and_install(offer(sig), [](const DownloadEvent&) {});
    ASSERT_FALSE(s) << c.what;
    EXPECT_NE(s.error().find(c.reason), std::string::npos) << c.what << ": " << s.error();
    // Zero fetches shows the order: the signature's comment and format are judged from the offer
    // alone, before the package is requested.
    EXPECT_EQ(fetches, 0) << c.what << ": downloaded before the offer was checked";
    expect_install_untouched();
    // A check refuses the same manifest instead of offering it.
    auto checked = offer_from_manifest(manifest("6.3.0", sig), "6.2.0", pub);
    ASSERT_FALSE(checked) << c.what;
    EXPECT_NE(checked.error().find(c.reason), std::string::npos) << c.what << ": " << checked.error();
  }

  // A forged comment: a genuine signature whose trusted comment was edited to the offer's version.
  std::string older = sign(pkg, "version:6.1.0\tplatform:linux-x86_64");
  auto at = older.find("version:6.1.0");
  ASSERT_NE(at, std::string::npos);
  std::string forged = older;
  // "version:6.1.0" is 13 characters long. The signature over the package bytes remains valid
  // after the edit, so only the signature over the comment can reveal it.
  forged.replace(at, 13, "version:6.3.0");
  auto s = updater_from(pkg).download_and_install(offer(forged), [](const DownloadEvent&) {});
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("trusted comment does not match"), std::string::npos) << s.error();
  expect_install_untouched();

  // What a release signs is offered, and a manifest that offers nothing newer offers nothing.
  std::string good = sign(pkg);
  auto offered = offer_from_manifest(manifest("6.3.0", good), "6.2.0", pub);
  ASSERT_TRUE(offered) << offered.error();
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "6.3.0");
  // The signature here names 6.3.0 while the manifest says 6.2.0, yet the answer is an empty
  // success: a version that is not newer ends the check before that mismatch can become an error.
  auto same = offer_from_manifest(manifest("6.2.0", good), "6.2.0", pub);
  ASSERT_TRUE(same) << same.error();
  EXPECT_FALSE(same->has_value());
  auto u = updater_from(pkg);
  // The first star opens the result and the second the optional inside it, so what gets installed
  // is exactly the offer the check produced.
  ASSERT_TRUE(u.download_and_install(**offered, [](const DownloadEvent&) {}));
  EXPECT_EQ(slurp(install / "bin" / "toravel"), "#!/bin/sh\necho B\n");
}

// The pair is the tree's root and the executable's path within it. A parent folder named bin
// belongs to the layout, so the root is one level higher; with any other parent, as in the build
// tree, that folder is the root itself.
TEST(UpdaterTree, FindsTheInstalledTreeFromTheExecutable) {
  using P = std::pair<fs::path, std::string>;
  EXPECT_EQ(installed_tree_of("/opt/toravel/bin/toravel"), (P{"/opt/toravel", "bin/toravel"}));
  EXPECT_EQ(installed_tree_of("/usr/bin/toravel"), (P{"/usr", "bin/toravel"}));
  EXPECT_EQ(installed_tree_of("/work/build/src/app/toravel"), (P{"/work/build/src/app", "toravel"}));
}

// The swap replaces the whole tree: a shared prefix would take everything else in it along.
TEST_F(UpdaterFixture, SwapsOnlyATreeThatHoldsNothingButThisProgram) {
  EXPECT_TRUE(tree_of_its_own(install, "bin/toravel"));
  // These files lie in share folders that other programs also use, and are accepted because they
  // carry this program's own names.
  spit(install / "share" / "applications" / "com.toravel.app.desktop", "x");
  spit(install / "share" / "icons" / "hicolor" / "16x16" / "apps" / "com.toravel.app.png", "x");
  spit(install / "share" / "metainfo" / "com.toravel.app.metainfo.xml", "x");
  spit(install / "share" / "doc" / "toravel" / "copyright", "x");
  spit(install / "share" / "lintian" / "overrides" / "toravel", "x");
  EXPECT_TRUE(tree_of_its_own(install, "bin/toravel"));
  struct Case {
    const char* what;
    fs::path extra;  // a file that makes the tree shared, relative to the root
  } cases[] = {
      {"another program in bin (/usr, ~/.local)", "bin/other"},
      {"other programs' data in share (~/.local)", "share/fonts/x.ttf"},
      {"another library folder", "lib/x86_64-linux-gnu/libc.so.6"},
      {"another top-level folder", "etc/passwd"},
      {"a file at the top", "README"},
  };
  // Adds one foreign file, expects a refusal, then restores the tree, so each case is judged on
  // its own extra file.
  for (const auto& c : cases) {
    spit(install / c.extra, "x");
    auto s = tree_of_its_own(install, "bin/toravel");
    EXPECT_FALSE(s) << c.what;
    if (!s) {
      EXPECT_NE(s.error().find("not a folder of its own"), std::string::npos) << s.error();
    }
    // The first part of the path is removed whole: for bin/other that is all of bin, including the
    // program. bin and lib are therefore rebuilt below, while share can stay away because a tree
    // without it is still accepted.
    fs::remove_all(install / *c.extra.begin());
    if (*c.extra.begin() == "bin") {
      spit(install / "bin" / "toravel", "#!/bin/sh\necho A\n");
      ::chmod((install / "bin" / "toravel").c_str(), 0755);
    }
    if (*c.extra.begin() == "lib") spit(install / "lib" / "toravel" / "out-sf6" / "index.html", "A pages");
    // Confirms the repair; otherwise a leftover could make the next case pass for the wrong
    // reason.
    ASSERT_TRUE(tree_of_its_own(install, "bin/toravel")) << c.what;
  }
  EXPECT_FALSE(tree_of_its_own(install, "toravel"));  // the build tree's layout
  // Having no foreign files is not enough: without its pages folder, the tree is not recognised as
  // this program's.
  fs::remove_all(install / "lib" / "toravel" / "out-sf6");
  EXPECT_FALSE(tree_of_its_own(install, "bin/toravel"));

  // And an update refuses to swap such a tree before downloading anything.
  spit(install / "lib" / "toravel" / "out-sf6" / "index.html", "A pages");
  spit(install / "bin" / "other", "x");
  fs::path pkg = make_package("b", "B");
  int fetches = 0;
  auto s = updater_from(pkg, &fetches).download_and_install(offer(sign(pkg)), [](const DownloadEvent&) {});
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("not a folder of its own"), std::string::npos) << s.error();
  // The package and its signature are good here, so the refusal comes from the installed tree
  // alone, and it comes before the fetch.
  EXPECT_EQ(fetches, 0);
  EXPECT_EQ(slurp(install / "bin" / "toravel"), "#!/bin/sh\necho A\n");
}
