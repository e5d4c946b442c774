// The contribution uploader: keeps the user's shared rows equal to the local records. Each kind is
// sent only when its payload changed since its last successful upload; deletions travel as
// tombstones, and a sudden mass deletion is held back rather than sent.
import type { SupabaseClient } from "@supabase/supabase-js";
import { communityEnv, readJsonKey, WRITE_LANGS, writeJsonKey } from "./env";
import { readCommunityPrefs, setDisplayName } from "./dataLayer";
import { shareStatus, type ShareTarget } from "./shareStatus";

export const UPLOAD_KINDS = ["moves", "notes", "matchup", "summaries", "summaryItems", "steps", "practice", "combos", "clips", "focus"] as const;
export type UploadKind = (typeof UPLOAD_KINDS)[number];

export const KIND_LABELS: Record<UploadKind, string> = {
  moves: "技の登録(カード/QC)",
  notes: "技ノート",
  matchup: "対戦ノート",
  summaries: "カード要約",
  summaryItems: "意識すること",
  steps: "横移動",
  practice: "練習メニュー",
  combos: "コンボ",
  clips: "クリップ",
  focus: "マイフォーカス",
};

const STATUS_TARGET: Partial<Record<UploadKind, ShareTarget>> = {
  moves: "moves",
  notes: "notes",
  matchup: "matchup",
  steps: "steps",
  practice: "practice",
  combos: "combos",
  focus: "focus",
};

export const FAILURE_REPORTED_KEY = "toravel.contribFailureReported";
export const SHARE_LAST_OK_KEY = "toravel.shareLastOk";
export const TOMBSTONE_BATCH = 100;
export const STEP_TOMBSTONE_BATCH = 25;
export const GRAVES_PER_RUN = 500;

export type ErrorClass = "missing" | "transient" | "failed";

function messageOf(e: unknown): string {
  if (e == null) return "";
  if (typeof e === "string") return e;
  const o = e as { message?: unknown; code?: unknown };
  return [typeof o.message === "string" ? o.message : String(e), typeof o.code === "string" ? o.code : ""].join(" ");
}

/** Missing table (not there yet), transient (try again later) or a real failure. */
export function classifyUploadError(e: unknown): ErrorClass {
  const m = messageOf(e);
  if (/schema cache|does not exist|PGRST204|PGRST205/i.test(m)) return "missing";
  if (/failed to fetch|network|load failed|timeout|abort|socket|econn/i.test(m)) return "transient";
  return "failed";
}

export const isRefsRejection = (e: unknown): boolean => /\brefs\b|refs_check/i.test(messageOf(e));

/** A row batch of one kind: upserted with its conflict key, then the tombstone ids deleted. */
export interface KindPayload {
  table: string;
  conflict: string;
  idColumn: string;
  rows: Record<string, unknown>[];
  tombstones: string[];
  /** Sends the batch again without refs when the service rejects it because of them. */
  refsRetry?: boolean;
  /** Move notes: also delete the user's rows with an empty note id. */
  dropEmptyIds?: boolean;
  /** Sidestep levels delete one id at a time. */
  singleDeletes?: boolean;
  /** Move and matchup notes: rows the service did not keep are reported (the note cap). */
  capKind?: NoteCapKind;
}

/** A deleted key point as the service keys it, with the id of the local tombstone it came from. */
export interface Grave {
  charId: string;
  cardLabel: string;
  graveId: string;
}

/** A full replacement: everything sent with one stamp, older rows deleted unless that is a mass deletion. */
export interface ReplacePayload {
  table: string;
  conflict: string;
  rows: Record<string, unknown>[];
  threshold: number;
  /** Count and delete only within these characters when no row is sent. */
  chars?: string[];
  /** Deleted one by one before the replacement (key points): {charId, cardLabel}. */
  graves?: Grave[];
  onGravesDeleted?: (done: Grave[]) => void;
  /** Item ids deleted in batches of 100 (key-point items). */
  itemGraves?: string[];
  itemIdColumn?: string;
}

export interface UploadOutcome {
  ok: boolean;
  held?: boolean;
  error?: unknown;
  cls?: ErrorClass;
  rowsDropped?: number;
}

function dedupe(rows: Record<string, unknown>[], conflict: string, label: string): Record<string, unknown>[] {
  const cols = conflict.split(",");
  const seen = new Set<string>();
  const out: Record<string, unknown>[] = [];
  for (const r of rows) {
    const key = JSON.stringify(cols.map((c) => r[c] ?? null));
    if (seen.has(key)) {
      console.warn(`[toravel community] ${label}: 同じキーの行を1件落としました`, key);
      continue;
    }
    seen.add(key);
    out.push(r);
  }
  return out;
}

