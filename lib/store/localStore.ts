// The one module through which the pages read and write their local data.
// Everything is synchronous and runs on the page's script thread.

import {
  ACCOUNT_DATA_KEYS,
  RECORD_TOMBSTONE_KEYS,
  ACCOUNT_STASH_PREFIX,
  BOOKKEEPING_FIELDS,
  CACHED_KEYS,
  DEVICE_LOCAL_FIELDS,
  EVICTABLE_KEYS,
  K,
  WIPE_EXTRA_KEYS,
} from "./keys";
import { STORAGE_PRESSURE_EVENT } from "../bridge/windowEvents";
import { invokeCommand } from "../bridge/backendBridge";
import { noteStoreWrite, startDurableCopy, whenStoreSaved, type DurableCopy } from "./durableCopy";
import { requireAllRecordKinds } from "./recordRegistry";

// ---------------------------------------------------------------- types

/** The part of the Web Storage interface the store uses; tests hand in an in-memory one. */
export interface StorageLike {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface Tombstone {
  id: string;
  at: string;
}

export interface CheckTombstone {
  itemId: string;
  date: string;
  at: string;
}

/** One match as the pages keep it; the match-log module owns the meaning of the other fields. */
export interface MatchLog {
  id: string;
  createdAt?: string;
  updatedAt?: string;
  yourCharId?: string;
  oppCharId?: string;
  [field: string]: unknown;
}

/** The settings object; fields belong to the parts of the pages that use them. */
export interface AppSettings {
  settingsUpdatedAt?: string;
  recentOpponents?: string[];
  recentOpponentsAt?: Record<string, number>;
  lastMatchup?: Record<string, unknown> & { ts?: number };
  lastRoute?: { path: string; ts: number };
  displayName?: string;
  ocrHotkey?: string;
  focusCharId?: string;
  lang?: string;
  [field: string]: unknown;
}

export type JsonObject = Record<string, unknown>;

export interface StoreEnvironment {
  /** The origin's local storage, or null when the page has none. */
  storage: StorageLike | null;
  /** Where the storage-pressure event goes and the storage/pagehide events come from (the window). */
  events: EventTarget | null;
  /** True when the browser offers user-agent client hints (the larger budget). */
  hasUserAgentData: () => boolean;
  now: () => number;
  randomUUID: (() => string) | null;
  /** The desktop shell's durable copy (durableCopy.ts), or null: a browser keeps Web Storage alone. */
  durable: DurableCopy | null;
}

// ---------------------------------------------------------------- environment

function defaultStorage(): StorageLike | null {
  try {
    const s = (globalThis as { localStorage?: StorageLike }).localStorage;
    return s ?? null;
  } catch {
    // Some browsers throw on access when storage is disabled.
    return null;
  }
}

// The shell hands its copy over before the page's scripts run; a shell without it (or a browser)
// has no copy, and the store keeps to Web Storage.
function defaultDurableCopy(): DurableCopy | null {
  const w = globalThis as { __TORAVEL__?: unknown; __TORAVEL_STORE_COPY__?: unknown };
  const entries = w.__TORAVEL_STORE_COPY__;
  if (!w.__TORAVEL__ || !entries || typeof entries !== "object") return null;
  return {
    entries: entries as DurableCopy["entries"],
    put: (batch) => invokeCommand("store_put", { batch }),
  };
}

function defaultEnvironment(): StoreEnvironment {
  const g = globalThis as {
    window?: EventTarget;
    navigator?: object;
    crypto?: { randomUUID?: () => string };
  };
  const uuid = g.crypto?.randomUUID;
  return {
    storage: defaultStorage(),
    events: g.window ?? null,
    hasUserAgentData: () => !!g.navigator && "userAgentData" in g.navigator,
    now: () => Date.now(),
    randomUUID: typeof uuid === "function" ? () => uuid.call(g.crypto) : null,
    durable: defaultDurableCopy(),
  };
}

let env: StoreEnvironment = defaultEnvironment();
let detachEvents: (() => void) | null = null;

/**
 * Replaces the storage, clock or event target (tests, the benchmark) and resets all module state,
 * as a fresh page load would.
 */
export function configureStore(over: Partial<StoreEnvironment>): void {
  env = { ...defaultEnvironment(), ...over };
  resetModuleState();
  attach();
}

export function storeEnvironment(): Readonly<StoreEnvironment> {
  return env;
}

function resetModuleState(): void {
  cache.clear();
  sharedParses.clear();
  subscribers.clear();
  notifyScheduled = false;
  revision = 0;
  pressure = false;
  writeGuard = () => false;
  touchedSheets.clear();
  pendingEdits.clear();
  journal = null;
  evictionHeld.clear();
}

function attach(): void {
  detachEvents?.();
  detachEvents = null;
  // Before anything reads the store: keys the durable copy holds newer come back first.
  startDurableCopy(env.storage, env.durable, env.now);
  if (!env.storage) return;
  exposeProbeHook();
  recomputeStoragePressure();
  const target = env.events;
  if (!target) return;
  const onStorage = (ev: Event) => handleForeignWrite((ev as { key?: string | null }).key ?? null);
  const onHide = () => flushPendingEdits();
  target.addEventListener("storage", onStorage);
  target.addEventListener("pagehide", onHide);
  const doc = (globalThis as { document?: { visibilityState?: string } & EventTarget }).document;
  const onVisibility = () => {
    if (doc?.visibilityState === "hidden") flushPendingEdits();
  };
  doc?.addEventListener?.("visibilitychange", onVisibility);
  detachEvents = () => {
    target.removeEventListener("storage", onStorage);
    target.removeEventListener("pagehide", onHide);
    doc?.removeEventListener?.("visibilitychange", onVisibility);
  };
}

// ---------------------------------------------------------------- clock, stamps, ids

export function nowMs(): number {
  return env.now();
}

/** The 24-character ISO-8601 UTC change stamp of the current moment. */
export function nowStamp(): string {
  return new Date(env.now()).toISOString();
}

export function stampOf(ms: number): string {
  return new Date(ms).toISOString();
}

/** Later of two stamps as text; missing counts as the empty text. */
export function laterStamp(a: string | undefined, b: string | undefined): string {
  const x = a ?? "";
  const y = b ?? "";
  return x >= y ? x : y;
}

export function makeId(kind = "id"): string {
  if (env.randomUUID) {
    try {
      return `${kind}-${env.randomUUID()}`;
    } catch {
      // fall through to the time-based form
    }
  }
  const rand = Math.random().toString(36).split(".")[1] ?? "";
  return `${kind}-${env.now().toString(36)}-${rand.slice(0, 6)}`;
}

// ---------------------------------------------------------------- canonical JSON

/** JSON with object keys sorted by code unit; the basis of every change test. */
export function canonicalJson(value: unknown): string {
  if (value === undefined || typeof value === "function" || typeof value === "symbol") return "null";
  if (value === null || typeof value !== "object") {
    const s = JSON.stringify(value);
    return s === undefined ? "null" : s;
  }
  if (Array.isArray(value)) return "[" + value.map(canonicalJson).join(",") + "]";
  const obj = value as JsonObject;
  const keys = Object.keys(obj).sort();
  return "{" + keys.map((k) => JSON.stringify(k) + ":" + canonicalJson(obj[k])).join(",") + "}";
}

// ---------------------------------------------------------------- change notification

const subscribers = new Set<() => void>();
let notifyScheduled = false;
let revision = 0;

export function subscribeStore(callback: () => void): () => void {
  subscribers.add(callback);
  return () => {
    subscribers.delete(callback);
  };
}

/** Schedules one notification for this turn; every write before it runs shares it. */
export function notifyStore(): void {
  if (notifyScheduled) return;
  notifyScheduled = true;
  queueMicrotask(() => {
    notifyScheduled = false;
    for (const cb of [...subscribers]) {
      try {
        cb();
      } catch (err) {
        console.error("[toravel] 保存データ通知の処理に失敗しました", err);
      }
    }
  });
}

export function sheetRevision(): number {
  return revision;
}

export function raiseSheetRevision(): void {
  revision++;
}

/** Ids of sheets already marked touched in this document's lifetime. */
export const touchedSheets = new Set<string>();

function handleForeignWrite(key: string | null): void {
  cache.clear();
  touchedSheets.clear();
  if (key === null || key === K.sheets) revision++;
  notifyStore();
}

// ---------------------------------------------------------------- quota and pressure

let pressure = false;

export function isQuotaError(err: unknown): boolean {
  const name = (err as { name?: unknown } | null)?.name;
  return name === "QuotaExceededError" || name === "NS_ERROR_DOM_QUOTA_REACHED";
}

export function storageBudget(): number {
  let hints = false;
  try {
    hints = env.hasUserAgentData();
  } catch {
    hints = false;
  }
  return hints ? 5_242_880 : 2_500_000;
}

const evictable = new Set(EVICTABLE_KEYS);

/** UTF-16 units of every key and value except the evictable caches. */
export function storageUse(): number {
  const s = env.storage;
  if (!s) return 0;
  let use = 0;
  for (let i = 0; i < s.length; i++) {
    const k = s.key(i);
    if (k === null || evictable.has(k)) continue;
    use += k.length + (s.getItem(k)?.length ?? 0);
  }
  return use;
}

function firePressureEvent(): void {
  try {
    env.events?.dispatchEvent(new Event(STORAGE_PRESSURE_EVENT));
  } catch {
    // the warning is best effort
  }
}

export function storagePressure(): boolean {
  return pressure;
}

export function markStoragePressure(): void {
  if (pressure) return;
  pressure = true;
  firePressureEvent();
}

export function recomputeStoragePressure(): void {
  try {
    const budget = storageBudget();
    const use = storageUse();
    if (!pressure && use > budget * 0.9) {
      pressure = true;
      firePressureEvent();
    } else if (pressure && use <= budget * 0.88) {
      pressure = false;
      firePressureEvent();
    }
  } catch {
    // counting is best effort
  }
}

// ---------------------------------------------------------------- staged writes

// Old values of every key written while a staged run is active, so a failure can put them back.
let journal: Map<string, string | null> | null = null;

function remember(key: string): void {
  if (journal && !journal.has(key) && env.storage) journal.set(key, env.storage.getItem(key));
}

/**
 * Runs `fn` so that, if it throws, every key it wrote or removed (the quota evictions included) gets
 * its old value back before the error goes on. Nested calls join the outer run.
 */
export function runAtomically<T>(fn: () => T): T {
  if (journal || !env.storage) return fn();
  const saved = new Map<string, string | null>();
  journal = saved;
  try {
    const out = fn();
    journal = null;
    return out;
  } catch (err) {
    journal = null;
    rollback(saved);
    throw err;
  }
}

function rollback(saved: Map<string, string | null>): void {
  const s = env.storage;
  if (!s) return;
  // Remove first so the old values fit again, then put them back.
  for (const key of saved.keys()) {
    try {
      s.removeItem(key);
    } catch {
      // keep going: the other keys matter as much
    }
  }
  for (const [key, value] of saved) {
    if (value === null) {
      // The durable copy may already hold the undone write: it gets the old state too.
      noteStoreWrite(key, null);
      continue;
    }
    try {
      s.setItem(key, value);
      noteStoreWrite(key, value);
    } catch (err) {
      console.error("[toravel] 保存データを元に戻せませんでした: " + key, err);
    }
  }
  cache.clear();
  recomputeStoragePressure();
}

// ---------------------------------------------------------------- writes

// Evictable keys that must survive the quota while something depends on them (a restore's stash).
const evictionHeld = new Map<string, number>();

/** Keeps `key` from being evicted until the returned release is called. */
export function holdEviction(key: string): () => void {
  evictionHeld.set(key, (evictionHeld.get(key) ?? 0) + 1);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const n = (evictionHeld.get(key) ?? 1) - 1;
    if (n <= 0) evictionHeld.delete(key);
    else evictionHeld.set(key, n);
  };
}

