// The public player page's data: the user's own row in the hosted data service (read, saved, its
// statistics refreshed after each import run when they changed), and other players' pages and the
// index of public pages through the maker's web API, the index kept in memory for five minutes and
// in local storage as the fallback when the web API does not answer.
import type { SupabaseClient } from "@supabase/supabase-js";
import { localGet, localSet, parseJson } from "../store/storageKeys";
import { isTekken8 } from "../game/gameBuild";
import { addDays, dateKey } from "../playtime/stats";
import { K } from "../store/keys";
import { classifyServiceError } from "../service/client";
import { getPublicPage, getPublicPageIndex, type PublicPageIndexEntry, type PublishedPage } from "../webapi/webApi";
import { buildPublicStats, statsFingerprint, type PublicStats, type PublicStatsInput } from "./publicStats";

export const PUBLIC_PAGE_KEY = K.publicPage;
export const LAST_INDEX_KEY = "toravel.lastPublicPageIndex";
export const INDEX_TTL_MS = 300_000;
export const NOTE_TITLE_MAX = 60;
export const NOTE_BODY_MAX = 500;
export const BIO_MAX = 200;
export const NOTE_DAYS = 30;
export const X_TYPED_MAX = 16;
export const DISCORD_TYPED_MAX = 33;

const COLUMNS = "is_public, show_day_notes, name, bio, x_handle, discord, day_notes, stats, published_at, updated_at";
const COLUMNS_NO_DISCORD = "is_public, show_day_notes, name, bio, x_handle, day_notes, stats, published_at, updated_at";

export interface DayNote {
  t: string;
  b?: string;
}

export interface OwnPageRow {
  is_public: boolean;
  show_day_notes: boolean;
  name: string | null;
  bio: string | null;
  x_handle: string | null;
  discord: string;
  day_notes: Record<string, DayNote>;
  stats: PublicStats | null;
  published_at: string | null;
  updated_at: string | null;
}

export interface PageChanges {
  is_public?: boolean;
  name?: string | null;
  bio?: string | null;
  x_handle?: string | null;
  discord?: string | null;
  day_notes?: Record<string, DayNote | string>;
}

export interface PublicPageEnvironment {
  client: () => Promise<SupabaseClient | null>;
  /** The signed-in user's id; null without one or for an anonymous sign-in. */
  userId: () => Promise<string | null>;
  now: () => number;
  /** What the statistics are built from, read at the time they are built. */
  statsInput: () => Omit<PublicStatsInput, "now">;
}

let env: PublicPageEnvironment = {
  client: async () => null,
  userId: async () => null,
  now: () => Date.now(),
  statsInput: () => ({ logs: [], charName: () => undefined, wavuName: () => undefined, play: new Map() }),
};

export function configurePublicPages(over: Partial<PublicPageEnvironment>): void {
  env = { ...env, ...over };
}

// ---- small readers ----

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const textOrNull = (v: unknown) => (typeof v === "string" ? v : null);

/** A stored note: {t, b?}; an older plain text reads as {t}. Anything else is no note. */
export function readDayNote(v: unknown): DayNote | null {
  if (typeof v === "string") return { t: v };
  if (!isObject(v)) return null;
  const t = typeof v.t === "string" ? v.t : "";
  const b = typeof v.b === "string" && v.b !== "" ? v.b : undefined;
  return b !== undefined ? { t, b } : { t };
}

export function readDayNotes(v: unknown): Record<string, DayNote> {
  const out: Record<string, DayNote> = {};
  if (!isObject(v)) return out;
  for (const [k, x] of Object.entries(v)) {
    const n = readDayNote(x);
    if (n && /^\d{4}-\d{2}-\d{2}$/.test(k)) out[k] = n;
  }
  return out;
}

/** The day `NOTE_DAYS` days before today, as a local date key; notes are kept for the days after it. */
export function noteCutoffKey(now: number): string {
  return dateKey(addDays(now, -NOTE_DAYS));
}

