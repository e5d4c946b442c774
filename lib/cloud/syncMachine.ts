// The cloud sync as one pure transition. The model is everything the sync knows and is doing (the
// account, whether it runs, the last synchronised signatures, the checks under way); events are what
// reaches it (account answers, timers, page events, the service's answers and readings of the local
// document); effects are what it asks of the runtime in `cloudSync.ts` (timers, service calls, marker
// and stash writes, reloads, what the views show). Nothing here touches storage, the network or the
// clock, so every decision of the sync can be tried with a table of cases.

import type { JsonObject } from "../store/localStore";
import type { BackupSnapshot, Direction, SnapshotSummary } from "../store/snapshot";
import type { RowInfo } from "./backupRows";
import { SIG_VERSION } from "./signature";
import { SYSTEM_ERRORS } from "../texts/systemErrors";

export const SAVE_DELAY_MS = 3_000;
export const RETRY_DELAY_MS = 30_000;
export const FOCUS_INTERVAL_MS = 60_000;
export const RELOAD_GUARD_MS = 15_000;

export const MSG = SYSTEM_ERRORS;

export const SAVE_FAILED_WARNING = "[toravel cloudSync] 自動保存に失敗（リトライします）:";
export const WRITE_BACK_WARNING = "[toravel cloudSync] 合流で増えた分の書き戻しに失敗（通常の保存で送り直します）:";
export const RELOAD_SKIPPED_WARNING =
  "[toravel cloudSync] 直前にも復元→再読み込みしたばかりなので、画面の作り直しは見送ります（データは復元済み・同期は継続）";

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

export interface ExitMarker {
  userId: string;
  at: string;
  sig: string;
  sigVer: number;
  recent?: string;
}

/** Two row times are the same when both are set and equal as text or as a millisecond. */
export function sameTime(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false;
  if (a === b) return true;
  const x = Date.parse(a);
  const y = Date.parse(b);
  return Number.isFinite(x) && x === y;
}

export type AccountKind = "none" | "user" | "anon";

export interface SyncModel {
  /** What the views show. */
  view: SyncState;
  account: { kind: AccountKind; id: string | null };
  /** Saving on change, the exit push and focus checks are on. */
  running: boolean;
  /** The real user whose sign-in is being (or was) handled. */
  handledId: string | null;
  /** Raised by every start and stop of watching; answers of an older one are dropped. */
  generation: number;
  lastSig: string | null;
  lastRecent: string | null;
  cloudEmpty: boolean;
  lastFocusCheck: number;
  focusChecking: boolean;
  switching: boolean;
  saveInFlight: boolean;
  saveAgain: boolean;
  /** Restores begun so far: each restore's eviction hold is known by its number. */
  restores: number;
}

export function initialModel(generation = 0): SyncModel {
  return {
    view: { kind: "off" },
    account: { kind: "none", id: null },
    running: false,
    handledId: null,
    generation,
    lastSig: null,
    lastRecent: null,
    cloudEmpty: false,
    lastFocusCheck: -Infinity,
    focusChecking: false,
    switching: false,
    saveInFlight: false,
    saveAgain: false,
    restores: 0,
  };
}

// ---------------------------------------------------------------- readings and answers

/** The local document as the runtime read it (after running the pending edits when asked to). */
export interface LocalReading {
  doc: BackupSnapshot;
  sig: string;
  /** The recent-opponents signature of its settings. */
  recent: string;
  content: boolean;
  marks: boolean;
}

export interface Markers {
  marker: SyncMarker | null;
  exit: ExitMarker | null;
}

/** A `fetchBackup` answer with the facts the sync needs of the row's document. */
export interface FetchedRow {
  error: string | null;
  info: RowInfo | null;
  doc: JsonObject | null;
  /** The document's sync signature (null without a document). */
  sig: string | null;
  recent: string;
  settings: JsonObject;
  content: boolean;
}

export interface SaveAnswer {
  updatedAt: string | null;
  error: string | null;
  conflict: boolean;
}

