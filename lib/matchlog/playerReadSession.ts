// The per-window side of the player-read resolver: it remembers the last versus screen and the
// last `player-names` record across page reloads (session storage), keeps the player-read state
// the sheet banner and the match editor show, and gives the match-session tracker its read.

import { isDesktopShell } from "../bridge/backendBridge";
import { opponents as storedOpponents } from "../store/opponents";
import { readSettings } from "../store/localStore";
import { currentGameId } from "../game/gameBuild";
import { listMatchLogs, upsertMatchLog } from "./matchLogStore";
import {
  FRESH_MS,
  RERESOLVE_MS,
  nameReadsOf,
  noteKeyOfRead,
  opponentCandidates,
  resolvePlayerRead,
  type NameReads,
  type OpponentMap,
  type PlayerNames,
  type PlayerRead,
} from "./playerRead";
import { sf6VsSideLabel, sf6VsTime } from "./sf6Side";
import type { MatchLog, PlayerSide } from "./types";
import { PLAYER_READ_EVENT } from "../bridge/windowEvents";

export const CARRY_KEY = "toravel.playerReadCarry.v1";
export const STATE_KEY = "toravel.playerReadState.v1";
export const PENDING_KEY = "toravel.playerNoteKeyPending";

export interface SessionLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export type PlayerReadState =
  | { status: "loading"; oppCharId: string; at: number }
  | { status: "found"; oppCharId: string; at: number; noteKey: string; tekkenId?: string; name: string; score: number }
  | { status: "unknown"; oppCharId: string; at: number; name: string; matched: boolean; readAt: number }
  | { status: "none"; oppCharId: string; at: number; readAt?: number };

interface Carry {
  vsAt: number | null;
  read: PlayerRead | null;
  arrived: { at: number; read: PlayerRead | null } | null;
  own: NameReads | null;
}

export interface PendingNoteKey {
  at: number;
  key: string;
}

export interface PlaceholderLink {
  logId: string;
  key: string;
  vsAt: number;
}

export interface PlayerReadDeps {
  now(): number;
  session: SessionLike | null;
  /** A desktop shell that reads player names. */
  readsEnabled(): boolean;
  isSf6Build(): boolean;
  /** The user's side from the settings. */
  settingsSide(): PlayerSide;
  /** Street Fighter 6: the side the "YOU" marker decided, when known. */
  sf6Side(): PlayerSide | null;
  /** Street Fighter 6: the time of the current versus screen, when known. */
  sf6VsTime(): number | null;
  opponents(): OpponentMap;
  matchLogs(): readonly MatchLog[];
  upsertMatchLog(record: MatchLog): void;
  announce(read: PlayerRead | null): void;
}

function defaultSession(): SessionLike | null {
  try {
    return (globalThis as { sessionStorage?: SessionLike }).sessionStorage ?? null;
  } catch {
    return null;
  }
}

function defaultDeps(): PlayerReadDeps {
  return {
    now: () => Date.now(),
    session: defaultSession(),
    readsEnabled: playerReadsEnabled,
    isSf6Build: () => currentGameId() === "sf6",
    settingsSide: () => (readSettings().pSide === "2P" ? "2P" : "1P"),
    sf6Side: sf6VsSideLabel,
    sf6VsTime,
    opponents: () => storedOpponents() as OpponentMap,
    matchLogs: listMatchLogs,
    upsertMatchLog,
    announce: (read) => {
      const w = (globalThis as { window?: EventTarget }).window;
      try {
        w?.dispatchEvent(new CustomEvent(PLAYER_READ_EVENT, { detail: read }));
      } catch {
        // announcing is best effort
      }
    },
  };
}

/**
 * Player reads run in a desktop shell that reads names. The reads were first built for the
 * Windows shell alone; ours reads them on Linux as well, so the shell's presence is the test.
 */
export function playerReadsEnabled(): boolean {
  return isDesktopShell();
}

let deps: PlayerReadDeps = defaultDeps();
let carry: Carry = { vsAt: null, read: null, arrived: null, own: null };
let lastRecord: { p: PlayerNames; t: number } | null = null;
let lastReadKey: { at: number; key: string | null } | null = null;
let placeholderLink: PlaceholderLink | null = null;
const stateListeners = new Set<() => void>();

/** Replaces the services (tests) and forgets all in-memory state, as a page load would. */
export function configurePlayerReadsForTests(over: Partial<PlayerReadDeps> = {}): void {
  deps = { ...defaultDeps(), ...over };
  carry = { vsAt: null, read: null, arrived: null, own: null };
  lastRecord = null;
  lastReadKey = null;
  placeholderLink = null;
  stateListeners.clear();
}

