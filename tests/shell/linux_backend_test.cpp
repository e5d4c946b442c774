// Pieces of the Linux backend that need no display: autostart entries, folders, named locks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <filesystem>

#include "common/atomic_file.h"
#include "lib/lifecycle.h"
#include "platform/linux/linux_basics.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/webkit_host.h"

namespace toravel::linux_backend {
namespace {

namespace fs = std::filesystem;

struct TempHome : ::testing::Test {
  fs::path root;
  void SetUp() override {
    char tmpl[] = "/tmp/toravel-linux-test.XXXXXX";
    root = ::mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    fs::create_directories(root / "run");
  }
  void TearDown() override { fs::remove_all(root); }
};

// The program's start fixes glibc's mmap threshold. Left to move, it rises to the size of the
// first frame-sized block freed, and the next frames come from the threads' heaps, whose freed
// middles stay resident (the scan soak's private memory grew with the heap flat).
TEST(ProcessStart, AFrameSizedBlockFreedAfterAnotherStillHasAMappingOfItsOwn) {
  prepare_process();
  auto touch = [](void* p, std::size_t n) {
    auto* bytes = static_cast<volatile unsigned char*>(p);
    for (std::size_t i = 0; i < n; i += 4096) bytes[i] = 1;
  };
  const std::size_t frame = 1920u * 1080u * 4u;
  void* first = std::malloc(frame);
  ASSERT_NE(first, nullptr);
  touch(first, frame);
  std::free(first);
  const std::size_t mapped = mallinfo2().hblks;
  void* next = std::malloc(frame * 3 / 4);
  ASSERT_NE(next, nullptr);
  touch(next, frame * 3 / 4);
  EXPECT_EQ(mallinfo2().hblks, mapped + 1) << "the block came from a heap";
  std::free(next);
  EXPECT_EQ(mallinfo2().hblks, mapped) << "the freed block stayed mapped";
}

// A detached thread carries the name it was started with, and so do the threads it starts (the
// name reader's helpers): the scan soak tells a name read that is still running from threads
// that stay by these names.
TEST(Threads, ADetachedThreadAndItsHelpersCarryItsName) {
  auto comm = [] {
    std::ifstream in("/proc/thread-self/comm");
    std::string name;
    std::getline(in, name);
    return name;
  };
  // The promises are shared: a detached thread may still be returning from set_value.
  auto seen = std::make_shared<std::promise<std::pair<std::string, std::string>>>();
  auto names = seen->get_future();
  PosixThreads threads;
  ASSERT_TRUE(threads.spawn_detached("name-read", [seen, comm] {
    std::string helper;
    std::thread([&] { helper = comm(); }).join();
    seen->set_value({comm(), helper});
  }, 0).ok());
  ASSERT_EQ(names.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto [own, helper] = names.get();
  EXPECT_EQ(own, "name-read");
  EXPECT_EQ(helper, "name-read");
  auto long_name = std::make_shared<std::promise<std::string>>();
  auto cut = long_name->get_future();
  ASSERT_TRUE(threads.spawn_detached("a-name-of-twenty-bytes", [long_name, comm] { long_name->set_value(comm()); }, 0).ok());
  EXPECT_EQ(cut.get(), "a-name-of-twent");  // the system keeps 15 bytes
}

TEST(DesktopEntry, ExecQuotingTable) {
  struct Case {
    const char* arg;
    const char* written;
  } cases[] = {
      {"/opt/toravel/toravel", R"("/opt/toravel/toravel")"},
      {"/opt/my apps/toravel", R"("/opt/my apps/toravel")"},
      {"/opt/100%/toravel", R"("/opt/100%%/toravel")"},
      {R"(/opt/a"b/toravel)", R"("/opt/a\\"b/toravel")"},
      {"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`")"},
      {R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_arg(c.arg), c.written) << c.arg;
  EXPECT_EQ(desktop_unescape(R"(a\\b\sc\n)"), "a\\b c\n");
  // An escape that ends the value, and a lone backslash at the very end, which stays as it is.
  EXPECT_EQ(desktop_unescape(R"(a\s)"), "a ");
  EXPECT_EQ(desktop_unescape(R"(a\)"), "a\\");
}

TEST_F(TempHome, AutostartEntryRoundTrip) {
  XdgFolders folders;
  XdgAutostart autostart(folders);
  EXPECT_FALSE(autostart.read_entry());
  ASSERT_TRUE(autostart.enable({"--autostart"}));
  auto path = root / "config" / "autostart" / "toravel.desktop";
  auto text = read_file(path);
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, ::testing::HasSubstr("\nExec=\"" + folders.executable()->string() + "\" --autostart\n"));
  auto entry = autostart.read_entry();
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->enabled);
  // What the coexistence rule reads back: the quoted program, then the argument.
  EXPECT_EQ(entry->command, "\"" + folders.executable()->string() + "\" --autostart");

  (void)write_file_atomic(path, *text + "Hidden=true\n");
  EXPECT_FALSE(autostart.read_entry()->enabled);
  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(autostart.disable());  // already gone is fine
}

TEST_F(TempHome, ResourcesAreFoundFromTheExecutablesPlace) {
  const fs::path prefix = root / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "lib" / "toravel" / "out-sf6");
  fs::create_directories(root / "build" / "src" / "app" / "out-sf6");
  fs::create_directories(root / "other" / "bin");
  struct Case {
    fs::path exe;
    fs::path resources;
  } cases[] = {
      {prefix / "bin" / "toravel", prefix / "lib" / "toravel"},                        // install prefix, unpacked package
      {root / "build" / "src" / "app" / "toravel", root / "build" / "src" / "app"},  // the build tree
      {root / "other" / "bin" / "toravel", root / "other" / "bin"},                  // bin/ without lib/toravel
  };
  for (const auto& c : cases) EXPECT_EQ(resource_dir_for(c.exe), c.resources) << c.exe;
}

TEST_F(TempHome, RuntimeFolderIsPrivate) {
  XdgFolders folders;
  auto dir = folders.runtime();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, root / "run" / "toravel");
  struct stat st {};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link planted where the folder should be is refused.
  fs::remove(*dir);
  fs::create_directories(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", *dir);
  EXPECT_FALSE(folders.runtime());
}

TEST_F(TempHome, NamedLockSeesAHolder) {
  XdgFolders folders;
  GtkUi ui;
  FlockInstance locks(folders, ui);
  EXPECT_FALSE(locks.exists("com.toravel.app-sim"));
  auto lock = *folders.runtime() / "com.toravel.app-sim.lock";
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(locks.exists("com.toravel.app-sim"));
  ::close(fd);
  EXPECT_FALSE(locks.exists("com.toravel.app-sim"));
}

// Pumps the default main context (where the instance socket and posted work run) until
// `done`, for at most `seconds`.
bool pump_until(const std::function<bool()>& done, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST_F(TempHome, AnIdleOrTricklingSecondLaunchHoldsUpNeitherTheLoopNorTheNextOne) {
  XdgFolders folders;
  GtkUi ui;
  FlockInstance instance(folders, ui, 3000);
  std::vector<std::vector<std::string>> launches;
  auto role = instance.acquire("hand-over-test", [&](std::vector<std::string> args, std::string) {
    launches.push_back(std::move(args));
  });
  ASSERT_TRUE(role);
  ASSERT_EQ(*role, InstanceRole::Primary);
  const std::string path = (*folders.runtime() / "hand-over-test.sock").string();
  auto peer = [&] {
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return s;
  };
  auto closed_by_us = [](int s) {
    char c;
    return ::recv(s, &c, 1, MSG_DONTWAIT) == 0;
  };
  int idle = peer();                      // connects and says nothing
  int trickle = peer();                   // starts a message and never ends it
  ASSERT_EQ(::send(trickle, "{\"args\":[", 9, MSG_NOSIGNAL), 9);
  pump_until([] { return false; }, 1);  // both are taken in and waited on
  const std::string text = R"({"args":["toravel","--x"],"cwd":"/"})";
  int real = peer();
  ASSERT_EQ(::send(real, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  ::close(real);
  ASSERT_TRUE(pump_until([&] { return !launches.empty(); }, 15));
  EXPECT_EQ(launches[0], (std::vector<std::string>{"toravel", "--x"}));
  // The real launch came through while the slow ones were still being waited on ...
  EXPECT_FALSE(closed_by_us(idle));
  EXPECT_FALSE(closed_by_us(trickle));
  // ... and the deadline ends them, each as a launch without arguments, as before.
  EXPECT_TRUE(pump_until([&] { return closed_by_us(idle) && closed_by_us(trickle) && launches.size() == 3; }, 15));
  EXPECT_TRUE(launches[1].empty());
  EXPECT_TRUE(launches[2].empty());
  ::close(idle);
  ::close(trickle);
}

TEST(PageOrigin, FromTheWebViewAddress) {
  struct Case {
    const char* uri;
    const char* origin;
  } cases[] = {{"sf6://localhost/", "sf6://localhost"},
               {"toravel://localhost/log/?x=1", "toravel://localhost"},
               {"toravel://localhost", "toravel://localhost"},
               {"https://evil.example:8443/a#b", "https://evil.example:8443"},
               {"sf6://localhost.evil/x", "sf6://localhost.evil"},
               {"about:blank", ""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.uri), c.origin) << c.uri;
}

TEST(Launcher, RefusesAnythingButHttp) {
  XdgLauncher launcher;
  for (const char* url : {"file:///etc/passwd", "HTTP://x", " http://x", "javascript:alert(1)", "ms-settings:startupapps"}) {
    auto s = launcher.open_url(url);
    ASSERT_FALSE(s) << url;
    EXPECT_EQ(s.error(), "http/https のURLのみ開けます");
  }
}

}  // namespace
}  // namespace toravel::linux_backend
