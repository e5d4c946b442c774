// Pure statistics over match records, shared by every match-log view and writer. Nothing here writes.

import { TAG_GROUPS, TAG_GROUP_OF, type ByOpponentSort, type TagGroup } from "./tags";
import { OPP_NAME_MAX, type GameResult, type MatchLog } from "./types";

export interface MatchSummary {
  total: number;
  win: number;
  loss: number;
  draw: number;
  winRate: number | null;
  deficit: number;
}

const DAY_MS = 24 * 60 * 60 * 1000;

/** Majority of the games from the user's side; draws count for neither side. */
export function matchResult(games: readonly GameResult[] | null | undefined): GameResult | null {
  if (!games || games.length === 0) return null;
  let w = 0;
  let l = 0;
  for (const g of games) {
    if (g === "win") w++;
    else if (g === "loss") l++;
  }
  return w > l ? "win" : l > w ? "loss" : "draw";
}

export function isMatchComplete(games: readonly GameResult[] | null | undefined): boolean {
  if (!games) return false;
  let w = 0;
  let l = 0;
  for (const g of games) {
    if (g === "win") w++;
    else if (g === "loss") l++;
  }
  return w >= 2 || l >= 2 || games.length >= 3;
}

export type Period = "all" | "week" | "month";

export function filterByPeriod<T extends Pick<MatchLog, "createdAt">>(
  records: readonly T[],
  period: Period | string,
  now: number = Date.now(),
): T[] {
  if (period === "all") return records.slice();
  const cutoff = now - (period === "week" ? 7 : 30) * DAY_MS;
  return records.filter((r) => {
    const t = Date.parse(r.createdAt);
    return !Number.isNaN(t) && t >= cutoff;
  });
}

function rate(win: number, loss: number): number | null {
  return win + loss === 0 ? null : win / (win + loss);
}

export function summarize(records: readonly Pick<MatchLog, "result">[]): MatchSummary {
  let win = 0;
  let loss = 0;
  let draw = 0;
  for (const r of records) {
    if (r.result === "win") win++;
    else if (r.result === "loss") loss++;
    else if (r.result === "draw") draw++;
  }
  return { total: records.length, win, loss, draw, winRate: rate(win, loss), deficit: loss - win };
}

export interface TagWeight {
  id: string;
  score: number;
  matches: number;
}

function tagsOf(r: Pick<MatchLog, "tags">): string[] {
  if (!Array.isArray(r.tags) || r.tags.length === 0) return [];
  return r.tags.length === 1 ? r.tags : [...new Set(r.tags)];
}

/** Each record with n tags adds 1/n to the score of each of its tags and 1 to their match count. */
export function tagWeights(records: readonly Pick<MatchLog, "tags">[]): TagWeight[] {
  const byId = new Map<string, TagWeight>();
  for (const r of records) {
    const tags = tagsOf(r);
    if (tags.length === 0) continue;
    const share = 1 / tags.length;
    for (const id of tags) {
      let w = byId.get(id);
      if (!w) byId.set(id, (w = { id, score: 0, matches: 0 }));
      w.score += share;
      w.matches += 1;
    }
  }
  return [...byId.values()].sort((a, b) => b.matches - a.matches || b.score - a.score);
}

export interface OpponentRow extends MatchSummary {
  charId: string;
  tags: TagWeight[];
}

/** Per opponent character, worst matchups first. */
export function byOpponent(records: readonly MatchLog[], sort: ByOpponentSort = "deficit"): OpponentRow[] {
  const groups = new Map<string, { recs: MatchLog[]; newest: string }>();
  for (const r of records) {
    let g = groups.get(r.oppCharId);
    if (!g) groups.set(r.oppCharId, (g = { recs: [], newest: "" }));
    g.recs.push(r);
    const at = r.createdAt ?? "";
    if (at > g.newest) g.newest = at;
  }
  const rows = [...groups].map(([charId, g]) => ({
    row: { charId, ...summarize(g.recs), tags: tagWeights(g.recs) } as OpponentRow,
    newest: g.newest,
  }));
  const tie = (a: (typeof rows)[number], b: (typeof rows)[number]) =>
    b.row.total - a.row.total || (a.newest === b.newest ? 0 : a.newest > b.newest ? -1 : 1);
  rows.sort((a, b) => {
    if (sort === "winRate") {
      const ra = a.row.winRate;
      const rb = b.row.winRate;
      if (ra === null && rb === null) return 0;
      if (ra === null) return 1;
      if (rb === null) return -1;
      return ra - rb || tie(a, b);
    }
    return b.row.deficit - a.row.deficit || tie(a, b);
  });
  return rows.map((x) => x.row);
}

export interface OpponentTagRow {
  charId: string;
  matches: number;
  total: number;
}

