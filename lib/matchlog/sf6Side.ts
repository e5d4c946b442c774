// The Street Fighter 6 match state other pages read: the side the user plays in the current
// versus, the user's own character record, and result screens counted per match record. The
// versus runtime (sf6Versus.ts) writes it from what the scan saw.
import type { MatchLog } from "./types";
import { patchSettings, readSettings } from "../store/localStore";
import { SF6_MYCHAR_EVENT, SF6_RESULT_SEEN_EVENT, SF6_VS_SIDE_EVENT } from "../bridge/windowEvents";

export const RESULT_SEEN_KEY = "toravel.sf6ResultSeen";
export const RESULT_SEEN_MAX_AGE_MS = 21_600_000;
export const RESULT_DEBOUNCE_MS = 30_000;

export interface SideDeps {
  now(): number;
  session(): Storage | null;
  emit(name: string): void;
}

const defaults: SideDeps = {
  now: () => Date.now(),
  session: () => {
    try {
      return globalThis.sessionStorage ?? null;
    } catch {
      return null;
    }
  },
  emit: (name) => {
    try {
      globalThis.window?.dispatchEvent(new CustomEvent(name));
    } catch {
      // best effort
    }
  },
};

let deps: SideDeps = defaults;
let vsTime: number | null = null;
let side: { at: number; youLeft: boolean } | null = null;

/** Replaces the clock, storage and event sink (tests) and forgets the page-memory state. */
export function configureSf6SideForTests(over: Partial<SideDeps> = {}): void {
  deps = { ...defaults, ...over };
  vsTime = null;
  side = null;
}

export function setSf6VsTime(at: number | null): void {
  vsTime = at;
}

export function sf6VsTime(): number | null {
  return vsTime;
}

export function setSf6YouLeft(youLeft: boolean): void {
  const changed = side === null || side.youLeft !== youLeft;
  side = { at: deps.now(), youLeft };
  if (changed) deps.emit(SF6_VS_SIDE_EVENT);
}

export function sf6VsSideLabel(): "1P" | "2P" | null {
  return side ? (side.youLeft ? "1P" : "2P") : null;
}

export type SideDecision = "same" | "L" | "R" | null;

/** "same" for one character on both sides, "L"/"R" when only that side's name is one of the user's own. */
export function decideSf6Side(leftEn: string, rightEn: string, ownNames: Iterable<string>, normalise: (s: string) => string): SideDecision {
  const l = normalise(leftEn);
  const r = normalise(rightEn);
  if (l === r) return "same";
  const own = new Set([...ownNames].map(normalise));
  const lo = own.has(l);
  const ro = own.has(r);
  return lo && !ro ? "L" : ro && !lo ? "R" : null;
}

/** The user's characters of the game's records that the online import confirmed. */
export function importedOwnCharIds(matchLogs: readonly MatchLog[], gameId: string): Set<string> {
  const out = new Set<string>();
  for (const r of matchLogs) if (r.gameId === gameId && r.yourCharId && Array.isArray(r.wavuAt) && r.wavuAt.length > 0) out.add(r.yourCharId);
  return out;
}

export interface Sf6MyChar {
  en: string;
  at: string;
  by: "you" | "user" | "bbc";
}

const validTime = (t: unknown): t is string => typeof t === "string" && !Number.isNaN(Date.parse(t));

export function sf6MyChar(): Sf6MyChar | null {
  const v = readSettings().sf6MyChar as Partial<Sf6MyChar> | undefined;
  return v && typeof v.en === "string" && v.en !== "" ? (v as Sf6MyChar) : null;
}

/** Stores a newer own-character record; the event is sent when the character changed. */
export function recordSf6MyChar(rec: Sf6MyChar): boolean {
  if (typeof rec.en !== "string" || rec.en === "" || !validTime(rec.at)) return false;
  const have = readSettings().sf6MyChar as Partial<Sf6MyChar> | undefined;
  if (have && validTime(have.at) && Date.parse(have.at) >= Date.parse(rec.at)) return false;
  patchSettings({ sf6MyChar: { en: rec.en, at: rec.at, by: rec.by } });
  if (have?.en !== rec.en) deps.emit(SF6_MYCHAR_EVENT);
  return true;
}

export interface ResultSeen {
  n: number;
  at: number;
}

function readSeen(): Record<string, ResultSeen> {
  let raw: unknown = null;
  try {
    const text = deps.session()?.getItem(RESULT_SEEN_KEY);
    raw = text ? JSON.parse(text) : null;
  } catch {
    raw = null;
  }
  const out: Record<string, ResultSeen> = {};
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  const now = deps.now();
  for (const [id, e] of Object.entries(raw as Record<string, unknown>)) {
    const v = e as Partial<ResultSeen> | null;
    if (!v || typeof v.n !== "number" || typeof v.at !== "number" || !Number.isFinite(v.n) || !Number.isFinite(v.at)) continue;
    if (now - v.at >= RESULT_SEEN_MAX_AGE_MS) continue;
    out[id] = { n: v.n, at: v.at };
  }
  return out;
}

/** Counts one result screen for the record; screens within 30 s of the last count are one. */
export function bumpSf6ResultSeen(logId: string): void {
  const map = readSeen();
  const now = deps.now();
  const prev = map[logId];
  if (!prev || now - prev.at >= RESULT_DEBOUNCE_MS) map[logId] = { n: (prev?.n ?? 0) + 1, at: now };
  try {
    deps.session()?.setItem(RESULT_SEEN_KEY, JSON.stringify(map));
  } catch {
    // the count is lost with the storage; the record itself is kept
  }
  deps.emit(SF6_RESULT_SEEN_EVENT);
}

export function sf6ResultSeenEntry(logId: string): ResultSeen | undefined {
  return readSeen()[logId];
}

/** The battle-log link is on with its switch set and a profile number stored. */
export function battleLogLinkOn(): boolean {
  const s = readSettings();
  return s.sf6BbcEnabled === true && typeof s.sf6BbcSid === "string" && s.sf6BbcSid !== "";
}

export function sf6ResultsAhead(entry: ResultSeen | undefined, games: number): boolean {
  return !!entry && entry.n > games;
}
