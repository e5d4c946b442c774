#pragma once
// Labelled top-level windows, each holding one web view. Queries report failure (nullopt), because
// several rules branch on "could not be read"; operations return a Status that callers mostly
// ignore. Positions and sizes are physical pixels. Methods may be called from any thread (they
// hop to the UI thread themselves).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "common/result.h"

namespace toravel {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// A position in logical pixels (physical pixels divided by the display scale).
struct LogicalPoint {
  double x = 0, y = 0;
  bool operator==(const LogicalPoint&) const = default;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct MonitorInfo {
  Size size;           // physical pixels
  double scale = 1.0;  // the display scale
};

class Window;
// Sees every navigation the window starts, custom schemes included; false refuses it. The web
// view cannot tell a frame's load from the page's own, so `user_gesture` (a click or key the
// user gave) is what marks a navigation the user asked for.
using NavigationPolicy = std::function<bool(Window& window, const std::string& url, bool user_gesture)>;
// A page of the window asked for a new window. None is ever created; the hook may load the
// address somewhere itself.
using NewWindowHook = std::function<void(Window& window, const std::string& url)>;

struct WindowSpec {
  std::string label;
  std::string url;                        // first page the web view loads
  std::string title = "TORAVEL";
  Size inner_size{1280, 860};              // logical pixels
  Size min_inner_size{480, 600};           // logical pixels
  bool visible = false;                    // created hidden unless asked
  bool dark_theme = true;
  std::vector<std::string> init_scripts;  // top frame, document start, in this order
  bool page_bridge = false;               // inject the command bridge (main / sf6 only)
  // With the page bridge: the one origin whose documents get the init scripts, whose messages
  // are taken and to which events are delivered; and the bridge's half that runs in its own
  // script world (kBridgeWorld), the only place the message handler exists.
  std::string bridge_origin;
  std::string bridge_world_script;
  std::optional<LogicalPoint> position;   // outer position; nullopt = the window system places it
  std::optional<Rgb> background;          // opaque, on the window and on its web view
  // Cookies, storage and caches of a window group: windows naming the same folder share them.
  // Empty = the application's own website data.
  std::filesystem::path data_folder;
  // With no data folder: website data kept in memory only, shared by the windows that ask for
  // it and apart from the application's own.
  bool private_data = false;
  // Windows opened and closed again and again: the web view is kept when the window closes
  // (emptied to a blank page) and taken by the next window of the same label, website data and
  // init scripts, and these windows' views share one long-lived web process of their website
  // data. Without it each window makes a web view and starts a web process, which it tears down
  // when it closes. For windows of outside pages only: a window with the page bridge is refused
  // it, one with an isolated world never takes a kept view, and the shared process never shows
  // a page of ours.
  bool reuse_web_view = false;
  NavigationPolicy on_navigation;          // unset = no policy of the window's own
  NewWindowHook on_new_window;             // new windows are refused whether or not it is set
  // Scripts of ours that run in a script world of their own (top frame, document start), with a
  // message channel that exists only in that world: window.webkit.messageHandlers[world]. A
  // page's own scripts reach neither. Each message's text goes to `on_isolated_message`.
  std::string isolated_world;
  std::vector<std::string> isolated_scripts;
  std::function<void(Window& window, const std::string& text)> on_isolated_message;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual std::optional<bool> is_visible() = 0;
  virtual std::optional<bool> is_maximized() = 0;
  virtual std::optional<bool> is_minimized() = 0;
  virtual std::optional<Point> outer_position() = 0;
  virtual std::optional<Size> inner_size() = 0;
  virtual std::optional<Size> outer_size() = 0;  // frame included
  virtual std::optional<double> scale_factor() = 0;

  virtual Status show() = 0;
  // Shows the window without giving it the focus or raising it over the active window.
  virtual Status show_no_activate() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  virtual Status focus() = 0;
  virtual Status set_position(Point p) = 0;
  virtual Status set_size(Size s) = 0;  // inner size
  virtual Status set_fullscreen(bool on) = 0;
  virtual Status set_decorated(bool on) = 0;
  virtual Status center() = 0;
  virtual Status set_title(const std::string& title) = 0;
  // Destroys the window (no close-request event).
  virtual Status destroy() = 0;

  // The address the web view shows now, as the web view reports it.
  virtual std::optional<std::string> current_url() = 0;
  virtual Status navigate(const std::string& url) = 0;
  // Removes every kind of website data (cookies, storage, caches) of the window's data folder;
  // returns when it is done.
  virtual Status clear_website_data() = 0;

  // The origin of the page the web view shows now ("sf6://localhost", "toravel://localhost"),
  // as the web view reports it, never as a page claims it.
  virtual std::optional<std::string> page_origin() = 0;
  // Runs a script of ours in the page's top frame (fire and forget).
  virtual Status run_script(const std::string& source) = 0;
  // Calls the page function `name` with the given JSON arguments as real arguments (never pasted
  // into script source): the way events reach a page.
  virtual Status call_page_function(const std::string& name, const std::vector<Json>& args) = 0;
};

enum class WindowEventKind { CloseRequested, Moved, Resized, FocusChanged };

struct WindowEvent {
  WindowEventKind kind;
  bool focused = false;  // FocusChanged only
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // A window is shared by its host, while it is open, and by whoever holds it: a holder may call
  // it after it closed (its calls then fail) and the object goes with the last holder. Hold a
  // window only as long as the work at hand; its label finds it again.
  virtual Result<std::shared_ptr<Window>> create(const WindowSpec& spec) = 0;
  virtual std::shared_ptr<Window> find(const std::string& label) = 0;  // nullptr when no such window
  virtual std::vector<std::string> labels() = 0;
  // The primary monitor; nullopt when there is none.
  virtual std::optional<MonitorInfo> primary_monitor() = 0;
  // The one window-event handler. For CloseRequested the handler returns true to let the
  // window close and false to keep it; the return value is ignored for other kinds.
  using EventHandler = std::function<bool(Window&, const WindowEvent&)>;
  virtual void set_event_handler(EventHandler handler) = 0;
  // The default window icon (16 x 16 RGBA) used by every window and the tray.
  virtual void set_default_icon(int w, int h, std::vector<unsigned char> rgba) = 0;
};

}  // namespace toravel
