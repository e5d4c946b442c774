// Cloud backup and sync: the signed-in user's whole document lives in one row, saved a few seconds after
// each change, compared with the cloud copy on focus, merged record by record when it changed elsewhere,
// and parked per account on this device when another account signs in, so two accounts never mix.
import type { User } from "@supabase/supabase-js";
import { clearTransfer, readOwner, readTransfer, setExplicitLogout, writeOwner } from "../account/accountBook";
import { currentUser, isAnonymousUser, onAuthChange } from "../account/authClient";
import { serviceConfigured } from "../account/dataClient";
import { localGet, localRemove, localSet, parseJson, sessionGet, sessionSet } from "../store/storageKeys";
import { isDesktopShell, stashWrite } from "../bridge/backendBridge";
import { saveReloadScroll } from "../frame/routeEffects";
import { RESTORED_NOTICE_FLAG } from "../store/snapshot";
import { ACCOUNT_STASH_PREFIX, K } from "../store/keys";
import {
  clearAccountData,
  flushPendingEdits,
  holdEviction,
  isPlainObject,
  mergeRecentOpponents,
  nowMs,
  readSettings,
  recentOpponentsSignature,
  recomputeStoragePressure,
  storeWrite,
  subscribeStore,
  type JsonObject,
} from "../store/localStore";
import { mergePlaySessions, readPlaySessions, type PlaySession } from "../store/records";
import { exportSnapshot, mergeSnapshot, summarizeSnapshot, type BackupSnapshot, type Direction, type SnapshotSummary } from "../store/snapshot";
import { exitPush, fetchBackup, fetchCloudUpdatedAt, restoreBackup, saveBackup, sameTime, type RowInfo } from "./backupRows";
import { canonicalSignature, hasEventMarks, hasUserContent, SIG_VERSION, syncSignature } from "./signature";
import { SYSTEM_ERRORS } from "../texts/systemErrors";

export const EXIT_PUSH_KEY = "toravel.cloudsync.exitPush.v1";
export const RELOADED_AT_KEY = "toravel.cloudsync.reloadedAt";
export const SWITCHED_NOTICE_KEY = "toravel.accountSwitchedNotice";

export const SAVE_DELAY_MS = 3_000;
export const RETRY_DELAY_MS = 30_000;
export const FOCUS_INTERVAL_MS = 60_000;
export const RELOAD_GUARD_MS = 15_000;

export const MSG = SYSTEM_ERRORS;

export type SyncState =
  | { kind: "off" }
  | { kind: "checking" }
  | { kind: "choose"; cloud: RowInfo; local: SnapshotSummary }
  | { kind: "postponed"; cloud: RowInfo; local: SnapshotSummary }
  | { kind: "ready" }
  | { kind: "saving" }
  | { kind: "saved"; at: string }
  | { kind: "pending" }
  | { kind: "error"; message: string };

export interface SyncMarker {
  userId: string;
  sig: string;
  cloudAt: string;
  sigVer: number;
  recent?: string;
}

interface ExitMarker {
  userId: string;
  at: string;
  sig: string;
  sigVer: number;
  recent?: string;
}

/** What the page around the sync provides; tests replace it. */
export interface SyncEnvironment {
  reload(): void;
  visible(): boolean;
  /** The window the page listeners go on. */
  target: EventTarget | null;
  stash(text: string): Promise<boolean>;
  saveScroll(): void;
}

function defaultEnvironment(): SyncEnvironment {
  return {
    reload: () => location.reload(),
    visible: () => typeof document === "undefined" || document.visibilityState !== "hidden",
    target: typeof window === "undefined" ? null : window,
    stash: (text) => (isDesktopShell() ? stashWrite(text) : Promise.resolve(false)),
    saveScroll: () => saveReloadScroll(),
  };
}

let env: SyncEnvironment = defaultEnvironment();

// ---------------------------------------------------------------- module state

let state: SyncState = { kind: "off" };
const listeners = new Set<(s: SyncState) => void>();
let initialised = false;
let account: { kind: "none" | "user" | "anon"; id: string | null } = { kind: "none", id: null };
let running = false;
let handledId: string | null = null;
let generation = 0;
let lastSig: string | null = null;
let lastRecent: string | null = null;
let cloudEmpty = false;
let unsubscribeStore: (() => void) | null = null;
let saveTimer: ReturnType<typeof setTimeout> | null = null;
let retryTimer: ReturnType<typeof setTimeout> | null = null;
let signInRetryTimer: ReturnType<typeof setTimeout> | null = null;
let lastFocusCheck = -Infinity;
let focusChecking = false;
let switching = false;
let removePageListeners: (() => void) | null = null;
let saveInFlight = false;
let saveAgain = false;

