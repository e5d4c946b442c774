// The pieces side windows need from WebKitGTK: a navigation and new-window policy of their own
// (custom schemes included), a website-data folder per window group, clearing it, background
// colour, the display scale and placement in logical pixels.
#include <gdk/gdkx.h>
#undef Status  // Xlib macro; ours is toravel::Status

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "common/atomic_file.h"
#include "platform/linux/webkit_host.h"

namespace toravel::linux_backend {
namespace {
// The UI-thread hop of this file's window methods, as webkit_host.cpp does it.
template <class F>
Status on_ui_of(UiDispatcher& ui, const std::atomic<bool>& destroyed, F&& f) {
  return ui.invoke_and_wait([&]() -> Status {
    if (destroyed) return err("window destroyed");
    return f();
  });
}
template <class T, class F>
std::optional<T> query_of(UiDispatcher& ui, const std::atomic<bool>& destroyed, F&& f) {
  return ui.invoke_and_wait([&]() -> std::optional<T> {
    if (destroyed) return std::nullopt;
    return f();
  });
}
}  // namespace

void GtkAppWindow::apply_side_spec(const WindowSpec& spec) {
  on_navigation_ = spec.on_navigation;
  on_new_window_ = spec.on_new_window;
  if (on_navigation_ || on_new_window_)
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  if (spec.background) {
    const Rgb c = *spec.background;
    GdkRGBA bg{c.r / 255.0, c.g / 255.0, c.b / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &bg);
    char css[80];
    std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", c.r, c.g, c.b);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  }
  // GDK coordinates are logical pixels already. Moving before the first map sets the position
  // hint the window manager places the window by.
  if (spec.position)
    gtk_window_move(GTK_WINDOW(window_), static_cast<int>(spec.position->x),
                    static_cast<int>(spec.position->y));
}

gboolean GtkAppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::string url = uri ? uri : "";
  // Keep the decision alive while our code runs: it may close or navigate this very view.
  g_object_ref(decision);
  // The hooks run from copies: one may close this very window, which lets go of the originals.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A new window is never made; the hook may load the address into a window of ours.
    webkit_policy_decision_ignore(decision);
    if (NewWindowHook hook = w->on_new_window_; hook && !w->destroyed_) hook(*w, url);
  } else if (w->destroyed_) {
    webkit_policy_decision_ignore(decision);  // its policy is gone with the window
  } else if (NavigationPolicy policy = w->on_navigation_; !policy) {
    webkit_policy_decision_use(decision);
  } else if (policy(*w, url, webkit_navigation_action_is_user_gesture(action))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  g_object_unref(decision);
  return TRUE;
}

std::optional<Size> GtkAppWindow::outer_size() {
  return query_of<Size>(host_.ui(), destroyed_, [&]() -> std::optional<Size> {
    int w = 0, h = 0;
    if (GdkWindow* gw = gtk_widget_get_window(window_); gw && gtk_widget_get_mapped(window_)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gw, &frame);
      w = frame.width;
      h = frame.height;
    } else {
      gtk_window_get_size(GTK_WINDOW(window_), &w, &h);  // not mapped: no frame yet
    }
    return Size{w * scale(), h * scale()};
  });
}

std::optional<double> GtkAppWindow::scale_factor() {
  return query_of<double>(host_.ui(), destroyed_, [&] { return std::optional<double>(static_cast<double>(scale())); });
}

Status GtkAppWindow::set_title(const std::string& title) {
  return on_ui_of(host_.ui(), destroyed_, [&] {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    return Status{};
  });
}

std::optional<std::string> GtkAppWindow::current_url() {
  return query_of<std::string>(host_.ui(), destroyed_, [&]() -> std::optional<std::string> {
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri) return std::nullopt;
    return std::string(uri);
  });
}

Status GtkAppWindow::navigate(const std::string& url) {
  return on_ui_of(host_.ui(), destroyed_, [&] {
    webkit_web_view_load_uri(view_, url.c_str());
    return Status{};
  });
}

namespace {
struct ClearWait {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::string error;
};
}  // namespace

Status GtkAppWindow::clear_website_data() {
  auto wait = std::make_shared<ClearWait>();
  auto started = on_ui_of(host_.ui(), destroyed_, [&] {
    WebKitWebsiteDataManager* dm = webkit_web_view_get_website_data_manager(view_);
    if (!dm) return Status(err("no website data manager"));
    auto* hold = new std::shared_ptr<ClearWait>(wait);
    webkit_website_data_manager_clear(
        dm, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer p) {
          auto* state = static_cast<std::shared_ptr<ClearWait>*>(p);
          GError* e = nullptr;
          webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), res, &e);
          {
            std::lock_guard lk((*state)->mu);
            if (e) (*state)->error = e->message;
            (*state)->done = true;
          }
          if (e) g_error_free(e);
          (*state)->cv.notify_all();
          delete state;
        },
        hold);
    return Status{};
  });
  if (!started) return started;
  if (host_.ui().is_ui_thread()) {
    // Called on the loop itself: keep it turning until the clearing reports back.
    for (;;) {
      {
        std::lock_guard lk(wait->mu);
        if (wait->done) break;
      }
      g_main_context_iteration(nullptr, TRUE);
    }
  } else {
    std::unique_lock lk(wait->mu);
    wait->cv.wait(lk, [&] { return wait->done; });
  }
  if (!wait->error.empty()) return err(wait->error);
  return {};
}

