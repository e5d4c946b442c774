// Per-user read state of the feeds: the local copy for all kinds, the outbox of changes the service
// has not confirmed, and their writes to note_user_state.
import { communityEnv, readJsonKey, writeJsonKey } from "./env";
import { markStoragePressure } from "../store/localStore";

export const STATE_KEY = "toravel.newnotes.state.v1";
export const OUTBOX_KEY = "toravel.newnotes.outbox.v4";
const OLD_OUTBOX_KEYS = ["toravel.newnotes.outbox.v1", "toravel.newnotes.outbox.v2", "toravel.newnotes.outbox.v3"];
export const OUTBOX_LIMIT = 1000;
export const FLUSH_INTERVAL_MS = 30_000;

export interface LocalReadState {
  seen: Record<string, true>;
  later: Record<string, true>;
}
export interface LaterEntry {
  on: boolean;
  token: string;
  at: number;
}
export interface UserOutbox {
  seen: Record<string, number>;
  later: Record<string, LaterEntry>;
}
export type Outbox = Record<string, UserOutbox>;

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

export function readState(): LocalReadState {
  const raw = readJsonKey<unknown>(STATE_KEY, {});
  const out: LocalReadState = { seen: {}, later: {} };
  if (!isObj(raw)) return out;
  for (const f of ["seen", "later"] as const) {
    const m = raw[f];
    if (isObj(m)) for (const [k, v] of Object.entries(m)) if (v === true) out[f][k] = true;
  }
  return out;
}

/** Local change times per item id (this page's life): a response older than the change loses. */
const localChangeAt = new Map<string, number>();
export const localChangedAt = (id: string): number | undefined => localChangeAt.get(id);

const listeners = new Set<() => void>();
export function onReadStateChange(cb: () => void): () => void {
  listeners.add(cb);
  return () => listeners.delete(cb);
}
function tell(): void {
  for (const cb of [...listeners]) cb();
}

function writeState(s: LocalReadState): boolean {
  return writeJsonKey(STATE_KEY, s);
}

/** The outbox, with older versions removed and malformed entries skipped. */
export function readOutbox(): Outbox {
  const store = communityEnv().storage();
  if (store) for (const k of OLD_OUTBOX_KEYS) if (store.getItem(k) !== null) store.removeItem(k);
  const raw = readJsonKey<unknown>(OUTBOX_KEY, {});
  const out: Outbox = {};
  if (!isObj(raw)) return out;
  for (const [uid, box] of Object.entries(raw)) {
    if (!isObj(box)) continue;
    const u: UserOutbox = { seen: {}, later: {} };
    if (isObj(box.seen)) for (const [id, at] of Object.entries(box.seen)) if (typeof at === "number" && Number.isFinite(at)) u.seen[id] = at;
    if (isObj(box.later)) {
      for (const [id, e] of Object.entries(box.later)) {
        if (isObj(e) && typeof e.on === "boolean" && typeof e.token === "string" && typeof e.at === "number") u.later[id] = { on: e.on, token: e.token, at: e.at };
      }
    }
    out[uid] = u;
  }
  return out;
}

/** Stores the outbox, keeping only the newest 1000 entries over all users. */
export function writeOutbox(box: Outbox): boolean {
  const all: Array<{ uid: string; f: "seen" | "later"; id: string; at: number }> = [];
  for (const [uid, u] of Object.entries(box)) {
    for (const [id, at] of Object.entries(u.seen)) all.push({ uid, f: "seen", id, at });
    for (const [id, e] of Object.entries(u.later)) all.push({ uid, f: "later", id, at: e.at });
  }
  if (all.length > OUTBOX_LIMIT) {
    all.sort((a, b) => b.at - a.at);
    const drop = all.slice(OUTBOX_LIMIT);
    for (const d of drop) delete box[d.uid]?.[d.f][d.id];
    console.warn(`[toravel newnotes] 送信待ちが上限（1000件）を超えたので古い方を捨てました（${drop.length}件）`);
  }
  for (const [uid, u] of Object.entries(box)) if (!Object.keys(u.seen).length && !Object.keys(u.later).length) delete box[uid];
  return writeJsonKey(OUTBOX_KEY, box);
}

function userBox(box: Outbox, uid: string): UserOutbox {
  return (box[uid] ??= { seen: {}, later: {} });
}