/** Which check a flow finishes when it ends (a save or a focus check waits for the resolve it ran). */
export type Owner = "save" | "focus" | null;

export interface RestoreCtx {
  id: number;
  direction: Direction;
  forceReload: boolean;
  gen: number;
  uid: string | null;
  owner: Owner;
  /** The caller waiting for the answer, if any. */
  request: number | null;
}

/** A merge that went through, as the runtime measured it. */
export interface MergeFacts {
  at: string;
  merged: LocalReading;
  rowDoc: boolean;
  rowSig: string;
  rowContent: boolean;
  differsFromCloud: boolean;
  changedLocally: boolean;
}

export interface Clock {
  now: number;
  /** When the last restore reloaded the page (0 or NaN when never). */
  reloadedAt: number;
}

export type SignInCheck = { kind: "error"; message: string } | { kind: "switch" } | { kind: "check" };

/** What to do with a reading of the local document. */
export type ReadNext =
  | { step: "save"; includeRecent: boolean }
  | { step: "signInTime"; uid: string; gen: number; at: string | null }
  | { step: "focusTime"; at: string }
  | { step: "settled"; ctx: RestoreCtx; markerSig: string }
  | { step: "exitPush" };

export type TimeNext = { step: "signIn"; uid: string; gen: number } | { step: "focus"; gen: number; cloudAt: string };

export type RowNext = { step: "signIn"; uid: string; gen: number; local: LocalReading } | { step: "resolve"; local: LocalReading; owner: Owner };

export type SyncEvent =
  | { type: "unconfigured" }
  | { type: "watch" }
  | { type: "unwatch" }
  | { type: "account"; gen: number; user: { id: string; anon: boolean } | null; ownerKnown: boolean }
  | { type: "stop" }
  | { type: "signInChecked"; uid: string; gen: number; check: SignInCheck }
  | { type: "signInRetry"; uid: string; gen: number }
  | { type: "switched"; message: string | null }
  | { type: "storeChanged" }
  | { type: "saveDue" }
  | { type: "focus"; now: number; visible: boolean; marker: SyncMarker | null }
  | { type: "visibility"; now: number; visible: boolean; marker: SyncMarker | null }
  | { type: "pagehide" }
  | { type: "read"; next: ReadNext; local: LocalReading; markers: Markers }
  | { type: "time"; next: TimeNext; updatedAt: string | null; error: string | null }
  | { type: "row"; next: RowNext; row: FetchedRow; markers: Markers }
  | { type: "sent"; gen: number; local: LocalReading; answer: SaveAnswer }
  | { type: "merged"; ctx: RestoreCtx; error: string | null; facts: MergeFacts | null; clock: Clock }
  | { type: "wroteBack"; ctx: RestoreCtx; facts: MergeFacts; answer: SaveAnswer; clock: Clock }
  | { type: "abandoned"; owner: Owner }
  | { type: "useCloud" }
  | { type: "keepLocal" }
  | { type: "later" }
  | { type: "reopen" }
  | { type: "restoreAsked"; request: number };

export type Timer = "save" | "retry" | "signIn";

export type Effect =
  | { do: "show"; view: SyncState; account: SyncModel["account"] }
  | { do: "initialised" }
  | { do: "arm"; timer: Timer; ms: number; fire: SyncEvent }
  | { do: "disarm"; timer: Timer }
  | { do: "subscribe" }
  | { do: "unsubscribe" }
  | { do: "listen" }
  | { do: "flush" }
  | { do: "read"; next: ReadNext }
  | { do: "clearExplicitLogout" }
  | { do: "claimAnon"; uid: string }
  | { do: "signIn"; uid: string; gen: number }
  | { do: "switchAccount"; uid: string }
  | { do: "fetchTime"; next: TimeNext }
  | { do: "fetchRow"; next: RowNext }
  | { do: "send"; local: LocalReading; expected: string | null; gen: number }
  | { do: "writeMarker"; marker: SyncMarker }
  | { do: "forgetMarker" }
  | { do: "dropStash" }
  | { do: "foldRecent"; settings: JsonObject }
  | { do: "restore"; ctx: RestoreCtx; fetched: { data: unknown; updatedAt: string } | null }
  | { do: "writeBack"; ctx: RestoreCtx; facts: MergeFacts }
  | { do: "release"; id: number }
  | { do: "answer"; request: number; error: string | null }
  | { do: "reload"; now: number }
  | { do: "exitPush"; local: LocalReading; userId: string | null }
  | { do: "warn"; text: string; detail?: string };

