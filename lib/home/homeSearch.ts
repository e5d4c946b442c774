// The home page's search box as a pure function: roster characters, players from the match log
// and public pages for one query, each group capped, then the "see all" entry.
import { foldKana, nfkc } from "../framedata/search";
import type { Opponents } from "../store/opponents";
import { opponentDisplayName } from "../store/opponents";
import { reducedName } from "./homeRules";

export const CHARACTER_HITS = 5;
export const PLAYER_HITS = 3;
export const PAGE_HITS = 3;
export const ID_SEARCH_MIN = 4;

export interface SearchCharacter {
  id: string;
  displayName: string;
  wavuName: string;
  nameJa?: string;
  aliases: readonly string[];
}

export interface PlayerHit {
  /** The address of the player's page in the match log. */
  to: string;
  key: string;
  name: string;
  hasPage: boolean;
}

export interface PageHit {
  to: string;
  id: string;
  /** Empty when the page has no name. */
  name: string;
}

export interface HomeSearchResult<C extends SearchCharacter> {
  characters: C[];
  players: PlayerHit[];
  pages: PageHit[];
  seeAll: string;
}

interface Query {
  raw: string;
  reduced: string;
  lower: string;
  folded: string;
  compact: string;
}

function queryOf(text: string): Query {
  const raw = nfkc(text).trim();
  const lower = raw.toLowerCase();
  return { raw, reduced: reducedName(raw), lower, folded: foldKana(lower), compact: lower.replace(/[\s-]/g, "") };
}

/** Contained as typed (lower case) or with kana folded on both sides. */
function textContains(hay: string | undefined, q: Query): boolean {
  if (!hay) return false;
  const h = nfkc(hay).toLowerCase();
  return h.includes(q.lower) || (q.folded !== "" && foldKana(h).includes(q.folded));
}

function textStarts(hay: string | undefined, q: Query): boolean {
  if (!hay) return false;
  const h = nfkc(hay).toLowerCase();
  return h.startsWith(q.lower) || (q.folded !== "" && foldKana(h).startsWith(q.folded));
}

function matchCharacters<C extends SearchCharacter>(roster: readonly C[], q: Query): C[] {
  const hits: Array<{ c: C; rank: number; i: number }> = [];
  roster.forEach((c, i) => {
    const display = reducedName(c.displayName);
    const byReduced = q.reduced !== "" && (display.includes(q.reduced) || reducedName(c.wavuName).includes(q.reduced));
    if (!byReduced && !textContains(c.nameJa, q) && !c.aliases.some((a) => textContains(a, q))) return;
    const rank = q.reduced !== "" && display === q.reduced ? 0 : (q.reduced !== "" && display.startsWith(q.reduced)) || textStarts(c.nameJa, q) ? 1 : 2;
    hits.push({ c, rank, i });
  });
  return hits
    .sort((a, b) => a.rank - b.rank || a.i - b.i)
    .slice(0, CHARACTER_HITS)
    .map((h) => h.c);
}

const TEKKEN_ID_KEY = /^tid:([A-Za-z0-9]{12})$/;

function matchPlayers(opps: Opponents, pageIds: ReadonlySet<string>, q: Query): PlayerHit[] {
  const byId = q.compact.length >= ID_SEARCH_MIN;
  const hits: Array<PlayerHit & { first: boolean }> = [];
  for (const [key, rec] of Object.entries(opps)) {
    if (!rec || typeof rec !== "object" || rec.mergedInto) continue;
    const name = opponentDisplayName(rec) ?? "";
    const tekkenId = TEKKEN_ID_KEY.exec(key)?.[1] ?? null;
    const named = textContains(name, q);
    if (!named && !(byId && tekkenId !== null && tekkenId.toLowerCase().includes(q.compact))) continue;
    const id = tekkenId ?? key;
    hits.push({
      to: "/log/player/?id=" + encodeURIComponent(id),
      key: id,
      name: name || id,
      hasPage: tekkenId !== null && pageIds.has(tekkenId.toLowerCase()),
      first: named && textStarts(name, q),
    });
  }
  return hits
    .sort((a, b) => Number(b.first) - Number(a.first) || a.name.localeCompare(b.name))
    .slice(0, PLAYER_HITS)
    .map(({ first: _first, ...hit }) => hit);
}

const PAGE_ID = /^[a-z0-9]{12}$/;

/** Public pages whose name contains the query or whose id is the 12-character query, names starting with it first. */
export function matchPublicPages(index: ReadonlyArray<{ id: string; name: string }>, text: string, cap = Infinity): PageHit[] {
  const q = queryOf(text);
  return q.raw === "" ? [] : matchPages(index, q, cap);
}

function matchPages(index: ReadonlyArray<{ id: string; name: string }>, q: Query, cap = PAGE_HITS): PageHit[] {
  const wantedId = PAGE_ID.test(q.compact) ? q.compact : null;
  const hits: Array<PageHit & { first: boolean; i: number }> = [];
  index.forEach((e, i) => {
    const named = textContains(e.name, q);
    if (!named && !(wantedId !== null && e.id.toLowerCase() === wantedId)) return;
    hits.push({ to: "/u/?id=" + encodeURIComponent(e.id), id: e.id, name: e.name, first: named && textStarts(e.name, q), i });
  });
  return hits
    .sort((a, b) => Number(b.first) - Number(a.first) || a.i - b.i)
    .slice(0, cap)
    .map(({ first: _first, i: _i, ...hit }) => hit);
}

/** Everything the list shows for a query; null for an empty one (the list stays closed). */
export function homeSearch<C extends SearchCharacter>(
  text: string,
  sources: { roster: readonly C[]; opponents: Opponents; pages: ReadonlyArray<{ id: string; name: string }> },
): HomeSearchResult<C> | null {
  const q = queryOf(text);
  if (q.raw === "") return null;
  const pageIds = new Set(sources.pages.map((p) => p.id.toLowerCase()));
  return {
    characters: matchCharacters(sources.roster, q),
    players: matchPlayers(sources.opponents, pageIds, q),
    pages: matchPages(sources.pages, q),
    seeAll: "/search/?q=" + encodeURIComponent(text.trim()),
  };
}

/** The entries in list order, for moving the selection with the arrow keys. */
export function searchEntries<C extends SearchCharacter>(r: HomeSearchResult<C>): Array<
  { kind: "character"; character: C } | { kind: "player"; hit: PlayerHit } | { kind: "page"; hit: PageHit } | { kind: "seeAll"; to: string }
> {
  return [
    ...r.characters.map((character) => ({ kind: "character" as const, character })),
    ...r.players.map((hit) => ({ kind: "player" as const, hit })),
    ...r.pages.map((hit) => ({ kind: "page" as const, hit })),
    { kind: "seeAll" as const, to: r.seeAll },
  ];
}
