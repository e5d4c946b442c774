/* A status-notifier watcher with a registered host, as the session bus of a desktop with a tray
 * has (KDE, or GNOME with its tray extension). It takes org.kde.StatusNotifierWatcher, answers
 * IsStatusNotifierHostRegistered with true, accepts item registrations (printing "item <name>")
 * and prints "ready" once the name is its own. It ends on SIGTERM or SIGINT, and the name then
 * leaves the bus as it does when a desktop's tray goes away.
 * Usage: toravel-test-sni-watcher */
#include <gio/gio.h>
#include <glib-unix.h>
#include <stdio.h>

static const char kIntrospection[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "<signal name='StatusNotifierHostUnregistered'/>"
    "</interface></node>";

static GMainLoop* loop;

static void on_call(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* iface,
                    const gchar* method, GVariant* params, GDBusMethodInvocation* call, gpointer data) {
  (void)path; (void)data;
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* item = NULL;
    g_variant_get(params, "(&s)", &item);
    printf("item %s %s\n", sender, item);
    fflush(stdout);
    g_dbus_connection_emit_signal(bus, NULL, "/StatusNotifierWatcher", iface, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", item), NULL);
  }
  g_dbus_method_invocation_return_value(call, NULL);
}

static GVariant* on_get(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* iface,
                        const gchar* name, GError** error, gpointer data) {
  (void)bus; (void)sender; (void)path; (void)iface; (void)error; (void)data;
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(NULL, 0);
}

static const GDBusInterfaceVTable kVtable = {on_call, on_get, NULL, {0}};

static void on_bus(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)name;
  GDBusNodeInfo* node = data;
  if (!g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &kVtable, NULL, NULL,
                                         NULL)) {
    fprintf(stderr, "cannot export the watcher\n");
    g_main_loop_quit(loop);
  }
}

static void on_name(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus; (void)data;
  printf("ready %s\n", name);
  fflush(stdout);
}

static void on_lost(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus; (void)data;
  fprintf(stderr, "cannot own %s\n", name);
  g_main_loop_quit(loop);
}

static gboolean on_stop(gpointer data) {
  (void)data;
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

int main(void) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
  loop = g_main_loop_new(NULL, FALSE);
  g_unix_signal_add(SIGTERM, on_stop, NULL);
  g_unix_signal_add(SIGINT, on_stop, NULL);
  guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                               on_bus, on_name, on_lost, node, NULL);
  g_main_loop_run(loop);
  g_bus_unown_name(owner);
  g_dbus_node_info_unref(node);
  return 0;
}
