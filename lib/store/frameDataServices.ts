// What the store's repairs and the sheet model need from the frame data: the roster, a character's
// moves, and the default move cards with the data layers they are built from. The frame-data module
// answers it (`lib/framedata/frameDataServices.ts`); tests hand in a small fixture.

import type { Card } from "./sheets";

export interface RosterEntry {
  id: string;
  displayName: string;
  wavuName: string;
  aliases: string[];
  moves: number;
  /** Japanese display name, where the roster carries one. */
  nameJa?: string;
  [field: string]: unknown;
}

export interface FrameDataServices {
  loadRoster(): Promise<RosterEntry[]>;
  loadMoves(rosterId: string): Promise<unknown[]>;
  /** Waits for every layer the default cards read (names, transitions, hidden and resolved moves, stances). */
  loadDefaultCardData(): Promise<void>;
  rosterIdForName(nameEn: string): Promise<string | null>;
  rosterIdOfMove(moveId: string): string | null;
  defaultMoveCards(sheetId: string, moves: unknown[]): Card[];
  japaneseNameOf(nameEn: string): string;
  hasBuffPlan(nameEn: string): boolean;
  buffPlanLabel(): string;
}
