// The playtime sync mounted once in the frame: no output, only the sync's timers and triggers.
import { useEffect } from "react";
import { readTransfer } from "../account/accountBook";
import { cachedUserId, subscribeCachedSignIn } from "../account/authClient";
import { getDataClient, serviceConfigured } from "../account/dataClient";
import { isDesktopShell, onScanStatus, playtimeAck, playtimePull, playtimeSetEnabled } from "../bridge/backendBridge";
import { otherAccountDataOnDevice } from "../cloud/cloudSync";
import { currentGameId } from "../game/gameBuild";
import { nowMs, readSettings, subscribeStore } from "../store/localStore";
import { mergeLocalSessions, readLocalSessions, runningSession, setRunningSession } from "./sessions";
import { createPlaytimeSync, startSyncTimers, type PlaytimeSyncEnv } from "./sync";

/** Tracking is on unless the setting says false. */
export function playtimeEnabled(): boolean {
  return readSettings().playtime !== false;
}

function pageEnv(): PlaytimeSyncEnv {
  return {
    game: currentGameId(),
    desktop: isDesktopShell,
    configured: serviceConfigured,
    hidden: () => typeof document !== "undefined" && document.visibilityState === "hidden",
    now: nowMs,
    client: getDataClient,
    userId: cachedUserId,
    dataBelongsTo: (uid) => readTransfer() === null && !otherAccountDataOnDevice(uid),
    pull: playtimePull,
    ack: playtimeAck,
    setEnabled: playtimeSetEnabled,
    trackingOn: playtimeEnabled,
    readLocal: readLocalSessions,
    mergeLocal: mergeLocalSessions,
    running: runningSession,
    setRunning: setRunningSession,
  };
}

export function PlaytimeSync() {
  useEffect(() => {
    const env = pageEnv();
    const sync = createPlaytimeSync(env);
    return startSyncTimers(sync, env, {
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (h) => window.clearTimeout(h as number),
      onScanStatus,
      subscribeStore,
      // The cache also changes on token refreshes; only a change of user is a change of sign-in.
      subscribeSignIn: (cb) => {
        let last = cachedUserId();
        return subscribeCachedSignIn(() => {
          const next = cachedUserId();
          if (next === last) return;
          last = next;
          cb();
        });
      },
    });
  }, []);
  return null;
}