export function pendingCount(uid: string): number {
  const u = readOutbox()[uid];
  return u ? Object.keys(u.seen).length + Object.keys(u.later).length : 0;
}

export function isPendingSeen(uid: string | null, id: string): boolean {
  return !!uid && !!readOutbox()[uid]?.seen[id];
}
export function pendingLater(uid: string | null, id: string): LaterEntry | undefined {
  return uid ? readOutbox()[uid]?.later[id] : undefined;
}

// Writes of the same user and item run one after another.
const chains = new Map<string, Promise<unknown>>();
const inFlight = new Map<string, Set<Promise<unknown>>>();
function serialise<T>(uid: string, id: string, job: () => Promise<T>): Promise<T> {
  const key = `${uid}\n${id}`;
  const prev = chains.get(key) ?? Promise.resolve();
  const next = prev.then(job, job);
  const settled = next.catch(() => undefined);
  chains.set(key, settled);
  const set = inFlight.get(uid) ?? new Set();
  set.add(settled);
  inFlight.set(uid, set);
  void settled.then(() => {
    set.delete(settled);
    if (chains.get(key) === settled) chains.delete(key);
  });
  return next;
}

async function sameUser(uid: string): Promise<boolean> {
  return (await communityEnv().userId()) === uid;
}

async function writeSeen(uid: string, ids: readonly string[]): Promise<void> {
  const client = await communityEnv().client();
  if (!client) throw new Error("cloud disabled");
  if (!(await sameUser(uid))) throw new Error("owner changed");
  const now = new Date(communityEnv().now()).toISOString();
  const rows = [...new Set(ids)].map((note_id) => ({ user_id: uid, note_id, seen_at: now, updated_at: now }));
  const { error } = await client.from("note_user_state").upsert(rows, { onConflict: "user_id,note_id" });
  if (error) throw error;
}

async function writeLater(uid: string, id: string, on: boolean): Promise<void> {
  const client = await communityEnv().client();
  if (!client) throw new Error("cloud disabled");
  if (!(await sameUser(uid))) throw new Error("owner changed");
  const now = new Date(communityEnv().now()).toISOString();
  const { error } = await client.from("note_user_state").upsert({ user_id: uid, note_id: id, later: on, updated_at: now }, { onConflict: "user_id,note_id" });
  if (error) throw error;
}

/** Marks items seen locally and, for the signed-in user, on the service. False when storage is full. */
export async function markSeen(ids: readonly string[]): Promise<boolean> {
  const state = readState();
  const fresh = [...new Set(ids)].filter((id) => !state.seen[id]);
  if (!fresh.length) return true;
  const now = communityEnv().now();
  for (const id of fresh) {
    state.seen[id] = true;
    localChangeAt.set(id, now);
  }
  if (!writeState(state)) {
    markStoragePressure();
    return false;
  }
  tell();
  const uid = await communityEnv().userId();
  if (!uid) return true;
  const box = readOutbox();
  const u = userBox(box, uid);
  for (const id of fresh) u.seen[id] = now;
  writeOutbox(box);
  const job = serialise(uid, "\u0000seen", () => writeSeen(uid, fresh));
  job.then(
    async () => {
      if (!(await sameUser(uid))) return;
      const b = readOutbox();
      const bu = b[uid];
      if (!bu) return;
      for (const id of fresh) delete bu.seen[id];
      writeOutbox(b);
    },
    (e) => console.warn(`[toravel newnotes] 既読の保存に失敗（${fresh.length}件・後で送り直します）:`, e),
  );
  return true;
}

function randomToken(): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (c?.randomUUID) return c.randomUUID();
  let r = "";
  for (let i = 0; i < 8; i++) r += Math.floor(Math.random() * 36).toString(36);
  return `${communityEnv().now().toString(36)}-${r}`;
}

/** Flips the later flag locally and queues its write behind earlier ones. False when storage is full. */
export async function toggleLater(id: string): Promise<boolean> {
  const state = readState();
  const on = !state.later[id];
  if (on) state.later[id] = true;
  else delete state.later[id];
  const now = communityEnv().now();
  localChangeAt.set(id, now);
  if (!writeState(state)) {
    markStoragePressure();
    return false;
  }
  tell();
  const uid = await communityEnv().userId();
  if (!uid) return true;
  const token = randomToken();
  const box = readOutbox();
  userBox(box, uid).later[id] = { on, token, at: now };
  writeOutbox(box);
  serialise(uid, id, () => writeLater(uid, id, on)).then(
    () => {
      const b = readOutbox();
      if (b[uid]?.later[id]?.token === token) {
        delete b[uid].later[id];
        writeOutbox(b);
      }
    },
    (e) => console.warn("[toravel newnotes] 「後で見る」の保存に失敗（後で送り直します）:", e),
  );
  return true;
}

