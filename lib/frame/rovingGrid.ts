// A grid of controls that is one stop of the Tab key: the arrow keys move between its cells, and
// only the cell last moved to takes part in the tab order (roving tab index).
//
// The moves are plain values (`rovingMove`, `rovingStop`); `useRovingGrid` applies them to the
// cells' elements: the tab index of each cell, and the focus when a key moves it.

import { useCallback, useRef, useState, type KeyboardEvent } from "react";

export interface GridShape {
  /** How many cells the grid has. */
  count: number;
  /** How many cells a row holds (at least 1). */
  cols: number;
  /** Cells that cannot take the focus (a future day); moves pass over them. */
  isDisabled?: (index: number) => boolean;
  /** The column of the first cell (a month that starts mid-week), 0 by default. */
  offset?: number;
}

export interface GridKey {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

/**
 * The cell a key moves to from `from`, or null when the key is not a move of the grid (or nothing
 * can take the focus). Left/Right go by one cell, Up/Down by a row, Home/End to the ends of the
 * row, Ctrl+Home/Ctrl+End to the first and last cell. A move onto a disabled cell goes on in the
 * same direction to the next one that is not; when there is none, the focus stays.
 */
export function rovingMove(from: number, k: GridKey, { count, cols, isDisabled = () => false, offset = 0 }: GridShape): number | null {
  if (count <= 0 || k.altKey || k.shiftKey) return null;
  const c = Math.max(1, Math.floor(cols));
  const at = Math.min(Math.max(0, from), count - 1);
  const ctrl = k.ctrlKey || k.metaKey;
  const o = ((Math.floor(offset) % c) + c) % c;
  const rowOf = (i: number) => Math.floor((i + o) / c);
  const rowStart = Math.max(0, at - ((at + o) % c));
  let target: number;
  let step: number;
  switch (k.key) {
    case "ArrowRight":
      target = at + 1;
      step = 1;
      break;
    case "ArrowLeft":
      target = at - 1;
      step = -1;
      break;
    case "ArrowDown":
      target = at + c;
      step = c;
      break;
    case "ArrowUp":
      target = at - c;
      step = -c;
      break;
    case "Home":
      target = ctrl ? 0 : rowStart;
      step = 1;
      break;
    case "End":
      target = ctrl ? count - 1 : Math.min(count - 1, at - ((at + o) % c) + c - 1);
      step = -1;
      break;
    default:
      return null;
  }
  if (ctrl && k.key !== "Home" && k.key !== "End") return null;
  // Down from the last full row into a shorter one lands on the last cell.
  if (k.key === "ArrowDown" && target >= count && rowOf(at) < rowOf(count - 1)) target = count - 1;
  // Home and End without Ctrl look within the row only.
  const inRow = (k.key === "Home" || k.key === "End") && !ctrl;
  const lo = inRow ? rowStart : 0;
  const hi = inRow ? Math.min(count - 1, at - ((at + o) % c) + c - 1) : count - 1;
  for (let i = target; i >= lo && i <= hi; i += step) {
    if (!isDisabled(i)) return i;
  }
  return at;
}

/** The cell that holds the grid's tab stop: `wanted` when it can take the focus, else the first that can; -1 for none. */
export function rovingStop(wanted: number, { count, isDisabled = () => false }: Pick<GridShape, "count" | "isDisabled">): number {
  if (wanted >= 0 && wanted < count && !isDisabled(wanted)) return wanted;
  for (let i = 0; i < count; i++) if (!isDisabled(i)) return i;
  return -1;
}

/** The columns of a CSS grid as laid out now (1 when it is not laid out). */
export function measuredColumns(el: Element | null): number {
  if (!el) return 1;
  const cols = getComputedStyle(el).gridTemplateColumns.split(" ").filter((s) => s && s !== "none").length;
  return Math.max(1, cols);
}

/**
 * The roving tab index of a grid of `count` cells. `preferred` is the cell that holds the stop
 * until the user moves (the chosen day); `cols` is read when a key is pressed. Spread
 * `cellProps(i)` on each cell.
 */
export function useRovingGrid({
  count,
  cols,
  preferred = 0,
  isDisabled,
  offset = 0,
}: {
  count: number;
  cols: number | (() => number);
  preferred?: number;
  isDisabled?: (index: number) => boolean;
  offset?: number;
}) {
  const [moved, setMoved] = useState<number | null>(null);
  const cells = useRef<(HTMLElement | null)[]>([]);
  const stop = rovingStop(moved ?? preferred, { count, isDisabled });
  const onKeyDown = useCallback(
    (i: number, ev: KeyboardEvent<HTMLElement>) => {
      if (ev.target !== ev.currentTarget || ev.nativeEvent.isComposing) return;
      const next = rovingMove(i, ev, { count, cols: typeof cols === "function" ? cols() : cols, isDisabled, offset });
      if (next === null) return;
      ev.preventDefault();
      setMoved(next);
      cells.current[next]?.focus();
    },
    [count, cols, isDisabled, offset],
  );
  const cellProps = (i: number) => ({
    tabIndex: i === stop ? 0 : -1,
    ref: (el: HTMLElement | null) => {
      cells.current[i] = el;
    },
    onFocus: () => setMoved(i),
    onKeyDown: (ev: KeyboardEvent<HTMLElement>) => onKeyDown(i, ev),
  });
  /** Forgets the user's move, so the stop goes back to `preferred` (a new month shown). */
  const reset = useCallback(() => setMoved(null), []);
  return { stop, cellProps, reset };
}