/** A fresh page with the given surroundings. */
export function configureCloudSyncForTests(over: Partial<SyncEnvironment> | null): void {
  stop();
  removePageListeners?.();
  removePageListeners = null;
  env = { ...defaultEnvironment(), ...(over ?? {}) };
  state = { kind: "off" };
  listeners.clear();
  initialised = false;
  account = { kind: "none", id: null };
  handledId = null;
  generation++;
  lastSig = null;
  lastRecent = null;
  cloudEmpty = false;
  lastFocusCheck = -Infinity;
  focusChecking = false;
  switching = false;
  saveInFlight = false;
  saveAgain = false;
  if (signInRetryTimer) clearTimeout(signInRetryTimer);
  signInRetryTimer = null;
}

function setState(next: SyncState): void {
  state = next;
  for (const l of [...listeners]) {
    try {
      l(next);
    } catch {
      // one view's failure does not stop the others
    }
  }
}

export const getSyncState = (): SyncState => state;
export const syncInitialised = (): boolean => initialised;

export function subscribeSyncState(listener: (s: SyncState) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// ---------------------------------------------------------------- markers

function validMarker(v: unknown): v is SyncMarker {
  return isPlainObject(v) && typeof v.userId === "string" && typeof v.sig === "string" && typeof v.cloudAt === "string";
}

export function readMarker(): SyncMarker | null {
  const v = parseJson(localGet(K.cloudSync));
  return validMarker(v) ? v : null;
}

function readExitMarker(): ExitMarker | null {
  const v = parseJson(localGet(EXIT_PUSH_KEY));
  return isPlainObject(v) && typeof v.userId === "string" && typeof v.at === "string" && typeof v.sig === "string"
    ? (v as unknown as ExitMarker)
    : null;
}

function writeMarker(m: SyncMarker): void {
  localSet(K.cloudSync, JSON.stringify(m));
  localRemove(EXIT_PUSH_KEY);
}

const recentOf = (doc: unknown): string =>
  recentOpponentsSignature(isPlainObject(doc) && isPlainObject(doc.settings) ? (doc.settings as JsonObject) : {});

// ---------------------------------------------------------------- parked account data

export interface ParkedData {
  backup: BackupSnapshot;
  playSessions: PlaySession[];
}

export function readAccountStash(uid: string): ParkedData | null {
  const v = parseJson(localGet(ACCOUNT_STASH_PREFIX + uid));
  if (!isPlainObject(v)) return null;
  if (isPlainObject(v.backup)) {
    return { backup: v.backup as unknown as BackupSnapshot, playSessions: Array.isArray(v.playSessions) ? (v.playSessions as PlaySession[]) : [] };
  }
  // The older form is the bare document.
  return v.app === "toravel" ? { backup: v as unknown as BackupSnapshot, playSessions: [] } : null;
}

/** Saved only when what reads back is what was written. */
function writeVerified(key: string, text: string, check: (v: unknown) => boolean): boolean {
  try {
    storeWrite(key, text);
  } catch {
    return false;
  }
  const back = localGet(key);
  return back === text && check(parseJson(back));
}

function writeAccountStash(uid: string, backup: BackupSnapshot, playSessions: PlaySession[]): boolean {
  const text = JSON.stringify({ backup, playSessions });
  return writeVerified(
    ACCOUNT_STASH_PREFIX + uid,
    text,
    (v) =>
      isPlainObject(v) &&
      isPlainObject(v.backup) &&
      Array.isArray(v.backup.sheets) &&
      v.backup.sheets.length === backup.sheets.length &&
      Array.isArray(v.playSessions) &&
      v.playSessions.length === playSessions.length,
  );
}

function readPendingRestore(): { targetUid: string } | null {
  const v = parseJson(localGet(K.pendingAccountRestore));
  return isPlainObject(v) && typeof v.targetUid === "string" ? { targetUid: v.targetUid } : null;
}

function writePendingRestore(uid: string): boolean {
  return writeVerified(K.pendingAccountRestore, JSON.stringify({ targetUid: uid }), (v) => isPlainObject(v) && v.targetUid === uid);
}

/** Every id and key of the parked document and every parked session is in the store. */
export function parkedContained(parked: ParkedData): boolean {
  const local = exportSnapshot() as unknown as JsonObject;
  const doc = parked.backup as unknown as JsonObject;
  for (const [field, value] of Object.entries(doc)) {
    if (field === "app" || field === "version" || field === "exportedAt" || field === "settings") continue;
    const mine = local[field];
    if (Array.isArray(value)) {
      if (value.length === 0) continue;
      if (!Array.isArray(mine) || mine.length < value.length) return false;
      const ids = new Set(mine.map((x) => (isPlainObject(x) ? x.id : undefined)));
      for (const x of value) if (isPlainObject(x) && x.id !== undefined && !ids.has(x.id)) return false;
    } else if (isPlainObject(value)) {
      if (Object.keys(value).length === 0) continue;
      if (!isPlainObject(mine)) return false;
      for (const k of Object.keys(value)) if (!Object.hasOwn(mine, k)) return false;
    }
  }
  const sessions = readPlaySessions();
  return parked.playSessions.every((p) => sessions.some((s) => s.s === p.s && s.e >= p.e));
}

/** Before a merge replaces local data: the native stash, else the local fallback key. */
async function stashLocalDocument(): Promise<void> {
  flushPendingEdits();
  const doc = exportSnapshot();
  // Any user content counts, not only sheets: match logs and notes are as hard to get back.
  if (!hasUserContent(doc)) return;
  const text = JSON.stringify(doc);
  let native = false;
  try {
    native = await env.stash(text);
  } catch {
    native = false;
  }
  if (native) {
    localRemove(K.preRestoreStash);
    return;
  }
  try {
    storeWrite(K.preRestoreStash, text);
  } catch {
    // the merge keeps every record anyway; the stash is a second net
  }
}

// ---------------------------------------------------------------- running

function clearTimers(): void {
  if (saveTimer) clearTimeout(saveTimer);
  if (retryTimer) clearTimeout(retryTimer);
  saveTimer = null;
  retryTimer = null;
}

function stop(): void {
  running = false;
  clearTimers();
  unsubscribeStore?.();
  unsubscribeStore = null;
}

function scheduleSave(ms = SAVE_DELAY_MS): void {
  if (saveTimer) clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = null;
    void save();
  }, ms);
}

