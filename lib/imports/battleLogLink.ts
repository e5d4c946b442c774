// The Street Fighter 6 battle-log link, page side: the link settings, the native link's events, the
// import of each battle log through the reconciliation, and the ten-minute fetch while the game is
// played. The pure rules are in battleLog.ts; this module keeps the settings and the timer.

import { bbcFetch, bbcLogin, getScanStatus, onBbcEvents, onOcrResult, onScanStatus, type Unlisten } from "../bridge/backendBridge";
import { BBC_STATUS_EVENT } from "../bridge/windowEvents";
import { deleteMatchLog, listMatchLogs } from "../matchlog/matchLogStore";
import { nowMs, patchSettings, readSettings } from "../store/localStore";
import { memoOf, opponents } from "../store/opponents";
import { listGames } from "../store/sheets";
import { battleLogCharacterNames, nextBattleLogFetchAt, readBattleLog } from "./battleLog";
import { applyImportRows, ensureImportCharacters, placeholdersToDelete, settleStoredNameReads } from "./applyImport";


export type BbcStatus = { kind: "sid" } | { kind: "error" } | { kind: "ok"; n: number };

export interface BattleLogLinkEnvironment {
  now: () => number;
  emit: (detail: BbcStatus) => void;
  toastImported: (n: number) => void;
  /** The user's character of the newest battle, for the scan-result handler. */
  onOwnCharacter: (rec: { en: string; at: string; by: "bbc" }) => void;
  installationId: () => string;
  fetch: (sid: string) => Promise<void>;
  login: () => Promise<void>;
}

let env: BattleLogLinkEnvironment = {
  now: nowMs,
  emit: (detail) => {
    if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(BBC_STATUS_EVENT, { detail }));
  },
  toastImported: () => {},
  onOwnCharacter: () => {},
  installationId: () => "",
  fetch: bbcFetch,
  login: bbcLogin,
};

export function configureBattleLogLink(over: Partial<BattleLogLinkEnvironment>): void {
  env = { ...env, ...over };
}

const isText = (v: unknown): v is string => typeof v === "string" && v !== "";

export function linkSid(): string | null {
  const s = readSettings();
  return s.sf6BbcEnabled === true && isText(s.sf6BbcSid) ? s.sf6BbcSid : null;
}

export const isLinkOn = (): boolean => linkSid() !== null;

export function battleLogErrorAt(): string | undefined {
  const at = readSettings().sf6BbcErrorAt;
  return isLinkOn() && isText(at) ? at : undefined;
}

export function markBattleLogError(): void {
  if (isLinkOn()) patchSettings({ sf6BbcErrorAt: new Date(env.now()).toISOString() });
}

let signInRequested = false;

export async function startBbcSignIn(): Promise<void> {
  signInRequested = true;
  await env.login();
}

/**
 * Asks the native link for the battle log; answers whether the fetch started. A refused start
 * raises no link event, so a caller that waits for one (the settings' "import now") ends its wait
 * on false; the timer and the sign-in just try again at the next occasion.
 */
export async function fetchBattleLogNow(): Promise<boolean> {
  const sid = linkSid();
  if (!sid) return false;
  return env.fetch(sid).then(
    () => true,
    () => false,
  );
}

/** Stops the link: the settings are cleared; the caller signs the web view out. */
export function clearLinkSettings(): void {
  patchSettings({ sf6BbcEnabled: undefined, sf6BbcSid: undefined, sf6BbcErrorAt: undefined });
}

/** The game entry the import writes into: the settings' game when it exists, else the first. */
function importGameId(): string | null {
  const games = listGames();
  const want = readSettings().currentGameId;
  return (games.find((g) => g.id === want) ?? games[0])?.id ?? null;
}

/** Imports one battle-log document; answers the number of saved records, 0, or null on a failure. */
export function importBattleLog(text: string): number | null {
  const sid = readSettings().sf6BbcSid;
  if (!isText(sid)) return null;
  const read = readBattleLog(text, sid);
  if (!read.ok) {
    markBattleLogError();
    return null;
  }
  const now = env.now();
  patchSettings({ sf6BbcLastAt: new Date(now).toISOString(), sf6BbcErrorAt: undefined });
  settleStoredNameReads();
  if (read.rows.length === 0) return 0;

  let newest = read.rows[0];
  for (const r of read.rows) if (Date.parse(r.battle_at) > Date.parse(newest.battle_at)) newest = r;
  const en = read.charNames.get(newest.my_char);
  if (en) env.onOwnCharacter({ en, at: newest.battle_at, by: "bbc" });

  const gameId = importGameId();
  if (!gameId) return null;
  const charIdOf = ensureImportCharacters(gameId, battleLogCharacterNames(read), false);
  if (!charIdOf) return null;
  const saved = applyImportRows(read.rows, gameId, charIdOf, (n) => read.charNames.get(n), 2);

  if (read.earliestMs !== null) {
    const opps = opponents();
    const linesOf = (key: string) => {
      const m = memoOf(opps[key]);
      return m.common.length + Object.values(m.byChar).reduce((s, l) => s + l.length, 0);
    };
    for (const id of placeholdersToDelete(listMatchLogs(), gameId, read.earliestMs, now, linesOf)) deleteMatchLog(id);
  }
  return saved;
}

/** One event of the native link. */
export function handleLinkEvent(kind: "sid" | "error" | "battlelog", payload: unknown): void {
  if (kind === "sid") {
    if (typeof payload !== "string" || !/^\d+$/.test(payload)) return;
    const before = readSettings().sf6BbcSid;
    patchSettings({ sf6BbcSid: payload, sf6BbcEnabled: true });
    env.emit({ kind: "sid" });
    const requested = signInRequested;
    signInRequested = false;
    if (payload !== before || requested) void fetchBattleLogNow();
    return;
  }
  if (kind === "error") {
    markBattleLogError();
    env.emit({ kind: "error" });
    return;
  }
  const n = typeof payload === "string" ? importBattleLog(payload) : (markBattleLogError(), null);
  if (n === null) env.emit({ kind: "error" });
  else {
    env.emit({ kind: "ok", n });
    if (n > 0) env.toastImported(n);
  }
}

// --- the ten-minute fetch ------------------------------------------------------------------------

/**
 * Starts the link for the page's lifetime: the events, and a timer at each ten-minute slot of this
 * installation that fetches when the game window is there or was scanned since the last slot.
 */
export function startBattleLogLink(): () => void {
  let present = false;
  let seen = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  const unlisten: Unlisten[] = [];
  const hold = (p: Promise<Unlisten>) =>
    void p.then((u) => (stopped ? u() : unlisten.push(u))).catch(() => {});

  hold(onBbcEvents(handleLinkEvent));
  hold(
    onScanStatus((p) => {
      present = p === true;
      if (present) seen = true;
    }),
  );
  hold(onOcrResult(() => void (seen = true)));
  void getScanStatus()
    .then((on) => {
      if (on) present = seen = true;
    })
    .catch(() => {});

  const arm = () => {
    if (stopped) return;
    const id = env.installationId() || "toravel";
    const now = env.now();
    timer = setTimeout(() => {
      if (seen || present) void fetchBattleLogNow();
      seen = present;
      arm();
    }, nextBattleLogFetchAt(id, now) - now);
  };
  arm();
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
    for (const u of unlisten.splice(0)) u();
  };
}
