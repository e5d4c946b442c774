// Practice drills: the record, its categories per build, and the values the practice pages derive
// from drills, check-offs and match records. Pure functions of their arguments; the store owns the
// records (lib/store/records.ts), the pages own the effects.
import type { GameId } from "../game/gameBuild";
import type { MoveRef } from "../framedata/types";
import { checkTombstones, clearCheck, drillRecords, listChecks, setCheck, type CheckOff, type Drill } from "./practiceRecords";
import { makeId, nowMs, nowStamp } from "../store/localStore";

export const DRILL_NAME_MAX = 120;
export const DRILL_MEMO_MAX = 500;
export const CHECK_MEMO_MAX = 500;
export const FACTS_WINDOW_MS = 2_592_000_000;

export type { CheckOff, Drill };


export type DrillGroup = "log" | "practice";
export interface DrillCategory {
  id: string;
  group: DrillGroup;
}

const log = (ids: string[]): DrillCategory[] => ids.map((id) => ({ id, group: "log" }));
const own: DrillCategory[] = [
  { id: "hitConfirm", group: "practice" },
  { id: "charControl", group: "practice" },
];

export const DRILL_CATEGORIES: Readonly<Record<GameId, readonly DrillCategory[]>> = {
  tekken8: [...log(["exPunish", "exWhiffPunish", "exLowGuard", "exThrowBreak", "exAntiMash", "exCombo", "exSidestep", "exInput"]), ...own],
  sf6: [...log(["exPunish", "exWhiffPunishSf6", "exAntiAir", "exLowGuard", "exThrowBreak", "exAntiMash", "exImpact", "exCombo", "exInput"]), ...own],
};

export function categoryOf(id: string | undefined, game: GameId): DrillCategory | undefined {
  return id ? DRILL_CATEGORIES[game].find((c) => c.id === id) : undefined;
}

/** The text key of a category's name: the match-log tag's text for the log group. */
export function categoryNameKey(id: string, game: GameId): string {
  return categoryOf(id, game)?.group === "practice" ? `practice.label.${id}` : `logtag.${id}`;
}

export const categoryHintKey = (id: string) => `practicetip.${id}`;

/** A copy (adopted, or made from an adopted combo): its content cannot be edited. */
export const isCopy = (d: Pick<Drill, "srcId" | "comboCopy">): boolean => !!d.srcId || !!d.comboCopy;

// ---------------------------------------------------------------- dates

const pad = (n: number) => String(n).padStart(2, "0");

/** The local calendar date of a moment as YYYY-MM-DD. */
export function localDate(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function dayStart(ms: number): Date {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d;
}

function addDays(d: Date, n: number): Date {
  const x = new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);
  return x;
}

// ---------------------------------------------------------------- ordering

const orderOf = (d: Pick<Drill, "order">) => (typeof d.order === "number" && Number.isFinite(d.order) ? d.order : 0);

/** By `order` ascending (missing as 0), then `createdAt` ascending. */
export function sortDrills<T extends Pick<Drill, "order" | "createdAt">>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => orderOf(a) - orderOf(b) || (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
}

/**
 * The drills whose `order` changes when `movedId` goes before `targetId` (after it with `after`, to the
 * end without a target), with their index in the new list as the new order. A drill whose stored
 * order already equals its new index is left out.
 */
export function reorderDrills<T extends Pick<Drill, "id" | "order" | "createdAt">>(
  list: readonly T[],
  movedId: string,
  targetId: string | null,
  after = false,
): Array<T & { order: number }> {
  const sorted = sortDrills(list);
  const moved = sorted.find((d) => d.id === movedId);
  if (!moved || movedId === targetId) return [];
  const rest = sorted.filter((d) => d.id !== movedId);
  const at = targetId === null ? -1 : rest.findIndex((d) => d.id === targetId);
  if (targetId !== null && at < 0) return [];
  if (at < 0) rest.push(moved);
  else rest.splice(after ? at + 1 : at, 0, moved);
  const out: Array<T & { order: number }> = [];
  rest.forEach((d, i) => {
    if (d.order !== i) out.push({ ...d, order: i });
  });
  return out;
}

// ---------------------------------------------------------------- check-offs

let weekOf: { day: string; dates: readonly string[] } | null = null;