/** Quota-safe write of a text value; does not notify. */
export function storeWrite(key: string, text: string): void {
  const s = env.storage;
  if (!s) return;
  cache.delete(key);
  remember(key);
  try {
    s.setItem(key, text);
    noteStoreWrite(key, text);
    return;
  } catch (err) {
    if (!isQuotaError(err)) throw err;
  }
  markStoragePressure();
  for (const k of EVICTABLE_KEYS) {
    if (evictionHeld.has(k)) continue;
    try {
      remember(k);
      s.removeItem(k);
    } catch {
      // an eviction that fails is ignored
    }
  }
  s.setItem(key, text);
  noteStoreWrite(key, text);
  recomputeStoragePressure();
}

/** Removes a key (errors go to the caller). */
export function storeRemove(key: string): void {
  const s = env.storage;
  if (!s) return;
  cache.delete(key);
  remember(key);
  s.removeItem(key);
  noteStoreWrite(key, null);
}

export function writeJson(key: string, value: unknown): void {
  if (!env.storage) return;
  storeWrite(key, JSON.stringify(value));
  if (key === K.sheets) {
    revision++;
    recomputeStoragePressure();
  }
  notifyStore();
}

// ---------------------------------------------------------------- reads

const cache = new Map<string, unknown>();

/** The stored text, or null. Values in the old "LZ1:" compressed form read as missing. */
export function storeReadText(key: string): string | null {
  const s = env.storage;
  if (!s) return null;
  let text: string | null;
  try {
    text = s.getItem(key);
  } catch {
    return null;
  }
  if (text !== null && text.startsWith("LZ1:")) return null;
  return text;
}

