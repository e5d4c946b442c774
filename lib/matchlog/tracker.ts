// The match-session tracker: turns versus screens and TEKKEN 8 round-mark readings into automatic
// match records. The transition is a pure function; the runtime around it keeps the state in the
// window's session storage and saves through the match-log store.

import { onPlayerNames, onRoundMarks, getLastPlayerNames, type Unlisten } from "../bridge/backendBridge";
import { K } from "../store/keys";
import { makeId, readList, readSettings } from "../store/localStore";
import { trackEvent } from "../telemetry/analytics";
import { getInstallId as installationId } from "../telemetry/installId";
import { listMatchLogs, upsertMatchLog } from "./matchLogStore";
import { FRESH_MS, isLocalNoteKey, nameReadsForLog, type NameReads, type PlayerRead } from "./playerRead";
import { handleLastPlayerNames, handlePlayerNames, handleSf6SideChange, lastPlayerRead, noteVersusScreen, pendingNoteKey, restorePlayerReadCarry, setPendingNoteKey, versusTime, type PendingNoteKey, type SessionLike } from "./playerReadSession";
import { matchResult, sameGames } from "./stats";
import type { GameResult, MatchLog, OnlineMode } from "./types";
import { SF6_VS_SIDE_EVENT } from "../bridge/windowEvents";

export const SCAN_STATE_KEY = "toravel.scan.state.v1";

export interface ScanSession {
  id: string;
  yourCharId?: string;
  oppCharId: string;
  games: GameResult[];
  mode: OnlineMode;
  createdAt: string;
}

export interface ScanSessionState {
  seen?: { oppCharId: string; yourCharId?: string };
  session?: ScanSession;
  vsSince: boolean;
}

export type ScanSessionEvent =
  | { type: "vs"; oppCharId: string; yourCharId?: string }
  | { type: "result"; games: GameResult[]; mode: OnlineMode }
  | { type: "away" };

const RESULTS = new Set(["win", "loss", "draw"]);
const isText = (v: unknown): v is string => typeof v === "string" && v !== "";

/** The stored state, field by field; anything unreadable gives the initial state. */
export function readScanState(text: string | null | undefined): ScanSessionState {
  let v: unknown;
  try {
    v = text ? JSON.parse(text) : null;
  } catch {
    v = null;
  }
  if (typeof v !== "object" || v === null || Array.isArray(v)) return { vsSince: true };
  const o = v as Record<string, unknown>;
  const out: ScanSessionState = { vsSince: typeof o.vsSince === "boolean" ? o.vsSince : true };
  const seen = o.seen as Record<string, unknown> | undefined;
  if (seen && typeof seen === "object" && isText(seen.oppCharId)) {
    out.seen = isText(seen.yourCharId) ? { oppCharId: seen.oppCharId, yourCharId: seen.yourCharId } : { oppCharId: seen.oppCharId };
  }
  const s = o.session as Record<string, unknown> | undefined;
  if (
    s && typeof s === "object" &&
    isText(s.id) && isText(s.oppCharId) && isText(s.createdAt) &&
    (s.mode === "ranked" || s.mode === "unranked") &&
    Array.isArray(s.games) && s.games.length > 0 && s.games.every((g) => RESULTS.has(g as string))
  ) {
    const session: ScanSession = { id: s.id, oppCharId: s.oppCharId, games: s.games as GameResult[], mode: s.mode, createdAt: s.createdAt };
    if (isText(s.yourCharId)) session.yourCharId = s.yourCharId;
    out.session = session;
  }
  return out;
}

/** The tracker's event for one `round-marks` payload, or null when it sends none. */
export function roundMarksEvent(payload: unknown): ScanSessionEvent | null {
  if (typeof payload !== "object" || payload === null || Array.isArray(payload)) return null;
  const p = payload as { games?: unknown; ranked?: unknown };
  if (p.games === null || p.games === undefined) return { type: "away" };
  if (typeof p.games !== "string" || p.games === "") return null;
  return {
    type: "result",
    games: Array.from(p.games, (c) => (c === "W" ? "win" : "loss")),
    mode: p.ranked === true ? "ranked" : "unranked",
  };
}

const isPrefix = (short: readonly GameResult[], long: readonly GameResult[]) => short.every((g, i) => long[i] === g);

