// toravel: the desktop companion. Everything but the backend choice lives in src/lib.
#include <gtk/gtk.h>

#include "common/log.h"
#include "lib/dev_run.h"
#include "lib/lifecycle.h"
#include "lib/test_hooks.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/webkit_host.h"

namespace toravel {
PageFileTable embedded_page_files();
}

namespace {

// Builds with the test hooks only: the web views accept a loopback stand-in's throw-away
// certificate for 127.0.0.1. Without the hooks every certificate error is refused.
void trust_test_certificate(toravel::Platform& platform) {
  if (!toravel::test_hooks().test_certificate) return;
  auto pem = toravel::test_hooks().test_certificate(platform.env);
  if (!pem || pem->empty()) return;
  auto* host = dynamic_cast<toravel::linux_backend::WebKitHost*>(&platform.windows);
  if (!host) return;
  if (auto s = host->trust_test_certificate(*pem, "127.0.0.1"); !s)
    toravel::log_line("test certificate: " + s.error());
}

}  // namespace

int main(int argc, char** argv) {
  toravel::linux_backend::prepare_process();
  gtk_init(&argc, &argv);
  // Immortal: detached threads keep using the platform until the process ends.
  auto* backend = new toravel::linux_backend::LinuxPlatform(argc, argv);
  trust_test_certificate(backend->platform());
  toravel::RunOptions options;
  options.pages = toravel::embedded_page_files();
  options.event_loop = [backend] { backend->run_loop(); };
#ifdef TORAVEL_DEV_RUN
  // Developer builds only (the CMake option TORAVEL_DEV_RUN): --dev shows the main window's pages
  // from the development page server. Release and package builds have no such switch.
  if (auto dev = toravel::dev_run_port(backend->platform().env.args()); !dev) {
    toravel::log_line("development run: " + dev.error());
    return 2;
  } else if (*dev) {
    options.dev_server_port = *dev;
    toravel::log_line("development run: the main window shows the pages of http://127.0.0.1:" +
                      std::to_string(**dev));
  }
#endif
  return toravel::run(backend->platform(), options);
}