/** What the transition needs besides the model: the summary of a document for the choice. */
export interface MachineDeps {
  summarize(doc: BackupSnapshot): SnapshotSummary;
}

// ---------------------------------------------------------------- the pieces every flow shares

type Fx = Effect[];

function show(m: SyncModel, fx: Fx, view: SyncState): void {
  m.view = view;
  fx.push({ do: "show", view, account: m.account });
}

function start(m: SyncModel, fx: Fx): void {
  m.running = true;
  fx.push({ do: "subscribe" }, { do: "listen" });
}

function stop(m: SyncModel, fx: Fx): void {
  m.running = false;
  fx.push({ do: "disarm", timer: "save" }, { do: "disarm", timer: "retry" }, { do: "unsubscribe" });
}

function stopSync(m: SyncModel, fx: Fx): void {
  stop(m, fx);
  fx.push({ do: "disarm", timer: "signIn" });
  m.handledId = null;
  m.account = { kind: "none", id: null };
  m.lastSig = null;
  m.lastRecent = null;
  m.lastFocusCheck = -Infinity;
  if (m.view.kind !== "off") show(m, fx, { kind: "off" });
}

const armSave = (fx: Fx, ms = SAVE_DELAY_MS) => fx.push({ do: "arm", timer: "save", ms, fire: { type: "saveDue" } });
const armRetry = (fx: Fx) => fx.push({ do: "arm", timer: "retry", ms: RETRY_DELAY_MS, fire: { type: "saveDue" } });

/** The cloud row now equals the document with signature `sig`. */
function markSaved(m: SyncModel, fx: Fx, sig: string, at: string, content: boolean): void {
  m.lastSig = sig;
  m.cloudEmpty = !content;
  if (m.account.id) {
    const marker: SyncMarker = { userId: m.account.id, sig, cloudAt: at, sigVer: SIG_VERSION };
    if (m.lastRecent !== null) marker.recent = m.lastRecent;
    fx.push({ do: "writeMarker", marker });
  }
  fx.push({ do: "dropStash" });
  show(m, fx, { kind: "saved", at });
}

/** A save that found nothing to send leaves `saving` or `pending` for what the marker says. */
function repairIdle(m: SyncModel, fx: Fx, marker: SyncMarker | null): void {
  if (m.view.kind !== "pending" && m.view.kind !== "saving") return;
  show(m, fx, marker ? { kind: "saved", at: marker.cloudAt } : { kind: "ready" });
}

function askSave(m: SyncModel, fx: Fx, includeRecent: boolean): void {
  if (!m.running) return;
  if (m.saveInFlight) {
    // One conditional update at a time: a second one would conflict with our own first.
    m.saveAgain = true;
    return;
  }
  fx.push({ do: "flush" }, { do: "disarm", timer: "save" }, { do: "read", next: { step: "save", includeRecent } });
}

/** The end of a flow a save or a focus check was waiting on. */
function finish(m: SyncModel, fx: Fx, owner: Owner): void {
  if (owner === "focus") m.focusChecking = false;
  if (owner !== "save") return;
  m.saveInFlight = false;
  if (m.saveAgain) {
    m.saveAgain = false;
    if (m.running) armSave(fx, 0);
  }
}

function choose(m: SyncModel, fx: Fx, deps: MachineDeps, cloud: RowInfo, local: BackupSnapshot): void {
  stop(m, fx);
  show(m, fx, { kind: "choose", cloud, local: deps.summarize(local) });
}

