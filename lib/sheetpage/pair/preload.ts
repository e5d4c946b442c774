// What the sheet of an address shows, asked for before the page renders: the frame data, the move
// details and the active character's move list with the layers it is shown with.

import { characterIdByName, loadHidden, loadMoveDetails, loadMoves, loadNames, loadReadings, loadRoster, loadStanceEnglish, prefetchFrameData } from "../../framedata/framedata";
import { resolvePair } from "../../sheets/pair";
import { sharedSheetList } from "../../store/sheets";
import { currentLang } from "../../texts/texts";
import { loadTextFaces } from "../../texts/textFaces";
import { overviewOf } from "../overview/overview";
import { englishName, lastChars } from "../pairActions";
import { pairRequestOf } from "../sheetQuery";

let movesAskedFor = "";
let movesAsked: Promise<unknown> = Promise.resolve();
/**
 * Starts the load of a character's move list and the layers it is shown with, once per character;
 * answers when they are in (or failed, or the character has no list). The list hook asks only once
 * the page's render has been committed and the roster is in, which on a full sheet is long after.
 */
export function preloadMovesOf(characterName: string): Promise<unknown> {
  if (!characterName) return Promise.resolve();
  if (movesAskedFor === characterName) return movesAsked;
  movesAskedFor = characterName;
  movesAsked = loadRoster()
    .then(() => {
      const id = characterIdByName(characterName);
      return id ? Promise.all([loadMoves(id), loadNames(), loadHidden(), loadReadings(), loadStanceEnglish(), loadMoveDetails()]) : null;
    })
    .catch(() => undefined);
  return movesAsked;
}

/**
 * Asks for what the sheet of an address shows (the frame data, the move details, the active
 * character's move list and the page font's pieces its sheets' texts use) without waiting for the
 * page to render; answers when they are in. Called as the page's code loads, the data is mostly in
 * by the time the page would first render, and the first drawing of a full sheet is laid out once,
 * in the faces it is drawn in, instead of again when a piece for its card and move names comes in.
 */
export function prefetchSheetPage(search: string): Promise<unknown> {
  prefetchFrameData();
  void loadMoveDetails();
  try {
    const pair = resolvePair(pairRequestOf(search), sharedSheetList().sheets, lastChars());
    const sheet = pair.activeRole === "your" ? pair.yourSheet : pair.oppSheet;
    if (sheet) {
      const lang = currentLang();
      const name = englishName(sheet.characterId);
      const faces = loadTextFaces(lang, JSON.stringify([pair.yourSheet, pair.oppSheet]) + (overviewOf(name, lang) ?? ""));
      return Promise.all([preloadMovesOf(name), faces]);
    }
  } catch {
    // Only a head start: the page resolves its pair again as it renders and reports what it finds.
  }
  return Promise.resolve();
}