/** The notes a save writes: days after the cut-off whose title or body has text, both trimmed. */
export function notesToSave(notes: Record<string, DayNote | string>, now: number): Record<string, DayNote> {
  const cutoff = noteCutoffKey(now);
  const out: Record<string, DayNote> = {};
  for (const [k, v] of Object.entries(notes)) {
    const n = readDayNote(v);
    if (!n || !/^\d{4}-\d{2}-\d{2}$/.test(k) || k <= cutoff) continue;
    const t = n.t.trim();
    const b = (n.b ?? "").trim();
    if (!t && !b) continue;
    out[k] = b ? { t, b } : { t };
  }
  return out;
}

function readRow(v: unknown, withDiscord: boolean): OwnPageRow | null {
  if (!isObject(v)) return null;
  return {
    is_public: v.is_public === true,
    show_day_notes: v.show_day_notes !== false,
    name: textOrNull(v.name),
    bio: textOrNull(v.bio),
    x_handle: textOrNull(v.x_handle),
    discord: withDiscord && typeof v.discord === "string" ? v.discord : "",
    day_notes: readDayNotes(v.day_notes),
    // A plain object from the service row, kept as the service wrote it (its stats document, not checked field by field).
    stats: isObject(v.stats) ? (v.stats as unknown as PublicStats) : null,
    published_at: textOrNull(v.published_at),
    updated_at: textOrNull(v.updated_at),
  };
}

// ---- the local record {uid, isPublic, fp?} ----

interface Cached {
  uid: string;
  isPublic: boolean;
  fp?: string;
}

function readCache(): Cached | null {
  const v = parseJson(localGet(PUBLIC_PAGE_KEY));
  if (!isObject(v) || typeof v.uid !== "string" || typeof v.isPublic !== "boolean") return null;
  return { uid: v.uid, isPublic: v.isPublic, ...(typeof v.fp === "string" ? { fp: v.fp } : {}) };
}

function writeCache(c: Cached): void {
  localSet(PUBLIC_PAGE_KEY, JSON.stringify(c));
}

/** The user's own page as last known on this device (what the tests check is cached): public or not, for that user only. */
export function cachedOwnPageForTests(uid: string): { isPublic: boolean } | null {
  const c = readCache();
  return c && c.uid === uid ? { isPublic: c.isPublic } : null;
}

async function ownSession(): Promise<{ client: SupabaseClient; uid: string } | null> {
  if (!isTekken8()) return null;
  const client = await env.client();
  if (!client) return null;
  const uid = await env.userId();
  return uid ? { client, uid } : null;
}

function mentionsDiscord(error: unknown): boolean {
  return isObject(error) && typeof error.message === "string" && error.message.toLowerCase().includes("discord");
}

/** The own row; null when there is none; undefined on an error or without a usable sign-in. */
export async function readOwnPublicPage(): Promise<OwnPageRow | null | undefined> {
  const s = await ownSession();
  if (!s) return undefined;
  try {
    let withDiscord = true;
    let { data, error } = await s.client.from("public_pages").select(COLUMNS).eq("user_id", s.uid).maybeSingle();
    if (error && mentionsDiscord(error)) {
      withDiscord = false;
      ({ data, error } = await s.client.from("public_pages").select(COLUMNS_NO_DISCORD).eq("user_id", s.uid).maybeSingle());
    }
    if (error) return undefined;
    const row = data === null ? null : readRow(data, withDiscord);
    const have = readCache();
    const isPublic = row?.is_public ?? false;
    writeCache({ uid: s.uid, isPublic, ...(have && have.uid === s.uid && have.fp !== undefined ? { fp: have.fp } : {}) });
    return row;
  } catch {
    return undefined;
  }
}

