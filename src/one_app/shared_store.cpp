/*
 * Keeps string pairs in memory, backed by one JSON file. The first get or set loads the file; each
 * set that changes something takes a snapshot under the mutex, then writes it out and notifies the
 * other window after the mutex is released. Text that cannot be parsed as a store is remembered at
 * load time and moved aside before the first write.
 */
#include "one_app/shared_store.h"

#include <time.h>

#include <chrono>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/json_text.h"
#include "common/log.h"

namespace toravel {
namespace fs = std::filesystem;

SharedStore::SharedStore(FolderResolver folder, Notifier notify)
    : folder_(std::move(folder)), notify_(std::move(notify)) {}

const char* other_game_window(const std::string& caller_label) {
  return caller_label == "sf6" ? "main" : "sf6";
}

// All or nothing: {"a":"1","b":2} gives nullopt because of one number, while {} is a valid empty
// store. Malformed text yields a discarded value rather than an exception, and that is no object
// either.
std::optional<std::map<std::string, std::string>> parse_shared_store(const std::string& text) {
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!it.value().is_string()) return std::nullopt;
    out[it.key()] = it.value().get<std::string>();
  }
  return out;
}

// The caller must hold mu_. Without a folder the store starts empty.
void SharedStore::load_locked() {
  if (loaded_) return;
  loaded_ = true;  // never retried: a bad file counts as empty until the next change replaces it
  auto dir = folder_ ? folder_() : std::nullopt;
  if (!dir) return;
  auto text = read_file(*dir / kSharedStoreFile);
  if (!text.ok()) return;
  if (auto parsed = parse_shared_store(text.value())) {
    // A file of nothing but whitespace holds nothing to recover, so it is not marked for moving
    // aside.
    values_ = std::move(*parsed);
  } else if (text.value().find_first_not_of(" \t\r\n") != std::string::npos) {
    unreadable_ = true;
  }
}

// Renames an unreadable store to "shared-store.json.unreadable-YYYYMMDD-HHMMSS[-n]" (UTC), so
// the write that follows does not destroy what may still be recovered by hand.
static void move_aside(const fs::path& file) {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  struct tm utc{};
  gmtime_r(&now, &utc);
  const std::string base = fmt::format("{}.unreadable-{:04}{:02}{:02}-{:02}{:02}{:02}", file.filename().string(),
                                       utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                                       utc.tm_sec);
  // The error_code overloads report failures without throwing, so set carries on to its write.
  std::error_code ec;
  fs::path target = file.parent_path() / base;
  // A second file within the same second gets "-2", the next "-3".
  for (int n = 2; fs::exists(target, ec) && n < 1000; ++n) target = file.parent_path() / fmt::format("{}-{}", base, n);
  fs::rename(file, target, ec);
  if (ec) log_line(fmt::format("読めない共有ストアを退避できません: {}", ec.message()));
  else log_line(fmt::format("読めない共有ストアを {} に退避しました", target.filename().string()));
}

std::optional<std::string> SharedStore::get(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu_);
  load_locked();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool SharedStore::set(const std::string& key, const std::optional<std::string>& value,
                      const std::string& caller_label) {
  std::string snapshot;
  bool keep_aside = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    load_locked();
    auto it = values_.find(key);
    if (!value) {
      // Removing an absent key or storing an equal value changes nothing, so neither the file nor
      // the other window is touched.
      if (it == values_.end()) return false;
      values_.erase(it);
    } else {
      if (it != values_.end() && it->second == *value) return false;
      values_[key] = *value;
    }
    Json doc = Json::object();
    for (const auto& [k, v] : values_) doc[k] = v;
    snapshot = to_compact_json(doc);
    // Reading and clearing the flag under the lock lets exactly one call move the old file.
    keep_aside = std::exchange(unreadable_, false);
  }
  // The store holds the data service's sign-in record: owner-only file, never logged.
  if (auto dir = folder_ ? folder_() : std::nullopt) {
    // Must precede the write, which would otherwise replace the text to be kept.
    if (keep_aside) move_aside(*dir / kSharedStoreFile);
    auto st = write_file_atomic(*dir / kSharedStoreFile, snapshot, 0600);
    if (!st.ok()) log_line(fmt::format("共有ストアの保存に失敗: {}", st.error()));
  }
  // Called without the lock, because a notifier that reads the store on this thread would
  // otherwise deadlock on mu_.
  if (notify_) notify_(other_game_window(caller_label), key);
  return true;
}

}  // namespace toravel
