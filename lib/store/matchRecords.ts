// The match records: the list, its writes (each stamped) and its tombstones.

import { nowStamp } from "./clock";
import { K } from "./keys";
import { readList } from "./reads";
import type { MatchLog, Tombstone } from "./storeTypes";
import { addTombstone, readTombstones } from "./tombstones";
import { writeGuardActive } from "./writeGuard";
import { removeById, upsertById, writeJson } from "./writes";

export function listMatchLogs(): MatchLog[] {
  return readList<MatchLog>(K.matchLogs);
}

export function saveMatchLog(record: MatchLog): void {
  if (writeGuardActive()) return;
  upsertById(K.matchLogs, { ...record, updatedAt: nowStamp() });
}

/** Several records in one write: each replaced in place or appended, all with one change stamp. */
export function saveMatchLogs(records: readonly MatchLog[]): void {
  if (writeGuardActive() || records.length === 0) return;
  const stamp = nowStamp();
  const list = readList<MatchLog>(K.matchLogs).slice();
  const at = new Map<string, number>();
  list.forEach((r, i) => r && typeof r.id === "string" && at.set(r.id, i));
  for (const record of records) {
    const next = { ...record, updatedAt: stamp };
    const i = at.get(record.id);
    if (i === undefined) {
      at.set(record.id, list.length);
      list.push(next);
    } else list[i] = next;
  }
  writeJson(K.matchLogs, list);
}

export function deleteMatchLog(id: string): void {
  if (writeGuardActive()) return;
  removeById(K.matchLogs, id);
  addTombstone(K.matchLogsDeleted, id);
}

export function matchLogTombstones(): Tombstone[] {
  return readTombstones(K.matchLogsDeleted);
}
