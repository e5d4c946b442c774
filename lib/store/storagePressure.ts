// Quota and pressure: the budget of the origin's storage, what the store uses of it (the evictable
// caches left out), and the pressure events the pages warn on.

import { STORAGE_PRESSURE_EVENT } from "../bridge/windowEvents";
import { env } from "./environment";
import { EVICTABLE_KEYS } from "./keys";

let pressure = false;

export function isQuotaError(err: unknown): boolean {
  const name = (err as { name?: unknown } | null)?.name;
  return name === "QuotaExceededError" || name === "NS_ERROR_DOM_QUOTA_REACHED";
}

export function storageBudget(): number {
  let hints = false;
  try {
    hints = env.hasUserAgentData();
  } catch {
    hints = false;
  }
  return hints ? 5_242_880 : 2_500_000;
}

const evictable = new Set(EVICTABLE_KEYS);

/** UTF-16 units of every key and value except the evictable caches. */
export function storageUse(): number {
  const s = env.storage;
  if (!s) return 0;
  let use = 0;
  for (let i = 0; i < s.length; i++) {
    const k = s.key(i);
    if (k === null || evictable.has(k)) continue;
    use += k.length + (s.getItem(k)?.length ?? 0);
  }
  return use;
}

function firePressureEvent(): void {
  try {
    env.events?.dispatchEvent(new Event(STORAGE_PRESSURE_EVENT));
  } catch {
    // the warning is best effort
  }
}

export function storagePressure(): boolean {
  return pressure;
}

export function markStoragePressure(): void {
  if (pressure) return;
  pressure = true;
  firePressureEvent();
}

export function recomputeStoragePressure(): void {
  try {
    const budget = storageBudget();
    const use = storageUse();
    if (!pressure && use > budget * 0.9) {
      pressure = true;
      firePressureEvent();
    } else if (pressure && use <= budget * 0.88) {
      pressure = false;
      firePressureEvent();
    }
  } catch {
    // counting is best effort
  }
}

export function resetStoragePressure(): void {
  pressure = false;
}
