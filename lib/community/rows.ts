// Rows read from the community procedures turned into the shapes the pages hold. Everything here
// is outside input: every field is checked before it is kept.
import type { Lang } from "../texts/texts";

export type FeedKind = "move" | "matchup" | "summary" | "practice" | "combo" | "clip";
export const FEED_KINDS: readonly FeedKind[] = ["move", "matchup", "summary", "practice", "combo", "clip"];
export type FeedTab = "unread" | "later" | "seen" | "adopted" | "mine";
export const FEED_TABS: readonly FeedTab[] = ["unread", "later", "seen", "adopted", "mine"];
export type ItemState = "unread" | "later" | "seen" | "adopted";

export interface RefLike {
  id?: string;
  name: string;
  cmd?: string;
  [k: string]: unknown;
}

export interface Translation {
  sourceLanguage: "ja";
  targetLanguage: Lang;
  originalText: string;
  originalTitle?: string;
  translatedAt: string;
  glossaryVersion: number | string;
}

export interface FeedItem {
  kind: FeedKind;
  id: string;
  author: string | null;
  adoptCount: number;
  serverAdopted: boolean;
  serverSeen: boolean;
  serverLater: boolean;
  createdAt: string;
  updatedAt: string;
  mine: boolean;
  translated: boolean;
  translation?: Translation;
  translationBroken?: boolean;
  refs: RefLike[];
  charId: string;
  charName?: string;
  wavuId?: string;
  text?: string;
  cardLabel?: string;
  name?: string;
  memo?: string;
  yourCharId?: string | null;
  yourCharName?: string;
  label?: string;
  recipe?: string;
  note?: string;
  starters?: RefLike[];
  platform?: string;
  sourceKey?: string;
  url?: string;
  title?: string;
  srcAuthor?: string;
}

export interface StateCounts {
  unread: number;
  later: number;
  seen: number;
  adopted: number;
  mine: number;
}

export interface FeedPageMeta {
  counts: StateCounts;
  charCounts: Record<string, number>;
  total: number;
  unfilteredTotal: number;
  serverStates: Record<string, ItemState>;
}

const str = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

