// The Street Fighter 6 versus in the match log: the scan reports what it saw (a versus screen with
// the side it decided, the "YOU" marker, the result screen, the sheets it opened) and the match log
// keeps the versus, makes a placeholder record per result screen and counts the result screens.
// The transition is a pure function returning its effects as values; the runtime below applies
// them through the match-log store, the player-read session and the shared side state.

import { makeId } from "../store/localStore";
import { normalForm } from "../store/nameForm";
import { listCharacters } from "../store/sheets";
import { listMatchLogs, upsertMatchLog } from "./matchLogStore";
import { forgetPlaceholderLink, pendingNoteKey, placeholderNoteKey, rememberPlaceholderLink, setPendingNoteKey } from "./playerReadSession";
import { battleLogLinkOn, bumpSf6ResultSeen, recordSf6MyChar, setSf6VsTime, setSf6YouLeft } from "./sf6Side";
import type { MatchLog } from "./types";

/** The "YOU" marker counts this long after its versus screen. */
export const YOU_WINDOW_MS = 300_000;
/** A rematch's result screen this soon after the last placeholder of the same pair reuses it. */
export const PLACEHOLDER_REUSE_MS = 480_000;

export interface Sf6Versus {
  at: number;
  gameId: string | undefined;
  leftEn: string | null;
  rightEn: string | null;
  youLeft: boolean;
  decided: boolean;
  logId: string | null;
  resulted: boolean;
}

export interface Sf6Placeholder {
  logId: string;
  yourCharId: string;
  oppCharId: string;
  at: number;
}

export interface Sf6VersusState {
  versus: Sf6Versus | null;
  lastPlaceholder: Sf6Placeholder | null;
}

/** What the scan saw. */
export type Sf6Sighting =
  /**
   * A versus screen with both names read, in the game entry `gameId`; `decided` when the side is
   * certain (one character on both sides).
   */
  | { type: "versus"; leftEn: string; rightEn: string; youLeft: boolean; decided: boolean; gameId: string | undefined }
  /** The "YOU" marker on the left or the right side. */
  | { type: "you"; left: boolean }
  /** Sheets were opened for these characters. */
  | { type: "sheets"; yourCharId: string; oppCharId: string }
  /** A result screen. */
  | { type: "result" };

export type Sf6Effect =
  | { type: "versusTime"; at: number }
  | { type: "forgetLink" }
  | { type: "side"; youLeft: boolean }
  | { type: "ownCharacter"; en: string; at: number }
  | { type: "save"; record: MatchLog }
  | { type: "linkRead"; logId: string; key: string; vsAt: number }
  | { type: "clearPending" }
  | { type: "resultSeen"; logId: string };

/** What the match log answers the scan. */
export interface Sf6Answer {
  /** The "YOU" marker was taken (within its window of a versus screen). */
  took: boolean;
  /** The sheets to open again: the marker put the user on the other side. */
  reopen: { yourEn: string | null; oppEn: string } | null;
}

/** What the transition reads of the world at the moment of the event. */
export interface Sf6Context {
  now: number;
  linkOn: boolean;
  characterIdOf(nameEn: string): string | null;
  record(id: string): MatchLog | undefined;
  noteKey(vsAt: number): { key: string; by: "pending" | "read" } | null;
  pending: boolean;
  newId(): string;
}

const NO_ANSWER: Sf6Answer = { took: false, reopen: null };

/** One sighting: the new state, its effects in order, and the answer to the scan. */
export function sf6Transition(
  state: Sf6VersusState,
  sighting: Sf6Sighting,
  ctx: Sf6Context,
): { state: Sf6VersusState; effects: Sf6Effect[]; answer: Sf6Answer } {
  const v = state.versus;
  switch (sighting.type) {
    case "versus": {
      const versus: Sf6Versus = {
        at: ctx.now,
        gameId: sighting.gameId,
        leftEn: sighting.leftEn,
        rightEn: sighting.rightEn,
        youLeft: sighting.youLeft,
        decided: sighting.decided,
        logId: null,
        resulted: false,
      };
      return {
        state: { ...state, versus },
        effects: [{ type: "versusTime", at: versus.at }, { type: "forgetLink" }, { type: "side", youLeft: versus.youLeft }],
        answer: NO_ANSWER,
      };
    }
    case "you": {
      if (!v || ctx.now - v.at > YOU_WINDOW_MS) return { state, effects: [], answer: NO_ANSWER };
      const left = sighting.left;
      const changed = left !== v.youLeft;
      const versus = { ...v, youLeft: left, decided: true };
      const yourEn = left ? v.leftEn : v.rightEn;
      const oppEn = left ? v.rightEn : v.leftEn;
      const effects: Sf6Effect[] = [{ type: "side", youLeft: left }];
      if (yourEn) effects.push({ type: "ownCharacter", en: yourEn, at: ctx.now });
      return { state: { ...state, versus }, effects, answer: { took: true, reopen: changed && oppEn ? { yourEn, oppEn } : null } };
    }
    case "sheets": {
      if (!v?.logId) return { state, effects: [], answer: NO_ANSWER };
      const rec = ctx.record(v.logId);
      if (!rec || rec.wavuAt?.length || (rec.yourCharId === sighting.yourCharId && rec.oppCharId === sighting.oppCharId)) {
        return { state, effects: [], answer: NO_ANSWER };
      }
      return { state, effects: [{ type: "save", record: { ...rec, yourCharId: sighting.yourCharId, oppCharId: sighting.oppCharId } }], answer: NO_ANSWER };
    }
    case "result":
      return { ...resultStep(state, ctx), answer: NO_ANSWER };
  }
}

