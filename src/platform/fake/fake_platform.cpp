/*
 * Stands in for the platform services in tests: calls change plain in-memory state and leave a
 * line in a shared operation log. The usual path of an operation is to ask the log whether a
 * failure was planned for its name, then record itself, then change state, so a planned failure
 * leaves both log and state as they were. Work given to the UI queue or to detached threads waits
 * until the test runs it, and sleeping just moves the clock. Other methods play the outside world,
 * such as a page navigating or a key being pressed, and call the handlers the program registered.
 */
#include "platform/fake/fake_platform.h"

#include "platform/bridge.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace toravel::fake {

namespace fs = std::filesystem;

// ---- OpLog
void OpLog::add(std::string op) {
  std::lock_guard lk(mu_);
  ops_.push_back(std::move(op));
}
std::vector<std::string> OpLog::ops() const {
  std::lock_guard lk(mu_);
  return ops_;
}
std::vector<std::string> OpLog::ops_of(const std::string& prefix) const {
  std::lock_guard lk(mu_);
  std::vector<std::string> out;
  for (auto& o : ops_)
    if (o.rfind(prefix, 0) == 0) out.push_back(o.substr(prefix.size()));
  return out;
}
void OpLog::clear() {
  std::lock_guard lk(mu_);
  // Planned failures stay in place; only the record is emptied.
  ops_.clear();
}
void OpLog::fail(const std::string& op, std::string message, int times) {
  std::lock_guard lk(mu_);
  // A second plan for the same name replaces the first, message and count alike.
  failures_[op] = {std::move(message), times};
}
std::optional<std::string> OpLog::should_fail(const std::string& op) {
  std::lock_guard lk(mu_);
  auto it = failures_.find(op);
  if (it == failures_.end()) return std::nullopt;
  auto msg = it->second.first;
  // With times 2 the first hit leaves 1 and the second reaches 0 and drops the plan. A plan made
  // with 0 or less never counts down, so it keeps failing.
  if (it->second.second > 0 && --it->second.second == 0) failures_.erase(it);
  return msg;
}

// ---- FakeUi
bool FakeUi::post(std::function<void()> fn) {
  std::lock_guard lk(mu_);
  if (closed_) return false;
  queue_.push_back(std::move(fn));
  return true;
}
// Drains the queue on the calling thread and returns how many tasks ran. Tasks posted by a running
// task are run in the same call, so a task that always posts itself again would keep it from
// returning.
int FakeUi::run_pending() {
  int n = 0;
  while (true) {
    std::function<void()> fn;
    {
      std::lock_guard lk(mu_);
      if (queue_.empty()) return n;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // Called after the lock is released, because a task may post and post takes the same mutex.
    fn();
    ++n;
  }
}

// ---- FakeClock
void FakeClock::sleep_ms(std::int64_t ms) {
  now_ += ms;
  slept_ += ms;
  // The hook runs after the time has moved and gets the new time, so it can change the scene as of
  // that moment.
  if (on_sleep) on_sleep(now_);
}

// ---- FakeThreads
Status FakeThreads::spawn_detached(std::string name, std::function<void()> body,
                                   std::size_t stack_bytes) {
  // Failures are planned per thread name, and a failed spawn leaves nothing pending.
  if (auto f = log_.should_fail("thread:" + name)) return err(*f);
  log_.add("thread:spawn " + name + (stack_bytes ? " stack=" + std::to_string(stack_bytes) : ""));
  std::lock_guard lk(mu_);
  // The name is copied here because the next line moves it away.
  pending_.emplace_back(name, std::move(body));
  names_.push_back(std::move(name));
  return {};
}
Status FakeThreads::run_joined(std::function<void()> body, std::size_t stack_bytes) {
  if (auto f = log_.should_fail("thread:joined")) return err(*f);
  log_.add("thread:joined stack=" + std::to_string(stack_bytes));
  // Runs on the caller's own thread, so the body has finished on return just as after a join. The
  // stack size is only logged.
  body();
  return {};
}
bool FakeThreads::run(const std::string& name) {
  std::function<void()> body;
  {
    std::lock_guard lk(mu_);
    // Names may repeat; the one spawned first is taken first, and each body runs once.
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](auto& p) { return p.first == name; });
    if (it == pending_.end()) return false;
    body = std::move(it->second);
    pending_.erase(it);
  }
  // Outside the lock, so the body can spawn further threads.
  body();
  return true;
}
std::vector<std::string> FakeThreads::spawned() const {
  std::lock_guard lk(mu_);
  // Includes threads whose body has already been run.
  return names_;
}

