// Import reconciliation: decides which match record each imported online result belongs to, and
// repairs records whose results arrived out of order. Every function here is pure: it takes records
// and rows and answers the records to save (and ids to remove); the import runs write them.

import { matchResult } from "../matchlog/stats";
import type { GameResult, MatchLog, OnlineMode } from "../matchlog/types";
import tekkenCharacters from "./tekkenCharacters.json";

/** One online result in the common import shape (TEKKEN 8 copied results, Street Fighter 6 battle log). */
export interface ImportRow {
  battle_at: string;
  my_id: string;
  my_char: number;
  my_power: number | null;
  my_rank: number | null;
  my_rounds: number;
  opp_id: string;
  opp_name: string;
  opp_char: number;
  opp_power: number | null;
  opp_rank: number | null;
  opp_rounds: number;
  result: number;
  created_at: string;
  mode?: OnlineMode;
}

/** A game continues a record when played at most this long after the record's last attached game. */
export const CONTINUATION_MS = 480_000;
/** A scanned record and a game belong together when their times are at most this far apart. */
export const MATCH_WINDOW_MS = 600_000;
/** A scanned record beats a continuation only when it was created this close to the game. */
export const SCAN_TOLERANCE_MS = 60_000;

const TEKKEN_NAMES: Readonly<Record<string, string>> = tekkenCharacters;

/** The English name of a TEKKEN 8 character number of the results service, or nothing. */
export function tekkenCharacterName(n: number): string | undefined {
  return Number.isInteger(n) && Object.prototype.hasOwnProperty.call(TEKKEN_NAMES, String(n)) ? TEKKEN_NAMES[String(n)] : undefined;
}

/** Character names compare lower-cased with everything but a-z and 0-9 dropped. */
export function characterNameKey(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9]/g, "");
}

export function rowResult(result: number): GameResult {
  return result === 1 ? "win" : result === -1 ? "loss" : "draw";
}

const modeOf = (row: ImportRow): OnlineMode => row.mode ?? "ranked";

function parseMs(iso: unknown): number | null {
  if (typeof iso !== "string") return null;
  const ms = Date.parse(iso);
  return Number.isFinite(ms) ? ms : null;
}

// Records are compared with every row; their times are parsed once per record object.
const createdCache = new WeakMap<MatchLog, number>();
const createdMs = (r: MatchLog): number => {
  let v = createdCache.get(r);
  if (v === undefined) createdCache.set(r, (v = parseMs(r.createdAt) ?? Number.NaN));
  return v;
};
const gameKey = (oppId: string, ms: number) => `${oppId}\u0000${ms}`;
const scanBucket = (oppCharId: string, ms: number) => `${oppCharId}\u0000${Math.floor(ms / MATCH_WINDOW_MS)}`;

/** The distinct attached times of a record, ascending, in milliseconds. */
const timesCache = new WeakMap<MatchLog, { of: unknown; times: number[] }>();
function attachedTimes(r: MatchLog): number[] {
  const hit = timesCache.get(r);
  if (hit && hit.of === r.wavuAt) return hit.times.slice();
  const times = parseTimes(r);
  timesCache.set(r, { of: r.wavuAt, times });
  return times.slice();
}

function parseTimes(r: MatchLog): number[] {
  if (!Array.isArray(r.wavuAt)) return [];
  const set = new Set<number>();
  for (const t of r.wavuAt) {
    const ms = parseMs(t);
    if (ms !== null) set.add(ms);
  }
  return [...set].sort((a, b) => a - b);
}

/** The attached results keyed by time in milliseconds (stored keys may be written differently). */
function attachedResults(r: MatchLog): Map<number, GameResult> {
  const out = new Map<number, GameResult>();
  if (!r.wavuResults || typeof r.wavuResults !== "object") return out;
  for (const [t, v] of Object.entries(r.wavuResults)) {
    const ms = parseMs(t);
    if (ms !== null && (v === "win" || v === "loss" || v === "draw")) out.set(ms, v);
  }
  return out;
}

