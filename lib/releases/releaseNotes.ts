// Release notes: the built-in lists per game and language, version arithmetic, the last seen
// version, and the release feed (built in, or a newer one fetched from the maker's site).
import { currentGameId, type GameId } from "../game/gameBuild";
import { jaOrEn, type Lang } from "../texts/texts";
import { makerAddress } from "../game/addresses";
import { HISTORY, RELEASE_DAYS, type FeedEntry, type NotesByLang, type ReleaseEntry } from "./entries";

export type { ReleaseEntry, FeedEntry } from "./entries";

const SHORT_COUNT: Record<GameId, number> = { tekken8: 5, sf6: 4 };
export const LAST_SEEN_KEY = "toravel.lastSeenVersion";
export const FEED_CACHE_KEY = "toravel.releaseFeed";

/** An entry as one build shows it: only the bullets about this game or both; none left, no entry. */
function forGame(entries: FeedEntry[], game: GameId): ReleaseEntry[] {
  const out: ReleaseEntry[] = [];
  for (const e of entries) {
    const bullets = e.bullets.filter((_, i) => (e.games[i] ?? "all") === "all" || e.games[i] === game);
    if (bullets.length) out.push({ version: e.version, date: e.date, headline: e.headline, bullets });
  }
  return out;
}

export function fullList(lang: Lang, game: GameId = currentGameId()): ReleaseEntry[] {
  return forGame(HISTORY[jaOrEn(lang)], game);
}

export function shortList(lang: Lang, game: GameId = currentGameId()): ReleaseEntry[] {
  return fullList(lang, game).slice(0, SHORT_COUNT[game]);
}

export function newestBuiltInVersion(lang: Lang, game: GameId = currentGameId()): string | null {
  return shortList(lang, game)[0]?.version ?? null;
}

/** The built-in newest version, for the header's version label outside the shell. */
export function builtInReleaseVersion(): string | null {
  return newestBuiltInVersion("ja");
}

export function notesExist(game: GameId = currentGameId()): boolean {
  return shortList("ja", game).length > 0;
}

function versionParts(v: string): number[] | null {
  const parts = String(v).split(".");
  if (parts.length !== 3) return null;
  const nums = parts.map((p) => (p.trim() === "" ? NaN : Number(p)));
  return nums.every((n) => Number.isFinite(n)) ? nums : null;
}

/** a > b for three-part versions; anything else is never greater. */
export function versionGreater(a: string, b: string): boolean {
  const x = versionParts(a);
  const y = versionParts(b);
  if (!x || !y) return false;
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] > y[i];
  return false;
}

export function isMinorRelease(v: string): boolean {
  const p = versionParts(v);
  return p !== null && p[2] === 0;
}

/** Entries not newer than current and newer than seen (or, without seen, equal to current), newest first. */
export function entriesBetween(list: ReleaseEntry[], seen: string | null, current: string): ReleaseEntry[] {
  return list.filter((e) => !versionGreater(e.version, current) && (seen ? versionGreater(e.version, seen) : e.version === current));
}

export function readLastSeen(): string | null {
  try {
    return localStorage.getItem(LAST_SEEN_KEY);
  } catch {
    return null;
  }
}

export function writeLastSeen(version: string): void {
  try {
    localStorage.setItem(LAST_SEEN_KEY, version);
  } catch {
    // the dialog may show once more; nothing else depends on it
  }
}

export type WhatsNewDecision =
  | { kind: "stop" }
  | { kind: "record"; current: string }
  | { kind: "candidate"; seen: string; current: string; entries: ReleaseEntry[] };

/** What the what's-new dialog does at a page load, from the versions and the language's full list. */
export function decideWhatsNew(input: {
  appVersion: string | null;
  newestBuiltIn: string | null;
  notesExist: boolean;
  seen: string | null;
  list: ReleaseEntry[];
}): WhatsNewDecision {
  if (!input.notesExist) return { kind: "stop" };
  const current = input.appVersion ?? input.newestBuiltIn;
  if (!current) return { kind: "stop" };
  const seen = input.seen;
  if (seen && versionGreater(current, seen) && (input.appVersion !== null || isMinorRelease(current))) {
    const entries = entriesBetween(input.list, seen, current);
    if (!entries.length) return { kind: "record", current };
    return { kind: "candidate", seen, current, entries };
  }
  return { kind: "record", current };
}

// ------------------------------------------------------------------ release feed

export interface ReleaseFeed {
  notes: NotesByLang;
  days: string[];
}

export const BUILT_IN_FEED: ReleaseFeed = {
  notes: { ja: HISTORY.ja.slice(0, 5), en: HISTORY.en.slice(0, 5) },
  days: RELEASE_DAYS,
};

/** A fetched or cached feed in either accepted shape, or null when it is not one. */
export function parseFeed(doc: unknown): ReleaseFeed | null {
  if (!doc || typeof doc !== "object") return null;
  const d = doc as { notes?: unknown; allNotes?: unknown; days?: unknown };
  const notes = (d.notes ?? d.allNotes) as { ja?: unknown; en?: unknown } | undefined;
  if (!Array.isArray(d.days) || !d.days.every((x) => typeof x === "string")) return null;
  if (!notes || typeof notes !== "object" || !Array.isArray(notes.ja) || !Array.isArray(notes.en)) return null;
  return { notes: { ja: notes.ja as FeedEntry[], en: notes.en as FeedEntry[] }, days: d.days as string[] };
}

/** The fetched feed wins only when its first day is later than the built-in one's. */
export function chooseFeed(other: ReleaseFeed | null, builtIn: ReleaseFeed = BUILT_IN_FEED): ReleaseFeed {
  if (other && (other.days[0] ?? "") > (builtIn.days[0] ?? "")) return other;
  return builtIn;
}

let loaded: ReleaseFeed | null = null;
let cacheRead = false;
let fetchStarted = false;
const feedSubs = new Set<() => void>();

function cachedFeed(): ReleaseFeed | null {
  if (cacheRead) return loaded;
  cacheRead = true;
  try {
    const text = localStorage.getItem(FEED_CACHE_KEY);
    if (text) loaded = parseFeed(JSON.parse(text));
  } catch {
    loaded = null;
  }
  return loaded;
}

export function currentFeed(): ReleaseFeed {
  return chooseFeed(cachedFeed());
}

export function subscribeFeed(cb: () => void): () => void {
  feedSubs.add(cb);
  return () => {
    feedSubs.delete(cb);
  };
}

/** Fetches the maker's feed once per page load; a bad answer or an error changes nothing. */
export async function fetchFeed(fetcher: typeof fetch = globalThis.fetch): Promise<void> {
  if (fetchStarted) return;
  fetchStarted = true;
  const base = makerAddress("site");
  if (!base || typeof fetcher !== "function") return;
  try {
    const res = await fetcher(base.replace(/\/+$/, "") + "/releases.json", { cache: "no-store" });
    if (!res.ok) return;
    const feed = parseFeed(await res.json());
    if (!feed) return;
    loaded = feed;
    cacheRead = true;
    try {
      localStorage.setItem(FEED_CACHE_KEY, JSON.stringify(feed));
    } catch {
      // kept in memory for this load
    }
    for (const cb of [...feedSubs]) cb();
  } catch {
    // the built-in or cached feed stays
  }
}

export function changelogUrl(lang: Lang): string {
  return makerAddress(jaOrEn(lang) === "ja" ? "changelogJa" : "changelogEn");
}

export function downloadUrl(lang: Lang): string {
  return makerAddress(jaOrEn(lang) === "ja" ? "downloadJa" : "downloadEn");
}
