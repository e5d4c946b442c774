// The address's requests beyond the pair (see addressIntent.ts), honoured as it changes, and the
// `#clips` hash, which opens the clips section.

import { useEffect, useRef } from "react";
import type { NavigateFunction } from "react-router";
import { OPEN_CARD_EVENT } from "../../bridge/windowEvents";
import { listSheets } from "../../store/sheets";
import type { SheetPageApi } from "../sheetPageApi";
import { addressIntent } from "./addressIntent";

export interface AddressDeps {
  search: string;
  hash: string;
  sheetId: string;
  rootEl: HTMLElement | null;
  navigate: NavigateFunction;
  openSection: SheetPageApi["openSection"];
  showCard(cardId: string, lineId?: string): void;
}

export function useAddress({ search, hash, sheetId, rootEl, navigate, openSection, showCard }: AddressDeps): void {
  // The notes are opened once per sheet: the parameter stays in the address.
  const honoured = useRef<Record<string, boolean>>({});
  useEffect(() => {
    const a = addressIntent(search, () => listSheets().find((s) => s.id === sheetId)?.cards ?? []);
    if (a.notes && !honoured.current[`notes:${sheetId}`]) {
      honoured.current[`notes:${sheetId}`] = true;
      openSection("notes");
      scrollWhenThere(() => document.getElementById("notes"), 20);
    }
    if (a.cardId) {
      window.dispatchEvent(new CustomEvent(OPEN_CARD_EVENT, { detail: { cardId: a.cardId } }));
      showCard(a.cardId);
    }
    if (a.withoutCards !== null) {
      openSection("cards");
      navigate(`/sheet?${a.withoutCards}${hash}`, { replace: true });
      scrollWhenThere(() => rootEl?.querySelector<HTMLElement>('[data-section="cards"]') ?? null, 20);
    }
  }, [search, sheetId]); // eslint-disable-line react-hooks/exhaustive-deps -- the address is read again only when it or the sheet changes
  useEffect(() => {
    const onHash = () => {
      if (window.location.hash === "#clips") openSection("clip");
    };
    onHash();
    window.addEventListener("hashchange", onHash);
    return () => window.removeEventListener("hashchange", onHash);
  }, [openSection]);
}

/** Looks for an element every 60 ms, a few times, and scrolls it to the middle. */
function scrollWhenThere(find: () => HTMLElement | null, tries: number): void {
  let n = 0;
  const look = () => {
    const el = find();
    if (el) el.scrollIntoView({ block: "center" });
    else if (++n < tries) setTimeout(look, 60);
  };
  look();
}
