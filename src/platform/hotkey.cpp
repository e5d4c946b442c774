/*
 * Turns shortcut text into an Accelerator and back. The parser cuts the text at each plus sign,
 * reads the last part as the key and the earlier ones as modifiers, all in upper case. The writer
 * puts modifiers in a fixed order, so equal values give equal text.
 */
#include "platform/hotkey.h"

#include <cctype>
#include <vector>

namespace toravel {

namespace {
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Expects upper case. Among the F keys "F12" gives n = 12 and passes, while "F13" fails the range
// and "F05" fails for its leading zero.
bool is_key_name(const std::string& k) {
  if (k.size() == 1) return std::isalnum(static_cast<unsigned char>(k[0])) != 0;
  if (k.size() >= 2 && k.size() <= 3 && k[0] == 'F') {
    int n = 0;
    for (std::size_t i = 1; i < k.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(k[i]))) return false;
      n = n * 10 + (k[i] - '0');
    }
    return n >= 1 && n <= 12 && k[1] != '0';
  }
  return false;
}
}  // namespace

Result<Accelerator> parse_accelerator(const std::string& text) {
  if (text.empty()) return err("empty shortcut");
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto plus = text.find('+', start);
    // Empty parts are kept, so "Ctrl++K" fails on an empty modifier and "Ctrl+" on an empty key.
    parts.push_back(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  Accelerator acc;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto m = upper(parts[i]);
    if (m == "CONTROL" || m == "CTRL" || m == "COMMANDORCONTROL" || m == "CMDORCTRL") acc.ctrl = true;
    else if (m == "SHIFT") acc.shift = true;
    else if (m == "ALT" || m == "OPTION") acc.alt = true;
    else if (m == "SUPER" || m == "META" || m == "CMD" || m == "COMMAND") acc.super = true;
    else return err("unknown modifier `" + parts[i] + "`");
  }
  auto key = upper(parts.back());
  // The exact length keeps the prefix from being cut off anything longer than one letter.
  if (key.size() == 4 && key.rfind("KEY", 0) == 0) key = key.substr(3);      // "KeyK"
  if (key.size() == 6 && key.rfind("DIGIT", 0) == 0) key = key.substr(5);    // "Digit1"
  if (!is_key_name(key)) return err("unsupported key `" + parts.back() + "`");
  acc.key = key;
  return acc;
}

std::string to_string(const Accelerator& acc) {
  std::string s;
  if (acc.ctrl) s += "Control+";
  if (acc.alt) s += "Alt+";
  if (acc.shift) s += "Shift+";
  if (acc.super) s += "Super+";
  return s + acc.key;
}

}  // namespace toravel