const lastFlush = new Map<string, number>();
const flushing = new Map<string, Promise<boolean>>();
let unreadInvalidator: () => void = () => {};
export function setUnreadInvalidator(fn: () => void): void {
  unreadInvalidator = fn;
}

/** Sends the user's pending state changes; at most one flush per 30 s; true when nothing is left. */
export function flushOutbox(uid: string): Promise<boolean> {
  if (pendingCount(uid) === 0) return Promise.resolve(true);
  const running = flushing.get(uid);
  if (running) return running;
  const now = communityEnv().now();
  const last = lastFlush.get(uid);
  if (last !== undefined && now - last < FLUSH_INTERVAL_MS) return Promise.resolve(false);
  lastFlush.set(uid, now);
  const p = (async () => {
    const u = readOutbox()[uid];
    if (!u) return true;
    const seenIds = Object.keys(u.seen);
    try {
      if (seenIds.length) {
        await serialise(uid, "\u0000seen", () => writeSeen(uid, seenIds));
        const b = readOutbox();
        if (b[uid]) for (const id of seenIds) if (b[uid].seen[id] === u.seen[id]) delete b[uid].seen[id];
        writeOutbox(b);
      }
      for (const [id, e] of Object.entries(u.later)) {
        await serialise(uid, id, () => writeLater(uid, id, e.on));
        const b = readOutbox();
        if (b[uid]?.later[id]?.token === e.token) {
          delete b[uid].later[id];
          writeOutbox(b);
        }
      }
    } catch (e) {
      console.warn("[toravel newnotes] 送信待ちの送信に失敗（後で送り直します）:", e);
    }
    unreadInvalidator();
    return pendingCount(uid) === 0;
  })().finally(() => flushing.delete(uid));
  flushing.set(uid, p);
  return p;
}

/** Waits for the user's writes in flight, then flushes what is left; true when nothing is pending. */
export async function waitForOutbox(uid: string): Promise<boolean> {
  const set = inFlight.get(uid);
  if (set?.size) await Promise.all([...set]);
  if (!(await sameUser(uid))) return false;
  if (pendingCount(uid) === 0) return true;
  await flushOutbox(uid);
  return pendingCount(uid) === 0;
}

/** Merges a page answer's states into the local copy (the outbox and later local changes win). */
export function mergeServerStates(uid: string | null, rows: ReadonlyArray<{ id: string; seen: boolean; later: boolean }>, requestedAt: number): void {
  const state = readState();
  const box = readOutbox();
  const u = uid ? box[uid] : undefined;
  let boxChanged = false;
  let changed = false;
  for (const r of rows) {
    if (u?.seen[r.id] !== undefined && r.seen) {
      delete u.seen[r.id];
      boxChanged = true;
    }
    const pl = u?.later[r.id];
    if (pl && pl.on === r.later) {
      delete u!.later[r.id];
      boxChanged = true;
    }
    const changedLocally = (localChangeAt.get(r.id) ?? -Infinity) >= requestedAt;
    if (!changedLocally) {
      const seenPending = u?.seen[r.id] !== undefined && !r.seen;
      if (!seenPending && r.seen && !state.seen[r.id]) {
        state.seen[r.id] = true;
        changed = true;
      }
      if (!u?.later[r.id] && !!state.later[r.id] !== r.later) {
        if (r.later) state.later[r.id] = true;
        else delete state.later[r.id];
        changed = true;
      }
    }
  }
  if (boxChanged) writeOutbox(box);
  if (changed) {
    writeState(state);
    tell();
  }
}

/** Removes seen ids (pruning); later ids and pending ones are kept by the caller's choice. */
export function removeSeen(ids: readonly string[]): number {
  const state = readState();
  let n = 0;
  for (const id of ids) if (state.seen[id]) {
    delete state.seen[id];
    n++;
  }
  if (n) writeState(state);
  return n;
}

export function resetReadStateForTests(): void {
  localChangeAt.clear();
  chains.clear();
  inFlight.clear();
  lastFlush.clear();
  flushing.clear();
  listeners.clear();
}
