// TEKKEN 8 online results: the user's registered TEKKEN id, the import runs that fetch the copied
// results in pages of 1,000 and apply them, the ten-minute slots, and the id guess. Everything needs
// the data service and a signed-in account (not an anonymous sign-in); otherwise it does nothing.

import type { SupabaseClient } from "@supabase/supabase-js";
import { listMatchLogs, retargetMergedOpponentLogs, upsertMatchLog, deleteMatchLog } from "../matchlog/matchLogStore";
import { matchResult } from "../matchlog/stats";
import type { MatchLog } from "../matchlog/types";
import { K } from "../store/keys";
import { isAccountPending, nowMs, readSettings, storeReadText, storeWrite } from "../store/localStore";
import { opponents } from "../store/opponents";
import { listCharacters, listGames } from "../store/sheets";
import { applyImportRows, ensureImportCharacters, saveImportedLog, settleNameReads, readsMadeHere } from "./applyImport";
import {
  backfillResults,
  characterNameKey,
  foldImportedLogs,
  importCharacterNames,
  splitAttachedGames,
  tekkenCharacterName,
  type ImportRow,
} from "./reconcile";

export const WAVU_COLUMNS = "battle_at, my_id, my_char, my_power, my_rank, my_rounds, opp_id, opp_name, opp_char, opp_power, opp_rank, opp_rounds, result, created_at";
export const PAGE_ROWS = 1000;
export const GUESS_DAILY_CAP = 6;
export const WAVU_SITE = "https://wank.wavu.wiki/";

export interface ResultsImportEnvironment {
  client: () => Promise<SupabaseClient | null>;
  /** The signed-in user's id, or null without one or for an anonymous sign-in. */
  userId: () => Promise<string | null>;
  now: () => number;
  restorePending: () => boolean;
  localDataOfOther: (uid: string) => boolean;
  track: (name: string, props?: Record<string, unknown>) => void;
}

let env: ResultsImportEnvironment = {
  client: async () => null,
  userId: async () => null,
  now: nowMs,
  restorePending: isAccountPending,
  localDataOfOther: () => false,
  track: () => {},
};

export function configureResultsImport(over: Partial<ResultsImportEnvironment>): void {
  env = { ...env, ...over };
}

// --- TEKKEN ids -----------------------------------------------------------------------------------

/** The id without hyphens and white space when that is exactly 12 ASCII letters or digits. */
export function normalizeTekkenId(text: string): string | null {
  const t = String(text ?? "").normalize("NFKC").replace(/[\s\-‐‑‒–—―−ー]/g, "");
  return /^[A-Za-z0-9]{12}$/.test(t) ? t : null;
}

export function formatTekkenId(id: string): string {
  return /^[A-Za-z0-9]{12}$/.test(id) ? `${id.slice(0, 4)}-${id.slice(4, 8)}-${id.slice(8)}` : id;
}

/** 17 digits (after removing hyphens and spaces) look like a Steam id, not a TEKKEN id. */
export const looksLikeSteamId = (text: string) => /^\d{17}$/.test(String(text ?? "").replace(/[\s-]/g, ""));

interface Registered {
  uid: string;
  id: string | null;
  name?: string;
}

function readJsonKey<T>(key: string): T | null {
  try {
    const text = storeReadText(key);
    const v = text ? JSON.parse(text) : null;
    return v && typeof v === "object" && !Array.isArray(v) ? (v as T) : null;
  } catch {
    return null;
  }
}
const writeJsonKey = (key: string, v: unknown) => storeWrite(key, JSON.stringify(v));

// Views of the registration (the settings section) hear each stored change of it, whichever
// place made it (the section itself, the confirmation dialog, an import run's read).
const registrationListeners = new Set<() => void>();
export function subscribeRegistration(cb: () => void): () => void {
  registrationListeners.add(cb);
  return () => registrationListeners.delete(cb);
}
function storeRegistration(r: Registered): void {
  writeJsonKey(K.wavuRegistered, r);
  for (const cb of [...registrationListeners]) cb();
}

/** The stored id, null (known to have none), or undefined (unknown for this user). */
export function registeredTekkenId(uid: string): string | null | undefined {
  const r = readJsonKey<Registered>(K.wavuRegistered);
  if (!r || r.uid !== uid) return undefined;
  return typeof r.id === "string" ? r.id : null;
}

export const hasRegisteredTekkenId = (uid: string) => typeof registeredTekkenId(uid) === "string";

export function registeredName(uid: string, id: string): string | undefined {
  const r = readJsonKey<Registered>(K.wavuRegistered);
  return r && r.uid === uid && r.id === id && typeof r.name === "string" ? r.name : undefined;
}

async function session(): Promise<{ client: SupabaseClient; uid: string } | null> {
  const client = await env.client();
  if (!client) return null;
  const uid = await env.userId();
  return uid ? { client, uid } : null;
}