const withoutRefs = (rows: Record<string, unknown>[]) => rows.map(({ refs: _r, ...rest }) => rest);

async function upsertRows(client: SupabaseClient, p: { table: string; conflict: string; rows: Record<string, unknown>[]; refsRetry?: boolean }) {
  if (!p.rows.length) return;
  let { error } = await client.from(p.table).upsert(p.rows, { onConflict: p.conflict });
  if (error && p.refsRetry && isRefsRejection(error)) ({ error } = await client.from(p.table).upsert(withoutRefs(p.rows), { onConflict: p.conflict }));
  if (error) throw error;
}

/** Upserts like upsertRows and answers how many rows the service returned as kept. */
async function upsertCounted(client: SupabaseClient, p: { table: string; conflict: string; rows: Record<string, unknown>[]; refsRetry?: boolean }): Promise<number> {
  if (!p.rows.length) return 0;
  const send = (rows: Record<string, unknown>[]) => client.from(p.table).upsert(rows, { onConflict: p.conflict }).select(p.conflict.split(",").pop() ?? "user_id");
  let { data, error } = await send(p.rows);
  if (error && p.refsRetry && isRefsRejection(error)) ({ data, error } = await send(withoutRefs(p.rows)));
  if (error) throw error;
  return Array.isArray(data) ? data.length : 0;
}

// ---------------------------------------------------------------- the note cap

export type NoteCapKind = "move" | "matchup";
const noteCapListeners = new Set<(kind: NoteCapKind, dropped: number) => void>();

/** Told when an upload of shared notes kept fewer rows than were sent (the service's cap). */
export function onNoteCapReached(cb: (kind: NoteCapKind, dropped: number) => void): () => void {
  noteCapListeners.add(cb);
  return () => noteCapListeners.delete(cb);
}

function raiseNoteCap(kind: NoteCapKind, dropped: number): void {
  if (dropped <= 0) return;
  for (const cb of [...noteCapListeners]) cb(kind, dropped);
}

/**
 * Upserts like upsertRows and answers the earliest updated_at the service gave the rows. The service
 * stamps community rows with its own clock, so "older than this replacement" is decided by that
 * clock, never by this device's.
 */
async function upsertStamped(client: SupabaseClient, p: { table: string; conflict: string; rows: Record<string, unknown>[]; refsRetry?: boolean }): Promise<string | null> {
  if (!p.rows.length) return null;
  const send = (rows: Record<string, unknown>[]) => client.from(p.table).upsert(rows, { onConflict: p.conflict }).select("updated_at");
  let { data, error } = await send(p.rows);
  if (error && p.refsRetry && isRefsRejection(error)) ({ data, error } = await send(withoutRefs(p.rows)));
  if (error) throw error;
  let first: string | null = null;
  for (const r of (Array.isArray(data) ? data : []) as Array<{ updated_at?: unknown }>) {
    const at = typeof r.updated_at === "string" ? r.updated_at : null;
    if (at && (first === null || Date.parse(at) < Date.parse(first))) first = at;
  }
  return first;
}

/**
 * Upserts a kind's rows and deletes its tombstones (first 100 in one request, or 25 one by one);
 * answers how many sent notes the service did not keep (0 for the other kinds).
 */
export async function uploadRows(client: SupabaseClient, uid: string, p: KindPayload, label: string): Promise<{ rowsDropped: number }> {
  const now = new Date(communityEnv().now()).toISOString();
  const rows = dedupe(p.rows.map((r) => ({ ...r, user_id: uid, updated_at: now })), p.conflict, label);
  let rowsDropped = 0;
  if (p.capKind) {
    rowsDropped = Math.max(0, rows.length - (await upsertCounted(client, { ...p, rows })));
    raiseNoteCap(p.capKind, rowsDropped);
  } else {
    await upsertRows(client, { ...p, rows });
  }
  if (p.dropEmptyIds) {
    const { error } = await client.from(p.table).delete().eq("user_id", uid).eq(p.idColumn, "");
    if (error) throw error;
  }
  if (p.singleDeletes) {
    for (const id of p.tombstones.slice(0, STEP_TOMBSTONE_BATCH)) {
      const { error } = await client.from(p.table).delete().eq("user_id", uid).eq(p.idColumn, id);
      if (error) throw error;
    }
  } else if (p.tombstones.length) {
    const { error } = await client.from(p.table).delete().eq("user_id", uid).in(p.idColumn, p.tombstones.slice(0, TOMBSTONE_BATCH));
    if (error) throw error;
  }
  return { rowsDropped };
}

