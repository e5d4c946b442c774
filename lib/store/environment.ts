// The store's environment: the origin's local storage, the event target, the clock, the id source and
// the desktop shell's durable copy, each replaceable (tests, the benchmark).

import { invokeCommand } from "../bridge/backendBridge";
import type { DurableCopy } from "./durableCopy";
import type { StorageLike, StoreEnvironment } from "./storeTypes";

function defaultStorage(): StorageLike | null {
  try {
    const s = (globalThis as { localStorage?: StorageLike }).localStorage;
    return s ?? null;
  } catch {
    // Some browsers throw on access when storage is disabled.
    return null;
  }
}

// The shell hands its copy over before the page's scripts run; a shell without it (or a browser)
// has no copy, and the store keeps to Web Storage.
function defaultDurableCopy(): DurableCopy | null {
  const w = globalThis as { __TORAVEL__?: unknown; __TORAVEL_STORE_COPY__?: unknown };
  const entries = w.__TORAVEL_STORE_COPY__;
  if (!w.__TORAVEL__ || !entries || typeof entries !== "object") return null;
  return {
    entries: entries as DurableCopy["entries"],
    put: (batch) => invokeCommand("store_put", { batch }),
  };
}

function defaultEnvironment(): StoreEnvironment {
  const g = globalThis as {
    window?: EventTarget;
    navigator?: object;
    crypto?: { randomUUID?: () => string };
  };
  const uuid = g.crypto?.randomUUID;
  return {
    storage: defaultStorage(),
    events: g.window ?? null,
    hasUserAgentData: () => !!g.navigator && "userAgentData" in g.navigator,
    now: () => Date.now(),
    randomUUID: typeof uuid === "function" ? () => uuid.call(g.crypto) : null,
    durable: defaultDurableCopy(),
  };
}

export let env: StoreEnvironment = defaultEnvironment();

/** Puts a new environment in place: the given parts over the defaults. */
export function replaceEnvironment(over: Partial<StoreEnvironment>): void {
  env = { ...defaultEnvironment(), ...over };
}

export function storeEnvironment(): Readonly<StoreEnvironment> {
  return env;
}
