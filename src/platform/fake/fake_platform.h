#pragma once
// In-memory backend for unit tests: scripted windows, an op log, failure injection per
// operation and a virtual clock, so 0.5 s / 8 s / 60 s timings run instantly.
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace toravel::fake {

// Thrown by FakeProcess::exit so the routine under test stops where the real process would end.
struct ExitCalled {
  int code;
};

// One shared log of platform operations, "<who>:<op>" (e.g. "main:show", "tray:visible=1"),
// and the failure switch per operation name.
class OpLog {
 public:
  void add(std::string op);
  std::vector<std::string> ops() const;
  // Ops beginning with `prefix` ("main:"), in order.
  std::vector<std::string> ops_of(const std::string& prefix) const;
  void clear();
  // Makes the operation `op` ("main:is_visible", "tray:create") fail (`times` < 0: always).
  void fail(const std::string& op, std::string message = "injected failure", int times = -1);
  std::optional<std::string> should_fail(const std::string& op);

 private:
  mutable std::mutex mu_;
  std::vector<std::string> ops_;
  std::map<std::string, std::pair<std::string, int>> failures_;
};

class FakeUi final : public UiDispatcher {
 public:
  bool is_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
  bool post(std::function<void()> fn) override;
  // Runs every queued task (and those they queue) on the calling thread.
  int run_pending();
  void set_closed(bool closed) { closed_ = closed; }

 private:
  std::thread::id ui_thread_ = std::this_thread::get_id();
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
};

class FakeClock final : public Clock {
 public:
  std::int64_t unix_ms() const override { return base_unix_ + now_; }
  std::int64_t steady_ms() const override { return now_; }
  // Advances the virtual time; also calls the sleep hook (tests use it to change the world).
  void sleep_ms(std::int64_t ms) override;
  void advance(std::int64_t ms) { now_ += ms; }
  std::int64_t slept_total() const { return slept_; }
  std::function<void(std::int64_t now)> on_sleep;

 private:
  std::atomic<std::int64_t> now_{0};
  std::atomic<std::int64_t> slept_{0};
  std::int64_t base_unix_ = 1'760'000'000'000;
};

class FakeThreads final : public ThreadSpawner {
 public:
  explicit FakeThreads(OpLog& log) : log_(log) {}
  Status spawn_detached(std::string name, std::function<void()> body,
                        std::size_t stack_bytes) override;
  Status run_joined(std::function<void()> body, std::size_t stack_bytes) override;
  // Runs (and removes) the first spawned thread body whose name is `name`; false when none.
  // An ExitCalled thrown by the body propagates.
  bool run(const std::string& name);
  std::vector<std::string> spawned() const;

 private:
  OpLog& log_;
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, std::function<void()>>> pending_;
  std::vector<std::string> names_;
};

class FakeEnv final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override;
  std::vector<std::string> args() const override { return args_; }
  std::string working_dir() const override { return cwd_; }
  std::map<std::string, std::string> vars;
  std::vector<std::string> args_{"/opt/toravel/toravel"};
  std::string cwd_ = "/";
};

class FakeProcess final : public ProcessControl {
 public:
  explicit FakeProcess(OpLog& log) : log_(log) {}
  [[noreturn]] void exit(int code) override;
  [[noreturn]] void relaunch() override;
  std::optional<int> exit_code;

 private:
  OpLog& log_;
};

// Folders under one temporary root, removed with the fake.
class FakeFolders final : public KnownFolders {
 public:
  explicit FakeFolders(OpLog& log);
  ~FakeFolders() override;
  Result<std::filesystem::path> app_data() const override;
  Result<std::filesystem::path> local_app_data() const override;
  Result<std::filesystem::path> downloads() const override;
  Result<std::filesystem::path> runtime() const override;
  Result<std::filesystem::path> resources() const override;
  Result<std::filesystem::path> executable() const override;
  std::filesystem::path root;

 private:
  Result<std::filesystem::path> sub(const char* op, const char* name) const;
  OpLog& log_;
};

