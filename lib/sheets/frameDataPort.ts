// What the sheet model needs from the frame data: a character's moves by English name, the other
// data layers the default cards read, and the default move cards themselves.

import type { Card } from "../store/sheets";
import { frameDataStandin } from "../store/frameDataStandin";

export interface SheetMove {
  wavuId?: string;
  id?: string;
  cmd?: string;
  name?: string;
  [field: string]: unknown;
}

export interface SheetFrameData {
  /** The character's move list; empty for a character without frame data. */
  loadMoves(nameEn: string): Promise<SheetMove[]>;
  /** The name, hidden-move and notation layers the default cards are built from. */
  loadLayers(): Promise<void>;
  defaultMoveCards(sheetId: string, moves: SheetMove[]): Card[];
}

export const standinSheetFrameData: SheetFrameData = {
  async loadMoves(nameEn) {
    const id = nameEn ? await frameDataStandin.rosterIdForName(nameEn) : null;
    return id ? ((await frameDataStandin.loadMoves(id)) as SheetMove[]) : [];
  },
  loadLayers: () => frameDataStandin.loadDefaultCardData(),
  defaultMoveCards: (sheetId, moves) => (moves.length ? frameDataStandin.defaultMoveCards(sheetId, moves) : []),
};

let active: SheetFrameData = standinSheetFrameData;

export function sheetFrameData(): SheetFrameData {
  return active;
}

/** Swaps the frame-data source (the pages wire the real store; tests a fixture). */
export function setSheetFrameData(fd: SheetFrameData): void {
  active = fd;
}
