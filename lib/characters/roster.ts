// The roster the characters page and picker list, with the local characters outside it.

import { currentGameId, type GameId } from "../game/gameBuild";
import { loadRoster } from "../framedata/framedata";
import { foldKana, nfkc } from "../framedata/search";
import type { RosterEntry } from "../framedata/types";
import type { Character } from "../store/sheets";
import { characterLabel, characterList, japaneseName, rosterKey, searchAliases, sortByRoster } from "./rosters";
import type { Lang } from "../texts/texts";

export type { RosterEntry };

/** The build's roster in roster order; the build's own list when the frame data has none. */
export async function loadPickerRoster(game: GameId = currentGameId()): Promise<RosterEntry[]> {
  let entries = await loadRoster();
  if (!entries.length) {
    entries = characterList(game).map((name) => ({ id: rosterKey(name), displayName: name, wavuName: name, aliases: [], moves: 0 }));
  }
  return sortByRoster(entries, (e) => e.displayName, game);
}

/** The local characters whose English name matches no roster character. */
export function customCharacters(roster: readonly RosterEntry[], characters: readonly Character[]): Character[] {
  const known = new Set(roster.flatMap((e) => [rosterKey(e.displayName), rosterKey(e.wavuName)]));
  return characters.filter((c) => !known.has(rosterKey(c.nameEn ?? "")) || rosterKey(c.nameEn ?? "") === "");
}

export const entryLabel = (e: RosterEntry, lang: Lang, game: GameId = currentGameId()) => characterLabel(e.displayName, lang, game);
export const customLabel = (c: Character, lang: Lang, game: GameId = currentGameId()) => characterLabel(c.nameEn || c.name || "", lang, game);

/** The picker's query form: NFKC, trimmed, lower-cased. */
export const pickerQuery = (q: string) => nfkc(q).trim().toLowerCase();

const norm = (s: string | undefined) => pickerQuery(s ?? "");
const contains = (hay: string | undefined, q: string) => {
  const h = norm(hay);
  return h.includes(q) || (q !== "" && foldKana(h).includes(foldKana(q)));
};

export function rosterEntryMatches(e: RosterEntry, query: string, game: GameId = currentGameId()): boolean {
  const q = pickerQuery(query);
  if (!q) return true;
  if (norm(e.displayName).includes(q) || norm(e.wavuName).includes(q)) return true;
  const ja = e.nameJa || japaneseName(e.displayName, game);
  return [ja, ...searchAliases(e.displayName, game)].some((n) => contains(n, q));
}

export function customMatches(c: Character, query: string): boolean {
  const q = pickerQuery(query);
  if (!q) return true;
  return contains(c.nameEn, q) || contains(c.name, q);
}
