/*
 * Finds, checks, downloads and installs program updates over https, then can restart into the new
 * version. A check fetches the manifest and returns an offer only if its version is newer and its
 * signed comment agrees with it. Installing repeats those checks, downloads into a staging folder
 * beside the installation, verifies the file, unpacks it and swaps the folders by renaming. The
 * order matters: nothing is unpacked before its signature matches, and the installed tree is
 * untouched until the swap. One disk budget covers both the download and the unpacking.
 */
#include "updater/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "common/json_text.h"
#include "updater/minisign.h"

namespace toravel::update {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kManifestLimit = 1 << 20;
constexpr std::uint64_t kPackageLimit = 1ull << 30;

// Accepts exactly three dot-separated numbers: "6.3.0" gives 6, 3, 0, while "6.3" and "6.3.0-rc1"
// give nothing.
std::optional<std::array<long long, 3>> version_parts(const std::string& v) {
  std::array<long long, 3> out{};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t end = v.find('.', start);
    // A dot must follow the first two parts and must not follow the third.
    if ((i < 2) != (end != std::string::npos)) return std::nullopt;
    std::string part = v.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Nine digits at most keep stoll within range, and the digit test refuses signs and spaces
    // that stoll would accept.
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    out[i] = std::stoll(part);
    start = end + 1;
  }
  return out;
}

// libcurl's global setup should run once, before any handle exists; call_once also holds back
// other threads until it is done.
void curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns the easy handle and its header list. libcurl does not copy the list, so it has to live
// until the transfer is over.
struct CurlHandle {
  CURL* h = nullptr;
  curl_slist* headers = nullptr;
  CurlHandle() {
    curl_once();
    h = curl_easy_init();
  }
  ~CurlHandle() {
    if (headers) curl_slist_free_all(headers);
    if (h) curl_easy_cleanup(h);
  }
};

bool is_https(const std::string& url) { return url.rfind("https://", 0) == 0; }

// Settings shared by the manifest request and the package download. It refuses a missing handle or
// a non-https address before any request is made.
Status common_options(CurlHandle& c, const std::string& url, const std::string& ca_bundle) {
  if (!c.h) return err("the network library could not start");
  if (!is_https(url)) return err("update addresses must use https");
  curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are followed, so the protocol limit has to be set for them as well as for the first
  // address.
  curl_easy_setopt(c.h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.h, CURLOPT_MAXREDIRS, 5L);
  // Makes an HTTP status of 400 or more a failure, so an error page is not taken for a manifest or
  // a package.
  curl_easy_setopt(c.h, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for timeouts, which do not mix with threads.
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT, 15L);
  // Together with the next option this aborts a transfer that stays below 1 byte per second for 60
  // seconds. The package download has no total time limit, so this is what ends a stalled one.
  curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c.h, CURLOPT_USERAGENT, "TORAVEL-updater");
  curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_bundle.empty()) curl_easy_setopt(c.h, CURLOPT_CAINFO, ca_bundle.c_str());
  return {};
}

// Prefers the detailed text of the error buffer, which is empty when libcurl wrote none, over the
// general text for the code.
std::string curl_failure(CURLcode code, const char* detail) {
  std::string text = detail && *detail ? detail : curl_easy_strerror(code);
  return "network error: " + text;
}

struct TextSink {
  std::string body;
  std::size_t limit;
  bool over = false;
};

size_t on_text(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<TextSink*>(user);
  std::size_t len = size * n;
  // Returning less than was delivered makes libcurl abort the transfer; the flag lets
  // https_get_text name the real cause.
  if (s->body.size() + len > s->limit) {
    s->over = true;
    return 0;
  }
  s->body.append(data, len);
  return len;
}

// State for on_file during one transfer. The handle, descriptor, listener and budget are borrowed
// from https_download and must outlive the transfer.
struct FileSink {
  CURL* h;
  int fd;
  const DownloadListener* listener;
  DiskBudget* budget;
  bool started = false;
  std::uint64_t total = 0;
  std::string error;
};