export function opponentsByTag(records: readonly MatchLog[], tagId: string): OpponentTagRow[] {
  const rows = new Map<string, OpponentTagRow>();
  for (const r of records) {
    let row = rows.get(r.oppCharId);
    if (!row) rows.set(r.oppCharId, (row = { charId: r.oppCharId, matches: 0, total: 0 }));
    row.total++;
    if (Array.isArray(r.tags) && r.tags.includes(tagId)) row.matches++;
  }
  return [...rows.values()].filter((r) => r.matches > 0).sort((a, b) => b.matches - a.matches || b.total - a.total);
}

export interface GroupShare {
  group: TagGroup;
  matches: number;
  ratio: number;
}

export function groupShares(records: readonly Pick<MatchLog, "tags">[]): GroupShare[] {
  const counts = new Map<TagGroup, number>(TAG_GROUPS.map((g) => [g, 0]));
  for (const r of records) {
    const seen = new Set<TagGroup>();
    for (const id of tagsOf(r)) {
      const g = TAG_GROUP_OF.get(id);
      if (g) seen.add(g);
    }
    for (const g of seen) counts.set(g, counts.get(g)! + 1);
  }
  return TAG_GROUPS.map((group) => {
    const matches = counts.get(group)!;
    return { group, matches, ratio: records.length === 0 ? 0 : matches / records.length };
  });
}

export function newestFirst<T extends Pick<MatchLog, "createdAt">>(records: readonly T[]): T[] {
  return records.slice().sort((a, b) => {
    const x = a.createdAt ?? "";
    const y = b.createdAt ?? "";
    return x === y ? 0 : x > y ? -1 : 1;
  });
}

const pad2 = (n: number) => (n < 10 ? "0" + n : String(n));

