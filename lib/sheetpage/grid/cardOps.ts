// The card and line operations as the grid and the card views call them: each runs against the
// stored sheet (pending text edits written first), is dropped in view-only mode, records its undo
// step and answers the operation's result.

import type { MutableRefObject } from "react";
import * as ops from "../../sheets/operations";
import { commit, onStoredSheet } from "../../sheets/sheetStore";
import { flushPendingEdits, writeGuardActive } from "../../store/localStore";
import { listSheets, type CardLine, type Sheet } from "../../store/sheets";
import type { MoveRef } from "../../store/records";
import type { CardTab } from "../pageState";
import { lineIndex, record, storedLine, type UndoLists, type UndoStep } from "../undoHistory";

export interface CardOps {
  sheetId: string;
  addLine(cardId: string, afterLineId?: string): string | null;
  addMoveLine(cardId: string, move: ops.LineMove, beforeLineId?: string): { lineId: string } | "dup" | null;
  addMoveLines(cardId: string, moves: readonly ops.LineMove[]): CardLine[];
  setLineMove(cardId: string, lineId: string, move: ops.LineMove): "ok" | "dup" | null;
  updateLineText(cardId: string, lineId: string, text: string): void;
  togglePin(cardId: string, lineId: string): void;
  toggleFocus(cardId: string, lineId: string): void;
  deleteLine(cardId: string, lineId: string): void;
  moveLine(cardId: string, lineId: string, beforeLineId?: string): void;
  moveLineToCard(fromId: string, lineId: string, toId: string, beforeLineId?: string): "ok" | "dup" | undefined;
  relocateLine(fromId: string, lineId: string, toId: string, index: number): "ok" | "skip";
  updateCardLabel(cardId: string, label: string, tab: CardTab): void;
  setCardSize(cardId: string, size: "small" | "large"): void;
  deleteCard(cardId: string): void;
  addCard(label: string, tab: CardTab): string | null;
  addCardFromRow(label: string, fromId: string, lineId: string, tab: CardTab): string | null;
  applyLayout(items: ReadonlyArray<{ id: string; x: number; y: number }>, columns: number, reorder: boolean): void;
  addSummaryItem(cardId: string, afterId?: string): string | null;
  updateSummaryItem(cardId: string, itemId: string, text: string, refs: readonly MoveRef[]): void;
  deleteSummaryItem(cardId: string, itemId: string): void;
  moveSummaryItem(cardId: string, itemId: string, targetId: string | null, after: boolean): void;
  toggleSummaryPin(cardId: string, itemId: string): void;
  toggleSummaryFocus(cardId: string, itemId: string): void;
}

const stored = (id: string): Sheet | null => listSheets().find((s) => s.id === id) ?? null;

/** The undo step of a line that went from one card to another. */
const moveStep = (fromId: string, lineId: string, toId: string) => (before: Sheet, after: Sheet): UndoStep | null => {
  const line = storedLine(after, toId, lineId);
  return line ? { kind: "move", fromId, toId, line, fromIndex: lineIndex(before, fromId, lineId), toIndex: lineIndex(after, toId, lineId) } : null;
};

