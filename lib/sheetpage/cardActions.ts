// Placing a move into a card of the page: a chosen card, or the tab's Moves to Watch card, with or
// without pinning it to the quick check. Pure: answers the changed sheet, what happened, the toast
// to show and the undo step to record.

import { WATCH_LABEL } from "../sheets/catalogue";
import {
  addCardWithMove,
  addCardWithPinnedMove,
  addMoveLine,
  addPinnedMoveLine,
  pinMoveExclusive,
  type DeletionMarks,
  type LineMove,
} from "../sheets/operations";
import type { Card, Sheet } from "../store/sheets";
import type { CardTab } from "./pageState";
import type { AddToCardResult } from "./sheetPageApi";
import { cardsOfTab } from "./sheetQuery";
import { lineIndex, storedLine, type UndoStep } from "./undoHistory";

const WATCH = /^(?:気になる技|Move to watch)\s*(\d+)?$/;

/** The tab's Moves to Watch card: label 気になる技 or "Move to watch", maybe numbered; the smallest number wins. */
export function movesToWatchCard(cards: readonly Card[]): Card | null {
  let best: Card | null = null;
  let bestN = Infinity;
  for (const c of cards) {
    const m = WATCH.exec(String(c.label ?? "").trim());
    if (!m) continue;
    const n = m[1] ? Number(m[1]) : 0;
    if (n < bestN) {
      best = c;
      bestN = n;
    }
  }
  return best;
}

export interface Placement {
  sheet: Sheet | null;
  marks?: DeletionMarks;
  result: AddToCardResult;
  /** Text key of the toast, with the card's id whose label fills {card}. */
  toast: "sheet.toastAdded" | "sheet.dupInCard" | "sheet.toastQcAdded" | "sheet.toastAddedAndQc" | "sheet.toastCreatedAndQc" | null;
  step: UndoStep | null;
  /** A card made for the move: highlighted for a moment. */
  createdCardId?: string;
}

const addStep = (sheet: Sheet, cardId: string, lineId: string): UndoStep | null => {
  const line = storedLine(sheet, cardId, lineId);
  return line ? { kind: "add", cardId, line, index: lineIndex(sheet, cardId, lineId) } : null;
};

/** Places a move as pick mode, "add to card" and drops on the add-card button do. */
export function placeMove(sheet: Sheet, tab: CardTab, move: LineMove, opts: { cardId?: string; pin?: boolean } = {}): Placement {
  const target = opts.cardId ? (sheet.cards ?? []).find((c) => c.id === opts.cardId) ?? null : movesToWatchCard(cardsOfTab(sheet, tab));
  if (opts.cardId && !target) return { sheet: null, result: { kind: "refused" }, toast: null, step: null };
  if (opts.pin) {
    const pinned = pinMoveExclusive(sheet, move.moveRef);
    if (pinned.result === "ok") {
      return { sheet: pinned.sheet, result: { kind: "pinned", cardId: target?.id }, toast: "sheet.toastQcAdded", step: null };
    }
    if (target) {
      const out = addPinnedMoveLine(sheet, target.id, move);
      if (out.result === "dup" || out.result === null) return { sheet: null, result: { kind: "refused" }, toast: null, step: null };
      const lineId = out.result.lineId;
      return { sheet: out.sheet, result: { kind: "added", cardId: target.id, lineId }, toast: "sheet.toastAddedAndQc", step: addStep(out.sheet!, target.id, lineId) };
    }
    const out = addCardWithPinnedMove(sheet, WATCH_LABEL, move, tab);
    const { cardId, lineId } = out.result;
    return { sheet: out.sheet, result: { kind: "created", cardId, lineId }, toast: "sheet.toastCreatedAndQc", step: null, createdCardId: cardId };
  }
  if (target) {
    const out = addMoveLine(sheet, target.id, move);
    if (out.result === "dup") {
      const line = (target.lines ?? []).find((l) => l.moveRef === move.moveRef);
      return { sheet: null, result: { kind: "dup", cardId: target.id, lineId: line?.id }, toast: "sheet.dupInCard", step: null };
    }
    if (out.result === null) return { sheet: null, result: { kind: "refused" }, toast: null, step: null };
    const lineId = out.result.lineId;
    return { sheet: out.sheet, result: { kind: "added", cardId: target.id, lineId }, toast: "sheet.toastAdded", step: addStep(out.sheet!, target.id, lineId) };
  }
  const out = addCardWithMove(sheet, WATCH_LABEL, move, tab);
  const cardId = out.result;
  const card = out.sheet!.cards!.find((c) => c.id === cardId);
  return { sheet: out.sheet, result: { kind: "created", cardId, lineId: card?.lines?.[0]?.id }, toast: "sheet.toastAdded", step: null, createdCardId: cardId };
}