function beginRestore(
  m: SyncModel,
  fx: Fx,
  direction: Direction,
  fetched: { data: unknown; updatedAt: string } | null,
  opts: { forceReload?: boolean; owner?: Owner; request?: number | null } = {},
): void {
  stop(m, fx);
  fx.push({ do: "flush" });
  m.restores++;
  const ctx: RestoreCtx = {
    id: m.restores,
    direction,
    forceReload: opts.forceReload === true,
    gen: m.generation,
    uid: m.account.id,
    owner: opts.owner ?? null,
    request: opts.request ?? null,
  };
  fx.push({ do: "restore", ctx, fetched });
}

function endRestore(m: SyncModel, fx: Fx, ctx: RestoreCtx, error: string | null): void {
  fx.push({ do: "release", id: ctx.id });
  if (ctx.request !== null) fx.push({ do: "answer", request: ctx.request, error });
  finish(m, fx, ctx.owner);
}

const markerFits = (x: { userId: string; sigVer: number; sig: string } | null, uid: string | null, at: string, sig: string, t: string | undefined) =>
  !!x && x.userId === uid && x.sigVer === SIG_VERSION && sameTime(t, at) && x.sig === sig;

// ---------------------------------------------------------------- the transition

/** One event: the next model and the effects to perform, in order. */
export function transition(model: SyncModel, event: SyncEvent, deps: MachineDeps): { state: SyncModel; effects: Effect[] } {
  const m: SyncModel = { ...model };
  const fx: Fx = [];
  step(m, fx, event, deps);
  return { state: m, effects: fx };
}

function step(m: SyncModel, fx: Fx, e: SyncEvent, deps: MachineDeps): void {
  switch (e.type) {
    case "unconfigured":
      fx.push({ do: "initialised" });
      return;
    case "watch":
      m.generation++;
      return;
    case "unwatch":
      m.generation++;
      stopSync(m, fx);
      return;
    case "stop":
      stopSync(m, fx);
      return;
    case "account":
      return onAccount(m, fx, e);
    case "signInChecked":
      return onSignInChecked(m, fx, e);
    case "signInRetry":
      if (e.gen === m.generation && m.handledId === e.uid) fx.push({ do: "signIn", uid: e.uid, gen: e.gen });
      return;
    case "switched":
      if (e.message !== null) show(m, fx, { kind: "error", message: e.message });
      m.switching = false;
      return;
    case "storeChanged":
      if (m.running) armSave(fx);
      return;
    case "saveDue":
      return askSave(m, fx, false);
    case "visibility":
      if (!e.visible) return askSave(m, fx, true);
      return onFocus(m, fx, e);
    case "focus":
      return onFocus(m, fx, e);
    case "pagehide":
      if (m.running) fx.push({ do: "flush" }, { do: "read", next: { step: "exitPush" } });
      return;
    case "read":
      return onRead(m, fx, e);
    case "time":
      return onTime(m, fx, e);
    case "row":
      return e.next.step === "signIn" ? onSignInRow(m, fx, e.next, e.row, e.markers, deps) : onResolveRow(m, fx, e.next, e.row, deps);
    case "sent":
      return onSent(m, fx, e);
    case "merged":
      if (e.error !== null || !e.facts) {
        const message = e.error ?? MSG.restoreFailed;
        show(m, fx, { kind: "error", message });
        return endRestore(m, fx, e.ctx, message);
      }
      if (e.facts.differsFromCloud) return void fx.push({ do: "writeBack", ctx: e.ctx, facts: e.facts });
      return settle(m, fx, e.ctx, e.facts, null, e.clock);
    case "wroteBack":
      return settle(m, fx, e.ctx, e.facts, e.answer, e.clock);
    case "abandoned":
      return finish(m, fx, e.owner);
    case "useCloud":
    case "keepLocal":
      if (m.view.kind !== "choose") return;
      show(m, fx, { kind: "checking" });
      return beginRestore(m, fx, e.type === "useCloud" ? "incoming" : "local", null);
    case "later":
      if (m.view.kind === "choose") show(m, fx, { ...m.view, kind: "postponed" });
      return;
    case "reopen":
      if (m.view.kind === "postponed") show(m, fx, { ...m.view, kind: "choose" });
      return;
    case "restoreAsked":
      return beginRestore(m, fx, "incoming", null, { forceReload: true, request: e.request });
  }
}