export async function fetchRegisteredTekkenId(): Promise<string | null | undefined> {
  const s = await session();
  if (!s) return undefined;
  const { data, error } = await s.client.from("wavu_players").select("tekken_id").eq("user_id", s.uid).maybeSingle();
  if (error) return undefined;
  const id = data && typeof data.tekken_id === "string" ? data.tekken_id : null;
  const keep = id !== null ? registeredName(s.uid, id) : undefined;
  storeRegistration({ uid: s.uid, id, ...(keep !== undefined ? { name: keep } : {}) });
  return id;
}

/**
 * Registers the id (null: clears the registration). true when saved; "taken" when another account
 * holds the id (the service keeps one owner per id); false for any other failure.
 */
export async function registerTekkenId(id: string | null, name?: string): Promise<boolean | "taken"> {
  const s = await session();
  if (!s) return false;
  const norm = id === null ? null : normalizeTekkenId(id);
  if (id !== null && norm === null) return false;
  const { error } =
    norm === null
      ? await s.client.from("wavu_players").delete().eq("user_id", s.uid)
      : await s.client.from("wavu_players").upsert({ user_id: s.uid, tekken_id: norm }, { onConflict: "user_id" });
  if (error) return norm !== null && error.code === "23505" ? "taken" : false;
  const kept = name ?? (norm !== null ? registeredName(s.uid, norm) : undefined);
  storeRegistration({ uid: s.uid, id: norm, ...(kept !== undefined ? { name: kept } : {}) });
  return true;
}

// --- slots ----------------------------------------------------------------------------------------

const SLOT = 600_000;
export const importSlotStart = (now: number) => Math.floor((now - 60_000) / SLOT) * SLOT + 60_000;
export const nextImportSlot = (now: number) => importSlotStart(now) + SLOT;

export function importPendingAt(record: Pick<MatchLog, "createdAt">, now: number): number {
  const expected = Math.ceil((Date.parse(record.createdAt) + 360_000) / SLOT) * SLOT;
  return Math.max(expected, nextImportSlot(now) - 60_000);
}

export function isImportPending(record: MatchLog, registered: boolean, now: number): boolean {
  if (!registered || record.oppTekkenId || record.source !== "auto" || record.onlineMode === "unranked") return false;
  const age = now - Date.parse(record.createdAt);
  return age < 2_400_000;
}

// --- the import run -------------------------------------------------------------------------------

let queue: Promise<unknown> = Promise.resolve();

/** Runs one after another: a call starts when the previous one has finished, however it ended. */
export function runResultsImport(force = false): Promise<number | null> {
  const run = queue.then(
    () => importOnce(force).catch(() => null),
    () => importOnce(force).catch(() => null),
  );
  queue = run;
  return run;
}

function importGameId(): string | null {
  const games = listGames();
  const want = readSettings().currentGameId;
  return (games.find((g) => g.id === want) ?? games[0])?.id ?? null;
}

async function fetchAll(client: SupabaseClient, uid: string, filter: { gt?: string; lte?: string }): Promise<ImportRow[] | null> {
  const rows: ImportRow[] = [];
  for (let offset = 0; ; offset += PAGE_ROWS) {
    let q = client.from("wavu_matches").select(WAVU_COLUMNS).eq("user_id", uid);
    if (filter.gt !== undefined) q = q.gt("created_at", filter.gt);
    if (filter.lte !== undefined) q = q.lte("created_at", filter.lte);
    const { data, error } = await q.order("created_at", { ascending: true }).range(offset, offset + PAGE_ROWS - 1);
    if (error || !Array.isArray(data)) return null;
    rows.push(...(data as ImportRow[]));
    if (data.length < PAGE_ROWS) return rows;
  }
}

function housekeeping(): void {
  for (const r of retargetMergedOpponentLogs(listMatchLogs(), opponents())) upsertMatchLog(r);
  const known = new Set(listCharacters().map((c) => c.id));
  const fold = foldImportedLogs(listMatchLogs(), known);
  if (fold.removes.length > 0) {
    for (const r of fold.saves) saveImportedLog(r, []);
    for (const id of fold.removes) deleteMatchLog(id);
  }
  for (const r of splitAttachedGames(listMatchLogs())) saveImportedLog(r, []);
  for (const r of listMatchLogs()) {
    if (r.oppTekkenId && ((r.oppNameReads?.length ?? 0) > 0 || r.oppReadPick) && readsMadeHere(r)) upsertMatchLog(settleNameReads(r, []));
  }
}