export function cardOps(sheetId: string, history: MutableRefObject<UndoLists>): CardOps {
  const run = <R>(op: (s: Sheet) => ops.Outcome<R>): R | null => (writeGuardActive() ? null : onStoredSheet(sheetId, op));
  const remember = (step: UndoStep | null) => {
    if (step) history.current = record(history.current, step);
  };
  /** Runs an op and records the step `describe` builds from the sheets before and after. */
  const runRecorded = <R>(op: (s: Sheet) => ops.Outcome<R>, describe: (before: Sheet, after: Sheet, result: R) => UndoStep | null): R | null => {
    if (writeGuardActive()) return null;
    flushPendingEdits();
    const before = stored(sheetId);
    if (!before) return null;
    const out = op(before);
    const result = commit(out);
    if (out.sheet) remember(describe(before, out.sheet, result));
    return result;
  };

  return {
    sheetId,
    addLine: (cardId, afterLineId) => run((s) => ops.addLine(s, cardId, afterLineId)),
    addMoveLine: (cardId, move, beforeLineId) =>
      runRecorded(
        (s) => ops.addMoveLine(s, cardId, move, beforeLineId),
        (_b, after, r) => {
          if (!r || r === "dup") return null;
          const line = storedLine(after, cardId, r.lineId);
          return line ? { kind: "add", cardId, line, index: lineIndex(after, cardId, r.lineId) } : null;
        },
      ),
    addMoveLines: (cardId, moves) =>
      runRecorded(
        (s) => ops.addMoveLines(s, cardId, moves),
        (_b, _a, r) => (r.length ? { kind: "addMany", cardId, lines: r } : null),
      ) ?? [],
    setLineMove: (cardId, lineId, move) => run((s) => ops.setLineMove(s, cardId, lineId, move)),
    updateLineText: (cardId, lineId, text) => void run((s) => ops.updateLineText(s, cardId, lineId, text)),
    togglePin: (cardId, lineId) => void run((s) => ops.togglePin(s, cardId, lineId)),
    toggleFocus: (cardId, lineId) => void run((s) => ops.toggleFocus(s, cardId, lineId)),
    deleteLine: (cardId, lineId) =>
      void runRecorded(
        (s) => ops.deleteLine(s, cardId, lineId),
        (before) => {
          const line = storedLine(before, cardId, lineId);
          const worth = line && (line.moveRef || String(line.text ?? "").trim() !== "");
          return worth ? { kind: "del", cardId, line: line!, index: lineIndex(before, cardId, lineId) } : null;
        },
      ),
    moveLine: (cardId, lineId, beforeLineId) => void run((s) => ops.moveLineWithin(s, cardId, lineId, beforeLineId)),
    moveLineToCard: (fromId, lineId, toId, beforeLineId) =>
      runRecorded(
        (s) => ops.moveLineToCard(s, fromId, lineId, toId, beforeLineId),
        moveStep(fromId, lineId, toId),
      ) ?? undefined,
    relocateLine: (fromId, lineId, toId, index) =>
      runRecorded(
        (s) => ops.relocateLine(s, fromId, lineId, toId, index),
        moveStep(fromId, lineId, toId),
      ) ?? "skip",
    updateCardLabel: (cardId, label, tab) => void run((s) => ops.updateCardLabel(s, cardId, label, tab)),
    setCardSize: (cardId, size) => void run((s) => ops.setCardSize(s, cardId, size)),
    deleteCard: (cardId) => void run((s) => ops.deleteCard(s, cardId)),
    addCard: (label, tab) => run((s) => ops.addCard(s, label, tab)),
    addCardFromRow: (label, fromId, lineId, tab) => run((s) => ops.addCardFromRow(s, label, fromId, lineId, tab)),
    applyLayout: (items, columns, reorder) => void run((s) => ops.applyLayout(s, items, columns, reorder)),
    addSummaryItem: (cardId, afterId) => run((s) => ops.addSummaryItem(s, cardId, afterId)),
    updateSummaryItem: (cardId, itemId, text, refs) => void run((s) => ops.updateSummaryItem(s, cardId, itemId, text, refs)),
    deleteSummaryItem: (cardId, itemId) => void run((s) => ops.deleteSummaryItem(s, cardId, itemId)),
    moveSummaryItem: (cardId, itemId, targetId, after) => void run((s) => ops.moveSummaryItem(s, cardId, itemId, targetId, after)),
    toggleSummaryPin: (cardId, itemId) => void run((s) => ops.toggleSummaryPin(s, cardId, itemId)),
    toggleSummaryFocus: (cardId, itemId) => void run((s) => ops.toggleFocus(s, cardId, itemId)),
  };
}
