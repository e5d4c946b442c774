// The undo and redo lists of card lines: adds, deletes and moves between cards, at most 50 steps.

import type { CardLine, Sheet } from "../store/sheets";
import { deleteLines, linesOf, relocateLine, restoreLine, restoreLines, type Outcome } from "../sheets/operations";

export const UNDO_DEPTH = 50;

export type UndoStep =
  | { kind: "add"; cardId: string; line: CardLine; index: number }
  | { kind: "addMany"; cardId: string; lines: CardLine[] }
  | { kind: "del"; cardId: string; line: CardLine; index: number }
  | { kind: "move"; fromId: string; toId: string; line: CardLine; fromIndex: number; toIndex: number };

export interface UndoLists {
  undo: UndoStep[];
  redo: UndoStep[];
}

export const emptyHistory = (): UndoLists => ({ undo: [], redo: [] });

/** A new step: the oldest falls off past the depth, and the redo list is cleared. */
export function record(h: UndoLists, step: UndoStep): UndoLists {
  const undo = [...h.undo, step];
  return { undo: undo.length > UNDO_DEPTH ? undo.slice(undo.length - UNDO_DEPTH) : undo, redo: [] };
}

/** The line a step brings back into view after undo (or redo), if any. */
export function lineToShow(step: UndoStep, undo: boolean): { cardId: string; lineId: string } | null {
  switch (step.kind) {
    case "add":
    case "addMany":
      return undo ? null : { cardId: step.cardId, lineId: step.kind === "add" ? step.line.id : step.lines[0]?.id };
    case "del":
      return undo ? { cardId: step.cardId, lineId: step.line.id } : null;
    case "move":
      return { cardId: undo ? step.fromId : step.toId, lineId: step.line.id };
  }
}

function applyStep(sheet: Sheet, step: UndoStep, undo: boolean): Outcome<unknown> {
  const remove = (cardId: string, ids: string[]) => deleteLines(sheet, cardId, ids);
  switch (step.kind) {
    case "add":
      return undo ? remove(step.cardId, [step.line.id]) : restoreLine(sheet, step.cardId, step.line, step.index);
    case "addMany":
      return undo ? remove(step.cardId, step.lines.map((l) => l.id)) : restoreLines(sheet, step.cardId, step.lines);
    case "del":
      return undo ? restoreLine(sheet, step.cardId, step.line, step.index) : remove(step.cardId, [step.line.id]);
    case "move":
      return undo
        ? relocateLine(sheet, step.toId, step.line.id, step.fromId, step.fromIndex)
        : relocateLine(sheet, step.fromId, step.line.id, step.toId, step.toIndex);
  }
}

/**
 * Takes the newest step of one list and applies it (undo: reversed) to the sheet. Answers the
 * lists after it and the sheet's outcome; `step` is null when the list was empty.
 */
export function takeStep(
  h: UndoLists,
  sheet: Sheet,
  undo: boolean,
): { lists: UndoLists; step: UndoStep | null; outcome: Outcome<unknown> | null } {
  const from = undo ? h.undo : h.redo;
  const step = from.at(-1) ?? null;
  if (!step) return { lists: h, step: null, outcome: null };
  const rest = from.slice(0, -1);
  const to = [...(undo ? h.redo : h.undo), step];
  const lists = undo ? { undo: rest, redo: to } : { undo: to, redo: rest };
  return { lists, step, outcome: applyStep(sheet, step, undo) };
}

/** The index of a line in its card, or -1. */
export function lineIndex(sheet: Sheet, cardId: string, lineId: string): number {
  const card = (sheet.cards ?? []).find((c) => c.id === cardId);
  return card ? linesOf(card).findIndex((l) => l.id === lineId) : -1;
}

/** A line record as stored after an operation. */
export function storedLine(sheet: Sheet, cardId: string, lineId: string): CardLine | null {
  const card = (sheet.cards ?? []).find((c) => c.id === cardId);
  return card?.lines?.find((l) => l.id === lineId) ?? null;
}
