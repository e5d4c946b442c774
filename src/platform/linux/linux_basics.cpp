/*
 * Implements the small system services of the backend on GLib, pthreads, procfs and environment
 * variables. Both ways to run a thread pass through one starter that hands a heap block to the new
 * thread. Folder lookups build on each other: the config and data folders fall back to the home
 * folder, and resources are found from the executable's path. Failures travel back as error
 * results, except in the two process-ending calls, which never return. The runtime folder is
 * checked and tightened on each request, since the instance lock and socket live in it.
 */
#include "platform/linux/linux_basics.h"

#include <fcntl.h>
#include <glib.h>
#include <pthread.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/atomic_file.h"

extern char** environ;

namespace toravel::linux_backend {

namespace fs = std::filesystem;

// ---- UI dispatcher
namespace {
// Runs on the main loop's thread. Returning G_SOURCE_REMOVE makes the job run once, and GLib then
// calls free_posted, which deletes it.
gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

// May be called from other threads, as the flag is atomic and GLib locks its source list. False
// means the job was dropped unrun; jobs queued before close() stay queued. Default priority puts
// jobs ahead of idle-priority work.
bool GtkUi::post(std::function<void()> fn) {
  if (closed_) return false;
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)),
                  free_posted);
  return true;
}

// ---- clock
std::int64_t RealClock::unix_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
// Counts from an arbitrary start, so only differences mean anything; unlike unix_ms it does not
// jump when the system clock is set.
std::int64_t RealClock::steady_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
void RealClock::sleep_ms(std::int64_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- threads
namespace {
struct ThreadStart {
  std::function<void()> body;
  std::string name;
};
void* thread_main(void* p) {
  // Takes ownership from start_thread, so the body and its captures are destroyed on this thread
  // once it ends.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(p));
  // The name shows in /proc/<pid>/task/*/comm (and in debuggers); the threads this one starts
  // take it over, so a name-read job's helper threads carry its name too. At most 15 bytes.
  if (!start->name.empty()) (void)pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->body();
  return nullptr;
}
Result<pthread_t> start_thread(std::function<void()> body, std::size_t stack, bool detached,
                               std::string name = {}) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Zero keeps the default stack size.
  if (stack) pthread_attr_setstacksize(&attr, stack);
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* start = new ThreadStart{std::move(body), std::move(name)};
  pthread_t t;
  int rc = pthread_create(&t, &attr, thread_main, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread was created to take ownership, so the block is freed here.
    delete start;
    return err(std::strerror(rc));
  }
  return t;
}
}  // namespace

Status PosixThreads::spawn_detached(std::string name, std::function<void()> body,
                                    std::size_t stack_bytes) {
  auto t = start_thread(std::move(body), stack_bytes, true, std::move(name));
  if (!t) return err(t.error());
  return {};
}

// Blocks until the body has returned, so the body may refer to the caller's locals. The thread
// must stay joinable for that.
Status PosixThreads::run_joined(std::function<void()> body, std::size_t stack_bytes) {
  auto t = start_thread(std::move(body), stack_bytes, false);
  if (!t) return err(t.error());
  pthread_join(*t, nullptr);
  return {};
}

// ---- environment
ProcessEnv::ProcessEnv(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i]);
}
// A variable set to an empty string gives an empty string, not nullopt.
std::optional<std::string> ProcessEnv::get(const std::string& name) const {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}
std::string ProcessEnv::working_dir() const {
  std::error_code ec;
  auto p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

// ---- process
void LinuxProcess::exit(int code) {
  // _exit does not flush stdio buffers, so pending output would be lost without this.
  std::fflush(stdout);
  std::fflush(stderr);
  // _exit: detached threads still run, so static destructors must not.
  ::_exit(code);
}

// Replaces the process image under the same pid with the same arguments. The instance lock's
// descriptor is close-on-exec, so the new image can take that lock again. execv returns only on
// failure, hence the exit code 1.
void LinuxProcess::relaunch() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<char*> argv;
  for (auto& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  ::_exit(1);
}

// ---- folders
namespace {
Result<fs::path> home() {
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return err("no home folder");
}
// A relative value counts as unset. With HOME=/home/u, XDG_CONFIG_HOME=/cfg gives /cfg, while
// "cfg" or nothing gives /home/u/.config.
Result<fs::path> xdg(const char* var, const char* fallback) {
  if (const char* v = std::getenv(var); v && *v && v[0] == '/') return fs::path(v);
  auto h = home();
  if (!h) return h;
  return *h / fallback;
}
}  // namespace

Result<fs::path> XdgFolders::app_data() const {
  auto d = xdg("XDG_CONFIG_HOME", ".config");
  if (!d) return d;
  return *d / kAppIdentifier;
}

Result<fs::path> XdgFolders::local_app_data() const {
  auto d = xdg("XDG_DATA_HOME", ".local/share");
  if (!d) return d;
  return *d / kAppIdentifier;
}

Result<fs::path> XdgFolders::downloads() const {
  if (const char* v = std::getenv("XDG_DOWNLOAD_DIR"); v && v[0] == '/') return fs::path(v);
  if (const char* g = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); g && *g) {
    auto h = home();
    // glib answers the home folder itself when no Downloads folder is configured.
    if (!h || fs::path(g) != *h) return fs::path(g);
  }
  auto h = home();
  if (!h) return h;
  return *h / "Downloads";
}

Result<fs::path> XdgFolders::runtime() const {
  fs::path dir;
  if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && v[0] == '/') {
    dir = fs::path(v) / "toravel";
  } else {
    dir = fs::temp_directory_path() / ("toravel-" + std::to_string(getuid()));
  }
  // An existing folder is fine here; the checks below decide whether it is usable.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return err("cannot create " + dir.string() + ": " + std::strerror(errno));
  struct stat st {};
  // lstat, not stat: a link is then seen as a link and fails the directory test instead of being
  // followed.
  if (::lstat(dir.c_str(), &st) != 0) return err("cannot read " + dir.string());
  // Someone else's folder, or a link planted in a shared temp folder, is never used.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return err(dir.string() + " is not a private folder of this user");
  // Done after the owner check. For example, 0755 & 077 is 055, so the folder is narrowed to 0700.
  if ((st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
  return dir;
}

Result<fs::path> XdgFolders::executable() const {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return err("cannot resolve the executable: " + ec.message());
  return p;
}

// With the folder present, /opt/t/bin/app gives /opt/t/lib/toravel; /work/build/app gives
// /work/build. The error_code overload makes a failed lookup count as absent rather than throw.
fs::path resource_dir_for(const fs::path& executable) {
  fs::path dir = executable.parent_path();
  if (dir.filename() == "bin") {
    std::error_code ec;
    fs::path installed = dir.parent_path() / "lib" / "toravel";
    if (fs::is_directory(installed, ec)) return installed;
  }
  return dir;
}

Result<fs::path> XdgFolders::resources() const {
  auto exe = executable();
  if (!exe) return exe;
  return resource_dir_for(*exe);
}

// ---- launcher
Status XdgLauncher::open_url(const std::string& url) {
  if (!is_http_url(url)) return err("http/https のURLのみ開けます");
  // argv, never a shell: the address reaches xdg-open as one argument.
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "xdg-open", &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return err(std::string("xdg-open を起動できません: ") + std::strerror(rc));
  // Waits on its own thread so the finished child does not remain a zombie and the caller is not
  // held up.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return {};
}

Status XdgLauncher::open_startup_settings() {
  return err("この環境にはスタートアップアプリの設定画面がありません");
}

}  // namespace toravel::linux_backend
