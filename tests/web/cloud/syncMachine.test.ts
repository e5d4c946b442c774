// The sync's transition alone: each decision as a table of models, events and the effects they ask for.
import { describe, expect, it } from "vitest";
import {
  FOCUS_INTERVAL_MS,
  initialModel,
  MSG,
  ownership,
  RELOAD_GUARD_MS,
  RETRY_DELAY_MS,
  SAVE_DELAY_MS,
  transition,
  type Effect,
  type FetchedRow,
  type LocalReading,
  type MergeFacts,
  type RestoreCtx,
  type SyncEvent,
  type SyncMarker,
  type SyncModel,
} from "../../../lib/cloud/syncMachine";
import { SIG_VERSION } from "../../../lib/cloud/signature";
import type { RowInfo } from "../../../lib/cloud/backupRows";
import type { BackupSnapshot, SnapshotSummary } from "../../../lib/store/snapshot";

const U = "user-u";
const T1 = "2026-03-01T12:00:00.000Z";
const T2 = "2026-03-01T12:05:00.000Z";
const summary = { sheets: 0 } as unknown as SnapshotSummary;
const deps = { summarize: () => summary };
const info: RowInfo = { updatedAt: T2, device: "ブラウザ版", summary };

const model = (over: Partial<SyncModel> = {}): SyncModel => ({ ...initialModel(3), account: { kind: "user", id: U }, handledId: U, ...over });
const local = (over: Partial<LocalReading> = {}): LocalReading => ({ doc: { app: "toravel" } as unknown as BackupSnapshot, sig: "L", recent: "r", content: true, marks: false, ...over });
const marker = (over: Partial<SyncMarker> = {}): SyncMarker => ({ userId: U, sig: "L", cloudAt: T1, sigVer: SIG_VERSION, ...over });
const row = (over: Partial<FetchedRow> = {}): FetchedRow => ({ error: null, info, doc: { app: "toravel" }, sig: "C", recent: "rc", settings: {}, content: true, ...over });
const run = (m: SyncModel, e: SyncEvent) => transition(m, e, deps);
const kinds = (fx: Effect[]) => fx.map((e) => e.do);
const find = <D extends Effect["do"]>(fx: Effect[], d: D) => fx.find((e) => e.do === d) as Extract<Effect, { do: D }> | undefined;
const shown = (fx: Effect[]) => fx.filter((e) => e.do === "show").map((e) => (e as Extract<Effect, { do: "show" }>).view.kind);

/** What a sign-in row leads to, in one word. */
function outcome(fx: Effect[]): string {
  if (find(fx, "restore")) return "restore";
  if (shown(fx).includes("choose")) return "choose";
  if (find(fx, "read")?.next.step === "save") return "save";
  if (shown(fx).includes("saved")) return "saved";
  if (shown(fx).includes("ready")) return "ready";
  if (shown(fx).includes("error")) return "error";
  return "nothing";
}

