// Playtime sync: moves the sessions the native tracker closed into the local record, acknowledges
// them, and uploads the local sessions (and the running one) to the data service. The decisions are
// pure functions below; the runtime under them does the calls, through the environment it is given.
//
// Order that keeps sessions: the native tracker is acknowledged only after the merged sessions are
// in the local record. A merge that cannot be written (storage quota) leaves them in the native
// file, and the next pull brings them again.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { PlaySession, RunningSession } from "./stats";

export type UploadKind = "boot" | "auth" | "new" | "tick";
export type GameBuild = "tekken8" | "sf6";

export const TICK_MIN_GAP_MS = 300_000;
export const READ_PAGE_ROWS = 1_000;
export const UPSERT_BATCH_ROWS = 500;
export const IDLE_DELAY_MS = 60_000;
export const RUNNING_DELAY_MS = 15_000;
export const DELAYED_PULL_MS = 5_000;

export interface RemoteTable {
  table: string;
  conflict: string;
  gameId: string | null;
}

export function remoteTable(game: GameBuild): RemoteTable {
  return game === "sf6"
    ? { table: "game_play_sessions", conflict: "user_id,game_id,started_at", gameId: "sf6" }
    : { table: "play_sessions", conflict: "user_id,started_at", gameId: null };
}

// ---------------------------------------------------------------- pure rules

export interface PulledView {
  enabled: boolean;
  open: RunningSession | null;
  sessions: unknown[];
}

const validSession = (x: unknown): x is PlaySession =>
  !!x && typeof x === "object" &&
  typeof (x as PlaySession).s === "number" && typeof (x as PlaySession).e === "number" &&
  Number.isFinite((x as PlaySession).s) && Number.isFinite((x as PlaySession).e) &&
  (x as PlaySession).e > (x as PlaySession).s;

export interface PullPlan {
  running: RunningSession | null;
  sessions: PlaySession[];
  /** The largest end pulled, acknowledged once the sessions are stored; null: nothing to acknowledge. */
  ackUntil: number | null;
}

export function planPull(view: PulledView): PullPlan {
  const sessions = view.sessions.filter(validSession).map((x) => ({ s: x.s, e: x.e }));
  let ackUntil: number | null = null;
  for (const x of sessions) if (ackUntil === null || x.e > ackUntil) ackUntil = x.e;
  return { running: view.open, sessions, ackUntil };
}

export interface UploadContext {
  configured: boolean;
  desktop: boolean;
  hidden: boolean;
  now: number;
  lastRequestAt: number | null;
}

/** Whether a request of this kind runs, and whether it reloads the remote copy. */
export function decideUpload(kind: UploadKind, ctx: UploadContext): { run: false } | { run: true; reload: boolean } {
  if (!ctx.configured) return { run: false };
  if (kind === "tick") {
    if (ctx.lastRequestAt !== null && ctx.now - ctx.lastRequestAt < TICK_MIN_GAP_MS) return { run: false };
    if (!ctx.desktop && ctx.hidden) return { run: false };
  }
  return { run: true, reload: kind === "boot" || kind === "auth" || !ctx.desktop };
}

/** Rows of the remote table as start → end; rows whose times do not parse or run backwards are left out. */
export function remoteMap(rows: readonly { started_at?: unknown; ended_at?: unknown }[], into = new Map<number, number>()): Map<number, number> {
  for (const r of rows) {
    const s = typeof r.started_at === "string" ? Date.parse(r.started_at) : NaN;
    const e = typeof r.ended_at === "string" ? Date.parse(r.ended_at) : NaN;
    if (Number.isFinite(s) && Number.isFinite(e) && e > s) into.set(s, e);
  }
  return into;
}

