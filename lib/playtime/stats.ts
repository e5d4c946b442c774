// The figures every playtime view shows, from a list of play sessions. Pure: every function takes
// the sessions (Unix ms, ranges half-open [from, to)) and the clock, and dates are the device's
// local calendar dates, weeks starting on Monday. Local midnights and week starts are found through
// the calendar (not by adding 24 h), so a daylight-saving change gives a 23 h or 25 h day.

export interface PlaySession {
  s: number;
  e: number;
}

export interface RunningSession {
  s: number;
  l: number;
  m: boolean;
}

export type Level = 0 | 1 | 2 | 3 | 4;

export const MINUTE_MS = 60_000;
export const HOUR_MS = 3_600_000;
const DAY_LEVEL_STEP = HOUR_MS;
const HOUR_LEVEL_STEP = 15 * MINUTE_MS;

function stepLevel(ms: number, step: number): Level {
  if (!(ms > 0)) return 0;
  if (ms < step) return 1;
  if (ms < 2 * step) return 2;
  if (ms < 3 * step) return 3;
  return 4;
}

/** 0 none, 1 under 1 h, 2 under 2 h, 3 under 3 h, 4 from 3 h. */
export const dayLevel = (ms: number): Level => stepLevel(ms, DAY_LEVEL_STEP);
/** The weekday-by-hour average: 0 none, then steps of 15 minutes. */
export const hourLevel = (ms: number): Level => stepLevel(ms, HOUR_LEVEL_STEP);

export type TextOf = (key: string) => string;

function fillText(text: string, values: Record<string, string | number>): string {
  return text.replace(/\{(\w+)\}/g, (all, k: string) => (k in values ? String(values[k]) : all));
}

/** Whole minutes: "1h 31m", "1h", "0m" through the duration texts. */
export function formatDuration(ms: number, t: TextOf): string {
  const minutes = Math.floor(Math.max(0, ms) / MINUTE_MS);
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h > 0) return m === 0 ? fillText(t("playtime.hours"), { h }) : fillText(t("playtime.hoursMins"), { h, m });
  return fillText(t("playtime.minutes"), { n: m });
}

// ---------------------------------------------------------------- calendar helpers

const pad2 = (n: number) => String(n).padStart(2, "0");