function scheduleRetry(): void {
  if (retryTimer) clearTimeout(retryTimer);
  retryTimer = setTimeout(() => {
    retryTimer = null;
    void save();
  }, RETRY_DELAY_MS);
}

function start(): void {
  running = true;
  unsubscribeStore?.();
  unsubscribeStore = subscribeStore(() => {
    if (running) scheduleSave();
  });
  installPageListeners();
}

function installPageListeners(): void {
  if (removePageListeners || !env.target) return;
  const target = env.target;
  const onHide = () => exitPushNow();
  const onFocus = () => void focusCheck();
  const doc = typeof document === "undefined" ? null : document;
  const onVisibility = () => {
    if (!env.visible()) {
      if (running) void save({ includeRecent: true });
    } else {
      void focusCheck();
    }
  };
  target.addEventListener("pagehide", onHide);
  target.addEventListener("focus", onFocus);
  (doc ?? target).addEventListener("visibilitychange", onVisibility);
  removePageListeners = () => {
    target.removeEventListener("pagehide", onHide);
    target.removeEventListener("focus", onFocus);
    (doc ?? target).removeEventListener("visibilitychange", onVisibility);
  };
}

function markSaved(sig: string, at: string, doc: BackupSnapshot): void {
  lastSig = sig;
  cloudEmpty = !hasUserContent(doc);
  if (account.id) {
    const m: SyncMarker = { userId: account.id, sig, cloudAt: at, sigVer: SIG_VERSION };
    if (lastRecent !== null) m.recent = lastRecent;
    writeMarker(m);
  }
  localRemove(K.preRestoreStash);
  recomputeStoragePressure();
  setState({ kind: "saved", at });
}

function repairIdleState(): void {
  if (state.kind !== "pending" && state.kind !== "saving") return;
  const m = readMarker();
  setState(m ? { kind: "saved", at: m.cloudAt } : { kind: "ready" });
}