class FakeLauncher final : public UrlLauncher {
 public:
  explicit FakeLauncher(OpLog& log) : log_(log) {}
  Status open_url(const std::string& url) override;
  Status open_startup_settings() override;
  std::vector<std::string> opened;

 private:
  OpLog& log_;
};

struct FakeWindowState {
  bool visible = false, maximized = false, minimized = false, focused = false;
  bool fullscreen = false, decorated = true;
  Point pos{100, 100};
  Size size{1280, 860};
  std::string origin;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(OpLog& log, WindowSpec spec);
  const std::string& label() const override { return spec.label; }
  std::optional<bool> is_visible() override;
  std::optional<bool> is_maximized() override;
  std::optional<bool> is_minimized() override;
  std::optional<Point> outer_position() override;
  std::optional<Size> inner_size() override;
  std::optional<Size> outer_size() override;
  std::optional<double> scale_factor() override;
  Status show() override;
  Status show_no_activate() override;
  Status hide() override;
  Status unminimize() override;
  Status maximize() override;
  Status unmaximize() override;
  Status focus() override;
  Status set_position(Point p) override;
  Status set_size(Size s) override;
  Status set_fullscreen(bool on) override;
  Status set_decorated(bool on) override;
  Status center() override;
  Status set_title(const std::string& title) override;
  Status destroy() override;
  std::optional<std::string> current_url() override;
  Status navigate(const std::string& url) override;
  Status clear_website_data() override;
  std::optional<std::string> page_origin() override;
  Status run_script(const std::string& source) override;
  Status call_page_function(const std::string& name, const std::vector<Json>& args) override;

  // A page of the window starts a navigation (by the user's click unless told otherwise): the
  // window's policy decides (no policy: allowed); an allowed one becomes the current address.
  bool page_navigates(const std::string& url, bool user_gesture = true);
  // A page asks for a new window (never created; the hook runs).
  void page_opens_window(const std::string& url);
  // A script of the window's isolated world posts `text` on its channel (a window without the
  // world has no channel, so nothing happens).
  void isolated_script_posts(const std::string& text);

  WindowSpec spec;
  FakeWindowState state;
  std::optional<Size> outer;  // unset: the inner size (no frame)
  double scale = 1.0;
  std::string url;            // the current address
  std::string title;
  int website_data_clears = 0;
  std::vector<std::string> scripts_run;
  // (function name, args) of every page call, e.g. events.
  std::vector<std::pair<std::string, std::vector<Json>>> page_calls;
  bool destroyed = false;

 private:
  Status op(const std::string& name);
  OpLog& log_;
};

class FakeWindowHost final : public WindowHost {
 public:
  explicit FakeWindowHost(OpLog& log) : log_(log) {}
  Result<std::shared_ptr<Window>> create(const WindowSpec& spec) override;
  std::shared_ptr<Window> find(const std::string& label) override;
  std::vector<std::string> labels() override;
  std::optional<MonitorInfo> primary_monitor() override;
  void set_event_handler(EventHandler handler) override { handler_ = std::move(handler); }
  void set_default_icon(int w, int h, std::vector<unsigned char> rgba) override;
  FakeWindow* fake(const std::string& label);
  std::optional<MonitorInfo> monitor = MonitorInfo{{1920, 1080}, 1.0};
  // Delivers a window event as the backend would; for CloseRequested returns whether the
  // window closed (and destroys it then).
  bool fire(const std::string& label, WindowEvent event);
  bool has_icon = false;

 private:
  OpLog& log_;
  EventHandler handler_;
  // Closed windows stay, so that tests can still look at what was done to them.
  std::vector<std::shared_ptr<FakeWindow>> windows_;
};

class FakeWebViews final : public WebViewHost {
 public:
  explicit FakeWebViews(OpLog& log) : log_(log) {}
  Status register_scheme(const std::string& scheme, SchemeHandler handler, bool secure) override;
  void set_message_handler(MessageHandler handler) override { handler_ = std::move(handler); }
  // Posts a page message; returns the reply once given ({ok, text}), nullopt while pending.
  struct Reply {
    bool ok;
    std::string text;
  };
  std::shared_ptr<std::optional<Reply>> post(const PageMessage& msg);
  std::optional<SchemeResponse> request(const std::string& scheme, const std::string& uri);
  std::map<std::string, bool> secure_schemes;