// Writes each received piece to the file and reports it to the listener. On failure it leaves the
// reason in error and returns 0, which makes libcurl stop.
size_t on_file(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<FileSink*>(user);
  std::size_t len = size * n;
  if (!s->started) {
    s->started = true;
    // The headers have arrived by the first piece, so the length can be asked for now. It stays -1
    // when the server gave none, and the Started event then carries no size.
    curl_off_t cl = -1;
    curl_easy_getinfo(s->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    DownloadEvent e{DownloadEvent::Started, cl >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(cl)) : std::nullopt, 0};
    if (*s->listener) (*s->listener)(e);
  }
  // Counts the bytes that really arrive, so the limit also holds when no length was announced.
  if (s->total + len > kPackageLimit) {
    s->error = "the package is larger than any update of ours";
    return 0;
  }
  if (!s->budget->take(len)) {
    s->error = std::string("cannot save the download: ") + std::strerror(ENOSPC);
    return 0;
  }
  std::size_t off = 0;
  while (off < len) {
    ssize_t w = ::write(s->fd, data + off, len - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      s->error = std::string("cannot save the download: ") + std::strerror(errno);
      return 0;
    }
    off += static_cast<std::size_t>(w);
  }
  s->total += len;
  DownloadEvent e{DownloadEvent::Progress, std::nullopt, len};
  if (*s->listener) (*s->listener)(e);
  return len;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

// /opt/toravel/bin/toravel gives /opt/toravel and "bin/toravel". An executable outside a bin
// folder gives its own folder and bare name, which tree_of_its_own later refuses.
std::pair<fs::path, std::string> installed_tree_of(const fs::path& executable) {
  const fs::path dir = executable.parent_path();
  if (dir.filename() == "bin" && dir.has_parent_path())
    return {dir.parent_path(), "bin/" + executable.filename().string()};
  return {dir, executable.filename().string()};
}

// The update replaces the whole root folder, so anything foreign in it would be lost. This check
// refuses a shared place such as /usr, where bin holds other programs.
Status tree_of_its_own(const fs::path& root, const std::string& executable_name) {
  Status not_own = err("this installation is not a folder of its own (" + root.string() +
                             "): it is updated by whatever installed it");
  const fs::path exe(executable_name);
  if (exe.parent_path() != "bin" || exe.filename().empty()) return not_own;
  // Each folder may hold only the names listed for it; a missing one is fine unless required.
  struct Rule {
    fs::path folder;
    std::vector<std::string> names;
  };
  const Rule rules[] = {
      {root, {"bin", "lib", "share"}},
      {root / "bin", {exe.filename().string()}},
      {root / "lib", {"toravel"}},
      {root / "share", {"applications", "icons", "metainfo", "doc", "lintian"}},
  };
  std::error_code ec;
  for (const auto& rule : rules) {
    // symlink_status looks at the entry itself: a lib that is a link to another place exists here
    // but is not a directory, so the tree is refused.
    if (!fs::exists(fs::symlink_status(rule.folder, ec))) continue;
    if (!fs::is_directory(fs::symlink_status(rule.folder, ec))) return not_own;
    for (const auto& e : fs::directory_iterator(rule.folder, ec)) {
      const std::string name = e.path().filename().string();
      if (std::find(rule.names.begin(), rule.names.end(), name) == rule.names.end()) return not_own;
    }
    // A folder that cannot be listed gives an empty loop with ec set, which would otherwise look
    // like a folder with nothing foreign in it.
    if (ec) return not_own;
  }
  // These two must be present, while the rules above accept missing folders. The executable must
  // be a real file, not a link to one.
  if (!fs::is_regular_file(fs::symlink_status(root / exe, ec)) || !fs::is_directory(root / "lib" / "toravel" / "out-sf6", ec))
    return not_own;
  return {};
}

// Compares number by number, so 6.10.0 is newer than 6.9.0, which a text comparison would get
// wrong. A malformed version on either side gives false, so it leads to no update.
bool version_newer(const std::string& a, const std::string& b) {
  auto x = version_parts(a);
  auto y = version_parts(b);
  if (!x || !y) return false;
  return *x > *y;
}

// Lets through only these two names, and only with the value "1"; anything else the caller asked
// for is dropped without an error.
std::map<std::string, std::string> allowed_check_headers(const std::map<std::string, std::string>& asked) {
  std::map<std::string, std::string> out;
  for (const char* name : {"x-toravel-dev", "x-toravel-recheck"}) {
    auto it = asked.find(name);
    if (it != asked.end() && it->second == "1") out[name] = "1";
  }
  return out;
}

Result<UpdateOffer> parse_manifest(const std::string& json_text, const std::string& current_version) {
  // With exceptions turned off, bad input gives a discarded value, which is not an object and so
  // fails the next test.
  Json doc = Json::parse(json_text, nullptr, false);
  if (!doc.is_object()) return err("the update manifest is not JSON");
  // A missing key and a value that is not a string both read as empty, so the checks below need to
  // handle only one case.
  auto text = [](const Json& o, const char* key) -> std::string {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  UpdateOffer offer;
  offer.version = text(doc, "version");
  // "v6.3.0" becomes "6.3.0", the form that version_parts accepts and that is later compared as
  // text with the signed version.
  if (!offer.version.empty() && offer.version[0] == 'v') offer.version.erase(0, 1);
  offer.current_version = current_version;
  offer.notes = text(doc, "notes");
  if (!version_parts(offer.version)) return err("the update manifest has no valid version");
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return err("the update manifest lists no platforms");
  auto mine = platforms->find(kUpdatePlatform);
  if (mine == platforms->end() || !mine->is_object()) return err("the update manifest has no package for this machine");
  offer.url = text(*mine, "url");
  offer.signature = text(*mine, "signature");
  if (!is_https(offer.url)) return err("the update package address must use https");
  if (offer.signature.empty()) return err("the update package is not signed");
  return offer;
}

// Ties the manifest's claims to the signed comment: platform and version must both match. It needs
// no package file, so a bad offer is refused before anything is downloaded.
Status check_signed_offer(const UpdateOffer& offer, const std::string& public_key) {
  auto key = parse_public_key(public_key);
  if (!key) return err(key.error());
  auto sig = parse_signature(offer.signature);
  if (!sig) return err(sig.error());
  if (auto s = verify_trusted_comment(*key, *sig); !s) return s;
  auto release = signed_release(*sig);
  if (!release) return err(release.error());
  if (release->platform != kUpdatePlatform)
    return err("the update package is signed for another platform (" + release->platform + ")");
  // Compared as text, so a different spelling of the same number, such as 6.03.0 for 6.3.0, is
  // refused.
  if (release->version != offer.version)
    return err("the update package is signed as version " + release->version + ", not " + offer.version);
  if (!version_newer(release->version, offer.current_version)) return err("the offered version is not newer");
  return {};
}

Result<std::optional<UpdateOffer>> offer_from_manifest(const std::string& json_text, const std::string& current_version,
                                                       const std::string& public_key) {
  auto offer = parse_manifest(json_text, current_version);
  if (!offer) return err(offer.error());
  // An equal or older version is the normal case of no update, so it returns an empty offer rather
  // than an error, without looking at the signature.
  if (!version_newer(offer->version, current_version)) return std::optional<UpdateOffer>();
  if (auto s = check_signed_offer(*offer, public_key); !s) return err(s.error());
  return std::optional<UpdateOffer>(std::move(*offer));
}

Result<std::string> https_get_text(const std::string& url, const std::map<std::string, std::string>& headers,
                                   const std::string& ca_bundle, std::size_t limit) {
  CurlHandle c;
  if (auto s = common_options(c, url, ca_bundle); !s) return err(s.error());
  for (const auto& [k, v] : headers) {
    std::string line = k;
    line.append(": ").append(v);
    c.headers = curl_slist_append(c.headers, line.c_str());
  }
  if (c.headers) curl_easy_setopt(c.h, CURLOPT_HTTPHEADER, c.headers);
  TextSink sink{{}, limit};
  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c.h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, on_text);
  curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &sink);
  // Limits the whole request to 60 seconds, which suits a small text.
  curl_easy_setopt(c.h, CURLOPT_TIMEOUT, 60L);
  CURLcode rc = curl_easy_perform(c.h);
  // Tested before the result code, because libcurl reports the stopped transfer only as a write
  // error.
  if (sink.over) return err("the update manifest is too large");
  if (rc != CURLE_OK) return err(curl_failure(rc, detail));
  return sink.body;
}