// --- session storage ---------------------------------------------------------------------------

function readJson(key: string): unknown {
  try {
    const text = deps.session?.getItem(key);
    return text ? JSON.parse(text) : null;
  } catch {
    return null;
  }
}

function writeJson(key: string, value: unknown): void {
  try {
    if (value === null) deps.session?.removeItem(key);
    else deps.session?.setItem(key, JSON.stringify(value));
  } catch {
    // session storage full or unavailable: the value lives in memory only
  }
}

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function validRead(v: unknown): PlayerRead | null {
  return isObj(v) && isNum(v.at) && typeof v.name === "string" && isNum(v.score) && typeof v.matched === "boolean"
    // Its required fields are checked on the line above (the optional ones as stored); the interface has no index signature.
    ? (v as unknown as PlayerRead)
    : null;
}

/** Restores what the last page load of this window kept (once, when the tracker starts). */
export function restorePlayerReadCarry(): void {
  const v = readJson(CARRY_KEY);
  if (!isObj(v) || !isNum(v.vsAt)) return;
  const arrived = isObj(v.arrived) && isNum(v.arrived.at) ? { at: v.arrived.at, read: validRead(v.arrived.read) } : null;
  const own = isObj(v.own) && isNum(v.own.at) && Array.isArray(v.own.texts) && Array.isArray(v.own.opp)
    ? { at: v.own.at, texts: v.own.texts, opp: v.own.opp, oppVotes: Array.isArray(v.own.oppVotes) ? v.own.oppVotes : [] } as NameReads
    : null;
  carry = { vsAt: v.vsAt, read: validRead(v.read), arrived, own };
}

const saveCarry = () => writeJson(CARRY_KEY, carry);

// --- player-read state -------------------------------------------------------------------------

const STATUSES = new Set(["loading", "found", "unknown", "none"]);

export function playerReadState(): PlayerReadState | null {
  const v = readJson(STATE_KEY);
  return isObj(v) && STATUSES.has(v.status as string) && typeof v.oppCharId === "string" && isNum(v.at)
    ? (v as PlayerReadState)
    : null;
}

export function setPlayerReadState(state: PlayerReadState | null): void {
  writeJson(STATE_KEY, state);
  for (const l of [...stateListeners]) {
    try {
      l();
    } catch (err) {
      console.error("[toravel] 対戦相手表示の更新に失敗しました", err);
    }
  }
}

export function subscribePlayerReadState(listener: () => void): () => void {
  stateListeners.add(listener);
  return () => {
    stateListeners.delete(listener);
  };
}

function settle(oppCharId: string, read: PlayerRead | null, t: number): void {
  if (read && read.noteKey) {
    const s: PlayerReadState = { status: "found", oppCharId, at: t, noteKey: read.noteKey, name: read.name, score: read.score };
    if (read.tekkenId) s.tekkenId = read.tekkenId;
    setPlayerReadState(s);
  } else if (read) {
    setPlayerReadState({ status: "unknown", oppCharId, at: t, name: read.name, matched: read.matched, readAt: read.at });
  } else {
    const s: PlayerReadState = { status: "none", oppCharId, at: t };
    if (carry.arrived) s.readAt = carry.arrived.at;
    setPlayerReadState(s);
  }
}

// --- pending note key and placeholder link -----------------------------------------------------

export function pendingNoteKey(): PendingNoteKey | null {
  const v = readJson(PENDING_KEY);
  return isObj(v) && isNum(v.at) && typeof v.key === "string" ? { at: v.at, key: v.key } : null;
}

export function setPendingNoteKey(value: PendingNoteKey | null): void {
  writeJson(PENDING_KEY, value);
}

/** The key a Street Fighter 6 placeholder made at `at` should carry, and where it came from. */
export function placeholderNoteKey(at: number): { key: string; by: "pending" | "read" } | null {
  const pending = pendingNoteKey();
  if (pending && pending.at >= at - FRESH_MS) return { key: pending.key, by: "pending" };
  if (lastReadKey && lastReadKey.key && lastReadKey.at >= at - FRESH_MS) return { key: lastReadKey.key, by: "read" };
  return null;
}

export function rememberPlaceholderLink(logId: string, key: string, vsAt: number): void {
  placeholderLink = { logId, key, vsAt };
}

export function lastPlaceholderLinkForTests(): PlaceholderLink | null {
  return placeholderLink;
}

