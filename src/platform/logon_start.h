#pragma once
// Start at log-on (an XDG autostart entry here), and the packaged build's startup task, which has
// no Linux equivalent: its rules live in pure code and the real backend reports "unavailable".
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace toravel {

struct LogonEntry {
  std::string command;  // the command line as recorded (program, then arguments)
  bool enabled = true;
};

class LogonStart {
 public:
  virtual ~LogonStart() = default;
  // Records start at log-on of this executable with `args`.
  virtual Status enable(const std::vector<std::string>& args) = 0;
  virtual Status disable() = 0;
  // The normal build's entry as recorded, when there is one.
  virtual std::optional<LogonEntry> read_entry() = 0;
};

enum class StartupTaskState { Disabled, DisabledByUser, Enabled, DisabledByPolicy, EnabledByPolicy, Other };

class PackagedStartup {
 public:
  virtual ~PackagedStartup() = default;
  virtual bool is_packaged() = 0;  // package identity
  virtual Result<StartupTaskState> state() = 0;
  virtual Result<StartupTaskState> request_enable() = 0;
  virtual Status disable() = 0;
};

}  // namespace toravel
