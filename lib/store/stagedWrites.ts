// Staged writes: a write of several keys lands whole or not at all.

import { noteStoreWrite } from "./durableCopy";
import { env } from "./environment";
import { dropReadCache } from "./reads";
import { recomputeStoragePressure } from "./storagePressure";

// Old values of every key written while a staged run is active, so a failure can put them back.
let journal: Map<string, string | null> | null = null;

export function remember(key: string): void {
  if (journal && !journal.has(key) && env.storage) journal.set(key, env.storage.getItem(key));
}

/**
 * Runs `fn` so that, if it throws, every key it wrote or removed (the quota evictions included) gets
 * its old value back before the error goes on. Nested calls join the outer run.
 */
export function runAtomically<T>(fn: () => T): T {
  if (journal || !env.storage) return fn();
  const saved = new Map<string, string | null>();
  journal = saved;
  try {
    const out = fn();
    journal = null;
    return out;
  } catch (err) {
    journal = null;
    rollback(saved);
    throw err;
  }
}

function rollback(saved: Map<string, string | null>): void {
  const s = env.storage;
  if (!s) return;
  // Remove first so the old values fit again, then put them back.
  for (const key of saved.keys()) {
    try {
      s.removeItem(key);
    } catch {
      // keep going: the other keys matter as much
    }
  }
  for (const [key, value] of saved) {
    if (value === null) {
      // The durable copy may already hold the undone write: it gets the old state too.
      noteStoreWrite(key, null);
      continue;
    }
    try {
      s.setItem(key, value);
      noteStoreWrite(key, value);
    } catch (err) {
      console.error("[toravel] 保存データを元に戻せませんでした: " + key, err);
    }
  }
  dropReadCache();
  recomputeStoragePressure();
}

/** Ends any staged run without putting anything back (a fresh page load). */
export function resetStagedWrites(): void {
  journal = null;
}