Status https_download(const std::string& url, const fs::path& target, const std::string& ca_bundle,
                      const DownloadListener& listener, DiskBudget& budget) {
  CurlHandle c;
  if (auto s = common_options(c, url, ca_bundle); !s) return s;
  // Opened only after the options were accepted, so a refused address leaves no file behind. An
  // existing file is emptied, and only its owner can read a new one.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return err(std::string("cannot save the download: ") + std::strerror(errno));
  FileSink sink{c.h, fd, &listener, &budget, false, 0, {}};
  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c.h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, on_file);
  curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(c.h);
  // Sync and close run whatever the transfer's result, so the descriptor is released on every path
  // below.
  bool synced = ::fsync(fd) == 0;
  bool closed = ::close(fd) == 0;
  // The sink's own message comes first, since libcurl knows only that the callback stopped.
  if (!sink.error.empty()) return err(sink.error);
  if (rc == CURLE_PARTIAL_FILE) return err("the download ended early");
  if (rc != CURLE_OK) return err(curl_failure(rc, detail));
  if (!synced || !closed) return err(std::string("cannot save the download: ") + std::strerror(errno));
  // Sent only once the data is synced and the file closed; a failed download never reports it.
  if (listener) listener(DownloadEvent{DownloadEvent::Finished, std::nullopt, 0});
  return {};
}