/** The local dates of six days ago to today, worked out once a day (every practice row shows them). */
function weekDates(now: number): readonly string[] {
  const day = localDate(now);
  if (weekOf?.day !== day) {
    const today = dayStart(now);
    weekOf = { day, dates: Array.from({ length: 7 }, (_, i) => localDate(addDays(today, i - 6).getTime())) };
  }
  return weekOf.dates;
}

/** Seven booleans, six days ago to today: whether the drill was checked that day. */
export function last7Days(dates: Iterable<string>, now = nowMs()): boolean[] {
  const set = dates instanceof Set ? (dates as ReadonlySet<string>) : new Set(dates);
  return weekDates(now).map((d) => set.has(d));
}

/** Today's checks of drills that still exist. */
export function checkedToday(checks: readonly CheckOff[], drills: readonly Pick<Drill, "id">[], now = nowMs()): CheckOff[] {
  const ids = new Set(drills.map((d) => d.id));
  const today = localDate(now);
  return checks.filter((c) => c.date === today && ids.has(c.itemId));
}

export interface CalendarDay {
  date: string;
  count: number;
  future: boolean;
}

/**
 * Daily check counts (of existing drills) from the Monday (weeks − 1) weeks before this week's Monday,
 * for 7 × weeks days; days after today are marked.
 */
export function checkCalendar(checks: readonly CheckOff[], drills: readonly Pick<Drill, "id">[], weeks = 4, now = nowMs()): CalendarDay[] {
  const ids = new Set(drills.map((d) => d.id));
  const today = dayStart(now);
  const monday = addDays(today, -((today.getDay() + 6) % 7) - 7 * (weeks - 1));
  const days: CalendarDay[] = [];
  const index = new Map<string, number>();
  const todayText = localDate(now);
  for (let i = 0; i < 7 * weeks; i++) {
    const date = localDate(addDays(monday, i).getTime());
    index.set(date, i);
    days.push({ date, count: 0, future: date > todayText });
  }
  for (const c of checks) {
    const i = index.get(c.date);
    if (i !== undefined && ids.has(c.itemId)) days[i].count++;
  }
  return days;
}

