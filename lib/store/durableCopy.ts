// The desktop shell's durable copy of the store. WebKit writes local storage out on its own
// schedule, so a kill shortly after a write can lose it though the page holds it. Inside the shell
// every key the store writes or removes is also sent to the native side (store_put), which writes
// it to a file of its own atomically (temp file, fsync, rename); a write counts as saved once that
// answer is back (whenStoreSaved). In a plain browser, or a shell without the copy, nothing here runs.
//
// Change numbers: each sent write carries n = max(clock ms, the key's last n + 1); the page records
// the n of every key in its own storage (the marks key), written right after the value. At start-up
// (startDurableCopy, before anything reads the store) a key whose copy has a higher n than the mark,
// or no mark, is put back from the copy; a key whose mark is as high or higher is the page's own
// newer write (one not yet answered when the program died, or a document of this run reading a copy
// taken when the window opened) and stays.
//
// Threading and failures: everything runs on the page's script thread. At most one batch is in
// flight; writes made meanwhile wait in `dirty` (the newest value per key) and go in the next
// batch. A batch that fails rejects the waiters it covers and leaves its keys dirty (unless written
// again since), so the next write sends them again; nothing retries on a timer. A document that
// ends with a batch unanswered has those writes in WebKit's storage only, as before.
import { EVICTABLE_KEYS, K } from "./keys";

/** The part of Web Storage used here (the store's StorageLike has it). */
interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** One key in the native copy: its last text, or null once removed. */
export interface CopyEntry {
  n: number;
  v: string | null;
}

export interface DurableCopy {
  /** What the native side read at window creation, key by key. */
  entries: Readonly<Record<string, CopyEntry>>;
  /** Sends a batch (the JSON text of [{key, n, v}, ...]); resolves once it is on disk. */
  put: (batch: string) => Promise<unknown>;
}

interface Waiter {
  upTo: number;
  resolve: () => void;
  reject: (err: unknown) => void;
}

// Caches are rebuilt from the network and the marks describe the copy itself: neither is sent.
const notCopied = new Set<string>([...EVICTABLE_KEYS, K.storeCopyMarks]);

let copy: DurableCopy | null = null;
let storage: StorageLike | null = null;
let clock: () => number = () => Date.now();
const dirty = new Map<string, CopyEntry>();
let noted = 0; // writes noted so far
let acked = 0; // the writes up to this count are on disk
let inFlight = false;
let sendScheduled = false;
let waiters: Waiter[] = [];

function readMarks(s: StorageLike): Record<string, number> {
  try {
    const v = JSON.parse(s.getItem(K.storeCopyMarks) ?? "{}");
    return v && typeof v === "object" && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

function writeMarks(s: StorageLike, marks: Record<string, number>): void {
  try {
    s.setItem(K.storeCopyMarks, JSON.stringify(marks));
  } catch {
    // Without the mark the copy's entry (the same value, once answered) is restored at the next start.
  }
}

const validEntry = (e: unknown): e is CopyEntry =>
  !!e &&
  typeof e === "object" &&
  typeof (e as CopyEntry).n === "number" &&
  Number.isFinite((e as CopyEntry).n) &&
  ((e as CopyEntry).v === null || typeof (e as CopyEntry).v === "string");

/**
 * Puts back every key whose copy is newer than the page's storage, then sends later writes to
 * `durable`. Returns the keys put back. `durable` null turns the copy off (a browser, tests).
 */
export function startDurableCopy(s: StorageLike | null, durable: DurableCopy | null, now: () => number): string[] {
  resetDurableCopy();
  if (!s || !durable) return [];
  storage = s;
  copy = durable;
  clock = now;
  const marks = readMarks(s);
  const restored: string[] = [];
  for (const [key, entry] of Object.entries(durable.entries ?? {})) {
    if (notCopied.has(key) || !validEntry(entry)) continue;
    const mark = marks[key];
    if (typeof mark === "number" && mark >= entry.n) continue;
    try {
      if (entry.v === null) s.removeItem(key);
      else s.setItem(key, entry.v);
    } catch (err) {
      console.error("[toravel] 保存データを控えから戻せませんでした: " + key, err);
      continue;
    }
    marks[key] = entry.n;
    restored.push(key);
  }
  if (restored.length) writeMarks(s, marks);
  return restored;
}

/** Forgets the copy and every pending write (a fresh page load, as configureStore does). */
export function resetDurableCopy(): void {
  copy = null;
  storage = null;
  dirty.clear();
  noted = 0;
  acked = 0;
  inFlight = false;
  sendScheduled = false;
  const left = waiters;
  waiters = [];
  for (const w of left) w.resolve();
}

/** Records that the store set `key` to `value` (null: removed) in its storage; sends it on. */
export function noteStoreWrite(key: string, value: string | null): void {
  const s = storage;
  if (!copy || !s || notCopied.has(key)) return;
  const marks = readMarks(s);
  const last = typeof marks[key] === "number" ? marks[key] : 0;
  const n = Math.max(Math.floor(clock()), last + 1);
  marks[key] = n;
  writeMarks(s, marks);
  dirty.set(key, { n, v: value });
  noted++;
  scheduleSend();
}

function scheduleSend(): void {
  if (sendScheduled || inFlight) return;
  sendScheduled = true;
  // One batch for every write of this turn.
  queueMicrotask(() => {
    sendScheduled = false;
    send();
  });
}

function send(): void {
  const c = copy;
  if (!c || inFlight || dirty.size === 0) return;
  const batch = [...dirty].map(([key, e]) => ({ key, n: e.n, v: e.v }));
  dirty.clear();
  const upTo = noted;
  inFlight = true;
  let sent: Promise<unknown>;
  try {
    sent = Promise.resolve(c.put(JSON.stringify(batch)));
  } catch (err) {
    sent = Promise.reject(err);
  }
  sent.then(
    () => {
      if (copy !== c) return;
      inFlight = false;
      acked = Math.max(acked, upTo);
      settle(upTo, null);
      send();
    },
    (err: unknown) => {
      if (copy !== c) return;
      inFlight = false;
      // Keys not written again since go in the next batch.
      for (const e of batch) if (!dirty.has(e.key)) dirty.set(e.key, { n: e.n, v: e.v });
      settle(upTo, err ?? new Error("store copy failed"));
      console.error("[toravel] 保存データを控えに書けませんでした", err);
    },
  );
}

function settle(upTo: number, err: unknown): void {
  const done = waiters.filter((w) => w.upTo <= upTo);
  waiters = waiters.filter((w) => w.upTo > upTo);
  for (const w of done) {
    if (err === null) w.resolve();
    else w.reject(err);
  }
}

/**
 * Resolves once every store write made so far is on disk (at once without the copy); rejects if
 * the batch carrying them failed. Asking again after a failure sends the keys again.
 */
export function whenStoreSaved(): Promise<void> {
  if (!copy || acked >= noted) return Promise.resolve();
  const upTo = noted;
  return new Promise<void>((resolve, reject) => {
    waiters.push({ upTo, resolve, reject });
    if (!inFlight) scheduleSend();
  });
}