describe("a sign-in's row decides between saving, restoring and asking", () => {
  const signInRow = (m: SyncModel, l: LocalReading, r: FetchedRow, mk: SyncMarker | null) =>
    run(m, { type: "row", next: { step: "signIn", uid: U, gen: m.generation, local: l }, row: r, markers: { marker: mk, exit: null } });

  it.each([
    { name: "no row, local content: save now", r: row({ info: null, doc: null, sig: null, content: false }), l: local(), mk: null, want: "save", cloudEmpty: true },
    { name: "no row, only event marks: save now", r: row({ info: null, doc: null, sig: null, content: false }), l: local({ content: false, marks: true }), mk: null, want: "save", cloudEmpty: true },
    { name: "no row, nothing local: ready", r: row({ info: null, doc: null, sig: null, content: false }), l: local({ content: false }), mk: null, want: "ready", cloudEmpty: true },
    { name: "a row without a document and an empty device: ready", r: row({ doc: null, sig: null, content: false }), l: local({ content: false }), mk: null, want: "ready", cloudEmpty: true },
    { name: "the row equals the device: saved", r: row({ sig: "L" }), l: local(), mk: null, want: "saved", cloudEmpty: false },
    { name: "an empty device takes the row", r: row(), l: local({ content: false }), mk: null, want: "restore", cloudEmpty: false },
    { name: "no marker: merge with the row", r: row(), l: local(), mk: null, want: "restore", cloudEmpty: false },
    { name: "no marker and no document: ask", r: row({ doc: null, sig: null, content: false }), l: local(), mk: null, want: "choose", cloudEmpty: true },
    { name: "another user's marker counts as none", r: row({ doc: null, sig: null, content: false }), l: local(), mk: marker({ userId: "other" }), want: "choose", cloudEmpty: true },
    { name: "marker in step on both sides: saved", r: row({ info: { ...info, updatedAt: T1 } }), l: local(), mk: marker(), want: "saved", cloudEmpty: false },
    { name: "only the cloud changed: restore", r: row(), l: local(), mk: marker(), want: "restore", cloudEmpty: false },
    { name: "both changed: restore", r: row(), l: local({ sig: "L2" }), mk: marker(), want: "restore", cloudEmpty: false },
    { name: "both changed, no document: ask", r: row({ doc: null, sig: null, content: false }), l: local({ sig: "L2" }), mk: marker(), want: "choose", cloudEmpty: true },
    { name: "only this device changed: save", r: row({ info: { ...info, updatedAt: T1 } }), l: local({ sig: "L2" }), mk: marker(), want: "save", cloudEmpty: false },
    { name: "an old marker with the row's signature equal to the device's: in step", r: row({ info: { ...info, updatedAt: T1 }, sig: "L" }), l: local(), mk: marker({ sigVer: 1, sig: "x" }), want: "saved", cloudEmpty: false },
    { name: "an old marker, row document differing: save", r: row({ info: { ...info, updatedAt: T1 } }), l: local(), mk: marker({ sigVer: 1 }), want: "save", cloudEmpty: false },
    { name: "the same row time written as another text is the same time", r: row({ info: { ...info, updatedAt: "2026-03-01T12:00:00Z" } }), l: local(), mk: marker(), want: "saved", cloudEmpty: false },
  ])("$name", ({ r, l, mk, want, cloudEmpty }) => {
    const { state, effects } = signInRow(model(), l, r, mk);
    expect(outcome(effects)).toBe(want);
    expect(state.cloudEmpty).toBe(cloudEmpty);
    // Sync runs exactly when it is in step or about to save; a restore or a choice stops it.
    expect(state.running).toBe(want === "save" || want === "saved" || want === "ready");
  });

  it("only this device changed: the save compares with the marker's signature", () => {
    const { state } = signInRow(model(), local({ sig: "L2" }), row({ info: { ...info, updatedAt: T1 } }), marker({ sig: "M" }));
    expect(state.lastSig).toBe("M");
    const old = signInRow(model(), local({ sig: "L2" }), row({ info: { ...info, updatedAt: T1 } }), marker({ sigVer: 1 }));
    expect(old.state.lastSig).toBeNull();
  });

  it("a row equal to the device folds in its recent opponents and keeps their signature", () => {
    const { state, effects } = signInRow(model(), local(), row({ sig: "L", recent: "rc", settings: { recentOpponents: [] } }), null);
    expect(find(effects, "foldRecent")?.settings).toEqual({ recentOpponents: [] });
    expect(state.lastRecent).toBe("rc");
    expect(find(effects, "writeMarker")?.marker).toEqual({ userId: U, sig: "L", cloudAt: T2, sigVer: SIG_VERSION, recent: "rc" });
  });

  it("a service error shows it and asks again in 30 s, for the same user and generation only", () => {
    const { effects } = signInRow(model(), local(), row({ error: "network down", info: null }), null);
    expect(shown(effects)).toEqual(["error"]);
    const arm = find(effects, "arm")!;
    expect(arm).toMatchObject({ timer: "signIn", ms: RETRY_DELAY_MS });
    expect(kinds(run(model(), arm.fire).effects)).toEqual(["signIn"]);
    expect(run(model({ generation: 4 }), arm.fire).effects).toEqual([]);
    expect(run(model({ handledId: "other" }), arm.fire).effects).toEqual([]);
  });

  it.each([
    { name: "a newer generation", m: model({ generation: 4 }) },
    { name: "another user handled since", m: model({ handledId: "other" }) },
  ])("drops an answer after $name", ({ m }) => {
    expect(run(m, { type: "row", next: { step: "signIn", uid: U, gen: 3, local: local() }, row: row(), markers: { marker: null, exit: null } }).effects).toEqual([]);
    expect(run(m, { type: "time", next: { step: "signIn", uid: U, gen: 3 }, updatedAt: T1, error: null }).effects).toEqual([]);
  });
});

