// Account bookkeeping and erase: the pending-account mark, the removal of an account's data, and the
// wipe of everything.

import { notifyStore, raiseSheetRevision, touchedSheets } from "./changeNotification";
import { env } from "./environment";
import { ACCOUNT_DATA_KEYS, ACCOUNT_STASH_PREFIX, K, RECORD_TOMBSTONE_KEYS, WIPE_EXTRA_KEYS } from "./keys";
import { dropReadCache, storeReadText } from "./reads";
import { requireAllRecordKinds } from "./recordRegistry";
import { patchSettings, readSettings } from "./settings";
import { storeRemove, storeWrite } from "./writes";

export function isAccountPending(): boolean {
  return storeReadText(K.accountPending) === "1";
}

export function setAccountPending(pending: boolean): void {
  if (!env.storage) return;
  if (pending) storeWrite(K.accountPending, "1");
  else storeRemove(K.accountPending);
}

export function clearAccountData(): void {
  const s = env.storage;
  if (!s) return;
  requireAllRecordKinds();
  for (const key of ACCOUNT_DATA_KEYS) storeRemove(key);
  for (const key of RECORD_TOMBSTONE_KEYS) storeRemove(key);
  const name = readSettings().displayName;
  if (typeof name === "string" && name !== "") patchSettings({ displayName: "" });
  dropReadCache();
  touchedSheets.clear();
  raiseSheetRevision();
  notifyStore();
}

export function wipeAllData(): void {
  const s = env.storage;
  if (!s) return;
  requireAllRecordKinds();
  for (const key of ACCOUNT_DATA_KEYS) storeRemove(key);
  for (const key of RECORD_TOMBSTONE_KEYS) storeRemove(key);
  for (const key of WIPE_EXTRA_KEYS) storeRemove(key);
  for (let i = s.length - 1; i >= 0; i--) {
    const k = s.key(i);
    if (k !== null && k.startsWith(ACCOUNT_STASH_PREFIX)) storeRemove(k);
  }
  dropReadCache();
  touchedSheets.clear();
  raiseSheetRevision();
  notifyStore();
}
