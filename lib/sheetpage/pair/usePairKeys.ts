// The sheet page's keys (the table in pageKeys.ts) bound to the pair on show, and Escape for the help.

import type { Dispatch, SetStateAction } from "react";
import { useEscape } from "../../frame/escapeStack";
import type { SheetRole } from "../../sheets/seeding";
import { usePageKeys } from "../pageKeys";
import { paletteFind, type PaletteState } from "./paletteState";
import type { PickMode } from "./usePickMode";

export interface PairKeyDeps {
  pick: PickMode;
  /** The character picker is open (it takes Home and End). */
  pickerOpen: boolean;
  openPicker(role: SheetRole): void;
  setPalette: Dispatch<SetStateAction<PaletteState>>;
  newCard(): void;
  step(undo: boolean): void;
  help: boolean;
  setHelp: Dispatch<SetStateAction<boolean>>;
}

export function usePairKeys({ pick, pickerOpen, openPicker, setPalette, newCard, step, help, setHelp }: PairKeyDeps): void {
  usePageKeys({
    pickActive: pick.pick !== null,
    modalOpen: () => !!document.querySelector("[data-trvl-keymodal]") || pickerOpen,
    pick: pick.keys,
    find: (reset) => setPalette((p) => paletteFind(p, reset)),
    newCard,
    chooseOpponent: () => {
      pick.cancel();
      openPicker("opponent");
    },
    undo: () => step(true),
    redo: () => step(false),
    toggleHelp: () => setHelp((v) => !v),
    jump: (end) => window.scrollTo({ top: end ? document.documentElement.scrollHeight : 0 }),
  });
  useEscape(help, () => {
    setHelp(false);
    return true;
  }, 800);
}