/** The sessions the remote copy lacks or holds with a smaller end (the running one with its last-seen time). */
export function uploadCandidates(local: readonly PlaySession[], running: RunningSession | null, remote: ReadonlyMap<number, number>): PlaySession[] {
  const all = running && running.l > running.s ? [...local, { s: running.s, e: running.l }] : [...local];
  const best = new Map<number, number>();
  for (const x of all) if (validSession(x) && (best.get(x.s) ?? -Infinity) < x.e) best.set(x.s, x.e);
  const out: PlaySession[] = [];
  for (const [s, e] of best) {
    const have = remote.get(s);
    if (have === undefined || e > have) out.push({ s, e });
  }
  return out.sort((a, b) => a.s - b.s);
}

export interface SessionRow {
  user_id: string;
  game_id?: string;
  started_at: string;
  ended_at: string;
}

export function sessionRow(x: PlaySession, uid: string, table: RemoteTable): SessionRow {
  const row: SessionRow = { user_id: uid, started_at: new Date(x.s).toISOString(), ended_at: new Date(x.e).toISOString() };
  if (table.gameId) row.game_id = table.gameId;
  return row;
}

export function batches<T>(list: readonly T[], size = UPSERT_BATCH_ROWS): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
  return out;
}

export const timerDelay = (runningKnown: boolean): number => (runningKnown ? RUNNING_DELAY_MS : IDLE_DELAY_MS);

// ---------------------------------------------------------------- runtime

export interface PlaytimeSyncEnv {
  game: GameBuild;
  desktop(): boolean;
  configured(): boolean;
  hidden(): boolean;
  now(): number;
  client(): Promise<SupabaseClient | null>;
  /** The signed-in user's id, or null. */
  userId(): string | null;
  /** No account transfer pending and the local data belongs to this user. */
  dataBelongsTo(uid: string): boolean;
  pull(): Promise<PulledView | null>;
  ack(until: number): Promise<void>;
  setEnabled(enabled: boolean): Promise<void>;
  trackingOn(): boolean;
  readLocal(): PlaySession[];
  /** True when the record changed; throws when it could not be written. */
  mergeLocal(list: readonly PlaySession[]): boolean;
  running(): RunningSession | null;
  setRunning(r: RunningSession | null): void;
}

export interface PlaytimeSync {
  pull(): Promise<void>;
  requestUpload(kind: UploadKind): Promise<void>;
  pushEnabledIfChanged(): void;
  /** Settles when every queued upload has finished. */
  whenIdle(): Promise<void>;
  /** For tests: the remote copy, or null. */
  remoteCopy(): { uid: string; map: ReadonlyMap<number, number> } | null;
}

export function createPlaytimeSync(env: PlaytimeSyncEnv): PlaytimeSync {
  const table = remoteTable(env.game);
  let remote: { uid: string; map: Map<number, number> } | null = null;
  let lastRequestAt: number | null = null;
  let queue: Promise<void> = Promise.resolve();
  let lastPushed: boolean | null = null;

  const stillAllowed = (uid: string) => env.userId() === uid && env.dataBelongsTo(uid);

  async function readRemote(client: SupabaseClient, uid: string): Promise<Map<number, number> | null> {
    const map = new Map<number, number>();
    for (let from = 0; ; from += READ_PAGE_ROWS) {
      if (!stillAllowed(uid)) return null;
      let q = client.from(table.table).select("started_at,ended_at");
      if (table.gameId) q = q.eq("game_id", table.gameId);
      const { data, error } = await q.order("started_at", { ascending: true }).range(from, from + READ_PAGE_ROWS - 1);
      if (error || !Array.isArray(data)) return null;
      remoteMap(data as { started_at?: unknown; ended_at?: unknown }[], map);
      if (data.length < READ_PAGE_ROWS) return map;
    }
  }

  async function upload(reload: boolean): Promise<void> {
    const uid = env.userId();
    if (!uid || !stillAllowed(uid)) return;
    const client = await env.client();
    if (!client || !stillAllowed(uid)) return;
    if (reload || !remote || remote.uid !== uid) {
      const map = await readRemote(client, uid);
      if (!map || !stillAllowed(uid)) return;
      env.mergeLocal([...map].map(([s, e]) => ({ s, e })));
      remote = { uid, map };
    }
    const copy = remote;
    const rows = uploadCandidates(env.readLocal(), env.running(), copy.map);
    for (const batch of batches(rows)) {
      if (!stillAllowed(uid)) return;
      const { error } = await client.from(table.table).upsert(batch.map((x) => sessionRow(x, uid, table)), { onConflict: table.conflict });
      if (error) {
        remote = null;
        return;
      }
      for (const x of batch) copy.map.set(x.s, x.e);
    }
  }

  return {
    async pull() {
      if (!env.desktop()) return;
      let view: PulledView | null;
      try {
        view = await env.pull();
      } catch {
        return;
      }
      if (!view) return;
      const plan = planPull(view);
      env.setRunning(plan.running);
      if (plan.ackUntil === null) return;
      let changed: boolean;
      try {
        changed = env.mergeLocal(plan.sessions);
      } catch {
        // Not stored: the native file keeps them until a later pull stores them.
        return;
      }
      try {
        await env.ack(plan.ackUntil);
      } catch {
        // the next pull acknowledges again
      }
      if (changed) void this.requestUpload("new");
    },

    requestUpload(kind) {
      const decision = decideUpload(kind, {
        configured: env.configured(),
        desktop: env.desktop(),
        hidden: env.hidden(),
        now: env.now(),
        lastRequestAt,
      });
      if (!decision.run) return queue;
      lastRequestAt = env.now();
      queue = queue.then(() => upload(decision.reload)).catch(() => {});
      return queue;
    },

    pushEnabledIfChanged() {
      if (!env.desktop()) return;
      const on = env.trackingOn();
      if (on === lastPushed) return;
      lastPushed = on;
      env.setEnabled(on).catch(() => {});
    },

    whenIdle: () => queue,
    remoteCopy: () => remote,
  };
}

