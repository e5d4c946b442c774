/*
 * Finds the development server's port by scanning the arguments in order, stopping with an error
 * at a malformed "--dev=" and skipping unrelated ones.
 */
#include "lib/dev_run.h"

#include "lib/app_config.h"

namespace toravel {

Result<std::optional<int>> dev_run_port(const std::vector<std::string>& args) {
  std::optional<int> port;
  const std::string with_port = "--dev=";
  for (const std::string& a : args) {
    if (a == "--dev") {
      port = app_config().dev_server_port;
      continue;
    }
    if (a.compare(0, with_port.size(), with_port) != 0) continue;
    const std::string digits = a.substr(with_port.size());
    int value = 0;
    // Five digits at most keep value inside int; 99999 gets through here and fails the range test.
    bool ok = !digits.empty() && digits.size() <= 5;
    for (char c : digits) {
      if (c < '0' || c > '9') ok = false;
      else value = value * 10 + (c - '0');
    }
    if (!ok || value < 1 || value > 65535) return err("`" + a + "` names no port (1..65535)");
    port = value;
  }
  return port;
}

}  // namespace toravel
