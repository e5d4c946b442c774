#include "platform/linux/webkit_host.h"

#include <gdk/gdkx.h>
#undef Status  // Xlib macro; ours is toravel::Status

#include <cstring>

#include "common/atomic_file.h"
#include "platform/linux/x11_errors.h"

namespace toravel::linux_backend {

namespace {
std::string safe_dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool is_identifier(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_' || c == '$')) return false;
  return !std::isdigit(static_cast<unsigned char>(s[0]));
}

// "http://127.0.0.1:3210" -> "http://127.0.0.1/*"; "toravel://localhost" -> "toravel://localhost/*".
std::string allow_pattern(const std::string& origin) {
  const auto host = origin.find("://");
  const auto port = host == std::string::npos ? std::string::npos : origin.find(':', host + 3);
  return origin.substr(0, port) + "/*";
}

// One JSON value as a GVariant argument of a page function call.
GVariant* to_variant(const Json& v) {
  if (v.is_string()) return g_variant_new_string(v.get_ref<const std::string&>().c_str());
  if (v.is_boolean()) return g_variant_new_boolean(v.get<bool>());
  if (v.is_number()) return g_variant_new_double(v.get<double>());
  return g_variant_new_string(safe_dump(v).c_str());
}
}  // namespace

// ---- window

GtkAppWindow::GtkAppWindow(WebKitHost& host, const WindowSpec& spec)
    : host_(host), label_(spec.label), bridge_origin_(spec.page_bridge ? spec.bridge_origin : "") {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
  // Distinct X class names let tests and window managers tell the two game windows apart.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_window_set_wmclass(GTK_WINDOW(window_), ("toravel-" + spec.label).c_str(), "TORAVEL");
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_role(GTK_WINDOW(window_), spec.label.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), spec.inner_size.w, spec.inner_size.h);
  GdkGeometry hints{};
  hints.min_width = spec.min_inner_size.w;
  hints.min_height = spec.min_inner_size.h;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (host.icon()) gtk_window_set_icon(GTK_WINDOW(window_), host.icon());

  WebKitWebContext* ctx = host.context_for(spec.data_folder, spec.private_data);
  // A page of ours or one with a script channel never gets a view another window had.
  reusable_ = spec.reuse_web_view && !spec.page_bridge && spec.isolated_world.empty();
  if (reusable_) init_scripts_ = spec.init_scripts;
  WebKitWebView* spare = reusable_ ? host.take_spare_view(label_, ctx, init_scripts_) : nullptr;
  view_ = spare ? spare : make_view(spec, ctx);
  // A kept view still has the colour its last window gave it.
  GdkRGBA bg = spec.dark_theme ? GdkRGBA{0.07, 0.07, 0.09, 1.0} : GdkRGBA{1.0, 1.0, 1.0, 1.0};
  if (spec.dark_theme || spare) webkit_web_view_set_background_color(view_, &bg);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (spare) g_object_unref(spare);  // the window holds it now
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  // GtkWindow's own handler stops the emission, so listen before it and look once it is done.
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  apply_side_spec(spec);

  webkit_web_view_load_uri(view_, spec.url.c_str());
  if (spec.visible) gtk_widget_show(window_);
}

