// Opening a character from the list: its opponent sheet, the user's own sheet, then the sheet page.

import { currentGameId, type GameId } from "../game/gameBuild";
import { createSheet } from "../sheets/seeding";
import { readSettings } from "../store/localStore";
import { listCharacters, type Character } from "../store/sheets";
import type { RosterEntry } from "../framedata/types";
import { addCharacter, findCharacterByEnglish, localGame } from "./localCharacters";
import { DEFAULT_OWN_CHARACTER, japaneseName } from "./rosters";

export const sheetPairPath = (your: string, opp: string) =>
  `/sheet?your=${encodeURIComponent(your)}&opp=${encodeURIComponent(opp)}&tab=opponent`;

async function rosterCharacter(gameId: string, entry: Pick<RosterEntry, "displayName" | "wavuName">, game: GameId): Promise<Character> {
  return (
    findCharacterByEnglish(gameId, entry.displayName, entry.wavuName) ??
    (await addCharacter(gameId, japaneseName(entry.displayName, game), entry.displayName))
  );
}

async function ownSheet(gameId: string, game: GameId): Promise<string> {
  const last = readSettings().lastChar;
  const wanted = last && typeof last === "object" ? (last as { your?: string }).your : undefined;
  const own =
    listCharacters().find((c) => c.id === wanted && c.gameId === gameId) ??
    (await rosterCharacter(gameId, { displayName: DEFAULT_OWN_CHARACTER[game], wavuName: DEFAULT_OWN_CHARACTER[game] }, game));
  return createSheet(gameId, own.id, "your");
}

/** Opens the sheets of a roster character as the opponent; answers the sheet route to go to. */
export async function openRosterCharacter(entry: Pick<RosterEntry, "displayName" | "wavuName">, game: GameId = currentGameId()): Promise<string> {
  const gameId = localGame().id;
  const opp = await rosterCharacter(gameId, entry, game);
  const oppSheet = await createSheet(gameId, opp.id, "opponent");
  return sheetPairPath(await ownSheet(gameId, game), oppSheet);
}

/** The same for a local character. */
export async function openLocalCharacter(charId: string, game: GameId = currentGameId()): Promise<string> {
  const gameId = localGame().id;
  const oppSheet = await createSheet(gameId, charId, "opponent");
  return sheetPairPath(await ownSheet(gameId, game), oppSheet);
}
