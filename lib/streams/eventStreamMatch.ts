// Live streams matched to the events running now: a stream belongs to an event when its title holds
// every distinctive word of the event's title (and one of its numbers, when the title has any).
import { eventZone, isDateOnly } from "../events/eventDates";
import type { EventItem } from "../events/eventItem";
import { interfaceStreamLang, isFresh, streamLang, type LiveStream } from "./liveStream";

const STOP_WORDS = new Set([
  "tekken", "tekken8", "鉄拳", "鉄拳8", "tournament", "tourney", "大会", "配信", "生配信", "live", "online", "offline",
  "weekly", "monthly", "daily", "cup", "カップ", "交流会", "対戦会", "fgc", "esports", "gaming", "game", "games",
  "stream", "series", "session", "vs", "and", "the", "sf6", "street", "fighter", "streetfighter", "streetfighter6",
  "スト6", "ストリートファイター6", "ストリートファイター",
]);

const NOT_LETTER_OR_DIGIT = /[^\p{L}\p{N}]+/gu;
const ALL_DIGITS = /^\p{Nd}+$/u;
// The same for plain ASCII text, which the Unicode classes make slow to scan.
const NOT_ASCII_LETTER_OR_DIGIT = /[^a-z0-9]+/g;

// NFKC leaves plain ASCII as it is; most titles are, and the normaliser is slow to call.
// eslint-disable-next-line no-control-regex -- the test is for the whole ASCII range, control codes included
const ASCII = /^[\x00-\x7f]*$/;

/** NFKC, lower case, letters and digits only. */
export function normaliseText(s: string): string {
  if (ASCII.test(s)) return s.toLowerCase().replace(NOT_ASCII_LETTER_OR_DIGIT, "");
  return s.normalize("NFKC").toLowerCase().replace(NOT_LETTER_OR_DIGIT, "");
}

export interface EventTokens {
  names: string[];
  numbers: string[];
  key: string;
  /** Whether any stream title can match: a name token, and a number when the key is short. */
  matchable: boolean;
}

const tokenMemo = new Map<string, EventTokens>();

/** The name tokens, number tokens and key of an event title. */
export function eventTokens(title: string): EventTokens {
  const hit = tokenMemo.get(title);
  if (hit) return hit;
  const names: string[] = [];
  const numbers: string[] = [];
  const ascii = ASCII.test(title);
  const lower = (ascii ? title : title.normalize("NFKC")).toLowerCase();
  for (const tok of lower.split(ascii ? NOT_ASCII_LETTER_OR_DIGIT : NOT_LETTER_OR_DIGIT)) {
    if (!tok) continue;
    if (ALL_DIGITS.test(tok)) {
      if ([...tok].length >= 2) numbers.push(tok);
      continue;
    }
    // The token is NFKC and lower case already, and holds only letters and digits: it is normalised.
    if (STOP_WORDS.has(tok) || [...tok].length < 3) continue;
    names.push(tok);
  }
  const key = names.join("");
  const out = { names, numbers, key, matchable: names.length > 0 && ([...key].length >= 6 || numbers.length > 0) };
  if (tokenMemo.size > 5000) tokenMemo.clear();
  tokenMemo.set(title, out);
  return out;
}

/** Whether a stream title (already normalised) names the event. */
export function tokensMatch(tokens: EventTokens, streamTitle: string): boolean {
  if (!tokens.matchable) return false;
  for (const n of tokens.names) if (!streamTitle.includes(n)) return false;
  return !tokens.numbers.length || tokens.numbers.some((n) => streamTitle.includes(n));
}

const LEAD_MS = 30 * 60_000;
const TAIL_MS = 2 * 3_600_000;
const DEFAULT_LENGTH_MS = 8 * 3_600_000;

/** The instant a bare date begins in a zone. */
function zonedMidnight(ymd: string, zone: string): number {
  const utc = Date.parse(ymd + "T00:00:00Z");
  if (Number.isNaN(utc)) return NaN;
  const parts = new Intl.DateTimeFormat("en-US", { timeZone: zone, hourCycle: "h23", year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" }).formatToParts(new Date(utc));
  const get = (t: string) => Number(parts.find((p) => p.type === t)?.value);
  const wall = Date.UTC(get("year"), get("month") - 1, get("day"), get("hour") % 24, get("minute"));
  return utc - (wall - utc);
}

function instant(s: string | null, zone: string): number {
  if (!s) return NaN;
  return isDateOnly(s) ? zonedMidnight(s, zone) : Date.parse(s);
}

/** Running now, give or take: from 30 minutes before the start to 2 hours after the end (start + 8 h without one). */
export function liveEligible(e: Pick<EventItem, "startsAt" | "endsAt" | "tz">, now: number): boolean {
  const zone = eventZone(e.tz);
  const start = instant(e.startsAt, zone);
  if (Number.isNaN(start)) return false;
  let end = instant(e.endsAt, zone);
  if (Number.isNaN(end) || end < start) end = start + DEFAULT_LENGTH_MS;
  else if (e.endsAt && isDateOnly(e.endsAt)) end += 86_400_000;
  return now >= start - LEAD_MS && now <= end + TAIL_MS;
}

export interface LiveHit {
  event: EventItem;
  streams: LiveStream[];
}

const viewers = (s: LiveStream) => s.viewerCount ?? 0;

/** The fresh streams of the interface language (all of them in English). */
export function candidateStreams(streams: readonly LiveStream[], lang: string, now: number): LiveStream[] {
  const own = interfaceStreamLang(lang);
  return streams.filter((s) => isFresh(s, now) && (own === null || streamLang(s) === own));
}

/** Running events with the streams that show them, most watched first. */
export function liveHits(events: readonly EventItem[], streams: readonly LiveStream[], lang: string, now: number): LiveHit[] {
  const pool = candidateStreams(streams, lang, now);
  if (!pool.length) return [];
  const titles = pool.map((s) => normaliseText(s.title));
  const hits: LiveHit[] = [];
  for (const e of events) {
    if (e.kind === "update" || !liveEligible(e, now)) continue;
    const tokens = eventTokens(e.title);
    if (!tokens.matchable) continue;
    const matched: LiveStream[] = [];
    for (let i = 0; i < pool.length; i++) if (tokensMatch(tokens, titles[i])) matched.push(pool[i]);
    if (matched.length) hits.push({ event: e, streams: matched.sort((a, b) => viewers(b) - viewers(a)) });
  }
  return hits.sort((a, b) => viewers(b.streams[0]) - viewers(a.streams[0]));
}

/** Ids of the events with a live stream now (the live badge). */
export function liveEventIds(events: readonly EventItem[], streams: readonly LiveStream[], lang: string, now: number): Set<string> {
  return new Set(liveHits(events, streams, lang, now).map((h) => h.event.id));
}
