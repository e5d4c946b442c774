// The feeds of the six kinds: pages with their counts, full lists, unread counts with their cache,
// the item states the pages show and the pruning of the local seen copy.
import { communityEnv, writeJsonKey } from "./env";
import {
  FEED_KINDS,
  emptyCounts,
  feedItemOf,
  pageMetaOf,
  type FeedItem,
  type FeedKind,
  type FeedPageMeta,
  type FeedTab,
  type ItemState,
  type NameLookup,
} from "./rows";
import { flushOutbox, isPendingSeen, mergeServerStates, pendingLater, readOutbox, readState, removeSeen, setUnreadInvalidator, waitForOutbox } from "./readState";

export class NewNotesStatePendingError extends Error {
  constructor() {
    super("new-note state is still pending");
    this.name = "NewNotesStatePendingError";
  }
}

export const FEED_PROCS: Record<FeedKind, { list: string; page: string; unread: string }> = {
  move: { list: "community_notes_feed", page: "community_notes_feed_page", unread: "community_notes_pending_count" },
  matchup: { list: "community_matchup_notes_feed", page: "community_matchup_notes_feed_page", unread: "community_matchup_notes_pending_count" },
  practice: { list: "community_practice_feed", page: "community_practice_feed_page", unread: "community_practice_pending_count" },
  combo: { list: "community_combos_feed", page: "community_combos_feed_page", unread: "community_combos_pending_count" },
  clip: { list: "community_clips_feed", page: "community_clips_feed_page", unread: "community_clips_pending_count" },
  summary: { list: "community_card_summary_feed", page: "community_card_summary_feed_page", unread: "community_card_summary_pending_count" },
};

// Character names for rows and filters; the pages hand in the roster (tests a fixed one).
let names: NameLookup & { allDisplayNames(): string[]; idOfName(name: string): string | null } = {
  charName: () => null,
  charOfMove: () => null,
  allDisplayNames: () => [],
  idOfName: () => null,
};
export function setFeedNames(n: typeof names): void {
  names = n;
}
export const feedNames = () => names;

// Locally adopted ids per kind (copies kept in notes, sheets, …), answered by their owners.
const adoptedProviders = new Map<FeedKind, () => ReadonlySet<string>>();
export function setAdoptedProvider(kind: FeedKind, fn: () => ReadonlySet<string>): void {
  adoptedProviders.set(kind, fn);
}
export function locallyAdopted(kind: FeedKind): ReadonlySet<string> {
  return adoptedProviders.get(kind)?.() ?? new Set();
}

/** The local state of an item: adopted (a local copy exists), later, seen, else unread. */
export function localStateOf(item: Pick<FeedItem, "id" | "kind">, adopted = locallyAdopted(item.kind)): ItemState {
  if (adopted.has(item.id)) return "adopted";
  const s = readState();
  if (s.later[item.id]) return "later";
  if (s.seen[item.id]) return "seen";
  return "unread";
}

export function communityAvailable(): boolean {
  return communityEnv().configured();
}

export interface PageRequest {
  tab: FeedTab;
  sort: "new" | "adopted";
  page: number;
  pageSize: number;
  excludedChars: readonly string[];
}

function rowsOf(data: unknown): unknown[] {
  return Array.isArray(data) ? data : [];
}

/** One page of a kind's tab, after the outbox has been sent; empty without community or on a user change. */
export async function loadFeedPage(kind: FeedKind, req: PageRequest): Promise<{ items: FeedItem[]; meta: FeedPageMeta | null }> {
  const env = communityEnv();
  const none = { items: [], meta: null };
  const client = env.configured() ? await env.client() : null;
  if (!client) return none;
  const uid = await env.userId();
  if (uid && !(await waitForOutbox(uid))) throw new NewNotesStatePendingError();
  const size = Math.min(100, Math.max(1, Math.floor(req.pageSize) || 30));
  const page = Math.max(1, Math.floor(req.page) || 1);
  const lang = env.lang();
  const params: Record<string, unknown> = { p_lang: lang, p_state: req.tab, p_sort: req.sort, p_limit: size, p_offset: (page - 1) * size };
  if (kind === "move") {
    params.p_excluded_chars = [...req.excludedChars];
    params.p_all_chars = names.allDisplayNames();
  } else {
    params.p_excluded_chars = req.excludedChars.map((n) => names.idOfName(n) ?? n);
  }
  if (kind !== "summary") params.p_translation_version = 1;
  const requestedAt = env.now();
  const { data, error } = await client.rpc(FEED_PROCS[kind].page, params);
  if (error) throw error;
  if ((await env.userId()) !== uid) return none;
  const obj = data && typeof data === "object" ? (data as Record<string, unknown>) : {};
  const items = rowsOf(obj.rows)
    .map((r) => feedItemOf(kind, r, names, lang, lang))
    .filter((x): x is FeedItem => !!x);
  mergeServerStates(uid, items.map((i) => ({ id: i.id, seen: i.serverSeen, later: i.serverLater })), requestedAt);
  const keyOf = kind === "move" ? (k: string) => k : (k: string) => names.charName(k) ?? k;
  return { items, meta: pageMetaOf(obj, items, keyOf) };
}

const complete = new Map<FeedKind, boolean>();
export const listComplete = (kind: FeedKind): boolean => complete.get(kind) === true;