WebKitWebView* GtkAppWindow::make_view(const WindowSpec& spec, WebKitWebContext* ctx) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // A bridged window's scripts go only into documents of its own origin. WebKit's URL patterns
  // name a host without its port, so the development run's "http://127.0.0.1:3210" becomes
  // "http://127.0.0.1/*" here; the port is held by the scripts' own origin check, by the
  // navigation rule and by the check of every message (platform/bridge.h).
  const std::string pattern = allow_pattern(bridge_origin_);
  const char* allow[] = {pattern.c_str(), nullptr};
  const char* const* allow_list = spec.page_bridge ? allow : nullptr;
  auto add = [&](const std::string& src, const char* world) {
    WebKitUserScript* s =
        world ? webkit_user_script_new_for_world(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                 allow_list, nullptr)
              : webkit_user_script_new(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(ucm, s);
    webkit_user_script_unref(s);
  };
  for (const auto& src : spec.init_scripts) add(src, nullptr);
  if (spec.page_bridge) {
    // WebKit cannot say which frame posted a message: the handler lives only in the bridge
    // world, which only the top frame's bridge script uses, so every message is from there.
    add(spec.bridge_world_script, kBridgeWorld);
    g_signal_connect(ucm, "script-message-with-reply-received::toravel", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "toravel", kBridgeWorld);
  }
  if (!spec.isolated_world.empty()) {
    // The channel is named after its world and registered only there: the page's own world (and
    // so any site the window shows) has no such handler.
    for (const auto& src : spec.isolated_scripts) add(src, spec.isolated_world.c_str());
    on_isolated_message_ = spec.on_isolated_message;
    g_signal_connect(ucm, ("script-message-received::" + spec.isolated_world).c_str(),
                     G_CALLBACK(on_isolated_message), this);
    webkit_user_content_manager_register_script_message_handler_in_world(ucm, spec.isolated_world.c_str(),
                                                                         spec.isolated_world.c_str());
  }
  // A related view runs in its relative's web process, of its relative's context (which is
  // `ctx`), and keeps a content manager of its own.
  WebKitWebView* related = spec.reuse_web_view ? host_.shared_process_view(ctx) : nullptr;
  auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                      "user-content-manager", ucm, nullptr)
                                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx,
                                                      "user-content-manager", ucm, nullptr));
  g_object_unref(ucm);
  return view;
}

template <class F>
Status GtkAppWindow::on_ui(F&& f) {
  return host_.ui().invoke_and_wait([&]() -> Status {
    if (destroyed_) return err("window destroyed");
    return f();
  });
}

template <class T, class F>
std::optional<T> GtkAppWindow::query(F&& f) {
  return host_.ui().invoke_and_wait([&]() -> std::optional<T> {
    if (destroyed_) return std::nullopt;
    return f();
  });
}

int GtkAppWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(window_)); }

