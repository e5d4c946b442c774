#include "platform/linux/linux_platform.h"

#include <gtk/gtk.h>
#include <malloc.h>

#include <cstdlib>

#include "platform/linux/appindicator_tray.h"
#include "platform/linux/linux_basics.h"
#include "platform/linux/webkit_host.h"
#include "platform/linux/x11_capture.h"
#include "platform/linux/x11_errors.h"
#include "platform/tesseract/tesseract_ocr.h"
#include "platform/linux/x11_hotkey.h"

namespace toravel::linux_backend {

void prepare_process() {
  // Frames (megabytes each, a few a second) are taken on the scan threads and let go on others.
  // glibc raises its mmap threshold to the size of the first such block freed, after which the
  // frames come from the threads' heaps, whose freed middles stay resident: over 20,000 scan
  // cycles private memory rose 11 to 28 MB while the allocated heap stayed flat. A fixed threshold
  // (set explicitly, it no longer moves) keeps every block of 128 KiB and more in a mapping of
  // its own, given back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // Scan threads talk to X on connections of their own while GTK uses its one.
  linux_x11::init_threads();
  // Positions, key grabs and window lists need X11, also under a Wayland session (XWayland).
  setenv("GDK_BACKEND", "x11", 1);
}

struct LinuxPlatform::Parts {
  Parts(int argc, char** argv)
      : env(argc, argv),
        process(env.args()),
        instance(folders, ui),
        autostart(folders),
        webkit(ui, folders),
        tray(ui, folders),
        platform{ui,     clock, threads,  env,      process,   folders,  launcher, webkit,
                 webkit, tray,  hotkeys,  instance, instance,  autostart, packaged} {}
  GtkUi ui;
  RealClock clock;
  PosixThreads threads;
  ProcessEnv env;
  LinuxProcess process;
  XdgFolders folders;
  XdgLauncher launcher;
  FlockInstance instance;
  XdgAutostart autostart;
  NoPackage packaged;
  WebKitHost webkit;
  IndicatorTray tray;
  X11Hotkeys hotkeys;
  std::unique_ptr<WindowCapture> capture = linux_x11::make_x11_window_capture();
  Platform platform;
};

LinuxPlatform::LinuxPlatform(int argc, char** argv) : parts_(std::make_unique<Parts>(argc, argv)) {
  linux_x11::install_error_handler();
  parts_->platform.capture = parts_->capture.get();
  // One OCR engine for the process; never destroyed, as name reads may still run at exit.
  static auto* ocr = new platform::TesseractOcrFactory();
  parts_->platform.ocr = ocr;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
}

LinuxPlatform::~LinuxPlatform() = default;

Platform& LinuxPlatform::platform() { return parts_->platform; }

void LinuxPlatform::run_loop() { gtk_main(); }

}  // namespace toravel::linux_backend