// ---- FakeEnv
std::optional<std::string> FakeEnv::get(const std::string& name) const {
  auto it = vars.find(name);
  if (it == vars.end()) return std::nullopt;
  return it->second;
}

// ---- FakeProcess
void FakeProcess::exit(int code) {
  exit_code = code;
  log_.add("process:exit " + std::to_string(code));
  // A real exit doesn't return, so the exception keeps the code after the call from running. The
  // code is stored first for tests that look at it later.
  throw ExitCalled{code};
}
void FakeProcess::relaunch() {
  log_.add("process:relaunch");
  // Leaves exit_code as it was; a relaunch shows in the log and in the exception.
  throw ExitCalled{0};
}

// ---- FakeFolders
FakeFolders::FakeFolders(OpLog& log) : log_(log) {
  std::string tmpl = (fs::temp_directory_path() / "toravel-fake.XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a null
  // byte.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) root = buf.data();
}
FakeFolders::~FakeFolders() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor. An empty
  // root means no directory was made, so there is nothing to remove.
  if (!root.empty()) fs::remove_all(root, ec);
}
// Builds the path without creating it. The const_cast is needed because should_fail may count a
// plan down while the folder queries are const.
Result<fs::path> FakeFolders::sub(const char* op, const char* name) const {
  if (auto f = const_cast<OpLog&>(log_).should_fail(std::string("folders:") + op)) return err(*f);
  return root / name;
}
Result<fs::path> FakeFolders::app_data() const { return sub("app_data", "config/com.toravel.app"); }
Result<fs::path> FakeFolders::local_app_data() const { return sub("local_app_data", "data/com.toravel.app"); }
Result<fs::path> FakeFolders::downloads() const { return sub("downloads", "Downloads"); }
Result<fs::path> FakeFolders::runtime() const {
  auto p = sub("runtime", "runtime");
  if (p) {
    std::error_code ec;
    // Unlike the other folders this one is created on request; an error in doing so is dropped and
    // the path is returned all the same.
    fs::create_directories(*p, ec);
  }
  return p;
}
Result<fs::path> FakeFolders::resources() const { return sub("resources", "resources"); }
Result<fs::path> FakeFolders::executable() const { return sub("executable", "resources/toravel"); }

// ---- FakeLauncher
Status FakeLauncher::open_url(const std::string& url) {
  // Checked first, so a refused address neither uses up a planned failure nor appears in the log.
  if (!is_http_url(url)) return err("http/https のURLのみ開けます");
  if (auto f = log_.should_fail("launcher:open_url")) return err(*f);
  log_.add("launcher:open " + url);
  opened.push_back(url);
  return {};
}
Status FakeLauncher::open_startup_settings() {
  if (auto f = log_.should_fail("launcher:open_startup_settings")) return err(*f);
  log_.add("launcher:startup-settings");
  return {};
}

// ---- FakeWindow
FakeWindow::FakeWindow(OpLog& log, WindowSpec s) : spec(std::move(s)), log_(log) {
  state.visible = spec.visible;
  state.size = spec.inner_size;
  url = spec.url;
  title = spec.title;
  // The cast drops any fraction. Without a position in the spec, state.pos keeps its default.
  if (spec.position) state.pos = Point{static_cast<int>(spec.position->x), static_cast<int>(spec.position->y)};
  state.origin = origin_of(spec.url);
}
// The gate for the window's commands, which change state only if it succeeds. Names are
// "label:operation" with any arguments included, so a failure for a resize must be planned as
// "main:set_size 800x600", not "main:set_size". A destroyed window is refused before the plan is
// asked, so the plan isn't spent.
Status FakeWindow::op(const std::string& name) {
  if (destroyed) return err("window destroyed");
  if (auto f = log_.should_fail(spec.label + ":" + name)) return err(*f);
  log_.add(spec.label + ":" + name);
  return {};
}
// Queries answer nullopt for a destroyed window or a planned failure. They aren't logged, which
// keeps polling out of the recorded operations.
#define FAKE_QUERY(name, expr)                                  \
  if (destroyed) return std::nullopt;                           \
  if (log_.should_fail(spec.label + ":" + (name))) return std::nullopt; \
  return (expr);