/** Saves the changes over `current`; the saved row, or null when the save failed. */
export async function saveOwnPublicPage(changes: PageChanges, current: OwnPageRow | null): Promise<OwnPageRow | null> {
  const s = await ownSession();
  if (!s) return null;
  const now = env.now();
  const isPublic = changes.is_public ?? current?.is_public ?? false;
  const row: Record<string, unknown> = { user_id: s.uid, ...changes, is_public: isPublic, show_day_notes: true };
  if (changes.day_notes !== undefined) row.day_notes = notesToSave(changes.day_notes, now);
  if (changes.discord !== undefined && current && (changes.discord ?? "") === current.discord) delete row.discord;
  let stats: PublicStats | null = null;
  if (isPublic) {
    stats = buildPublicStats({ ...env.statsInput(), now });
    row.stats = stats;
  }
  try {
    let withDiscord = true;
    let { data, error } = await s.client.from("public_pages").upsert(row, { onConflict: "user_id" }).select(COLUMNS).single();
    // A service without the column: only the returned list drops it. A changed name that cannot
    // be stored is a failed save, never a save that quietly leaves it out.
    if (error && mentionsDiscord(error) && classifyServiceError(error) === "missing" && !("discord" in row)) {
      withDiscord = false;
      ({ data, error } = await s.client.from("public_pages").upsert(row, { onConflict: "user_id" }).select(COLUMNS_NO_DISCORD).single());
    }
    if (error || !data) return null;
    const saved = readRow(data, withDiscord);
    if (!saved) return null;
    const have = readCache();
    const fp = stats ? statsFingerprint(stats) : have && have.uid === s.uid ? have.fp : undefined;
    writeCache({ uid: s.uid, isPublic: saved.is_public, ...(fp !== undefined ? { fp } : {}) });
    return saved;
  } catch {
    return null;
  }
}

/**
 * After an import run: when this device knows the page is public and the statistics changed since
 * the last push, pushes them. A failure keeps the old fingerprint, so the next run tries again.
 * Answers whether anything was pushed.
 */
export async function refreshPublicStats(): Promise<boolean> {
  const s = await ownSession();
  if (!s) return false;
  const cache = readCache();
  if (!cache || cache.uid !== s.uid || !cache.isPublic) return false;
  const stats = buildPublicStats({ ...env.statsInput(), now: env.now() });
  const fp = statsFingerprint(stats);
  if (fp === cache.fp) return false;
  try {
    const { error } = await s.client.from("public_pages").update({ stats }).eq("user_id", s.uid).eq("is_public", true);
    if (error) return false;
    writeCache({ uid: s.uid, isPublic: true, fp });
    return true;
  } catch {
    return false;
  }
}

// ---- other players' pages ----

/** Another player's page: the page, null when it is not public, undefined when it could not be read. */
export async function fetchPublicPage(id: string): Promise<PublishedPage | null | undefined> {
  const a = await getPublicPage(id);
  if (a.ok) return a.value;
  return a.failure === "notFound" ? null : undefined;
}

let memoryIndex: { at: number; list: PublicPageIndexEntry[] } | null = null;
let indexLoad: Promise<PublicPageIndexEntry[]> | null = null;

function readStoredIndex(): PublicPageIndexEntry[] {
  const v = parseJson(localGet(LAST_INDEX_KEY));
  if (!Array.isArray(v)) return [];
  return v.filter((e) => isObject(e) && typeof e.id === "string" && e.id !== "").map((e) => ({ id: e.id as string, name: typeof e.name === "string" ? e.name : "" }));
}

/** The last index this device received, at once. */
export function storedPublicPageIndex(): PublicPageIndexEntry[] {
  return memoryIndex ? memoryIndex.list : readStoredIndex();
}

/** The index of public pages: from memory for five minutes, else the web API; on a failure the stored list. */
export function publicPageIndex(): Promise<PublicPageIndexEntry[]> {
  const now = env.now();
  if (memoryIndex && now - memoryIndex.at < INDEX_TTL_MS) return Promise.resolve(memoryIndex.list);
  if (indexLoad) return indexLoad;
  const load = getPublicPageIndex().then((a) => {
    if (!a.ok) return readStoredIndex();
    memoryIndex = { at: now, list: a.value };
    localSet(LAST_INDEX_KEY, JSON.stringify(a.value));
    return a.value;
  });
  indexLoad = load.finally(() => {
    indexLoad = null;
  });
  return indexLoad;
}

export function resetPublicPagesForTests(): void {
  memoryIndex = null;
  indexLoad = null;
}

/** The user's statistics as they stand now (the own page's preview shows these). */
export function buildOwnStats(): PublicStats {
  return buildPublicStats({ ...env.statsInput(), now: env.now() });
}