describe("the first look at the row time skips the download when a marker names it", () => {
  const at = (m: SyncModel, mk: SyncMarker | null, exit: { userId: string; at: string; sig: string; sigVer: number; recent?: string } | null, when: string | null) =>
    run(m, { type: "read", next: { step: "signInTime", uid: U, gen: 3, at: when }, local: local(), markers: { marker: mk, exit } });

  it.each([
    { name: "the marker", mk: marker({ recent: "mr" }), exit: null, when: T1, hit: true, recent: "mr" },
    { name: "the exit push", mk: null, exit: { userId: U, at: T1, sig: "L", sigVer: SIG_VERSION, recent: "xr" }, when: T1, hit: true, recent: "xr" },
    { name: "a marker of another time", mk: marker(), exit: null, when: T2, hit: false, recent: null },
    { name: "a marker of another signature", mk: marker({ sig: "other" }), exit: null, when: T1, hit: false, recent: null },
    { name: "a marker of another version", mk: marker({ sigVer: 11 }), exit: null, when: T1, hit: false, recent: null },
    { name: "a marker of another user", mk: marker({ userId: "x" }), exit: null, when: T1, hit: false, recent: null },
    { name: "no row time", mk: marker(), exit: null, when: null, hit: false, recent: null },
  ])("$name", ({ mk, exit, when, hit, recent }) => {
    const { state, effects } = at(model(), mk, exit, when);
    if (hit) {
      expect(shown(effects)).toEqual(["saved"]);
      expect(state.running).toBe(true);
      expect(state.lastRecent).toBe(recent);
    } else {
      expect(kinds(effects)).toEqual(["fetchRow"]);
      expect(state.running).toBe(false);
    }
  });
});