std::optional<bool> GtkAppWindow::is_visible() {
  return query<bool>([&] { return std::optional<bool>(gtk_widget_get_visible(window_)); });
}
std::optional<bool> GtkAppWindow::is_maximized() {
  return query<bool>([&] { return std::optional<bool>(gtk_window_is_maximized(GTK_WINDOW(window_))); });
}
std::optional<bool> GtkAppWindow::is_minimized() {
  return query<bool>([&]() -> std::optional<bool> {
    GdkWindow* gw = gtk_widget_get_window(window_);
    if (!gw) return false;
    return (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}
std::optional<Point> GtkAppWindow::outer_position() {
  return query<Point>([&] {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    return std::optional<Point>(Point{x * scale(), y * scale()});
  });
}
std::optional<Size> GtkAppWindow::inner_size() {
  return query<Size>([&] {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    return std::optional<Size>(Size{w * scale(), h * scale()});
  });
}
Status GtkAppWindow::show() {
  return on_ui([&] {
    gtk_widget_show(window_);
    return Status{};
  });
}
Status GtkAppWindow::show_no_activate() {
  return on_ui([&] {
    // Focus-on-map is read when the window is mapped (inside gtk_widget_show): the window
    // manager is told the user did not ask for it, so it neither focuses nor raises it.
    gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
    gtk_widget_show(window_);
    gtk_window_set_focus_on_map(GTK_WINDOW(window_), TRUE);
    return Status{};
  });
}
Status GtkAppWindow::hide() {
  return on_ui([&] {
    gtk_widget_hide(window_);
    return Status{};
  });
}
Status GtkAppWindow::unminimize() {
  return on_ui([&] {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return Status{};
  });
}
Status GtkAppWindow::maximize() {
  return on_ui([&] {
    gtk_window_maximize(GTK_WINDOW(window_));
    return Status{};
  });
}
Status GtkAppWindow::unmaximize() {
  return on_ui([&] {
    gtk_window_unmaximize(GTK_WINDOW(window_));
    return Status{};
  });
}
Status GtkAppWindow::focus() {
  return on_ui([&] {
    guint32 t = GDK_CURRENT_TIME;
    if (GdkWindow* gw = gtk_widget_get_window(window_); gw && GDK_IS_X11_WINDOW(gw))
      t = gdk_x11_get_server_time(gw);
    gtk_window_present_with_time(GTK_WINDOW(window_), t);
    return Status{};
  });
}
Status GtkAppWindow::set_position(Point p) {
  return on_ui([&] {
    gtk_window_move(GTK_WINDOW(window_), p.x / scale(), p.y / scale());
    return Status{};
  });
}
Status GtkAppWindow::set_size(Size s) {
  return on_ui([&] {
    if (s.w <= 0 || s.h <= 0) return Status(err("invalid size"));
    gtk_window_resize(GTK_WINDOW(window_), s.w / scale(), s.h / scale());
    return Status{};
  });
}
Status GtkAppWindow::set_fullscreen(bool on) {
  return on_ui([&] {
    if (on) gtk_window_fullscreen(GTK_WINDOW(window_));
    else gtk_window_unfullscreen(GTK_WINDOW(window_));
    return Status{};
  });
}
Status GtkAppWindow::set_decorated(bool on) {
  return on_ui([&] {
    gtk_window_set_decorated(GTK_WINDOW(window_), on);
    return Status{};
  });
}
Status GtkAppWindow::center() {
  return on_ui([&] {
    GdkDisplay* d = gtk_widget_get_display(window_);
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    if (!m) m = gdk_display_get_monitor(d, 0);
    if (!m) return Status(err("no monitor"));
    GdkRectangle area;
    gdk_monitor_get_workarea(m, &area);
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
    return Status{};
  });
}
Status GtkAppWindow::destroy() {
  return on_ui([&] {
    gtk_widget_destroy(window_);
    return Status{};
  });
}
std::optional<std::string> GtkAppWindow::page_origin() {
  return query<std::string>([&]() -> std::optional<std::string> {
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri) return std::nullopt;
    return origin_of(uri);
  });
}
Status GtkAppWindow::run_script(const std::string& source) {
  return on_ui([&] {
    webkit_web_view_evaluate_javascript(view_, source.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return Status{};
  });
}
Status GtkAppWindow::call_page_function(const std::string& name, const std::vector<Json>& args) {
  if (!is_identifier(name)) return err("invalid page function name");
  // The values travel as named arguments of the call, never as text inside the script. A
  // bridged window is called in the bridge world, and only while its document is of our origin.
  const bool bridged = !bridge_origin_.empty();
  std::string body;
  if (bridged)
    body = "if (location.protocol + '//' + location.host !== " + Json(bridge_origin_).dump() +
           ") return false; ";
  body += "if (typeof window." + name + " !== 'function') return false; return window." + name + "(";
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string key = "a" + std::to_string(i);
    body += (i ? ", " : "") + key;
    g_variant_builder_add(&b, "{sv}", key.c_str(), to_variant(args[i]));
  }
  body += ");";
  GVariant* dict = g_variant_ref_sink(g_variant_builder_end(&b));
  auto s = on_ui([&] {
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, dict,
                                                   bridged ? kBridgeWorld : nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
    return Status{};
  });
  g_variant_unref(dict);
  return s;
}

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  const auto& h = w->host_.events();
  if (!h) return FALSE;
  bool allow = h(*w, WindowEvent{WindowEventKind::CloseRequested});
  return allow ? FALSE : TRUE;
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  // The look comes a turn later, when the window may be closed and gone: the idle holds it weakly.
  auto* weak = new std::weak_ptr<GtkAppWindow>(static_cast<GtkAppWindow*>(self)->weak_from_this());
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer p) -> gboolean {
        const std::shared_ptr<GtkAppWindow> held = static_cast<std::weak_ptr<GtkAppWindow>*>(p)->lock();
        GtkAppWindow* w = held.get();
        if (!w || w->destroyed_) return G_SOURCE_REMOVE;
        int x = 0, y = 0, cw = 0, ch = 0;
        gtk_window_get_position(GTK_WINDOW(w->window_), &x, &y);
        gtk_window_get_size(GTK_WINDOW(w->window_), &cw, &ch);
        Point pos{x * w->scale(), y * w->scale()};
        Size size{cw * w->scale(), ch * w->scale()};
        bool moved = w->last_pos_ != pos, resized = w->last_size_ != size;
        w->last_pos_ = pos;
        w->last_size_ = size;
        const auto& h = w->host_.events();
        if (h && moved) h(*w, WindowEvent{WindowEventKind::Moved});
        if (h && resized) h(*w, WindowEvent{WindowEventKind::Resized});
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer p) { delete static_cast<std::weak_ptr<GtkAppWindow>*>(p); });
  return FALSE;
}

