// Tombstones: the ids of deleted records with the time of their deletion, kept 180 days so the
// deletion reaches every copy.

import { nowStamp } from "./clock";
import { env } from "./environment";
import { readList } from "./reads";
import type { Tombstone } from "./storeTypes";
import { writeJson } from "./writes";

export const TOMBSTONE_DAYS = 180;
export const TOMBSTONE_RETENTION_MS = 15_552_000_000;

function liveAt(at: unknown, cutoff: number): boolean {
  if (typeof at !== "string") return false;
  const t = Date.parse(at);
  return !Number.isNaN(t) && t >= cutoff;
}

/** Drops tombstones older than 180 days and those whose `at` is not a time. */
export function pruneTombstones<T extends { at: string }>(list: readonly T[]): T[] {
  const cutoff = env.now() - TOMBSTONE_RETENTION_MS;
  return list.filter((t) => !!t && typeof t === "object" && liveAt(t.at, cutoff));
}

export function readTombstones(key: string): Tombstone[] {
  return pruneTombstones(readList<Tombstone>(key)).filter((t) => typeof t.id === "string");
}

export function addTombstone(key: string, id: string, opts: { refresh?: boolean } = {}): void {
  addTombstones(key, [id], opts);
}

/**
 * Appends one tombstone per new id, all with the same stamp, in one write. With `refresh`, an id that
 * already has an older tombstone gets the new time: where a newer record can beat a tombstone, a second
 * deletion must date from now, or the copy that beat the first one comes back.
 */
export function addTombstones(key: string, ids: readonly string[], opts: { refresh?: boolean } = {}): void {
  const list = readTombstones(key);
  const at = nowStamp();
  const index = new Map(list.map((t, i) => [t.id, i]));
  const next = list.slice();
  let changed = false;
  for (const id of ids) {
    if (typeof id !== "string") continue;
    const i = index.get(id);
    if (i === undefined) {
      index.set(id, next.length);
      next.push({ id, at });
      changed = true;
    } else if (opts.refresh && next[i].at < at) {
      next[i] = { id, at };
      changed = true;
    }
  }
  if (changed) writeJson(key, next);
}

export function removeTombstone(key: string, id: string): void {
  const list = readTombstones(key);
  if (!list.some((t) => t.id === id)) return;
  writeJson(
    key,
    list.filter((t) => t.id !== id),
  );
}