std::optional<bool> FakeWindow::is_visible() { FAKE_QUERY("is_visible", state.visible) }
std::optional<bool> FakeWindow::is_maximized() { FAKE_QUERY("is_maximized", state.maximized) }
std::optional<bool> FakeWindow::is_minimized() { FAKE_QUERY("is_minimized", state.minimized) }
std::optional<Point> FakeWindow::outer_position() { FAKE_QUERY("outer_position", state.pos) }
std::optional<Size> FakeWindow::inner_size() { FAKE_QUERY("inner_size", state.size) }
std::optional<std::string> FakeWindow::page_origin() { FAKE_QUERY("page_origin", state.origin) }
std::optional<Size> FakeWindow::outer_size() { FAKE_QUERY("outer_size", outer.value_or(state.size)) }
std::optional<double> FakeWindow::scale_factor() { FAKE_QUERY("scale_factor", scale) }
std::optional<std::string> FakeWindow::current_url() { FAKE_QUERY("current_url", url) }
#undef FAKE_QUERY
Status FakeWindow::show() {
  auto s = op("show");
  if (s) state.visible = true;
  return s;
}
Status FakeWindow::show_no_activate() {
  auto s = op("show_no_activate");
  if (s) state.visible = true;
  return s;
}
Status FakeWindow::hide() {
  auto s = op("hide");
  // A hidden window loses focus too. The comma puts both assignments under the if.
  if (s) state.visible = false, state.focused = false;
  return s;
}
Status FakeWindow::unminimize() {
  auto s = op("unminimize");
  if (s) state.minimized = false;
  return s;
}
Status FakeWindow::maximize() {
  auto s = op("maximize");
  if (s) state.maximized = true;
  return s;
}
Status FakeWindow::unmaximize() {
  auto s = op("unmaximize");
  if (s) state.maximized = false;
  return s;
}
Status FakeWindow::focus() {
  auto s = op("focus");
  if (s) state.focused = true;
  return s;
}
Status FakeWindow::set_position(Point p) {
  auto s = op("set_position " + std::to_string(p.x) + "," + std::to_string(p.y));
  if (s) state.pos = p;
  return s;
}
Status FakeWindow::set_size(Size z) {
  auto s = op("set_size " + std::to_string(z.w) + "x" + std::to_string(z.h));
  if (s) state.size = z;
  return s;
}
Status FakeWindow::set_fullscreen(bool on) {
  auto s = op(std::string("set_fullscreen ") + (on ? "1" : "0"));
  if (s) state.fullscreen = on;
  return s;
}
Status FakeWindow::set_decorated(bool on) {
  auto s = op(std::string("set_decorated ") + (on ? "1" : "0"));
  if (s) state.decorated = on;
  return s;
}
// Only logged: state.pos stays as it was, since no monitor geometry is consulted.
Status FakeWindow::center() { return op("center"); }
Status FakeWindow::set_title(const std::string& title) {
  auto s = op("set_title");
  if (s) this->title = title;
  return s;
}
Status FakeWindow::navigate(const std::string& url) {
  auto s = op("navigate");
  // The origin follows the address, so page_origin answers for the new page at once.
  if (s) this->url = url, state.origin = origin_of(url);
  return s;
}
Status FakeWindow::clear_website_data() {
  auto s = op("clear_website_data");
  if (s) ++website_data_clears;
  return s;
}
// Plays a navigation started by the page, so it bypasses op and isn't logged. Without a handler it
// is allowed.
bool FakeWindow::page_navigates(const std::string& url, bool user_gesture) {
  bool allowed = !spec.on_navigation || spec.on_navigation(*this, url, user_gesture);
  // The handler may have destroyed the window, hence the second look at destroyed before the
  // address is changed.
  if (allowed && !destroyed) this->url = url, state.origin = origin_of(url);
  return allowed;
}
void FakeWindow::page_opens_window(const std::string& url) {
  if (spec.on_new_window) spec.on_new_window(*this, url);
}
void FakeWindow::isolated_script_posts(const std::string& text) {
  // Delivered only if the spec named an isolated world, as without one there is no script world to
  // post from.
  if (!destroyed && !spec.isolated_world.empty() && spec.on_isolated_message) spec.on_isolated_message(*this, text);
}
Status FakeWindow::destroy() {
  auto s = op("destroy");
  // Set even when op reports a planned failure, so the window is gone either way. A second destroy
  // gets the "window destroyed" error.
  destroyed = true;
  return s;
}
Status FakeWindow::run_script(const std::string& source) {
  auto s = op("run_script");
  if (s) scripts_run.push_back(source);
  return s;
}
Status FakeWindow::call_page_function(const std::string& name, const std::vector<Json>& args) {
  std::string desc = name + "(";
  // The arguments go into the operation name as JSON, so a call of f with 1 and "a" is logged on
  // main as main:call f(1,"a"), and a planned failure must match that whole text.
  for (std::size_t i = 0; i < args.size(); ++i) desc += (i ? "," : "") + args[i].dump();
  desc += ")";
  auto s = op("call " + desc);
  if (s) page_calls.emplace_back(name, args);
  return s;
}

