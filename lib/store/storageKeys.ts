// Local- and session-storage reads and writes of the feature modules: a failing storage is "absent".
// Local storage is the store's (so tests and the benchmark swap one storage for all modules).
import { storeEnvironment } from "./localStore";

const local = () => storeEnvironment().storage;

export function localGet(key: string): string | null {
  try {
    return local()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function localSet(key: string, value: string): boolean {
  try {
    local()?.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function localRemove(key: string): void {
  try {
    local()?.removeItem(key);
  } catch {
    // nothing to undo
  }
}

export function sessionGet(key: string): string | null {
  try {
    return globalThis.sessionStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function sessionSet(key: string, value: string): void {
  try {
    globalThis.sessionStorage?.setItem(key, value);
  } catch {
    // per-tab marks are a convenience
  }
}

export function sessionRemove(key: string): void {
  try {
    globalThis.sessionStorage?.removeItem(key);
  } catch {
    // as above
  }
}

export function parseJson(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}