async function save(opts: { includeRecent?: boolean } = {}): Promise<void> {
  if (!running) return;
  if (saveInFlight) {
    // One conditional update at a time: a second one would conflict with our own first.
    saveAgain = true;
    return;
  }
  flushPendingEdits();
  if (saveTimer) clearTimeout(saveTimer);
  saveTimer = null;
  const doc = exportSnapshot();
  const sig = syncSignature(doc);
  const recent = recentOf(doc);
  const recentChanged = opts.includeRecent === true && lastRecent !== null && recent !== lastRecent;
  if (sig === lastSig && !recentChanged) return repairIdleState();
  if (!hasUserContent(doc) && !(cloudEmpty && hasEventMarks(doc))) return repairIdleState();
  const gen = generation;
  saveInFlight = true;
  try {
    setState({ kind: "saving" });
    const m = readMarker();
    const expected = m && m.userId === account.id ? m.cloudAt : null;
    const r = await saveBackup(doc, expected);
    if (gen !== generation || !running) return;
    if (r.conflict) {
      await resolveCloudChange(doc, sig);
      return;
    }
    if (r.error || !r.updatedAt) {
      console.warn("[toravel cloudSync] 自動保存に失敗（リトライします）:", r.error ?? "updatedAt無し");
      setState({ kind: "pending" });
      scheduleRetry();
      return;
    }
    lastRecent = recent;
    markSaved(sig, r.updatedAt, doc);
  } finally {
    saveInFlight = false;
    if (saveAgain) {
      saveAgain = false;
      if (running) scheduleSave(0);
    }
  }
}

// ---------------------------------------------------------------- A: watching the account

export function startCloudSync(): () => void {
  if (!serviceConfigured()) {
    initialised = true;
    return () => {};
  }
  const gen = ++generation;
  const answer = (user: User | null) => {
    if (gen !== generation) return;
    handleAccount(user, gen);
  };
  void currentUser().then(answer, () => answer(null));
  const unwatch = onAuthChange(answer);
  return () => {
    unwatch();
    generation++;
    stopCloudSync();
  };
}

function handleAccount(user: User | null, gen: number): void {
  const kind = !user ? "none" : isAnonymousUser(user) ? "anon" : "user";
  account = { kind, id: user?.id ?? null };
  if (kind === "user") setExplicitLogout(false);
  if (kind === "anon" && user && !readOwner() && !readMarker()) writeOwner({ u: user.id, anon: true });
  if (kind !== "user" || !user) {
    stopCloudSync();
    account = { kind, id: user?.id ?? null };
    initialised = true;
    return;
  }
  if (user.id !== handledId) {
    handledId = user.id;
    void signedIn(user.id, gen);
  }
  initialised = true;
}

export function stopCloudSync(): void {
  stop();
  if (signInRetryTimer) clearTimeout(signInRetryTimer);
  signInRetryTimer = null;
  handledId = null;
  account = { kind: "none", id: null };
  lastSig = null;
  lastRecent = null;
  lastFocusCheck = -Infinity;
  if (state.kind !== "off") setState({ kind: "off" });
}

// ---------------------------------------------------------------- B: a real user signs in

