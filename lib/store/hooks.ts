// The store's React hooks: components read settings and the sheet list through these, so every
// reader re-renders on the same changes.
import { useSyncExternalStore } from "react";
import { readSettings, sheetRevision, subscribeStore, type AppSettings } from "./localStore";
import { listSheets, type Sheet } from "./sheets";

/** The settings, re-read on every store change. */
export function useSettings(): AppSettings {
  return useSyncExternalStore(subscribeStore, readSettings, readSettings);
}

let sheetsCache: { revision: number; rev: string; sheets: Sheet[] } | null = null;

/** The stored sheets: read again when the sheet list's revision moves, the same array while its content is unchanged. */
function storedSheets(): Sheet[] {
  const revision = sheetRevision();
  if (sheetsCache && sheetsCache.revision === revision) return sheetsCache.sheets;
  const sheets = listSheets();
  const rev = JSON.stringify(sheets);
  if (sheetsCache && sheetsCache.rev === rev) {
    sheetsCache.revision = revision;
    return sheetsCache.sheets;
  }
  sheetsCache = { revision, rev, sheets };
  return sheets;
}

export function useStoredSheets(): Sheet[] {
  return useSyncExternalStore(subscribeStore, storedSheets, storedSheets);
}
