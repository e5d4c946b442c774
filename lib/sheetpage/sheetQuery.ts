// The sheet page's address parameters and the cards one tab shows.

import type { Card, Sheet } from "../store/sheets";
import type { PairRequest } from "../sheets/pair";
import { byOrder, linesOf } from "../sheets/operations";
import { tabOfCard } from "../sheets/labels";

export type SheetTab = "plan" | "moves";

/** Reads `id`, `your`, `opp` and `tab` from the address; empty values count as absent. */
export function pairRequestOf(search: string): PairRequest {
  const q = new URLSearchParams(search);
  const get = (k: string) => {
    const v = q.get(k)?.trim();
    return v ? v : null;
  };
  return { id: get("id"), your: get("your"), opp: get("opp"), tab: get("tab") };
}

/** The pages that show a pair of sheets with the same address parameters. */
export type PairPage = "sheet" | "broadcast";

/** The address of a pair with one role in front, on the sheet page or another pair page. */
export function pairHref(page: PairPage, yourId: string, oppId: string, role: "your" | "opponent"): string {
  const q = new URLSearchParams({ your: yourId, opp: oppId, tab: role });
  return `/${page}?${q.toString()}`;
}

export const sheetHref = (yourId: string, oppId: string, role: "your" | "opponent"): string => pairHref("sheet", yourId, oppId, role);

/** A sheet's cards of one tab, in their stored order (ties keep stored position). */
export function cardsOfTab(sheet: Sheet | null, tab: SheetTab): Card[] {
  if (!sheet) return [];
  return byOrder((sheet.cards ?? []).filter((c) => !c.isAux && tabOfCard(c) === tab));
}

export { linesOf };
