/*
 * Shows tray icons through AppIndicator and tracks on the session bus whether a host exists to
 * display them. Creating, changing and finding icons all run on the UI thread through
 * invoke_and_wait. Host tracking starts with the first host_present or on_host_change call: one
 * blocking query sets the initial answer, then bus signals trigger asynchronous queries. Their
 * results pass through host_answered, which tells the listener about changes.
 */
#include "platform/linux/appindicator_tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdint>
#include <memory>

namespace toravel::linux_backend {

namespace {
// One heap copy per menu item, so a click does not depend on the item list passed to set_menu,
// which may be gone by then.
struct ItemData {
  std::function<void(const std::string&)> on_menu;
  std::string id;
};
void on_activate(GtkMenuItem*, gpointer data) {
  auto* d = static_cast<ItemData*>(data);
  if (d->on_menu) d->on_menu(d->id);
}

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";
// A watcher that does not answer within this is taken as no host.
constexpr int kAskTimeoutMs = 1000;

// The returned variant is floating and the D-Bus call takes it over, so each call needs a fresh
// one and the caller must not unref it.
GVariant* host_question() { return g_variant_new("(ss)", kWatcherInterface, kHostProperty); }

// The answer of Properties.Get: (v) holding a boolean. No reply or another type: no host.
bool host_in_reply(GVariant* reply) {
  if (!reply) return false;
  GVariant* inner = nullptr;
  // Both queries demand the type (v), so a reply of another shape fails the call and arrives here
  // as null. Unpacking gives a new reference to the inner value, hence the unref below.
  g_variant_get(reply, "(v)", &inner);
  const bool present = inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(inner);
  if (inner) g_variant_unref(inner);
  return present;
}

// Travels with one asynchronous query; round is the value of ask_round_ when it was sent, used to
// recognise an outdated answer.
struct HostAsk {
  IndicatorTray* tray;
  std::uint64_t round;
};
}  // namespace

IndicatorIcon::IndicatorIcon(IndicatorTray& host, TraySpec spec, AppIndicator* indicator)
    : host_(host), spec_(std::move(spec)), indicator_(indicator) {}

// Builds a complete new menu each time and hands it to the indicator, in place of editing the
// existing one.
Status IndicatorIcon::set_menu(const std::vector<TrayMenuItem>& items) {
  return host_.ui().invoke_and_wait([&]() -> Status {
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* show_item = nullptr;
    for (const auto& item : items) {
      GtkWidget* w = item.separator ? gtk_separator_menu_item_new()
                                    : gtk_menu_item_new_with_label(item.text.c_str());
      if (!item.separator) {
        // The signal connection owns this copy: its destroy callback deletes it when the handler
        // goes away with the menu item.
        auto* data = new ItemData{spec_.on_menu, item.id};
        g_signal_connect_data(w, "activate", G_CALLBACK(on_activate), data,
                              [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); },
                              GConnectFlags(0));
        // The first item that is not a separator also becomes the target of the secondary
        // activation, usually a middle click on the icon.
        if (!show_item) show_item = w;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    if (show_item) app_indicator_set_secondary_activate_target(indicator_, show_item);
    return {};
  });
}

Status IndicatorIcon::set_visible(bool visible) {
  return host_.ui().invoke_and_wait([&]() -> Status {
    // Passive status hides the icon but keeps the indicator and its menu, so showing it again
    // needs no rebuild.
    app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE
                                                 : APP_INDICATOR_STATUS_PASSIVE);
    visible_ = visible;
    return {};
  });
}

// Calls find and set_menu from inside its own UI task, so invoke_and_wait has to run nested calls
// directly when already on the UI thread.
Result<TrayIcon*> IndicatorTray::create(const TraySpec& spec) {
  return ui_.invoke_and_wait([&]() -> Result<TrayIcon*> {
    if (find(spec.id)) return err("tray icon exists: " + spec.id);
    // The pixbuf reads four bytes per pixel without knowing the buffer's length, so the size must
    // match exactly: a 32 by 32 icon needs 4096 bytes.
    if (spec.icon_rgba.size() != static_cast<std::size_t>(spec.icon_w) * spec.icon_h * 4)
      return err("tray icon image missing");
    // The notifier protocol passes icons by name: write ours as a PNG into the private folder.
    auto dir = folders_.runtime();
    if (!dir) return err(dir.error());
    // The pixbuf borrows the pixels without copying them, so spec must stay alive until the unref
    // after saving.
    GdkPixbuf* pix = gdk_pixbuf_new_from_data(spec.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                              spec.icon_w, spec.icon_h, spec.icon_w * 4, nullptr, nullptr);
    GError* error = nullptr;
    auto png = *dir / (spec.id + ".png");
    gboolean saved = gdk_pixbuf_save(pix, png.c_str(), "png", &error, nullptr);
    g_object_unref(pix);
    if (!saved) {
      std::string msg = error ? error->message : "cannot write the icon";
      if (error) g_error_free(error);
      return err(msg);
    }
    // The id serves as both indicator id and icon name; with the folder as icon search path, that
    // name leads to the PNG saved above, so the file name must stay the id.
    AppIndicator* ind = app_indicator_new_with_path(spec.id.c_str(), spec.id.c_str(),
                                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                    dir->c_str());
    if (!ind) return err("cannot create the status notifier item");
    app_indicator_set_title(ind, spec.tooltip.c_str());
    auto* icon = new IndicatorIcon(*this, spec, ind);
    icons_.emplace_back(spec.id, icon);
    if (auto s = icon->set_menu(spec.menu); !s) return err(s.error());
    return static_cast<TrayIcon*>(icon);
  });
}

// The bus callbacks hold a raw pointer to this object, so they are removed before the connection
// is released. Without a connection none were ever registered.
IndicatorTray::~IndicatorTray() {
  if (!bus_) return;
  for (unsigned id : signal_subs_) g_dbus_connection_signal_unsubscribe(bus_, id);
  if (name_watch_) g_bus_unwatch_name(name_watch_);
  g_object_unref(bus_);
}

// The first call can block for the watcher's reply, up to kAskTimeoutMs; later calls return the
// tracked value.
bool IndicatorTray::host_present() {
  return ui_.invoke_and_wait([&] {
    watch_host();
    return host_;
  });
}

void IndicatorTray::on_host_change(std::function<void(bool)> fn) {
  ui_.invoke_and_wait([&] {
    // Watching starts before the listener is stored, so the initial answer is not reported to it;
    // a caller gets that from host_present.
    watch_host();
    on_host_change_ = std::move(fn);
  });
}

void IndicatorTray::watch_host() {
  if (watching_) return;
  // Set before connecting, so a failed connection is not tried again on later calls.
  watching_ = true;
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus_) {  // no session bus: nothing can show an icon
    if (error) g_error_free(error);
    return;
  }
  // The first answer at once: the start-up step decides residency from it.
  GVariant* reply = g_dbus_connection_call_sync(bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties",
                                                "Get", host_question(), G_VARIANT_TYPE("(v)"),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kAskTimeoutMs, nullptr, nullptr);
  // Stored directly, as the baseline that host_answered compares later answers with.
  host_ = host_in_reply(reply);
  if (reply) g_variant_unref(reply);
  GDBusSignalCallback on_signal = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     GVariant*, gpointer self) { static_cast<IndicatorTray*>(self)->ask_host(); };
  // Both signals lead to a new query and are not taken as the answer themselves: when one of
  // several hosts leaves, another may still be registered.
  for (const char* member : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
    signal_subs_.push_back(g_dbus_connection_signal_subscribe(bus_, nullptr, kWatcherInterface, member, kWatcherPath,
                                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr));
  // The watch also reports a name that is already owned, so a query may follow right after
  // start-up; an unchanged answer has no effect.
  name_watch_ = g_bus_watch_name_on_connection(
      bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) { static_cast<IndicatorTray*>(self)->ask_host(); },
      [](GDBusConnection*, const gchar*, gpointer self) {
        auto* tray = static_cast<IndicatorTray*>(self);
        ++tray->ask_round_;  // an answer still on its way is from the watcher that left
        tray->host_answered(false);
      },
      this, nullptr);
}

