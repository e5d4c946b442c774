// The match-record list and its tombstones, kept through the local store so that every write
// passes the store's write guard, gets its change stamp and notifies the store's subscribers.

import { K } from "../store/keys";
import {
  deleteMatchLog as storeDeleteMatchLog,
  isPlainObject,
  matchLogTombstones,
  nowMs,
  nowStamp,
  readList,
  readSharedList,
  saveMatchLog,
  saveMatchLogs,
  writeJson,
  type Tombstone,
} from "../store/localStore";
import { cleanOpponentName, cutChars, matchResult } from "./stats";
import {
  MEMO_MAX,
  NAME_READ_CHARS,
  NAME_READS_MAX,
  NAME_VOTES_MAX,
  type GameResult,
  type MatchLog,
  type NameVote,
  type NoteDraftLine,
} from "./types";

export type { Tombstone };

const RESULTS: ReadonlySet<unknown> = new Set(["win", "loss", "draw"]);
const isResult = (v: unknown): v is GameResult => RESULTS.has(v);

let recordsOf: { list: readonly unknown[]; records: readonly MatchLog[] } | null = null;

/**
 * The stored records in stored order; elements that are not records at all are skipped. The same
 * (frozen) array comes back while the stored list is unchanged, so what is computed from it can be kept.
 */
export function listMatchLogs(): readonly MatchLog[] {
  const list = readSharedList<unknown>(K.matchLogs);
  if (recordsOf?.list !== list) {
    recordsOf = { list, records: (list.every(isRecordLike) ? list : Object.freeze(list.filter(isRecordLike))) as readonly MatchLog[] };
  }
  return recordsOf.records;
}

function isRecordLike(v: unknown): boolean {
  return isPlainObject(v) && typeof (v as { id?: unknown }).id === "string";
}

function readTexts(v: unknown, max: number): string[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((t): t is string => typeof t === "string" && t.trim() !== "")
    .slice(0, max)
    .map((t) => cutChars(t, NAME_READ_CHARS));
}

/**
 * The record as it may be stored: members without a value left out (never null), the result
 * following the games, and the memo, the opponent name and the read lists within their bounds.
 */
export function boundMatchLog(record: MatchLog): MatchLog {
  const r: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(record)) if (v !== null && v !== undefined) r[k] = v;

  if (Array.isArray(r.games)) {
    const games = (r.games as unknown[]).filter(isResult);
    r.games = games;
    const res = matchResult(games);
    if (res) r.result = res;
  } else delete r.games;
  if ("result" in r && !isResult(r.result)) delete r.result;

  if (Array.isArray(r.tags)) {
    const tags = (r.tags as unknown[]).filter((t): t is string => typeof t === "string" && t !== "");
    if (tags.length > 0) r.tags = tags;
    else delete r.tags;
  } else delete r.tags;

  if (typeof r.memo === "string" && r.memo !== "") r.memo = cutChars(r.memo, MEMO_MAX);
  else delete r.memo;

  const name = cleanOpponentName(typeof r.oppName === "string" ? r.oppName : undefined);
  if (name) r.oppName = name;
  else delete r.oppName;

  if (typeof r.oppTekkenId === "string" && r.oppTekkenId !== "") delete r.oppNoteKey;
  else if (r.oppTekkenId !== undefined) delete r.oppTekkenId;

  const pick = r.oppReadPick as { tekkenId?: unknown; name?: unknown; score?: unknown } | undefined;
  if (pick !== undefined) {
    if (isPlainObject(pick) && typeof pick.tekkenId === "string" && typeof pick.score === "number") {
      r.oppReadPick = {
        tekkenId: pick.tekkenId,
        name: typeof pick.name === "string" ? pick.name : "",
        score: Math.round(pick.score * 1000) / 1000,
      };
    } else delete r.oppReadPick;
  }

  for (const key of ["yourNameReads", "oppNameReads"] as const) {
    if (r[key] === undefined) continue;
    const reads = readTexts(r[key], NAME_READS_MAX);
    if (reads.length > 0) r[key] = reads;
    else delete r[key];
  }
  if (r.oppNameVotes !== undefined) {
    const votes: NameVote[] = Array.isArray(r.oppNameVotes)
      ? (r.oppNameVotes as unknown[])
          .filter((v): v is NameVote => isPlainObject(v) && typeof v.t === "string" && v.t !== "")
          .slice(0, NAME_VOTES_MAX)
          .map((v) => (typeof v.by === "string" && v.by !== "" ? { t: cutChars(v.t, NAME_READ_CHARS), by: v.by } : { t: cutChars(v.t, NAME_READ_CHARS) }))
      : [];
    if (votes.length > 0 && r.oppNameReads !== undefined) r.oppNameVotes = votes;
    else delete r.oppNameVotes;
  }
  return r as MatchLog;
}