function resultStep(state: Sf6VersusState, ctx: Sf6Context): { state: Sf6VersusState; effects: Sf6Effect[] } {
  const v = state.versus;
  if (!v) return { state, effects: [] };
  if (v.resulted) return { state, effects: v.logId ? [{ type: "resultSeen", logId: v.logId }] : [] };
  const resulted: Sf6VersusState = { ...state, versus: { ...v, resulted: true } };
  if (!v.decided || !ctx.linkOn) return { state: resulted, effects: [] };
  const yourEn = v.youLeft ? v.leftEn : v.rightEn;
  const oppEn = v.youLeft ? v.rightEn : v.leftEn;
  const yourId = yourEn ? ctx.characterIdOf(yourEn) : null;
  const oppId = oppEn ? ctx.characterIdOf(oppEn) : null;
  const gameId = v.gameId;
  if (!gameId || !yourId || !oppId) return { state: resulted, effects: [] };
  const now = ctx.now;
  const lp = state.lastPlaceholder;
  if (lp && lp.yourCharId === yourId && lp.oppCharId === oppId && now - lp.at <= PLACEHOLDER_REUSE_MS && ctx.record(lp.logId)) {
    return {
      state: { versus: { ...v, resulted: true, logId: lp.logId }, lastPlaceholder: { ...lp, at: now } },
      effects: [{ type: "resultSeen", logId: lp.logId }],
    };
  }
  const id = ctx.newId();
  const effects: Sf6Effect[] = [];
  const note = ctx.noteKey(v.at);
  if (note?.by === "read") effects.push({ type: "linkRead", logId: id, key: note.key, vsAt: v.at });
  if (ctx.pending) effects.push({ type: "clearPending" });
  const record: MatchLog = {
    id,
    gameId,
    yourCharId: yourId,
    oppCharId: oppId,
    source: "auto",
    createdAt: new Date(v.at).toISOString(),
    games: [],
    gamesFromImport: true,
    pSide: "1P",
  };
  if (note) record.oppNoteKey = note.key;
  effects.push({ type: "save", record }, { type: "resultSeen", logId: id });
  return {
    state: { versus: { ...v, resulted: true, logId: id }, lastPlaceholder: { logId: id, yourCharId: yourId, oppCharId: oppId, at: now } },
    effects,
  };
}

// --- runtime -----------------------------------------------------------------------------------

export interface Sf6VersusDeps {
  now(): number;
  battleLogLinkOn(): boolean;
  characterIdOf(nameEn: string): string | null;
  listMatchLogs(): readonly MatchLog[];
  upsertMatchLog(record: MatchLog): void;
  newLogId(): string;
}

function storedCharacterId(nameEn: string): string | null {
  const key = normalForm(nameEn);
  return listCharacters().find((c) => normalForm(c.nameEn ?? "") === key)?.id ?? null;
}

const defaults: Sf6VersusDeps = {
  now: () => Date.now(),
  battleLogLinkOn,
  characterIdOf: storedCharacterId,
  listMatchLogs,
  upsertMatchLog,
  newLogId: () => makeId("mlog"),
};

let deps: Sf6VersusDeps = defaults;
let state: Sf6VersusState = { versus: null, lastPlaceholder: null };

/** Replaces the services (tests) and forgets the versus, as a page load would. */
export function configureSf6VersusForTests(over: Partial<Sf6VersusDeps> = {}): void {
  deps = { ...defaults, ...over };
  state = { versus: null, lastPlaceholder: null };
}

/** The versus and the last placeholder of this page load. */
export function sf6VersusStateForTests(): Sf6VersusState {
  return state;
}

function apply(effect: Sf6Effect): void {
  switch (effect.type) {
    case "versusTime":
      return setSf6VsTime(effect.at);
    case "forgetLink":
      return forgetPlaceholderLink();
    case "side":
      return setSf6YouLeft(effect.youLeft);
    case "ownCharacter":
      return void recordSf6MyChar({ en: effect.en, at: new Date(effect.at).toISOString(), by: "you" });
    case "save":
      return deps.upsertMatchLog(effect.record);
    case "linkRead":
      return rememberPlaceholderLink(effect.logId, effect.key, effect.vsAt);
    case "clearPending":
      return setPendingNoteKey(null);
    case "resultSeen":
      return bumpSf6ResultSeen(effect.logId);
  }
}

/** Feeds one sighting of the scan through the match log and answers it. */
export function reportSf6(sighting: Sf6Sighting): Sf6Answer {
  const step = sf6Transition(state, sighting, {
    now: deps.now(),
    linkOn: sighting.type === "result" && deps.battleLogLinkOn(),
    characterIdOf: deps.characterIdOf,
    record: (id) => deps.listMatchLogs().find((r) => r.id === id),
    noteKey: placeholderNoteKey,
    pending: sighting.type === "result" && pendingNoteKey() !== null,
    newId: deps.newLogId,
  });
  state = step.state;
  for (const e of step.effects) apply(e);
  return step.answer;
}
