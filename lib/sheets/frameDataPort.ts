// What the sheet model needs from the frame data: a character's moves by English name, the other
// data layers the default cards read, and the default move cards themselves.

import * as fd from "../framedata/framedata";
import type { Card } from "../store/sheets";

export type SheetMove = fd.MoveRecord;

export interface SheetFrameData {
  /** The character's move list; empty for a character without frame data. */
  loadMoves(nameEn: string): Promise<SheetMove[]>;
  /** The name, hidden-move and notation layers the default cards are built from. */
  loadLayers(): Promise<void>;
  defaultMoveCards(sheetId: string, moves: SheetMove[]): Card[];
}

export const frameDataStore: SheetFrameData = {
  async loadMoves(nameEn) {
    if (!nameEn) return [];
    await fd.loadRoster();
    const id = fd.characterIdByName(nameEn);
    return id ? fd.loadMoves(id) : [];
  },
  async loadLayers() {
    await Promise.all([fd.loadNames(), fd.loadHidden(), fd.loadDupResolved(), fd.loadTransitions(), fd.loadStanceEnglish()]);
  },
  defaultMoveCards: (sheetId, moves) => fd.defaultMoveCards(sheetId, moves) as Card[],
};

let active: SheetFrameData = frameDataStore;

export function sheetFrameData(): SheetFrameData {
  return active;
}

/** Swaps the frame-data source (tests use a small fixture). */
export function setSheetFrameData(source: SheetFrameData): void {
  active = source;
}