const lastGameMs = (r: MatchLog): number | null => {
  const times = attachedTimes(r);
  return times.length ? times[times.length - 1] : null;
};

function withTimes(r: MatchLog, times: readonly number[], results: ReadonlyMap<number, GameResult>): MatchLog {
  const out: MatchLog = { ...r };
  const sorted = [...new Set(times)].sort((a, b) => a - b);
  if (sorted.length === 0) {
    delete out.wavuAt;
    delete out.wavuResults;
    return out;
  }
  out.wavuAt = sorted.map((ms) => new Date(ms).toISOString());
  const res: Record<string, GameResult> = {};
  for (const ms of sorted) {
    const v = results.get(ms);
    if (v) res[new Date(ms).toISOString()] = v;
  }
  if (Object.keys(res).length > 0) out.wavuResults = res;
  else delete out.wavuResults;
  return out;
}

/**
 * A scanned record with its games replaced by the imported results once more results are attached
 * than the scan saw; otherwise the scan as it was (restored from `scanOriginal` when kept).
 */
export function applyImportedGames(record: MatchLog): MatchLog {
  if (record.source !== "auto" || record.gamesFromImport) return record;
  const scan = record.scanOriginal ?? { games: record.games ?? [], ...(record.result ? { result: record.result } : {}) };
  const restore = (): MatchLog => {
    if (!record.scanOriginal) return record;
    const out: MatchLog = { ...record, games: scan.games.slice() };
    delete out.scanOriginal;
    if (scan.result) out.result = scan.result;
    else delete out.result;
    return out;
  };
  const times = attachedTimes(record);
  const results = attachedResults(record);
  if (times.length === 0 || results.size === 0) return restore();
  if (times.length <= scan.games.length) return restore();
  if (times.some((t) => !results.has(t))) return restore();
  const games = times.map((t) => results.get(t)!);
  const out: MatchLog = { ...record, games, scanOriginal: { games: scan.games.slice(), ...(scan.result ? { result: scan.result } : {}) } };
  const res = matchResult(games) ?? scan.result;
  if (res) out.result = res;
  else delete out.result;
  return out;
}

/** The row's values laid onto a record: opponent id, characters and values, the attached time and result. */
function attachRow(x: MatchLog, row: ImportRow, battleMs: number, myCharId: string): MatchLog {
  const out: MatchLog = { ...x, oppTekkenId: row.opp_id };
  if (!out.yourCharId) out.yourCharId = myCharId;
  if (row.my_power !== null && row.my_power !== undefined) out.yourProwess = row.my_power;
  if (row.opp_power !== null && row.opp_power !== undefined) out.oppProwess = row.opp_power;
  if (row.my_rank !== null && row.my_rank !== undefined) out.yourRank = row.my_rank;
  if (row.opp_rank !== null && row.opp_rank !== undefined) out.oppRank = row.opp_rank;
  const results = attachedResults(x);
  results.set(battleMs, rowResult(row.result));
  return withTimes(out, [...attachedTimes(x), battleMs], results);
}

function appendGame(r: MatchLog, g: GameResult): MatchLog {
  const games = [...(r.games ?? []), g];
  return { ...r, games, result: matchResult(games) ?? g };
}

/** A record's set is over when it holds `firstTo` wins or losses. */
function isFinishedSet(r: MatchLog, firstTo: number): boolean {
  let games: readonly GameResult[] = r.games ?? [];
  const times = attachedTimes(r);
  if (games.length > times.length) {
    const results = attachedResults(r);
    if (!times.every((t) => results.has(t))) return false;
    games = times.map((t) => results.get(t)!);
  }
  let w = 0;
  let l = 0;
  for (const g of games) {
    if (g === "win") w++;
    else if (g === "loss") l++;
  }
  return w >= firstTo || l >= firstTo;
}

