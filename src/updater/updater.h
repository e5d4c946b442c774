#pragma once
// The self-updater. A check fetches the update manifest from the configured endpoint over HTTPS
// and offers its version when it is newer than the running one. An install downloads the package
// (with progress), verifies its minisign signature with the build's public key, unpacks it into a
// staging folder beside the installed tree, and swaps the trees with renames, so a failure at any
// point leaves the running version's files as they were.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/result.h"
#include "updater/package.h"

namespace toravel::update {

struct UpdaterSettings {
  std::string endpoint;          // https address of the manifest; empty = no update checks
  std::string public_key;        // minisign public key (.pub text or its base64)
  std::string ca_bundle;         // extra CA file for the HTTPS peer (tests); empty = system store
  std::string current_version;   // "6.2.0"
  std::filesystem::path install_dir;  // the installed tree's root: bin/<executable>, lib/toravel/, share/
  std::string executable_name;   // the executable's path inside install_dir ("bin/toravel")
};

// Where the installed tree of the running executable starts: <root>/bin/<name> gives
// {<root>, "bin/<name>"}; an executable outside a bin/ folder (the build tree) gives its own
// folder and name.
std::pair<std::filesystem::path, std::string> installed_tree_of(const std::filesystem::path& executable);

// An update replaces the whole installed tree, so only a tree that holds nothing but this
// program is swapped: bin/ holds only the executable, lib/ only toravel/ (with out-sf6/), share/
// only the program's desktop files, documents and package notes. A program installed into a
// shared prefix (/usr, ~/.local) is updated by whatever installed it. The reason when it is not
// such a tree.
Status tree_of_its_own(const std::filesystem::path& root, const std::string& executable_name);

struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::string url;
  std::string signature;
  std::string notes;
};

struct DownloadEvent {
  enum Kind { Started, Progress, Finished } kind;
  std::optional<std::uint64_t> content_length;  // Started: when the server gave one
  std::uint64_t chunk_length = 0;               // Progress
};

using DownloadListener = std::function<void(const DownloadEvent&)>;

// The platform name of this build in manifests and signatures.
inline constexpr const char* kUpdatePlatform = "linux-x86_64";

// a > b for versions of three decimal numbers; anything else is never newer.
bool version_newer(const std::string& a, const std::string& b);

// The manifest {version, notes?, platforms: {"linux-x86_64": {url, signature}}} for this machine.
Result<UpdateOffer> parse_manifest(const std::string& json_text, const std::string& current_version);

// The manifest is not signed, only the package is: the version and platform that count are the
// ones in the signature's trusted comment. They must equal the offer's, and the version must be
// newer than the running one, so a manifest cannot bring back an older genuinely signed build.
Status check_signed_offer(const UpdateOffer& offer, const std::string& public_key);

// What a check makes of a manifest: nullopt when it offers nothing newer, the offer when its
// signature vouches for it, an error when the manifest and its signature disagree.
Result<std::optional<UpdateOffer>> offer_from_manifest(const std::string& json_text, const std::string& current_version,
                                                       const std::string& public_key);

// Only these request headers reach the update server, with the value "1".
std::map<std::string, std::string> allowed_check_headers(const std::map<std::string, std::string>& asked);

// How the package reaches the staging folder: the HTTPS download, or a test's stand-in.
using PackageFetch = std::function<Status(const std::string& url, const std::filesystem::path& target,
                                          const DownloadListener& listener, DiskBudget& budget)>;

class Updater {
 public:
  explicit Updater(UpdaterSettings settings, PackageFetch fetch = {});

  const UpdaterSettings& settings() const { return s_; }

  // nullopt when there is no newer version (or no endpoint is configured).
  Result<std::optional<UpdateOffer>> check(const std::map<std::string, std::string>& headers);

  // Downloads, verifies and swaps in the offered version. Progress events go to `listener`.
  Status download_and_install(const UpdateOffer& offer, const DownloadListener& listener,
                              DiskBudget budget = {});

  // The executable to start after a successful install.
  std::optional<std::filesystem::path> installed_executable() const { return installed_; }

 private:
  UpdaterSettings s_;
  PackageFetch fetch_;
  std::optional<std::filesystem::path> installed_;
};

// Fetches an https URL's body as text (at most `limit` bytes).
Result<std::string> https_get_text(const std::string& url, const std::map<std::string, std::string>& headers,
                                   const std::string& ca_bundle, std::size_t limit);

// Downloads an https URL into `target` (created, 0600), reporting the events.
Status https_download(const std::string& url, const std::filesystem::path& target, const std::string& ca_bundle,
                      const DownloadListener& listener, DiskBudget& budget);

// Starts `executable` with this process's arguments in place of this process. Returns only on failure.
void exec_installed(const std::filesystem::path& executable);

}  // namespace toravel::update