describe("saving", () => {
  const read = (m: SyncModel, l: LocalReading, includeRecent = false, mk: SyncMarker | null = marker()) =>
    run(m, { type: "read", next: { step: "save", includeRecent }, local: l, markers: { marker: mk, exit: null } });

  it.each([
    { name: "a changed document is sent on the marker's time", m: model({ running: true, lastSig: "old" }), l: local(), inc: false, mk: marker(), want: "send", expected: T1 },
    { name: "without a marker of this user the save is unconditional", m: model({ running: true }), l: local(), inc: false, mk: marker({ userId: "x" }), want: "send", expected: null },
    { name: "an unchanged document sends nothing", m: model({ running: true, lastSig: "L", view: { kind: "saved", at: T1 } }), l: local(), inc: false, mk: marker(), want: "nothing" },
    { name: "only recent opponents changed, page still shown: nothing", m: model({ running: true, lastSig: "L", lastRecent: "r0" }), l: local(), inc: false, mk: marker(), want: "nothing" },
    { name: "only recent opponents changed, page hidden: sent", m: model({ running: true, lastSig: "L", lastRecent: "r0" }), l: local(), inc: true, mk: marker(), want: "send", expected: T1 },
    { name: "recent opponents never known: nothing on hide", m: model({ running: true, lastSig: "L" }), l: local(), inc: true, mk: marker(), want: "nothing" },
    { name: "a document without content is not sent", m: model({ running: true }), l: local({ content: false, marks: true }), inc: false, mk: marker(), want: "nothing" },
    { name: "event marks go to an empty cloud document", m: model({ running: true, cloudEmpty: true }), l: local({ content: false, marks: true }), inc: false, mk: marker(), want: "send", expected: T1 },
  ])("$name", ({ m, l, inc, mk, want, expected }) => {
    const { state, effects } = read(m, l, inc, mk);
    if (want === "send") {
      expect(shown(effects)).toEqual(["saving"]);
      expect(find(effects, "send")?.expected).toBe(expected);
      expect(state.saveInFlight).toBe(true);
    } else {
      expect(find(effects, "send")).toBeUndefined();
      expect(state.saveInFlight).toBe(false);
    }
  });

  it.each([
    { view: "pending", mk: marker(), want: ["saved"] },
    { view: "saving", mk: null, want: ["ready"] },
    { view: "saved", mk: marker(), want: [] },
    { view: "error", mk: marker(), want: [] },
  ] as const)("nothing to send from $view shows $want", ({ view, mk, want }) => {
    const m = model({ running: true, lastSig: "L", view: view === "error" ? { kind: "error", message: "x" } : view === "saved" ? { kind: "saved", at: T1 } : { kind: view } });
    expect(shown(read(m, local(), false, mk).effects)).toEqual(want);
  });

  it("asks for a save only while running, and once at a time", () => {
    expect(run(model(), { type: "saveDue" }).effects).toEqual([]);
    expect(kinds(run(model({ running: true }), { type: "saveDue" }).effects)).toEqual(["flush", "disarm", "read"]);
    const busy = run(model({ running: true, saveInFlight: true }), { type: "saveDue" });
    expect(busy.effects).toEqual([]);
    expect(busy.state.saveAgain).toBe(true);
    expect(run(model({ running: true }), { type: "storeChanged" }).effects).toEqual([{ do: "arm", timer: "save", ms: SAVE_DELAY_MS, fire: { type: "saveDue" } }]);
    expect(run(model(), { type: "storeChanged" }).effects).toEqual([]);
  });

  const sent = (m: SyncModel, answer: { updatedAt: string | null; error: string | null; conflict: boolean }, gen = 3) =>
    run(m, { type: "sent", gen, local: local({ recent: "rn" }), answer });

  it.each([
    { name: "success", answer: { updatedAt: T2, error: null, conflict: false }, want: ["saved"], next: "writeMarker" },
    { name: "a service error", answer: { updatedAt: null, error: "boom", conflict: false }, want: ["pending"], next: "arm" },
    { name: "no time returned", answer: { updatedAt: null, error: null, conflict: false }, want: ["pending"], next: "arm" },
    { name: "a conflict", answer: { updatedAt: null, error: null, conflict: true }, want: [], next: "fetchRow" },
  ])("the answer: $name", ({ answer, want, next }) => {
    const { state, effects } = sent(model({ running: true, saveInFlight: true, view: { kind: "saving" } }), answer);
    expect(shown(effects)).toEqual(want);
    expect(find(effects, next as Effect["do"])).toBeDefined();
    // A conflict keeps the save under way until its merge ends.
    expect(state.saveInFlight).toBe(answer.conflict);
    if (next === "arm") expect(find(effects, "arm")).toMatchObject({ timer: "retry", ms: RETRY_DELAY_MS });
    if (next === "writeMarker") {
      expect(find(effects, "writeMarker")?.marker).toEqual({ userId: U, sig: "L", cloudAt: T2, sigVer: SIG_VERSION, recent: "rn" });
      expect(state.lastSig).toBe("L");
    }
  });

  it("an answer for an older generation or a stopped sync only ends the save, and a save asked meanwhile runs at once", () => {
    for (const m of [model({ running: true, saveInFlight: true, saveAgain: true, generation: 4 }), model({ running: false, saveInFlight: true, saveAgain: true })]) {
      const { state, effects } = sent(m, { updatedAt: T2, error: null, conflict: false });
      expect(state.saveInFlight).toBe(false);
      expect(state.saveAgain).toBe(false);
      expect(shown(effects)).toEqual([]);
      expect(effects).toEqual(m.running ? [{ do: "arm", timer: "save", ms: 0, fire: { type: "saveDue" } }] : []);
    }
  });
});

