/*
 * Turns scan diagnostics into JSON text and appends or writes them to private files. Most builders
 * fill a fixed template and pass free text through json_quote, while ticks and debug entries are
 * already JSON and are joined as they are. The scan and round-mark logs are checked for size
 * before each append, so they start afresh once past the limit. RoundMarksTracer prepares its
 * folder once, on first use, and stays silent if that fails. build_miss_report instead assembles a
 * JSON tree and drops parts of it step by step until the text fits.
 */
#include "lib/scan/scan_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/json_text.h"

namespace toravel {
namespace fs = std::filesystem;

namespace {

// Decodes one UTF-8 sequence at `i`; an invalid one yields U+FFFD and consumes one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // The caller must ensure i < s.size().
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Checks the bound as well as the 10xxxxxx pattern, so byte(k) may be used only after cont(k)
  // has held.
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  // Lead bytes C0 and C1 are left out because they could only encode ASCII in two bytes. C3 A9
  // gives (3 << 6) | 0x29 = 0xE9.
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    char32_t c = ((b0 & 0x1F) << 6) | byte(1);
    i += 2;
    return c;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    char32_t c = ((b0 & 0x0F) << 12) | (byte(1) << 6) | byte(2);
    // Refuses overlong forms and surrogates: E0 80 80 would decode to 0, so it falls through to
    // the replacement below.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      i += 3;
      return c;
    }
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    char32_t c = ((b0 & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
    // The lower bound refuses overlong forms, the upper one values past the end of Unicode, which
    // lead byte F4 can still reach.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      i += 4;
      return c;
    }
  }
  // Consuming one byte guarantees progress and lets decoding pick up at the next byte. A text that
  // ends in the cut-off pair E2 82 yields two replacements.
  i += 1;
  return 0xFFFD;
}

// Expects a valid code point, which is what next_code_point returns. 0xE9 becomes C3 A9: 0xC0 | 3,
// then 0x80 | 0x29.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

const char* b(bool v) { return v ? "true" : "false"; }

// One write of the whole buffer to an append-only descriptor, retried when interrupted.
void append_bytes(const fs::path& path, std::string_view bytes) {
  // O_NOFOLLOW refuses a symbolic link as the file itself, and mode 0600 applies only when the
  // file is created. If it cannot be opened, the text is dropped.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // A short write carries on with the rest; any error other than an interruption gives up on what
  // remains.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::optional<std::uint64_t> size_of_file(const fs::path& p) {
  struct stat st {};
  // lstat measures a link itself and not its target. A missing file gives no size, so callers skip
  // their limit check.
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

// n limits the characters kept, not bytes, so the result can take up to 4n bytes. Dropped
// characters do not count: with n = 3, a"bcd gives abc. Invalid bytes turn into U+FFFD and do
// count.
std::string sanitize_trace_text(std::string_view text, std::size_t n) {
  std::string out;
  std::size_t kept = 0;
  std::size_t i = 0;
  while (i < text.size() && kept < n) {
    char32_t c = next_code_point(text, i);
    // Drops control characters, DEL, quotes and backslashes, so the result can stand inside a JSON
    // string without escapes.
    if (c < 32 || (c >= 127 && c <= 159) || c == U'"' || c == U'\\') continue;
    append_utf8(out, c);
    ++kept;
  }
  return out;
}

// Explicit ASCII ranges keep the result independent of the locale, and each byte of a non-ASCII
// character is dropped. "tab_shown-2" becomes "tabshown-2".
std::string keep_trace_kind_chars(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '-' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
      out += c;
  }
  return out;
}

// Order is kept, so true, false, true gives "WLW"; no games give an empty string.
std::string marks_to_wl(const std::vector<bool>& games) {
  std::string out;
  for (bool g : games) out += g ? 'W' : 'L';
  return out;
}

