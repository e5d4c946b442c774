// The cloud backup row of the signed-in user: one row per user (and per game in the SF6 build),
// written with a conditional update on its time so two devices never overwrite each other.
import type { SupabaseClient } from "@supabase/supabase-js";
import { cachedAccessToken, cachedUserId } from "../account/authClient";
import { CLOUD_DISABLED, dataServiceAddress, getDataClient, NOT_SIGNED_IN } from "../account/dataClient";
import { isDesktopShell } from "../bridge/backendBridge";
import { currentGameId } from "../game/gameBuild";
import { isPlainObject, nowStamp } from "../store/localStore";
import { exportSnapshot, mergeSnapshot, summarizeSnapshot, type BackupSnapshot, type Direction, type SnapshotSummary } from "../store/snapshot";
import { errorText } from "../bridge/errorText";
import { SYSTEM_ERRORS } from "../texts/systemErrors";

export const NO_CLOUD_DATA = SYSTEM_ERRORS.noCloudData;
export const KEEPALIVE_LIMIT = 60_000;

export interface RowInfo {
  updatedAt: string;
  device: string | null;
  summary: SnapshotSummary;
}

function table(): { name: string; conflict: string; gameId: string | null } {
  return currentGameId() === "sf6"
    ? { name: "game_backups", conflict: "user_id,game_id", gameId: "sf6" }
    : { name: "backups", conflict: "user_id", gameId: null };
}

export function deviceLabel(): string {
  if (isDesktopShell()) return "デスクトップ版";
  if (typeof navigator === "undefined") return "不明";
  return /iphone|ipad|android/i.test(navigator.userAgent ?? "") ? "スマホ・タブレット（ブラウザ）" : "ブラウザ版";
}

