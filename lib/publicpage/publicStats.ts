// The statistics a player publishes on their page, built on their own device from the match log and
// the play time. Pure: records, names and the clock come in, one value goes out. Days and months are
// local calendar days of the records' `createdAt`.
import { matchResult } from "../matchlog/stats";
import type { GameResult, MatchLog } from "../matchlog/types";
import { addDays, dateKey, monthKeyOf, startOfDay } from "../playtime/stats";

export const PUBLIC_STATS_VERSION = 1;
export const RECENT_MAX = 20;
export const MATCHUP_MIN = 5;
const DAY_MS = 86_400_000;
const WINDOW_DAYS = 30;

/** [name, matches, wins] */
export type OppEntry = [string, number, number];
/** [name, matches] */
export type CharEntry = [string, number];

export interface RecentMatch {
  at: string;
  my: string;
  opp: string;
  res: GameResult;
  id: string;
  name: string;
}

export interface DayStat {
  d: string;
  n: number;
  w: number;
  l: number;
  my?: string;
  pt?: number;
}

export interface MonthSummary {
  m: string;
  n: number;
  w: number;
  opp?: OppEntry;
  opps: OppEntry[];
  diff?: number;
  peak?: number;
  days: number;
  np: number;
  my?: CharEntry;
  mys: CharEntry[];
  good?: OppEntry;
  bad?: OppEntry;
  pt?: number;
}

export interface PublicStats {
  v: 1;
  asOf: string;
  power?: number;
  diff30?: number;
  n30: number;
  w30: number;
  series?: [string, number][];
  recent: RecentMatch[];
  days?: DayStat[];
  month?: MonthSummary;
  months: MonthSummary[];
}

export interface PublicStatsInput {
  logs: readonly MatchLog[];
  /** A character's English name in upper case, or undefined when unknown. */
  charName: (charId: string) => string | undefined;
  /** The newest "wavu" name known for an opponent's TEKKEN id. */
  wavuName: (tekkenId: string) => string | undefined;
  now: number;
  /** Play minutes per local date key. */
  play: ReadonlyMap<string, number>;
}

/** A record's result: the majority of its games, else its own `result`. */
export function recordResult(r: MatchLog): GameResult | null {
  return matchResult(r.games) ?? r.result ?? null;
}

interface Dated {
  r: MatchLog;
  at: number;
  day: string;
}

function byNameThenCount<T extends [string, number, ...number[]]>(a: T, b: T): number {
  return b[1] - a[1] || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);
}

/** The last power of each day that has one, oldest day first. */
function dailyPower(list: readonly Dated[]): [string, number][] {
  const last = new Map<string, { at: number; p: number }>();
  for (const x of list) {
    const p = x.r.yourProwess;
    if (typeof p !== "number" || !Number.isFinite(p)) continue;
    const have = last.get(x.day);
    if (!have || x.at >= have.at) last.set(x.day, { at: x.at, p });
  }
  return [...last.entries()].sort((a, b) => (a[0] < b[0] ? -1 : 1)).map(([d, v]) => [d, v.p]);
}

function countBy(list: readonly Dated[], key: (x: Dated) => string | undefined): Map<string, { n: number; w: number }> {
  const out = new Map<string, { n: number; w: number }>();
  for (const x of list) {
    const k = key(x);
    if (k === undefined) continue;
    const e = out.get(k) ?? { n: 0, w: 0 };
    e.n++;
    if (recordResult(x.r) === "win") e.w++;
    out.set(k, e);
  }
  return out;
}

function mostUsed(list: readonly Dated[], charName: PublicStatsInput["charName"]): CharEntry[] {
  const counts = countBy(list, (x) => (x.r.yourCharId ? charName(x.r.yourCharId) : undefined));
  return [...counts.entries()].map(([name, c]): CharEntry => [name, c.n]).sort(byNameThenCount);
}

