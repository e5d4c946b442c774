// The page side of the key/value store both game windows share (sign-in record, display name).
// Active only in one-app mode inside the shell; elsewhere it answers null and does nothing.
import { invokeCommand, isDesktopShell, onShellEvent, type Unlisten } from "./backendBridge";
import { currentGameId } from "../game/gameBuild";

export function isOneApp(): boolean {
  return typeof window !== "undefined" && window.__TORAVEL_ONE_APP__ === true;
}

function active(): boolean {
  return isOneApp() && isDesktopShell();
}

export async function sharedGet(key: string): Promise<string | null> {
  if (!active()) return null;
  try {
    const v = await invokeCommand("shared_get", { key });
    return typeof v === "string" ? v : null;
  } catch {
    return null;
  }
}

export async function sharedSet(key: string, value: string | null): Promise<void> {
  if (!active()) return;
  try {
    await invokeCommand("shared_set", { key, value });
  } catch {
    // the other window just will not see this change
  }
}

export async function onSharedStore(callback: (key: string) => void): Promise<Unlisten> {
  if (!active()) return () => {};
  try {
    return await onShellEvent("shared-store", (payload) => {
      if (typeof payload === "string") callback(payload);
    });
  } catch {
    return () => {};
  }
}

function local(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** Sign-in storage for the data-service client in one-app mode. */
export const sharedSessionStorage = {
  async getItem(key: string): Promise<string | null> {
    const shared = await sharedGet(key);
    if (shared !== null) return shared;
    if (currentGameId() === "sf6") return null;
    // A TEKKEN 8 window may hold a value stored before one-app mode: move it into the shared store.
    let value: string | null = null;
    try {
      value = local()?.getItem(key) ?? null;
    } catch {
      value = null;
    }
    if (value !== null) await sharedSet(key, value);
    return value;
  },
  async setItem(key: string, value: string): Promise<void> {
    try {
      local()?.setItem(key, value);
    } catch {
      // quota or private mode
    }
    await sharedSet(key, value);
  },
  async removeItem(key: string): Promise<void> {
    try {
      local()?.removeItem(key);
    } catch {
      // ignored as above
    }
    await sharedSet(key, null);
  },
};