async function userId(client: SupabaseClient): Promise<string | null> {
  try {
    const { data } = await client.auth.getSession();
    return data.session?.user?.id ?? null;
  } catch {
    return null;
  }
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the client's query builder types differ per table; the owner filter applies to all
function mine(q: any, uid: string): any {
  const t = table();
  let out = q.eq("user_id", uid);
  if (t.gameId) out = out.eq("game_id", t.gameId);
  return out;
}

export interface SaveResult {
  updatedAt: string | null;
  error: string | null;
  conflict: boolean;
}

export async function saveBackup(doc: BackupSnapshot = exportSnapshot(), expected: string | null = null): Promise<SaveResult> {
  const client = await getDataClient();
  if (!client) return { updatedAt: null, error: CLOUD_DISABLED, conflict: false };
  const uid = await userId(client);
  if (!uid) return { updatedAt: null, error: NOT_SIGNED_IN, conflict: false };
  const t = table();
  const stamp = nowStamp();
  const device = deviceLabel();
  try {
    if (expected) {
      const q = mine(client.from(t.name).update({ data: doc, updated_at: stamp, device }), uid).eq("updated_at", expected);
      const { data, error } = await q.select("updated_at");
      if (error) return { updatedAt: null, error: errorText(error), conflict: false };
      const rows = Array.isArray(data) ? data : [];
      if (rows.length === 0) return { updatedAt: null, error: null, conflict: true };
      return { updatedAt: typeof rows[0]?.updated_at === "string" ? rows[0].updated_at : stamp, error: null, conflict: false };
    }
    // Without an expected time this device has never seen the row: it may only create it. A row that
    // another device created meanwhile is a conflict (merged first), never overwritten blindly.
    const row = { user_id: uid, ...(t.gameId ? { game_id: t.gameId } : {}), data: doc, updated_at: stamp, device };
    const { data, error } = await client.from(t.name).upsert(row, { onConflict: t.conflict, ignoreDuplicates: true }).select("updated_at");
    if (error) return { updatedAt: null, error: errorText(error), conflict: false };
    const first = Array.isArray(data) ? data[0] : null;
    if (!first) return { updatedAt: null, error: null, conflict: true };
    return { updatedAt: typeof first.updated_at === "string" ? first.updated_at : stamp, error: null, conflict: false };
  } catch (e) {
    return { updatedAt: null, error: errorText(e), conflict: false };
  }
}

export async function fetchCloudUpdatedAt(): Promise<{ updatedAt: string | null; error: string | null }> {
  const client = await getDataClient();
  if (!client) return { updatedAt: null, error: CLOUD_DISABLED };
  const uid = await userId(client);
  if (!uid) return { updatedAt: null, error: NOT_SIGNED_IN };
  try {
    const { data, error } = await mine(client.from(table().name).select("updated_at"), uid).maybeSingle();
    if (error) return { updatedAt: null, error: errorText(error) };
    return { updatedAt: typeof data?.updated_at === "string" ? data.updated_at : null, error: null };
  } catch (e) {
    return { updatedAt: null, error: errorText(e) };
  }
}

export interface FetchResult {
  info: RowInfo | null;
  backup: unknown;
  error: string | null;
}

export async function fetchBackup(): Promise<FetchResult> {
  const client = await getDataClient();
  if (!client) return { info: null, backup: null, error: CLOUD_DISABLED };
  const uid = await userId(client);
  if (!uid) return { info: null, backup: null, error: NOT_SIGNED_IN };
  try {
    const { data, error } = await mine(client.from(table().name).select("data,updated_at,device"), uid).maybeSingle();
    if (error) return { info: null, backup: null, error: errorText(error) };
    if (!data) return { info: null, backup: null, error: null };
    const backup = isPlainObject(data.data) ? data.data : null;
    return {
      info: {
        updatedAt: typeof data.updated_at === "string" ? data.updated_at : "",
        device: typeof data.device === "string" ? data.device : null,
        summary: summarizeSnapshot(backup as Partial<BackupSnapshot> | null),
      },
      backup,
      error: null,
    };
  } catch (e) {
    return { info: null, backup: null, error: errorText(e) };
  }
}

export interface RestoreResult {
  updatedAt: string | null;
  backup: unknown;
  error: string | null;
}

/** Merges the row's document (or the one already fetched) into the store. */
export async function restoreBackup(
  direction: Direction,
  preloaded?: { data: unknown; updatedAt: string } | null,
  beforeMerge?: () => void,
): Promise<RestoreResult> {
  let data: unknown;
  let updatedAt: string | null;
  if (preloaded) {
    data = preloaded.data;
    updatedAt = preloaded.updatedAt;
  } else {
    const got = await fetchBackup();
    if (got.error) return { updatedAt: null, backup: null, error: got.error };
    if (!got.info) return { updatedAt: null, backup: null, error: NO_CLOUD_DATA };
    data = got.backup;
    updatedAt = got.info.updatedAt;
  }
  if (!updatedAt) return { updatedAt: null, backup: null, error: NO_CLOUD_DATA };
  try {
    beforeMerge?.();
    // A row without a document has nothing to merge; the caller writes the local document to it.
    if (data) mergeSnapshot(data, direction);
  } catch (e) {
    return { updatedAt: null, backup: data, error: errorText(e) };
  }
  return { updatedAt, backup: data, error: null };
}

/** Fire-and-forget save when the page goes away; answers the stamp sent, or null. */
export function exitPush(doc: BackupSnapshot, send: typeof fetch = fetch): string | null {
  const address = dataServiceAddress();
  const token = cachedAccessToken();
  const uid = cachedUserId();
  if (!address || !token || !uid) return null;
  const t = table();
  const stamp = nowStamp();
  try {
    const body = JSON.stringify({
      user_id: uid,
      ...(t.gameId ? { game_id: t.gameId } : {}),
      data: doc,
      updated_at: stamp,
      device: deviceLabel(),
    });
    const url = `${address.url.replace(/\/+$/, "")}/rest/v1/${t.name}?on_conflict=${encodeURIComponent(t.conflict)}`;
    const headers: Record<string, string> = {
      apikey: address.anonKey,
      Authorization: "Bearer " + token,
      "Content-Type": "application/json",
      Prefer: "resolution=merge-duplicates",
    };
    if (t.gameId) headers["x-toravel-game"] = t.gameId;
    void send(url, { method: "POST", headers, body, keepalive: body.length < KEEPALIVE_LIMIT }).catch(() => {});
    return stamp;
  } catch {
    return null;
  }
}