function parseOr<T>(text: string | null, ok: (v: unknown) => boolean, empty: () => T): T {
  if (!text) return empty();
  try {
    const v = JSON.parse(text);
    return ok(v) ? (v as T) : empty();
  } catch {
    return empty();
  }
}

const isArray = (v: unknown) => Array.isArray(v);
export const isPlainObject = (v: unknown): v is JsonObject =>
  typeof v === "object" && v !== null && !Array.isArray(v);

/** The JSON array at the key; anything else reads as an empty array. */
export function readList<T = unknown>(key: string): T[] {
  const hit = cache.get(key);
  if (Array.isArray(hit)) return hit as T[];
  const v = parseOr<T[]>(storeReadText(key), isArray, () => []);
  if (CACHED_KEYS.has(key) && env.storage) cache.set(key, v);
  return v;
}

const sharedParses = new Map<string, { text: string | null; list: readonly unknown[] }>();

/**
 * The JSON array at the key, parsed again only when the stored text differs from the last read:
 * a large list (the match records) is read on every store change, and parsing it is the cost.
 * The array is shared and frozen: copy before changing.
 */
export function readSharedList<T = unknown>(key: string): readonly T[] {
  const text = storeReadText(key);
  const last = sharedParses.get(key);
  if (last && last.text === text) return last.list as readonly T[];
  const list = Object.freeze(parseOr<T[]>(text, isArray, () => []));
  sharedParses.set(key, { text, list });
  return list;
}

