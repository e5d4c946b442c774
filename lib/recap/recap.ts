// The monthly recap's figures: the online matches of a month from the match log and the time the
// game was open from the play sessions, the page's month, the file names and the post text. Pure:
// records, sessions, texts and the clock come in.
import type { GameResult, MatchLog } from "../matchlog/types";
import {
  dayTotals,
  formatDuration,
  hourMatrix,
  insight,
  insightText,
  monthKeyOf,
  monthRange,
  monthStats,
  weekdayOf,
  type Insight,
  type PlaySession,
  type TextOf,
} from "../playtime/stats";
import { fillCounts, type Lang } from "../texts/texts";
import { choosePostText, HASHTAGS, insightSentences } from "./postText";

export interface OpponentLine {
  charId: string;
  matches: number;
  win: number;
  loss: number;
  draw: number;
}

export interface MatchRecap {
  month: string;
  partial: boolean;
  win: number;
  loss: number;
  draw: number;
  matches: number;
  games: number;
  rate: number | null;
  lead: number;
  perDayGames: (number | null)[];
  top: OpponentLine[];
  mostPlayed: string | null;
}

export interface ActivityRecap {
  month: string;
  partial: boolean;
  countedDays: number;
  total: number;
  openedDays: number;
  average: number;
  longest: number;
  lead: number;
  perDay: (number | null)[];
  insight: Insight | null;
  /** 7 × 24 (Monday first) average ms per counted day of that weekday. */
  hourAvg: number[][];
}

export type RecapKind = "combined" | "activity" | "online";

function daysIn(month: string): number {
  const r = monthRange(month)!;
  return new Date(r.to - 1).getDate();
}

/** Days of the month that have begun: up to today for the current month, else all. */
function daysSoFar(month: string, now: number): number {
  return monthKeyOf(now) === month ? new Date(now).getDate() : daysIn(month);
}

/** Only matches the scanner or the online results recorded, ranked or unranked, count. */
export function countedOnline(r: MatchLog): boolean {
  return (r.source === "auto" || r.source === "wavu") && (r.onlineMode === "ranked" || r.onlineMode === "unranked");
}

export function monthMatchRecap(records: readonly MatchLog[], month: string, now: number): MatchRecap | null {
  const range = monthRange(month);
  if (!range) return null;
  const list = records.filter((r) => {
    if (!countedOnline(r)) return false;
    const at = Date.parse(r.createdAt);
    return Number.isFinite(at) && at >= range.from && at < range.to;
  });
  if (list.length === 0) return null;
  const count = (res: GameResult) => list.filter((r) => r.result === res).length;
  const win = count("win");
  const loss = count("loss");
  const draw = count("draw");
  const dim = daysIn(month);
  const soFar = daysSoFar(month, now);
  const perDayGames: (number | null)[] = Array.from({ length: dim }, (_, i) => (i < soFar ? 0 : null));
  let games = 0;
  const opps = new Map<string, OpponentLine>();
  const mine = new Map<string, number>();
  for (const r of list) {
    const n = r.games?.length ?? 0;
    games += n;
    const day = new Date(Date.parse(r.createdAt)).getDate() - 1;
    perDayGames[day] = (perDayGames[day] ?? 0) + n;
    const o = opps.get(r.oppCharId) ?? { charId: r.oppCharId, matches: 0, win: 0, loss: 0, draw: 0 };
    o.matches++;
    if (r.result) o[r.result]++;
    opps.set(r.oppCharId, o);
    if (r.yourCharId) mine.set(r.yourCharId, (mine.get(r.yourCharId) ?? 0) + 1);
  }
  const byId = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
  const top = [...opps.values()].sort((a, b) => b.matches - a.matches || b.win - a.win || byId(a.charId, b.charId)).slice(0, 3);
  const mostPlayed = [...mine.entries()].sort((a, b) => b[1] - a[1] || byId(a[0], b[0]))[0]?.[0] ?? null;
  return {
    month,
    partial: monthKeyOf(now) === month,
    win,
    loss,
    draw,
    matches: list.length,
    games,
    rate: win + loss > 0 ? Math.round((100 * win) / (win + loss)) : null,
    lead: weekdayOf(range.from),
    perDayGames,
    top,
    mostPlayed,
  };
}

