#pragma once
// Labelled GTK windows, each with one WebKitWebView and its own WebKitUserContentManager (so a
// page message always names its window), custom schemes, and the page message channel.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/bridge.h"
#include "platform/platform.h"

namespace toravel::linux_backend {

class WebKitHost;

// Shared by the host's list while open and by whoever holds it (WindowHost::find). The GTK side
// knows it only through signal handlers, all let go when its window is destroyed; the list lets go
// of it on the loop's next turn, once the destroy has run its course.
class GtkAppWindow final : public Window, public std::enable_shared_from_this<GtkAppWindow> {
 public:
  GtkAppWindow(WebKitHost& host, const WindowSpec& spec);
  const std::string& label() const override { return label_; }
  std::optional<bool> is_visible() override;
  std::optional<bool> is_maximized() override;
  std::optional<bool> is_minimized() override;
  std::optional<Point> outer_position() override;
  std::optional<Size> inner_size() override;
  std::optional<Size> outer_size() override;
  std::optional<double> scale_factor() override;
  Status show() override;
  Status show_no_activate() override;
  Status hide() override;
  Status unminimize() override;
  Status maximize() override;
  Status unmaximize() override;
  Status focus() override;
  Status set_position(Point p) override;
  Status set_size(Size s) override;
  Status set_fullscreen(bool on) override;
  Status set_decorated(bool on) override;
  Status center() override;
  Status set_title(const std::string& title) override;
  Status destroy() override;
  std::optional<std::string> current_url() override;
  Status navigate(const std::string& url) override;
  Status clear_website_data() override;
  std::optional<std::string> page_origin() override;
  Status run_script(const std::string& source) override;
  Status call_page_function(const std::string& name, const std::vector<Json>& args) override;

  bool destroyed() const { return destroyed_; }

 private:
  template <class F>
  Status on_ui(F&& f);
  template <class T, class F>
  std::optional<T> query(F&& f);
  int scale() const;

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  // The web view and its content manager with the window's init scripts and message channels.
  WebKitWebView* make_view(const WindowSpec& spec, WebKitWebContext* ctx);
  // The side windows' pieces (webkit_side.cpp): own policies, background, first position.
  void apply_side_spec(const WindowSpec& spec);
  static void on_isolated_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  WebKitHost& host_;
  std::string label_;
  std::string bridge_origin_;  // empty: no page bridge
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> destroyed_{false};
  std::optional<Point> last_pos_;
  std::optional<Size> last_size_;
  GdkWindowState state_ = GdkWindowState(0);
  NavigationPolicy on_navigation_;
  NewWindowHook on_new_window_;
  std::function<void(Window&, const std::string&)> on_isolated_message_;
  // The view goes back to the host when the window closes (WindowSpec::reuse_web_view).
  bool reusable_ = false;
  std::vector<std::string> init_scripts_;
};

class WebKitHost final : public WindowHost, public WebViewHost {
 public:
  WebKitHost(UiDispatcher& ui, KnownFolders& folders);
  // WindowHost
  Result<std::shared_ptr<Window>> create(const WindowSpec& spec) override;
  std::shared_ptr<Window> find(const std::string& label) override;
  std::vector<std::string> labels() override;
  std::optional<MonitorInfo> primary_monitor() override;
  void set_event_handler(EventHandler handler) override { events_ = std::move(handler); }
  void set_default_icon(int w, int h, std::vector<unsigned char> rgba) override;
  // WebViewHost
  Status register_scheme(const std::string& scheme, SchemeHandler handler, bool secure) override;
  void set_message_handler(MessageHandler handler) override { messages_ = std::move(handler); }

  UiDispatcher& ui() { return ui_; }
  WebKitWebContext* context();
  // The web context of a window group's data folder (empty: the application's own), made on
  // first use. UI thread.
  WebKitWebContext* context_for(const std::filesystem::path& data_folder, bool private_data = false);
  // The hidden web view of `ctx` whose web process the windows asking for a shared one join
  // (as its related views), made on first use and kept for the host's life. UI thread.
  WebKitWebView* shared_process_view(WebKitWebContext* ctx);
  // The kept view of a closed window of `label` (a reference the caller then owns), or null
  // when there is none for this context and these scripts. UI thread.
  WebKitWebView* take_spare_view(const std::string& label, WebKitWebContext* ctx,
                                 const std::vector<std::string>& init_scripts);
  // Takes `view` out of its closing `window`, blanks it and keeps it for the next window of
  // `label`. UI thread.
  void keep_spare_view(const std::string& label, const std::vector<std::string>& init_scripts,
                       GtkWidget* window, WebKitWebView* view);
  // Test programs only: accept this one certificate (a PEM file) for `host` in the window
  // groups' contexts, for loopback servers with a throw-away certificate. The product never
  // calls it, so it keeps refusing every certificate error.
  Status trust_test_certificate(const std::string& pem_file, const std::string& host);
  const EventHandler& events() const { return events_; }
  const MessageHandler& messages() const { return messages_; }
  GdkPixbuf* icon() const { return icon_; }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);

  UiDispatcher& ui_;
  KnownFolders& folders_;
  WebKitWebContext* context_ = nullptr;
  EventHandler events_;
  MessageHandler messages_;
  GdkPixbuf* icon_ = nullptr;
  std::mutex mu_;
  // The open windows, and closed ones until the loop's next turn (see GtkAppWindow).
  std::vector<std::shared_ptr<GtkAppWindow>> windows_;
  friend class GtkAppWindow;
  void release(GtkAppWindow* closed);
  std::map<std::string, SchemeHandler> schemes_;
  std::map<std::filesystem::path, WebKitWebContext*> group_contexts_;
  WebKitWebContext* private_context_ = nullptr;
  std::map<WebKitWebContext*, WebKitWebView*> shared_process_views_;
  struct SpareView {
    std::string label;
    std::vector<std::string> init_scripts;
    WebKitWebView* view;  // ours: out of any window
  };
  std::vector<SpareView> spare_views_;  // at most one per label
  std::vector<std::pair<GTlsCertificate*, std::string>> test_certificates_;
};

using toravel::origin_of;

}  // namespace toravel::linux_backend