export interface ReconcileInput {
  logs: readonly MatchLog[];
  rows: readonly ImportRow[];
  gameId: string;
  /** English name → local character id (none when the game has no such character). */
  charIdOf: (englishName: string) => string | null | undefined;
  /** Row character number → English name; the TEKKEN 8 table by default. */
  charEn?: (n: number) => string | null | undefined;
  setFirstTo?: number;
  deletedIds?: ReadonlySet<string> | readonly string[];
}

export interface ImportedName {
  oppId: string;
  name: string;
  seen: string;
}

export interface ReconcileOutput {
  saves: MatchLog[];
  names: ImportedName[];
  skipped: number;
}

export function reconcileImport(input: ReconcileInput): ReconcileOutput {
  const { rows, gameId, charIdOf, setFirstTo } = input;
  const charEn = input.charEn ?? tekkenCharacterName;
  const deleted = input.deletedIds instanceof Set ? input.deletedIds : new Set<string>(input.deletedIds ?? []);

  // The working list: stored records with this run's changes laid over them, in list order.
  const work: MatchLog[] = input.logs.slice();
  const indexOf = new Map<string, number>();
  work.forEach((r, i) => indexOf.set(r.id, i));
  const changed = new Set<string>();
  // Records the user deleted, kept in the working list only so that the later games of the same set
  // go with them (and are dropped) instead of starting a record of their own.
  const ghosts = new Set<string>();
  // Candidates by opponent character and ten-minute span of creation (scanned records still without
  // an online id: a game looks at its own span and the two beside it) and by online id
  // (records a game can continue), as positions in the working list, kept as records change.
  const byOppChar = new Map<string, number[]>();
  const byOppId = new Map<string, number[]>();
  const add = (m: Map<string, number[]>, k: string, i: number) => {
    const g = m.get(k);
    if (g) g.push(i);
    else m.set(k, [i]);
  };
  // Positions are only ever added; a record that changed is checked again where it is read.
  const index = (r: MatchLog, i: number) => {
    if (r.gameId !== gameId) return;
    if (r.source === "auto" && !r.oppTekkenId) {
      const c = createdMs(r);
      if (Number.isFinite(c)) add(byOppChar, scanBucket(r.oppCharId, c), i);
    }
    if (r.oppTekkenId) add(byOppId, r.oppTekkenId, i);
  };
  work.forEach((r, i) => index(r, i));
  const place = (r: MatchLog) => {
    let i = indexOf.get(r.id);
    if (i === undefined) {
      i = work.length;
      indexOf.set(r.id, i);
      work.push(r);
    } else work[i] = r;
    index(r, i);
  };
  const put = (r: MatchLog) => {
    place(r);
    changed.add(r.id);
  };

  const attached = new Set<string>();
  for (const r of work) {
    if (!r.oppTekkenId) continue;
    for (const t of attachedTimes(r)) attached.add(gameKey(r.oppTekkenId, t));
  }

  const names: ImportedName[] = [];
  let skipped = 0;
  const ordered = rows
    .map((row, i) => ({ row, i, ms: parseMs(row.battle_at) }))
    .filter((e): e is { row: ImportRow; i: number; ms: number } => e.ms !== null)
    .sort((a, b) => a.ms - b.ms || a.i - b.i);

  for (const { row, ms } of ordered) {
    const key = gameKey(row.opp_id, ms);
    if (attached.has(key)) continue;
    const myEn = charEn(row.my_char);
    const oppEn = charEn(row.opp_char);
    const myCharId = myEn ? charIdOf(myEn) : null;
    const oppCharId = oppEn ? charIdOf(oppEn) : null;
    if (!myCharId || !oppCharId) {
      skipped++;
      continue;
    }
    attached.add(key);
    const battleIso = new Date(ms).toISOString();
    names.push({ oppId: row.opp_id, name: row.opp_name, seen: battleIso });
    const mode = modeOf(row);

    // The scanned record closest in creation time to the battle.
    let k: MatchLog | undefined;
    let kDist = Infinity;
    let kAt = Infinity;
    const span = Math.floor(ms / MATCH_WINDOW_MS);
    const near = [span - 1, span, span + 1].flatMap((x) => byOppChar.get(`${oppCharId}\u0000${x}`) ?? []);
    for (const at of near) {
      const r = work[at];
      if (r.source !== "auto" || r.oppTekkenId || r.oppCharId !== oppCharId) continue;
      if (r.yourCharId && r.yourCharId !== myCharId) continue;
      if (r.onlineMode && r.onlineMode !== mode) continue;
      const c = createdMs(r);
      const dist = Math.abs(c - ms);
      if (!(dist <= MATCH_WINDOW_MS)) continue;
      if (r.gamesFromImport && !(c <= ms && ms - c <= MATCH_WINDOW_MS)) continue;
      if (dist < kDist || (dist === kDist && at < kAt)) {
        k = r;
        kDist = dist;
        kAt = at;
      }
    }

    // The record of the same opponent whose last game this one follows.
    let b: MatchLog | undefined;
    let bLast = -Infinity;
    let bAt = Infinity;
    for (const at of byOppId.get(row.opp_id) ?? []) {
      const r = work[at];
      if (r.oppTekkenId !== row.opp_id) continue;
      if (r.oppCharId !== oppCharId) continue;
      if (r.yourCharId && r.yourCharId !== myCharId) continue;
      const last = lastGameMs(r);
      if (last === null || !(ms > last && ms - last <= CONTINUATION_MS)) continue;
      if (setFirstTo !== undefined && mode === "ranked" && isFinishedSet(r, setFirstTo)) continue;
      if (last > bLast || (last === bLast && at < bAt)) {
        b = r;
        bLast = last;
        bAt = at;
      }
    }

    const kBetter = (): boolean => {
      if (!k || !b) return false;
      const c = createdMs(k);
      if (!(c > bLast)) return false;
      return k.gamesFromImport ? ms >= c && ms - c <= CONTINUATION_MS : Math.abs(c - ms) <= SCAN_TOLERANCE_MS;
    };

    if (b && !kBetter()) {
      if (ghosts.has(b.id)) {
        place(attachRow(b, row, ms, myCharId));
        continue;
      }
      let next = attachRow(b, row, ms, myCharId);
      if (b.source === "wavu" || (b.gamesFromImport && !b.gamesByHand)) next = appendGame(next, rowResult(row.result));
      put(applyImportedGames(next));
    } else if (k) {
      let next = attachRow(k, row, ms, myCharId);
      if (k.gamesFromImport) {
        next.yourCharId = myCharId;
        if (!k.gamesByHand) next = appendGame(next, rowResult(row.result));
        next.onlineMode = k.onlineMode ?? row.mode ?? "ranked";
      }
      put(applyImportedGames(next));
    } else {
      const id = `wavu-${Math.floor(ms / 1000)}-${row.opp_id}`;
      if (indexOf.has(id)) continue;
      const g = rowResult(row.result);
      const fresh: MatchLog = {
        id,
        gameId,
        yourCharId: myCharId,
        oppCharId,
        games: [g],
        result: g,
        onlineMode: mode,
        source: "wavu",
        createdAt: battleIso,
      };
      const rec = attachRow(fresh, row, ms, myCharId);
      if (deleted.has(id)) {
        ghosts.add(id);
        place(rec);
      } else put(rec);
    }
  }

  return { saves: work.filter((r) => changed.has(r.id) && !ghosts.has(r.id)), names, skipped };
}

