// Writes of the store: quota-safe (the evictable caches go first when the quota is reached), each
// passed on to the durable copy, and the writes by id of a record list.

import { raiseSheetRevision, notifyStore } from "./changeNotification";
import { noteStoreWrite } from "./durableCopy";
import { env } from "./environment";
import { EVICTABLE_KEYS, K } from "./keys";
import { dropCachedRead, frozenCopy, keepFrozenList, readList } from "./reads";
import { remember } from "./stagedWrites";
import { isQuotaError, markStoragePressure, recomputeStoragePressure } from "./storagePressure";

// Evictable keys that must survive the quota while something depends on them (a restore's stash).
const evictionHeld = new Map<string, number>();

/** Keeps `key` from being evicted until the returned release is called. */
export function holdEviction(key: string): () => void {
  evictionHeld.set(key, (evictionHeld.get(key) ?? 0) + 1);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const n = (evictionHeld.get(key) ?? 1) - 1;
    if (n <= 0) evictionHeld.delete(key);
    else evictionHeld.set(key, n);
  };
}

/** Quota-safe write of a text value; does not notify. */
export function storeWrite(key: string, text: string): void {
  const s = env.storage;
  if (!s) return;
  dropCachedRead(key);
  remember(key);
  try {
    s.setItem(key, text);
    noteStoreWrite(key, text);
    return;
  } catch (err) {
    if (!isQuotaError(err)) throw err;
  }
  markStoragePressure();
  for (const k of EVICTABLE_KEYS) {
    if (evictionHeld.has(k)) continue;
    try {
      remember(k);
      s.removeItem(k);
    } catch {
      // an eviction that fails is ignored
    }
  }
  s.setItem(key, text);
  noteStoreWrite(key, text);
  recomputeStoragePressure();
}

/** Removes a key (errors go to the caller). */
export function storeRemove(key: string): void {
  const s = env.storage;
  if (!s) return;
  dropCachedRead(key);
  remember(key);
  s.removeItem(key);
  noteStoreWrite(key, null);
}

export function writeJson(key: string, value: unknown): void {
  if (!env.storage) return;
  storeWrite(key, JSON.stringify(value));
  afterJsonWrite(key);
}

/** writeJson of a list, its frozen copy (frozenCopy) kept as the parse its next readers share. */
export function writeFrozenList(key: string, list: readonly unknown[]): void {
  if (!env.storage) return;
  const frozen = frozenCopy(list);
  const text = JSON.stringify(frozen ?? list);
  storeWrite(key, text);
  if (frozen) keepFrozenList(key, text, frozen);
  afterJsonWrite(key);
}

function afterJsonWrite(key: string): void {
  if (key === K.sheets) {
    raiseSheetRevision();
    recomputeStoragePressure();
  }
  notifyStore();
}

export function upsertById<T extends { id: string }>(key: string, record: T): void {
  const list = readList<T>(key).slice();
  const i = list.findIndex((r) => r && r.id === record.id);
  if (i >= 0) list[i] = record;
  else list.push(record);
  writeJson(key, list);
}

export function removeById(key: string, id: string): void {
  const list = readList<{ id?: string }>(key);
  writeJson(
    key,
    list.filter((r) => !(r && r.id === id)),
  );
}

export function resetEvictionHolds(): void {
  evictionHeld.clear();
}
