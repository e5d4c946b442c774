// The card grid's rules: how many columns a width gives, how tall a row is, where each card sits
// (its stored position for the column count when that still fits, else the first free place),
// the reading order, and what a drag may do.

import type { Card } from "../../store/sheets";
import type { CardTab } from "../pageState";

export const GAP = 13;
export const CARD_ROWS = 2;
const WIDE_MIN = 260;
const NARROW_MIN = 155;
const PREF_MIN = 190;

export type LinesSetting = 4 | 5 | 6;
export type ColsPreference = 3 | 4 | 5 | null;

const clamp = (n: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, n));

/** Columns for a container width; `null` width is the state before the first measurement. */
export function columnCount(width: number | null, pref: ColsPreference): number {
  if (width === null) return pref ?? 4;
  if (pref === null) {
    const c = clamp(Math.floor((width + GAP) / (WIDE_MIN + GAP)), 1, 4);
    return c === 1 ? clamp(Math.floor((width + GAP) / (NARROW_MIN + GAP)), 1, 4) : c;
  }
  let c = Math.min(pref, 5);
  while (c > 1 && (width - GAP * (c - 1)) / c < PREF_MIN) c--;
  return c;
}

/** Height of one grid row: a card is two rows of this plus the gap between them. */
export const rowHeight = (lines: LinesSetting) => (64 + 56 * lines - GAP) / 2;

const DEFAULT_LINES: Record<CardTab, LinesSetting> = { plan: 4, moves: 6 };

/** The `cardLines` setting of a tab: 4, 5 or 6, anything else the tab's default. */
export function linesSetting(stored: unknown, tab: CardTab): LinesSetting {
  const v = stored && typeof stored === "object" ? (stored as Record<string, unknown>)[tab] : undefined;
  return v === 4 || v === 5 || v === 6 ? v : DEFAULT_LINES[tab];
}

/** The `cardCols` setting: 3, 4 or 5, anything else automatic. */
export const colsPreference = (stored: unknown): ColsPreference => (stored === 3 || stored === 4 || stored === 5 ? stored : null);

export interface Placed {
  id: string;
  x: number;
  y: number;
  w: number;
}

export const cardWidth = (card: Pick<Card, "size">, cols: number) => Math.min(card.size === "large" ? 2 : 1, cols);

function storedPos(card: Card, cols: number): { x: number; y: number } | null {
  const p = (card.posByCols as Record<string, { x: number; y: number }> | undefined)?.[String(cols)] ?? (cols === 4 ? card.pos : undefined);
  return p && Number.isInteger(p.x) && Number.isInteger(p.y) ? p : null;
}

class Cells {
  private taken = new Set<string>();
  free(x: number, y: number, w: number): boolean {
    for (let dx = 0; dx < w; dx++) for (let dy = 0; dy < CARD_ROWS; dy++) if (this.taken.has(`${x + dx},${y + dy}`)) return false;
    return true;
  }
  take(x: number, y: number, w: number): void {
    for (let dx = 0; dx < w; dx++) for (let dy = 0; dy < CARD_ROWS; dy++) this.taken.add(`${x + dx},${y + dy}`);
  }
}

/**
 * Places the cards (already in `order`) on `cols` columns: cards whose stored position fits and
 * is free keep it, the rest take the first free place from the top left. One column: plain flow.
 */
export function placeCards(cards: readonly Card[], cols: number): Placed[] {
  if (cols <= 1) return cards.map((c, i) => ({ id: c.id, x: 0, y: i * CARD_ROWS, w: 1 }));
  const cells = new Cells();
  const at = new Map<string, Placed>();
  for (const c of cards) {
    const p = storedPos(c, cols);
    const w = cardWidth(c, cols);
    if (p && p.x >= 0 && p.y >= 0 && p.x + w <= cols && cells.free(p.x, p.y, w)) {
      cells.take(p.x, p.y, w);
      at.set(c.id, { id: c.id, x: p.x, y: p.y, w });
    }
  }
  for (const c of cards) {
    if (at.has(c.id)) continue;
    const w = cardWidth(c, cols);
    for (let y = 0; !at.has(c.id); y++) {
      for (let x = 0; x + w <= cols; x++) {
        if (cells.free(x, y, w)) {
          cells.take(x, y, w);
          at.set(c.id, { id: c.id, x, y, w });
          break;
        }
      }
    }
  }
  return cards.map((c) => at.get(c.id)!);
}

