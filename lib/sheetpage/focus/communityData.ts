// What the sheet page asks the community service for: moves other players pin, focus or put on a
// card label, their card summaries, matchup notes and focus items, with the small caches and the
// suggestion states the bands keep. Every call answers null when the service is not configured or
// the request failed, so the parts that show them can degrade to nothing.

import { communityEnv } from "../../community/env";
import { feedNames } from "../../community/feeds";
import { feedItemOf, validRefs, type FeedItem, type RefLike } from "../../community/rows";
import {
  qcSuggestions,
  readMatchupTopCache,
  readQcTopCache,
  setQcSuggestions,
  writeMatchupTopCache,
  writeQcTopCache,
  type QcTopEntry,
} from "../../store/sheets";

export interface CommunityMoveRow {
  cardLabel: string;
  wavuId: string;
  count: number;
}

export interface CommunitySummaryRow {
  id: string;
  cardLabel: string;
  text: string;
  refs: RefLike[];
  author: string | null;
  adoptCount: number;
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);
const rowsOf = (data: unknown): Record<string, unknown>[] =>
  Array.isArray(data) ? data.filter((r): r is Record<string, unknown> => !!r && typeof r === "object") : [];

export const communityConfigured = (): boolean => communityEnv().configured();

async function rpc(name: string, params: Record<string, unknown>): Promise<unknown | null> {
  const env = communityEnv();
  if (!env.configured()) return null;
  try {
    const client = await env.client();
    if (!client) return null;
    const { data, error } = await client.rpc(name, params);
    return error ? null : (data ?? []);
  } catch {
    return null;
  }
}

export type MarkKind = "qc" | "focus";

/** Moves other players pinned (quick check) or focused, per card label, most shared first; count ≥ 1. */
export async function communityMarkedMoves(charId: string, kind: MarkKind, limit = 40): Promise<CommunityMoveRow[] | null> {
  if (!charId) return null;
  const data = await rpc("community_card_move_ranking", { p_char_id: charId, p_kind: kind, p_limit: limit });
  if (data === null) return null;
  return rowsOf(data)
    .map((r) => ({ cardLabel: str(r.card_label).trim(), wavuId: str(r.wavu_id), count: num(r.cnt) }))
    .filter((r) => r.cardLabel && r.wavuId && r.count >= 1);
}

/** Moves other players put on cards of this label, most shared first. */
export async function communityCardMoves(charId: string, label: string, limit = 20): Promise<Array<{ wavuId: string; count: number }> | null> {
  if (!charId || !label.trim()) return null;
  const data = await rpc("community_move_ranking", { p_char_id: charId, p_kind: null, p_card_label: label.trim(), p_limit: limit });
  if (data === null) return null;
  return rowsOf(data)
    .map((r) => ({ wavuId: str(r.wavu_id), count: num(r.cnt) }))
    .filter((r) => r.wavuId && r.count >= 1);
}

function summaryOf(r: Record<string, unknown>): CommunitySummaryRow | null {
  const id = str(r.id);
  const text = str(r.note);
  if (!id || !text.trim()) return null;
  return { id, cardLabel: str(r.card_label), text, refs: validRefs(r.refs, true), author: str(r.author) || null, adoptCount: num(r.adopt_count) };
}

/** Card summaries other players wrote on cards of this label. */
export async function communityCardSummaries(charId: string, label: string): Promise<CommunitySummaryRow[] | null> {
  if (!charId || !label.trim()) return null;
  const data = await rpc("community_card_summaries", { p_char_id: charId, p_card_label: label.trim(), p_lang: communityEnv().lang() });
  if (data === null) return null;
  return rowsOf(data).map(summaryOf).filter((x): x is CommunitySummaryRow => !!x);
}

/** Summary items other players pinned (quick check) or focused. */
export async function communityMarkedSummaries(charId: string, kind: MarkKind): Promise<CommunitySummaryRow[] | null> {
  if (!charId) return null;
  const data = await rpc("community_card_summary_marked", { p_char_id: charId, p_kind: kind, p_lang: communityEnv().lang() });
  if (data === null) return null;
  return rowsOf(data).map(summaryOf).filter((x): x is CommunitySummaryRow => !!x);
}

