// Applying imported rows to the match log: the reconciliation's records are saved with what they
// carry for the opponent (note keys, Steam reads, note drafts) moved into the opponent record of the
// online id, and the player-name reads of the record settled against the true name (a diagnostic
// report for reads made on this installation, only while reports are allowed).

import { localGet, localSet, parseJson } from "../store/storageKeys";
import { currentGameId } from "../game/gameBuild";
import {
  listMatchLogTombstones,
  listMatchLogs,
  matchLogNoteDraft,
  retargetMergedOpponentLogs,
  upsertMatchLog,
  upsertMatchLogs,
} from "../matchlog/matchLogStore";
import { isLocalNoteKey } from "../matchlog/playerRead";
import { playerReadsEnabled } from "../matchlog/playerReadSession";
import { isIdLike, nameSimilarity, tekkenIdOf } from "../matchlog/similarity";
import type { MatchLog } from "../matchlog/types";
import { makeId } from "../store/localStore";
import { appendOpponentMemo, mergeOpponent, opponents, recordOpponentNames, recordSteamIdRead, type MemoLine } from "../store/opponents";
import { listCharacters, writeCharacters, type Character } from "../store/sheets";
import { getInstallId } from "../telemetry/installId";
import { metaLines, reportsAllowed, sendReport } from "../telemetry/feedbackEndpoint";
import { reconcileImport, characterNameKey, type ImportRow, type ImportedName } from "./reconcile";

export const NAME_REPORT_CAP = 100;
const MISS_COUNT = "toravel.nameMissCount";
const MISS_SENT = "toravel.nameMissSent";
const WRONG_SENT = "toravel.nameWrongSent";

export interface ApplyEnvironment {
  installationId: () => string;
  /** Reads of older records without `nameReadBy` count as this installation's only where reads run. */
  readsHere: () => boolean;
  reportsAllowed: () => boolean;
  sendReport: (message: string, meta: string) => Promise<boolean>;
  japaneseName: (nameEn: string) => string;
  cloudSettled: (asUser: boolean) => boolean;
  charEnOf: (charId: string) => string | undefined;
}

let env: ApplyEnvironment = {
  installationId: getInstallId,
  readsHere: () => currentGameId() === "tekken8" && playerReadsEnabled(),
  reportsAllowed,
  sendReport,
  japaneseName: (n) => n,
  cloudSettled: () => true,
  charEnOf: (id) => listCharacters().find((c) => c.id === id)?.nameEn,
};

export function configureImportApply(over: Partial<ApplyEnvironment>): void {
  env = { ...env, ...over };
}

/**
 * A function from English name to the game's local character id; characters the game lacks are
 * added. Null while the cloud copy is not reconciled with the local data, or when the game's
 * characters carry no English names although records of the game exist (old data that cannot match).
 */
export function ensureImportCharacters(gameId: string, names: readonly string[], force: boolean): ((en: string) => string | undefined) | null {
  if (!env.cloudSettled(force)) return null;
  const all = listCharacters();
  const mine = all.filter((c) => c.gameId === gameId);
  if (mine.length > 0 && mine.every((c) => !c.nameEn) && listMatchLogs().some((r) => r.gameId === gameId)) return null;
  const byKey = new Map<string, string>();
  for (const c of mine) if (c.nameEn) byKey.set(characterNameKey(c.nameEn), c.id);
  const added: Character[] = [];
  for (const n of names) {
    const key = characterNameKey(n);
    if (!key || byKey.has(key)) continue;
    const c: Character = { id: makeId("char"), gameId, name: env.japaneseName(n), nameEn: n };
    added.push(c);
    byKey.set(key, c.id);
  }
  if (added.length > 0) writeCharacters([...all, ...added]);
  return (en) => byKey.get(characterNameKey(en));
}

export function applyImportRows(
  rows: readonly ImportRow[],
  gameId: string,
  charIdOf: (en: string) => string | null | undefined,
  charEn: ((n: number) => string | null | undefined) | undefined,
  setFirstTo: number,
): number {
  const out = reconcileImport({
    logs: listMatchLogs(),
    rows,
    gameId,
    charIdOf,
    charEn,
    setFirstTo,
    deletedIds: new Set(listMatchLogTombstones().map((t) => t.id)),
  });
  recordOpponentNames(out.names.map((n) => ({ ...n, source: "wavu" })));
  upsertMatchLogs(out.saves.map((r) => prepareImportedLog(r, out.names)));
  upsertMatchLogs(retargetMergedOpponentLogs(listMatchLogs(), opponents()));
  return out.saves.length;
}