// The result includes the surrounding quotes. Line feeds come out escaped, which keeps a log
// record on one line, and the replace handler turns invalid UTF-8 into U+FFFD where dump would
// otherwise throw.
std::string json_quote(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string tick_dump_line(std::int64_t dumped_at, std::string_view label,
                           const std::deque<std::string>& ticks) {
  // The ticks are finished JSON objects; quoting them would turn them into strings. An empty ring
  // gives "ticks":[].
  std::string joined;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    if (i) joined += ',';
    joined += ticks[i];
  }
  return fmt::format(R"({{"dumpedAt":{},"reason":{},"ticks":[{}]}})", dumped_at, json_quote(label),
                     joined);
}

std::string front_trace_line(std::int64_t dumped_at, std::string_view kind, double ms, bool hidden) {
  // A JSON number cannot be infinite; the command layer never passes one, but keep the line valid.
  if (!std::isfinite(ms)) ms = 0;
  // The duration is rounded to a whole number, so 16.6 is written as 17.
  return fmt::format(R"({{"dumpedAt":{},"reason":"front","kind":{},"ms":{:.0f},"hidden":{}}})",
                     dumped_at, json_quote(kind), ms, b(hidden));
}

std::string gate_trace_line(std::int64_t dumped_at, std::string_view flag, bool value,
                            std::string_view why) {
  return fmt::format(R"({{"dumpedAt":{},"reason":"gate","flag":{},"value":{},"why":{}}})", dumped_at,
                     json_quote(flag), b(value), json_quote(why));
}

std::string fallback_trace_line(std::int64_t dumped_at, std::string_view why,
                                std::string_view sanitized_detail) {
  return fmt::format(R"({{"dumpedAt":{},"reason":"capture-fallback","why":{},"detail":{}}})",
                     dumped_at, json_quote(why), json_quote(sanitized_detail));
}

std::string recovered_trace_line(std::int64_t dumped_at, std::int64_t blank_ms) {
  return fmt::format(R"({{"dumpedAt":{},"reason":"capture-recovered","blankMs":{}}})", dumped_at,
                     blank_ms);
}

void append_scan_trace(const std::optional<fs::path>& folder, std::string_view line) {
  if (!folder) return;
  const fs::path path = *folder / kScanTraceFile;
  // The size is checked before the append, so the file can pass the limit by its last line and is
  // deleted at the next call. No older copy is kept, unlike the round-mark trace.
  if (auto size = size_of_file(path); size && *size > kTraceFileLimit) ::unlink(path.c_str());
  std::string bytes(line);
  // Added to the buffer first, so that a record and its line end go out in the same write.
  bytes += '\n';
  append_bytes(path, bytes);
}

void trace_gate_change(const ScanTraceSink& sink, std::string_view flag, bool value,
                       const std::optional<std::string>& why) {
  // A missing reason is written as "-", and a long one is cut to 160 characters.
  sink.append(gate_trace_line(sink.now(), flag, value, sanitize_trace_text(why.value_or("-"), 160)));
}

// Entries stand one per line within a single JSON array; an empty ring gives "[]".
std::string debug_file_text(const std::deque<std::string>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ",\n";
    out += entries[i];
  }
  out += "]";
  return out;
}

// The closing bracket rules out appending, so the whole array is written anew each time.
void write_debug_file(const std::optional<fs::path>& folder, const std::deque<std::string>& entries) {
  if (!folder) return;
  (void)write_file_atomic(*folder / kScanDebugFile, debug_file_text(entries), 0600);
}

// ts is passed through unix_seconds, whereas the tick records carry milliseconds.
std::string debug_entry_text(std::int64_t now_unix_ms, std::string_view trace, bool online,
                             bool accept, bool fired) {
  return fmt::format(R"({{"ts":{},"tmpl":{},"online":{},"accept":{},"fired":{}}})",
                     unix_seconds(now_unix_ms), json_quote(trace), b(online), b(accept), b(fired));
}

