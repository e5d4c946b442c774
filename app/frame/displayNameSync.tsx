// Mirrors the display name between the two game windows through the shared store (one-app mode).
import { useEffect } from "react";
import { isDesktopShell } from "../../lib/bridge/backendBridge";
import { isOneApp, onSharedStore, sharedGet, sharedSet } from "../../lib/bridge/sharedStore";
import { patchSettings, readSettings, subscribeStore } from "../../lib/store/localStore";
import { followSharedSignIn, trackAuthUser } from "../../lib/account/authClient";

export const DISPLAY_NAME_KEY = "toravel.displayName";

function localName(): string {
  const v = readSettings().displayName;
  return typeof v === "string" ? v.trim() : "";
}

export function DisplayNameSync() {
  useEffect(() => {
    if (!isOneApp() || !isDesktopShell()) return;
    let alive = true;
    let last = localName();
    const stopAuth = trackAuthUser();
    const adopt = (shared: string | null) => {
      if (shared === null) return;
      if (shared !== localName()) {
        last = shared.trim();
        patchSettings({ displayName: shared });
      }
    };
    void (async () => {
      const shared = await sharedGet(DISPLAY_NAME_KEY);
      if (!alive) return;
      if (shared !== null) adopt(shared);
      else if (last) await sharedSet(DISPLAY_NAME_KEY, last);
    })();
    const unsubStore = subscribeStore(() => {
      const now = localName();
      if (now !== last) {
        last = now;
        void sharedSet(DISPLAY_NAME_KEY, now);
      }
    });
    let unlisten: () => void = () => {};
    void onSharedStore((key) => {
      if (key === DISPLAY_NAME_KEY) {
        void sharedGet(DISPLAY_NAME_KEY).then((v) => alive && adopt(v));
      } else {
        followSharedSignIn(key);
      }
    }).then((un) => {
      if (alive) unlisten = un;
      else un();
    });
    return () => {
      alive = false;
      unsubStore();
      unlisten();
      stopAuth();
    };
  }, []);
  return null;
}
