#pragma once
// Pure text rules of the command bodies, kept apart so tables of cases can test them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace toravel {

// "http://" or "https://" at the start, lower case, nothing trimmed.
bool open_url_accepted(std::string_view url);
inline constexpr const char* kOpenUrlRefused = "http/https のURLのみ開けます";

// save_image_to_downloads
inline constexpr const char* kNotPng = "PNG ではありません";
inline constexpr const char* kBadImageName = "名前が不正です";
bool has_png_signature(const std::vector<std::uint8_t>& bytes);
bool valid_image_name(std::string_view name);
// Creates name.png, else name-2.png, name-3.png, ... in `folder` (created new, never replacing
// a file) and writes the bytes. Returns the file name. Stops on any error but "exists"; a file it
// made and could not write whole is removed again.
Result<std::string> save_png_new(const std::filesystem::path& folder, std::string_view name,
                                 const std::vector<std::uint8_t>& bytes);

// save_hidden
inline constexpr const char* kWavuIdRequired = "wavuId は必須です";
inline constexpr const char* kNoProjectRoot =
    "プロジェクトルートが見つかりません（dev環境で実行してください）";
inline constexpr const char* kLinkedLedgerPath = "リンクを含むパスには書き込めません";
// The nearest of `start` and its ancestors that holds public/framedata/t8.
std::optional<std::filesystem::path> dev_framedata_dir(const std::filesystem::path& start);

// CSV as the ledgers use it: comma, LF (CRLF read too), quotes doubled inside quotes, blank
// lines skipped. A malformed record is an error naming its line.
Result<std::vector<std::vector<std::string>>> parse_csv(std::string_view text);
std::string csv_field(std::string_view field);
std::string write_csv(const std::vector<std::vector<std::string>>& records);

// The four curation ledgers: a CSV master under spike/janames/kouryaku and its JSON copy in the
// shipped frame-data folder, both relative to the project root.
enum class LedgerKind { Hidden, DupResolved, Overrides, HitStates };
struct LedgerSpec {
  const char* csv;
  const char* json;
  std::vector<const char*> columns;  // header row; the first column is the key
};
const LedgerSpec& ledger_spec(LedgerKind kind);

// Key -> the row's other fields in header order; std::string orders keys by their bytes.
using LedgerRows = std::map<std::string, std::vector<std::string>>;
// The header is skipped whatever it says; every row must have the header's field count.
Result<LedgerRows> read_ledger(LedgerKind kind, std::string_view csv_text);
std::string ledger_csv(LedgerKind kind, const LedgerRows& rows);
std::string ledger_json(LedgerKind kind, const LedgerRows& rows);
// "<wavuId>#<num>"
std::string dup_resolved_key(std::string_view wavu_id, std::int64_t num);

inline constexpr const char* kNameRequired = "wavuId と name は必須です";
inline constexpr const char* kUnknownHitState = "未知の状態: ";

// Reads the ledger of `kind` under `root` (empty when its CSV does not exist), applies `change`
// and writes the CSV, then the JSON copy, each atomically. Folders are never created. A ledger
// path with a linked component beneath the root is refused ("{kLinkedLedgerPath}: {component}").
// Calls are serialised, so concurrent writes to one ledger all land.
Status update_ledger(const std::filesystem::path& root, LedgerKind kind,
                     const std::function<void(LedgerRows&)>& change);

}  // namespace toravel