/** Compatible user characters: either missing, or the same. */
const sameOrMissing = (a: string | undefined, b: string | undefined) => !a || !b || a === b;

/**
 * Folds imported-only records into the scanned record of the same match. A character id counts as
 * unknown when `knownCharIds` is given and does not hold it.
 */
export function foldImportedLogs(
  records: readonly MatchLog[],
  knownCharIds?: ReadonlySet<string> | readonly string[],
): { saves: MatchLog[]; removes: string[] } {
  const known = knownCharIds === undefined ? null : knownCharIds instanceof Set ? knownCharIds : new Set(knownCharIds);
  const unknown = (id: string | undefined) => known !== null && (!id || !known.has(id));

  const imported = records
    .map((r, i) => ({ r, i, times: attachedTimes(r) }))
    .filter((e) => e.r.source === "wavu" && !!e.r.oppTekkenId && e.times.length > 0)
    .sort((a, b) => a.times[0] - b.times[0] || a.i - b.i);

  const current = new Map<string, MatchLog>(records.map((r) => [r.id, r]));
  const used = new Set<string>();
  const removed = new Set<string>();
  const saves = new Map<string, MatchLog>();

  for (const { r: w, times: wTimes } of imported) {
    if (removed.has(w.id) || used.has(w.id)) continue;
    const t = wTimes[0];
    const wTimeSet = new Set(wTimes);
    let s: MatchLog | undefined;
    let sDist = Infinity;
    for (const r of current.values()) {
      if (used.has(r.id) || removed.has(r.id) || r.id === w.id) continue;
      if (r.source !== "auto" || r.gameId !== w.gameId || r.onlineMode === "unranked") continue;
      if (r.oppCharId !== w.oppCharId && !unknown(w.oppCharId)) continue;
      if (!sameOrMissing(r.yourCharId, w.yourCharId) && !unknown(w.yourCharId)) continue;
      const c = createdMs(r);
      if (r.oppTekkenId) {
        if (r.oppTekkenId !== w.oppTekkenId) continue;
        const sTimes = attachedTimes(r);
        const shared = sTimes.some((x) => wTimeSet.has(x));
        const adjacent =
          !r.gamesFromImport &&
          sTimes.length > 0 &&
          t > sTimes[sTimes.length - 1] &&
          t - sTimes[sTimes.length - 1] <= CONTINUATION_MS &&
          sTimes.length + wTimes.length <= (r.games?.length ?? 0);
        if (!shared && !adjacent) continue;
      } else {
        if (unknown(w.yourCharId) || unknown(w.oppCharId)) continue;
        if (!(Math.abs(c - t) <= MATCH_WINDOW_MS)) continue;
        if (r.gamesFromImport && !(c <= t && t - c <= MATCH_WINDOW_MS)) continue;
      }
      const dist = Math.abs(c - t);
      if (dist < sDist) {
        s = r;
        sDist = dist;
      }
    }
    if (!s) continue;

    const merged: MatchLog = { ...s, oppTekkenId: w.oppTekkenId };
    if (!merged.yourCharId && w.yourCharId && !unknown(w.yourCharId)) merged.yourCharId = w.yourCharId;
    for (const f of ["yourProwess", "oppProwess", "yourRank", "oppRank"] as const) {
      if (merged[f] === undefined && w[f] !== undefined) merged[f] = w[f];
    }
    const results = attachedResults(s);
    const wResults = attachedResults(w);
    if (wResults.size === 0 && (w.games?.length ?? 0) === wTimes.length) wTimes.forEach((x, i) => wResults.set(x, w.games![i]));
    for (const [x, v] of wResults) results.set(x, v);
    let out = withTimes(merged, [...attachedTimes(s), ...wTimes], results);
    if (s.gamesFromImport && !(s.games && s.games.length > 0)) {
      if (w.games) out.games = w.games.slice();
      if (w.result) out.result = w.result;
      out.onlineMode = s.onlineMode ?? w.onlineMode;
      if (!out.onlineMode) delete out.onlineMode;
      if (w.yourCharId && !unknown(w.yourCharId)) out.yourCharId = w.yourCharId;
    }
    if (w.oppName) out.oppName = w.oppName;
    const tags = [...new Set([...(s.tags ?? []), ...(w.tags ?? [])])];
    if (tags.length > 0) out.tags = tags;
    if (w.memo && w.memo !== s.memo) out.memo = s.memo ? `${s.memo}\n${w.memo}` : w.memo;
    out = applyImportedGames(out);

    used.add(s.id);
    removed.add(w.id);
    current.set(s.id, out);
    current.delete(w.id);
    saves.set(s.id, out);
  }
  return { saves: [...saves.values()], removes: [...removed] };
}

