#pragma once
// The platform layer in one place. Every routine of the shell takes its facilities from here,
// so the same code runs on the GTK/WebKit/X11 backend and on the in-memory fake.
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/hotkey.h"
#include "platform/known_folders.h"
#include "platform/logon_start.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/threads.h"
#include "platform/tray.h"
#include "platform/ui_dispatcher.h"
#include "platform/url_launcher.h"
#include "platform/webview.h"
#include "platform/window_host.h"

namespace toravel {

// Owned by their own headers (window_capture.h, ocr_engine.h).
class WindowCapture;
namespace platform {
class OcrEngineFactory;
}  // namespace platform

struct Platform {
  UiDispatcher& ui;
  Clock& clock;
  ThreadSpawner& threads;
  Environment& env;
  ProcessControl& process;
  KnownFolders& folders;
  UrlLauncher& launcher;
  WindowHost& windows;
  WebViewHost& webviews;
  TrayHost& tray;
  HotkeyHost& hotkeys;
  SingleInstance& instance;
  NamedLocks& locks;
  LogonStart& logon;
  PackagedStartup& packaged;
  WindowCapture* capture = nullptr;  // set by backends that can list and capture windows
  platform::OcrEngineFactory* ocr = nullptr;   // set when an OCR engine is available
};

}  // namespace toravel