async function signedIn(uid: string, gen: number): Promise<void> {
  const alive = () => gen === generation && handledId === uid;
  // B1: the second half of an account switch, after its reload.
  const pending = readPendingRestore();
  if (pending) {
    if (pending.targetUid !== uid) return setState({ kind: "error", message: MSG.previousNotDone });
    const parked = readAccountStash(uid);
    let ok = false;
    if (parked) {
      try {
        mergeSnapshot(parked.backup, "incoming");
        mergePlaySessions(parked.playSessions);
        ok = parkedContained(parked);
      } catch {
        ok = false;
      }
    }
    if (!ok) return setState({ kind: "error", message: MSG.switchMergeIncomplete });
    localRemove(K.pendingAccountRestore);
  }

  // B2: whose data is this?
  const ownerRecord = readOwner();
  const marker = readMarker();
  const owner = ownerRecord?.u ?? marker?.userId ?? null;
  const transfer = readTransfer();
  if (!owner) {
    writeOwner({ u: uid, anon: false });
    clearTransfer();
  } else if (owner === uid) {
    clearTransfer();
    if (!ownerRecord) writeOwner({ u: uid, anon: false });
  } else if (transfer && transfer.fromUid === owner) {
    writeOwner({ u: uid, anon: false });
    clearTransfer();
  } else {
    return accountSwitch(uid);
  }

  // B3: a parked copy that is already wholly in the store is not needed any more.
  if (!readPendingRestore()) {
    const parked = readAccountStash(uid);
    if (parked && parkedContained(parked)) localRemove(ACCOUNT_STASH_PREFIX + uid);
  }

  // B4: the cloud row is the one this device last saw or pushed on exit.
  setState({ kind: "checking" });
  const at = await fetchCloudUpdatedAt();
  if (!alive()) return;
  flushPendingEdits();
  const local = exportSnapshot();
  const sig = syncSignature(local);
  if (at.updatedAt) {
    const m = readMarker();
    const x = readExitMarker();
    const t = at.updatedAt;
    const markerHit = !!m && m.userId === uid && m.sigVer === SIG_VERSION && sameTime(m.cloudAt, t) && m.sig === sig;
    const exitHit = !!x && x.userId === uid && x.sigVer === SIG_VERSION && sameTime(x.at, t) && x.sig === sig;
    if (markerHit || exitHit) {
      lastRecent = (markerHit ? m!.recent : x!.recent) ?? null;
      start();
      markSaved(sig, t, local);
      return;
    }
  }

  // B5
  const got = await fetchBackup();
  if (!alive()) return;
  if (got.error) {
    setState({ kind: "error", message: got.error });
    signInRetryTimer = setTimeout(() => {
      signInRetryTimer = null;
      if (alive()) void signedIn(uid, gen);
    }, RETRY_DELAY_MS);
    return;
  }

  // B6
  const row = got.info;
  const rowDoc = isPlainObject(got.backup) ? (got.backup as JsonObject) : null;
  const m = readMarker();
  cloudEmpty = !row || !hasUserContent(rowDoc);
  const noRowDocAndLocalEmpty = row && !rowDoc && !hasUserContent(local);
  if (!row || noRowDocAndLocalEmpty) {
    lastSig = null;
    lastRecent = null;
    start();
    if (hasUserContent(local) || hasEventMarks(local)) return save();
    return setState({ kind: "ready" });
  }
  if (rowDoc && syncSignature(rowDoc) === sig) {
    lastRecent = recentOf(rowDoc);
    mergeRecentOpponents(isPlainObject(rowDoc.settings) ? (rowDoc.settings as JsonObject) : {});
    start();
    return markSaved(sig, row.updatedAt, local);
  }
  if (!hasUserContent(local)) return void (await restore("incoming", { data: rowDoc, updatedAt: row.updatedAt }));
  if (m && m.userId === uid) {
    const localChanged = m.sigVer === SIG_VERSION ? sig !== m.sig : !rowDoc || syncSignature(rowDoc) !== sig;
    const cloudChanged = !sameTime(row.updatedAt, m.cloudAt);
    if (!localChanged && !cloudChanged) {
      start();
      return markSaved(sig, row.updatedAt, local);
    }
    if (cloudChanged && !localChanged) return void (await restore("incoming", { data: rowDoc, updatedAt: row.updatedAt }));
    if (cloudChanged && localChanged) {
      if (rowDoc) return void (await restore("incoming", { data: rowDoc, updatedAt: row.updatedAt }));
      return choose(row, local);
    }
    lastSig = m.sigVer === SIG_VERSION ? m.sig : null;
    start();
    return save();
  }
  if (rowDoc) return void (await restore("incoming", { data: rowDoc, updatedAt: row.updatedAt }));
  return choose(row, local);
}

function choose(cloud: RowInfo, local: BackupSnapshot): void {
  stop();
  setState({ kind: "choose", cloud, local: summarizeSnapshot(local) });
}

// ---------------------------------------------------------------- C: another account's data is here

async function accountSwitch(uid: string): Promise<void> {
  if (switching) return;
  switching = true;
  try {
    setState({ kind: "checking" });
    stop();
    flushPendingEdits();
    const local = exportSnapshot();
    const sessions = readPlaySessions();
    const ownerRecord = readOwner();
    const previous = ownerRecord ?? (readMarker() ? { u: readMarker()!.userId, anon: false } : null);
    if (!previous || !writeAccountStash(previous.u, local, sessions)) return setState({ kind: "error", message: MSG.parkFailed });
    const theirs = readAccountStash(uid);
    if (theirs && !writePendingRestore(uid)) return setState({ kind: "error", message: MSG.pendingFailed });
    if (previous.anon) localSet(K.preLoginStash, previous.u);
    clearAccountData();
    writeOwner({ u: uid, anon: false });
    clearTransfer();
    localRemove(K.cloudSync);
    localRemove(EXIT_PUSH_KEY);
    if (theirs) {
      try {
        mergeSnapshot(theirs.backup, "incoming");
        mergePlaySessions(theirs.playSessions);
        if (parkedContained(theirs)) localRemove(K.pendingAccountRestore);
      } catch {
        // the next start finishes it (B1)
      }
    }
    sessionSet(SWITCHED_NOTICE_KEY, "1");
    env.saveScroll();
    env.reload();
  } catch {
    setState({ kind: "error", message: MSG.switchFailed });
  } finally {
    switching = false;
  }
}