export function monthActivityRecap(sessions: readonly PlaySession[], month: string, now: number): ActivityRecap | null {
  const range = monthRange(month);
  if (!range) return null;
  const to = Math.min(range.to, now);
  const clipped = sessions.map((x) => ({ s: Math.max(x.s, range.from), e: Math.min(x.e, to) })).filter((x) => x.e > x.s);
  const totals = dayTotals(clipped);
  const stats = monthStats(clipped, month, totals);
  if (!(stats.total > 0)) return null;
  const dim = daysIn(month);
  const countedDays = daysSoFar(month, now);
  const perDay = Array.from({ length: dim }, (_, i) => (i < countedDays ? (totals.get(`${month}-${String(i + 1).padStart(2, "0")}`) ?? 0) : null));
  const weekdayDays = new Array<number>(7).fill(0);
  for (let d = 1; d <= countedDays; d++) weekdayDays[weekdayOf(new Date(range.from).setDate(d))]++;
  const matrix = hourMatrix(clipped);
  return {
    month,
    partial: monthKeyOf(now) === month,
    countedDays,
    total: stats.total,
    openedDays: stats.days,
    average: stats.average,
    longest: stats.longest,
    lead: weekdayOf(range.from),
    perDay,
    insight: insight(clipped),
    hourAvg: matrix.map((row, w) => row.map((ms) => (weekdayDays[w] > 0 ? ms / weekdayDays[w] : 0))),
  };
}

/** The page's month: the parameter when it is a valid month not later than now's, else the previous month. */
export function recapMonth(param: string | null, now: number): string {
  const current = monthKeyOf(now);
  if (param && /^\d{4}-\d{2}$/.test(param) && monthRange(param) && param <= current) return param;
  const d = new Date(now);
  return monthKeyOf(new Date(d.getFullYear(), d.getMonth() - 1, 1).getTime());
}

export function shiftMonth(month: string, by: number): string {
  const r = monthRange(month)!;
  const d = new Date(r.from);
  return monthKeyOf(new Date(d.getFullYear(), d.getMonth() + by, 1).getTime());
}

export function recapFileName(month: string, kind: RecapKind): string {
  return `TORAVEL-${month}-${kind === "combined" ? "recap" : kind}`;
}

export function recapSource(from: string | null): "notice" | "playtime" | "log" | "direct" {
  return from === "notice" || from === "playtime" || from === "log" ? from : "direct";
}

function fill(text: string, values: Record<string, string | number>): string {
  return text.replace(/\{(\w+)\}/g, (all, k: string) => (k in values ? String(values[k]) : all));
}

/** "{w}W {l}L" with " {n}D" when there were draws. */
export function recordText(r: Pick<MatchRecap, "win" | "loss" | "draw">, t: TextOf): string {
  return fill(t("recap.img.record"), { w: r.win, l: r.loss, d: r.draw > 0 ? fill(t("recap.img.recordDraw"), { n: r.draw }) : "" });
}

/** An insight worth saying: a pattern other than "spread". */
export function usableInsight(i: Insight | null | undefined): Insight | null {
  return i && i.kind !== "spread" ? i : null;
}

export interface PostTextInput {
  kind: RecapKind;
  online: MatchRecap | null;
  activity: ActivityRecap | null;
  t: TextOf;
  /** The month's long name in the page language. */
  monthName: string;
  /** The page language: the day counts take its plural forms. */
  lang: Lang;
  /** The user's most-played character's name, when known. */
  mostPlayedName: string | null;
  /** The product's about page in the page language, or null when the build has no site address. */
  aboutUrl: string | null;
  now: number;
}

export function buildPostText(p: PostTextInput): string {
  const activity = p.kind !== "online" ? p.activity : null;
  const online = p.kind !== "activity" ? p.online : null;
  if (!activity && !online) return HASHTAGS;
  const month = (activity ?? online)!.month;
  const partial = monthKeyOf(p.now) === month;
  const base = activity && online ? "recap.post.title" : activity ? "recap.post.activityTitle" : "recap.post.onlineTitle";
  const to = activity ? activity.countedDays : daysSoFar(month, p.now);
  const lines = [fill(p.t(base + (partial ? "Partial" : "")), { month: p.monthName, to })];
  if (activity) lines.push(fillCounts(p.t("recap.post.time"), { time: formatDuration(activity.total, p.t), d: activity.countedDays, n: activity.openedDays }, p.lang));
  if (online) {
    const record = recordText(online, p.t);
    const rate = online.rate !== null ? fill(p.t("recap.post.rate"), { n: online.rate }) : "";
    lines.push(p.kind === "online" ? record + rate : fill(p.t("recap.post.online"), { record, rate }));
    if (p.mostPlayedName) lines.push(fill(p.t("recap.post.mostPlayed"), { name: p.mostPlayedName }));
  }
  const pattern = activity ? usableInsight(activity.insight) : null;
  return choosePostText({ lines, insight: pattern ? insightSentences(insightText(pattern, p.t)) : [], address: p.aboutUrl, hashtags: HASHTAGS });
}