/** Sends a full replacement; `held` when the deletion it implies was held back. */
export async function replaceRows(client: SupabaseClient, uid: string, p: ReplacePayload, label: string): Promise<{ held: boolean; gravesAll: boolean }> {
  let gravesAll = true;
  if (p.graves?.length) {
    const done: Grave[] = [];
    for (const g of p.graves.slice(0, GRAVES_PER_RUN)) {
      const { error } = await client.from(p.table).delete().eq("user_id", uid).eq("char_id", g.charId).eq("card_label", g.cardLabel);
      if (error) break;
      done.push(g);
    }
    gravesAll = done.length === p.graves.length;
    if (done.length) p.onGravesDeleted?.(done);
  }
  if (p.itemGraves?.length) {
    const sent = new Set(p.rows.map((r) => String(r[p.itemIdColumn ?? "item_id"])));
    const ids = p.itemGraves.filter((id) => !sent.has(id));
    for (let i = 0; i < ids.length; i += TOMBSTONE_BATCH) {
      const { error } = await client.from(p.table).delete().eq("user_id", uid).in(p.itemIdColumn ?? "item_id", ids.slice(i, i + TOMBSTONE_BATCH));
      if (error) throw error;
    }
  }
  if (!p.rows.length && !p.chars?.length) {
    console.warn(`[toravel community] ${label}: 空の全置き換えは送りません（全部消すには共有データの削除を使います）`);
    return { held: false, gravesAll };
  }
  const stamp = new Date(communityEnv().now()).toISOString();
  const rows = dedupe(p.rows.map((r) => ({ ...r, user_id: uid, updated_at: stamp })), p.conflict, label);
  const served = await upsertStamped(client, { table: p.table, conflict: p.conflict, rows, refsRetry: true });
  const scoped = !rows.length && p.chars?.length ? p.chars : null;
  let q = client.from(p.table).select("*", { count: "exact", head: true }).eq("user_id", uid);
  if (scoped) q = q.in("char_id", scoped);
  const { count, error } = await q;
  if (error) throw error;
  const deleted = (count ?? 0) - rows.length;
  if (deleted > p.threshold && deleted > rows.length) {
    console.warn(`[toravel community] ${label}: 大量削除（${deleted}件）を保留しました。追加と編集は送信済みです`);
    return { held: true, gravesAll };
  }
  if (deleted > 0) {
    // With rows sent, the rows the service stamped before them; with none (a scoped replacement
    // by nothing), every row in scope.
    let d = client.from(p.table).delete().eq("user_id", uid);
    if (rows.length) d = d.lt("updated_at", served ?? stamp);
    if (scoped) d = d.in("char_id", scoped);
    const { error: de } = await d;
    if (de) throw de;
  }
  return { held: false, gravesAll };
}

// ---------------------------------------------------------------- outcome bookkeeping

const lastPayload = new Map<UploadKind, string>();
const missingWarned = new Set<UploadKind>();
const reportedThisLife = new Set<UploadKind>();
const kindListeners = new Map<UploadKind, Set<() => void>>();

export function onContribChange(kind: UploadKind, cb: () => void): () => void {
  const set = kindListeners.get(kind) ?? new Set();
  set.add(cb);
  kindListeners.set(kind, set);
  return () => set.delete(cb);
}

export function clearPayloadCache(): void {
  lastPayload.clear();
}

async function reportFailure(kind: UploadKind, e: unknown): Promise<void> {
  const env = communityEnv();
  const label = KIND_LABELS[kind];
  console.warn(`[toravel community] ${label}のアップロードに失敗:`, e);
  if (reportedThisLife.has(kind) || !env.feedbackConfigured()) return;
  const marks = readJsonKey<Record<string, number>>(FAILURE_REPORTED_KEY, {});
  const last = typeof marks[label] === "number" ? marks[label] : null;
  if (last !== null && env.now() - last < 24 * 3600_000) return;
  reportedThisLife.add(kind);
  writeJsonKey(FAILURE_REPORTED_KEY, { ...marks, [label]: env.now() });
  const message = ["共有の送信に失敗しました（自動送信）", `kind: ${label}`, `error: ${messageOf(e).trim()}`].join("\n");
  const meta = ["type: contrib-upload-failed", `ver: ${env.version()}`, `ua: ${env.userAgent()}`].join("\n");
  try {
    await env.report(message, meta);
  } catch {
    // a report that cannot be sent is not retried
  }
}