// A: an account answer.
function onAccount(m: SyncModel, fx: Fx, e: Extract<SyncEvent, { type: "account" }>): void {
  if (e.gen !== m.generation) return;
  const user = e.user;
  const kind: AccountKind = !user ? "none" : user.anon ? "anon" : "user";
  m.account = { kind, id: user?.id ?? null };
  if (kind === "user") fx.push({ do: "clearExplicitLogout" });
  if (kind === "anon" && user && !e.ownerKnown) fx.push({ do: "claimAnon", uid: user.id });
  if (kind !== "user" || !user) {
    stopSync(m, fx);
    m.account = { kind, id: user?.id ?? null };
  } else if (user.id !== m.handledId) {
    m.handledId = user.id;
    fx.push({ do: "signIn", uid: user.id, gen: e.gen });
  }
  fx.push({ do: "initialised" });
}

// B1–B3 answered; C when another account's data is here; else B4.
function onSignInChecked(m: SyncModel, fx: Fx, e: Extract<SyncEvent, { type: "signInChecked" }>): void {
  if (e.check.kind === "error") return show(m, fx, { kind: "error", message: e.check.message });
  if (e.check.kind === "switch") {
    if (m.switching) return;
    m.switching = true;
    show(m, fx, { kind: "checking" });
    stop(m, fx);
    fx.push({ do: "switchAccount", uid: e.uid });
    return;
  }
  show(m, fx, { kind: "checking" });
  fx.push({ do: "fetchTime", next: { step: "signIn", uid: e.uid, gen: e.gen } });
}

function onFocus(m: SyncModel, fx: Fx, e: { now: number; visible: boolean; marker: SyncMarker | null }): void {
  if (!m.running || m.focusChecking || (m.view.kind !== "saved" && m.view.kind !== "ready") || !e.visible) return;
  if (e.now - m.lastFocusCheck < FOCUS_INTERVAL_MS) return;
  m.lastFocusCheck = e.now;
  if (!e.marker) return;
  m.focusChecking = true;
  fx.push({ do: "fetchTime", next: { step: "focus", gen: m.generation, cloudAt: e.marker.cloudAt } });
}

function onTime(m: SyncModel, fx: Fx, e: Extract<SyncEvent, { type: "time" }>): void {
  const next = e.next;
  if (next.step === "signIn") {
    if (next.gen !== m.generation || m.handledId !== next.uid) return;
    fx.push({ do: "flush" }, { do: "read", next: { step: "signInTime", uid: next.uid, gen: next.gen, at: e.updatedAt } });
    return;
  }
  if (next.gen !== m.generation || !m.running || e.error || !e.updatedAt || sameTime(e.updatedAt, next.cloudAt)) return finish(m, fx, "focus");
  fx.push({ do: "flush" }, { do: "read", next: { step: "focusTime", at: e.updatedAt } });
}

