#pragma once
// The small facilities of the real backend (internal to the backend).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace toravel::linux_backend {

class GtkUi final : public UiDispatcher {
 public:
  GtkUi() : ui_thread_(std::this_thread::get_id()) {}
  bool is_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
  bool post(std::function<void()> fn) override;
  void close() { closed_ = true; }

 private:
  std::thread::id ui_thread_;
  std::atomic<bool> closed_{false};
};

class RealClock final : public Clock {
 public:
  std::int64_t unix_ms() const override;
  std::int64_t steady_ms() const override;
  void sleep_ms(std::int64_t ms) override;
};

class PosixThreads final : public ThreadSpawner {
 public:
  Status spawn_detached(std::string name, std::function<void()> body,
                        std::size_t stack_bytes) override;
  Status run_joined(std::function<void()> body, std::size_t stack_bytes) override;
};

class ProcessEnv final : public Environment {
 public:
  ProcessEnv(int argc, char** argv);
  std::optional<std::string> get(const std::string& name) const override;
  std::vector<std::string> args() const override { return args_; }
  std::string working_dir() const override;

 private:
  std::vector<std::string> args_;
};

class LinuxProcess final : public ProcessControl {
 public:
  explicit LinuxProcess(std::vector<std::string> args) : args_(std::move(args)) {}
  [[noreturn]] void exit(int code) override;
  [[noreturn]] void relaunch() override;

 private:
  std::vector<std::string> args_;
};

// The resource folder of an executable: <prefix>/lib/toravel when it runs as <prefix>/bin/<name>
// and that folder exists (an install prefix, an unpacked package or update), else the
// executable's own folder (the build tree). Found from the executable, never from a build path.
std::filesystem::path resource_dir_for(const std::filesystem::path& executable);

class XdgFolders final : public KnownFolders {
 public:
  Result<std::filesystem::path> app_data() const override;
  Result<std::filesystem::path> local_app_data() const override;
  Result<std::filesystem::path> downloads() const override;
  Result<std::filesystem::path> runtime() const override;
  Result<std::filesystem::path> resources() const override;
  Result<std::filesystem::path> executable() const override;
};

class XdgLauncher final : public UrlLauncher {
 public:
  Status open_url(const std::string& url) override;
  Status open_startup_settings() override;
};

// No package identity on Linux: the startup task is never there.
class NoPackage final : public PackagedStartup {
 public:
  bool is_packaged() override { return false; }
  Result<StartupTaskState> state() override { return err("no package identity"); }
  Result<StartupTaskState> request_enable() override { return err("no package identity"); }
  Status disable() override { return err("no package identity"); }
};

class FlockInstance final : public SingleInstance, public NamedLocks {
 public:
  // A later launch has `read_deadline_ms` in all to send its arguments.
  FlockInstance(KnownFolders& folders, UiDispatcher& ui, int read_deadline_ms = 2000)
      : folders_(folders), ui_(ui), read_deadline_ms_(read_deadline_ms) {}
  Result<InstanceRole> acquire(const std::string& app_id, SecondLaunch on_second) override;
  bool exists(const std::string& name) override;

 private:
  KnownFolders& folders_;
  UiDispatcher& ui_;
  int read_deadline_ms_;
  SecondLaunch on_second_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  friend int instance_accept(int, unsigned, void*);
};

class XdgAutostart final : public LogonStart {
 public:
  explicit XdgAutostart(KnownFolders& folders) : folders_(folders) {}
  Status enable(const std::vector<std::string>& args) override;
  Status disable() override;
  std::optional<LogonEntry> read_entry() override;

 private:
  Result<std::filesystem::path> entry_path() const;
  KnownFolders& folders_;
};

// Desktop Entry quoting of one Exec argument, then the string-value escaping of the file.
std::string desktop_exec_arg(const std::string& arg);
// Reverses the string-value escaping of a .desktop value ("\\s", "\\n", "\\t", "\\r", "\\\\").
std::string desktop_unescape(const std::string& value);

}  // namespace toravel::linux_backend