/** Hands games attached to one scanned record over to the scanned records they were really played in. */
export function splitAttachedGames(records: readonly MatchLog[]): MatchLog[] {
  const isFree = (r: MatchLog) => r.source === "auto" && !r.oppTekkenId && r.onlineMode !== "unranked" && !r.gamesFromImport;
  const taken = new Set<string>();
  const out: MatchLog[] = [];

  for (const l of records) {
    if (l.source !== "auto" || l.gamesFromImport || !l.oppTekkenId) continue;
    const times = attachedTimes(l);
    if (times.length < 2) continue;
    const results = attachedResults(l);
    const owners = new Map<string, { rec: MatchLog; times: number[] }>([[l.id, { rec: l, times: [times[0]] }]]);
    let owner = l.id;
    const mine = new Set<string>();
    for (let k = 1; k < times.length; k++) {
      const t = times[k];
      let best: MatchLog | undefined;
      let bestDist = Infinity;
      for (const r of records) {
        if (!isFree(r) || taken.has(r.id) || mine.has(r.id)) continue;
        if (r.gameId !== l.gameId || r.oppCharId !== l.oppCharId || !sameOrMissing(r.yourCharId, l.yourCharId)) continue;
        const c = createdMs(r);
        if (!(c > times[k - 1]) || !(Math.abs(c - t) <= SCAN_TOLERANCE_MS)) continue;
        const dist = Math.abs(c - t);
        if (dist < bestDist) {
          best = r;
          bestDist = dist;
        }
      }
      if (best) {
        mine.add(best.id);
        owners.set(best.id, { rec: best, times: [] });
        owner = best.id;
      }
      owners.get(owner)!.times.push(t);
    }
    if (owners.size < 2) continue;
    for (const id of mine) taken.add(id);
    for (const { rec, times: own } of owners.values()) {
      let next: MatchLog;
      if (rec.id === l.id) next = withTimes(l, own, results);
      else {
        next = withTimes({ ...rec, oppTekkenId: l.oppTekkenId, yourCharId: rec.yourCharId ?? l.yourCharId }, own, results);
        if (!next.yourCharId) delete next.yourCharId;
      }
      out.push(applyImportedGames(next));
    }
  }
  return out;
}