 private:
  OpLog& log_;
  MessageHandler handler_;
  std::map<std::string, SchemeHandler> schemes_;
};

class FakeTrayIcon final : public TrayIcon {
 public:
  FakeTrayIcon(OpLog& log, TraySpec spec) : spec(std::move(spec)), log_(log) {}
  Status set_menu(const std::vector<TrayMenuItem>& items) override;
  Status set_visible(bool visible) override;
  bool visible() const override { return visible_; }
  TraySpec spec;

 private:
  OpLog& log_;
  bool visible_ = true;
};

class FakeTray final : public TrayHost {
 public:
  explicit FakeTray(OpLog& log) : log_(log) {}
  Result<TrayIcon*> create(const TraySpec& spec) override;
  TrayIcon* find(const std::string& id) override;
  bool host_present() override { return host_; }
  void on_host_change(std::function<void(bool)> fn) override { on_host_change_ = std::move(fn); }
  FakeTrayIcon* icon(const std::string& id);
  // A host arrives (true) or goes away (false); the listener hears it when the answer changes.
  void set_host(bool present);

 private:
  OpLog& log_;
  std::vector<std::unique_ptr<FakeTrayIcon>> icons_;
  bool host_ = true;
  std::function<void(bool)> on_host_change_;
};

class FakeHotkeys final : public HotkeyHost {
 public:
  explicit FakeHotkeys(OpLog& log) : log_(log) {}
  Status register_key(const Accelerator& acc, Handler handler) override;
  void unregister_all() override;
  void press(const Accelerator& acc);
  void release(const Accelerator& acc);
  std::vector<Accelerator> registered() const;

 private:
  OpLog& log_;
  std::vector<std::pair<Accelerator, Handler>> keys_;
};

class FakeInstance final : public SingleInstance {
 public:
  explicit FakeInstance(OpLog& log) : log_(log) {}
  Result<InstanceRole> acquire(const std::string& app_id, SecondLaunch on_second) override;
  void second_launch(std::vector<std::string> args, std::string cwd = "/");
  InstanceRole role = InstanceRole::Primary;

 private:
  OpLog& log_;
  SecondLaunch on_second_;
};

class FakeLocks final : public NamedLocks {
 public:
  bool exists(const std::string& name) override;
  std::set<std::string> held;
  int probes = 0;
  // Called before each probe with its number (1-based); tests add a lock from here.
  std::function<void(int probe)> before_probe;
};

class FakeLogon final : public LogonStart {
 public:
  explicit FakeLogon(OpLog& log) : log_(log) {}
  Status enable(const std::vector<std::string>& args) override;
  Status disable() override;
  std::optional<LogonEntry> read_entry() override { return entry; }
  std::optional<LogonEntry> entry;

 private:
  OpLog& log_;
};

class FakePackaged final : public PackagedStartup {
 public:
  explicit FakePackaged(OpLog& log) : log_(log) {}
  bool is_packaged() override { return packaged; }
  Result<StartupTaskState> state() override;
  Result<StartupTaskState> request_enable() override;
  Status disable() override;
  bool packaged = false;
  std::optional<StartupTaskState> task_state;  // nullopt = the task cannot be read
  // What a request to enable turns Disabled into.
  StartupTaskState enable_result = StartupTaskState::Enabled;

 private:
  OpLog& log_;
};

// Everything together; `platform` is what the code under test takes.
class FakePlatform {
 public:
  FakePlatform();
  OpLog log;
  FakeUi ui;
  FakeClock clock;
  FakeThreads threads{log};
  FakeEnv env;
  FakeProcess process{log};
  FakeFolders folders{log};
  FakeLauncher launcher{log};
  FakeWindowHost windows{log};
  FakeWebViews webviews{log};
  FakeTray tray{log};
  FakeHotkeys hotkeys{log};
  FakeInstance instance{log};
  FakeLocks locks;
  FakeLogon logon{log};
  FakePackaged packaged{log};
  Platform platform;
};

}  // namespace toravel::fake