/** One event: the new state and, when the match changed, the session to save. */
export function transition(
  state: ScanSessionState,
  event: ScanSessionEvent,
  now: number,
  newId: () => string,
): { state: ScanSessionState; save?: ScanSession } {
  if (event.type === "away") return { state };
  if (event.type === "vs") {
    const seen = event.yourCharId ? { oppCharId: event.oppCharId, yourCharId: event.yourCharId } : { oppCharId: event.oppCharId };
    const next: ScanSessionState = { seen, vsSince: true };
    if (state.session && state.session.oppCharId === event.oppCharId) next.session = state.session;
    return { state: next };
  }

  const G = event.games;
  const S = state.session;
  if (S) {
    const sticky: OnlineMode = S.mode === "ranked" || event.mode === "ranked" ? "ranked" : "unranked";
    if (G.length > S.games.length && isPrefix(S.games, G)) {
      const session = { ...S, games: G.slice(), mode: sticky };
      return { state: { ...state, session, vsSince: false }, save: session };
    }
    if (sameGames(G, S.games) && !state.vsSince) {
      if (sticky !== S.mode) {
        const session = { ...S, mode: sticky };
        return { state: { ...state, session, vsSince: false }, save: session };
      }
      return { state: { ...state, vsSince: false } };
    }
  }

  const chars = state.seen ?? (S ? (S.yourCharId ? { oppCharId: S.oppCharId, yourCharId: S.yourCharId } : { oppCharId: S.oppCharId }) : undefined);
  if (!chars) {
    const next: ScanSessionState = { ...state, vsSince: false };
    delete next.session;
    return { state: next };
  }
  const session: ScanSession = { id: newId(), ...chars, games: G.slice(), mode: event.mode, createdAt: new Date(now).toISOString() };
  return { state: { ...state, session, vsSince: false }, save: session };
}

// --- saving ------------------------------------------------------------------------------------

export interface SaveContext {
  now: number;
  gameId: string | undefined;
  stored: MatchLog | undefined;
  vsAt: number | null;
  read: PlayerRead | null;
  own: NameReads | null;
  pending: PendingNoteKey | null;
  installationId: string;
}

/**
 * The record to write for a session, or null when nothing is written (no game entry, or the user
 * took the record over in the editor). The player read goes only onto a record's first save.
 */
export function recordForSession(session: ScanSession, ctx: SaveContext): { record: MatchLog; isNew: boolean } | null {
  if (!ctx.gameId) return null;
  const stored = ctx.stored;
  if (stored && stored.source !== "auto") return null;

  const storedGames = Array.isArray(stored?.games) ? stored!.games : [];
  const games =
    session.games.length <= storedGames.length ? storedGames.slice() : [...storedGames, ...session.games.slice(storedGames.length)];

  const record: MatchLog = {
    ...(stored ?? ({} as MatchLog)),
    id: session.id,
    gameId: ctx.gameId,
    oppCharId: stored?.oppCharId ?? session.oppCharId,
    games,
    onlineMode: session.mode,
    source: "auto",
    createdAt: stored?.createdAt ?? session.createdAt,
    updatedAt: new Date(ctx.now).toISOString(),
  };
  const your = stored?.yourCharId ?? session.yourCharId;
  if (your) record.yourCharId = your;
  const result = matchResult(games);
  if (result) record.result = result;

  if (!stored) applyPlayerRead(record, session.mode, ctx);
  return { record, isNew: !stored };
}

function applyPlayerRead(record: MatchLog, mode: OnlineMode, ctx: SaveContext): void {
  const vsAt = ctx.vsAt ?? -Infinity;
  const read = ctx.read;
  const fresh = !!read && read.at >= vsAt - FRESH_MS;
  if (fresh && read) {
    if (!record.oppName && read.matched && read.name) record.oppName = read.name;
    if (read.steamId) record.oppSteamRead = read.steamId;
    if (read.matched && read.tekkenId && mode !== "unranked") {
      record.oppReadPick = { tekkenId: read.tekkenId, name: read.name, score: Math.round(read.score * 1000) / 1000 };
    }
  }
  const reads = ctx.vsAt === null ? undefined : nameReadsForLog(ctx.own, ctx.vsAt, ctx.installationId);
  if (reads) Object.assign(record, reads);
  if (fresh && read) {
    if (read.tekkenId && mode === "unranked") record.oppTekkenId = read.tekkenId;
    else if (read.noteKey && isLocalNoteKey(read.noteKey)) record.oppNoteKey = read.noteKey;
    else if (!read.tekkenId && !read.matched && read.name) record.oppNoteKey = "name:" + read.name;
  }
  if (ctx.pending && ctx.pending.at >= vsAt - FRESH_MS) record.oppNoteKey = ctx.pending.key;
}

// --- runtime -----------------------------------------------------------------------------------

