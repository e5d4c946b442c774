// The home page's decisions as values: where a start resumes, which character buttons show, and
// the match-log card's figures. The page reads the store and hands the values in.
import type { GameResult, MatchLog } from "../matchlog/types";
import { startOfWeek } from "../playtime/stats";

export const RESUME_WINDOW_MS = 1_800_000;
export const RESUMABLE_PATHS: readonly string[] = ["/log", "/practice", "/newnotes", "/matchupnotes", "/characters"];

export interface ResumeInput {
  /** The session flag as stored (null when unset). */
  flag: string | null;
  lastRoute: unknown;
  lastMatchup: unknown;
  sheetIds: ReadonlySet<string>;
  /** The character of each stored sheet that names one. */
  sheetCharacter: ReadonlyMap<string, string>;
  characterIds: ReadonlySet<string>;
  now: number;
}

export interface ResumeDecision {
  /** Set the session flag now: the first visit of a window session decides, later ones do not. */
  setFlag: boolean;
  /** The address to replace the home page with, or null to stay. */
  to: string | null;
}

const fresh = (ts: unknown, now: number) => typeof ts === "number" && Number.isFinite(ts) && now - ts <= RESUME_WINDOW_MS;
const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

function sheetAlive(id: string | null, input: ResumeInput): boolean {
  if (id === null || !input.sheetIds.has(id)) return false;
  const char = input.sheetCharacter.get(id);
  return char === undefined || input.characterIds.has(char);
}

function matchupTarget(lm: unknown, input: ResumeInput): string | null {
  if (!lm || typeof lm !== "object") return null;
  const m = lm as Record<string, unknown>;
  if (!fresh(m.ts, input.now)) return null;
  for (const key of ["yourCharId", "oppCharId"]) {
    const char = text(m[key]);
    if (char !== null && !input.characterIds.has(char)) return null;
  }
  const id = text(m.id);
  if (id !== null) return sheetAlive(id, input) ? `/sheet?id=${encodeURIComponent(id)}` : null;
  const your = text(m.your);
  const opp = text(m.opp);
  if (!sheetAlive(your, input) || !sheetAlive(opp, input)) return null;
  const q = new URLSearchParams({ your: your!, opp: opp! });
  const tab = text(m.tab);
  if (tab !== null) q.set("tab", tab);
  return `/sheet?${q.toString()}`;
}

/** Once per window session: the last sheet or list page of the last start, when it is recent. */
export function resumeDecision(input: ResumeInput): ResumeDecision {
  if (input.flag !== null) return { setFlag: false, to: null };
  const route = input.lastRoute as { path?: unknown; ts?: unknown } | null | undefined;
  const path = route && typeof route === "object" ? text(route.path) : null;
  if (path === "/sheet") return { setFlag: true, to: matchupTarget(input.lastMatchup, input) };
  if (path !== null && RESUMABLE_PATHS.includes(path) && fresh(route!.ts, input.now)) return { setFlag: true, to: path };
  return { setFlag: true, to: null };
}

// ---------------------------------------------------------------- sheets section

export const CHARACTER_BUTTONS = 5;
export const NARROW_BUTTONS = 3;

export interface ButtonCharacter {
  id: string;
  nameEn: string;
  nameJa: string;
}

export type SheetButtons =
  | { kind: "recent"; characters: ButtonCharacter[] }
  | { kind: "newest"; characters: ButtonCharacter[] };

/**
 * The recently opened opponents that still exist, in their order; without any, the newest
 * characters of the roster (the roster is in release order, so its end is the newest).
 */
export function sheetButtons(recentOpponents: unknown, characters: readonly ButtonCharacter[], roster: readonly ButtonCharacter[]): SheetButtons {
  const byId = new Map(characters.map((c) => [c.id, c]));
  const ids = Array.isArray(recentOpponents) ? recentOpponents.filter((x): x is string => typeof x === "string") : [];
  const recent: ButtonCharacter[] = [];
  for (const id of ids) {
    const c = byId.get(id);
    if (c && !recent.includes(c)) recent.push(c);
    if (recent.length === CHARACTER_BUTTONS) break;
  }
  if (recent.length) return { kind: "recent", characters: recent };
  return { kind: "newest", characters: roster.slice(-CHARACTER_BUTTONS).reverse() };
}

/** Names reduced for comparing: lower case, letters a–z and digits only. */
export const reducedName = (name: string | undefined): string => String(name ?? "").toLowerCase().replace(/[^a-z0-9]/g, "");