async function importOnce(force: boolean): Promise<number | null> {
  const s = await session();
  if (!s) return null;
  const { client, uid } = s;
  const stillOk = async () => !env.restorePending() && !env.localDataOfOther(uid) && (await env.userId()) === uid;
  if (!(await stillOk())) return null;

  housekeeping();

  let id = registeredTekkenId(uid);
  if (force || id === undefined) {
    const read = await fetchRegisteredTekkenId();
    if (read === undefined) return null;
    id = read;
  }
  if (!id) return 0;

  const cursor = readJsonKey<{ uid: string; at: string }>(K.wavuCursor);
  const at = cursor && cursor.uid === uid && typeof cursor.at === "string" ? cursor.at : undefined;
  const backfilled = readJsonKey<{ uid: string }>(K.wavuResultsBackfill)?.uid === uid;
  if (at !== undefined && !backfilled) {
    const old = await fetchAll(client, uid, { lte: at });
    if (old === null || !(await stillOk())) return null;
    for (const r of backfillResults(listMatchLogs(), old)) upsertMatchLog(r);
    writeJsonKey(K.wavuResultsBackfill, { uid });
  }

  const rows = await fetchAll(client, uid, at !== undefined ? { gt: at } : {});
  if (rows === null) return null;
  if (rows.length === 0) return 0;
  if (!(await stillOk())) return null;
  const gameId = importGameId();
  if (!gameId) return null;
  const charIdOf = ensureImportCharacters(gameId, importCharacterNames(rows), true);
  if (!charIdOf) return null;
  const saved = applyImportRows(rows, gameId, charIdOf, undefined, 2);
  // The service's own text of the time: the next request compares it exactly.
  writeJsonKey(K.wavuCursor, { uid, at: rows[rows.length - 1].created_at });
  return saved;
}

// --- the id guess ---------------------------------------------------------------------------------

export interface GuessMatch {
  i: number;
  at: number;
  my: number;
  opp: number;
  oppName: string;
  result?: number;
}
export interface Candidate {
  id: string;
  name: string;
  matched: number;
  byName: boolean;
  matches: GuessMatch[];
}
export interface IdGuessState {
  uid: string;
  off?: boolean;
  declined?: string[];
  pending?: { id: string; name: string; matches: GuessMatch[] };
  seen?: string[];
  day?: string;
  count?: number;
}

const numberOf = (() => {
  let table: Map<string, number> | null = null;
  return (en: string | undefined): number | undefined => {
    if (!en) return undefined;
    if (!table) {
      table = new Map();
      for (let n = 0; n < 64; n++) {
        const name = tekkenCharacterName(n);
        if (name) table.set(characterNameKey(name), n);
      }
    }
    return table.get(characterNameKey(en));
  };
})();

function guessState(uid: string): IdGuessState {
  const s = readJsonKey<IdGuessState>(K.wavuWhoami);
  return s && s.uid === uid ? s : { uid };
}
const saveGuessState = (s: IdGuessState) => writeJsonKey(K.wavuWhoami, s);

export const isGuessing = (uid: string) => guessState(uid).off !== true;
export function setGuessing(uid: string, on: boolean): void {
  const s = guessState(uid);
  if (on) delete s.off;
  else s.off = true;
  saveGuessState(s);
}
export function declineGuess(uid: string, id: string): void {
  const s = guessState(uid);
  s.declined = [...new Set([...(s.declined ?? []), id])];
  if (s.pending?.id === id) delete s.pending;
  saveGuessState(s);
}
export function clearPendingGuess(uid: string): void {
  const s = guessState(uid);
  delete s.pending;
  saveGuessState(s);
}

interface GuessLog {
  record: MatchLog;
  log: { at: number; my: number; opp: number; res?: number; names?: string[]; oppNames?: string[] };
}

function guessLogs(records: readonly MatchLog[], now: number): GuessLog[] {
  const charEn = (id: string | undefined) => (id ? listCharacters().find((c) => c.id === id)?.nameEn : undefined);
  const out: GuessLog[] = [];
  for (const r of records) {
    if (r.source !== "auto" || r.onlineMode !== "ranked" || !r.yourCharId || r.oppTekkenId) continue;
    const age = now - Date.parse(r.createdAt);
    if (!(age > 600_000 && age < 86_400_000)) continue;
    const my = numberOf(charEn(r.yourCharId));
    const opp = numberOf(charEn(r.oppCharId));
    if (my === undefined || opp === undefined) continue;
    const first = r.games?.[0];
    const log: GuessLog["log"] = { at: Math.floor(Date.parse(r.createdAt) / 1000), my, opp };
    if (first) log.res = first === "win" ? 1 : first === "loss" ? -1 : 0;
    if (r.yourNameReads?.length) log.names = r.yourNameReads.slice(0, 5);
    if (r.oppNameReads?.length) log.oppNames = r.oppNameReads.slice(0, 5);
    out.push({ record: r, log });
  }
  out.sort((a, b) => Date.parse(b.record.createdAt) - Date.parse(a.record.createdAt));
  return out.slice(0, 3);
}