function monthSummary(month: string, list: readonly Dated[], all: readonly [string, number][], input: PublicStatsInput): MonthSummary | null {
  const inMonth = list.filter((x) => x.day.startsWith(month));
  if (inMonth.length === 0) return null;
  const w = inMonth.filter((x) => recordResult(x.r) === "win").length;
  const opps = [...countBy(inMonth, (x) => input.charName(x.r.oppCharId)).entries()].map(([name, c]): OppEntry => [name, c.n, c.w]);
  opps.sort(byNameThenCount);
  const mys = mostUsed(inMonth, input.charName);

  const powers = all.filter(([d]) => d.startsWith(month));
  const before = all.filter(([d]) => d < month);
  let diff: number | undefined;
  if (powers.length > 0) {
    const end = powers[powers.length - 1][1];
    const base = before.length > 0 ? before[before.length - 1][1] : powers[0][1];
    diff = end - base;
  }
  let peak: number | undefined;
  for (const x of inMonth) {
    const p = x.r.yourProwess;
    if (typeof p === "number" && Number.isFinite(p) && (peak === undefined || p > peak)) peak = p;
  }

  // Matchups need enough matches to mean anything; ties go to more matches, then the name.
  const qualified = opps.filter((o) => o[1] >= MATCHUP_MIN);
  const rate = (o: OppEntry) => o[2] / o[1];
  const pick = (better: (a: OppEntry, b: OppEntry) => number) => [...qualified].sort((a, b) => better(a, b) || byNameThenCount(a, b))[0];
  const good = qualified.length ? pick((a, b) => rate(b) - rate(a)) : undefined;
  const badPick = qualified.length ? pick((a, b) => rate(a) - rate(b)) : undefined;
  const bad = badPick && good && badPick[0] !== good[0] ? badPick : undefined;

  let ptMinutes = 0;
  for (const [d, m] of input.play) if (d.startsWith(month)) ptMinutes += m;

  const summary: MonthSummary = {
    m: month,
    n: inMonth.length,
    w,
    ...(opps[0] ? { opp: opps[0] } : {}),
    opps: opps.slice(0, 3),
    ...(diff !== undefined ? { diff } : {}),
    ...(peak !== undefined ? { peak } : {}),
    days: new Set(inMonth.map((x) => x.day)).size,
    np: new Set(inMonth.map((x) => x.r.oppTekkenId).filter((id): id is string => !!id)).size,
    ...(mys[0] ? { my: mys[0] } : {}),
    mys: mys.slice(0, 3),
    ...(good ? { good } : {}),
    ...(bad ? { bad } : {}),
    ...(ptMinutes > 0 ? { pt: ptMinutes } : {}),
  };
  return summary;
}

function previousMonth(month: string): string {
  const y = Number(month.slice(0, 4));
  const m = Number(month.slice(5, 7));
  return m === 1 ? `${String(y - 1).padStart(4, "0")}-12` : `${month.slice(0, 4)}-${String(m - 1).padStart(2, "0")}`;
}

export function buildPublicStats(input: PublicStatsInput): PublicStats {
  const { now } = input;
  const list: Dated[] = [];
  for (const r of input.logs) {
    const at = Date.parse(r.createdAt);
    if (Number.isFinite(at)) list.push({ r, at, day: dateKey(at) });
  }
  list.sort((a, b) => a.at - b.at);

  const today = dateKey(now);
  // "The day 30 days ago": the window is the days after it, up to today.
  const cutoff = dateKey(addDays(startOfDay(now), -WINDOW_DAYS));
  const powers = dailyPower(list);

  const stats: PublicStats = { v: PUBLIC_STATS_VERSION, asOf: new Date(now).toISOString(), n30: 0, w30: 0, recent: [], months: [] };

  if (powers.length > 0) {
    const power = powers[powers.length - 1][1];
    stats.power = power;
    const onOrBefore = powers.filter(([d]) => d <= cutoff);
    const base = onOrBefore.length > 0 ? onOrBefore[onOrBefore.length - 1] : powers.find(([d]) => d > cutoff);
    if (base) stats.diff30 = power - base[1];
    const series = powers.filter(([d]) => d > cutoff && d <= today);
    if (series.length > 0) stats.series = series;
  }

  const last30h = list.filter((x) => x.at > now - WINDOW_DAYS * DAY_MS && x.at <= now);
  stats.n30 = last30h.length;
  stats.w30 = last30h.filter((x) => recordResult(x.r) === "win").length;

  for (let i = list.length - 1; i >= 0 && stats.recent.length < RECENT_MAX; i--) {
    const { r } = list[i];
    if (!r.oppTekkenId) continue;
    const name = input.wavuName(r.oppTekkenId);
    const res = recordResult(r);
    const my = r.yourCharId ? input.charName(r.yourCharId) : undefined;
    const opp = input.charName(r.oppCharId);
    if (!name || !res || !my || !opp) continue;
    stats.recent.push({ at: r.createdAt, my, opp, res, id: r.oppTekkenId, name });
  }

  const dayMap = new Map<string, Dated[]>();
  for (const x of list) {
    if (x.day <= cutoff || x.day > today) continue;
    const l = dayMap.get(x.day) ?? [];
    l.push(x);
    dayMap.set(x.day, l);
  }
  for (const [d, minutes] of input.play) {
    if (minutes > 0 && d > cutoff && d <= today && !dayMap.has(d)) dayMap.set(d, []);
  }
  if (dayMap.size > 0) {
    stats.days = [...dayMap.entries()]
      .sort((a, b) => (a[0] < b[0] ? 1 : -1))
      .map(([d, l]) => {
        const res = l.map((x) => recordResult(x.r));
        const my = mostUsed(l, input.charName)[0];
        const pt = input.play.get(d) ?? 0;
        return { d, n: l.length, w: res.filter((x) => x === "win").length, l: res.filter((x) => x === "loss").length, ...(my ? { my: my[0] } : {}), ...(pt > 0 ? { pt } : {}) };
      });
  }

  const current = monthKeyOf(now);
  let m = current;
  for (let i = 0; i < 3; i++, m = previousMonth(m)) {
    const s = monthSummary(m, list, powers, input);
    if (s) stats.months.push(s);
  }
  if (stats.months[0]?.m === current) stats.month = stats.months[0];
  return stats;
}