/** The cards in reading order: by row, then column. */
export function readingOrder(placed: readonly Placed[]): string[] {
  return [...placed].sort((a, b) => a.y - b.y || a.x - b.x).map((p) => p.id);
}

/** Grid rows in use. */
export const rowsUsed = (placed: readonly Placed[]) => placed.reduce((m, p) => Math.max(m, p.y + CARD_ROWS), 0);

const overlaps = (a: Placed, b: Placed) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + CARD_ROWS && b.y < a.y + CARD_ROWS;

export type DropPlan = { kind: "move"; x: number; y: number } | { kind: "swap"; withId: string } | null;

/**
 * What releasing a dragged card at cell (x, y) does: onto a card of the same size it swaps the
 * two; onto free cells it moves there (never below the lowest other card); else nothing.
 */
export function planDrop(placed: readonly Placed[], dragId: string, x: number, y: number, cols: number): DropPlan {
  const me = placed.find((p) => p.id === dragId);
  if (!me || cols < 2) return null;
  const others = placed.filter((p) => p.id !== dragId);
  const cx = clamp(Math.round(x), 0, cols - me.w);
  const bottom = rowsUsed(others);
  const cy = clamp(Math.round(y), 0, bottom);
  const want: Placed = { id: dragId, x: cx, y: cy, w: me.w };
  const hit = others.filter((o) => overlaps(o, want));
  if (hit.length === 0) return cx === me.x && cy === me.y ? null : { kind: "move", x: cx, y: cy };
  const under = others.find((o) => o.w === me.w && x >= o.x - 0.5 && x < o.x + o.w - 0.5 && y >= o.y - 0.5 && y < o.y + CARD_ROWS - 0.5);
  return under ? { kind: "swap", withId: under.id } : null;
}

/** The positions after a drop plan. */
export function applyDrop(placed: readonly Placed[], dragId: string, plan: DropPlan): Placed[] {
  if (!plan) return [...placed];
  const me = placed.find((p) => p.id === dragId)!;
  if (plan.kind === "move") return placed.map((p) => (p.id === dragId ? { ...p, x: plan.x, y: plan.y } : p));
  const other = placed.find((p) => p.id === plan.withId)!;
  return placed.map((p) => (p.id === dragId ? { ...p, x: other.x, y: other.y } : p.id === other.id ? { ...p, x: me.x, y: me.y } : p));
}

/** Row bands of two grid rows each, top to bottom, with the cards whose top lies in them. */
export function rowBands(placed: readonly Placed[]): number[] {
  return [...new Set(placed.map((p) => Math.floor(p.y / CARD_ROWS)))].sort((a, b) => a - b);
}

/** Swaps the cards of one row band with those of the next band in use above (-1) or below (+1). */
export function swapRows(placed: readonly Placed[], band: number, dir: -1 | 1): Placed[] {
  const bands = rowBands(placed);
  const i = bands.indexOf(band);
  const j = i + dir;
  if (i < 0 || j < 0 || j >= bands.length) return [...placed];
  const a = bands[i];
  const b = bands[j];
  return placed.map((p) => {
    const k = Math.floor(p.y / CARD_ROWS);
    if (k === a) return { ...p, y: p.y + (b - a) * CARD_ROWS };
    if (k === b) return { ...p, y: p.y - (b - a) * CARD_ROWS };
    return p;
  });
}

/**
 * Where a drop on a detail-view tile inserts: before the tile on its left half, before the next
 * line on its right half (undefined: at the end).
 */
export function tileInsertBefore(lineIds: readonly string[], tileId: string, rightHalf: boolean): string | undefined {
  if (!rightHalf) return tileId;
  const i = lineIds.indexOf(tileId);
  return i < 0 ? tileId : lineIds[i + 1];
}