export const isBob = (nameEn: string): boolean => reducedName(nameEn) === "bob";

/** Whether Bob is among the buttons a visitor sees first (fewer in the narrow layout). */
export function bobInView(buttons: readonly ButtonCharacter[], narrow: boolean): boolean {
  return buttons.slice(0, narrow ? NARROW_BUTTONS : CHARACTER_BUTTONS).some((c) => isBob(c.nameEn));
}

// ---------------------------------------------------------------- match-log card

export const RECENT_RESULTS = 7;

export interface LogCardFigures {
  /** Records created since Monday 00:00 of this week (local time); null without any record. */
  week: number | null;
  /** The results of the newest records, oldest first. */
  recent: GameResult[];
}

function createdMs(r: Pick<MatchLog, "createdAt">): number {
  const t = Date.parse(r.createdAt);
  return Number.isFinite(t) ? t : Number.NEGATIVE_INFINITY;
}

export function logCardFigures(records: readonly Pick<MatchLog, "createdAt" | "result">[], now: number): LogCardFigures {
  if (!records.length) return { week: null, recent: [] };
  const monday = startOfWeek(now);
  let week = 0;
  // The newest seven with a result, kept in a small sorted window rather than sorting every record.
  const newest: Array<{ at: number; result: GameResult }> = [];
  for (const r of records) {
    const at = createdMs(r);
    if (at >= monday) week++;
    if (!r.result) continue;
    if (newest.length === RECENT_RESULTS && at <= newest[newest.length - 1].at) continue;
    let i = newest.length;
    while (i > 0 && newest[i - 1].at < at) i--;
    newest.splice(i, 0, { at, result: r.result });
    if (newest.length > RECENT_RESULTS) newest.pop();
  }
  return { week, recent: newest.map((x) => x.result).reverse() };
}

// ---------------------------------------------------------------- keyboard

/** Ctrl or Cmd with K or F, without Shift or Alt: the keys that put the focus into the search box. */
export function isSearchShortcut(e: { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }): boolean {
  const key = e.key.toLowerCase();
  return (key === "k" || key === "f") && (e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey;
}

// ---------------------------------------------------------------- web introduction

export interface IntroLink {
  key: string;
  href: string;
}

const SITE_PAGES: ReadonlyArray<[string, string]> = [
  ["webIntro.about", "/about/"],
  ["webIntro.faq", "/about/#faq"],
  ["home.changelog", "/about/#changelog"],
  ["webIntro.terms", "/terms.html"],
  ["webIntro.privacy", "/privacy.html"],
];

/** An http or https address, without a trailing slash; anything else is no address. */
function siteRoot(site: string): string | null {
  try {
    const u = new URL(site);
    if (u.protocol !== "https:" && u.protocol !== "http:") return null;
    return u.href.replace(/\/+$/, "");
  } catch {
    return null;
  }
}

/** The maker's site pages: under the site's root in Japanese, under "/en" otherwise; none without a site. */
export function introLinks(site: string, lang: string): IntroLink[] {
  const root = siteRoot(site);
  if (root === null) return [];
  const base = lang === "ja" ? root : root + "/en";
  return SITE_PAGES.map(([key, path]) => ({ key, href: base + path }));
}

/** The store's product page in the store's language for the page (Korean pages get the English store). */
export function storeLink(storePage: string, lang: string): string | null {
  if (siteRoot(storePage) === null) return null;
  const u = new URL(storePage);
  u.searchParams.set("hl", lang === "ja" ? "ja-jp" : "en-us");
  return u.href;
}

export function installerLink(site: string, version: string | null): string | null {
  const root = siteRoot(site);
  if (root === null || !version) return null;
  return `${root}/download/TORAVEL_${encodeURIComponent(version)}_x64-setup.exe`;
}

// ---------------------------------------------------------------- changelog row

export const PANEL_MAX_PX = 420;
export const PANEL_MIN_PX = 160;

/** The panel above the row: at most 420 px and the room above less 16 px, never below 160 px. */
export function changelogPanelHeight(roomAbove: number): number {
  return Math.max(PANEL_MIN_PX, Math.min(PANEL_MAX_PX, roomAbove - 16));
}

/** Releases per day, from the feed's list of release days (one entry per release). */
export function releaseCounts(days: readonly string[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const d of days) if (typeof d === "string") out.set(d, (out.get(d) ?? 0) + 1);
  return out;
}