gboolean GtkAppWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  if (const auto& h = w->host_.events()) h(*w, WindowEvent{WindowEventKind::FocusChanged, true});
  return FALSE;
}

gboolean GtkAppWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  if (const auto& h = w->host_.events()) h(*w, WindowEvent{WindowEventKind::FocusChanged, false});
  return FALSE;
}

void GtkAppWindow::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer self) {
  static_cast<GtkAppWindow*>(self)->state_ = e->new_window_state;
}

void GtkAppWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  w->destroyed_ = true;
  // No signal of the window, its web view or its content manager reaches this object any more:
  // WebKit may still finish loads and deliver messages of the closed view.
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(w->view_);
  if (ucm) g_signal_handlers_disconnect_by_data(ucm, w);
  g_signal_handlers_disconnect_by_data(w->view_, w);
  g_signal_handlers_disconnect_by_data(w->window_, w);
  // The object may outlive its window (callers may still hold it): what the hooks captured goes now.
  w->on_navigation_ = nullptr;
  w->on_new_window_ = nullptr;
  w->on_isolated_message_ = nullptr;
  // Out of the window before it takes its children down with it.
  if (w->reusable_) w->host_.keep_spare_view(w->label_, w->init_scripts_, w->window_, w->view_);
  w->view_ = nullptr;
  w->host_.release(w);
}

gboolean GtkAppWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  char* json = jsc_value_to_json(value, 0);
  PageMessage msg;
  msg.window_label = w->label_;
  const char* uri = webkit_web_view_get_uri(w->view_);
  msg.page_origin = uri ? origin_of(uri) : "";
  msg.from_top_frame = true;  // the handler exists only in the top frame's bridge world
  msg.body_json = json ? json : "";
  g_free(json);

  webkit_script_message_reply_ref(reply);
  JSCContext* jsc = jsc_value_get_context(value);
  g_object_ref(jsc);
  UiDispatcher* ui = &w->host_.ui();
  InvokeReply channel([reply, jsc, ui](bool ok, const std::string& text) {
    std::string body = ok ? "{\"ok\":" + text + "}" : "{\"err\":" + safe_dump(Json(text)) + "}";
    auto deliver = [reply, jsc, body] {
      JSCValue* v = jsc_value_new_string(jsc, body.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(jsc);
    };
    if (ui->is_ui_thread()) deliver();
    else ui->post(deliver);
  });
  if (const auto& h = w->host_.messages()) h(msg, channel);
  else channel.reject("no command handler");
  return TRUE;
}

void GtkAppWindow::on_isolated_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  if (w->destroyed_ || !w->on_isolated_message_) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string body = text ? text : "";
  g_free(text);
  w->on_isolated_message_(*w, body);
}

// ---- host

WebKitHost::WebKitHost(UiDispatcher& ui, KnownFolders& folders) : ui_(ui), folders_(folders) {}

WebKitWebContext* WebKitHost::context() {
  if (context_) return context_;
  auto local = folders_.local_app_data();
  WebKitWebsiteDataManager* dm = nullptr;
  if (local) {
    auto data = *local / "webview";
    (void)ensure_dir(*local, 0700);
    (void)ensure_dir(data, 0700);
    dm = webkit_website_data_manager_new("base-data-directory", (data / "data").c_str(),
                                         "base-cache-directory", (data / "cache").c_str(), nullptr);
  }
  context_ = dm ? webkit_web_context_new_with_website_data_manager(dm) : webkit_web_context_new();
  if (dm) g_object_unref(dm);
  return context_;
}