/** How many moves (of the first 15) and summaries the community list of the quick check / My Focus shows. */
export async function communityMarkedCount(charId: string, kind: MarkKind): Promise<number | null> {
  if (!charId) return null;
  const [moves, sums] = await Promise.all([communityMarkedMoves(charId, kind, 40), communityMarkedSummaries(charId, kind)]);
  if (moves === null || sums === null) return null;
  return Math.min(moves.length, 15) + sums.length;
}

const matchupItems = (data: unknown): FeedItem[] => {
  const lang = communityEnv().lang();
  return rowsOf(data)
    .map((r) => feedItemOf("matchup", r, feedNames(), lang, lang))
    .filter((x): x is FeedItem => !!x && !x.translationBroken && !!x.text);
};

/** Other players' matchup notes for the character in the current language (up to 30). */
export async function communityMatchupNotes(charId: string, limit = 30): Promise<FeedItem[] | null> {
  if (!charId) return null;
  const data = await rpc("community_matchup_notes", { p_char_id: charId, p_lang: communityEnv().lang(), p_limit: limit, p_translation_version: 1 });
  return data === null ? null : matchupItems(data);
}

export async function communityMatchupCount(charId: string): Promise<number | null> {
  if (!charId) return null;
  const data = await rpc("community_matchup_notes_count", { p_char_id: charId, p_lang: communityEnv().lang(), p_translation_version: 1 });
  return data === null ? null : num(data);
}

export interface CommunityFocusRow {
  id: string;
  text: string;
  refs: RefLike[];
  author: string | null;
  adoptCount: number;
}

/** Shared common focus items of the game. */
export async function communityCommonFocus(gameId: string): Promise<CommunityFocusRow[] | null> {
  const data = await rpc("community_focus", { p_game_id: gameId, p_common: true, p_lang: communityEnv().lang(), p_limit: 50, p_translation_version: 1 });
  if (data === null) return null;
  return rowsOf(data)
    .map((r) => ({ id: str(r.id), text: str(r.note) || str(r.text), refs: validRefs(r.refs), author: str(r.author) || null, adoptCount: num(r.adopt_count) }))
    .filter((x) => x.id && x.text.trim());
}

export async function communityCommonFocusCount(gameId: string): Promise<number | null> {
  const data = await rpc("community_focus_count", { p_game_id: gameId, p_common: true, p_lang: communityEnv().lang(), p_translation_version: 1 });
  return data === null ? null : num(data);
}

// ---------------------------------------------------------------- caches
// The caches and suggestion states live in the store, which drops the caches first under storage pressure.

// A full store refuses these small writes; the strips still show what they fetched this time.
function keepCache(write: () => void): void {
  try {
    write();
  } catch {
    // nothing lost but a cache or a hidden suggestion
  }
}

const QC_TOP_MAX = 4;
const MATCHUP_TOP_MAX = 2;

export type TopPinned = QcTopEntry;

export function cachedTopPinned(slug: string): TopPinned[] {
  return (readQcTopCache(slug) ?? []).filter((r) => r.cardLabel && r.wavuId);
}

/** The community's most pinned moves for the character, fetched and cached (at most 4). */
export async function refreshTopPinned(slug: string): Promise<TopPinned[] | null> {
  if (!slug) return null;
  const data = await rpc("community_qc_top_cards", { p_char_id: slug });
  if (data === null) return null;
  const list = rowsOf(data)
    .map((r) => ({ cardLabel: str(r.card_label).trim(), wavuId: str(r.wavu_id) }))
    .filter((r) => r.cardLabel && r.wavuId)
    .slice(0, QC_TOP_MAX);
  keepCache(() => writeQcTopCache(slug, list));
  return list;
}

export interface TopNote {
  id: string;
  text: string;
  refs: RefLike[];
  author: string | null;
  updatedAt: string;
}

