// The local game and character records the sheets hang on, and the played marks.

import { currentGame, currentGameId, type GameId } from "../game/gameBuild";
import { makeId, readSettings, writeGuardActive } from "../store/localStore";
import { normalizeCharacterName, playedMarks, togglePlayed } from "../store/records";
import { listCharacters, listGames, sheetStore, writeCharacters, writeGames, type Character, type Game } from "../store/sheets";
import type { Lang } from "../texts/texts";
import { characterLabel, japaneseName, rosterKey } from "./rosters";

/** A game's slug: the name lower-cased, other runs replaced by "-", no hyphens at either end. */
export function gameSlug(name: string): string {
  const slug = String(name ?? "").toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "");
  return slug || makeId("g").slice(2, 10);
}

/** The build's game is seeded into a store without games before games are read. */
export function ensureBuildGame(game: GameId = currentGameId()): void {
  if (listGames().length) return;
  const name = game === "sf6" ? "Street Fighter 6" : "Tekken 8";
  writeGames([{ id: game, name, slug: game }]);
}

export async function addGame(name: string): Promise<Game> {
  const game: Game = { id: makeId("game"), name, slug: gameSlug(name) };
  await sheetStore.saveGame(game);
  return game;
}

/** The game the pages work in: the `currentGameId` setting, else the first game. */
export function localGame(): Game {
  ensureBuildGame();
  const games = listGames();
  const want = readSettings().currentGameId;
  return games.find((g) => g.id === want) ?? games[0] ?? { id: currentGame().id, name: currentGame().name, slug: currentGame().id };
}

export function charactersOfGame(gameId: string): Character[] {
  return listCharacters().filter((c) => c.gameId === gameId);
}

/** The game's character whose English name normalises to the same text, if any. */
export function findCharacterByEnglish(gameId: string, ...names: Array<string | undefined>): Character | null {
  const keys = names.map((n) => rosterKey(n ?? "")).filter((k) => k !== "");
  if (!keys.length) return null;
  return charactersOfGame(gameId).find((c) => keys.includes(rosterKey(c.nameEn ?? ""))) ?? null;
}

/**
 * The id of the game's character with this English name, added at once (with its Japanese name)
 * when missing: for callers that go on in the same step (a scan, a pick in a dialog).
 */
export function ensureCharacterNow(gameId: string, nameEn: string, game: GameId = currentGameId()): string {
  const have = findCharacterByEnglish(gameId, nameEn);
  if (have) return have.id;
  const added: Character = { id: makeId("char"), gameId, name: japaneseName(nameEn, game), nameEn };
  writeCharacters([...listCharacters(), added]);
  return added.id;
}

export function characterById(id: string | undefined, chars: readonly Character[] = listCharacters()): Character | undefined {
  return id ? chars.find((c) => c.id === id) : undefined;
}

/** A local character's English name, else its local name, else the id. */
export function characterName(id: string | undefined, chars: readonly Character[] = listCharacters()): string {
  const c = characterById(id, chars);
  if (!c) return id ?? "";
  return (typeof c.nameEn === "string" && c.nameEn) || (typeof c.name === "string" && c.name) || c.id;
}

/** A local character as the pages show it: the display form of its English name, else `characterName`. */
export function characterDisplay(id: string | undefined, lang: Lang, chars: readonly Character[] = listCharacters()): string {
  const c = characterById(id, chars);
  if (c && typeof c.nameEn === "string" && c.nameEn) return characterLabel(c.nameEn, lang);
  return characterName(id, chars);
}

/** Adds a character, or answers the game's character with the same English name. */
export async function addCharacter(gameId: string, name: string, nameEn?: string): Promise<Character> {
  const existing = nameEn ? findCharacterByEnglish(gameId, nameEn) : null;
  if (existing) return existing;
  const c: Character = { id: makeId("char"), gameId, name };
  if (nameEn) c.nameEn = nameEn;
  await sheetStore.saveCharacter(c);
  return c;
}

/**
 * The game's character for a roster entry shown as `display` (or known as `alias`), added with its
 * Japanese name when missing: where a copy of another player's record lands.
 */
export async function characterForRoster(gameId: string, display: string, alias?: string): Promise<Character> {
  return findCharacterByEnglish(gameId, display, alias) ?? (await addCharacter(gameId, japaneseName(display, currentGameId()), display));
}

/** Which side the user plays on. */
export function playerSide(): "1P" | "2P" {
  return readSettings().pSide === "2P" ? "2P" : "1P";
}

export const playedKey = normalizeCharacterName;

export function isPlayed(name: string, marks: Record<string, string> = playedMarks()): boolean {
  return marks[playedKey(name)] !== undefined;
}

/** Flips the played mark; answers the new state, or null when the store is view-only. */
export function togglePlayedMark(name: string): boolean | null {
  if (writeGuardActive()) return null;
  return togglePlayed(name);
}
