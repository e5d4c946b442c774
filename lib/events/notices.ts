// Notices of the header bell as values: reading the stored list, the event-notice step after each
// fetched event list, the recap notice, and marking read. The runtime that stores them is noticesFeed.
import { eventArea, passesFilters, type AreaSetting, type EventItem, type FormatSetting } from "./eventItem";
import { hasEnded } from "./eventDates";
import { isPlainObject } from "../store/localStore";

export const NOTICE_KEEP_MS = 120 * 86_400_000;

export type EventSummary = Pick<EventItem, "id" | "title" | "startsAt" | "endsAt" | "tz" | "kind" | "online" | "region" | "country" | "url">;

export interface Notice {
  id: string;
  kind: "events" | "recap";
  group: "toravel" | "you";
  createdAt: string;
  readAt?: string;
  events?: EventSummary[];
  month?: string;
}

export function summaryOf(e: EventItem): EventSummary {
  return { id: e.id, title: e.title, startsAt: e.startsAt, endsAt: e.endsAt, tz: e.tz, kind: e.kind, online: e.online, region: e.region, country: e.country, url: e.url };
}

/** The stored notices; entries without text id and creation time are dropped. */
export function noticesFromValue(v: unknown): Notice[] {
  if (!Array.isArray(v)) return [];
  const out: Notice[] = [];
  for (const n of v) {
    if (!isPlainObject(n) || typeof n.id !== "string" || typeof n.createdAt !== "string") continue;
    const events = Array.isArray(n.events) ? (n.events.filter((e) => isPlainObject(e) && typeof e.id === "string") as EventSummary[]) : undefined;
    out.push({
      // Its id and creation time are checked above; the other fields are kept as this build wrote them, kind and group set below.
      ...(n as unknown as Notice),
      kind: n.kind === "recap" ? "recap" : "events",
      group: n.group === "you" ? "you" : "toravel",
      ...(events ? { events } : {}),
    });
  }
  return out;
}

/** Notices created within the last 120 days (every write keeps only those). */
export function withinKeep(list: readonly Notice[], now: number): Notice[] {
  return list.filter((n) => {
    const t = Date.parse(n.createdAt);
    return Number.isNaN(t) || now - t <= NOTICE_KEEP_MS;
  });
}

const isUnreadEvents = (n: Notice) => n.kind === "events" && !n.readAt;

/** Upcoming events in the Japan area: the set new-event notices are counted against. */
export function japanUpcoming(events: readonly EventItem[], now: number): EventItem[] {
  return events.filter((e) => eventArea(e) === "jp" && !hasEnded(e, now));
}

export interface EventNoticeInput {
  events: readonly EventItem[];
  /** Ids at the previous check; null on the first run. */
  previousSeen: readonly string[] | null;
  notices: readonly Notice[];
  reads: Readonly<Record<string, string>>;
  lang: string;
  area: AreaSetting;
  format: FormatSetting;
  now: number;
}

export interface EventNoticeResult {
  seen: string[];
  notices: Notice[];
  changed: boolean;
}

function freshId(base: string, taken: ReadonlySet<string>): string {
  if (!taken.has(base)) return base;
  for (let i = 2; ; i++) if (!taken.has(`${base}-${i}`)) return `${base}-${i}`;
}

function byCreatedDesc(a: Notice, b: Notice): number {
  return (Date.parse(b.createdAt) || 0) - (Date.parse(a.createdAt) || 0);
}

/** The notices after a fetched event list: new Japan-area events join the unread notice; gone or read ones leave it. */
export function eventNoticeStep(input: EventNoticeInput): EventNoticeResult {
  const upcomingJp = japanUpcoming(input.events, input.now);
  const seen = upcomingJp.map((e) => e.id);
  const same = { seen, notices: [...input.notices], changed: false };
  if (input.previousSeen === null || input.lang !== "ja" || input.area === "abroad") return same;
  const before = new Set(input.previousSeen);
  const current = new Set(seen);
  const fresh = upcomingJp.filter((e) => passesFilters(e, "all", input.format) && !before.has(e.id) && input.reads[e.id] === undefined).map(summaryOf);

  let changed = false;
  const unread = input.notices.filter(isUnreadEvents);
  const newest = [...unread].sort(byCreatedDesc)[0];
  const next: Notice[] = [];
  for (const n of input.notices) {
    if (!isUnreadEvents(n)) {
      next.push(n);
      continue;
    }
    const kept = (n.events ?? []).filter((e) => current.has(e.id) && input.reads[e.id] === undefined);
    if (n === newest) {
      const held = new Set(kept.map((e) => e.id));
      for (const e of fresh) if (!held.has(e.id)) kept.push(e);
    }
    if (kept.length !== (n.events ?? []).length || kept.some((e, i) => e.id !== n.events?.[i]?.id)) changed = true;
    if (kept.length === 0) {
      changed = true;
      continue;
    }
    next.push({ ...n, events: kept });
  }
  if (unread.length === 0 && fresh.length > 0) {
    const created = new Date(input.now).toISOString();
    const id = freshId("events-" + created, new Set(next.map((n) => n.id)));
    next.push({ id, kind: "events", group: "toravel", createdAt: created, events: fresh });
    changed = true;
  }
  return { seen, notices: changed ? next : [...input.notices], changed };
}

/** "YYYY-MM" of the month before the one `now` falls in (local calendar). */
export function lastMonthOf(now: number): string {
  const d = new Date(now);
  const m = new Date(d.getFullYear(), d.getMonth() - 1, 1);
  return `${m.getFullYear()}-${String(m.getMonth() + 1).padStart(2, "0")}`;
}

/** The list with last month's recap notice added, or null when it exists already or the month had no activity. */
export function withRecapNotice(list: readonly Notice[], now: number, hadActivity: (month: string) => boolean): Notice[] | null {
  const month = lastMonthOf(now);
  const id = "recap-" + month;
  if (list.some((n) => n.id === id)) return null;
  if (!hadActivity(month)) return null;
  return [...list, { id, kind: "recap", group: "you", createdAt: new Date(now).toISOString(), month }];
}

/** The named notices marked read, and the events they carried (recorded as read notices of events). */
export function markRead(list: readonly Notice[], ids: ReadonlySet<string> | "all", now: number): { notices: Notice[]; eventIds: string[] } {
  const stamp = new Date(now).toISOString();
  const eventIds: string[] = [];
  const notices = list.map((n) => {
    if (ids !== "all" && !ids.has(n.id)) return n;
    if (n.kind === "events") for (const e of n.events ?? []) eventIds.push(e.id);
    return n.readAt ? n : { ...n, readAt: stamp };
  });
  return { notices, eventIds };
}

/** Unread event notices without the events read elsewhere; null when nothing changes. */
export function withoutReadEvents(list: readonly Notice[], reads: Readonly<Record<string, string>>): Notice[] | null {
  let changed = false;
  const next: Notice[] = [];
  for (const n of list) {
    if (!isUnreadEvents(n)) {
      next.push(n);
      continue;
    }
    const kept = (n.events ?? []).filter((e) => reads[e.id] === undefined);
    if (kept.length !== (n.events ?? []).length) changed = true;
    if (kept.length) next.push(kept.length === (n.events ?? []).length ? n : { ...n, events: kept });
  }
  return changed ? next : null;
}

/** Newest first. */
export function sortedNotices(list: readonly Notice[]): Notice[] {
  return [...list].sort(byCreatedDesc);
}