export function forgetPlaceholderLink(logId?: string): void {
  if (logId === undefined || placeholderLink?.logId === logId) placeholderLink = null;
}

// --- what the tracker reads --------------------------------------------------------------------

/** Unix ms of the last versus screen, or null before any. */
export function versusTime(): number | null {
  return carry.vsAt;
}

/** The read of the last `player-names` record and the raw reads it carried. */
export function lastPlayerRead(): { read: PlayerRead | null; own: NameReads | null } {
  return { read: carry.read, own: carry.own };
}

// --- events ------------------------------------------------------------------------------------

/** A versus screen was seen (called by the tracker on each "vs" event). */
export function noteVersusScreen(oppCharId: string): void {
  const now = deps.now();
  carry.vsAt = now;
  saveCarry();
  if (!deps.readsEnabled()) return;
  if (carry.arrived && carry.arrived.at >= now - FRESH_MS) settle(oppCharId, carry.arrived.read, now);
  else setPlayerReadState({ status: "loading", oppCharId, at: now });
}

function userSide(): PlayerSide {
  if (deps.isSf6Build()) return deps.sf6Side() ?? deps.settingsSide();
  return deps.settingsSide();
}

const hasWavu = (r: MatchLog) => Array.isArray(r.wavuAt) && r.wavuAt.length > 0;

function resolveRecord(p: PlayerNames, t: number): PlayerRead | null {
  lastRecord = { p, t };
  const side = userSide();
  const opps = deps.opponents() ?? {};
  const logs = deps.matchLogs();
  const read = resolvePlayerRead(p, side, opponentCandidates(opps, logs), t, opps);
  carry.read = read;
  carry.arrived = { at: t, read };
  carry.own = nameReadsOf(p, side, deps.now());
  saveCarry();

  const state = playerReadState();
  if (state?.status === "loading") settle(state.oppCharId, read, t);
  deps.announce(read);

  if (deps.isSf6Build()) {
    const key = noteKeyOfRead(read);
    lastReadKey = { at: t, key };
    if (key) {
      const target = logs
        .filter((r) => {
          const created = Date.parse(r.createdAt);
          return r.source === "auto" && r.gamesFromImport && !hasWavu(r) && !r.oppNoteKey && created >= t - FRESH_MS;
        })
        .sort((a, b) => Date.parse(a.createdAt) - Date.parse(b.createdAt))[0];
      if (target) {
        deps.upsertMatchLog({ ...target, oppNoteKey: key });
        rememberPlaceholderLink(target.id, key, deps.sf6VsTime() ?? Date.parse(target.createdAt));
      }
    }
  }
  return read;
}

/** One `player-names` record arrived at time t. */
export function handlePlayerNames(payload: unknown, t: number = deps.now()): PlayerRead | null {
  const p = isObj(payload) ? (payload as PlayerNames) : {};
  return resolveRecord(p, t);
}

/** The Street Fighter 6 side became known or changed: read the last record again with the new side. */
export function handleSf6SideChange(): void {
  if (!deps.isSf6Build() || !lastRecord) return;
  if (deps.now() - lastRecord.t > RERESOLVE_MS) return;
  const link = placeholderLink;
  const { p, t } = lastRecord;
  const read = resolveRecord(p, t);
  const key = noteKeyOfRead(read);
  if (link) {
    const rec = deps.matchLogs().find((r) => r.id === link.logId);
    const sameVersus = rec && (Date.parse(rec.createdAt) === link.vsAt || deps.sf6VsTime() === link.vsAt);
    if (rec && sameVersus && !hasWavu(rec) && rec.oppNoteKey === link.key && key !== link.key) {
      const next: MatchLog = { ...rec };
      if (key) next.oppNoteKey = key;
      else delete next.oppNoteKey;
      deps.upsertMatchLog(next);
      if (key) rememberPlaceholderLink(link.logId, key, link.vsAt);
    }
  }
  const state = playerReadState();
  if (state && state.status !== "loading" && state.at >= t - FRESH_MS) settle(state.oppCharId, read, deps.now());
}

/** The native side's last names (asked once at start), handled as a late arrival when they fit. */
export function handleLastPlayerNames(lastNames: unknown): void {
  if (!isObj(lastNames) || !isNum(lastNames.at) || carry.vsAt === null) return;
  const at = lastNames.at;
  if (at < carry.vsAt - FRESH_MS) return;
  if (carry.arrived && at <= carry.arrived.at) return;
  resolveRecord(lastNames as PlayerNames, at);
}
