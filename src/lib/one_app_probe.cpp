/*
 * Runs a self-test of the two windows that ends the process with a result code. The install body
 * injects a script into each window; the script subscribes to the test events and then reports
 * back through the one_app_probe command. The second report starts the emitter, which pings each
 * window, broadcasts to both and exits with 0. If that does not happen in time the install body
 * exits with 1, and a failed thread start exits with 101.
 */
#include "lib/one_app_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/log.h"

namespace toravel {

namespace {
// Both listeners are awaited before the report is sent, because the second window's report sets
// off the pings and a listener added later could miss them. `before` is read ahead of the write,
// so a window that finds the other's label there shares its storage.
const char* kProbeScript = R"JS((async function () {
  var L = @LABEL@;
  var T = window.__TORAVEL__;
  if (!T) return;
  try {
    await T.listen('one-app-probe-ping', function () {
      T.invoke('one_app_probe', { who: L + '-ping', report: '{}' }).catch(function () {});
    });
    await T.listen('one-app-probe-bcast', function () {
      T.invoke('one_app_probe', { who: L + '-bcast', report: '{}' }).catch(function () {});
    });
    var gm = null;
    try { gm = await T.invoke('get_game_mode', {}); } catch (e) { gm = null; }
    var before = null;
    try {
      before = window.localStorage.getItem('toravel.oneapp.probe');
      window.localStorage.setItem('toravel.oneapp.probe', L);
    } catch (e) {}
    var text = document.body ? String(document.body.innerText || '').replace(/\s+/g, ' ').slice(0, 80) : '';
    var report = {
      origin: window.location.origin,
      title: document.title,
      before: before,
      gm: gm,
      flag: window.__TORAVEL_ONE_APP__ === true,
      ipc: typeof window.__TORAVEL__ === 'object' && window.__TORAVEL__ !== null,
      text: text
    };
    await T.invoke('one_app_probe', { who: L, report: JSON.stringify(report) });
  } catch (e) {}
})();
)JS";

// The size test comes first, since the subtraction would wrap for a text shorter than the suffix.
// For "x-ping" the comparison starts at 6 - 5 = 1.
bool ends_with(const std::string& s, const char* suffix) {
  std::string t = suffix;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
}  // namespace

std::string one_app_probe_script(const std::string& label) {
  std::string s = kProbeScript;
  // 7 is the length of the marker. Dumping the label as JSON yields a quoted, escaped literal that
  // is valid in the script.
  s.replace(s.find("@LABEL@"), 7, Json(label).dump());
  return s;
}

void one_app_probe(App& app, const std::string& who, const std::string& report) {
  if (!app.platform().env.has("TORAVEL_ONEAPP_PROBE")) return;
  if (auto dir = app.temp_dir()) {
    // Private runtime folder; O_NOFOLLOW so a planted link is never written through.
    int fd = ::open((*dir / kProbeFile).c_str(),
                    O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      std::string line = who + "\t" + report + "\n";
      (void)!::write(fd, line.data(), line.size());
      ::close(fd);
    }
  }
  // Answers to the emitter's events are logged but not counted; otherwise they would start further
  // emitters.
  if (ends_with(who, "-ping") || ends_with(who, "-bcast")) return;
  // fetch_add returns the old value, so the first report gets 1 and the second 2, even when they
  // arrive on different threads.
  auto count = app.shell().probe_report_count.fetch_add(1) + 1;
  if (count >= 2) {
    if (!app.platform().threads.spawn_detached("probe-emit", [&app] { one_app_probe_emit(app); })) {
      log_line("failed to spawn thread");
      app.platform().process.exit(101);
    }
  }
}

// Without an emitter the process ends after 12 + 28 = 40 s. The emitter needs 6 s, so the second
// report must arrive within about 22 s of the injection.
void one_app_probe_install(App& app) {
  auto& p = app.platform();
  p.clock.sleep_ms(12000);
  for (const char* label : {kMainLabel, kSf6Label})
    if (std::shared_ptr<Window> w = p.windows.find(label)) (void)w->run_script(one_app_probe_script(label));
  p.clock.sleep_ms(28000);
  p.process.exit(1);
}

void one_app_probe_emit(App& app) {
  auto& p = app.platform();
  (void)app.emit(kSf6Label, "one-app-probe-ping", "\"ping\"");
  p.clock.sleep_ms(2000);
  (void)app.emit(kMainLabel, "one-app-probe-ping", "\"ping\"");
  p.clock.sleep_ms(2000);
  (void)app.emit(kAllWindows, "one-app-probe-bcast", "\"bcast\"");
  p.clock.sleep_ms(2000);
  // The last pause leaves time for the broadcast answers to reach the file before the process
  // ends.
  p.process.exit(0);
}

}  // namespace toravel