// ---------------------------------------------------------------- E, F: the row changed elsewhere

async function focusCheck(): Promise<void> {
  if (!running || focusChecking || (state.kind !== "saved" && state.kind !== "ready") || !env.visible()) return;
  const now = nowMs();
  if (now - lastFocusCheck < FOCUS_INTERVAL_MS) return;
  lastFocusCheck = now;
  const m = readMarker();
  if (!m) return;
  focusChecking = true;
  const gen = generation;
  try {
    const r = await fetchCloudUpdatedAt();
    if (gen !== generation || !running) return;
    if (r.error || !r.updatedAt || sameTime(r.updatedAt, m.cloudAt)) return;
    flushPendingEdits();
    const doc = exportSnapshot();
    const sig = syncSignature(doc);
    const x = readExitMarker();
    if (x && x.userId === account.id && x.sigVer === SIG_VERSION && sameTime(x.at, r.updatedAt) && x.sig === sig) {
      lastRecent = x.recent ?? null;
      return markSaved(sig, r.updatedAt, doc);
    }
    await resolveCloudChange(doc, sig);
  } finally {
    focusChecking = false;
  }
}

async function resolveCloudChange(doc: BackupSnapshot, sig: string): Promise<void> {
  const got = await fetchBackup();
  if (got.error || !got.info) {
    // A failed read, or a row removed elsewhere: retry later (a missing row is written afresh).
    if (!got.error && !got.info) localRemove(K.cloudSync);
    if (running) {
      setState({ kind: "pending" });
      scheduleRetry();
    }
    return;
  }
  const rowDoc = isPlainObject(got.backup) ? (got.backup as JsonObject) : null;
  if (rowDoc && syncSignature(rowDoc) === sig) {
    lastRecent = recentOf(rowDoc);
    mergeRecentOpponents(isPlainObject(rowDoc.settings) ? (rowDoc.settings as JsonObject) : {});
    return markSaved(sig, got.info.updatedAt, doc);
  }
  if (rowDoc) return void (await restore("incoming", { data: rowDoc, updatedAt: got.info.updatedAt }));
  choose(got.info, doc);
}

// ---------------------------------------------------------------- G: restore

async function restore(
  direction: Direction,
  fetched?: { data: unknown; updatedAt: string } | null,
  forceReload = false,
): Promise<{ error: string | null }> {
  stop();
  flushPendingEdits();
  const gen = generation;
  const uid = account.id;
  await stashLocalDocument();
  // The stash must outlive any quota trouble of the merge below.
  const release = holdEviction(K.preRestoreStash);
  try {
    let before: BackupSnapshot | null = null;
    const r = await restoreBackup(direction, fetched ?? null, () => {
      flushPendingEdits();
      before = exportSnapshot();
    });
    if (r.error || !r.updatedAt) {
      const message = r.error ?? MSG.restoreFailed;
      setState({ kind: "error", message });
      return { error: message };
    }
    const merged = exportSnapshot();
    const mergedSig = syncSignature(merged);
    const rowDoc = isPlainObject(r.backup) ? r.backup : null;
    const cloudSig = rowDoc ? syncSignature(rowDoc) : "";
    const differsFromCloud = !rowDoc || canonicalSignature(merged) !== canonicalSignature(rowDoc);
    const changedLocally = !before || canonicalSignature(before) !== canonicalSignature(merged);
    let synced = true;
    let markerSig = mergedSig;
    let at = r.updatedAt;
    if (differsFromCloud) {
      const w = await saveBackup(merged, at);
      if (w.error || w.conflict || !w.updatedAt) {
        synced = false;
        markerSig = cloudSig;
        console.warn("[toravel cloudSync] 合流で増えた分の書き戻しに失敗（通常の保存で送り直します）:", w.error ?? "競合");
      } else {
        at = w.updatedAt;
      }
    }
    if (gen !== generation) return { error: null };
    lastRecent = null;
    if (uid) writeMarker({ userId: uid, sig: markerSig, cloudAt: at, sigVer: SIG_VERSION });
    if (synced) {
      localRemove(K.preRestoreStash);
      recomputeStoragePressure();
    }
    cloudEmpty = !hasUserContent(synced || !rowDoc ? merged : rowDoc);
    if (changedLocally || forceReload) {
      const last = Number(sessionGet(RELOADED_AT_KEY));
      if (Number.isFinite(last) && last > 0 && nowMs() - last < RELOAD_GUARD_MS) {
        console.warn(
          "[toravel cloudSync] 直前にも復元→再読み込みしたばかりなので、画面の作り直しは見送ります（データは復元済み・同期は継続）",
        );
      } else {
        sessionSet(RELOADED_AT_KEY, String(nowMs()));
        sessionSet(RESTORED_NOTICE_FLAG, "1");
        env.saveScroll();
        env.reload();
        return { error: null };
      }
    }
    start();
    if (synced) {
      markSaved(markerSig, at, merged);
      flushPendingEdits();
      if (syncSignature(exportSnapshot()) !== markerSig) {
        setState({ kind: "pending" });
        scheduleSave();
      }
    } else {
      lastSig = cloudSig;
      setState({ kind: "pending" });
      scheduleRetry();
    }
    return { error: null };
  } finally {
    release();
  }
}