describe("focus checks", () => {
  const focus = (m: SyncModel, over: Partial<{ now: number; visible: boolean; marker: SyncMarker | null }> = {}) =>
    run(m, { type: "focus", now: 100_000, visible: true, marker: marker(), ...over });
  const ok = model({ running: true, view: { kind: "saved", at: T1 } });

  it.each([
    { name: "in step and due", m: ok, over: {}, asks: true, stamped: true },
    { name: "ready", m: model({ running: true, view: { kind: "ready" } }), over: {}, asks: true, stamped: true },
    { name: "not running", m: model({ view: { kind: "saved", at: T1 } }), over: {}, asks: false, stamped: false },
    { name: "already checking", m: model({ running: true, focusChecking: true, view: { kind: "saved", at: T1 } }), over: {}, asks: false, stamped: false },
    { name: "a save pending", m: model({ running: true, view: { kind: "pending" } }), over: {}, asks: false, stamped: false },
    { name: "hidden", m: ok, over: { visible: false }, asks: false, stamped: false },
    { name: "59.999 s after the last", m: { ...ok, lastFocusCheck: 100_000 - FOCUS_INTERVAL_MS + 1 }, over: {}, asks: false, stamped: false },
    { name: "60 s after the last", m: { ...ok, lastFocusCheck: 100_000 - FOCUS_INTERVAL_MS }, over: {}, asks: true, stamped: true },
    { name: "no marker (the time still counts)", m: ok, over: { marker: null }, asks: false, stamped: true },
  ])("$name", ({ m, over, asks, stamped }) => {
    const { state, effects } = focus(m, over);
    expect(kinds(effects)).toEqual(asks ? ["fetchTime"] : []);
    expect(state.focusChecking).toBe(asks || m.focusChecking);
    expect(state.lastFocusCheck === 100_000).toBe(stamped);
  });

  const time = (m: SyncModel, updatedAt: string | null, error: string | null = null, gen = 3) =>
    run(m, { type: "time", next: { step: "focus", gen, cloudAt: T1 }, updatedAt, error });
  const checking = { ...ok, focusChecking: true };

  it.each([
    { name: "the same time", at: T1, err: null, gen: 3, reads: false },
    { name: "the same time in another text", at: "2026-03-01T12:00:00Z", err: null, gen: 3, reads: false },
    { name: "an error", at: null, err: "x", gen: 3, reads: false },
    { name: "an older generation", at: T2, err: null, gen: 2, reads: false },
    { name: "another time", at: T2, err: null, gen: 3, reads: true },
  ])("answer with $name", ({ at, err, gen, reads }) => {
    const { state, effects } = time(checking, at, err, gen);
    expect(kinds(effects)).toEqual(reads ? ["flush", "read"] : []);
    expect(state.focusChecking).toBe(reads);
  });

  it("a changed row that is this device's exit push is marked saved; anything else is resolved", () => {
    const ev = (exit: SyncModel["lastSig"]) =>
      run(checking, { type: "read", next: { step: "focusTime", at: T2 }, local: local(), markers: { marker: marker(), exit: exit === null ? null : { userId: U, at: T2, sig: exit, sigVer: SIG_VERSION, recent: "xr" } } });
    const own = ev("L");
    expect(shown(own.effects)).toEqual(["saved"]);
    expect(own.state).toMatchObject({ focusChecking: false, lastRecent: "xr", lastSig: "L" });
    for (const other of [ev("other"), ev(null)]) {
      expect(find(other.effects, "fetchRow")?.next).toMatchObject({ step: "resolve", owner: "focus" });
      expect(other.state.focusChecking).toBe(true);
    }
  });
});

describe("resolving a changed row", () => {
  const resolve = (m: SyncModel, r: FetchedRow, owner: "save" | "focus" = "save") =>
    run(m, { type: "row", next: { step: "resolve", local: local(), owner }, row: r, markers: { marker: null, exit: null } });
  const busy = model({ running: true, saveInFlight: true, focusChecking: true, view: { kind: "saving" } });

  it.each([
    { name: "a failed read retries", r: row({ error: "x", info: null }), want: ["pending"], forget: false, restore: false },
    { name: "a removed row forgets the marker and retries", r: row({ info: null, doc: null, sig: null }), want: ["pending"], forget: true, restore: false },
    { name: "a row equal to the device is marked saved", r: row({ sig: "L" }), want: ["saved"], forget: false, restore: false },
    { name: "a row with a document is merged", r: row(), want: [], forget: false, restore: true },
    { name: "a row without a document asks", r: row({ doc: null, sig: null }), want: ["choose"], forget: false, restore: false },
  ])("$name", ({ r, want, forget, restore }) => {
    const { state, effects } = resolve(busy, r);
    expect(shown(effects)).toEqual(want);
    expect(!!find(effects, "forgetMarker")).toBe(forget);
    expect(find(effects, "restore")?.ctx.owner ?? null).toBe(restore ? "save" : null);
    // The save that met the conflict ends with the resolve, or with the restore it started.
    expect(state.saveInFlight).toBe(restore);
    expect(state.focusChecking).toBe(true);
  });

  it("a failed read while stopped changes nothing but ends the check", () => {
    const { state, effects } = resolve(model({ focusChecking: true }), row({ error: "x", info: null }), "focus");
    expect(effects).toEqual([]);
    expect(state.focusChecking).toBe(false);
  });
});

