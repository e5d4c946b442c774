/*
 * Both loop bodies sleep in three-second steps forever; the hot-key task logs one line and
 * returns.
 */
#include "lib/scan_threads_standin.h"

#include "common/log.h"

namespace toravel {

void run_tekken_scan_loop(App& app) {
  for (;;) app.platform().clock.sleep_ms(3000);
}

void run_sf6_scan_loop(App& app) {
  for (;;) app.platform().clock.sleep_ms(3000);
}

void hotkey_scan_task(App&) { log_line("OCRエラー: 手動スキャンはまだ使えません"); }

}  // namespace toravel
