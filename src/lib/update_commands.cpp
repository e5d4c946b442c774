/*
 * Runs the page's update check, installation and restart around one shared updater and the last
 * offer it found. A check stores the offer, an installation works on a copy of it, and a restart
 * asks the same updater for the installed executable. The slow work runs in spawned tasks with
 * g_mu released, and the mutex is taken again to record the outcome and reply. The tasks hold the
 * App by reference, so it must outlive them.
 */
#include "lib/update_commands.h"

#include <mutex>
#include <optional>

#include "common/log.h"
#include "lib/app_config.h"

// Build setting: the update server's host. Left empty, the program never checks for updates.
#ifndef TORAVEL_UPDATE_SERVER
#define TORAVEL_UPDATE_SERVER ""
#endif

namespace toravel {

namespace {

// Guards the three variables below. It is released before the updater's check or download starts.
std::mutex g_mu;
// Filled once and not reset, so a pointer to its content stays valid after g_mu is released.
std::optional<update::Updater> g_updater;
std::optional<update::UpdateOffer> g_offer;
// True from the moment an installation is accepted until its task has finished, whether it worked
// or not.
bool g_busy = false;

// The caller must hold g_mu. Settings are gathered on the first call only; later calls return the
// same updater.
update::Updater& updater_locked(App& app) {
  if (!g_updater) {
    update::UpdaterSettings s;
    const AppConfig& c = app_config();
    // The build setting only switches checking on; the address itself is the first configured
    // endpoint.
    if (*TORAVEL_UPDATE_SERVER && !c.updater.endpoints.empty()) s.endpoint = c.updater.endpoints.front();
    s.public_key = c.updater.pubkey;
    s.current_version = App::version();
    // The whole installed tree is what an update replaces: <root>/bin/toravel and <root>/lib/toravel.
    if (auto exe = app.platform().folders.executable()) {
      auto [root, name] = update::installed_tree_of(*exe);
      s.install_dir = root;
      s.executable_name = name;
    }
    // Runs after the settings above are filled in, so the hook can override each of them before
    // the updater is built.
    if (UpdaterSettingsHook hook = updater_settings_hook()) hook(s);
    g_updater.emplace(std::move(s));
  }
  return *g_updater;
}

// A missing or non-object "headers" gives an empty map, and entries whose value is not a string
// are dropped.
std::map<std::string, std::string> header_args(const Json& args) {
  std::map<std::string, std::string> out;
  auto it = args.find("headers");
  if (it == args.end() || !it->is_object()) return out;
  for (auto h = it->begin(); h != it->end(); ++h)
    if (h.value().is_string()) out[h.key()] = h.value().get<std::string>();
  return out;
}

// A chunk of 4096 bytes becomes {"event":"Progress","data":{"chunkLength":4096}}. Started leaves
// out contentLength when the size is unknown, and Finished has no data.
Json progress_payload(const update::DownloadEvent& e) {
  switch (e.kind) {
    case update::DownloadEvent::Started: {
      Json data = Json::object();
      if (e.content_length) data["contentLength"] = *e.content_length;
      return Json{{"event", "Started"}, {"data", data}};
    }
    case update::DownloadEvent::Progress:
      return Json{{"event", "Progress"}, {"data", {{"chunkLength", e.chunk_length}}}};
    case update::DownloadEvent::Finished:
      break;
  }
  return Json{{"event", "Finished"}};
}

}  // namespace

UpdaterSettingsHook& updater_settings_hook() {
  static UpdaterSettingsHook hook = nullptr;
  return hook;
}

void updater_check(App& app, const Json& args, const InvokeReply& reply) {
  auto headers = header_args(args);
  app.spawn_task([&app, headers, reply] {
    update::Updater* u;
    {
      std::lock_guard lock(g_mu);
      u = &updater_locked(app);
    }
    auto found = u->check(headers);
    // A failed check returns before g_offer is touched, so an earlier offer can still be
    // installed.
    if (!found) {
      log_line("アップデートの確認に失敗しました: " + found.error());
      return reply.reject(found.error());
    }
    std::lock_guard lock(g_mu);
    // Stored even when empty: an answer of "no update" withdraws the earlier offer.
    g_offer = *found;
    if (!*found) return reply.resolve(nullptr);
    reply.resolve(Json{{"version", (*found)->version}, {"currentVersion", (*found)->current_version}});
  });
}

void updater_download_and_install(App& app, const std::string& label, const Json& args, const InvokeReply& reply) {
  std::optional<update::UpdateOffer> offer;
  {
    std::lock_guard lock(g_mu);
    if (g_busy) return reply.reject("an update is already being installed");
    offer = g_offer;
    auto v = args.find("version");
    // The version is optional, but when given it must match: a page asking for 1.2 while the
    // stored offer is 1.3 has to check again.
    if (!offer || (v != args.end() && v->is_string() && v->get<std::string>() != offer->version))
      return reply.reject("no update was offered; check again");
    // Set under the same lock as the test above, so two requests cannot both pass it.
    g_busy = true;
  }
  // The task owns its copy of the offer, so a check that finishes during the download cannot
  // change what is installed.
  app.spawn_task([&app, label, offer = *offer, reply] {
    update::Updater* u;
    {
      std::lock_guard lock(g_mu);
      u = &updater_locked(app);
    }
    auto status = u->download_and_install(offer, [&app, &label](const update::DownloadEvent& e) {
      (void)app.emit_json(label, kUpdaterProgressEvent, progress_payload(e));
    });
    std::lock_guard lock(g_mu);
    g_busy = false;
    // On failure g_offer stays in place, which lets the page try again without a new check.
    if (!status) {
      log_line("アップデートのインストールに失敗しました（今のバージョンはそのままです）: " + status.error());
      return reply.reject(status.error());
    }
    g_offer.reset();
    reply.resolve(nullptr);
  });
}

void updater_restart(App& app) {
  std::optional<std::filesystem::path> exe;
  {
    std::lock_guard lock(g_mu);
    if (g_updater) exe = g_updater->installed_executable();
  }
  // The log line is reached only when the exec did not replace this process; the ordinary relaunch
  // is then the fallback.
  if (exe) {
    update::exec_installed(*exe);
    log_line("新しいバージョンを起動できませんでした: " + exe->string());
  }
  app.platform().process.relaunch();
}

}  // namespace toravel
