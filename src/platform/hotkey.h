#pragma once
// System-wide hot keys (Ctrl+Shift+K for the manual scan).
#include <functional>
#include <string>

#include "common/result.h"

namespace toravel {

struct Accelerator {
  bool ctrl = false, alt = false, shift = false, super = false;
  std::string key;  // "A".."Z", "0".."9", "F1".."F12"
  bool operator==(const Accelerator&) const = default;
};

// "Control+Shift+K", "Ctrl+Alt+F5", "Super+1" (case-insensitive names, at least one modifier
// is not required). An error text naming what is wrong.
Result<Accelerator> parse_accelerator(const std::string& text);
std::string to_string(const Accelerator& acc);  // "Control+Shift+K"

enum class HotkeyState { Pressed, Released };

class HotkeyHost {
 public:
  virtual ~HotkeyHost() = default;
  using Handler = std::function<void(const Accelerator&, HotkeyState)>;
  // Handler runs on the UI thread. An error when the key is taken by another client.
  virtual Status register_key(const Accelerator& acc, Handler handler) = 0;
  virtual void unregister_all() = 0;
};

}  // namespace toravel