void IndicatorTray::ask_host() {
  if (!bus_) return;
  // Raising the counter makes every earlier query outdated.
  auto* ask = new HostAsk{this, ++ask_round_};
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get", host_question(),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kAskTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Frees the request on every path. A failed or timed-out call gives a null reply, which
        // counts as no host.
        std::unique_ptr<HostAsk> ask(static_cast<HostAsk*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        const bool present = host_in_reply(reply);
        if (reply) g_variant_unref(reply);
        // If rounds 4 and 5 are both under way, the reply to 4 finds ask_round_ at 5 and is
        // dropped, whichever arrives first.
        if (ask->round == ask->tray->ask_round_) ask->tray->host_answered(present);
      },
      ask);
}

void IndicatorTray::host_answered(bool present) {
  if (present == host_) return;
  // Updated before the listener runs, so a listener that calls host_present sees the new value.
  host_ = present;
  if (on_host_change_) on_host_change_(present);
}

// Gives null for an unknown id, which create relies on to refuse duplicates.
TrayIcon* IndicatorTray::find(const std::string& id) {
  return ui_.invoke_and_wait([&]() -> TrayIcon* {
    for (auto& [i, icon] : icons_)
      if (i == id) return icon;
    return nullptr;
  });
}

}  // namespace toravel::linux_backend
