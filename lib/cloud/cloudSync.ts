// Cloud backup and sync: the signed-in user's whole document lives in one row, saved a few seconds after
// each change, compared with the cloud copy on focus, merged record by record when it changed elsewhere,
// and parked per account on this device when another account signs in, so two accounts never mix.
// Every decision is the pure transition of `syncMachine.ts`; this file is its runtime: it holds the model,
// feeds it events (account answers, timers, page events, service answers, readings of the store) and
// performs the effects it asks for.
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
import { exportSnapshot, mergeSnapshot, summarizeSnapshot, type BackupSnapshot } from "../store/snapshot";
import { exitPush, fetchBackup, fetchCloudUpdatedAt, restoreBackup, saveBackup } from "./backupRows";
import { canonicalSignature, hasEventMarks, hasUserContent, SIG_VERSION, syncSignature } from "./signature";
import {
  initialModel,
  MSG,
  ownership,
  transition,
  type Effect,
  type ExitMarker,
  type FetchedRow,
  type LocalReading,
  type MachineDeps,
  type MergeFacts,
  type Owner,
  type RestoreCtx,
  type SignInCheck,
  type SyncEvent,
  type SyncMarker,
  type SyncModel,
  type SyncState,
  type Timer,
} from "./syncMachine";

export { FOCUS_INTERVAL_MS, MSG, RELOAD_GUARD_MS, RETRY_DELAY_MS, SAVE_DELAY_MS, type SyncMarker, type SyncState } from "./syncMachine";

export const EXIT_PUSH_KEY = "toravel.cloudsync.exitPush.v1";
export const RELOADED_AT_KEY = "toravel.cloudsync.reloadedAt";
export const SWITCHED_NOTICE_KEY = "toravel.accountSwitchedNotice";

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

// ---------------------------------------------------------------- runtime state

const deps: MachineDeps = { summarize: summarizeSnapshot };
let model: SyncModel = initialModel();
/** What the views and the gates see: the last state shown, and the account (as of each state shown). */
let published: { view: SyncState; account: SyncModel["account"] } = { view: model.view, account: model.account };
let initialised = false;
const listeners = new Set<(s: SyncState) => void>();
const timers: Record<Timer, ReturnType<typeof setTimeout> | null> = { save: null, retry: null, signIn: null };
let unsubscribeStore: (() => void) | null = null;
let removePageListeners: (() => void) | null = null;
const evictionHolds = new Map<number, () => void>();
const answers = new Map<number, { resolve: (r: { error: string | null }) => void; reject: (e: unknown) => void }>();
let requests = 0;

/** A fresh page with the given surroundings. */
export function configureCloudSyncForTests(over: Partial<SyncEnvironment> | null): void {
  for (const t of Object.keys(timers) as Timer[]) disarm(t);
  unsubscribeStore?.();
  unsubscribeStore = null;
  removePageListeners?.();
  removePageListeners = null;
  env = { ...defaultEnvironment(), ...(over ?? {}) };
  model = initialModel(model.generation + 1);
  published = { view: model.view, account: model.account };
  listeners.clear();
  initialised = false;
}

/** Feeds one event through the transition and performs what it asks, in order. */
function dispatch(event: SyncEvent): void {
  const step = transition(model, event, deps);
  model = step.state;
  // The account is known at once; a view is seen when it is shown.
  published = { view: published.view, account: model.account };
  for (const effect of step.effects) perform(effect);
  published = { view: model.view, account: model.account };
}

export const getSyncState = (): SyncState => published.view;
export const syncInitialised = (): boolean => initialised;

