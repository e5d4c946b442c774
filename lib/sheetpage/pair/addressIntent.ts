// What the sheet page's address asks for beyond the pair, read as data: the matchup notes
// (`notes`), a card by id (`cardId`) or by title (`card`, a plan card first), and the cards section
// (`cards`, which the page then drops from the address).

import type { Card } from "../../store/sheets";
import { sheetHref } from "../sheetQuery";

export interface AddressIntent {
  /** `notes` is present: open the notes section and bring it into view. */
  notes: boolean;
  /** The card the address names and the sheet has, else null. */
  cardId: string | null;
  /** `cards` is present: the address without it (the other parameters kept), else null. */
  withoutCards: string | null;
}

/** `cards`: the sheet's cards, read only when the address names a card. */
export function addressIntent(search: string, cards: () => readonly Card[]): AddressIntent {
  const q = new URLSearchParams(search);
  const cardLabel = q.get("card");
  const cardId = q.get("cardId");
  let found: Card | undefined;
  if (cardLabel || cardId) {
    const all = cards().filter((c) => !c.isAux);
    found = cardId ? all.find((c) => c.id === cardId) : all.find((c) => c.label === cardLabel && c.tab !== "moves") ?? all.find((c) => c.label === cardLabel);
  }
  let withoutCards: string | null = null;
  if (q.get("cards") !== null) {
    q.delete("cards");
    withoutCards = q.toString();
  }
  return { notes: new URLSearchParams(search).get("notes") !== null, cardId: found?.id ?? null, withoutCards };
}

/** The address an "open the opponent" request goes to: beside the user's sheet on the user's tab, else that sheet alone. */
export const openOppHref = (role: "your" | "opponent", yourSheetId: string, sheetId: string): string =>
  role === "your" ? sheetHref(yourSheetId, sheetId, "your") : `/sheet?id=${encodeURIComponent(sheetId)}`;