Updater::Updater(UpdaterSettings settings, PackageFetch fetch) : s_(std::move(settings)), fetch_(std::move(fetch)) {
  if (!fetch_) {
    // The function captures a copy of the path and not this object, so it does not depend on where
    // the Updater lives.
    std::string ca = s_.ca_bundle;
    fetch_ = [ca](const std::string& url, const fs::path& target, const DownloadListener& listener, DiskBudget& budget) {
      return https_download(url, target, ca, listener, budget);
    };
  }
}

Result<std::optional<UpdateOffer>> Updater::check(const std::map<std::string, std::string>& headers) {
  // No endpoint means no update source: the answer is no offer, without any network use.
  if (s_.endpoint.empty()) return std::optional<UpdateOffer>();
  auto body = https_get_text(s_.endpoint, allowed_check_headers(headers), s_.ca_bundle, kManifestLimit);
  if (!body) return err(body.error());
  return offer_from_manifest(*body, s_.current_version, s_.public_key);
}

// The budget is passed by value, so download and unpacking draw on one allowance and the caller's
// copy stays as it was.
Status Updater::download_and_install(const UpdateOffer& offer, const DownloadListener& listener, DiskBudget budget) {
  if (!version_newer(offer.version, s_.current_version)) return err("the offered version is not newer");
  UpdateOffer mine = offer;
  // The offer comes from the caller and may carry an outdated current version, so the settings'
  // value replaces it before the check.
  mine.current_version = s_.current_version;
  if (auto s = check_signed_offer(mine, s_.public_key); !s) return s;
  auto key = parse_public_key(s_.public_key);
  if (!key) return err(key.error());
  auto sig = parse_signature(offer.signature);
  if (!sig) return err(sig.error());
  std::error_code ec;
  // Resolves links first, so that the renames below move the real folder and not a link to it.
  fs::path install = fs::weakly_canonical(s_.install_dir, ec);
  if (ec || install.empty() || !fs::is_directory(install)) return err("the installed folder cannot be found");
  if (auto own = tree_of_its_own(install, s_.executable_name); !own) return own;
  const std::string name = install.filename().string();
  const fs::path parent = install.parent_path();
  // A sibling of the installation, e.g. /opt/.toravel.update-staging for /opt/toravel, normally
  // lies on the same file system, which rename requires.
  const fs::path staging = parent / ("." + name + ".update-staging");
  const fs::path previous = parent / ("." + name + ".update-previous");
  // An interrupted run may have left either folder. A leftover staging folder would make
  // create_directory return false, and a filled previous folder would make the first rename fail.
  remove_quietly(staging);
  remove_quietly(previous);
  if (!fs::create_directory(staging, ec) || ec) return err("cannot create the staging folder: " + ec.message());
  ::chmod(staging.c_str(), 0700);
  // From here on failures go through this, so the staging folder with the package and the unpacked
  // tree is removed.
  auto fail = [&](const std::string& why) -> Status {
    remove_quietly(staging);
    return err(why);
  };
  const fs::path package = staging / "package.tar.gz";
  if (auto s = fetch_(offer.url, package, listener, budget); !s) return fail(s.error());
  // Has to stay between download and unpacking, so that the archive reader sees only a file whose
  // signature matched.
  if (auto s = verify_file(*key, *sig, package); !s) return fail(s.error());
  const fs::path tree = staging / "tree";
  if (!fs::create_directory(tree, ec) || ec) return fail("cannot create the staging folder: " + ec.message());
  if (auto s = unpack_package(package, tree, budget); !s) return fail(s.error());
  const fs::path exe = tree / s_.executable_name;
  if (!fs::is_regular_file(fs::symlink_status(exe, ec)) || ::access(exe.c_str(), X_OK) != 0)
    return fail("the package holds no executable " + s_.executable_name);
  // The new tree must pass the same test as the installed one; otherwise this update would succeed
  // and the next one be refused.
  if (!tree_of_its_own(tree, s_.executable_name)) return fail("the package is not an installed tree of this program");
  ::chmod(tree.c_str(), 0755);
  // The swap: the running tree steps aside, the new one takes its name; if that fails, the old
  // one comes back. Until the first rename nothing of the installed tree has changed.
  if (::rename(install.c_str(), previous.c_str()) != 0)
    return fail(std::string("cannot move the installed version aside: ") + std::strerror(errno));
  if (::rename(tree.c_str(), install.c_str()) != 0) {
    // Saved at once, because the rename that brings the old tree back can change errno.
    std::string why = std::strerror(errno);
    ::rename(previous.c_str(), install.c_str());
    return fail("cannot put the new version in place: " + why);
  }
  // The old tree is deleted only after the new one has its name. On Linux the running program
  // keeps working from files it has open or mapped.
  remove_quietly(previous);
  remove_quietly(staging);
  // Set only after a completed swap, so it names an executable that is in place.
  installed_ = install / s_.executable_name;
  return {};
}

// Replaces the running process with the given executable and the same arguments. It returns only
// when execv fails, so the caller must be ready to carry on.
void exec_installed(const fs::path& executable) {
  std::vector<std::string> args;
  if (std::FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
    std::string cur;
    int ch;
    while ((ch = std::fgetc(f)) != EOF) {
      // Each argument ends with a NUL, so pushing at every NUL also keeps empty arguments.
      if (ch == '\0') {
        args.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(static_cast<char>(ch));
      }
    }
    std::fclose(f);
  }
  if (args.empty()) args.push_back(executable.string());
  // The first argument named the old program, so it is set to the path being started.
  args[0] = executable.string();
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // These pointers lead into the strings of args, which must not change or move before execv. The
  // list has to end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A successful execv throws away buffered output, so it is written out first.
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(executable.c_str(), argv.data());
}

}  // namespace toravel::update
