// Opening a character's sheet from the log pages.
import { createSheet } from "../sheets/sheetStore";

export { createSheet };

/** `/sheet?id=…` for the opponent character, with the notes or a card opened when asked. */
export async function opponentSheetHref(gameId: string, characterId: string, open?: { notes?: boolean; card?: string }): Promise<string> {
  const id = await createSheet(gameId, characterId, "opponent");
  const q = new URLSearchParams({ id });
  if (open?.notes) q.set("notes", "1");
  if (open?.card) q.set("card", open.card);
  return "/sheet?" + q.toString();
}
