// The one module through which the pages read and write their local data.
// Everything is synchronous and runs on the page's script thread. The engine's parts, one file each:
// the shapes (storeTypes.ts), the environment (environment.ts), the clock, stamps and ids (clock.ts),
// canonical JSON (canonicalJson.ts), change notification (changeNotification.ts), quota and pressure
// (storagePressure.ts), reads (reads.ts), staged writes (stagedWrites.ts), writes (writes.ts),
// tombstones (tombstones.ts), the write guard (writeGuard.ts), settings (settings.ts), match records
// (matchRecords.ts), account bookkeeping and erase (accountData.ts) and pending text edits
// (pendingEdits.ts). This file puts them together: configuring the store, the page's events, and
// when a write counts as saved.

import { notifyStore, raiseSheetRevision, resetNotification, touchedSheets } from "./changeNotification";
import { startDurableCopy, whenStoreSaved } from "./durableCopy";
import { env, replaceEnvironment } from "./environment";
import { K } from "./keys";
import { flushPendingEdits, resetPendingEdits } from "./pendingEdits";
import { dropReadCache, resetReads } from "./reads";
import { resetStagedWrites } from "./stagedWrites";
import { recomputeStoragePressure, resetStoragePressure } from "./storagePressure";
import type { StoreEnvironment } from "./storeTypes";
import { resetWriteGuard } from "./writeGuard";
import { resetEvictionHolds, storeWrite } from "./writes";

export type { AppSettings, CheckTombstone, JsonObject, MatchLog, StorageLike, StoreEnvironment, Tombstone } from "./storeTypes";
export { storeEnvironment } from "./environment";
export { laterStamp, makeId, nowMs, nowStamp, stampOf } from "./clock";
export { canonicalJson } from "./canonicalJson";
export { notifyStore, raiseSheetRevision, sheetRevision, subscribeStore, touchedSheets } from "./changeNotification";
export { isQuotaError, markStoragePressure, recomputeStoragePressure, storageBudget, storagePressure, storageUse } from "./storagePressure";
export { runAtomically } from "./stagedWrites";
export { holdEviction, removeById, storeRemove, storeWrite, upsertById, writeFrozenList, writeJson } from "./writes";
export { dropReadCache, isPlainObject, readFrozenList, readList, readObject, readSharedList, storeReadText } from "./reads";
export { addTombstone, addTombstones, pruneTombstones, readTombstones, removeTombstone, TOMBSTONE_DAYS, TOMBSTONE_RETENTION_MS } from "./tombstones";
export { setWriteGuard, writeGuardActive } from "./writeGuard";
export {
  foldRecentOpponents,
  isDeviceLocalField,
  mergeRecentOpponents,
  patchSettings,
  readSettings,
  recentOpponentsSignature,
  recordLastMatchup,
  recordLastRoute,
  syncedPart,
  withoutDeviceLocal,
} from "./settings";
export { deleteMatchLog, listMatchLogs, matchLogTombstones, saveMatchLog, saveMatchLogs } from "./matchRecords";
export { clearAccountData, isAccountPending, setAccountPending, wipeAllData } from "./accountData";
export { flushPendingEdit, flushPendingEdits, schedulePendingEdit } from "./pendingEdits";

let detachEvents: (() => void) | null = null;

/**
 * Replaces the storage, clock or event target (tests, the benchmark) and resets all module state,
 * as a fresh page load would.
 */
export function configureStore(over: Partial<StoreEnvironment>): void {
  replaceEnvironment(over);
  resetModuleState();
  attach();
}

function resetModuleState(): void {
  resetReads();
  resetNotification();
  resetStoragePressure();
  resetWriteGuard();
  resetPendingEdits();
  resetStagedWrites();
  resetEvictionHolds();
}

function attach(): void {
  detachEvents?.();
  detachEvents = null;
  // Before anything reads the store: keys the durable copy holds newer come back first.
  startDurableCopy(env.storage, env.durable, env.now);
  if (!env.storage) return;
  exposeProbeHook();
  recomputeStoragePressure();
  const target = env.events;
  if (!target) return;
  const onStorage = (ev: Event) => handleForeignWrite((ev as { key?: string | null }).key ?? null);
  const onHide = () => flushPendingEdits();
  target.addEventListener("storage", onStorage);
  target.addEventListener("pagehide", onHide);
  const doc = (globalThis as { document?: { visibilityState?: string } & EventTarget }).document;
  const onVisibility = () => {
    if (doc?.visibilityState === "hidden") flushPendingEdits();
  };
  doc?.addEventListener?.("visibilitychange", onVisibility);
  detachEvents = () => {
    target.removeEventListener("storage", onStorage);
    target.removeEventListener("pagehide", onHide);
    doc?.removeEventListener?.("visibilitychange", onVisibility);
  };
}

function handleForeignWrite(key: string | null): void {
  dropReadCache();
  touchedSheets.clear();
  if (key === null || key === K.sheets) raiseSheetRevision();
  notifyStore();
}

/**
 * Resolves once every store write so far is kept where a kill cannot take it: at once in a
 * browser, after the native side's answer in the desktop shell (durableCopy.ts).
 */
export function storeSaved(): Promise<void> {
  return whenStoreSaved();
}

// Test hook: the kill test's page probe (run only through the test builds' TORAVEL_PAGE_PROBE)
// puts an empty object at window.__TORAVEL_STORE_HOOK__ before the page loads and writes through
// the store with it, so what it reports saved went the store's whole way.
function exposeProbeHook(): void {
  const w = globalThis as { __TORAVEL__?: unknown; __TORAVEL_STORE_HOOK__?: unknown };
  const hook = w.__TORAVEL_STORE_HOOK__;
  if (!w.__TORAVEL__ || !hook || typeof hook !== "object" || Object.isFrozen(hook)) return;
  Object.assign(hook, {
    write: (key: string, text: string) => {
      storeWrite(key, text);
      if (key === K.sheets) raiseSheetRevision();
      notifyStore();
    },
    saved: storeSaved,
  });
}

attach();