/** Runs one kind's upload when its payload changed, and books the outcome. */
export async function runKind(kind: UploadKind, payload: unknown, send: () => Promise<{ held?: boolean; remember?: boolean; rowsDropped?: number } | void>): Promise<UploadOutcome> {
  const text = JSON.stringify(payload);
  if (lastPayload.get(kind) === text) return { ok: true };
  const target = STATUS_TARGET[kind];
  const env = communityEnv();
  try {
    const r = (await send()) ?? {};
    if (r.held) {
      if (target) shareStatus.set(target, { kind: "held", at: env.now(), detail: "deleteHeld" });
      return { ok: true, held: true };
    }
    if (r.remember !== false) lastPayload.set(kind, text);
    for (const cb of [...(kindListeners.get(kind) ?? [])]) cb();
    if (target) {
      shareStatus.clear(target);
      writeJsonKey(SHARE_LAST_OK_KEY, env.now());
      shareStatus.lastOkChanged();
    }
    return r.rowsDropped ? { ok: true, rowsDropped: r.rowsDropped } : { ok: true };
  } catch (e) {
    const cls = classifyUploadError(e);
    if (cls === "missing") {
      if (target) shareStatus.clear(target);
      if (!missingWarned.has(kind)) {
        missingWarned.add(kind);
        console.warn(`[toravel community] ${KIND_LABELS[kind]}の保存先がまだありません`);
      }
    } else if (cls === "failed") {
      if (target) shareStatus.set(target, { kind: "failed", at: env.now(), detail: messageOf(e).trim() });
      await reportFailure(kind, e);
    }
    return { ok: false, error: e, cls };
  }
}

// ---------------------------------------------------------------- sharing flags and display name

let ensuredFor: string | null = null;
let lastEnsureAttempt = -Infinity;

/** Turns every sharing flag on once per user per page life (throttled to one try per 30 s unless forced). */
export async function ensureSharingOn(force = false): Promise<boolean> {
  const env = communityEnv();
  if (!env.configured() || !env.consent()) return false;
  const now = env.now();
  if (!force && now - lastEnsureAttempt < 30_000) return false;
  lastEnsureAttempt = now;
  const uid = await env.userId();
  if (!uid || !env.ownsLocalData(uid)) return false;
  if (ensuredFor === uid) return false;
  const client = await env.client();
  if (!client) return false;
  const { error } = await client
    .from("community_prefs")
    .upsert({ user_id: uid, share_qc: true, share_cards: true, share_notes: true, updated_at: new Date(now).toISOString() }, { onConflict: "user_id" });
  if (error || (await env.userId()) !== uid) return false;
  ensuredFor = uid;
  return true;
}

/** The local display name and the time of the settings' last change (ISO, or "" when unknown). */
export interface LocalDisplayName {
  get(): string;
  changedAt(): string;
  /** Adopts the service's name, stamped with the time the service last changed it. */
  set(name: string, at: string | null): void;
}

/**
 * Display name: the newer of the two wins, decided by change time (the service row's updated_at
 * against the local settings' stamp). The service's name is taken when it is at least as new; a
 * newer local name is uploaded, so a rename whose hand-over failed is not undone at the next
 * start. An empty local name never clears the service's at start (a fresh device has no name
 * yet); clearing goes through the settings page's hand-over. Without a service name, the local
 * one is uploaded.
 */
export async function syncDisplayName(local: LocalDisplayName): Promise<void> {
  const env = communityEnv();
  const uid = await env.userId();
  if (!uid || !env.ownsLocalData(uid)) return;
  const prefs = await readCommunityPrefs();
  if (prefs.readError) return;
  const remote = (prefs.displayName ?? "").trim();
  const mine = local.get().trim();
  if (remote === mine) return;
  const remoteAt = prefs.updatedAt ? Date.parse(prefs.updatedAt) : NaN;
  const localAt = Date.parse(local.changedAt());
  const localNewer = mine !== "" && Number.isFinite(localAt) && !(remoteAt >= localAt);
  if (remote && !localNewer) local.set(remote, prefs.updatedAt);
  else if (mine && env.consent()) await setDisplayName(mine);
}

export function canUpload(uid: string | null): uid is string {
  const env = communityEnv();
  return !!uid && env.configured() && env.consent() && env.ownsLocalData(uid) && WRITE_LANGS.includes(env.lang()) && env.writeAllowed();
}

export function resetUploaderForTests(): void {
  lastPayload.clear();
  missingWarned.clear();
  reportedThisLife.clear();
  kindListeners.clear();
  ensuredFor = null;
  lastEnsureAttempt = -Infinity;
}