const hasReads = (r: MatchLog) => (r.oppNameReads?.length ?? 0) > 0 || !!r.oppReadPick;

export function readsMadeHere(r: MatchLog): boolean {
  if (r.nameReadBy) return r.nameReadBy === env.installationId();
  return env.readsHere();
}

export function saveImportedLog(record: MatchLog, names: readonly ImportedName[]): void {
  upsertMatchLog(prepareImportedLog(record, names));
}

/** What saveImportedLog stores, with its writes to the opponent records done. */
export function prepareImportedLog(record: MatchLog, names: readonly ImportedName[]): MatchLog {
  let r: MatchLog = { ...record };
  let shownFromKey: string | undefined;
  if (r.oppTekkenId && r.oppNoteKey) {
    if (isLocalNoteKey(r.oppNoteKey)) {
      if (r.oppNoteKey.startsWith("name:")) shownFromKey = r.oppNoteKey.slice(5);
      mergeOpponent(r.oppNoteKey, r.oppTekkenId);
    }
    delete r.oppNoteKey;
  }
  if (r.oppTekkenId && hasReads(r)) {
    if (!readsMadeHere(r)) {
      if (shownFromKey && !r.oppReadShown) r.oppReadShown = shownFromKey;
      if (r.oppReadPick && r.oppReadPick.tekkenId !== r.oppTekkenId && r.oppName === r.oppReadPick.name) delete r.oppName;
    } else r = settleNameReads(r, names, shownFromKey);
  }
  if (r.oppTekkenId && r.oppSteamRead) {
    recordSteamIdRead(r.oppTekkenId, r.oppSteamRead);
    delete r.oppSteamRead;
  }
  if (r.oppTekkenId) {
    const draft = matchLogNoteDraft(r);
    if (draft.common.length > 0 || draft.char.length > 0) {
      appendOpponentMemo(r.oppTekkenId, { common: draft.common as MemoLine[], char: draft.char as MemoLine[] }, env.charEnOf(r.oppCharId));
      delete r.oppNoteDraft;
      delete r.oppMemoDraft;
    }
  }
  return r;
}

/** The true name of the record's opponent: this run's imported name at one of its battle times, else a stored one. */
function trueNameOf(r: MatchLog, names: readonly ImportedName[]): string | undefined {
  const times = new Set((r.wavuAt ?? []).map((t) => Date.parse(t)));
  const fromRun = names.find((n) => n.oppId === r.oppTekkenId && times.has(Date.parse(n.seen)) && n.name);
  if (fromRun) return fromRun.name;
  const rec = opponents()[r.oppTekkenId!];
  return rec?.names?.find((n) => n.source === "wavu" && times.has(Date.parse(n.seen)) && n.name)?.name;
}

/**
 * Compares the record's name reads with the true name (reporting misses and wrong picks) and drops
 * the reads, votes, pick and shown name. `shown` is the name of a `name:` key just merged away.
 */
export function settleNameReads(record: MatchLog, names: readonly ImportedName[], shownFromKey?: string): MatchLog {
  const r: MatchLog = { ...record };
  const shown = shownFromKey ?? r.oppReadShown;
  if (r.oppNameReads && r.oppNameReads.length > 0) {
    const trueName = trueNameOf(r, names);
    if (trueName) sendNameReports(r, trueName, shown ?? null);
    delete r.oppNameReads;
  }
  delete r.oppNameVotes;
  if (r.oppReadPick) {
    if (r.oppReadPick.tekkenId !== r.oppTekkenId && r.oppName === r.oppReadPick.name) delete r.oppName;
    delete r.oppReadPick;
  }
  delete r.oppReadShown;
  return r;
}

function sentList(key: string): string[] {
  const v = parseJson(localGet(key));
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}