export function subscribeSyncState(listener: (s: SyncState) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function notify(view: SyncState): void {
  for (const l of [...listeners]) {
    try {
      l(view);
    } catch {
      // one view's failure does not stop the others
    }
  }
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
  // Checked here field by field; sigVer and recent are compared where they are read.
  return isPlainObject(v) && typeof v.userId === "string" && typeof v.at === "string" && typeof v.sig === "string"
    ? (v as unknown as ExitMarker)
    : null;
}

function writeMarker(m: SyncMarker): void {
  localSet(K.cloudSync, JSON.stringify(m));
  localRemove(EXIT_PUSH_KEY);
}

const settingsOf = (doc: unknown): JsonObject => (isPlainObject(doc) && isPlainObject(doc.settings) ? (doc.settings as JsonObject) : {});

const recentOf = (doc: unknown): string => recentOpponentsSignature(settingsOf(doc));

// ---------------------------------------------------------------- parked account data

export interface ParkedData {
  backup: BackupSnapshot;
  playSessions: PlaySession[];
}

export function readAccountStash(uid: string): ParkedData | null {
  const v = parseJson(localGet(ACCOUNT_STASH_PREFIX + uid));
  if (!isPlainObject(v)) return null;
  if (isPlainObject(v.backup)) {
    return { backup: v.backup as BackupSnapshot, playSessions: Array.isArray(v.playSessions) ? (v.playSessions as PlaySession[]) : [] };
  }
  // The older form is the bare document.
  return v.app === "toravel" ? { backup: v as BackupSnapshot, playSessions: [] } : null;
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
  const local: JsonObject = exportSnapshot();
  const doc: JsonObject = parked.backup;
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

// ---------------------------------------------------------------- readings

function readLocal(): LocalReading {
  const doc = exportSnapshot();
  return { doc, sig: syncSignature(doc), recent: recentOf(doc), content: hasUserContent(doc), marks: hasEventMarks(doc) };
}

const readMarkers = () => ({ marker: readMarker(), exit: readExitMarker() });

async function fetchRow(): Promise<FetchedRow> {
  const got = await fetchBackup();
  const doc = isPlainObject(got.backup) ? (got.backup as JsonObject) : null;
  return {
    error: got.error,
    info: got.info,
    doc,
    sig: doc ? syncSignature(doc) : null,
    recent: doc ? recentOf(doc) : "",
    settings: settingsOf(doc),
    content: hasUserContent(doc),
  };
}

const clock = () => ({ now: nowMs(), reloadedAt: Number(sessionGet(RELOADED_AT_KEY)) });

// ---------------------------------------------------------------- effects

function disarm(t: Timer): void {
  const handle = timers[t];
  if (handle) clearTimeout(handle);
  timers[t] = null;
}

/** A service call answered by an event; a call (or an answer's effect) that throws still ends the check it belongs to. */
function answerLater<T>(call: Promise<T>, event: (v: T) => SyncEvent, owner: Owner): void {
  const abandon = (e: unknown) => {
    dispatch({ type: "abandoned", owner });
    throw e;
  };
  void call.then((v) => {
    try {
      dispatch(event(v));
    } catch (e) {
      abandon(e);
    }
  }, abandon);
}

function perform(e: Effect): void {
  switch (e.do) {
    case "show":
      published = { view: e.view, account: e.account };
      return notify(e.view);
    case "initialised":
      initialised = true;
      return;
    case "arm": {
      disarm(e.timer);
      const t = e.timer;
      const fire = e.fire;
      timers[t] = setTimeout(() => {
        timers[t] = null;
        dispatch(fire);
      }, e.ms);
      return;
    }
    case "disarm":
      return disarm(e.timer);
    case "subscribe":
      unsubscribeStore?.();
      unsubscribeStore = subscribeStore(() => dispatch({ type: "storeChanged" }));
      return;
    case "unsubscribe":
      unsubscribeStore?.();
      unsubscribeStore = null;
      return;
    case "listen":
      return installPageListeners();
    case "flush":
      return flushPendingEdits();
    case "read":
      return dispatch({ type: "read", next: e.next, local: readLocal(), markers: readMarkers() });
    case "clearExplicitLogout":
      return setExplicitLogout(false);
    case "claimAnon":
      return writeOwner({ u: e.uid, anon: true });
    case "signIn":
      return dispatch({ type: "signInChecked", uid: e.uid, gen: e.gen, check: signInBookkeeping(e.uid) });
    case "switchAccount":
      return dispatch({ type: "switched", message: switchAccount(e.uid) });
    case "fetchTime": {
      const next = e.next;
      return answerLater(fetchCloudUpdatedAt(), (r) => ({ type: "time", next, updatedAt: r.updatedAt, error: r.error }), next.step === "focus" ? "focus" : null);
    }
    case "fetchRow": {
      const next = e.next;
      return answerLater(fetchRow(), (row) => ({ type: "row", next, row, markers: readMarkers() }), next.step === "resolve" ? next.owner : null);
    }
    case "send": {
      const { local, gen } = e;
      return answerLater(saveBackup(local.doc, e.expected), (answer) => ({ type: "sent", gen, local, answer }), "save");
    }
    case "writeMarker":
      return writeMarker(e.marker);
    case "forgetMarker":
      return localRemove(K.cloudSync);
    case "dropStash":
      localRemove(K.preRestoreStash);
      return recomputeStoragePressure();
    case "foldRecent":
      return void mergeRecentOpponents(e.settings);
    case "restore":
      return void runRestore(e.ctx, e.fetched);
    case "writeBack": {
      const { ctx, facts } = e;
      void saveBackup(facts.merged.doc, facts.at)
        .then((answer) => dispatch({ type: "wroteBack", ctx, facts, answer, clock: clock() }))
        .catch((err: unknown) => failRestore(ctx, err));
      return;
    }
    case "release": {
      const release = evictionHolds.get(e.id);
      evictionHolds.delete(e.id);
      return release?.();
    }
    case "answer": {
      const waiting = answers.get(e.request);
      answers.delete(e.request);
      return waiting?.resolve({ error: e.error });
    }
    case "reload":
      sessionSet(RELOADED_AT_KEY, String(e.now));
      sessionSet(RESTORED_NOTICE_FLAG, "1");
      env.saveScroll();
      return env.reload();
    case "exitPush": {
      const at = exitPush(e.local.doc);
      if (at && e.userId) {
        const x: ExitMarker = { userId: e.userId, at, sig: e.local.sig, sigVer: SIG_VERSION, recent: e.local.recent };
        localSet(EXIT_PUSH_KEY, JSON.stringify(x));
      }
      return;
    }
    case "warn":
      if (e.detail === undefined) console.warn(e.text);
      else console.warn(e.text, e.detail);
      return;
  }
}

function installPageListeners(): void {
  if (removePageListeners || !env.target) return;
  const target = env.target;
  const onHide = () => dispatch({ type: "pagehide" });
  const onFocus = () => dispatch({ type: "focus", now: nowMs(), visible: env.visible(), marker: readMarker() });
  const doc = typeof document === "undefined" ? null : document;
  const onVisibility = () => dispatch({ type: "visibility", now: nowMs(), visible: env.visible(), marker: readMarker() });
  target.addEventListener("pagehide", onHide);
  target.addEventListener("focus", onFocus);
  (doc ?? target).addEventListener("visibilitychange", onVisibility);
  removePageListeners = () => {
    target.removeEventListener("pagehide", onHide);
    target.removeEventListener("focus", onFocus);
    (doc ?? target).removeEventListener("visibilitychange", onVisibility);
  };
}

// ---------------------------------------------------------------- B1–B3: before the row is asked for

function signInBookkeeping(uid: string): SignInCheck {
  // B1: the second half of an account switch, after its reload.
  const pending = readPendingRestore();
  if (pending) {
    if (pending.targetUid !== uid) return { kind: "error", message: MSG.previousNotDone };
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
    if (!ok) return { kind: "error", message: MSG.switchMergeIncomplete };
    localRemove(K.pendingAccountRestore);
  }

  // B2: whose data is this?
  const ownerRecord = readOwner();
  const owner = ownerRecord?.u ?? readMarker()?.userId ?? null;
  const decision = ownership(owner, readTransfer()?.fromUid ?? null, uid);
  if (decision === "switch") return { kind: "switch" };
  if (decision !== "proceed" || !ownerRecord) writeOwner({ u: uid, anon: false });
  clearTransfer();

  // B3: a parked copy that is already wholly in the store is not needed any more.
  if (!readPendingRestore()) {
    const parked = readAccountStash(uid);
    if (parked && parkedContained(parked)) localRemove(ACCOUNT_STASH_PREFIX + uid);
  }
  return { kind: "check" };
}

// ---------------------------------------------------------------- C: another account's data is here

/** Parks the signed-out account's data and reloads; the message when it could not. */
function switchAccount(uid: string): string | null {
  try {
    flushPendingEdits();
    const local = exportSnapshot();
    const sessions = readPlaySessions();
    const ownerRecord = readOwner();
    const previous = ownerRecord ?? (readMarker() ? { u: readMarker()!.userId, anon: false } : null);
    if (!previous || !writeAccountStash(previous.u, local, sessions)) return MSG.parkFailed;
    const theirs = readAccountStash(uid);
    if (theirs && !writePendingRestore(uid)) return MSG.pendingFailed;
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
    return null;
  } catch {
    return MSG.switchFailed;
  }
}

// ---------------------------------------------------------------- G: restore

async function runRestore(ctx: RestoreCtx, fetched: { data: unknown; updatedAt: string } | null): Promise<void> {
  try {
    await stashLocalDocument();
    // The stash must outlive any quota trouble of the merge below.
    evictionHolds.set(ctx.id, holdEviction(K.preRestoreStash));
    let before: BackupSnapshot | null = null;
    const r = await restoreBackup(ctx.direction, fetched, () => {
      flushPendingEdits();
      before = exportSnapshot();
    });
    if (r.error || !r.updatedAt) return dispatch({ type: "merged", ctx, error: r.error ?? MSG.restoreFailed, facts: null, clock: clock() });
    const merged = readLocal();
    const rowDoc = isPlainObject(r.backup) ? r.backup : null;
    const mergedCanon = canonicalSignature(merged.doc);
    const facts: MergeFacts = {
      at: r.updatedAt,
      merged,
      rowDoc: rowDoc !== null,
      rowSig: rowDoc ? syncSignature(rowDoc) : "",
      rowContent: hasUserContent(rowDoc),
      differsFromCloud: !rowDoc || mergedCanon !== canonicalSignature(rowDoc),
      changedLocally: !before || canonicalSignature(before) !== mergedCanon,
    };
    dispatch({ type: "merged", ctx, error: null, facts, clock: clock() });
  } catch (e) {
    failRestore(ctx, e);
  }
}

/** A restore that threw: its hold is let go, the check it belongs to ends and its caller hears of it. */
function failRestore(ctx: RestoreCtx, e: unknown): void {
  evictionHolds.get(ctx.id)?.();
  evictionHolds.delete(ctx.id);
  dispatch({ type: "abandoned", owner: ctx.owner });
  const waiting = ctx.request === null ? undefined : answers.get(ctx.request);
  if (!waiting) throw e;
  answers.delete(ctx.request!);
  waiting.reject(e);
}

// ---------------------------------------------------------------- A: watching the account

export function startCloudSync(): () => void {
  if (!serviceConfigured()) {
    dispatch({ type: "unconfigured" });
    return () => {};
  }
  dispatch({ type: "watch" });
  const gen = model.generation;
  const answer = (user: User | null) => {
    const anon = !!user && isAnonymousUser(user);
    const ownerKnown = anon ? !!readOwner() || !!readMarker() : true;
    dispatch({ type: "account", gen, user: user ? { id: user.id, anon } : null, ownerKnown });
  };
  void currentUser().then(answer, () => answer(null));
  const unwatch = onAuthChange(answer);
  return () => {
    unwatch();
    dispatch({ type: "unwatch" });
  };
}

export function stopCloudSync(): void {
  dispatch({ type: "stop" });
}

// ---------------------------------------------------------------- I: the user's choice

export function useCloudData(): void {
  dispatch({ type: "useCloud" });
}

export function keepLocalData(): void {
  dispatch({ type: "keepLocal" });
}

export function decideLater(): void {
  dispatch({ type: "later" });
}

export function reopenChoice(): void {
  dispatch({ type: "reopen" });
}

export function restoreFromCloud(): Promise<{ error: string | null }> {
  const request = ++requests;
  const answered = new Promise<{ error: string | null }>((resolve, reject) => answers.set(request, { resolve, reject }));
  dispatch({ type: "restoreAsked", request });
  return answered;
}

// ---------------------------------------------------------------- K: gates for other modules

export function otherAccountDataOnDevice(uid: string): boolean {
  const owner = readOwner();
  if (published.account.kind === "anon") return !!owner && owner.u !== uid;
  const who = owner?.u ?? readMarker()?.userId ?? null;
  return who !== null && who !== uid;
}

function realAccountInStep(): boolean {
  const inStep = published.view.kind === "ready" || published.view.kind === "saving" || published.view.kind === "saved" || published.view.kind === "pending";
  const m = readMarker();
  return inStep && !!published.account.id && m?.userId === published.account.id && !otherAccountDataOnDevice(published.account.id);
}

export function uploadsAllowed(forUser?: boolean): boolean {
  const kind = forUser === true && published.account.kind !== "anon" ? "user" : published.account.kind;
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
  if (published.account.kind === "anon") return true;
  if (published.account.kind === "none") return false;
  return realAccountInStep();
}

// The names the pages of the other piece use for the same gates.
export const cloudSyncSettled = uploadsAllowed;
export const localDataOwnedByOther = otherAccountDataOnDevice;
export const pendingAccountRestore = readPendingRestore;
export const accountTransferPending = (): boolean => readTransfer() !== null;