/**
 * Stamps, replaces in place or appends, writes and notifies; dropped while the store refuses writes.
 * A new record whose id the user deleted (a live tombstone) is not added again.
 */
export function upsertMatchLog(record: MatchLog): void {
  if (!record || typeof record.id !== "string") return;
  // The tombstone list is short; the record list is read only when the id has one.
  if (matchLogTombstones().some((t) => t.id === record.id) && !listMatchLogs().some((r) => r.id === record.id)) return;
  saveMatchLog(boundMatchLog(record));
}

/** upsertMatchLog for many records at once: one read and one write of the list. */
export function upsertMatchLogs(records: readonly MatchLog[]): void {
  if (records.length === 0) return;
  const tombs = new Set(matchLogTombstones().map((t) => t.id));
  const have = tombs.size > 0 ? new Set(listMatchLogs().map((r) => r.id)) : null;
  const keep = records.filter((r) => r && typeof r.id === "string" && !(have && tombs.has(r.id) && !have.has(r.id)));
  saveMatchLogs(keep.map((r) => boundMatchLog(r)));
}

/** Removes the record and leaves one tombstone (the first deletion's time is kept). */
export function deleteMatchLog(id: string): void {
  storeDeleteMatchLog(id);
}

export function listMatchLogTombstones(): Tombstone[] {
  return matchLogTombstones();
}

// --- recent-match entries -----------------------------------------------------------------------

export interface RecentMatch {
  id: string;
  gameId: string;
  yourCharId?: string;
  oppCharId: string;
  createdAt: string;
  logId?: string;
}

const COLLAPSE_MS = 5000;

/** Links the newest unlinked recent match against that character to a newly recorded match. */
export function linkRecentMatch(oppCharId: string, logId: string): void {
  const now = new Date(nowMs());
  const cutoff = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).getTime();
  const entries = readList<RecentMatch>(K.recentMatches).filter((e) => {
    if (!isPlainObject(e) || typeof e.createdAt !== "string") return false;
    const t = Date.parse(e.createdAt);
    return !Number.isNaN(t) && t >= cutoff;
  });
  entries.sort((a, b) => (a.createdAt === b.createdAt ? 0 : a.createdAt < b.createdAt ? -1 : 1));

  const kept: RecentMatch[] = [];
  const lastOfKey = new Map<string, RecentMatch>();
  for (const e of entries) {
    const key = JSON.stringify([e.gameId, e.yourCharId ?? "", e.oppCharId]);
    const prev = lastOfKey.get(key);
    if (prev && Date.parse(e.createdAt) - Date.parse(prev.createdAt) <= COLLAPSE_MS) {
      if (e.logId && !prev.logId) prev.logId = e.logId;
      continue;
    }
    const copy = { ...e };
    kept.push(copy);
    lastOfKey.set(key, copy);
  }

  let chosen: RecentMatch | undefined;
  for (const e of kept) {
    if (e.oppCharId !== oppCharId || e.logId) continue;
    if (!chosen || e.createdAt > chosen.createdAt) chosen = e;
  }
  if (!chosen) return;
  chosen.logId = logId;
  writeJson(K.recentMatches, kept);
}

// --- opponent keys ------------------------------------------------------------------------------

/** Records whose note key names an opponent record merged into another, pointed at the merge target. */
export function retargetMergedOpponentLogs(
  records: readonly MatchLog[],
  opponents: Readonly<Record<string, { mergedInto?: string } | undefined>>,
): MatchLog[] {
  const out: MatchLog[] = [];
  const stamp = nowStamp();
  for (const r of records) {
    const key = r.oppNoteKey;
    if (!key || !Object.prototype.hasOwnProperty.call(opponents, key)) continue;
    const target = opponents[key]?.mergedInto;
    if (typeof target !== "string" || target === "") continue;
    const copy: MatchLog = { ...r, oppTekkenId: r.oppTekkenId || target, updatedAt: stamp };
    delete copy.oppNoteKey;
    out.push(copy);
  }
  return out;
}

/** Note lines written for the opponent before its online id was known (older records only). */
export function matchLogNoteDraft(record: MatchLog): { common: NoteDraftLine[]; char: NoteDraftLine[] } {
  if (record.oppNoteDraft && isPlainObject(record.oppNoteDraft)) return record.oppNoteDraft;
  const lines = typeof record.oppMemoDraft === "string" ? record.oppMemoDraft.split(/\r?\n/) : [];
  return {
    common: lines
      .map((l) => l.trim())
      .filter((l) => l !== "")
      .map((text, i) => ({ id: `draft-${i}`, text })),
    char: [],
  };
}