describe("after a merge", () => {
  const ctx = (over: Partial<RestoreCtx> = {}): RestoreCtx => ({ id: 1, direction: "incoming", forceReload: false, gen: 3, uid: U, owner: null, request: 7, ...over });
  const facts = (over: Partial<MergeFacts> = {}): MergeFacts => ({ at: T1, merged: local({ sig: "V" }), rowDoc: true, rowSig: "C", rowContent: true, differsFromCloud: false, changedLocally: false, ...over });
  const clock = { now: 1_000_000, reloadedAt: 0 };
  const merged = (c: RestoreCtx, f: MergeFacts, m = model()) => run(m, { type: "merged", ctx: c, error: null, facts: f, clock });

  it("a merge the cloud already holds, unchanged here: marker, saved, then a look for edits made meanwhile", () => {
    const { state, effects } = merged(ctx(), facts());
    expect(find(effects, "writeMarker")?.marker).toEqual({ userId: U, sig: "V", cloudAt: T1, sigVer: SIG_VERSION });
    expect(shown(effects)).toEqual(["saved"]);
    expect(find(effects, "read")?.next).toMatchObject({ step: "settled", markerSig: "V" });
    expect(find(effects, "release")).toBeUndefined();
    expect(state.running).toBe(true);
    const settled = (sig: string) => run(state, { type: "read", next: { step: "settled", ctx: ctx(), markerSig: "V" }, local: local({ sig }), markers: { marker: null, exit: null } });
    expect(kinds(settled("V").effects)).toEqual(["release", "answer"]);
    expect(kinds(settled("V2").effects)).toEqual(["show", "arm", "release", "answer"]);
  });

  it("a merge the cloud lacks is written back first", () => {
    expect(kinds(merged(ctx(), facts({ differsFromCloud: true })).effects)).toEqual(["writeBack"]);
  });

  it.each([
    { name: "written back", answer: { updatedAt: T2, error: null, conflict: false }, sig: "V", at: T2, synced: true },
    { name: "write-back failed", answer: { updatedAt: null, error: "x", conflict: false }, sig: "C", at: T1, synced: false },
    { name: "write-back met a conflict", answer: { updatedAt: null, error: null, conflict: true }, sig: "C", at: T1, synced: false },
  ])("$name: the marker holds what the cloud holds", ({ answer, sig, at, synced }) => {
    const { state, effects } = run(model(), { type: "wroteBack", ctx: ctx(), facts: facts({ differsFromCloud: true }), answer, clock });
    expect(find(effects, "writeMarker")?.marker).toEqual({ userId: U, sig, cloudAt: at, sigVer: SIG_VERSION });
    expect(!!find(effects, "dropStash")).toBe(synced);
    expect(shown(effects)).toEqual(synced ? ["saved"] : ["pending"]);
    if (!synced) {
      expect(find(effects, "warn")?.detail).toBe(answer.error ?? "競合");
      expect(state.lastSig).toBe("C");
      expect(find(effects, "arm")).toMatchObject({ timer: "retry" });
      expect(find(effects, "answer")).toEqual({ do: "answer", request: 7, error: null });
    }
  });

  it.each([
    { name: "changed here", c: ctx(), f: facts({ changedLocally: true }), last: 0, reloads: true },
    { name: "reload asked", c: ctx({ forceReload: true }), f: facts(), last: 0, reloads: true },
    { name: "changed here, reloaded 14.999 s ago", c: ctx(), f: facts({ changedLocally: true }), last: 1_000_000 - RELOAD_GUARD_MS + 1, reloads: false },
    { name: "changed here, reloaded 15 s ago", c: ctx(), f: facts({ changedLocally: true }), last: 1_000_000 - RELOAD_GUARD_MS, reloads: true },
    { name: "unchanged", c: ctx(), f: facts(), last: 0, reloads: false },
  ])("reload: $name", ({ c, f, last, reloads }) => {
    const { state, effects } = run(model(), { type: "merged", ctx: c, error: null, facts: f, clock: { now: 1_000_000, reloadedAt: last } });
    expect(find(effects, "reload")).toEqual(reloads ? { do: "reload", now: 1_000_000 } : undefined);
    expect(state.running).toBe(!reloads);
    expect(!!find(effects, "warn")).toBe(f.changedLocally && !reloads);
  });

  it.each([
    { name: "synced", f: facts({ merged: local({ content: false }), rowContent: true }), empty: true },
    { name: "not synced: the row's document counts", f: facts({ differsFromCloud: true, merged: local({ content: false }), rowContent: true }), fail: true, empty: false },
    { name: "not synced, no row document: the merge counts", f: facts({ differsFromCloud: true, rowDoc: false, merged: local({ content: true }), rowContent: false }), fail: true, empty: false },
  ])("the cloud counts as empty by what it now holds: $name", ({ f, fail, empty }) => {
    const e: SyncEvent = fail
      ? { type: "wroteBack", ctx: ctx(), facts: f, answer: { updatedAt: null, error: "x", conflict: false }, clock }
      : { type: "merged", ctx: ctx(), error: null, facts: f, clock };
    expect(run(model(), e).state.cloudEmpty).toBe(empty);
  });

  it("a failed merge shows its error (or the fallback) and answers it", () => {
    for (const [error, message] of [["quota", "quota"], [null, MSG.restoreFailed]] as const) {
      const { effects } = run(model(), { type: "merged", ctx: ctx(), error, facts: null, clock });
      expect(find(effects, "show")?.view).toEqual({ kind: "error", message });
      expect(find(effects, "answer")).toEqual({ do: "answer", request: 7, error: message });
    }
  });

  it("a merge of an older generation only lets go and answers", () => {
    expect(kinds(merged(ctx({ gen: 2, owner: "save" }), facts(), model({ saveInFlight: true })).effects)).toEqual(["release", "answer"]);
    expect(merged(ctx({ gen: 2, owner: "save" }), facts(), model({ saveInFlight: true })).state.saveInFlight).toBe(false);
  });
});

