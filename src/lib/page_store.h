#pragma once
// The durable copy of a game window's local store. WebKit writes its local storage out on its own
// schedule, so a kill can lose a value the page already holds; the page therefore also sends every
// changed store key here (store_put) and counts a write as saved only once this side answered.
//
// Layout: <app data>/pageStore/<window label>/<key, %-encoded>.json, one file per key holding
// {"key": <key>, "n": <change number>, "v": <text, or null for a removed key>}, each replaced whole
// with write_file_atomic (temp file beside it, fsync, rename, fsync of the folder): after a crash a
// file holds the old or the new entry, never half of one. A batch is written key by key, so a crash
// part-way keeps some keys new and some old; the page reports none of them saved until the answer.
//
// Threading: the bodies run on the UI thread, where the bridge delivers a window's messages in the
// order its page sent them, and only that window (one per origin) writes its folder: later puts
// simply replace earlier ones. At window creation the copy is read once and handed to the page
// before its scripts run (page_store_script); the page restores keys whose change number is newer
// than the one it recorded in its own storage.
#include <cstddef>
#include <filesystem>
#include <string>

#include "common/json_text.h"
#include "common/result.h"

namespace toravel {

inline constexpr const char* kPageStoreFolder = "pageStore";
// Longest key, in bytes (the store's keys are short names; an account id makes the longest).
inline constexpr std::size_t kPageStoreKeyMaxBytes = 256;
// Largest batch, and the most the start-up read hands to a page.
inline constexpr std::size_t kPageStoreMaxBytes = std::size_t{64} << 20;

// The folder of the window `label` ("main" or "sf6" only), created 0700 with its parents.
Result<std::filesystem::path> page_store_dir(const Result<std::filesystem::path>& app_data,
                                             const std::string& label);

// The file name of a key: bytes other than A-Z a-z 0-9 _ - . become %XX (a leading '.' too).
std::string page_store_file_name(const std::string& key);

// Writes a batch: the JSON text of [{"key": text, "n": number, "v": text|null}, ...]. The whole batch
// is checked before any file is written; a malformed one writes nothing.
Status page_store_put(const std::filesystem::path& dir, const std::string& batch_json);

// Every entry in the folder as {key: {"n": number, "v": text|null}}. Files that do not parse, or
// do not name their own key, are skipped and logged; temp files left by a write cut short are
// removed. Stops adding once kPageStoreMaxBytes of values are in.
Json page_store_load(const std::filesystem::path& dir);

// The init script that hands `copy` to the page: window.__TORAVEL_STORE_COPY__ = {...}.
std::string page_store_script(const Json& copy);

}  // namespace toravel