function onRead(m: SyncModel, fx: Fx, e: Extract<SyncEvent, { type: "read" }>): void {
  const { local, markers } = e;
  const next = e.next;
  switch (next.step) {
    case "save": {
      const recentChanged = next.includeRecent && m.lastRecent !== null && local.recent !== m.lastRecent;
      if (local.sig === m.lastSig && !recentChanged) return repairIdle(m, fx, markers.marker);
      if (!local.content && !(m.cloudEmpty && local.marks)) return repairIdle(m, fx, markers.marker);
      m.saveInFlight = true;
      show(m, fx, { kind: "saving" });
      const mk = markers.marker;
      fx.push({ do: "send", local, expected: mk && mk.userId === m.account.id ? mk.cloudAt : null, gen: m.generation });
      return;
    }
    case "signInTime": {
      // B4: the cloud row is the one this device last saw or pushed on exit.
      const at = next.at;
      if (at) {
        const mk = markers.marker;
        const x = markers.exit;
        const markerHit = markerFits(mk, next.uid, at, local.sig, mk?.cloudAt);
        const exitHit = markerFits(x, next.uid, at, local.sig, x?.at);
        if (markerHit || exitHit) {
          m.lastRecent = (markerHit ? mk!.recent : x!.recent) ?? null;
          start(m, fx);
          return markSaved(m, fx, local.sig, at, local.content);
        }
      }
      fx.push({ do: "fetchRow", next: { step: "signIn", uid: next.uid, gen: next.gen, local } });
      return;
    }
    case "focusTime": {
      // E3: the changed row may be this device's own exit push.
      const x = markers.exit;
      if (markerFits(x, m.account.id, next.at, local.sig, x?.at)) {
        m.lastRecent = x!.recent ?? null;
        markSaved(m, fx, local.sig, next.at, local.content);
        return finish(m, fx, "focus");
      }
      fx.push({ do: "fetchRow", next: { step: "resolve", local, owner: "focus" } });
      return;
    }
    case "settled":
      if (local.sig !== next.markerSig) {
        show(m, fx, { kind: "pending" });
        armSave(fx);
      }
      return endRestore(m, fx, next.ctx, null);
    case "exitPush":
      if (!local.content || local.sig === m.lastSig) return;
      fx.push({ do: "exitPush", local, userId: m.account.id });
      return;
  }
}

// B5, B6: the row after a sign-in.
function onSignInRow(m: SyncModel, fx: Fx, next: Extract<RowNext, { step: "signIn" }>, got: FetchedRow, markers: Markers, deps: MachineDeps): void {
  const { uid, gen, local } = next;
  if (gen !== m.generation || m.handledId !== uid) return;
  if (got.error) {
    show(m, fx, { kind: "error", message: got.error });
    fx.push({ do: "arm", timer: "signIn", ms: RETRY_DELAY_MS, fire: { type: "signInRetry", uid, gen } });
    return;
  }
  const row = got.info;
  const rowDoc = got.doc;
  const mk = markers.marker;
  m.cloudEmpty = !row || !got.content;
  if (!row || (!rowDoc && !local.content)) {
    m.lastSig = null;
    m.lastRecent = null;
    start(m, fx);
    if (local.content || local.marks) return askSave(m, fx, false);
    return show(m, fx, { kind: "ready" });
  }
  const fetched = { data: rowDoc, updatedAt: row.updatedAt };
  if (rowDoc && got.sig === local.sig) {
    m.lastRecent = got.recent;
    fx.push({ do: "foldRecent", settings: got.settings });
    start(m, fx);
    return markSaved(m, fx, local.sig, row.updatedAt, local.content);
  }
  if (!local.content) return beginRestore(m, fx, "incoming", fetched);
  if (mk && mk.userId === uid) {
    const current = mk.sigVer === SIG_VERSION;
    const localChanged = current ? local.sig !== mk.sig : !rowDoc || got.sig !== local.sig;
    const cloudChanged = !sameTime(row.updatedAt, mk.cloudAt);
    if (!localChanged && !cloudChanged) {
      start(m, fx);
      return markSaved(m, fx, local.sig, row.updatedAt, local.content);
    }
    if (cloudChanged && !localChanged) return beginRestore(m, fx, "incoming", fetched);
    if (cloudChanged && localChanged) {
      if (rowDoc) return beginRestore(m, fx, "incoming", fetched);
      return choose(m, fx, deps, row, local.doc);
    }
    m.lastSig = current ? mk.sig : null;
    start(m, fx);
    return askSave(m, fx, false);
  }
  if (rowDoc) return beginRestore(m, fx, "incoming", fetched);
  choose(m, fx, deps, row, local.doc);
}

