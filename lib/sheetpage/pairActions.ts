// What the sheet page and the broadcast page do alike with the pair on show: the sheet a
// character pick makes and the address that shows it, and swapping the two sides.

import type { PickResult } from "../characters/CharacterPicker";
import { addCharacter, findCharacterByEnglish, localGame, playerSide } from "../characters/localCharacters";
import { japaneseName } from "../characters/rosters";
import type { GameId } from "../game/gameBuild";
import { recordSf6MyChar } from "../matchlog/sf6Side";
import type { LastChars } from "../sheets/pair";
import { createSheet, type SheetRole } from "../sheets/seeding";
import { patchSettings, readSettings } from "../store/localStore";
import { listCharacters, type Sheet } from "../store/sheets";
import { trackEvent } from "../telemetry/analytics";
import { pairHref, type PairPage } from "./sheetQuery";

export const otherRole = (r: SheetRole): SheetRole => (r === "your" ? "opponent" : "your");

/** The last character of each role, which fills the side an address leaves out, and the pair shown last. */
export const lastChars = (): LastChars => {
  const settings = readSettings();
  const v = settings.lastChar;
  const chars: LastChars = v && typeof v === "object" ? { ...(v as LastChars) } : {};
  const m = settings.lastMatchup;
  const text = (x: unknown) => (typeof x === "string" && x ? x : null);
  if (m && typeof m === "object") chars.matchup = { id: text(m.id), your: text(m.your), opp: text(m.opp), tab: text(m.tab) };
  return chars;
};

/** A local character's English name ("" when unknown). */
export const englishName = (characterId: string | undefined): string => {
  const c = listCharacters().find((x) => x.id === characterId);
  return typeof c?.nameEn === "string" ? c.nameEn : "";
};

/**
 * Makes (or finds) the sheet of a picked character for a role and answers the address of the
 * pair it joins on `page`: beside the other sheet, or alone when it is that same sheet.
 */
export async function openPickedSheet(
  page: PairPage,
  game: GameId,
  result: PickResult,
  forRole: SheetRole,
  pair: { yourSheet: Sheet; oppSheet: Sheet; role: SheetRole },
): Promise<string> {
  const gameId = localGame().id;
  const charId =
    result.kind === "char"
      ? result.charId
      : (findCharacterByEnglish(gameId, result.entry.displayName, result.entry.wavuName) ??
          (await addCharacter(gameId, japaneseName(result.entry.displayName, game), result.entry.displayName))).id;
  const id = await createSheet(gameId, charId, forRole);
  trackEvent(forRole === "your" ? "main_character_selected" : "opponent_selected", { source: "sheet_picker" });
  if (game === "sf6" && forRole === "your") {
    const en = englishName(charId);
    if (en) recordSf6MyChar({ en, at: new Date().toISOString(), by: "user" });
  }
  const other = forRole === "your" ? pair.oppSheet : pair.yourSheet;
  const active = game === "sf6" && forRole === "your" ? pair.role : forRole;
  if (other.id === id) return `/${page}?id=${encodeURIComponent(id)}&tab=${forRole}`;
  return forRole === "your" ? pairHref(page, id, other.id, active) : pairHref(page, other.id, id, active);
}

/** Swaps the user's side and the last characters of both roles; answers the swapped pair's address. */
export function swapSides(page: PairPage, yourSheet: Sheet, oppSheet: Sheet, role: SheetRole): string {
  const last = readSettings().lastChar;
  patchSettings({
    pSide: playerSide() === "1P" ? "2P" : "1P",
    lastChar: { ...(last && typeof last === "object" ? last : {}), your: oppSheet.characterId, opponent: yourSheet.characterId },
  });
  return pairHref(page, oppSheet.id, yourSheet.id, otherRole(role));
}
