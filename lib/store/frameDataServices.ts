// What the store's repairs need from the frame data. The frame-data module answers it; the
// composition root hands that answer to the repairs.

import type { Card } from "./sheets";

export interface RosterEntry {
  id: string;
  displayName: string;
  wavuName?: string;
  aliases?: string[];
  [field: string]: unknown;
}

export interface FrameDataServices {
  loadRoster(): Promise<RosterEntry[]>;
  loadMoves(rosterId: string): Promise<unknown[]>;
  /** Waits for the name layers, hidden moves and notation the default cards need. */
  loadDefaultCardData(): Promise<void>;
  rosterIdForName(nameEn: string): Promise<string | null>;
  rosterIdOfMove(moveId: string): string | null;
  defaultMoveCards(sheetId: string, moves: unknown[]): Card[];
  japaneseNameOf(nameEn: string): string;
  hasBuffPlan(nameEn: string): boolean;
  buffPlanLabel(): string;
}