describe("the account", () => {
  const account = (m: SyncModel, user: { id: string; anon: boolean } | null, ownerKnown = true, gen = m.generation) =>
    run(m, { type: "account", gen, user, ownerKnown });

  it.each([
    { name: "a real user is handled once", m: model({ handledId: null }), user: { id: U, anon: false }, want: ["clearExplicitLogout", "signIn", "initialised"] },
    { name: "the same user again is not handled twice", m: model(), user: { id: U, anon: false }, want: ["clearExplicitLogout", "initialised"] },
    { name: "an anonymous user on an unowned device claims it and stops sync", m: model({ handledId: null, account: { kind: "none", id: null } }), user: { id: "a", anon: true }, ownerKnown: false, want: ["claimAnon", "disarm", "disarm", "unsubscribe", "disarm", "initialised"] },
    { name: "no user stops sync and shows off", m: model({ view: { kind: "saved", at: T1 } }), user: null, want: ["disarm", "disarm", "unsubscribe", "disarm", "show", "initialised"] },
  ])("$name", ({ m, user, ownerKnown, want }) => {
    const { state, effects } = account(m, user, ownerKnown);
    expect(kinds(effects)).toEqual(want);
    expect(state.account).toEqual({ kind: !user ? "none" : user.anon ? "anon" : "user", id: user?.id ?? null });
  });

  it("the view of 'off' is shown while no account is known, as it was when it stopped", () => {
    const { effects } = account(model({ view: { kind: "saved", at: T1 } }), { id: "a", anon: true });
    expect(find(effects, "show")).toEqual({ do: "show", view: { kind: "off" }, account: { kind: "none", id: null } });
  });

  it("an answer of an older watch is dropped", () => {
    expect(account(model(), { id: "x", anon: false }, true, 2).effects).toEqual([]);
  });

  it("stopping forgets the user, the signatures and the focus time", () => {
    const { state } = run(model({ running: true, lastSig: "s", lastRecent: "r", lastFocusCheck: 5, view: { kind: "saved", at: T1 } }), { type: "stop" });
    expect(state).toMatchObject({ running: false, handledId: null, account: { kind: "none", id: null }, lastSig: null, lastRecent: null, lastFocusCheck: -Infinity, view: { kind: "off" } });
    const unwatched = run(model(), { type: "unwatch" });
    expect(unwatched.state.generation).toBe(4);
  });

  it.each([
    { check: { kind: "error", message: "m" } as const, want: ["show"] },
    { check: { kind: "check" } as const, want: ["show", "fetchTime"] },
    { check: { kind: "switch" } as const, want: ["show", "disarm", "disarm", "unsubscribe", "switchAccount"] },
  ])("a sign-in check of $check.kind", ({ check, want }) => {
    expect(kinds(run(model(), { type: "signInChecked", uid: U, gen: 3, check }).effects)).toEqual(want);
  });

  it("an account switch under way is not started twice and ends with its message", () => {
    expect(run(model({ switching: true }), { type: "signInChecked", uid: U, gen: 3, check: { kind: "switch" } }).effects).toEqual([]);
    const done = run(model({ switching: true }), { type: "switched", message: MSG.parkFailed });
    expect(done.state.switching).toBe(false);
    expect(done.state.view).toEqual({ kind: "error", message: MSG.parkFailed });
  });

  it.each([
    { owner: null, transfer: null, want: "adopt" },
    { owner: U, transfer: null, want: "proceed" },
    { owner: U, transfer: "anon", want: "proceed" },
    { owner: "anon", transfer: "anon", want: "transfer" },
    { owner: "other", transfer: "anon", want: "switch" },
    { owner: "other", transfer: null, want: "switch" },
  ])("the data of owner $owner with transfer from $transfer: $want", ({ owner, transfer, want }) => {
    expect(ownership(owner, transfer, U)).toBe(want);
  });
});