std::string tick_record_text(const TickFields& f, const ScanFragment& frag) {
  // Leaves the object open on purpose: each case below adds its own fields and the closing brace,
  // so a new kind must do the same.
  std::string out = fmt::format(
      R"({{"t":{},"gap":{},"find":{},"cap":{},"mat":{},"mis":{},"tick":{},"det":{},"auto":{})", f.t,
      f.gap, f.find, f.cap, f.mat, f.mis, f.tick, b(f.det), b(f.autoscan));
  switch (frag.kind) {
    case ScanFragmentKind::NotScanned:
      out += R"(,"scan":false})";
      break;
    case ScanFragmentKind::CaptureFailed:
      out += R"(,"scan":true,"capture":"failed"})";
      break;
    case ScanFragmentKind::Read:
      out += fmt::format(R"(,"scan":true,"tmpl":{},"online":{},"accept":{},"fired":{}}})",
                         json_quote(frag.trace), b(frag.online), b(frag.accept), b(frag.fired));
      break;
  }
  return out;
}

std::string round_marks_trace_line(std::int64_t ts_ms, const std::optional<std::string>& key,
                                   bool adopted, std::uint32_t w, std::uint32_t h,
                                   std::string_view debug) {
  // Quotes become apostrophes and line feeds spaces, as readers of this file expect; what else
  // could break the line (backslashes, other control characters) is escaped as JSON.
  std::string soft;
  soft.reserve(debug.size());
  // The text a"b, a line feed, then c becomes a'b c.
  for (char c : debug) soft += c == '"' ? '\'' : c == '\n' ? ' ' : c;
  // A missing key is written as a bare null, which readers can tell from the string "null".
  return fmt::format(R"({{"ts":{},"key":{},"adopted":{},"w":{},"h":{},"debug":{}}})", ts_ms,
                     key ? json_quote(*key) : std::string("null"), b(adopted), w, h,
                     json_quote(soft));
}

// The leading timestamp makes sorting by name match sorting by time, which the pruning in trace
// relies on. 1700000000000, adopted, with "WL|true|false" gives
// 1700000000000_adopt_WL_true_false.jpg.
std::string round_marks_frame_name(std::int64_t ts_ms, bool adopted,
                                   const std::optional<std::string>& key) {
  std::string k = key ? *key : std::string("none");
  std::replace(k.begin(), k.end(), '|', '_');
  return fmt::format("{}_{}_{}.jpg", ts_ms, adopted ? "adopt" : "raw", k);
}

RoundMarksTracer::RoundMarksTracer(std::function<std::optional<fs::path>()> app_data, JpegWriter jpeg)
    : app_data_(std::move(app_data)), jpeg_(std::move(jpeg)) {}

// dir_ is assigned last, so any earlier return leaves it unset and trace then does nothing.
void RoundMarksTracer::set_up() {
  std::optional<fs::path> base = app_data_ ? app_data_() : std::nullopt;
  if (!base) return;
  fs::path dir = *base / "round-marks";
  if (!ensure_dir(dir, 0700).ok()) return;
  std::error_code ec;
  // The marker file is looked for only during this one set-up; creating or removing it later has
  // no effect on this tracer. If the frames folder cannot be made, the text trace stays off as
  // well.
  if (fs::exists(dir / "round-marks-trace.on", ec)) {
    if (!ensure_dir(dir / "frames", 0700).ok()) return;  // tracing off for the process
    frames_ = true;
  }
  dir_ = dir;
}

bool RoundMarksTracer::frames_on() {
  // Both public entry points go through the same once flag, so either may be called first.
  std::call_once(once_, [this] { set_up(); });
  return frames_;
}