// ---- FakeWindowHost
Result<std::shared_ptr<Window>> FakeWindowHost::create(const WindowSpec& spec) {
  if (auto f = log_.should_fail("windows:create " + spec.label)) return err(*f);
  // Destroyed windows are skipped by find, so their label can be used again.
  if (find(spec.label)) return err("a window with label `" + spec.label + "` already exists");
  log_.add("windows:create " + spec.label);
  // Windows are never taken out of the list, so a test can still inspect one after its destruction
  // through a pointer it kept.
  windows_.push_back(std::make_shared<FakeWindow>(log_, spec));
  return std::shared_ptr<Window>(windows_.back());
}
std::shared_ptr<Window> FakeWindowHost::find(const std::string& label) {
  for (auto& w : windows_)
    if (!w->destroyed && w->spec.label == label) return w;
  return nullptr;
}
// The pointer is borrowed; the host's list owns the window.
FakeWindow* FakeWindowHost::fake(const std::string& label) {
  for (auto& w : windows_)
    if (!w->destroyed && w->spec.label == label) return w.get();
  return nullptr;
}
std::vector<std::string> FakeWindowHost::labels() {
  std::vector<std::string> out;
  for (auto& w : windows_)
    if (!w->destroyed) out.push_back(w->spec.label);
  return out;
}
std::optional<MonitorInfo> FakeWindowHost::primary_monitor() {
  if (log_.should_fail("windows:primary_monitor")) return std::nullopt;
  return monitor;
}
void FakeWindowHost::set_default_icon(int, int, std::vector<unsigned char> rgba) {
  has_icon = !rgba.empty();
}
// Sends an event to the program's handler and returns its answer. Only for CloseRequested does
// true have an effect: the window is then marked destroyed directly, without passing through op.
bool FakeWindowHost::fire(const std::string& label, WindowEvent event) {
  FakeWindow* w = fake(label);
  if (!w || !handler_) return false;
  bool close = handler_(*w, event);
  if (event.kind == WindowEventKind::CloseRequested && close) {
    log_.add(label + ":closed");
    w->destroyed = true;
  }
  return close;
}

// ---- FakeWebViews
Status FakeWebViews::register_scheme(const std::string& scheme, SchemeHandler handler,
                                     bool secure) {
  if (auto f = log_.should_fail("webviews:scheme " + scheme)) return err(*f);
  log_.add("webviews:scheme " + scheme + (secure ? " secure" : ""));
  schemes_[scheme] = std::move(handler);
  // Kept beside the handler so tests can check how the scheme was registered.
  secure_schemes[scheme] = secure;
  return {};
}
std::shared_ptr<std::optional<FakeWebViews::Reply>> FakeWebViews::post(const PageMessage& msg) {
  // Shared between caller and reply, so an answer given after this returns still has a place to
  // go. It stays empty until then, and for good if no handler is set.
  auto out = std::make_shared<std::optional<Reply>>();
  if (!handler_) return out;
  handler_(msg, InvokeReply([out](bool ok, std::string text) { *out = Reply{ok, std::move(text)}; }));
  return out;
}
std::optional<SchemeResponse> FakeWebViews::request(const std::string& scheme,
                                                    const std::string& uri) {
  auto it = schemes_.find(scheme);
  if (it == schemes_.end()) return std::nullopt;
  return it->second(uri);
}

