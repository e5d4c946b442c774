#pragma once
// Ending and restarting the process.
namespace toravel {

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Ends the process with `code` after flushing standard streams. Never returns (the fake backend
  // records the code and throws fake::ExitCalled instead).
  [[noreturn]] virtual void exit(int code) = 0;
  // Starts the program again with the same arguments and ends this process.
  [[noreturn]] virtual void relaunch() = 0;
};

}  // namespace toravel