/** A count from the service: missing, negative or not a number reads as 0; fractions are floored. */
export function countOf(v: unknown): number {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

/** References kept from a row: key points need an id, a name and a command; elsewhere a name. */
export function validRefs(v: unknown, strict = false): RefLike[] {
  if (!Array.isArray(v)) return [];
  return v.filter((r): r is RefLike => {
    if (!isObj(r) || typeof r.name !== "string") return false;
    if (!strict) return true;
    return typeof r.id === "string" && r.name !== "" && typeof r.cmd === "string";
  });
}

export interface TranslationRead {
  translated: boolean;
  translation?: Translation;
  broken?: boolean;
}

/** The translation fields of a row; a translated row without its provenance is broken. */
export function readTranslation(row: Record<string, unknown>, requested: Lang | undefined, current: Lang): TranslationRead {
  if (row.is_translated !== true) return { translated: false };
  const originalText = str(row.original_text);
  const translatedAt = str(row.translated_at);
  const gv = row.glossary_version;
  const glossaryVersion = typeof gv === "number" || typeof gv === "string" ? gv : undefined;
  if (originalText === undefined || translatedAt === undefined || glossaryVersion === undefined) {
    return { translated: true, broken: true };
  }
  const translation: Translation = { sourceLanguage: "ja", targetLanguage: requested ?? current, originalText, translatedAt, glossaryVersion };
  const title = str(row.original_title);
  if (title !== undefined) translation.originalTitle = title;
  return { translated: true, translation };
}

export interface NameLookup {
  /** Display name of a roster id, or null. */
  charName(id: string): string | null;
  /** Roster id of the character a move belongs to, or null. */
  charOfMove(wavuId: string): string | null;
}

/** One feed row as the pages hold it, or null when the row lacks what its kind needs. */
export function feedItemOf(kind: FeedKind, row: unknown, names: NameLookup, lang: Lang, requested?: Lang): FeedItem | null {
  if (!isObj(row)) return null;
  const id = str(row.id);
  if (!id) return null;
  const tr = readTranslation(row, requested, lang);
  const base: FeedItem = {
    kind,
    id,
    author: str(row.author) ?? null,
    adoptCount: countOf(row.adopt_count),
    serverAdopted: row.adopted === true,
    serverSeen: row.seen === true,
    serverLater: row.later === true,
    createdAt: str(row.created_at) ?? str(row.updated_at) ?? "",
    updatedAt: str(row.updated_at) ?? str(row.created_at) ?? "",
    mine: row.mine === true,
    translated: tr.translated,
    refs: validRefs(row.refs, kind === "summary"),
    charId: "",
  };
  if (tr.translation) base.translation = tr.translation;
  if (tr.broken) base.translationBroken = true;
  const text = tr.broken ? "" : (str(row.note) ?? "");
  const charId = str(row.char_id) ?? "";
  switch (kind) {
    case "move": {
      const wavuId = str(row.wavu_id) ?? "";
      const owner = wavuId ? names.charOfMove(wavuId) : null;
      const display = (owner && names.charName(owner)) || owner || charId;
      if (!display) return null;
      return { ...base, charId: display, wavuId, text };
    }
    case "matchup":
      if (!charId) return null;
      return { ...base, charId, charName: names.charName(charId) ?? charId, text };
    case "summary": {
      const cardLabel = str(row.card_label) ?? "";
      if (!charId || !cardLabel) return null;
      return { ...base, charId, charName: names.charName(charId) ?? charId, cardLabel, text };
    }
    case "practice": {
      const yourId = str(row.your_char_id) ?? null;
      return {
        ...base,
        charId,
        charName: charId ? (names.charName(charId) ?? charId) : undefined,
        name: tr.broken ? "" : (str(row.name) ?? ""),
        memo: tr.broken ? "" : (str(row.memo) ?? ""),
        yourCharId: yourId,
        yourCharName: yourId ? (names.charName(yourId) ?? yourId) : undefined,
        label: str(row.label) ?? "",
      };
    }
    case "combo":
      if (!charId) return null;
      return {
        ...base,
        charId,
        charName: names.charName(charId) ?? charId,
        name: tr.broken ? "" : (str(row.name) ?? ""),
        recipe: str(row.recipe) ?? "",
        note: tr.broken ? "" : (str(row.note) ?? ""),
        starters: Array.isArray(row.starters) ? (row.starters.filter((s) => isObj(s) && typeof s.id === "string") as RefLike[]) : [],
      };
    case "clip":
      if (!charId) return null;
      return {
        ...base,
        charId,
        charName: names.charName(charId) ?? charId,
        platform: str(row.platform) ?? "",
        sourceKey: str(row.source_key) ?? "",
        url: str(row.url) ?? "",
        note: text,
        title: str(row.title) ?? "",
        srcAuthor: str(row.src_author) ?? "",
      };
  }
}

/** The characters an item is filtered and counted by (display names): a drill names up to two. */
export function itemCharacters(item: FeedItem): string[] {
  const own = item.charName ?? item.charId;
  const out = own ? [own] : [];
  if (item.yourCharName && item.yourCharName !== own) out.push(item.yourCharName);
  return out;
}

/** The server state of a row: adopted, later or seen by its flags in that order, else unread. */
export function serverStateOf(item: Pick<FeedItem, "serverAdopted" | "serverLater" | "serverSeen">): ItemState {
  if (item.serverAdopted) return "adopted";
  if (item.serverLater) return "later";
  if (item.serverSeen) return "seen";
  return "unread";
}

export function emptyCounts(): StateCounts {
  return { unread: 0, later: 0, seen: 0, adopted: 0, mine: 0 };
}

/** The counts part of a page answer; keys of char_counts pass through `keyOf` (display names). */
export function pageMetaOf(raw: unknown, items: readonly FeedItem[], keyOf: (k: string) => string): FeedPageMeta {
  const o = isObj(raw) ? raw : {};
  const c = isObj(o.counts) ? o.counts : {};
  const counts: StateCounts = { unread: countOf(c.unread), later: countOf(c.later), seen: countOf(c.seen), adopted: countOf(c.adopted), mine: countOf(c.mine) };
  const charCounts: Record<string, number> = {};
  if (isObj(o.char_counts)) {
    for (const [k, v] of Object.entries(o.char_counts)) {
      const key = keyOf(k);
      charCounts[key] = (charCounts[key] ?? 0) + countOf(v);
    }
  }
  const serverStates: Record<string, ItemState> = {};
  for (const it of items) serverStates[it.id] = serverStateOf(it);
  return { counts, charCounts, total: countOf(o.total), unfilteredTotal: countOf(o.unfiltered_total), serverStates };
}

/** `new`: newest first; `adopted`: most adopted, then newest. */
export function sortFeed<T extends Pick<FeedItem, "createdAt" | "adoptCount">>(items: readonly T[], sort: "new" | "adopted"): T[] {
  const byNew = (a: T, b: T) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0);
  return [...items].sort(sort === "new" ? byNew : (a, b) => b.adoptCount - a.adoptCount || byNew(a, b));
}

/** The adoption count shown: one more when adopted here and the row does not count it yet. */
export function displayAdoptCount(item: Pick<FeedItem, "adoptCount" | "serverAdopted">, adoptedLocally: boolean): number {
  return item.adoptCount + (adoptedLocally && !item.serverAdopted ? 1 : 0);
}

/** Page counts moved by the local states of the loaded items (changes the page has not seen yet). */
export function adjustPageMeta(
  meta: FeedPageMeta,
  items: readonly FeedItem[],
  tab: FeedTab,
  stateOf: (item: FeedItem) => ItemState,
  charsOf: (item: FeedItem) => string[],
): FeedPageMeta {
  const out: FeedPageMeta = { ...meta, counts: { ...meta.counts }, charCounts: { ...meta.charCounts } };
  for (const it of items) {
    if (it.mine) continue;
    const server = meta.serverStates[it.id] ?? serverStateOf(it);
    const local = stateOf(it);
    if (server === local) continue;
    out.counts[server] = Math.max(0, out.counts[server] - 1);
    out.counts[local] += 1;
    if (tab !== "mine" && server === tab && local !== tab) {
      out.total = Math.max(0, out.total - 1);
      out.unfilteredTotal = Math.max(0, out.unfilteredTotal - 1);
      for (const ch of charsOf(it)) if (ch in out.charCounts) out.charCounts[ch] = Math.max(0, out.charCounts[ch] - 1);
    }
  }
  return out;
}
