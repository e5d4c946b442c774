// The merge of match-record lists from a backup or cloud copy, below the match log so that the
// store's snapshot merge and the match log's own merge are one rule.
import { isPlainObject, pruneTombstones, type Tombstone } from "./localStore";

/** What the merge reads of a record: its id and change stamps. */
export interface StampedRecord {
  id: string;
  updatedAt?: unknown;
  createdAt?: unknown;
}

function isRecordLike(v: unknown): boolean {
  return isPlainObject(v) && typeof (v as { id?: unknown }).id === "string";
}

export interface MatchLogDocument {
  matchLogs?: unknown;
  deletedMatchLogs?: unknown;
}

const stampOf = (r: { updatedAt?: unknown; createdAt?: unknown }) =>
  typeof r.updatedAt === "string" ? r.updatedAt : typeof r.createdAt === "string" ? r.createdAt : "";

/**
 * The merged lists without writing them: a newer or equal stamp wins (ties go to the incoming
 * record) and a tombstone always wins. The tombstones come back with the expired ones left out.
 */
export function mergeMatchLogLists<R extends StampedRecord>(
  local: readonly R[],
  localTombstones: readonly Tombstone[],
  incoming: MatchLogDocument,
): { matchLogs: R[]; deletedMatchLogs: Tombstone[] } {
  const tombs = new Map<string, Tombstone>();
  const incomingTombs = Array.isArray(incoming.deletedMatchLogs) ? incoming.deletedMatchLogs : [];
  for (const t of [...localTombstones, ...incomingTombs] as unknown[]) {
    if (!isPlainObject(t) || typeof t.id !== "string" || typeof t.at !== "string") continue;
    const have = tombs.get(t.id);
    if (!have || t.at > have.at) tombs.set(t.id, { id: t.id, at: t.at });
  }

  const byId = new Map<string, R>();
  for (const r of local) if (isRecordLike(r)) byId.set(r.id, r);
  const incomingLogs = Array.isArray(incoming.matchLogs) ? incoming.matchLogs : [];
  for (const r of incomingLogs as unknown[]) {
    if (!isRecordLike(r)) continue;
    const rec = r as R;
    const have = byId.get(rec.id);
    if (!have || stampOf(rec) >= stampOf(have)) byId.set(rec.id, rec);
  }

  const matchLogs = [...byId.values()].filter((r) => !tombs.has(r.id));
  return { matchLogs, deletedMatchLogs: pruneTombstones([...tombs.values()]) };
}