/** YYYY-MM-DD of the time in the local time zone; "" for a time that does not parse. */
export function localDateKey(isoTime: string | null | undefined): string {
  if (typeof isoTime !== "string") return "";
  const d = new Date(isoTime);
  const t = d.getTime();
  if (Number.isNaN(t)) return "";
  const y = d.getFullYear();
  if (y < 0 || y > 9999) return "";
  return `${String(y).padStart(4, "0")}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

export interface DayCount {
  matches: number;
  games: number;
}

const gameCount = (r: Pick<MatchLog, "games">) => (Array.isArray(r.games) ? r.games.length : 0);

export function perDay(records: readonly MatchLog[]): Map<string, DayCount> {
  const out = new Map<string, DayCount>();
  for (const r of records) {
    const key = localDateKey(r.createdAt);
    if (!key) continue;
    let d = out.get(key);
    if (!d) out.set(key, (d = { matches: 0, games: 0 }));
    d.matches++;
    d.games += gameCount(r);
  }
  return out;
}

/** Colour level of a calendar day by its number of games. */
export function calendarLevel(games: number): 0 | 1 | 2 | 3 | 4 {
  if (!(games > 0)) return 0;
  if (games < 15) return 1;
  if (games < 30) return 2;
  if (games < 50) return 3;
  return 4;
}

export interface PeriodSummary {
  date: string;
  logs: MatchLog[];
  matches: MatchSummary;
  games: { total: number; win: number; loss: number; winRate: number | null };
  withGames: number;
  mostUsedChars: { charIds: string[]; matches: number; share: number } | null;
}

function summarizePeriod(date: string, picked: MatchLog[]): PeriodSummary {
  let total = 0;
  let win = 0;
  let loss = 0;
  let withGames = 0;
  const usage = new Map<string, number>();
  for (const r of picked) {
    const games = Array.isArray(r.games) ? r.games : [];
    if (games.length > 0) withGames++;
    total += games.length;
    for (const g of games) {
      if (g === "win") win++;
      else if (g === "loss") loss++;
    }
    if (r.yourCharId) usage.set(r.yourCharId, (usage.get(r.yourCharId) ?? 0) + 1);
  }
  let mostUsedChars: PeriodSummary["mostUsedChars"] = null;
  if (usage.size > 0) {
    let top = 0;
    for (const n of usage.values()) if (n > top) top = n;
    const charIds = [...usage].filter(([, n]) => n === top).map(([id]) => id).sort();
    mostUsedChars = { charIds, matches: top, share: top / picked.length };
  }
  return {
    date,
    logs: newestFirst(picked),
    matches: summarize(picked),
    games: { total, win, loss, winRate: rate(win, loss) },
    withGames,
    mostUsedChars,
  };
}

// A UTC stamp ("...Z") lies within a day of its local date, so a text comparison of its UTC date
// rules out most records before the costlier local-date conversion.
function utcWindow(key: string, unit: "day" | "month"): [string, string] | null {
  const m = /^(\d{4})-(\d{2})(?:-(\d{2}))?$/.exec(key);
  if (!m) return null;
  const y = +m[1];
  const mo = +m[2] - 1;
  if (unit === "day") {
    if (!m[3]) return null;
    const t = Date.UTC(y, mo, +m[3]);
    return [new Date(t - DAY_MS).toISOString().slice(0, 10), new Date(t + DAY_MS).toISOString().slice(0, 10)];
  }
  if (m[3]) return null;
  return [new Date(Date.UTC(y, mo - 1, 1)).toISOString().slice(0, 7), new Date(Date.UTC(y, mo + 1, 1)).toISOString().slice(0, 7)];
}

function pickByLocalDate(records: readonly MatchLog[], key: string, unit: "day" | "month"): MatchLog[] {
  const win = utcWindow(key, unit);
  const len = unit === "day" ? 10 : 7;
  const out: MatchLog[] = [];
  for (const r of records) {
    const at = r.createdAt;
    if (win && typeof at === "string" && at.length >= 20 && at.charCodeAt(at.length - 1) === 90 /* Z */) {
      const p = at.slice(0, len);
      if (p < win[0] || p > win[1]) continue;
    }
    const k = localDateKey(at);
    if (k !== "" && (unit === "day" ? k === key : k.slice(0, 7) === key)) out.push(r);
  }
  return out;
}

export function daySummary(records: readonly MatchLog[], dayKey: string): PeriodSummary {
  return summarizePeriod(dayKey, pickByLocalDate(records, dayKey, "day"));
}

export function monthSummary(records: readonly MatchLog[], monthKey: string): PeriodSummary {
  return summarizePeriod(monthKey, pickByLocalDate(records, monthKey, "month"));
}

export function recordsOfDay(records: readonly MatchLog[], dateKey?: string | null): MatchLog[] {
  if (!dateKey) return records.slice();
  return pickByLocalDate(records, dateKey, "day");
}

/** Compare key of a player name: compatibility-folded and lower-cased. */
export function foldOpponentName(name: string): string {
  return name.normalize("NFKC").toLowerCase().trim();
}

/** Distinct opponent names, newest record first, each in its newest spelling. */
export function opponentNameOptions(records: readonly MatchLog[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const r of newestFirst(records)) {
    if (typeof r.oppName !== "string") continue;
    const name = r.oppName.trim();
    if (!name) continue;
    const key = foldOpponentName(name);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(name);
  }
  return out;
}

export function recordsOfOpponentName(records: readonly MatchLog[], name?: string | null): MatchLog[] {
  if (!name || !name.trim()) return records.slice();
  const key = foldOpponentName(name);
  return records.filter((r) => typeof r.oppName === "string" && foldOpponentName(r.oppName) === key);
}

/** Cut a text to at most n characters (code points), never splitting a surrogate pair. */
export function cutChars(text: string, n: number): string {
  if (text.length <= n) return text;
  const cps = Array.from(text);
  return cps.length <= n ? text : cps.slice(0, n).join("");
}

export function cleanOpponentName(text: string | null | undefined): string | undefined {
  if (typeof text !== "string") return undefined;
  const t = cutChars(text.trim(), OPP_NAME_MAX).trim();
  return t ? t : undefined;
}

// --- Rules the match editors apply when they save -------------------------------------------

export function sameGames(a: readonly GameResult[] | undefined, b: readonly GameResult[] | undefined): boolean {
  const x = a ?? [];
  const y = b ?? [];
  if (x.length !== y.length) return false;
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

/** The import may have added games while the editor was open: keep them unless the user changed the games. */
export function gamesToSave(
  shownGames: readonly GameResult[] | undefined,
  editedGames: readonly GameResult[],
  storedRecord: Pick<MatchLog, "games"> | null | undefined,
): GameResult[] {
  if (!sameGames(shownGames, editedGames)) return editedGames.slice();
  const stored = storedRecord?.games;
  return Array.isArray(stored) && stored.length > 0 ? stored.slice() : editedGames.slice();
}

export function gamesByHandFor(
  storedRecord: Pick<MatchLog, "gamesFromImport" | "games" | "gamesByHand"> | null | undefined,
  games: readonly GameResult[],
): true | undefined {
  if (!storedRecord?.gamesFromImport || games.length === 0) return undefined;
  if (!sameGames(games, storedRecord.games)) return true;
  return storedRecord.gamesByHand === true ? true : undefined;
}

export function resultLater(record: Pick<MatchLog, "gamesFromImport" | "games">): boolean {
  return record.gamesFromImport === true && (!Array.isArray(record.games) || record.games.length === 0);
}

/** The stored record with the changes laid over it; a member set to undefined in the changes is removed. */
export function applyEdit(storedRecord: MatchLog, changes: Partial<MatchLog>): MatchLog {
  const next: Record<string, unknown> = { ...storedRecord };
  for (const [k, v] of Object.entries(changes)) {
    if (v === undefined || v === null) delete next[k];
    else next[k] = v;
  }
  const out = next as MatchLog;
  if (
    storedRecord.scanOriginal &&
    (out.result !== storedRecord.result || !sameGames(out.games, storedRecord.games))
  ) {
    delete out.scanOriginal;
  }
  return out;
}
