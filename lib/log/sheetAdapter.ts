// Opening a character's sheet from the log pages and the scan handler. The full sheet model
// (default cards, plan batches) belongs to the sheet pages, which top a bare sheet up when it is
// opened; until that module is merged this finds the (game, character) sheet or stores a bare one.
import { makeId, nowStamp, patchSettings, readSettings } from "../store/localStore";
import { listSheets, saveSheetSync } from "../store/sheets";

export async function createSheet(gameId: string, characterId: string, role: "your" | "opponent"): Promise<string> {
  const last = readSettings().lastChar;
  const lastChar = last && typeof last === "object" && !Array.isArray(last) ? (last as Record<string, unknown>) : {};
  patchSettings({ lastChar: { ...lastChar, [role]: characterId } } as never);
  const have = listSheets().find((s) => s.gameId === gameId && s.characterId === characterId);
  if (have) return have.id;
  const at = nowStamp();
  const id = makeId("sheet");
  saveSheetSync({ id, gameId, characterId, notes: [], cards: [], createdAt: at, updatedAt: at }, { stamp: false });
  return id;
}

/** `/sheet?id=…` for the opponent character, with the notes or a card opened when asked. */
export async function opponentSheetHref(gameId: string, characterId: string, open?: { notes?: boolean; card?: string }): Promise<string> {
  const id = await createSheet(gameId, characterId, "opponent");
  const q = new URLSearchParams({ id });
  if (open?.notes) q.set("notes", "1");
  if (open?.card) q.set("card", open.card);
  return "/sheet?" + q.toString();
}
