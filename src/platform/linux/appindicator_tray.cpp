#include "platform/linux/appindicator_tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace toravel::linux_backend {

namespace {
struct ItemData {
  std::function<void(const std::string&)> on_menu;
  std::string id;
};
void on_activate(GtkMenuItem*, gpointer data) {
  auto* d = static_cast<ItemData*>(data);
  if (d->on_menu) d->on_menu(d->id);
}
}  // namespace

IndicatorIcon::IndicatorIcon(IndicatorTray& host, TraySpec spec, AppIndicator* indicator)
    : host_(host), spec_(std::move(spec)), indicator_(indicator) {}

Status IndicatorIcon::set_menu(const std::vector<TrayMenuItem>& items) {
  return host_.ui().invoke_and_wait([&]() -> Status {
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* show_item = nullptr;
    for (const auto& item : items) {
      GtkWidget* w = item.separator ? gtk_separator_menu_item_new()
                                    : gtk_menu_item_new_with_label(item.text.c_str());
      if (!item.separator) {
        auto* data = new ItemData{spec_.on_menu, item.id};
        g_signal_connect_data(w, "activate", G_CALLBACK(on_activate), data,
                              [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); },
                              GConnectFlags(0));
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
    app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE
                                                 : APP_INDICATOR_STATUS_PASSIVE);
    visible_ = visible;
    return {};
  });
}

Result<TrayIcon*> IndicatorTray::create(const TraySpec& spec) {
  return ui_.invoke_and_wait([&]() -> Result<TrayIcon*> {
    if (find(spec.id)) return err("tray icon exists: " + spec.id);
    if (spec.icon_rgba.size() != static_cast<std::size_t>(spec.icon_w) * spec.icon_h * 4)
      return err("tray icon image missing");
    // The notifier protocol passes icons by name: write ours as a PNG into the private folder.
    auto dir = folders_.runtime();
    if (!dir) return err(dir.error());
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

TrayIcon* IndicatorTray::find(const std::string& id) {
  return ui_.invoke_and_wait([&]() -> TrayIcon* {
    for (auto& [i, icon] : icons_)
      if (i == id) return icon;
    return nullptr;
  });
}

}  // namespace toravel::linux_backend