const topKey = (slug: string, lang: string) => `${slug}|${lang}`;

export function cachedTopNotes(slug: string, lang: string): TopNote[] {
  return rowsOf(readMatchupTopCache(topKey(slug, lang)))
    .map((r) => ({ id: str(r.id), text: str(r.text), refs: validRefs(r.refs), author: str(r.author) || null, updatedAt: str(r.updatedAt) }))
    .filter((r) => r.id && r.text)
    .slice(0, MATCHUP_TOP_MAX);
}

/** The most adopted community matchup notes of the character in the language (at most 2), cached. */
export async function refreshTopNotes(slug: string): Promise<TopNote[] | null> {
  if (!slug) return null;
  const lang = communityEnv().lang();
  const data = await rpc("community_matchup_top", { p_char_id: slug, p_lang: lang, p_translation_version: 1 });
  if (data === null) return null;
  const list = matchupItems(data)
    .slice(0, MATCHUP_TOP_MAX)
    .map((i) => ({ id: i.id, text: i.text ?? "", refs: i.refs, author: i.author, updatedAt: i.updatedAt }));
  keepCache(() => writeMatchupTopCache(topKey(slug, lang), list));
  return list;
}

// ---------------------------------------------------------------- suggestion states

export type SuggestState = "open" | "done";
type SuggestMap = Record<string, SuggestState>;

export function readSuggest(): SuggestMap {
  const all = qcSuggestions();
  const out: SuggestMap = {};
  for (const [k, v] of Object.entries(all)) if (v === "open" || v === "done") out[k] = v;
  return out;
}

export function writeSuggest(key: string, state: SuggestState): void {
  const cur = qcSuggestions();
  if (cur[key] === state) return;
  keepCache(() => setQcSuggestions({ ...cur, [key]: state }));
}

export const suggestKeys = {
  qc: (slug: string) => slug,
  qcItem: (slug: string, label: string, wavuId: string) => `qcitem:${slug}\u0000${label}\u0000${wavuId}`,
  notes: (slug: string) => `notes:${slug}`,
  notesItem: (slug: string, id: string) => `notesitem:${slug}\u0000${id}`,
};

/** Whether a band shows its suggestions: not dismissed, and the band is empty or they were shown before. */
export function suggestionsShown(state: SuggestState | undefined, bandEmpty: boolean): boolean {
  if (state === "done") return false;
  return bandEmpty || state === "open";
}

// Usage events that are sent once per browser session and character.
export function oncePerSession(key: string): boolean {
  try {
    const k = "toravel.once." + key;
    if (sessionStorage.getItem(k)) return false;
    sessionStorage.setItem(k, "1");
    return true;
  } catch {
    return true;
  }
}

// ---------------------------------------------------------------- per-label counts of a character

export interface LabelCounts {
  moves: ReadonlyMap<string, number>;
  summaries: ReadonlyMap<string, number>;
}

const labelCounts = new Map<string, Promise<LabelCounts | null>>();

/** Shared moves and summaries per card label of the character: one request pair for every card of a sheet. */
export function communityLabelCounts(charId: string): Promise<LabelCounts | null> {
  const key = `${charId}|${communityEnv().lang()}`;
  const have = labelCounts.get(key);
  if (have) return have;
  const p = (async () => {
    const [m, s] = await Promise.all([
      rpc("community_card_label_counts", { p_char_id: charId }),
      rpc("community_card_summary_counts", { p_char_id: charId, p_lang: communityEnv().lang() }),
    ]);
    if (m === null || s === null) return null;
    const read = (data: unknown) => new Map(rowsOf(data).map((r) => [str(r.card_label).trim(), num(r.cnt)] as const).filter(([l]) => l));
    return { moves: read(m), summaries: read(s) };
  })();
  labelCounts.set(key, p);
  // A failure is asked again next time; an answer is kept until the list is opened and changes.
  void p.then((v) => v === null && labelCounts.delete(key));
  return p;
}

export function forgetLabelCounts(): void {
  labelCounts.clear();
}
