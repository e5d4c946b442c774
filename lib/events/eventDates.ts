// Dates of events, each taken in the event's own time zone (Tokyo when it names none): the date and
// time labels, the has-ended test, the days left and the fetch cutoff.
import type { EventItem } from "./eventItem";

export const DEFAULT_EVENT_ZONE = "Asia/Tokyo";
const DAY_MS = 86_400_000;
/** How far back the table fallback reaches for events without an end. */
export const FETCH_LOOKBACK_MS = 36 * 3_600_000;

type Zoned = Pick<EventItem, "startsAt" | "endsAt" | "tz">;

const zoneOk = new Map<string, boolean>();
/** The event's zone when the browser knows it, else Tokyo. */
export function eventZone(tz: string | null | undefined): string {
  if (!tz) return DEFAULT_EVENT_ZONE;
  let ok = zoneOk.get(tz);
  if (ok === undefined) {
    try {
      new Intl.DateTimeFormat("en-US", { timeZone: tz });
      ok = true;
    } catch {
      ok = false;
    }
    zoneOk.set(tz, ok);
  }
  return ok ? tz : DEFAULT_EVENT_ZONE;
}

export const isDateOnly = (s: string | null | undefined): s is string => typeof s === "string" && s.length === 10;

const dayFormats = new Map<string, Intl.DateTimeFormat>();
/** The calendar date (YYYY-MM-DD) of an instant in a zone. */
export function dateInZone(ms: number, zone: string): string {
  let f = dayFormats.get(zone);
  if (!f) {
    f = new Intl.DateTimeFormat("en-CA", { timeZone: zone, year: "numeric", month: "2-digit", day: "2-digit" });
    dayFormats.set(zone, f);
  }
  const parts = f.formatToParts(new Date(ms));
  const get = (t: string) => parts.find((p) => p.type === t)?.value ?? "";
  return `${get("year")}-${get("month")}-${get("day")}`;
}

/** The calendar date of a source time in the zone; a ten-character date is its own date. */
function dateOf(s: string, zone: string): string | null {
  if (isDateOnly(s)) return /^\d{4}-\d{2}-\d{2}$/.test(s) ? s : null;
  const ms = Date.parse(s);
  return Number.isNaN(ms) ? null : dateInZone(ms, zone);
}

function dayNumber(ymd: string): number {
  return Math.round(Date.parse(ymd + "T00:00:00Z") / DAY_MS);
}

/** Whole days from today to the start, both in the event's zone; null when the start is unreadable. */
export function daysUntilStart(e: Zoned, now: number): number | null {
  const zone = eventZone(e.tz);
  const start = dateOf(e.startsAt, zone);
  if (!start) return null;
  return dayNumber(start) - dayNumber(dateInZone(now, zone));
}

/**
 * Ended once the end has passed; without an end, once the start's date lies before today (an
 * event without end is upcoming all day). An end given as a bare date lasts until that day is over.
 */
export function hasEnded(e: Zoned, now: number): boolean {
  const zone = eventZone(e.tz);
  if (e.endsAt) {
    if (isDateOnly(e.endsAt)) {
      const end = dateOf(e.endsAt, zone);
      if (end) return end < dateInZone(now, zone);
    } else {
      const end = Date.parse(e.endsAt);
      if (!Number.isNaN(end)) return end < now;
    }
  }
  const days = daysUntilStart(e, now);
  return days !== null && days < 0;
}

/** The text key and value of the days-left label, or null once the start day has passed. */
export function daysLeft(e: Zoned, now: number): { key: string; n: number } | null {
  const days = daysUntilStart(e, now);
  if (days === null || days < 0) return null;
  if (days === 0) return { key: "events.daysLeftToday", n: 0 };
  if (days === 1) return { key: "events.daysLeftOne", n: 1 };
  return { key: "events.daysLeft", n: days };
}

const LOCALES: Record<string, string> = { ja: "ja-JP", en: "en-US", ko: "ko-KR" };

/** Month, day and weekday of the start in the event's zone (a bare date in UTC), with the year when not this year's. */
export function dateLabel(e: Zoned, lang: string, now: number): string {
  const dateOnly = isDateOnly(e.startsAt);
  const zone = dateOnly ? "UTC" : eventZone(e.tz);
  const ms = Date.parse(dateOnly ? e.startsAt + "T00:00:00Z" : e.startsAt);
  if (Number.isNaN(ms)) return e.startsAt;
  const thisYear = dateInZone(now, zone).slice(0, 4);
  const year = dateInZone(ms, zone).slice(0, 4);
  return new Intl.DateTimeFormat(LOCALES[lang] ?? "en-US", {
    timeZone: zone,
    ...(year !== thisYear ? { year: "numeric" } : {}),
    month: lang === "ja" ? "numeric" : "short",
    day: "numeric",
    weekday: "short",
  }).format(new Date(ms));
}

/** Hours and minutes of the start in the event's zone, in the language's 12- or 24-hour form; "" for a bare date or 00:00. */
export function timeLabel(e: Zoned, lang: string): string {
  if (isDateOnly(e.startsAt)) return "";
  const ms = Date.parse(e.startsAt);
  if (Number.isNaN(ms)) return "";
  const zone = eventZone(e.tz);
  const hm = new Intl.DateTimeFormat("en-GB", { timeZone: zone, hour: "2-digit", minute: "2-digit", hourCycle: "h23" }).format(new Date(ms));
  if (hm === "00:00") return "";
  return new Intl.DateTimeFormat(LOCALES[lang] ?? "en-US", { timeZone: zone, hour: "numeric", minute: "2-digit" }).format(new Date(ms));
}

/** The earliest start the table fallback asks for: 36 hours back. */
export function fetchCutoff(now: number): string {
  return new Date(now - FETCH_LOOKBACK_MS).toISOString();
}