// ---------------------------------------------------------------- timers

export interface SyncTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  onScanStatus(cb: (payload: unknown) => void): Promise<() => void>;
  subscribeStore(cb: () => void): () => void;
  subscribeSignIn(cb: () => void): () => void;
}

/** The mounted component's timers and triggers; answers the function that removes them all. */
export function startSyncTimers(sync: PlaytimeSync, env: Pick<PlaytimeSyncEnv, "desktop" | "running">, timers: SyncTimers): () => void {
  let alive = true;
  let tick: unknown = null;
  let delayed: unknown = null;
  const desktop = env.desktop();

  const arm = (ms: number) => {
    if (!alive) return;
    if (tick !== null) timers.clearTimeout(tick);
    tick = timers.setTimeout(onTick, ms);
  };
  const rearm = () => arm(timerDelay(env.running() !== null));
  async function onTick() {
    tick = null;
    try {
      if (desktop) await sync.pull();
      await sync.requestUpload("tick");
    } catch {
      // the next tick tries again
    }
    rearm();
  }
  const pullThenRearm = () => void sync.pull().finally(rearm);
  const delayPull = () => {
    if (delayed !== null) timers.clearTimeout(delayed);
    delayed = timers.setTimeout(() => {
      delayed = null;
      pullThenRearm();
    }, DELAYED_PULL_MS);
  };

  void sync.requestUpload("boot");
  arm(IDLE_DELAY_MS);
  const offSignIn = timers.subscribeSignIn(() => void sync.requestUpload("auth"));
  let offScan: (() => void) | null = null;
  let offStore: (() => void) | null = null;
  if (desktop) {
    pullThenRearm();
    delayPull();
    void timers.onScanStatus((payload) => {
      if (delayed !== null) {
        timers.clearTimeout(delayed);
        delayed = null;
      }
      if (payload === true) {
        void sync.pull();
        delayPull();
      } else {
        pullThenRearm();
      }
    }).then((off) => {
      if (alive) offScan = off;
      else off();
    }, () => {});
    sync.pushEnabledIfChanged();
    offStore = timers.subscribeStore(() => sync.pushEnabledIfChanged());
  }
  return () => {
    alive = false;
    if (tick !== null) timers.clearTimeout(tick);
    if (delayed !== null) timers.clearTimeout(delayed);
    offSignIn();
    offScan?.();
    offStore?.();
  };
}
