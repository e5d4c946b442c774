// The window events other parts of the pages send the sheet page: find a move (the move search
// opens), open an opponent's sheet, open a card or the card of a line.

import { useEffect, type Dispatch, type SetStateAction } from "react";
import type { NavigateFunction } from "react-router";
import { FIND_MOVE_EVENT, OPEN_CARD_EVENT, OPEN_OPP_EVENT } from "../../bridge/windowEvents";
import type { SheetRole } from "../../sheets/seeding";
import { listSheets } from "../../store/sheets";
import { openOppHref } from "./addressIntent";
import { paletteAsk, type PaletteState } from "./paletteState";

export interface PageEventDeps {
  role: SheetRole;
  yourSheetId: string;
  sheetId: string;
  navigate: NavigateFunction;
  showCard(cardId: string, lineId?: string): void;
  setPalette: Dispatch<SetStateAction<PaletteState>>;
}

export function usePageEvents({ role, yourSheetId, sheetId, navigate, showCard, setPalette }: PageEventDeps): void {
  useEffect(() => {
    const onFind = (e: Event) => {
      const d = (e as CustomEvent).detail as { name?: string } | undefined;
      setPalette((p) => paletteAsk(p, d?.name, Date.now()));
    };
    const onOpenOpp = (e: Event) => {
      const id = (e as CustomEvent).detail?.sheetId;
      if (typeof id !== "string" || !id) return;
      e.preventDefault();
      navigate(openOppHref(role, yourSheetId, id));
    };
    const onOpenCard = (e: Event) => {
      const d = (e as CustomEvent).detail as { cardId?: string; lineId?: string } | undefined;
      if (d?.cardId) return showCard(d.cardId);
      if (!d?.lineId) return;
      // A line just written may not be stored yet: looked for a few times.
      let tries = 0;
      const look = () => {
        const card = (listSheets().find((s) => s.id === sheetId)?.cards ?? []).find((c) => (c.lines ?? []).some((l) => l.id === d.lineId));
        if (card) showCard(card.id, d.lineId);
        else if (++tries < 10) setTimeout(look, 60);
      };
      look();
    };
    window.addEventListener(FIND_MOVE_EVENT, onFind);
    window.addEventListener(OPEN_OPP_EVENT, onOpenOpp);
    window.addEventListener(OPEN_CARD_EVENT, onOpenCard);
    return () => {
      window.removeEventListener(FIND_MOVE_EVENT, onFind);
      window.removeEventListener(OPEN_OPP_EVENT, onOpenOpp);
      window.removeEventListener(OPEN_CARD_EVENT, onOpenCard);
    };
  }, [role, yourSheetId, sheetId, navigate, showCard, setPalette]);
}
