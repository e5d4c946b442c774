/*
 * Holds the checks and text conversions behind several commands: URL and image-name tests, PNG
 * saving, a small CSV reader and writer, and the curation ledgers built on them. A ledger update
 * runs from the CSV text through parse_csv and read_ledger into a sorted map, through the caller's
 * change, and out again through ledger_csv and ledger_json. The CSV is what the next update reads;
 * the JSON is written here but not read back. ledger_spec ties a kind to its paths and columns.
 * Failures in reading, parsing or writing come back as Result or Status values.
 */
#include "lib/commands/commands_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/file_beneath.h"
#include "common/json_text.h"
#include "common/utf8_text.h"

namespace toravel {
namespace fs = std::filesystem;

// substr stops at the end of the text, so an empty or short string compares unequal instead of
// throwing.
bool open_url_accepted(std::string_view url) {
  return url.substr(0, 8) == "https://" || url.substr(0, 7) == "http://";
}

bool has_png_signature(const std::vector<std::uint8_t>& b) {
  static const std::uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // The size test has to come first: memcmp reads eight bytes whatever the vector holds.
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

// With no dot or slash among the accepted characters, a name can neither leave the target folder
// nor bring its own extension. The limit is 80 bytes.
bool valid_image_name(std::string_view name) {
  if (name.empty() || name.size() > 80) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-'))
      return false;
  return true;
}

Result<std::string> save_png_new(const fs::path& folder, std::string_view name,
                                 const std::vector<std::uint8_t>& bytes) {
  // The plain name is n = 1, so with shot.png and shot-2.png present the third try creates
  // shot-3.png.
  for (std::uint64_t n = 1;; ++n) {
    std::string file = n == 1 ? fmt::format("{}.png", name) : fmt::format("{}-{}.png", name, n);
    fs::path path = folder / file;
    // O_EXCL: the name test and the creation are one step, and an existing file is never touched.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return err(fmt::format("{}: {}", path.string(), std::strerror(errno)));
    }
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked, so p and left advance by what was really written. An
    // interrupted call is repeated.
    while (left > 0) {
      ssize_t w = ::write(fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // The error text is copied first, because close and unlink may overwrite errno.
        std::string e = w < 0 ? std::strerror(errno) : "short write";
        ::close(fd);
        // The file is ours (made above): a cut-off image must not stay behind or push the
        // next save to another suffix.
        ::unlink(path.c_str());
        return err(fmt::format("{}: {}", path.string(), e));
      }
      p += w;
      left -= static_cast<std::size_t>(w);
    }
    // Some file systems report a failed write only at close, so the save counts as done after this
    // succeeds.
    if (::close(fd) != 0) {
      std::string e = std::strerror(errno);
      ::unlink(path.c_str());
      return err(fmt::format("{}: {}", path.string(), e));
    }
    return file;
  }
}

std::optional<fs::path> dev_framedata_dir(const fs::path& start) {
  std::error_code ec;
  fs::path dir = start;
  for (;;) {
    // Passing ec keeps is_directory from throwing; a folder that cannot be examined counts as no
    // match and the climb goes on.
    if (fs::is_directory(dir / "public" / "framedata" / "t8", ec)) return dir;
    // The parent of "/" is "/" itself, so without the second test the loop would never end there.
    // A relative start ends at its first component.
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

// Walks the bytes once with i. Outside quotes a comma ends a field and a line break ends the
// record; inside quotes both are plain data. The line a,"b""c" gives the two fields a and b"c.
Result<std::vector<std::vector<std::string>>> parse_csv(std::string_view text) {
  if (!is_valid_utf8(text)) return err("CSV error: invalid UTF-8");
  std::vector<std::vector<std::string>> records;
  std::size_t i = 0, line = 1;
  while (i < text.size()) {
    // A blank line is no record.
    if (text[i] == '\n') { ++i; ++line; continue; }
    if (text[i] == '\r') { i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1; ++line; continue; }
    // Errors name the line where the record began, since a quoted field can carry line past it.
    const std::size_t record_line = line;
    std::vector<std::string> rec;
    for (;;) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        ++i;
        for (;;) {
          if (i >= text.size())
            return err(fmt::format("CSV error: record {}: unterminated quoted field", record_line));
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') { field.push_back('"'); i += 2; continue; }
            ++i;
            break;
          }
          // Counting LF alone makes a CRLF inside quotes one line.
          if (text[i] == '\n') ++line;
          field.push_back(text[i++]);
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
          return err(fmt::format("CSV error: record {}: unexpected text after a quoted field", record_line));
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          if (text[i] == '"')
            return err(fmt::format("CSV error: record {}: quote inside an unquoted field", record_line));
          field.push_back(text[i++]);
        }
      }
      rec.push_back(std::move(field));
      // Going round again after a comma means "a," ends with an empty second field.
      if (i < text.size() && text[i] == ',') { ++i; continue; }
      // A record ends at LF, CR or CRLF.
      if (i < text.size() && text[i] == '\r') {
        ++i;
        if (i < text.size() && text[i] == '\n') ++i;
        ++line;
      } else if (i < text.size() && text[i] == '\n') {
        ++i;
        ++line;
      }
      break;
    }
    records.push_back(std::move(rec));
  }
  return records;
}