/** A month's grid, Monday first: leading nulls, then one date per day. */
export function monthGrid(year: number, month: number): Array<string | null> {
  const first = new Date(year, month, 1);
  const lead = (first.getDay() + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  const out: Array<string | null> = Array.from({ length: lead }, () => null);
  for (let d = 1; d <= days; d++) out.push(`${year}-${pad(month + 1)}-${pad(d)}`);
  return out;
}

// ---------------------------------------------------------------- match-log facts

export interface TaggedRecord {
  oppCharId?: string;
  createdAt?: string;
  tags?: readonly string[];
}

export interface LabelFact {
  label: string;
  oppCharId: string;
  count: number;
}

/**
 * For the match records of the last 30 days: one count per (category of group "log", opponent) for
 * every record carrying that category's tag; most frequent first (ties in category order).
 */
export function labelFacts(records: readonly TaggedRecord[], game: GameId, now = nowMs()): LabelFact[] {
  const cats = DRILL_CATEGORIES[game].filter((c) => c.group === "log");
  const rank = new Map(cats.map((c, i) => [c.id, i]));
  const from = now - FACTS_WINDOW_MS;
  const counts = new Map<string, LabelFact>();
  for (const r of records) {
    if (!r || !Array.isArray(r.tags) || !r.tags.length || typeof r.createdAt !== "string") continue;
    const t = Date.parse(r.createdAt);
    if (!(t >= from && t <= now)) continue;
    const opp = r.oppCharId ?? "";
    for (const tag of new Set(r.tags)) {
      if (!rank.has(tag)) continue;
      const key = tag + "\u0000" + opp;
      const have = counts.get(key);
      if (have) have.count++;
      else counts.set(key, { label: tag, oppCharId: opp, count: 1 });
    }
  }
  return [...counts.values()].sort((a, b) => b.count - a.count || rank.get(a.label)! - rank.get(b.label)! || (a.oppCharId < b.oppCharId ? -1 : a.oppCharId > b.oppCharId ? 1 : 0));
}

export interface MonthCount {
  year: number;
  /** 0-based, as Date counts months. */
  month: number;
  count: number;
}

/** The records carrying the category's tag per local month of `createdAt`: the months before, then this one. */
export function labelMonthly(records: readonly TaggedRecord[], label: string, oppCharId?: string, months = 3, now = nowMs()): MonthCount[] {
  const d = new Date(now);
  const out: MonthCount[] = [];
  for (let i = months - 1; i >= 0; i--) {
    const m = new Date(d.getFullYear(), d.getMonth() - i, 1);
    out.push({ year: m.getFullYear(), month: m.getMonth(), count: 0 });
  }
  const slot = new Map(out.map((m, i) => [m.year * 12 + m.month, i]));
  for (const r of records) {
    if (!r || !Array.isArray(r.tags) || !r.tags.includes(label) || typeof r.createdAt !== "string") continue;
    if (oppCharId !== undefined && r.oppCharId !== oppCharId) continue;
    const t = new Date(r.createdAt);
    if (Number.isNaN(t.getTime())) continue;
    const i = slot.get(t.getFullYear() * 12 + t.getMonth());
    if (i !== undefined) out[i].count++;
  }
  return out;
}

/** A bar's height in the monthly graph. */
export const barHeight = (count: number, largest: number) => 6 + (largest > 0 ? Math.round((52 * count) / largest) : 0);

// ---------------------------------------------------------------- references and the saved record

/** The references whose name occurs in the name or the memo. */
export function drillRefs(name: string, memo: string, refs: readonly MoveRef[] | null | undefined): MoveRef[] {
  const text = `${name}\n${memo}`;
  return (refs ?? []).filter((r) => r && typeof r.name === "string" && r.name !== "" && text.includes(r.name));
}

/** A side's references dropped (when that side's character changes); a reference without a side is the opponent's. */
export const dropSideRefs = (refs: readonly MoveRef[], side: "your" | "opp"): MoveRef[] => refs.filter((r) => (r.side ?? "opp") !== side);

export interface DrillDraft {
  id?: string;
  gameId?: string;
  name: string;
  memo: string;
  charId?: string;
  yourCharId?: string;
  label?: string;
  refs: MoveRef[];
  srcId?: string;
  comboId?: string;
  comboCopy?: boolean;
  archivedAt?: string;
  order?: number;
  createdAt?: string;
}

/** The record the editor saves: trimmed texts (cut to their limits), references still in them, stamps kept. */
export function drillOfDraft(draft: DrillDraft, fallbackGameId: string, now = nowStamp()): Drill {
  const name = [...draft.name.trim()].slice(0, DRILL_NAME_MAX).join("");
  const memo = [...draft.memo.trim()].slice(0, DRILL_MEMO_MAX).join("");
  const d: Drill = { id: draft.id ?? makeId("prac"), gameId: draft.gameId || fallbackGameId, name, createdAt: draft.createdAt ?? now };
  if (memo) d.memo = memo;
  if (draft.charId) d.charId = draft.charId;
  if (draft.yourCharId) d.yourCharId = draft.yourCharId;
  if (draft.label) d.label = draft.label;
  const refs = drillRefs(name, memo, draft.refs);
  if (refs.length) d.refs = refs;
  if (draft.srcId) d.srcId = draft.srcId;
  if (draft.comboId) d.comboId = draft.comboId;
  if (draft.comboCopy) d.comboCopy = true;
  if (draft.archivedAt) d.archivedAt = draft.archivedAt;
  if (typeof draft.order === "number") d.order = draft.order;
  return d;
}

// ---------------------------------------------------------------- the store's operations, typed

export const drills = (): Drill[] => drillRecords.list();
export const checks = (): CheckOff[] => listChecks();
export const saveDrill = (d: Drill): void => drillRecords.save(d);
export const deleteDrill = (id: string): void => drillRecords.remove(id);
export { checkTombstones };

/** Checks a drill off for a day; the note is kept only when it has text. */
export function checkOff(itemId: string, date: string, memo?: string): void {
  const text = memo === undefined ? "" : [...memo.trim()].slice(0, CHECK_MEMO_MAX).join("");
  setCheck(itemId, date, text || undefined);
}

export const uncheck = (itemId: string, date: string): void => clearCheck(itemId, date);

/** Every checked date of a drill. */
export const datesOf = (list: readonly CheckOff[], itemId: string): string[] => list.filter((c) => c.itemId === itemId).map((c) => c.date);
