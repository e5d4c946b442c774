// Stand-in for the playtime tracker's page side: it tells the native side whether recording is
// on and publishes the running session for the header; storing sessions arrives with the tracker.
import { useEffect } from "react";
import { isDesktopShell, playtimePull, playtimeSetEnabled, type PlaytimeOpen } from "../bridge/backendBridge";
import { readList, readSettings, subscribeStore } from "../store/localStore";
import type { PlaySession } from "../frame/playtimeToday";

let running: PlaytimeOpen | null = null;
const subs = new Set<() => void>();

export function runningSession(): PlaytimeOpen | null {
  return running;
}

export function subscribeRunningSession(cb: () => void): () => void {
  subs.add(cb);
  return () => {
    subs.delete(cb);
  };
}

export type { PlaySession };

/** The stored sessions with the running one merged in, sorted by start. */
export function playtimeSessions(): PlaySession[] {
  const stored = readList<PlaySession>("toravel.playtime.v1").filter(
    (x) => x && typeof x.s === "number" && typeof x.e === "number",
  );
  const out = running ? stored.filter((x) => x.s !== running!.s).concat({ s: running.s, e: running.l }) : stored;
  return out.sort((a, b) => a.s - b.s);
}

export function playtimeEnabled(): boolean {
  return readSettings().playtime !== false;
}

export function PlaytimeSync() {
  useEffect(() => {
    if (!isDesktopShell()) return;
    let last = playtimeEnabled();
    void playtimeSetEnabled(last).catch(() => {});
    const unsub = subscribeStore(() => {
      const now = playtimeEnabled();
      if (now !== last) {
        last = now;
        void playtimeSetEnabled(now).catch(() => {});
      }
    });
    let alive = true;
    const pull = () => {
      playtimePull().then(
        (view) => {
          if (!alive || !view) return;
          running = view.open;
          for (const s of [...subs]) s();
        },
        () => {},
      );
    };
    pull();
    const timer = setInterval(pull, 60_000);
    return () => {
      alive = false;
      unsub();
      clearInterval(timer);
    };
  }, []);
  return null;
}