// ---- Tray
Status FakeTrayIcon::set_menu(const std::vector<TrayMenuItem>& items) {
  if (auto f = log_.should_fail("tray:set_menu")) return err(*f);
  std::string d;
  // Texts are joined with a bar and a separator shows as a dash, for example "Open|-|Quit".
  for (auto& i : items) d += (d.empty() ? "" : "|") + (i.separator ? std::string("-") : i.text);
  log_.add("tray:menu " + d);
  spec.menu = items;
  return {};
}
Status FakeTrayIcon::set_visible(bool v) {
  if (auto f = log_.should_fail("tray:set_visible")) return err(*f);
  log_.add(std::string("tray:visible=") + (v ? "1" : "0"));
  visible_ = v;
  return {};
}
Result<TrayIcon*> FakeTray::create(const TraySpec& spec) {
  if (auto f = log_.should_fail("tray:create")) return err(*f);
  if (find(spec.id)) return err("tray icon exists");
  log_.add("tray:create " + spec.id);
  icons_.push_back(std::make_unique<FakeTrayIcon>(log_, spec));
  // Each icon has its own allocation, so this pointer stays good when the list grows.
  return static_cast<TrayIcon*>(icons_.back().get());
}
TrayIcon* FakeTray::find(const std::string& id) { return icon(id); }
void FakeTray::set_host(bool present) {
  // Only a real change is logged and reported; setting the same value twice does nothing.
  if (host_ == present) return;
  host_ = present;
  log_.add(std::string("tray:host=") + (present ? "1" : "0"));
  if (on_host_change_) on_host_change_(present);
}
FakeTrayIcon* FakeTray::icon(const std::string& id) {
  for (auto& i : icons_)
    if (i->spec.id == id) return i.get();
  return nullptr;
}

// ---- Hotkeys
Status FakeHotkeys::register_key(const Accelerator& acc, Handler handler) {
  if (auto f = log_.should_fail("hotkey:register")) return err(*f);
  log_.add("hotkey:register " + to_string(acc));
  // Duplicates are accepted, and a press then calls each handler registered for the key.
  keys_.emplace_back(acc, std::move(handler));
  return {};
}
void FakeHotkeys::unregister_all() {
  log_.add("hotkey:unregister_all");
  keys_.clear();
}
void FakeHotkeys::press(const Accelerator& acc) {
  // The handler runs while keys_ is being walked, so it must not register or unregister keys.
  for (auto& [a, h] : keys_)
    if (a == acc) h(acc, HotkeyState::Pressed);
}
void FakeHotkeys::release(const Accelerator& acc) {
  for (auto& [a, h] : keys_)
    if (a == acc) h(acc, HotkeyState::Released);
}
std::vector<Accelerator> FakeHotkeys::registered() const {
  std::vector<Accelerator> out;
  for (auto& k : keys_) out.push_back(k.first);
  return out;
}

// ---- Instance
Result<InstanceRole> FakeInstance::acquire(const std::string& app_id, SecondLaunch on_second) {
  if (auto f = log_.should_fail("instance:acquire")) return err(*f);
  log_.add("instance:acquire " + app_id);
  // Kept whatever role is returned, so second_launch reaches it in either case.
  on_second_ = std::move(on_second);
  return role;
}
void FakeInstance::second_launch(std::vector<std::string> args, std::string cwd) {
  if (on_second_) on_second_(std::move(args), std::move(cwd));
}

bool FakeLocks::exists(const std::string& name) {
  ++probes;
  // The hook gets the count with this probe included and runs before the lookup, so a test can
  // release or take a lock at a chosen probe.
  if (before_probe) before_probe(probes);
  return held.count(name) > 0;
}

// ---- Logon start
Status FakeLogon::enable(const std::vector<std::string>& args) {
  if (auto f = log_.should_fail("logon:enable")) return err(*f);
  std::string cmd = "/opt/toravel/toravel";
  // Arguments are appended with single spaces and no quoting, so one containing a space can't be
  // told from two.
  for (auto& a : args) cmd += " " + a;
  log_.add("logon:enable " + cmd);
  entry = LogonEntry{cmd, true};
  return {};
}
Status FakeLogon::disable() {
  if (auto f = log_.should_fail("logon:disable")) return err(*f);
  log_.add("logon:disable");
  entry.reset();
  return {};
}

// ---- Packaged startup
Result<StartupTaskState> FakePackaged::state() {
  if (!packaged || !task_state) return err("no package identity");
  return *task_state;
}
Result<StartupTaskState> FakePackaged::request_enable() {
  if (!packaged || !task_state) return err("no package identity");
  log_.add("packaged:request_enable");
  // Only Disabled moves, and it moves to enable_result, which may be a state other than enabled.
  // From other states the request is logged and the state returned unchanged.
  if (*task_state == StartupTaskState::Disabled) task_state = enable_result;
  return *task_state;
}
Status FakePackaged::disable() {
  if (!packaged || !task_state) return err("no package identity");
  if (auto f = log_.should_fail("packaged:disable")) return err(*f);
  log_.add("packaged:disable");
  task_state = StartupTaskState::Disabled;
  return {};
}

FakePlatform::FakePlatform()
    : platform{ui,       clock,    threads, env,      process, folders, launcher, windows,
               webviews, tray,     hotkeys, instance, locks,   logon,   packaged} {}

}  // namespace toravel::fake