/** The JSON object at the key; anything else reads as an empty object. Cached values are shared: copy before changing. */
export function readObject<T extends JsonObject = JsonObject>(key: string): T {
  const hit = cache.get(key);
  if (isPlainObject(hit)) return hit as T;
  const text = key === K.settings ? rawRead(key) : storeReadText(key);
  const v = parseOr<T>(text, isPlainObject, () => ({}) as T);
  if (CACHED_KEYS.has(key) && env.storage) cache.set(key, v);
  return v;
}

function rawRead(key: string): string | null {
  try {
    return env.storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Forgets every parsed value (a merge, an erase, another document's write). */
export function dropReadCache(): void {
  cache.clear();
}

export function upsertById<T extends { id: string }>(key: string, record: T): void {
  const list = readList<T>(key).slice();
  const i = list.findIndex((r) => r && r.id === record.id);
  if (i >= 0) list[i] = record;
  else list.push(record);
  writeJson(key, list);
}

export function removeById(key: string, id: string): void {
  const list = readList<{ id?: string }>(key);
  writeJson(
    key,
    list.filter((r) => !(r && r.id === id)),
  );
}

// ---------------------------------------------------------------- tombstones

export const TOMBSTONE_DAYS = 180;
export const TOMBSTONE_RETENTION_MS = 15_552_000_000;

function liveAt(at: unknown, cutoff: number): boolean {
  if (typeof at !== "string") return false;
  const t = Date.parse(at);
  return !Number.isNaN(t) && t >= cutoff;
}

/** Drops tombstones older than 180 days and those whose `at` is not a time. */
export function pruneTombstones<T extends { at: string }>(list: readonly T[]): T[] {
  const cutoff = env.now() - TOMBSTONE_RETENTION_MS;
  return list.filter((t) => !!t && typeof t === "object" && liveAt(t.at, cutoff));
}

export function readTombstones(key: string): Tombstone[] {
  return pruneTombstones(readList<Tombstone>(key)).filter((t) => typeof t.id === "string");
}

export function addTombstone(key: string, id: string, opts: { refresh?: boolean } = {}): void {
  addTombstones(key, [id], opts);
}

/**
 * Appends one tombstone per new id, all with the same stamp, in one write. With `refresh`, an id that
 * already has an older tombstone gets the new time: where a newer record can beat a tombstone, a second
 * deletion must date from now, or the copy that beat the first one comes back.
 */
export function addTombstones(key: string, ids: readonly string[], opts: { refresh?: boolean } = {}): void {
  const list = readTombstones(key);
  const at = nowStamp();
  const index = new Map(list.map((t, i) => [t.id, i]));
  const next = list.slice();
  let changed = false;
  for (const id of ids) {
    if (typeof id !== "string") continue;
    const i = index.get(id);
    if (i === undefined) {
      index.set(id, next.length);
      next.push({ id, at });
      changed = true;
    } else if (opts.refresh && next[i].at < at) {
      next[i] = { id, at };
      changed = true;
    }
  }
  if (changed) writeJson(key, next);
}

export function removeTombstone(key: string, id: string): void {
  const list = readTombstones(key);
  if (!list.some((t) => t.id === id)) return;
  writeJson(
    key,
    list.filter((t) => t.id !== id),
  );
}

// ---------------------------------------------------------------- write guard

let writeGuard: () => boolean = () => false;

export function setWriteGuard(predicate: () => boolean): void {
  writeGuard = predicate;
}

export function writeGuardActive(): boolean {
  try {
    return !!writeGuard();
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------- settings

const deviceLocal = new Set(DEVICE_LOCAL_FIELDS);
const bookkeeping = new Set(BOOKKEEPING_FIELDS);

export function isDeviceLocalField(field: string): boolean {
  return deviceLocal.has(field);
}

export function withoutDeviceLocal(settings: JsonObject): JsonObject {
  const out: JsonObject = {};
  for (const [k, v] of Object.entries(settings)) if (!deviceLocal.has(k)) out[k] = v;
  return out;
}

export function syncedPart(settings: JsonObject): JsonObject {
  const out: JsonObject = {};
  for (const [k, v] of Object.entries(settings)) if (!deviceLocal.has(k) && !bookkeeping.has(k)) out[k] = v;
  return out;
}

export function readSettings(): AppSettings {
  return readObject<AppSettings>(K.settings);
}

/**
 * Changes the given fields. A change of the synced part moves settingsUpdatedAt to now, or, with
 * `changedAt`, to that stamp: a change taken over from another window keeps the time it was made
 * there (never going back before the settings' own), so it does not look newer than a change the
 * other window made after it.
 */
export function patchSettings(partial: Partial<AppSettings>, opts: { changedAt?: string } = {}): void {
  const old = readSettings();
  const next: AppSettings = { ...old, ...partial };
  if (canonicalJson(syncedPart(next)) !== canonicalJson(syncedPart(old)))
    next.settingsUpdatedAt = opts.changedAt ? laterStamp(old.settingsUpdatedAt, opts.changedAt) : nowStamp();
  writeJson(K.settings, next);
}

export function recordLastRoute(path: string): void {
  patchSettings({ lastRoute: { path, ts: env.now() } });
}

export function recordLastMatchup(arg: { id?: string; your?: string; opp?: string; [k: string]: unknown }): void {
  if (!arg || !(arg.id || (arg.your && arg.opp))) return;
  const now = env.now();
  const patch: Partial<AppSettings> = { lastMatchup: { ...arg, ts: now } };
  if (arg.opp) {
    const sheet = readList<{ id?: string; characterId?: string }>(K.sheets).find((s) => s && s.id === arg.opp);
    const charId = sheet?.characterId;
    if (charId) {
      const s = readSettings();
      const list = [charId, ...(s.recentOpponents ?? []).filter((c) => c !== charId)].slice(0, 8);
      const oldAt = isPlainObject(s.recentOpponentsAt) ? s.recentOpponentsAt : {};
      const at: Record<string, number> = {};
      for (const id of list) {
        const t = id === charId ? now : oldAt[id];
        if (typeof t === "number") at[id] = t;
      }
      patch.recentOpponents = list;
      patch.recentOpponentsAt = at;
    }
  }
  patchSettings(patch);
}

export function recentOpponentsSignature(settings: JsonObject): string {
  return canonicalJson({ l: settings.recentOpponents ?? [], t: settings.recentOpponentsAt ?? {} });
}

/** Folds two sides' recent opponents: timed ids newest first, then untimed ones, at most 8. */
export function foldRecentOpponents(
  local: JsonObject,
  incoming: JsonObject,
): { recentOpponents: string[]; recentOpponentsAt: Record<string, number> } {
  const times = new Map<string, number>();
  const untimed: string[] = [];
  const order: string[] = [];
  const walk = (side: JsonObject) => {
    const list = Array.isArray(side.recentOpponents) ? side.recentOpponents : [];
    const at = isPlainObject(side.recentOpponentsAt) ? side.recentOpponentsAt : {};
    for (const id of list) {
      if (typeof id !== "string") continue;
      const t = at[id];
      if (typeof t === "number" && Number.isFinite(t)) {
        if (!times.has(id)) order.push(id);
        times.set(id, Math.max(times.get(id) ?? -Infinity, t));
      } else if (!untimed.includes(id)) {
        untimed.push(id);
      }
    }
  };
  walk(incoming);
  walk(local);
  const timed = order.slice().sort((a, b) => times.get(b)! - times.get(a)!);
  const list = [...timed, ...untimed.filter((id) => !times.has(id))].slice(0, 8);
  const at: Record<string, number> = {};
  for (const id of list) if (times.has(id)) at[id] = times.get(id)!;
  return { recentOpponents: list, recentOpponentsAt: at };
}

export function mergeRecentOpponents(incoming: JsonObject): boolean {
  const local = readSettings();
  const folded = foldRecentOpponents(local, incoming ?? {});
  if (recentOpponentsSignature(folded) === recentOpponentsSignature(local)) return false;
  writeJson(K.settings, { ...local, ...folded });
  return true;
}

// ---------------------------------------------------------------- match records

export function listMatchLogs(): MatchLog[] {
  return readList<MatchLog>(K.matchLogs);
}

export function saveMatchLog(record: MatchLog): void {
  if (writeGuardActive()) return;
  upsertById(K.matchLogs, { ...record, updatedAt: nowStamp() });
}

/** Several records in one write: each replaced in place or appended, all with one change stamp. */
export function saveMatchLogs(records: readonly MatchLog[]): void {
  if (writeGuardActive() || records.length === 0) return;
  const stamp = nowStamp();
  const list = readList<MatchLog>(K.matchLogs).slice();
  const at = new Map<string, number>();
  list.forEach((r, i) => r && typeof r.id === "string" && at.set(r.id, i));
  for (const record of records) {
    const next = { ...record, updatedAt: stamp };
    const i = at.get(record.id);
    if (i === undefined) {
      at.set(record.id, list.length);
      list.push(next);
    } else list[i] = next;
  }
  writeJson(K.matchLogs, list);
}

export function deleteMatchLog(id: string): void {
  if (writeGuardActive()) return;
  removeById(K.matchLogs, id);
  addTombstone(K.matchLogsDeleted, id);
}

export function matchLogTombstones(): Tombstone[] {
  return readTombstones(K.matchLogsDeleted);
}

// ---------------------------------------------------------------- account bookkeeping and erase

export function isAccountPending(): boolean {
  return storeReadText(K.accountPending) === "1";
}

export function setAccountPending(pending: boolean): void {
  if (!env.storage) return;
  if (pending) storeWrite(K.accountPending, "1");
  else storeRemove(K.accountPending);
}

export function clearAccountData(): void {
  const s = env.storage;
  if (!s) return;
  requireAllRecordKinds();
  for (const key of ACCOUNT_DATA_KEYS) storeRemove(key);
  for (const key of RECORD_TOMBSTONE_KEYS) storeRemove(key);
  const name = readSettings().displayName;
  if (typeof name === "string" && name !== "") patchSettings({ displayName: "" });
  cache.clear();
  touchedSheets.clear();
  revision++;
  notifyStore();
}

export function wipeAllData(): void {
  const s = env.storage;
  if (!s) return;
  requireAllRecordKinds();
  for (const key of ACCOUNT_DATA_KEYS) storeRemove(key);
  for (const key of RECORD_TOMBSTONE_KEYS) storeRemove(key);
  for (const key of WIPE_EXTRA_KEYS) storeRemove(key);
  for (let i = s.length - 1; i >= 0; i--) {
    const k = s.key(i);
    if (k !== null && k.startsWith(ACCOUNT_STASH_PREFIX)) storeRemove(k);
  }
  cache.clear();
  touchedSheets.clear();
  revision++;
  notifyStore();
}

// ---------------------------------------------------------------- pending text edits

const pendingEdits = new Map<string, { timer: ReturnType<typeof setTimeout>; save: () => void }>();

/** Saves a typed text `delayMs` after the last call for the same field (the newest save wins). */
export function schedulePendingEdit(field: string, save: () => void, delayMs = 250): void {
  const old = pendingEdits.get(field);
  if (old) clearTimeout(old.timer);
  const timer = setTimeout(() => {
    pendingEdits.delete(field);
    save();
  }, delayMs);
  pendingEdits.set(field, { timer, save });
}

/** Runs the field's pending save now (the field goes away). */
export function flushPendingEdit(field: string): void {
  const p = pendingEdits.get(field);
  if (!p) return;
  clearTimeout(p.timer);
  pendingEdits.delete(field);
  p.save();
}

export function flushPendingEdits(): void {
  for (const field of [...pendingEdits.keys()]) {
    try {
      flushPendingEdit(field);
    } catch (err) {
      console.error("[toravel] 入力中の内容を保存できませんでした", err);
    }
  }
}

// ---------------------------------------------------------------- saved

/**
 * Resolves once every store write so far is kept where a kill cannot take it: at once in a
 * browser, after the native side's answer in the desktop shell (durableCopy.ts).
 */
export function storeSaved(): Promise<void> {
  return whenStoreSaved();
}

// Test hook: the kill test's page probe (run only through the test builds' TORAVEL_PAGE_PROBE)
// puts an empty object at window.__TORAVEL_STORE_HOOK__ before the page loads and writes through
// the store with it, so what it reports saved went the store's whole way.
function exposeProbeHook(): void {
  const w = globalThis as { __TORAVEL__?: unknown; __TORAVEL_STORE_HOOK__?: unknown };
  const hook = w.__TORAVEL_STORE_HOOK__;
  if (!w.__TORAVEL__ || !hook || typeof hook !== "object" || Object.isFrozen(hook)) return;
  Object.assign(hook, {
    write: (key: string, text: string) => {
      storeWrite(key, text);
      if (key === K.sheets) revision++;
      notifyStore();
    },
    saved: storeSaved,
  });
}

// ---------------------------------------------------------------- load

attach();