export interface TrackerDeps {
  now(): number;
  session: SessionLike | null;
  newId(): string;
  listMatchLogs(): readonly MatchLog[];
  upsertMatchLog(record: MatchLog): void;
  track(name: string, props: { source?: string }): void;
  installationId(): string;
}

function defaultSession(): SessionLike | null {
  try {
    return (globalThis as { sessionStorage?: SessionLike }).sessionStorage ?? null;
  } catch {
    return null;
  }
}

function defaultTrackerDeps(): TrackerDeps {
  return {
    now: () => Date.now(),
    session: defaultSession(),
    newId: () => makeId("mlog"),
    listMatchLogs,
    upsertMatchLog,
    track: trackEvent,
    installationId,
  };
}

/** The game entry in force: the settings' current game, else the first game entry. */
export function currentGameEntryId(): string | undefined {
  const id = readSettings().currentGameId;
  if (typeof id === "string" && id !== "") return id;
  const first = readList<{ id?: unknown }>(K.games)[0];
  return first && typeof first.id === "string" && first.id !== "" ? first.id : undefined;
}

let tdeps: TrackerDeps = defaultTrackerDeps();
let state: ScanSessionState | null = null;
let gameIdOf: () => string | undefined = currentGameEntryId;

export function configureTrackerForTests(over: Partial<TrackerDeps> = {}): void {
  tdeps = { ...defaultTrackerDeps(), ...over };
  state = null;
}

/** The tracker's current state (read from session storage at the first event of a page load). */
export function trackerState(): ScanSessionState {
  if (!state) {
    let text: string | null = null;
    try {
      text = tdeps.session?.getItem(SCAN_STATE_KEY) ?? null;
    } catch {
      text = null;
    }
    state = readScanState(text);
  }
  return state;
}

function saveSession(session: ScanSession): void {
  const { read, own } = lastPlayerRead();
  const pending = pendingNoteKey();
  const stored = tdeps.listMatchLogs().find((r) => r && r.id === session.id);
  const out = recordForSession(session, {
    now: tdeps.now(),
    gameId: gameIdOf(),
    stored,
    vsAt: versusTime(),
    read,
    own,
    pending,
    installationId: stored ? "" : tdeps.installationId(),
  });
  if (!out) return;
  if (out.isNew && pending) setPendingNoteKey(null);
  tdeps.upsertMatchLog(out.record);
  if (out.isNew) tdeps.track("match_log_auto_created", { source: out.record.onlineMode });
}

/** Feeds one event through the tracker. */
export function dispatchScanEvent(event: ScanSessionEvent): void {
  const current = trackerState();
  if (event.type === "vs") noteVersusScreen(event.oppCharId);
  const step = transition(current, event, tdeps.now(), tdeps.newId);
  state = step.state;
  try {
    tdeps.session?.setItem(SCAN_STATE_KEY, JSON.stringify(step.state));
  } catch {
    // the state lives in memory until the next write succeeds
  }
  if (step.save) saveSession(step.save);
}

/** A versus screen with these characters (called by the scan-result handler). */
export function noteVs(oppCharId: string, yourCharId?: string): void {
  if (!isText(oppCharId)) return;
  dispatchScanEvent(isText(yourCharId) ? { type: "vs", oppCharId, yourCharId } : { type: "vs", oppCharId });
}

let running: (() => void) | null = null;

/**
 * Starts the tracker for this window (once; the application frame calls it). `gameId` gives the
 * game entry id in force at each save. Returns the stop function.
 */
export function startMatchSessionTracker(gameId: () => string | undefined = currentGameEntryId): () => void {
  if (running) return running;
  gameIdOf = gameId;
  restorePlayerReadCarry();
  const unlisteners: Promise<Unlisten>[] = [];
  let stopped = false;
  unlisteners.push(
    onRoundMarks((payload) => {
      const ev = roundMarksEvent(payload);
      if (ev) dispatchScanEvent(ev);
    }),
  );
  unlisteners.push(onPlayerNames((names) => handlePlayerNames(names)));
  void getLastPlayerNames().then((names) => {
    if (!stopped) handleLastPlayerNames(names);
  });
  const w = (globalThis as { window?: EventTarget }).window;
  const onSide = () => handleSf6SideChange();
  w?.addEventListener?.(SF6_VS_SIDE_EVENT, onSide);
  running = () => {
    stopped = true;
    running = null;
    w?.removeEventListener?.(SF6_VS_SIDE_EVENT, onSide);
    for (const p of unlisteners) void p.then((un) => un());
  };
  return running;
}