export function dateKey(ms: number): string {
  const d = new Date(ms);
  return `${String(d.getFullYear()).padStart(4, "0")}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

export function monthKeyOf(ms: number): string {
  return dateKey(ms).slice(0, 7);
}

/** A strip cell's title: its date in the locale, then " ・ " and the detail when there is one. */
export function dayCellTitle(key: string, locale: string, detail: string | null): string {
  const start = parseDateKey(key);
  const date = start === null ? key : new Date(start).toLocaleDateString(locale, { year: "numeric", month: "short", day: "numeric" });
  return detail ? `${date} ・ ${detail}` : date;
}

/** Local midnight starting the date key's day, or null for a malformed or impossible key. */
export function parseDateKey(key: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key);
  if (!m) return null;
  const y = Number(m[1]);
  const mo = Number(m[2]);
  const d = Number(m[3]);
  const date = new Date(y, mo - 1, d);
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date.getTime();
}

/** [from, to) of a month key YYYY-MM, or null when malformed (month outside 1-12). */
export function monthRange(month: string): { from: number; to: number } | null {
  const m = /^(\d{4})-(\d{2})$/.exec(month);
  if (!m) return null;
  const y = Number(m[1]);
  const mo = Number(m[2]);
  if (mo < 1 || mo > 12) return null;
  return { from: new Date(y, mo - 1, 1).getTime(), to: new Date(y, mo, 1).getTime() };
}

export function startOfDay(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** Local midnight `days` calendar days after the day of ms. */
export function addDays(ms: number, days: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days).getTime();
}

/** Monday = 0 … Sunday = 6. */
export const weekdayOf = (ms: number): number => (new Date(ms).getDay() + 6) % 7;

export function startOfWeek(ms: number): number {
  return addDays(ms, -weekdayOf(ms));
}

// ---------------------------------------------------------------- totals

/** Cuts a session at local midnights: [from, to, day start] pieces. */
function eachDayPiece(s: number, e: number, fn: (from: number, to: number, day: number) => void): void {
  let day = startOfDay(s);
  let from = s;
  while (from < e) {
    const next = Math.max(addDays(day, 1), from + 1);
    const to = Math.min(e, next);
    fn(from, to, day);
    from = to;
    day = next;
  }
}

const usable = (x: PlaySession) => Number.isFinite(x.s) && Number.isFinite(x.e) && x.e > x.s;

export function dayTotals(sessions: readonly PlaySession[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const x of sessions) {
    if (!usable(x)) continue;
    eachDayPiece(x.s, x.e, (from, to, day) => {
      const k = dateKey(day);
      out.set(k, (out.get(k) ?? 0) + (to - from));
    });
  }
  return out;
}

export interface CalendarCell {
  date: string;
  total: number;
  future: boolean;
}

/** 28 cells from the Monday three weeks before this week's Monday. */
export function dayCalendar4w(sessions: readonly PlaySession[], now: number, totals = dayTotals(sessions)): CalendarCell[] {
  const first = addDays(startOfWeek(now), -21);
  const today = dateKey(now);
  const out: CalendarCell[] = [];
  for (let i = 0; i < 28; i++) {
    const date = dateKey(addDays(first, i));
    out.push({ date, total: totals.get(date) ?? 0, future: date > today });
  }
  return out;
}

export interface DayPiece {
  from: number;
  to: number;
  fromPrevDay: boolean;
  toNextDay: boolean;
}

export function dayPieces(sessions: readonly PlaySession[], key: string): DayPiece[] {
  const start = parseDateKey(key);
  if (start === null) return [];
  const end = addDays(start, 1);
  const out: DayPiece[] = [];
  for (const x of sessions) {
    if (!usable(x) || x.e <= start || x.s >= end) continue;
    const from = Math.max(x.s, start);
    const to = Math.min(x.e, end);
    out.push({ from, to, fromPrevDay: from > x.s, toNextDay: to < x.e });
  }
  return out.sort((a, b) => a.from - b.from);
}

/** Today's pieces up to now (the header panel's list). */
export function todayPieces(sessions: readonly PlaySession[], now: number): DayPiece[] {
  return dayPieces(sessions, dateKey(now))
    .map((p) => (p.to > now ? { ...p, to: Math.max(p.from, now), toNextDay: false } : p))
    .filter((p) => p.to > p.from);
}

export function latestSessionLength(sessions: readonly PlaySession[]): number {
  let best: PlaySession | null = null;
  for (const x of sessions) if (!best || x.s > best.s) best = x;
  return best ? Math.max(0, best.e - best.s) : 0;
}

export function overlap(sessions: readonly PlaySession[], from: number, to: number): number {
  let sum = 0;
  for (const x of sessions) {
    const a = Math.max(x.s, from);
    const b = Math.min(x.e, to);
    if (b > a) sum += b - a;
  }
  return sum;
}

export function weekRange(offset: number, now: number): { from: number; to: number } {
  const from = addDays(startOfWeek(now), offset * 7);
  return { from, to: addDays(from, 7) };
}

export interface MonthStats {
  total: number;
  days: number;
  average: number;
  longest: number;
  longestDate: string | null;
}

export function monthStats(sessions: readonly PlaySession[], month: string, totals = dayTotals(sessions)): MonthStats {
  const range = monthRange(month);
  if (!range) return { total: 0, days: 0, average: 0, longest: 0, longestDate: null };
  const total = overlap(sessions, range.from, range.to);
  let days = 0;
  for (const [k, v] of totals) if (v > 0 && k.startsWith(month + "-")) days++;
  let longest = 0;
  let longestDate: string | null = null;
  for (const x of sessions) {
    const piece = Math.min(x.e, range.to) - Math.max(x.s, range.from);
    if (piece > longest) {
      longest = piece;
      longestDate = dateKey(Math.max(x.s, range.from));
    }
  }
  return { total, days, average: days > 0 ? total / days : 0, longest, longestDate };
}

/** Sessions cut to [Monday of the week `weeks` − 1 before now's week, now]. */
export function clipToWeeks(sessions: readonly PlaySession[], weeks = 12, now: number): PlaySession[] {
  const from = addDays(startOfWeek(now), -7 * (weeks - 1));
  const out: PlaySession[] = [];
  for (const x of sessions) {
    const s = Math.max(x.s, from);
    const e = Math.min(x.e, now);
    if (e > s) out.push({ s, e });
  }
  return out;
}

/** Cuts a session at local hour boundaries. */
function eachHourPiece(s: number, e: number, fn: (from: number, to: number) => void): void {
  let from = s;
  while (from < e) {
    // The hour's start from the local minutes, not by setting them: in the repeated hour of an
    // autumn change, setting the minutes would land on the first occurrence and never move on.
    const d = new Date(from);
    const hourStart = from - ((d.getMinutes() * 60 + d.getSeconds()) * 1000 + d.getMilliseconds());
    const to = Math.min(e, hourStart + HOUR_MS);
    fn(from, to);
    from = to;
  }
}

/** 7 × 24 ms, row 0 = Monday, column = local hour. */
export function hourMatrix(sessions: readonly PlaySession[]): number[][] {
  const m = Array.from({ length: 7 }, () => new Array<number>(24).fill(0));
  for (const x of sessions) {
    if (!usable(x)) continue;
    eachHourPiece(x.s, x.e, (from, to) => {
      const d = new Date(from);
      m[(d.getDay() + 6) % 7][d.getHours()] += to - from;
    });
  }
  return m;
}

export interface HourCell {
  total: number;
  count: number;
  average: number;
}

/** Per weekday and hour over the last `weeks` weeks: total, distinct dates, and the average per such weekday. */
export function hourCells(sessions: readonly PlaySession[], weeks = 12, now: number): HourCell[][] {
  const clipped = clipToWeeks(sessions, weeks, now).sort((a, b) => a.s - b.s);
  const total = Array.from({ length: 7 }, () => new Array<number>(24).fill(0));
  const dates = Array.from({ length: 7 }, () => Array.from({ length: 24 }, () => new Set<string>()));
  for (const x of clipped) {
    eachHourPiece(x.s, x.e, (from, to) => {
      const d = new Date(from);
      const w = (d.getDay() + 6) % 7;
      total[w][d.getHours()] += to - from;
      dates[w][d.getHours()].add(dateKey(from));
    });
  }
  const perWeekday = new Array<number>(7).fill(0);
  if (clipped.length > 0) {
    const today = startOfDay(now);
    for (let day = startOfDay(clipped[0].s); day <= today; day = addDays(day, 1)) perWeekday[weekdayOf(day)]++;
  }
  return total.map((row, w) =>
    row.map((ms, h) => ({ total: ms, count: dates[w][h].size, average: perWeekday[w] > 0 ? ms / perWeekday[w] : 0 })),
  );
}

// ---------------------------------------------------------------- insight

export type Period = "lateNight" | "morning" | "afternoon" | "night";
export type PeriodName = Period | "lateNightMorning" | "morningAfternoon" | "afternoonNight" | "nightLateNight";
export const PERIODS: readonly Period[] = ["lateNight", "morning", "afternoon", "night"];

export type Insight =
  | { kind: "same"; period: PeriodName }
  | { kind: "split"; weekday: PeriodName; weekend: PeriodName }
  | { kind: "weekday"; period: PeriodName }
  | { kind: "weekend"; period: PeriodName }
  | { kind: "spread" };

const PAIRS: Record<string, PeriodName> = {
  "lateNight+morning": "lateNightMorning",
  "morning+afternoon": "morningAfternoon",
  "afternoon+night": "afternoonNight",
  "lateNight+night": "nightLateNight",
};

export const INSIGHT_MIN_SPAN_MS = 504 * HOUR_MS;
export const INSIGHT_MIN_TOTAL_MS = 5 * HOUR_MS;
export const INSIGHT_MIN_DATES = 6;
export const SIDE_MIN_TOTAL_MS = 2 * HOUR_MS;
export const SIDE_MIN_WEEKS = 3;

/**
 * The side's period from its four period totals. Shares are compared as integer products of the
 * millisecond totals, so a share of exactly 0.4 or a lead of exactly 0.1 meets its threshold
 * (floating-point quotients would miss some of them by one ulp).
 */
export function sidePeriod(periodTotals: readonly number[]): PeriodName | null {
  const side = periodTotals.reduce((a, b) => a + b, 0);
  if (side <= 0) return null;
  const order = [0, 1, 2, 3].sort((a, b) => periodTotals[b] - periodTotals[a] || a - b);
  const p1 = periodTotals[order[0]];
  const p2 = periodTotals[order[1]];
  if (5 * p1 >= 2 * side && 10 * (p1 - p2) >= side) return PERIODS[order[0]];
  if (10 * (p1 + p2) >= 7 * side && 4 * p1 >= side && 4 * p2 >= side) {
    const [a, b] = [order[0], order[1]].sort((x, y) => x - y);
    return PAIRS[`${PERIODS[a]}+${PERIODS[b]}`] ?? null;
  }
  return null;
}

/** The pattern of the given sessions (callers pass the last 12 weeks), or null. */
export function insight(sessions: readonly PlaySession[]): Insight | null {
  const list = sessions.filter(usable).sort((a, b) => a.s - b.s);
  if (list.length === 0) return null;
  const lastEnd = Math.max(...list.map((x) => x.e));
  if (lastEnd - list[0].s < INSIGHT_MIN_SPAN_MS) return null;
  const all = list.reduce((a, x) => a + (x.e - x.s), 0);
  if (all < INSIGHT_MIN_TOTAL_MS) return null;
  const totals = dayTotals(list);
  if (totals.size < INSIGHT_MIN_DATES) return null;
  const m = hourMatrix(list);
  const sides = [
    { rows: [0, 1, 2, 3, 4], weeks: new Set<string>() },
    { rows: [5, 6], weeks: new Set<string>() },
  ];
  for (const [k, v] of totals) {
    if (v <= 0) continue;
    const day = parseDateKey(k)!;
    sides[weekdayOf(day) < 5 ? 0 : 1].weeks.add(dateKey(startOfWeek(day)));
  }
  const periodOf = sides.map((side) => {
    const p = [0, 0, 0, 0];
    for (const r of side.rows) for (let h = 0; h < 24; h++) p[Math.floor(h / 6)] += m[r][h];
    const total = p.reduce((a, b) => a + b, 0);
    if (total < SIDE_MIN_TOTAL_MS || side.weeks.size < SIDE_MIN_WEEKS) return null;
    return sidePeriod(p);
  });
  const [wd, we] = periodOf;
  if (wd && we) return wd === we ? { kind: "same", period: wd } : { kind: "split", weekday: wd, weekend: we };
  if (wd) return { kind: "weekday", period: wd };
  if (we) return { kind: "weekend", period: we };
  return { kind: "spread" };
}

export function insightText(pattern: Insight, t: TextOf): string {
  const name = (p: PeriodName) => t("playtime.periodIn." + p);
  switch (pattern.kind) {
    case "same":
      return fillText(t("playtime.insightSame"), { period: name(pattern.period) });
    case "split":
      return fillText(t("playtime.insightSplit"), { weekday: name(pattern.weekday), weekend: name(pattern.weekend) });
    case "weekday":
      return fillText(t("playtime.insightWeekday"), { period: name(pattern.period) });
    case "weekend":
      return fillText(t("playtime.insightWeekend"), { period: name(pattern.period) });
    default:
      return t("playtime.insightSpread");
  }
}

/** The views' list: the running session (when l > s) replaces any stored entry of its start. */
export function mergeRunning(sessions: readonly PlaySession[], running: RunningSession | null): PlaySession[] {
  const out = running && running.l > running.s ? sessions.filter((x) => x.s !== running.s).concat({ s: running.s, e: running.l }) : sessions.slice();
  return out.sort((a, b) => a.s - b.s);
}

/** Play minutes per local date key (for the public page). */
export function playMinutesByDay(sessions: readonly PlaySession[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const [k, v] of dayTotals(sessions)) out.set(k, Math.floor(v / MINUTE_MS));
  return out;
}

/** The statistics as one set, the way the views, the recap and the public page use them. */
export const playtimeStats = {
  dayLevel,
  hourLevel,
  formatDuration,
  dayTotals,
  dayCalendar4w,
  dayPieces,
  latestSessionLength,
  overlap,
  weekRange,
  monthStats,
  clipToWeeks,
  hourMatrix,
  hourCells,
  insight,
  insightText,
  mergeRunning,
} as const;
