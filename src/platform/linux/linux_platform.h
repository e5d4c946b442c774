#pragma once
// The real backend: GTK 3, WebKitGTK 4.1, X11, libayatana-appindicator3, XDG folders and
// autostart, flock + a Unix socket for single instance. Construct it on the main thread after
// gtk_init; run_loop() runs the GTK main loop.
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace toravel::linux_backend {

class LinuxPlatform {
 public:
  LinuxPlatform(int argc, char** argv);
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Platform& platform();
  void run_loop();

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

// Prepares the process before gtk_init: X11 threads, the X11 GDK backend.
void prepare_process();

}  // namespace toravel::linux_backend