function reportCount(): number {
  const n = Number.parseInt(localGet(MISS_COUNT) ?? "", 10);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

const idLike = (t: string) => isIdLike(t) || /\d{12,}/.test(t);

function report(kind: "name-miss" | "name-wrongperson", recordId: string, title: string, body: Record<string, unknown>): void {
  if (!env.reportsAllowed()) return;
  const listKey = kind === "name-miss" ? MISS_SENT : WRONG_SENT;
  const sent = sentList(listKey);
  if (sent.includes(recordId) || reportCount() >= NAME_REPORT_CAP) return;
  const n = reportCount() + 1;
  // Counted before sending so that one record is reported once even when two runs overlap.
  localSet(MISS_COUNT, String(n));
  localSet(listKey, JSON.stringify([...sent, recordId].slice(-200)));
  void env.sendReport(`${title}\n${JSON.stringify(body)}`, metaLines({ type: kind, n })).catch(() => {});
}

function sendNameReports(r: MatchLog, trueName: string, shown: string | null): void {
  const reads = r.oppNameReads ?? [];
  const votes = (r.oppNameVotes ?? []).filter((v) => !idLike(v.t));
  const best = reads.reduce((m, t) => Math.max(m, nameSimilarity(t, trueName)), 0);
  const char = env.charEnOf(r.oppCharId) ?? null;
  const onScreenId = reads.some((t) => idLike(t) || tekkenIdOf(t) !== null);
  if (!onScreenId && (best < 1 || (shown !== null && nameSimilarity(shown, trueName) < 1))) {
    report("name-miss", r.id, "プレイヤー名の読み違いのデータ（自動送信）", {
      src: "name-miss",
      trueName,
      reads,
      ...(votes.length > 0 ? { votes } : {}),
      shown,
      best: Math.round(best * 1000) / 1000,
      char,
      at: r.createdAt,
    });
  }
  const pick = r.oppReadPick;
  if (pick && pick.tekkenId !== r.oppTekkenId) {
    report("name-wrongperson", r.id, "プレイヤー名で別の人に結び付けたデータ（自動送信）", {
      src: "name-wrongperson",
      trueName,
      reads: reads.filter((t) => !idLike(t) && tekkenIdOf(t) === null),
      votes,
      ...(r.oppSteamRead ? { bySteam: true } : {}),
      pickScore: pick.score,
      best: reads.length > 0 ? Math.round(best * 1000) / 1000 : null,
      char,
      at: r.createdAt,
    });
  }
}

/** Settles the reads of every stored record that has an online id and reads made here; answers how many. */
export function settleStoredNameReads(): number {
  let n = 0;
  for (const r of listMatchLogs()) {
    if (!r.oppTekkenId || !hasReads(r) || !readsMadeHere(r)) continue;
    upsertMatchLog(settleNameReads(r, []));
    n++;
  }
  return n;
}

// --- Street Fighter 6 placeholders ---------------------------------------------------------------

/** Placeholders this young may still get their battle: the match window plus twenty minutes. */
export const PLACEHOLDER_GRACE_MS = 1_800_000;

const blank = (t: unknown) => typeof t !== "string" || t.trim() === "";

/**
 * Ids of the game's placeholder records (made when a match started, waiting for its battle log) that
 * the battle log shows never became a match: empty and untouched, old enough, and created after the
 * page's oldest battle. Records with anything the user wrote stay.
 */
export function placeholdersToDelete(
  records: readonly MatchLog[],
  gameId: string,
  earliestMs: number,
  now: number,
  noteLinesOf: (key: string) => number,
): string[] {
  const out: string[] = [];
  for (const r of records) {
    if (r.gameId !== gameId || r.source !== "auto" || !r.gamesFromImport) continue;
    if ((r.games?.length ?? 0) > 0 || (r.wavuAt?.length ?? 0) > 0 || r.oppTekkenId) continue;
    if (!blank(r.memo) || (r.tags?.length ?? 0) > 0 || !blank(r.oppName) || !blank(r.oppMemoDraft)) continue;
    const draft = r.oppNoteDraft;
    if (draft && [...(draft.common ?? []), ...(draft.char ?? [])].some((l) => !blank(l?.text))) continue;
    if (r.oppNoteKey && isLocalNoteKey(r.oppNoteKey) && noteLinesOf(r.oppNoteKey) > 0) continue;
    const created = Date.parse(r.createdAt);
    if (!Number.isFinite(created) || now - created < PLACEHOLDER_GRACE_MS || created < earliestMs) continue;
    out.push(r.id);
  }
  return out;
}
