#include "lib/commands/commands_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/file_beneath.h"
#include "common/json_text.h"
#include "common/utf8_text.h"

namespace toravel {
namespace fs = std::filesystem;

bool open_url_accepted(std::string_view url) {
  return url.substr(0, 8) == "https://" || url.substr(0, 7) == "http://";
}

bool has_png_signature(const std::vector<std::uint8_t>& b) {
  static const std::uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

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
    while (left > 0) {
      ssize_t w = ::write(fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        std::string e = w < 0 ? std::strerror(errno) : "short write";
        ::close(fd);
        return err(fmt::format("{}: {}", path.string(), e));
      }
      p += w;
      left -= static_cast<std::size_t>(w);
    }
    if (::close(fd) != 0) return err(fmt::format("{}: {}", path.string(), std::strerror(errno)));
    return file;
  }
}

std::optional<fs::path> dev_framedata_dir(const fs::path& start) {
  std::error_code ec;
  fs::path dir = start;
  for (;;) {
    if (fs::is_directory(dir / "public" / "framedata" / "t8", ec)) return dir;
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

Result<std::vector<std::vector<std::string>>> parse_csv(std::string_view text) {
  if (!is_valid_utf8(text)) return err("CSV error: invalid UTF-8");
  std::vector<std::vector<std::string>> records;
  std::size_t i = 0, line = 1;
  while (i < text.size()) {
    // A blank line is no record.
    if (text[i] == '\n') { ++i; ++line; continue; }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') { i += 2; ++line; continue; }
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
          if (text[i] == '\n') ++line;
          field.push_back(text[i++]);
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
          return err(fmt::format("CSV error: record {}: unexpected text after a quoted field", record_line));
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
               !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          if (text[i] == '"')
            return err(fmt::format("CSV error: record {}: quote inside an unquoted field", record_line));
          field.push_back(text[i++]);
        }
      }
      rec.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') { ++i; continue; }
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') { ++i; ++line; }
      break;
    }
    records.push_back(std::move(rec));
  }
  return records;
}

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

Status save_hidden_ledger(const fs::path& root, const std::string& wavu_id, bool hidden,
                          const std::string& reason) {
  const fs::path csv_path = root / "spike" / "janames" / "kouryaku" / "ja-hidden.csv";
  const fs::path json_path = root / "public" / "framedata" / "t8" / "ja-hidden.json";
  for (const fs::path& p : {csv_path, json_path})
    if (auto link = first_link_beneath(root, p)) return err(fmt::format("{}: {}", kLinkedLedgerPath, link->string()));
  std::map<std::string, std::string> ledger;
  std::error_code ec;
  if (fs::exists(csv_path, ec)) {
    auto text = read_file(csv_path);
    if (!text.ok()) return err(text.error());
    auto rows = parse_csv(text.value());
    if (!rows.ok()) return err(rows.error());
    for (std::size_t r = 1; r < rows.value().size(); ++r) {
      const auto& rec = rows.value()[r];
      if (rec.empty()) continue;
      ledger[rec[0]] = rec.size() > 1 ? rec[1] : std::string();
    }
  }
  if (hidden) ledger[wavu_id] = reason;
  else ledger.erase(wavu_id);

  std::vector<std::vector<std::string>> out{{"wavuId", "reason"}};
  Json doc = Json::object();
  for (const auto& [id, why] : ledger) {
    out.push_back({id, why});
    doc[id] = why;
  }
  auto made = ensure_dir(csv_path.parent_path());
  if (!made.ok()) return made;
  auto wrote = write_file_atomic(csv_path, write_csv(out));
  if (!wrote.ok()) return wrote;
  return write_file_atomic(json_path, to_compact_json(doc));
}

}  // namespace toravel
