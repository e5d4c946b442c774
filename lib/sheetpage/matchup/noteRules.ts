// The matchup notes of a sheet in two columns: which column a note is in, where a new note goes,
// and how a dragged row lands. Pure functions over the sheet's `notes`.

import { noteHeight } from "../../store/records";
import type { SheetNote } from "../../store/sheets";

export const NOTE_LIMIT = 1000;

export type Col = 0 | 1;

/** A note's column: its own `col`, else (older notes) odd orders right and even ones left. */
export function columnOf(note: { col?: unknown; order?: unknown }): Col {
  if (note.col === 0 || note.col === 1) return note.col;
  return typeof note.order === "number" && Math.abs(note.order) % 2 === 1 ? 1 : 0;
}

/** Notes by order, ties keep their stored position. */
export function notesInOrder<T extends { order?: unknown }>(notes: readonly T[]): T[] {
  const num = (n: T) => (typeof n.order === "number" && Number.isFinite(n.order) ? n.order : 0);
  return notes.map((n, i) => ({ n, i })).sort((a, b) => num(a.n) - num(b.n) || a.i - b.i).map((x) => x.n);
}

/** The two columns as shown: left then right, each by order. */
export function columnsOf<T extends { col?: unknown; order?: unknown }>(notes: readonly T[]): [T[], T[]] {
  const out: [T[], T[]] = [[], []];
  for (const n of notesInOrder(notes)) out[columnOf(n)].push(n);
  return out;
}

/** Estimated rendered height of each column. */
export function columnHeights(notes: readonly { col?: unknown; order?: unknown; text?: unknown }[]): [number, number] {
  const h: [number, number] = [0, 0];
  for (const n of notes) h[columnOf(n)] += noteHeight(n);
  return h;
}

/** Where a note added without a neighbour goes: the right column only when it is strictly shorter. */
export function columnForNew(notes: readonly { col?: unknown; order?: unknown; text?: unknown }[]): Col {
  const [l, r] = columnHeights(notes);
  return r < l ? 1 : 0;
}

/** Every note gets its column fixed and its place in the list as its order. */
function renumber(list: SheetNote[]): SheetNote[] {
  return list.map((n, i) => (n.order === i && n.col === columnOf(n) ? n : { ...n, col: columnOf(n), order: i }));
}

/** Adds `note` after `afterId` (in that note's column), else at the end of the column that needs it. */
export function insertNote(notes: readonly SheetNote[], note: SheetNote, afterId?: string | null): SheetNote[] {
  const list = notesInOrder(notes).map((n) => (n.col === columnOf(n) ? n : { ...n, col: columnOf(n) }));
  const at = afterId ? list.findIndex((n) => n.id === afterId) : -1;
  if (at >= 0) {
    list.splice(at + 1, 0, { ...note, col: columnOf(list[at]) });
  } else {
    list.push({ ...note, col: columnForNew(notes) });
  }
  return renumber(list);
}

/** Takes a note out and puts it before `beforeId` ("" or unknown: at the end) in column `col`. */
export function moveNote(notes: readonly SheetNote[], id: string, col: Col, beforeId: string): SheetNote[] | null {
  const list = notesInOrder(notes).map((n) => (n.col === columnOf(n) ? n : { ...n, col: columnOf(n) }));
  const i = list.findIndex((n) => n.id === id);
  if (i < 0 || beforeId === id) return null;
  const [note] = list.splice(i, 1);
  const at = beforeId ? list.findIndex((n) => n.id === beforeId) : -1;
  list.splice(at >= 0 ? at : list.length, 0, { ...note, col });
  return renumber(list);
}

export interface RowBox {
  id: string;
  top: number;
  bottom: number;
}

/**
 * The drop target of a dragged row over a column: the row nearest to the pointer (distance 0
 * inside it), before it above its middle, else before the row after it; "" for the end.
 */
export function rowDropTarget(rows: readonly RowBox[], y: number, draggedId?: string): string {
  const list = rows.filter((r) => r.id !== draggedId);
  if (!list.length) return "";
  let best = 0;
  let bestDist = Infinity;
  list.forEach((r, i) => {
    const d = y < r.top ? r.top - y : y > r.bottom ? y - r.bottom : 0;
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  });
  const row = list[best];
  if (y < (row.top + row.bottom) / 2) return row.id;
  return list[best + 1]?.id ?? "";
}