namespace {
struct SchemeJob {
  SchemeHandler handler;
  std::string uri;
  SchemeResponse response{404, "text/plain; charset=utf-8", "not found"};
};

// Runs on a GLib worker: file reads and page decompression stay off the UI thread.
void run_scheme_job(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<SchemeJob*>(data);
  if (job->handler) job->response = job->handler(job->uri);
  g_task_return_boolean(task, TRUE);
}

// Back on the UI thread (the task's context): WebKit takes the answer only there.
void finish_scheme_job(GObject* source, GAsyncResult* result, gpointer) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
  auto* job = static_cast<SchemeJob*>(g_task_get_task_data(G_TASK(result)));
  SchemeResponse& r = job->response;
  auto* body = new std::string(std::move(r.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(resp, r.status, nullptr);
  webkit_uri_scheme_response_set_content_type(resp, r.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}
}  // namespace

void WebKitHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* host = static_cast<WebKitHost*>(self);
  auto* job = new SchemeJob;
  job->uri = webkit_uri_scheme_request_get_uri(request);
  {
    std::lock_guard lk(host->mu_);
    auto it = host->schemes_.find(webkit_uri_scheme_request_get_scheme(request));
    if (it != host->schemes_.end()) job->handler = it->second;
  }
  // The task holds the request until it is finished on this thread's loop.
  GTask* task = g_task_new(request, nullptr, finish_scheme_job, nullptr);
  g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<SchemeJob*>(p); });
  g_task_run_in_thread(task, run_scheme_job);
  g_object_unref(task);
}

Status WebKitHost::register_scheme(const std::string& scheme, SchemeHandler handler, bool secure) {
  return ui_.invoke_and_wait([&]() -> Status {
    WebKitWebContext* ctx = context();
    {
      std::lock_guard lk(mu_);
      if (schemes_.count(scheme)) return err("scheme already registered: " + scheme);
      schemes_[scheme] = std::move(handler);
    }
    webkit_web_context_register_uri_scheme(ctx, scheme.c_str(), on_scheme_request, this, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
    if (secure) webkit_security_manager_register_uri_scheme_as_secure(sm, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, scheme.c_str());
    return {};
  });
}

Result<std::shared_ptr<Window>> WebKitHost::create(const WindowSpec& spec) {
  return ui_.invoke_and_wait([&]() -> Result<std::shared_ptr<Window>> {
    if (find(spec.label)) return err("a window with label `" + spec.label + "` already exists");
    if (spec.page_bridge && spec.reuse_web_view)
      return err("a window with the page bridge keeps a web view and web process of its own");
    auto w = std::make_shared<GtkAppWindow>(*this, spec);
    std::lock_guard lk(mu_);
    windows_.push_back(w);
    return std::shared_ptr<Window>(std::move(w));
  });
}

void WebKitHost::release(GtkAppWindow* closed) {
  // Called inside the window's destroy, which is still running (and so may be the code that
  // closed it): the list lets go on the loop's next turn. The object goes then, unless a holder
  // elsewhere keeps it a while longer; nothing of GTK is left in it to free.
  std::shared_ptr<GtkAppWindow> held;
  {
    std::lock_guard lk(mu_);
    for (auto& w : windows_)
      if (w.get() == closed) held = w;
  }
  if (!held) return;
  struct Release {
    WebKitHost* host;
    std::shared_ptr<GtkAppWindow> window;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer p) -> gboolean {
        auto* r = static_cast<Release*>(p);
        std::lock_guard lk(r->host->mu_);
        std::erase(r->host->windows_, r->window);
        return G_SOURCE_REMOVE;
      },
      new Release{this, std::move(held)}, [](gpointer p) { delete static_cast<Release*>(p); });
}

std::shared_ptr<Window> WebKitHost::find(const std::string& label) {
  std::lock_guard lk(mu_);
  for (auto& w : windows_)
    if (!w->destroyed() && w->label() == label) return w;
  return nullptr;
}

std::vector<std::string> WebKitHost::labels() {
  std::lock_guard lk(mu_);
  std::vector<std::string> out;
  for (auto& w : windows_)
    if (!w->destroyed()) out.push_back(w->label());
  return out;
}

void WebKitHost::set_default_icon(int w, int h, std::vector<unsigned char> rgba) {
  if (rgba.size() != static_cast<std::size_t>(w) * h * 4) return;
  auto* data = new std::vector<unsigned char>(std::move(rgba));
  ui_.invoke_and_wait([&] {
    icon_ = gdk_pixbuf_new_from_data(data->data(), GDK_COLORSPACE_RGB, TRUE, 8, w, h, w * 4,
                                     [](guchar*, gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); },
                                     data);
    gtk_window_set_default_icon(icon_);
  });
}

}  // namespace toravel::linux_backend
