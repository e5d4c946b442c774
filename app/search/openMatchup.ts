// Opening a matchup from the search page: the opponent's sheet for the chosen character and the
// user's sheet for their last own character (Bryan / Ryu by default).
import { currentGameId } from "../../lib/game/gameBuild";
import { makeId, nowStamp, readSettings } from "../../lib/store/localStore";
import { listCharacters, listSheets, writeCharacters, writeSheets, type Character, type Sheet } from "../../lib/store/sheets";
import type { RosterEntry } from "../../lib/framedata/types";

const squash = (s: unknown) => String(s ?? "").toLowerCase().replace(/[^a-z0-9]/g, "");

function ensureCharacter(entry: Pick<RosterEntry, "displayName" | "nameJa">): Character {
  const gameId = currentGameId();
  const chars = listCharacters();
  const have = chars.find((c) => c.gameId === gameId && squash(c.nameEn) === squash(entry.displayName));
  if (have) return have;
  const made: Character = { id: makeId("char"), gameId, name: entry.nameJa || entry.displayName, nameEn: entry.displayName };
  writeCharacters([...chars, made]);
  return made;
}

function ensureSheet(character: Character): Sheet {
  const gameId = currentGameId();
  const sheets = listSheets();
  const have = sheets.find((s) => s.characterId === character.id && (s.gameId ?? gameId) === gameId);
  if (have) return have;
  const at = nowStamp();
  const made: Sheet = { id: makeId("sheet"), gameId, characterId: character.id, createdAt: at, updatedAt: at, cards: [], notes: [] };
  writeSheets([...sheets, made]);
  return made;
}

/** The user's own character: the last one they played, else the build's default. */
function ownCharacter(roster: readonly RosterEntry[]): Pick<RosterEntry, "displayName" | "nameJa"> {
  const last = readSettings().lastChar;
  const lastName = typeof last === "string" ? last : typeof (last as { nameEn?: unknown })?.nameEn === "string" ? (last as { nameEn: string }).nameEn : "";
  const byChar = listCharacters().find((c) => c.id === lastName);
  const wanted = byChar?.nameEn ?? lastName;
  const hit = roster.find((r) => squash(r.displayName) === squash(wanted) || r.id === wanted);
  if (hit) return hit;
  const fallback = currentGameId() === "sf6" ? "Ryu" : "Bryan";
  return roster.find((r) => r.displayName === fallback) ?? { displayName: fallback };
}

/** Creates what is missing and returns the sheet page's address. */
export function matchupAddress(opp: RosterEntry, roster: readonly RosterEntry[]): string {
  const oppSheet = ensureSheet(ensureCharacter(opp));
  const yourSheet = ensureSheet(ensureCharacter(ownCharacter(roster)));
  return `/sheet?your=${encodeURIComponent(yourSheet.id)}&opp=${encodeURIComponent(oppSheet.id)}&tab=opponent`;
}