// Quotes a field only when it holds a comma, quote or line break: a"b becomes "a""b".
std::string csv_field(std::string_view f) {
  if (f.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(f);
  std::string out = "\"";
  for (char c : f) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string write_csv(const std::vector<std::vector<std::string>>& records) {
  std::string out;
  for (const auto& rec : records) {
    for (std::size_t k = 0; k < rec.size(); ++k) {
      if (k) out.push_back(',');
      out += csv_field(rec[k]);
    }
    // A record of one empty field would read back as a blank line: quote it.
    if (rec.size() == 1 && rec[0].empty()) out += "\"\"";
    out.push_back('\n');
  }
  return out;
}

// The table is indexed by the enum's value, so its entries must stay in the order of LedgerKind.
// It is built once, and the returned reference stays valid.
const LedgerSpec& ledger_spec(LedgerKind kind) {
  static const LedgerSpec specs[] = {
      {"spike/janames/kouryaku/ja-hidden.csv", "public/framedata/t8/ja-hidden.json", {"wavuId", "reason"}},
      {"spike/janames/kouryaku/dup-resolved.csv", "public/framedata/t8/dup-resolved.json", {"key", "reason"}},
      {"spike/janames/kouryaku/ja-overrides.csv", "public/framedata/t8/ja-overrides.json",
       {"wavuId", "name", "origin", "note"}},
      {"spike/janames/kouryaku/hit-states-manual.csv", "public/framedata/t8/move-hit-states-manual.json",
       {"wavuId", "nh", "note"}},
  };
  return specs[static_cast<int>(kind)];
}

Result<LedgerRows> read_ledger(LedgerKind kind, std::string_view csv_text) {
  const LedgerSpec& spec = ledger_spec(kind);
  auto records = parse_csv(csv_text);
  if (!records.ok()) return err(records.error());
  LedgerRows rows;
  const auto& all = records.value();
  if (all.empty()) return rows;
  const std::size_t width = all[0].size();
  for (std::size_t r = 1; r < all.size(); ++r) {
    const auto& rec = all[r];
    if (rec.size() != width)
      return err(fmt::format("CSV error: row {} has {} fields, the header {}", r + 1, rec.size(), width));
    std::vector<std::string> values;
    // Each row gets exactly one value per spec column after the key, however many the file has;
    // extra columns are dropped. ledger_json counts on these positions.
    for (std::size_t k = 1; k < spec.columns.size(); ++k) {
      if (k < rec.size()) values.push_back(rec[k]);
      // A column the file's header lacks: empty, but an override without origin is hand-made.
      else values.push_back(kind == LedgerKind::Overrides && k == 2 ? "manual" : "");
    }
    // A repeated key keeps its last row. rec[0] exists because parse_csv gives each record at
    // least one field.
    rows[rec[0]] = std::move(values);
  }
  return rows;
}

// The header comes from the spec, not from the file that was read, so an older, narrower file
// gains the missing columns when rewritten. A row whose value count does not fit this header makes
// the next read_ledger fail.
std::string ledger_csv(LedgerKind kind, const LedgerRows& rows) {
  std::vector<std::vector<std::string>> out;
  out.emplace_back(ledger_spec(kind).columns.begin(), ledger_spec(kind).columns.end());
  for (const auto& [key, values] : rows) {
    std::vector<std::string> rec{key};
    rec.insert(rec.end(), values.begin(), values.end());
    out.push_back(std::move(rec));
  }
  return write_csv(out);
}

// at() throws on a row with too few values, so a change that adds rows must fill them.
std::string ledger_json(LedgerKind kind, const LedgerRows& rows) {
  Json doc = Json::object();
  for (const auto& [key, v] : rows) {
    switch (kind) {
      case LedgerKind::Hidden:
      case LedgerKind::DupResolved: doc[key] = v.at(0); break;
      // The note stays in the CSV: it is for the people who keep the ledger.
      case LedgerKind::Overrides: doc[key] = Json{{"name", v.at(0)}, {"origin", v.at(1)}}; break;
      case LedgerKind::HitStates: doc[key] = Json{{"nh", v.at(0)}}; break;
    }
  }
  return to_compact_json(doc);
}

std::string dup_resolved_key(std::string_view wavu_id, std::int64_t num) {
  return fmt::format("{}#{}", wavu_id, num);
}

Status update_ledger(const fs::path& root, LedgerKind kind, const std::function<void(LedgerRows&)>& change) {
  const LedgerSpec& spec = ledger_spec(kind);
  const fs::path csv_path = root / spec.csv;
  const fs::path json_path = root / spec.json;
  // Writers are meant for the tree that was found: a link anywhere beneath the root could send
  // the write elsewhere, so it is refused rather than followed.
  for (const fs::path& p : {csv_path, json_path})
    if (auto link = first_link_beneath(root, p)) return err(fmt::format("{}: {}", kLinkedLedgerPath, link->string()));

  // One read-modify-write at a time, whichever thread asks.
  static std::mutex writing;
  // Held from the read to the second write, and shared by all kinds. The change callback runs
  // under it and must not call update_ledger again.
  std::lock_guard<std::mutex> hold(writing);
  LedgerRows rows;
  std::error_code ec;
  if (fs::exists(csv_path, ec)) {
    auto text = read_file(csv_path);
    // An existing CSV that cannot be read or parsed ends the update before anything is written,
    // rather than counting as empty.
    if (!text.ok()) return err(text.error());
    auto read = read_ledger(kind, text.value());
    if (!read.ok()) return err(fmt::format("{}: {}", csv_path.string(), read.error()));
    rows = std::move(read.value());
  }
  change(rows);
  // Each file is replaced whole (temp file beside it, flushed, renamed over), so a failure at
  // any point leaves the old ledger as it was.
  auto wrote = write_file_atomic(csv_path, ledger_csv(kind, rows));
  // The CSV goes first: if the JSON write then fails, the next successful update rebuilds the JSON
  // from the CSV.
  if (!wrote.ok()) return wrote;
  return write_file_atomic(json_path, ledger_json(kind, rows));
}

}  // namespace toravel