WebKitWebContext* WebKitHost::context_for(const std::filesystem::path& data_folder, bool private_data) {
  if (data_folder.empty() && private_data) {
    if (!private_context_) {
      private_context_ = webkit_web_context_new_ephemeral();
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      for (const auto& [cert, host] : test_certificates_)
        webkit_web_context_allow_tls_certificate_for_host(private_context_, cert, host.c_str());
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
    return private_context_;
  }
  if (data_folder.empty()) return context();
  auto it = group_contexts_.find(data_folder);
  if (it != group_contexts_.end()) return it->second;
  (void)ensure_dir(data_folder.parent_path(), 0700);
  (void)ensure_dir(data_folder, 0700);
  WebKitWebsiteDataManager* dm =
      webkit_website_data_manager_new("base-data-directory", (data_folder / "data").c_str(),
                                      "base-cache-directory", (data_folder / "cache").c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(dm);
  // Cookies are kept in memory unless given a file: the group's sign-ins must survive a restart.
  (void)ensure_dir(data_folder / "data", 0700);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(dm),
                                               (data_folder / "data" / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  for (const auto& [cert, host] : test_certificates_)
    webkit_web_context_allow_tls_certificate_for_host(ctx, cert, host.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(dm);
  group_contexts_[data_folder] = ctx;
  return ctx;
}

WebKitWebView* WebKitHost::shared_process_view(WebKitWebContext* ctx) {
  auto it = shared_process_views_.find(ctx);
  if (it != shared_process_views_.end()) return it->second;
  // Never shown and never given more than a blank document: it only holds the web process
  // (started by that load) for the windows that join it, so that their views, kept ones
  // included, live in this one process rather than one each.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, nullptr));
  g_object_ref_sink(view);
  webkit_web_view_load_uri(view, "about:blank");
  shared_process_views_[ctx] = view;
  return view;
}

namespace {
// Set on a kept view once its blank page has finished loading: until then its old page is still
// the document, and a load of the next window's address that differs from it only in the fragment
// would stay in that document, with the blank page committing over it afterwards.
constexpr const char* kBlankDone = "toravel-blank-done";

void on_spare_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || std::string_view(uri) != "about:blank") return;
  g_object_set_data(G_OBJECT(view), kBlankDone, GINT_TO_POINTER(1));
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_spare_load_changed), nullptr);
}
}  // namespace

WebKitWebView* WebKitHost::take_spare_view(const std::string& label, WebKitWebContext* ctx,
                                           const std::vector<std::string>& init_scripts) {
  auto it = std::find_if(spare_views_.begin(), spare_views_.end(),
                         [&](const SpareView& s) { return s.label == label; });
  if (it == spare_views_.end()) return nullptr;
  WebKitWebView* view = it->view;
  // A view whose blank page is not in yet is not taken (see kBlankDone): the window makes its own.
  const bool fits = webkit_web_view_get_context(view) == ctx && it->init_scripts == init_scripts &&
                    g_object_get_data(G_OBJECT(view), kBlankDone) != nullptr;
  spare_views_.erase(it);
  if (fits) return view;
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
  return nullptr;
}

void WebKitHost::keep_spare_view(const std::string& label, const std::vector<std::string>& init_scripts,
                                 GtkWidget* window, WebKitWebView* view) {
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The closed window's page goes now, its media and scripts with it.
  g_object_set_data(G_OBJECT(view), kBlankDone, nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_spare_load_changed), nullptr);
  webkit_web_view_load_uri(view, "about:blank");
  // One per label (labels are unique among open windows, so an older one is not expected).
  (void)take_spare_view(label, nullptr, {});  // fits no context: an older one is destroyed
  spare_views_.push_back(SpareView{label, init_scripts, view});
}

Status WebKitHost::trust_test_certificate(const std::string& pem_file, const std::string& host) {
  return ui_.invoke_and_wait([&]() -> Status {
    GError* e = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_file(pem_file.c_str(), &e);
    if (!cert) {
      std::string text = e ? e->message : "unreadable certificate";
      if (e) g_error_free(e);
      return err(text);
    }
    test_certificates_.emplace_back(cert, host);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (const auto& [folder, ctx] : group_contexts_)
      webkit_web_context_allow_tls_certificate_for_host(ctx, cert, host.c_str());
    if (private_context_) webkit_web_context_allow_tls_certificate_for_host(private_context_, cert, host.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    return {};
  });
}

std::optional<MonitorInfo> WebKitHost::primary_monitor() {
  return ui_.invoke_and_wait([&]() -> std::optional<MonitorInfo> {
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return std::nullopt;
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    if (!m) return std::nullopt;
    GdkRectangle geo;
    gdk_monitor_get_geometry(m, &geo);
    int scale = std::max(1, gdk_monitor_get_scale_factor(m));
    return MonitorInfo{Size{geo.width * scale, geo.height * scale}, static_cast<double>(scale)};
  });
}

}  // namespace toravel::linux_backend
