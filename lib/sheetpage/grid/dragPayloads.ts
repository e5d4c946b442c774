// What a dragged line row carries, and reading the payloads a card accepts.
import { MOVE_DRAG_TYPE, readDraggedMove, type InsertableMove } from "../../moveref/refText";

export const LINE_DRAG_TYPE = "application/x-toravel-line";

export interface LinePayload {
  cardId: string;
  lineId: string;
  text: string;
  cmd: string;
  moveRef: string;
}

export function setLinePayload(dt: DataTransfer, p: LinePayload): void {
  dt.setData(LINE_DRAG_TYPE, JSON.stringify(p));
  // A move row also reads as a move where only moves are taken (texts, other pages' drop targets).
  if (p.moveRef) dt.setData(MOVE_DRAG_TYPE, JSON.stringify({ id: p.moveRef, cmd: p.cmd, text: p.text, name: p.text }));
  dt.setData("text/plain", p.text || p.cmd);
  dt.effectAllowed = "copyMove";
}

export function readLinePayload(dt: Pick<DataTransfer, "getData"> | null): LinePayload | null {
  if (!dt) return null;
  try {
    const v = JSON.parse(dt.getData(LINE_DRAG_TYPE) || "null");
    if (v && typeof v.cardId === "string" && typeof v.lineId === "string") {
      return { cardId: v.cardId, lineId: v.lineId, text: String(v.text ?? ""), cmd: String(v.cmd ?? ""), moveRef: String(v.moveRef ?? "") };
    }
  } catch {
    // not a line row
  }
  return null;
}

/** A dragged move with its shown name (payloads name it `text` or `name`). */
export function readMove(dt: Pick<DataTransfer, "getData"> | null): (InsertableMove & { text: string }) | null {
  const m = readDraggedMove(dt);
  if (!m || !dt) return null;
  let text = m.name ?? "";
  try {
    const raw = JSON.parse(dt.getData(MOVE_DRAG_TYPE) || "null");
    if (typeof raw?.text === "string" && raw.text) text = raw.text;
  } catch {
    // the name read above stays
  }
  return { ...m, text };
}

export const carriesCardPayload = (types: readonly string[]) => types.includes(LINE_DRAG_TYPE) || types.includes(MOVE_DRAG_TYPE);