// D4–D7: the conditional save answered.
function onSent(m: SyncModel, fx: Fx, e: Extract<SyncEvent, { type: "sent" }>): void {
  if (e.gen !== m.generation || !m.running) return finish(m, fx, "save");
  const r = e.answer;
  if (r.conflict) return void fx.push({ do: "fetchRow", next: { step: "resolve", local: e.local, owner: "save" } });
  if (r.error || !r.updatedAt) {
    fx.push({ do: "warn", text: SAVE_FAILED_WARNING, detail: r.error ?? "updatedAt無し" });
    show(m, fx, { kind: "pending" });
    armRetry(fx);
    return finish(m, fx, "save");
  }
  m.lastRecent = e.local.recent;
  markSaved(m, fx, e.local.sig, r.updatedAt, e.local.content);
  finish(m, fx, "save");
}

// F: the row changed elsewhere.
function onResolveRow(m: SyncModel, fx: Fx, next: Extract<RowNext, { step: "resolve" }>, got: FetchedRow, deps: MachineDeps): void {
  const { local, owner } = next;
  if (got.error || !got.info) {
    // A failed read, or a row removed elsewhere: retry later (a missing row is written afresh).
    if (!got.error && !got.info) fx.push({ do: "forgetMarker" });
    if (m.running) {
      show(m, fx, { kind: "pending" });
      armRetry(fx);
    }
    return finish(m, fx, owner);
  }
  if (got.doc && got.sig === local.sig) {
    m.lastRecent = got.recent;
    fx.push({ do: "foldRecent", settings: got.settings });
    markSaved(m, fx, local.sig, got.info.updatedAt, local.content);
    return finish(m, fx, owner);
  }
  if (got.doc) return beginRestore(m, fx, "incoming", { data: got.doc, updatedAt: got.info.updatedAt }, { owner });
  choose(m, fx, deps, got.info, local.doc);
  finish(m, fx, owner);
}

// G5–G10: after the merge (and its write-back, when one was needed).
function settle(m: SyncModel, fx: Fx, ctx: RestoreCtx, f: MergeFacts, writeBack: SaveAnswer | null, clock: Clock): void {
  let synced = true;
  let markerSig = f.merged.sig;
  let at = f.at;
  if (writeBack) {
    if (writeBack.error || writeBack.conflict || !writeBack.updatedAt) {
      synced = false;
      markerSig = f.rowSig;
      fx.push({ do: "warn", text: WRITE_BACK_WARNING, detail: writeBack.error ?? "競合" });
    } else {
      at = writeBack.updatedAt;
    }
  }
  if (ctx.gen !== m.generation) return endRestore(m, fx, ctx, null);
  m.lastRecent = null;
  if (ctx.uid) fx.push({ do: "writeMarker", marker: { userId: ctx.uid, sig: markerSig, cloudAt: at, sigVer: SIG_VERSION } });
  if (synced) fx.push({ do: "dropStash" });
  m.cloudEmpty = !(synced || !f.rowDoc ? f.merged.content : f.rowContent);
  if (f.changedLocally || ctx.forceReload) {
    const last = clock.reloadedAt;
    if (Number.isFinite(last) && last > 0 && clock.now - last < RELOAD_GUARD_MS) {
      fx.push({ do: "warn", text: RELOAD_SKIPPED_WARNING });
    } else {
      fx.push({ do: "reload", now: clock.now });
      return endRestore(m, fx, ctx, null);
    }
  }
  start(m, fx);
  if (synced) {
    markSaved(m, fx, markerSig, at, f.merged.content);
    fx.push({ do: "flush" }, { do: "read", next: { step: "settled", ctx, markerSig } });
    return;
  }
  m.lastSig = f.rowSig;
  show(m, fx, { kind: "pending" });
  armRetry(fx);
  endRestore(m, fx, ctx, null);
}

// ---------------------------------------------------------------- B2: whose data is this?

export type Ownership = "adopt" | "proceed" | "transfer" | "switch";

/**
 * The store's data belongs to `owner` (the owner record, else the marker's user); `transferFrom` is
 * the anonymous user whose data goes to the account being signed in, when a link is under way.
 */
export function ownership(owner: string | null, transferFrom: string | null, uid: string): Ownership {
  if (!owner) return "adopt";
  if (owner === uid) return "proceed";
  if (transferFrom !== null && transferFrom === owner) return "transfer";
  return "switch";
}