/** What tells whether the page needs pushing again: everything but the time it was built. */
export function statsFingerprint(stats: PublicStats): string {
  const { asOf: _asOf, ...rest } = stats;
  return JSON.stringify(rest);
}

// ---- reading statistics published by someone else: every field checked, bad entries left out ----

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const str = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
const obj = (v: unknown): Record<string, unknown> | null => (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const RESULTS = new Set<unknown>(["win", "loss", "draw"]);

function oppEntry(v: unknown): OppEntry | undefined {
  const a = list(v);
  const [name, n, w] = [str(a[0]), num(a[1]), num(a[2])];
  return name !== undefined && n !== undefined && w !== undefined ? [name, n, w] : undefined;
}

function charEntry(v: unknown): CharEntry | undefined {
  const a = list(v);
  const [name, n] = [str(a[0]), num(a[1])];
  return name !== undefined && n !== undefined ? [name, n] : undefined;
}

const defined = <T>(x: T | undefined): x is T => x !== undefined;

function readMonth(v: unknown): MonthSummary | undefined {
  const o = obj(v);
  const m = str(o?.m);
  if (!o || !m || !/^\d{4}-\d{2}$/.test(m)) return undefined;
  const pick = <T>(k: string, f: (x: unknown) => T | undefined) => {
    const x = f(o[k]);
    return x !== undefined ? { [k]: x } : {};
  };
  return {
    m,
    n: num(o.n) ?? 0,
    w: num(o.w) ?? 0,
    ...pick("opp", oppEntry),
    opps: list(o.opps).map(oppEntry).filter(defined).slice(0, 3),
    ...pick("diff", num),
    ...pick("peak", num),
    days: num(o.days) ?? 0,
    np: num(o.np) ?? 0,
    ...pick("my", charEntry),
    mys: list(o.mys).map(charEntry).filter(defined).slice(0, 3),
    ...pick("good", oppEntry),
    ...pick("bad", oppEntry),
    ...pick("pt", num),
  } as MonthSummary;
}

/** Published statistics as this page can show them, or null when they are not statistics at all. */
export function readPublicStats(v: unknown): PublicStats | null {
  const o = obj(v);
  if (!o || o.v !== PUBLIC_STATS_VERSION) return null;
  const series = list(o.series)
    .map((p) => list(p))
    .filter((p) => typeof p[0] === "string" && /^\d{4}-\d{2}-\d{2}$/.test(p[0]) && num(p[1]) !== undefined)
    .map((p) => [p[0], p[1]] as [string, number]);
  const recent = list(o.recent)
    .map(obj)
    .filter((r): r is Record<string, unknown> => !!r && [r.at, r.my, r.opp, r.id, r.name].every((x) => typeof x === "string") && RESULTS.has(r.res))
    .slice(0, RECENT_MAX)
    .map((r) => ({ at: r.at, my: r.my, opp: r.opp, res: r.res, id: r.id, name: r.name }) as RecentMatch);
  const days = list(o.days)
    .map(obj)
    .filter((d): d is Record<string, unknown> => !!d && typeof d.d === "string" && /^\d{4}-\d{2}-\d{2}$/.test(d.d))
    .map((d) => ({ d: d.d as string, n: num(d.n) ?? 0, w: num(d.w) ?? 0, l: num(d.l) ?? 0, ...(str(d.my) ? { my: str(d.my) } : {}), ...(num(d.pt) ? { pt: num(d.pt) } : {}) }));
  const months = list(o.months).map(readMonth).filter(defined).slice(0, 3);
  const power = num(o.power);
  const diff30 = num(o.diff30);
  const month = readMonth(o.month);
  return {
    v: 1,
    asOf: str(o.asOf) ?? "",
    ...(power !== undefined ? { power } : {}),
    ...(diff30 !== undefined ? { diff30 } : {}),
    n30: num(o.n30) ?? 0,
    w30: num(o.w30) ?? 0,
    ...(series.length ? { series } : {}),
    recent,
    ...(days.length ? { days } : {}),
    ...(month ? { month } : {}),
    months,
  };
}
