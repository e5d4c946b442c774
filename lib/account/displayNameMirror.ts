// Mirrors the display name between the two game windows through the shared store (one-app mode).
// The shared value carries the name's change stamp, {"name": ..., "at": ...}: the local name is
// written to the durable store long before the mirror catches up, so after a kill the shared
// store may hold an older name, and adopting it would undo what the page reported saved. A name
// is adopted only when it is at least as new as the local settings' last change (settingsUpdatedAt,
// which every name change moves); otherwise the local name goes out. An adopted name keeps the
// shared stamp as the settings' stamp. A value of older builds (the bare name) carries no stamp and
// is adopted only by settings that have none either.
import { isOneApp, onSharedStore, sharedGet, sharedSet } from "../bridge/sharedStore";
import { isDesktopShell } from "../bridge/backendBridge";
import { nowStamp, patchSettings, readSettings, subscribeStore } from "../store/localStore";

export const DISPLAY_NAME_KEY = "toravel.displayName";

interface SharedName {
  name: string;
  at: string;
}

function parseShared(text: string): SharedName {
  try {
    const v = JSON.parse(text);
    if (v && typeof v === "object" && typeof v.name === "string" && typeof v.at === "string") return { name: v.name, at: v.at };
  } catch {
    // the bare name of older builds
  }
  return { name: text, at: "" };
}

function localName(): string {
  const v = readSettings().displayName;
  return typeof v === "string" ? v.trim() : "";
}

function localStamp(): string {
  const at = readSettings().settingsUpdatedAt;
  return typeof at === "string" ? at : "";
}

/** Starts the mirror (only in one-app mode inside the shell); returns its stop. `onOtherKey` gets the shared store's other changes. */
export function startDisplayNameMirror(onOtherKey: (key: string) => void = () => {}): () => void {
  if (!isOneApp() || !isDesktopShell()) return () => {};
  let alive = true;
  let last = localName();
  const send = (name: string) => sharedSet(DISPLAY_NAME_KEY, JSON.stringify({ name, at: localStamp() || nowStamp() }));
  // Adopts the shared name when it is as new as the local settings, else sends the local one.
  const settle = (text: string | null, atStart = false) => {
    if (!alive) return;
    const mine = localName();
    if (text === null) {
      // An empty shared key is filled from this window at its start.
      if (atStart && mine) void send(mine);
      return;
    }
    const shared = parseShared(text);
    if (shared.name.trim() === mine) return;
    if (shared.at >= localStamp()) {
      last = shared.name.trim();
      // Stamped with the time the other window made the change, not this window's now: stamped
      // later, it would look newer than the other window's next name, and this window would send
      // it back over that name (a name the other window had reported saved).
      patchSettings({ displayName: shared.name }, { changedAt: shared.at || undefined });
    } else if (mine) {
      void send(mine);
    }
  };
  void sharedGet(DISPLAY_NAME_KEY).then((text) => settle(text, true));
  const unsubStore = subscribeStore(() => {
    const now = localName();
    if (now !== last) {
      last = now;
      void send(now);
    }
  });
  let unlisten: () => void = () => {};
  void onSharedStore((key) => {
    if (key === DISPLAY_NAME_KEY) void sharedGet(DISPLAY_NAME_KEY).then((text) => settle(text));
    else onOtherKey(key);
  }).then((un) => {
    if (alive) unlisten = un;
    else un();
  });
  return () => {
    alive = false;
    unsubStore();
    unlisten();
  };
}
