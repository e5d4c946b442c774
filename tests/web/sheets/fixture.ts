// Small sheets and a two-move frame-data source for the sheet model tests.
import type { Card, CardLine, Sheet } from "../../../lib/store/sheets";
import type { MoveRecord } from "../../../lib/framedata/types";
import type { FrameDataServices } from "../../../lib/store/frameDataServices";
import { frameDataStandin } from "../store/frameDataFixture";

export const line = (id: string, cardId: string, order: number, over: Partial<CardLine> = {}): CardLine => ({
  id, cardId, order, text: "", pinned: false, ...over,
});

export const card = (id: string, order: number, lines: CardLine[] = [], over: Partial<Card> = {}): Card => ({
  id, sheetId: "sheet-1", label: id, size: "small", order, tab: "plan", isAux: false, lines, createdAt: "2026-01-01T00:00:00.000Z", ...over,
});

/** Two cards: A holds moves m1 (pinned) and m2 and a text line; B holds m1. */
export function smallSheet(over: Partial<Sheet> = {}): Sheet {
  return {
    id: "sheet-1",
    gameId: "tekken8",
    characterId: "char-1",
    notes: [],
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
    cards: [
      card("A", 0, [
        line("a1", "A", 0, { text: "Jab", moveRef: "Jin-1", cmd: "1", pinned: true }),
        line("a2", "A", 1, { text: "Kick", moveRef: "Jin-4", cmd: "4" }),
        line("a3", "A", 2, { text: "free text" }),
      ]),
      card("B", 1, [line("b1", "B", 0, { text: "Jab", moveRef: "Jin-1", cmd: "1" })]),
    ],
    qcOrder: ["a1"],
    ...over,
  };
}

export const move = (moveRef: string, text = moveRef, cmd?: string) => (cmd ? { text, moveRef, cmd } : { text, moveRef });

/** A frame-data source with a fixed move list for the named characters and one default card. */
export function fakeFrameData(movesByName: Record<string, MoveRecord[]>): FrameDataServices & { calls: string[] } {
  const calls: string[] = [];
  return {
    ...frameDataStandin,
    calls,
    rosterIdForName: async (nameEn) => (Object.hasOwn(movesByName, nameEn) ? nameEn : null),
    async loadMoves(rosterId) {
      calls.push(rosterId);
      return movesByName[rosterId] ?? [];
    },
    defaultMoveCards(sheetId, list) {
      const moves = list as MoveRecord[];
      if (!moves.length) return [];
      return [
        {
          id: "card-default-" + sheetId,
          sheetId,
          label: "下段",
          size: "small",
          order: 0,
          tab: "moves",
          isAux: false,
          lines: moves.map((m, i) => ({ id: `line-d-${sheetId}-${i}`, cardId: "card-default-" + sheetId, text: m.name, pinned: false, order: i, moveRef: m.id, cmd: m.cmd })),
        },
      ];
    },
  };
}

export const rawMove = (id: string, cmd: string, name: string) => ({ id, cmd, name } as MoveRecord);