/** Fills in the result of attached games that were attached before their result was known. */
export function backfillResults(records: readonly MatchLog[], rows: readonly ImportRow[]): MatchLog[] {
  const byKey = new Map<string, GameResult>();
  for (const row of rows) {
    const ms = parseMs(row.battle_at);
    if (ms !== null && typeof row.opp_id === "string") byKey.set(gameKey(row.opp_id, ms), rowResult(row.result));
  }
  const out: MatchLog[] = [];
  for (const r of records) {
    if (!r.oppTekkenId) continue;
    const times = attachedTimes(r);
    const results = attachedResults(r);
    let touched = false;
    for (const t of times) {
      if (results.has(t)) continue;
      const v = byKey.get(gameKey(r.oppTekkenId, t));
      if (v) {
        results.set(t, v);
        touched = true;
      }
    }
    if (touched) out.push(applyImportedGames(withTimes(r, times, results)));
  }
  return out;
}

/** The distinct English names of the rows' characters (TEKKEN 8 table). */
export function importCharacterNames(rows: readonly ImportRow[]): string[] {
  const out = new Set<string>();
  for (const row of rows) {
    for (const n of [row.my_char, row.opp_char]) {
      const en = tekkenCharacterName(n);
      if (en) out.add(en);
    }
  }
  return [...out];
}
