// Stand-in for the frame-data services the repairs use until the frame-data module exists:
// the least that keeps the repairs working (no roster loaded, the two default move cards without lines).

import { currentGameId } from "../game/gameBuild";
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

const BUFF_PLAN: Record<string, readonly string[]> = {
  tekken8: ["bryan", "asuka", "heihachi", "claudio", "fahkumram", "zafina", "jack-8", "leo", "eddy", "lidia", "clive"],
  sf6: ["a.k.i.", "ingrid", "jamie", "juri", "kimberly", "lily", "manon", "rashid", "ryu", "m.bison"],
};

export const frameDataStandin: FrameDataServices = {
  loadRoster: async () => [],
  loadMoves: async () => [],
  loadDefaultCardData: async () => undefined,
  rosterIdForName: async () => null,
  rosterIdOfMove: () => null,
  defaultMoveCards: (sheetId) =>
    ["下段", "ガードで有利"].map((label, i) => ({
      id: `card-default-${sheetId}-${i}`,
      sheetId,
      label,
      tab: "moves",
      order: i,
      lines: [],
    })),
  japaneseNameOf: (nameEn) => nameEn,
  hasBuffPlan: (nameEn) => {
    const n = String(nameEn ?? "").trim().toLowerCase();
    return n !== "" && (BUFF_PLAN[currentGameId()] ?? []).includes(n);
  },
  buffPlanLabel: () => (currentGameId() === "sf6" ? "固有の仕組み" : "強化状態プラン"),
};
