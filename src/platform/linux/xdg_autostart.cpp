// Start at log-on through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/toravel.desktop).
#include <cstdlib>
#include <string_view>
#include <sstream>
#include <system_error>

#include "common/atomic_file.h"
#include "platform/linux/linux_basics.h"

namespace toravel::linux_backend {

namespace fs = std::filesystem;

namespace {
// Characters the Exec grammar reserves; an argument without them is written as it is.
bool needs_quoting(const std::string& arg) {
  // An empty argument left bare would vanish between two spaces of the Exec line, so it has to be
  // written as "".
  if (arg.empty()) return true;
  for (char c : arg)
    if (std::string_view(" \t\n\"'\\><~|&;$*?#()`%=").find(c) != std::string_view::npos ||
        static_cast<unsigned char>(c) < 0x20)
      return true;
  return false;
}
}  // namespace

// Two escaping layers in a fixed order: the second pass must also double the backslashes the first
// one added. So a$b becomes "a\$b" and then "a\\$b" in the file, and a single backslash in the
// argument ends up as four.
std::string desktop_exec_arg(const std::string& arg) {
  // Quoting rule of Exec: inside double quotes, escape " ` $ \ with a backslash; "%" is "%%".
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // Then the string-value rule of the file: every backslash doubled, control characters escaped.
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Undoes only the string-value layer, so the result keeps its Exec quoting: "a\\$b" in the file
// comes back as "a\$b". An unknown escape yields the character after the backslash, and a lone
// backslash at the end is kept.
std::string desktop_unescape(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char n = value[++i];
      out += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
    } else {
      out += value[i];
    }
  }
  return out;
}

Result<fs::path> XdgAutostart::entry_path() const {
  fs::path base;
  // A relative XDG_CONFIG_HOME counts as unset and falls through to HOME.
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && v[0] == '/') {
    base = v;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = fs::path(h) / ".config";
  } else {
    return err("no configuration folder");
  }
  return base / "autostart" / "toravel.desktop";
}

Status XdgAutostart::enable(const std::vector<std::string>& args) {
  auto path = entry_path();
  if (!path) return err(path.error());
  auto exe = folders_.executable();
  if (!exe) return err(exe.error());
  // The program path is quoted unconditionally, the arguments only where needed: /opt/t with --min
  // gives "/opt/t" --min.
  std::string exec = desktop_exec_arg(exe->string());
  for (const auto& a : args) exec += " " + (needs_quoting(a) ? desktop_exec_arg(a) : a);
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=TORAVEL\n"
      "Exec=" + exec + "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  if (auto s = ensure_dir(path->parent_path(), 0755); !s) return s;
  return write_file_atomic(*path, text, 0644);
}

Status XdgAutostart::disable() {
  auto path = entry_path();
  if (!path) return err(path.error());
  std::error_code ec;
  // Removing a file that does not exist leaves ec clear, so disabling twice succeeds.
  fs::remove(*path, ec);
  if (ec) return err(ec.message());
  return {};
}

std::optional<LogonEntry> XdgAutostart::read_entry() {
  auto path = entry_path();
  if (!path) return std::nullopt;
  auto text = read_file(*path, 64 * 1024);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::string line, section;
  std::optional<std::string> exec;
  // Either key below can switch this off and nothing switches it back on, so their order in the
  // file does not matter.
  bool enabled = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      section = line;
      continue;
    }
    // Other groups, such as desktop actions, may carry an Exec of their own, which must not
    // replace the main one.
    if (section != "[Desktop Entry]") continue;
    // Splitting at the first '=' keeps later ones in the value: Exec=app --x=1 gives "app --x=1".
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    // With repeated Exec lines the last one wins.
    if (key == "Exec") exec = desktop_unescape(value);
    else if (key == "Hidden" && value == "true") enabled = false;
    else if (key == "X-GNOME-Autostart-enabled" && value == "false") enabled = false;
  }
  // Only a missing Exec means no entry; an empty "Exec=" still gives one, with an empty command.
  if (!exec) return std::nullopt;
  return LogonEntry{*exec, enabled};
}

}  // namespace toravel::linux_backend