void RoundMarksTracer::trace(const RgbaFrame& frame, const std::optional<std::string>& key,
                             std::string_view debug, bool adopted, std::int64_t now_ms) {
  std::call_once(once_, [this] { set_up(); });
  if (!dir_) return;
  const fs::path trace = *dir_ / "trace.jsonl";
  if (auto size = size_of_file(trace); size && *size > kTraceFileLimit) {
    std::error_code ec;
    // Replaces an earlier trace.1.jsonl, so one older file is kept. If the rename fails, the error
    // is ignored and lines go on being added to the current file.
    fs::rename(trace, *dir_ / "trace.1.jsonl", ec);
  }
  append_bytes(trace, round_marks_trace_line(now_ms, key, adopted, frame.width, frame.height, debug) + "\n");
  if (!frames_ || !jpeg_) return;
  const fs::path frames = *dir_ / "frames";
  jpeg_(frame, frames / round_marks_frame_name(now_ms, adopted, key));
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms keep a folder that cannot be read from throwing; the listing simply stops
  // there.
  for (fs::directory_iterator it(frames, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (names.size() <= kRoundMarkFramesKept) return;
  // Oldest first, as the names begin with their timestamp. With two pictures more than the limit,
  // the loop below runs for i = 0 and 1 and removes those two.
  std::sort(names.begin(), names.end());
  for (std::size_t i = 0; i + kRoundMarkFramesKept < names.size(); ++i) fs::remove(frames / names[i], ec);
}

std::optional<std::string> build_miss_report(ScannerState& state, const MissRecord& best,
                                             const std::optional<MissRecord>& alternate,
                                             std::int64_t now_unix_ms) {
  // Parses without exceptions. A description that is not JSON gives no report, which decide_miss
  // labels "miss-nocandidate".
  Json data = Json::parse(best.description, nullptr, false);
  if (data.is_discarded()) return std::nullopt;
  Json report = Json::object();
  report["src"] = "auto";
  report["ts"] = unix_seconds(now_unix_ms);
  report["data"] = std::move(data);
  report["frames"] = Json{{"bestReadableAtMs", best.at_ms}};
  // keep_partial can store one reading as both best and alternate; equal times mark that case, and
  // the copy is left out.
  const bool has_alt = alternate && alternate->at_ms != best.at_ms;
  if (has_alt) {
    Json alt = Json::object();
    alt["kind"] = "failed-ink";
    // Negative when the alternate came first: best at 5000 and alternate at 3500 give -1500.
    alt["dtMs"] = alternate->at_ms - best.at_ms;
    alt["atMs"] = alternate->at_ms;
    // The side that could not be read, not the one that was.
    alt["side"] = alternate->side == 0 ? "L" : "R";
    alt["ink"] = alternate->ink;
    Json alt_data = Json::parse(alternate->description, nullptr, false);
    // An unreadable alternate does not cost the whole report; a note takes its place.
    if (alt_data.is_discarded())
      alt["dataOmitted"] = "invalid-json";
    else
      alt["data"] = std::move(alt_data);
    report["alternate"] = std::move(alt);
  }

  std::string text;
  try {
    text = to_compact_json(report);
    // The alternate is cut before the main reading: first its strips, then all its data.
    if (text.size() > kMissReportLimit && has_alt) {
      Json& alt = report["alternate"];
      if (alt.contains("data") && alt["data"].is_object()) alt["data"].erase("strips");
      alt["stripsOmitted"] = true;
      text = to_compact_json(report);
      if (text.size() > kMissReportLimit) {
        alt.erase("data");
        alt["dataOmitted"] = true;
        text = to_compact_json(report);
      }
    }
    int step = 0;
    // Each pass removes one more part of the main reading and measures again, so it stops at the
    // first size that fits. The order is the sides' "tr" entries, then the strips, then the whole
    // data, and a flag under frames records each cut.
    while (text.size() > kMissReportLimit && step < 3) {
      Json& frames = report["frames"];
      if (step == 0) {
        if (report["data"].is_object() && report["data"].contains("sides") &&
            report["data"]["sides"].is_array())
          for (auto& side : report["data"]["sides"])
            if (side.is_object()) side.erase("tr");
        frames["primaryTraceOmitted"] = true;
      } else if (step == 1) {
        if (report["data"].is_object()) report["data"].erase("strips");
        frames["primaryStripsOmitted"] = true;
      } else {
        report.erase("data");
        frames["primaryDataOmitted"] = true;
      }
      ++step;
      text = to_compact_json(report);
    }
  } catch (const std::exception&) {
    // Serializing can throw, for instance on invalid UTF-8; the caller then sees no report instead
    // of an exception.
    return std::nullopt;
  }
  // Stored before the caller emits the text, so the last report stays available even when the emit
  // fails.
  state.last_miss_report.set(text);
  return text;
}

}  // namespace toravel
