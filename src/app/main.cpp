// toravel: the desktop companion. Everything but the backend choice lives in src/lib.
#include <gtk/gtk.h>

#include "lib/lifecycle.h"
#include "platform/linux/linux_platform.h"

namespace toravel {
PageFileTable embedded_page_files();
}

int main(int argc, char** argv) {
  toravel::linux_backend::prepare_process();
  gtk_init(&argc, &argv);
  // Immortal: detached threads keep using the platform until the process ends.
  auto* backend = new toravel::linux_backend::LinuxPlatform(argc, argv);
  toravel::RunOptions options;
  options.pages = toravel::embedded_page_files();
  options.event_loop = [backend] { backend->run_loop(); };
  return toravel::run(backend->platform(), options);
}
