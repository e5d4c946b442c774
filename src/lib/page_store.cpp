/*
 * Keeps a window's store entries as one JSON file per key and hands them back as a single object.
 * A put parses the batch, turns each element into an Entry and then writes the files; a load walks
 * the folder and passes what it reads through the same entry check. Both sides derive the file
 * name from the key with page_store_file_name, so a change to that encoding makes load skip the
 * files already on disk.
 */
#include "lib/page_store.h"

#include <system_error>
#include <unistd.h>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/log.h"
#include "common/utf8_text.h"

namespace toravel {
namespace fs = std::filesystem;

namespace {

// Unlike isalnum, the result does not depend on the locale, so a key keeps the same file name from
// run to run.
bool plain_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

struct Entry {
  std::string key;
  Json n;  // a number, kept as the page sent it
  Json v;  // string or null
};

// Checks both a batch element sent by the page and a file read back by page_store_load. The type
// test comes first because load passes a null value for a file it could not read, and a discarded
// one for text that does not parse.
Result<Entry> entry_of(const Json& j) {
  if (!j.is_object()) return err("store entry is not an object");
  auto k = j.find("key");
  auto n = j.find("n");
  auto v = j.find("v");
  if (k == j.end() || !k->is_string()) return err("store entry without a key");
  const auto& key = k->get_ref<const std::string&>();
  if (key.empty() || key.size() > kPageStoreKeyMaxBytes || !is_valid_utf8(key))
    return err(fmt::format("store key refused: at most {} bytes of UTF-8", kPageStoreKeyMaxBytes));
  if (n == j.end() || !n->is_number()) return err("store entry without a change number");
  if (v == j.end() || !(v->is_string() || v->is_null())) return err("store entry value is not text or null");
  return Entry{key, *n, *v};
}

}  // namespace

Result<fs::path> page_store_dir(const Result<fs::path>& app_data, const std::string& label) {
  // The label becomes a folder name in the path, so nothing but these two fixed names gets
  // through.
  if (label != "main" && label != "sf6") return err("no local store for window " + label);
  if (!app_data.ok()) return err(app_data.error());
  const fs::path dir = app_data.value() / kPageStoreFolder / label;
  if (auto made = ensure_dir(app_data.value() / kPageStoreFolder, 0700); !made.ok()) return err(made.error());
  if (auto made = ensure_dir(dir, 0700); !made.ok()) return err(made.error());
  return dir;
}

std::string page_store_file_name(const std::string& key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); i++) {
    const auto c = static_cast<unsigned char>(key[i]);
    // '%' is not a plain byte, so it is escaped as well and two keys cannot share a name: "a b"
    // gives "a%20b.json", while "a%20b" gives "a%2520b.json". '/' becomes %2F, which keeps the
    // file inside the folder.
    if (plain_byte(c) && !(i == 0 && c == '.')) out += static_cast<char>(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out + ".json";
}

Status page_store_put(const fs::path& dir, const std::string& batch_json) {
  if (batch_json.size() > kPageStoreMaxBytes) return err("store batch too large: at most 64 MiB");
  // The false argument turns parse exceptions off; broken text comes back as a discarded value.
  Json batch = Json::parse(batch_json, nullptr, false);
  if (batch.is_discarded() || !batch.is_array()) return err("store batch is not a JSON array");
  std::vector<Entry> entries;
  entries.reserve(batch.size());
  for (const auto& j : batch) {
    auto e = entry_of(j);
    if (!e.ok()) return err(e.error());
    entries.push_back(std::move(e.value()));
  }
  for (const auto& e : entries) {
    // The document holds what the user wrote: owner-only, as the stash.
    Json doc = {{"key", e.key}, {"n", e.n}, {"v", e.v}};
    // If a key occurs twice in a batch, the later entry replaces the earlier. A failed write ends
    // the loop, with the entries before it already stored.
    if (auto s = write_file_atomic(dir / page_store_file_name(e.key), to_compact_json(doc), 0600); !s.ok())
      return s;
  }
  return {};
}

Json page_store_load(const fs::path& dir) {
  Json out = Json::object();
  std::error_code ec;
  std::size_t total = 0;
  // A folder that cannot be opened gives an end iterator, so the result is an empty object.
  for (const auto& it : fs::directory_iterator(dir, ec)) {
    const std::string name = it.path().filename().string();
    // A write of this or another running process, or one cut short: the file it is to replace is
    // whole. It is not removed here (the rename of a write in flight would fail): the start of the
    // one instance clears those of processes that are gone.
    if (name.find(".tmp-") != std::string::npos) continue;
    if (!it.is_regular_file(ec) || name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    auto bytes = read_file(it.path(), kPageStoreMaxBytes);
    Json j = bytes.ok() ? Json::parse(bytes.value(), nullptr, false) : Json();
    auto e = entry_of(j);
    // Recomputing the name catches a file that was copied or renamed, which could otherwise
    // replace the real entry for its key in the result.
    if (!e.ok() || page_store_file_name(e.value().key) != name) {
      log_line(fmt::format("local store copy: {} skipped ({})", it.path().string(),
                           bytes.ok() ? (e.ok() ? "named for another key" : e.error()) : bytes.error()));
      continue;
    }
    // Only value bytes count towards the limit. A removed key has a null value and adds 0, so
    // removals still fit when the total is full.
    const std::size_t size = e.value().v.is_string() ? e.value().v.get_ref<const std::string&>().size() : 0;
    // The loop goes on after leaving one out, since a smaller value may still fit: at 60 MiB a 5
    // MiB value is skipped, but a 3 MiB one after it is taken.
    if (total + size > kPageStoreMaxBytes) {
      log_line(fmt::format("local store copy: {} left out (over 64 MiB in all)", it.path().string()));
      continue;
    }
    total += size;
    out[e.value().key] = {{"n", e.value().n}, {"v", std::move(e.value().v)}};
  }
  return out;
}

// The JSON text is placed directly as a JavaScript expression. Object.freeze is shallow: the page
// cannot add or replace keys, but the inner {n, v} objects stay writable.
std::string page_store_script(const Json& copy) {
  return "window.__TORAVEL_STORE_COPY__=Object.freeze(" + to_compact_json(copy) + ");";
}

}  // namespace toravel