describe("the user's choice and the exit push", () => {
  const choosing = model({ view: { kind: "choose", cloud: info, local: summary } });

  it.each([
    { m: choosing, e: { type: "useCloud" } as const, direction: "incoming" },
    { m: choosing, e: { type: "keepLocal" } as const, direction: "local" },
    { m: model({ view: { kind: "saved", at: T1 } }), e: { type: "useCloud" } as const, direction: null },
  ])("$e.type from $m.view.kind", ({ m, e, direction }) => {
    const { effects } = run(m, e);
    expect(find(effects, "restore")?.ctx.direction ?? null).toBe(direction);
    if (direction) expect(shown(effects)).toEqual(["checking"]);
  });

  it("decides later and reopens with the same fields", () => {
    const later = run(choosing, { type: "later" }).state;
    expect(later.view).toEqual({ kind: "postponed", cloud: info, local: summary });
    expect(run(later, { type: "reopen" }).state.view).toEqual(choosing.view);
    expect(run(choosing, { type: "reopen" }).effects).toEqual([]);
  });

  it("a restore asked from the settings reloads afterwards and numbers its hold", () => {
    const { state, effects } = run(model({ restores: 4 }), { type: "restoreAsked", request: 9 });
    expect(find(effects, "restore")?.ctx).toEqual({ id: 5, direction: "incoming", forceReload: true, gen: 3, uid: U, owner: null, request: 9 });
    expect(state.restores).toBe(5);
  });

  it.each([
    { name: "a changed document", m: model({ running: true, lastSig: "old" }), l: local(), sends: true },
    { name: "the last synchronised document", m: model({ running: true, lastSig: "L" }), l: local(), sends: false },
    { name: "a document without content", m: model({ running: true }), l: local({ content: false }), sends: false },
  ])("exit push of $name", ({ m, l, sends }) => {
    expect(kinds(run(m, { type: "pagehide" }).effects)).toEqual(["flush", "read"]);
    expect(run(model(), { type: "pagehide" }).effects).toEqual([]);
    const { effects } = run(m, { type: "read", next: { step: "exitPush" }, local: l, markers: { marker: null, exit: null } });
    expect(find(effects, "exitPush")).toEqual(sends ? { do: "exitPush", local: l, userId: U } : undefined);
  });

  it("the page becoming hidden saves with recent opponents; becoming visible checks the row", () => {
    const m = model({ running: true, view: { kind: "saved", at: T1 } });
    expect(find(run(m, { type: "visibility", now: 100_000, visible: false, marker: marker() }).effects, "read")?.next).toEqual({ step: "save", includeRecent: true });
    expect(kinds(run(m, { type: "visibility", now: 100_000, visible: true, marker: marker() }).effects)).toEqual(["fetchTime"]);
  });
});
