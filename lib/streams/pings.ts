// Usage pings of the stream lists: a view of /streams once per Japan date, an opened stream at most
// once a second. Skipped in the Street Fighter 6 build (it reports through its own metrics), on opt-out
// and on a development page outside the shell; errors ignored.
import { localGet, localSet } from "../store/storageKeys";
import { K } from "../store/keys";
import { japanDate, localHostOutsideShell, metricsQuiet } from "../telemetry/analytics";
import { getInstallId } from "../telemetry/installId";
import { postStreamsPing } from "../webapi/webApi";

export const VIEW_PING_KEY = K.lastStreamsViewPing;
const OPEN_GAP_MS = 1000;

function allowed(): boolean {
  try {
    return !metricsQuiet() && !localHostOutsideShell();
  } catch {
    return false;
  }
}

export function sendViewPing(now = Date.now()): void {
  if (!allowed()) return;
  const today = japanDate(now);
  if (localGet(VIEW_PING_KEY) === today) return;
  const id = getInstallId();
  if (!id) return;
  localSet(VIEW_PING_KEY, today);
  void postStreamsPing(id, "view");
}

let lastOpen = -Infinity;
export function sendOpenPing(now = Date.now()): void {
  if (!allowed() || now - lastOpen < OPEN_GAP_MS) return;
  const id = getInstallId();
  if (!id) return;
  lastOpen = now;
  void postStreamsPing(id, "open");
}