const strongRead = (g: GuessLog) => (g.log.names?.length ?? 0) > 0 || (g.log.oppNames ?? []).some((t) => normalizeTekkenId(t) !== null);

/** The winner among the candidates the user has not declined, or why there is none. */
export function chooseCandidate(candidates: readonly Candidate[], declined: readonly string[]): { winner: Candidate | null; kind: "found" | "ambiguous" | "none"; detail?: string } {
  const open = candidates.filter((c) => !declined.includes(c.id));
  if (open.length === 0) return { winner: null, kind: "none", ...(candidates.length > 0 ? { detail: "declined" } : {}) };
  const named = open.filter((c) => c.byName);
  if (named.length === 1) return { winner: named[0], kind: "found" };
  if (named.length > 1) return { winner: null, kind: "ambiguous" };
  const [first, second] = open;
  if (first.matched < 2 || (second && second.matched === first.matched)) return { winner: null, kind: "ambiguous" };
  return { winner: first, kind: "found" };
}

async function callWhoami(client: SupabaseClient, logs: GuessLog[]): Promise<Candidate[] | null> {
  const { data, error } = await client.functions.invoke("wavu-whoami", { body: { logs: logs.map((g) => g.log) } });
  if (error || !data || !Array.isArray((data as { candidates?: unknown }).candidates)) return null;
  return (data as { candidates: Candidate[] }).candidates.filter((c) => c && typeof c.id === "string" && typeof c.matched === "number");
}

/** The matches with their results from the local records (majority of games, else the service's). */
function withLocalResults(c: Candidate, logs: GuessLog[]): GuessMatch[] {
  return (c.matches ?? []).map((m) => {
    const rec = logs[m.i]?.record;
    const res = matchResult(rec?.games);
    const local = res === "win" ? 1 : res === "loss" ? -1 : res === "draw" ? 0 : undefined;
    return { ...m, ...(local !== undefined ? { result: local } : {}) };
  });
}

export async function guessTekkenId(records: readonly MatchLog[]): Promise<{ uid: string; id: string; name: string; matches: GuessMatch[] } | null> {
  const s = await session();
  if (!s) return null;
  const { client, uid } = s;
  if (registeredTekkenId(uid) !== null || !isGuessing(uid)) return null;
  const state = guessState(uid);
  if (state.pending && !(state.declined ?? []).includes(state.pending.id)) return { uid, ...state.pending };
  const now = env.now();
  const day = new Date(now).toISOString().slice(0, 10);
  const count = state.day === day ? state.count ?? 0 : 0;
  if (count >= GUESS_DAILY_CAP) return null;
  const logs = guessLogs(records, now);
  if (!(logs.length >= 2 || (logs.length === 1 && strongRead(logs[0])))) return null;
  if (state.seen) {
    const fresh = logs.filter((g) => !state.seen!.includes(g.record.id));
    if (fresh.length < 2 && !fresh.some(strongRead)) return null;
  }
  const candidates = await callWhoami(client, logs);
  if (candidates === null) {
    env.track("whoami_error", { source: "auto" });
    return null;
  }
  const next: IdGuessState = { ...guessState(uid), seen: logs.map((g) => g.record.id), day, count: count + 1 };
  const choice = chooseCandidate(candidates, state.declined ?? []);
  env.track(`whoami_${choice.kind}`, { source: "auto", ...(choice.detail ? { detail: choice.detail } : {}) });
  if (choice.winner) next.pending = { id: choice.winner.id, name: choice.winner.name, matches: withLocalResults(choice.winner, logs) };
  saveGuessState(next);
  return next.pending ? { uid, ...next.pending } : null;
}

export async function guessTekkenIdNow(
  records: readonly MatchLog[],
): Promise<{ kind: "found"; id: string; name: string; matches: GuessMatch[] } | { kind: "none" | "few" | "error" }> {
  const s = await session();
  if (!s) return { kind: "error" };
  const logs = guessLogs(records, env.now());
  if (!(logs.length >= 2 || (logs.length === 1 && strongRead(logs[0])))) return { kind: "few" };
  const candidates = await callWhoami(s.client, logs);
  if (candidates === null) {
    env.track("whoami_error", { source: "settings" });
    return { kind: "error" };
  }
  const choice = chooseCandidate(candidates, guessState(s.uid).declined ?? []);
  env.track(`whoami_${choice.kind}`, { source: "settings", ...(choice.detail ? { detail: choice.detail } : {}) });
  return choice.winner ? { kind: "found", id: choice.winner.id, name: choice.winner.name, matches: withLocalResults(choice.winner, logs) } : { kind: "none" };
}

/** The dialog's result word of a match. */
export const matchResultKey = (r: number | undefined): "log.win" | "log.draw" | "log.loss" => (r === 1 ? "log.win" : r === -1 ? "log.loss" : "log.draw");