/** Every item of a kind: pages of 100, newest first, until a short page or 1000 rows. */
export async function loadFeedAll(kind: FeedKind): Promise<FeedItem[]> {
  const env = communityEnv();
  const client = env.configured() ? await env.client() : null;
  complete.set(kind, false);
  if (!client) return [];
  const lang = env.lang();
  const seen = new Set<string>();
  const out: FeedItem[] = [];
  let read = 0;
  for (;;) {
    const params: Record<string, unknown> = { p_lang: lang, p_sort: "new", p_limit: 100, p_offset: read };
    if (kind !== "summary") params.p_translation_version = 1;
    const { data, error } = await client.rpc(FEED_PROCS[kind].list, params);
    if (error) throw error;
    const rows = rowsOf(data);
    read += rows.length;
    for (const r of rows) {
      const it = feedItemOf(kind, r, names, lang, lang);
      if (it && !seen.has(it.id)) {
        seen.add(it.id);
        out.push(it);
      }
    }
    if (rows.length < 100) {
      complete.set(kind, true);
      break;
    }
    if (read >= 1000) break;
  }
  return out;
}

export type UnreadCounts = Record<FeedKind, number>;
const zeros = (): UnreadCounts => ({ move: 0, matchup: 0, summary: 0, practice: 0, combo: 0, clip: 0 });

let generation = 0;
let cache: { key: string; gen: number; at: number; value: UnreadCounts } | null = null;
const sharedRequests = new Map<string, Promise<UnreadCounts | null>>();
const watchers = new Set<() => void>();
export const UNREAD_REUSE_MS = 60_000;

/** Drops the cached counts; watchers recompute 200 ms later. */
export function invalidateUnread(): void {
  cache = null;
  generation++;
  for (const w of [...watchers]) setTimeout(w, 200);
}
setUnreadInvalidator(invalidateUnread);

async function fetchCounts(): Promise<UnreadCounts> {
  const env = communityEnv();
  const client = await env.client();
  if (!client) return zeros();
  const lang = env.lang();
  const results = await Promise.all(
    FEED_KINDS.map(async (k) => {
      const params: Record<string, unknown> = { p_lang: lang };
      if (k !== "summary") params.p_translation_version = 1;
      const { data, error } = await client.rpc(FEED_PROCS[k].unread, params);
      if (error) throw error;
      return [k, typeof data === "number" && data > 0 ? Math.floor(data) : 0] as const;
    }),
  );
  const out = zeros();
  for (const [k, n] of results) out[k] = n;
  return out;
}

/** Unread counts per kind; zeros without community, null when the outbox cannot be sent. */
export async function unreadCounts(scope?: string): Promise<UnreadCounts | null> {
  const env = communityEnv();
  if (!env.configured() || !(await env.client())) return zeros();
  const uid = await env.userId();
  const key = [uid ?? "unknown", env.lang(), scope ?? "none"].join(":");
  if (cache && cache.key === key && cache.gen === generation && env.now() - cache.at < UNREAD_REUSE_MS) return cache.value;
  const shared = sharedRequests.get(key);
  if (shared) return shared;
  const p = (async () => {
    if (uid && !(await flushOutbox(uid)) && readOutboxCount(uid) > 0) return null;
    for (let attempt = 0; attempt < 3; attempt++) {
      const gen = generation;
      const value = await fetchCounts();
      if (gen === generation || attempt === 2) {
        cache = { key, gen: generation, at: env.now(), value };
        return value;
      }
    }
    return null;
  })().finally(() => sharedRequests.delete(key));
  sharedRequests.set(key, p);
  return p;
}

function readOutboxCount(uid: string): number {
  const u = readOutbox()[uid];
  return u ? Object.keys(u.seen).length + Object.keys(u.later).length : 0;
}

/** Calls back with the unread total now and after every invalidation. */
export function watchUnreadTotal(scope: string | undefined, cb: (total: number | null) => void): () => void {
  let live = true;
  const run = () => {
    void unreadCounts(scope).then(
      (c) => live && cb(c ? Object.values(c).reduce((a, b) => a + b, 0) : null),
      () => live && cb(null),
    );
  };
  watchers.add(run);
  run();
  return () => {
    live = false;
    watchers.delete(run);
  };
}

// The last unread total, shown before the counts arrive (the header's badge).
export const LAST_UNREAD_KEY = "toravel.lastUnread";
const badgeKey = (uid: string | null) => `full:${uid ?? "unknown"}`;

export function rememberUnreadTotal(uid: string | null, n: number): void {
  writeJsonKey(LAST_UNREAD_KEY, { k: badgeKey(uid), n });
}

let pruneState = { lastAttempt: -Infinity, lastPrune: -Infinity, sizeAtPrune: -1 };
export const PRUNE_MIN = 1000;

/** Removes seen ids that no feed lists any more (only when every list loaded completely). */
export async function pruneSeen(): Promise<number> {
  const now = communityEnv().now();
  const state = readState();
  const size = Object.keys(state.seen).length;
  if (size < PRUNE_MIN || now - pruneState.lastAttempt < 10 * 60_000) return 0;
  if (pruneState.sizeAtPrune >= 0 && !(size > pruneState.sizeAtPrune && now - pruneState.lastPrune >= 24 * 3600_000)) return 0;
  pruneState.lastAttempt = now;
  const listed = new Set<string>();
  for (const k of FEED_KINDS) {
    const items = await loadFeedAll(k);
    if (!listComplete(k)) return 0;
    for (const it of items) listed.add(it.id);
  }
  const uid = await communityEnv().userId();
  const drop = Object.keys(state.seen).filter((id) => !listed.has(id) && !state.later[id] && !isPendingSeen(uid, id) && !pendingLater(uid, id));
  const n = removeSeen(drop);
  pruneState = { ...pruneState, lastPrune: now, sizeAtPrune: size - n };
  return n;
}

export function resetFeedsForTests(): void {
  generation = 0;
  cache = null;
  sharedRequests.clear();
  watchers.clear();
  complete.clear();
  pruneState = { lastAttempt: -Infinity, lastPrune: -Infinity, sizeAtPrune: -1 };
}

export { emptyCounts };
