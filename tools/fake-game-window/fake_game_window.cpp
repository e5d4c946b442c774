// A stand-in game window for the scanner's end-to-end tests. Usage:
//   toravel-fake-game-window <title> [--class <app-class>] [--plain]
// The window asks to be full screen (as the game runs) unless --plain is given. With --class the
// window carries that WM_CLASS and no _NET_WM_PID, so its application name is the class.
// Commands on standard input, one a line:
//   window <w> <h> leave full screen and take that size
//   show <file>   paint a frame file: "<w> <h>\n" then w*h*4 bytes R G B A
//   black         paint the window black
//   iconic        ask the window manager to minimise the window
//   quit          close the window and end
// It answers "ready" on standard output once the window is mapped, and "ok" after each command.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Picture {
  int w = 1920, h = 1080;
  std::vector<char> bgrx;  // what XPutImage wants on a 24-bit TrueColor visual
};

bool load(const std::string& path, Picture& p) {
  std::ifstream in(path, std::ios::binary);
  int w = 0, h = 0;
  if (!(in >> w >> h) || w <= 0 || h <= 0) return false;
  in.get();
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
  if (!in.read(reinterpret_cast<char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()))) return false;
  p.w = w;
  p.h = h;
  p.bgrx.resize(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    p.bgrx[i] = static_cast<char>(rgba[i + 2]);
    p.bgrx[i + 1] = static_cast<char>(rgba[i + 1]);
    p.bgrx[i + 2] = static_cast<char>(rgba[i]);
    p.bgrx[i + 3] = 0;
  }
  return true;
}

void paint(Display* d, Window w, GC gc, Picture& p) {
  if (p.bgrx.empty()) {
    XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
    XFillRectangle(d, w, gc, 0, 0, 10000, 10000);
  } else {
    XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0, p.bgrx.data(),
                               static_cast<unsigned>(p.w), static_cast<unsigned>(p.h), 32, 0);
    XPutImage(d, w, gc, img, 0, 0, 0, 0, static_cast<unsigned>(p.w), static_cast<unsigned>(p.h));
    img->data = nullptr;
    XDestroyImage(img);
  }
  XSync(d, False);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <title> [--class <app-class>] [--plain]\n", argv[0]);
    return 2;
  }
  std::string klass;
  bool plain = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--class") == 0 && i + 1 < argc) klass = argv[++i];
    else if (std::strcmp(argv[i], "--plain") == 0) plain = true;
  }
  XInitThreads();
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const int screen = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 1920, 1080, 0, 0, BlackPixel(d, screen));
  const std::string title = argv[1];
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XStoreName(d, w, title.c_str());
  const std::string cls = klass.empty() ? "fake-game" : klass;
  XClassHint hint{const_cast<char*>(cls.c_str()), const_cast<char*>(cls.c_str())};
  XSetClassHint(d, w, &hint);
  const Atom wm_state = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  if (!plain)
    XChangeProperty(d, w, wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&fullscreen), 1);
  // No _NET_WM_PID when a class is given, so the application name comes from the class.
  if (klass.empty()) {
    long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
  }
  XSelectInput(d, w, ExposureMask | StructureNotifyMask);
  XMapWindow(d, w);
  GC gc = XCreateGC(d, w, 0, nullptr);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify) break;
  }
  Picture pic;  // black until shown
  paint(d, w, gc, pic);
  std::cout << "ready" << std::endl;

  // Repaint on exposure from a second connection's view: poll events between commands.
  std::string line;
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == Expose) paint(d, w, gc, pic);
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(0, &fds);
    FD_SET(ConnectionNumber(d), &fds);
    timeval tv{0, 100000};
    if (select(std::max(0, ConnectionNumber(d)) + 1, &fds, nullptr, nullptr, &tv) <= 0) continue;
    if (!FD_ISSET(0, &fds)) continue;
    if (!std::getline(std::cin, line)) break;
    if (line.rfind("show ", 0) == 0) {
      Picture next;
      if (load(line.substr(5), next)) {
        pic = std::move(next);
      }
      paint(d, w, gc, pic);
    } else if (line.rfind("window ", 0) == 0) {
      unsigned ww = 0, hh = 0;
      if (std::sscanf(line.c_str() + 7, "%u %u", &ww, &hh) == 2 && ww && hh) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = wm_state;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 0;  // remove
        ev.xclient.data.l[1] = static_cast<long>(fullscreen);
        ev.xclient.data.l[3] = 1;
        XSendEvent(d, RootWindow(d, screen), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        XResizeWindow(d, w, ww, hh);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        paint(d, w, gc, pic);
      }
    } else if (line == "black") {
      pic.bgrx.clear();
      paint(d, w, gc, pic);
    } else if (line == "iconic") {
      XIconifyWindow(d, w, screen);
      XSync(d, False);
    } else if (line == "quit") {
      break;
    }
    std::cout << "ok" << std::endl;
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return 0;
}