// ---------------------------------------------------------------- H: exit push

function exitPushNow(): void {
  if (!running) return;
  flushPendingEdits();
  const doc = exportSnapshot();
  if (!hasUserContent(doc)) return;
  const sig = syncSignature(doc);
  if (sig === lastSig) return;
  const at = exitPush(doc);
  if (at && account.id) {
    localSet(EXIT_PUSH_KEY, JSON.stringify({ userId: account.id, at, sig, sigVer: SIG_VERSION, recent: recentOf(doc) }));
  }
}

// ---------------------------------------------------------------- I: the user's choice

export function useCloudData(): void {
  if (state.kind !== "choose") return;
  setState({ kind: "checking" });
  void restore("incoming");
}

export function keepLocalData(): void {
  if (state.kind !== "choose") return;
  setState({ kind: "checking" });
  void restore("local");
}

export function decideLater(): void {
  if (state.kind === "choose") setState({ ...state, kind: "postponed" });
}

export function reopenChoice(): void {
  if (state.kind === "postponed") setState({ ...state, kind: "choose" });
}

export function restoreFromCloud(): Promise<{ error: string | null }> {
  return restore("incoming", null, true);
}

// ---------------------------------------------------------------- K: gates for other modules

export function otherAccountDataOnDevice(uid: string): boolean {
  const owner = readOwner();
  if (account.kind === "anon") return !!owner && owner.u !== uid;
  const who = owner?.u ?? readMarker()?.userId ?? null;
  return who !== null && who !== uid;
}

function realAccountInStep(): boolean {
  const inStep = state.kind === "ready" || state.kind === "saving" || state.kind === "saved" || state.kind === "pending";
  const m = readMarker();
  return inStep && !!account.id && m?.userId === account.id && !otherAccountDataOnDevice(account.id);
}

export function uploadsAllowed(forUser?: boolean): boolean {
  const kind = forUser === true && account.kind !== "anon" ? "user" : account.kind;
  if (kind !== "user") return true;
  return realAccountInStep();
}

const COMMUNITY_LANGS = new Set(["ja", "en", "ko"]);
const warnedLangs = new Set<string>();

export function communityWriteAllowed(): boolean {
  const lang = String(readSettings().lang ?? "ja");
  if (!COMMUNITY_LANGS.has(lang)) {
    if (!warnedLangs.has(lang)) {
      warnedLangs.add(lang);
      console.warn("[toravel] community tables do not accept the page language: " + lang);
    }
    return false;
  }
  if (account.kind === "anon") return true;
  if (account.kind === "none") return false;
  return realAccountInStep();
}

// The names the pages of the other piece use for the same gates.
export const cloudSyncSettled = uploadsAllowed;
export const localDataOwnedByOther = otherAccountDataOnDevice;
export const pendingAccountRestore = readPendingRestore;
export const accountTransferPending = (): boolean => readTransfer() !== null;
