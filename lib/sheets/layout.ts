// Automatic card layout by chip: each chip group on its own rows, in catalogue order.

import { currentGameId, type GameId } from "../game/gameBuild";
import type { Card } from "../store/sheets";
import { CHIP_GROUP, catalogueIndex, chipOf } from "./catalogue";

export interface GridPos {
  x: number;
  y: number;
}

export const LAYOUT_COLUMNS = [2, 3, 4, 5] as const;
const CARD_ROWS = 2;

const groupOf = (c: Card, game: GameId) => {
  const chip = chipOf(c.label, c.tab, game);
  return chip ? CHIP_GROUP[chip] : CHIP_GROUP.misc;
};

const widthOf = (c: Card, cols: number) => Math.min(c.size === "large" ? 2 : 1, cols);

/** Grid positions of the cards at `cols` columns, by card id. */
export function layoutByChip(cards: readonly Card[], cols: number, game: GameId = currentGameId()): Map<string, GridPos> {
  const sorted = cards
    .map((c, i) => ({ c, i, g: groupOf(c, game), k: catalogueIndex(c.label, game) }))
    .sort((a, b) => a.g - b.g || a.k - b.k || (a.c.order ?? 0) - (b.c.order ?? 0) || a.i - b.i);
  const out = new Map<string, GridPos>();
  let top = 0;
  for (let g = 0; g <= CHIP_GROUP.kit; g++) {
    const group = sorted.filter((x) => x.g === g).map((x) => x.c);
    if (!group.length) continue;
    let cap = g <= CHIP_GROUP.range ? Math.min(cols, game === "sf6" ? 5 : 4) : cols;
    if (game === "sf6" && g <= CHIP_GROUP.range && group.length > cap && !group.some((c) => widthOf(c, cols) > 1)) {
      const rows = Math.ceil(group.length / cap);
      cap = Math.ceil(group.length / rows);
    }
    let x = 0;
    let y = top;
    for (const c of group) {
      const w = widthOf(c, cols);
      if (x > 0 && x + w > cap) {
        x = 0;
        y += CARD_ROWS;
      }
      out.set(c.id, { x, y });
      x += w;
    }
    top = y + CARD_ROWS;
  }
  return out;
}

/**
 * Lays the given cards out afresh at every column count: `posByCols` for 2..5, `pos` from the
 * 4-column result, and the cards' own order values handed out again in 4-column reading order.
 */
export function relayCards(cards: readonly Card[], game: GameId = currentGameId()): Card[] {
  const byCols = new Map(LAYOUT_COLUMNS.map((c) => [c, layoutByChip(cards, c, game)] as const));
  const four = byCols.get(4)!;
  const orders = cards.map((c) => c.order ?? 0).sort((a, b) => a - b);
  const reading = cards
    .map((c, i) => ({ c, i, p: four.get(c.id)! }))
    .sort((a, b) => a.p.y - b.p.y || a.p.x - b.p.x || a.i - b.i);
  const newOrder = new Map(reading.map((r, rank) => [r.c.id, orders[rank]]));
  return cards.map((c) => {
    const posByCols: Record<string, GridPos> = { ...(c.posByCols as Record<string, GridPos> | undefined) };
    for (const n of LAYOUT_COLUMNS) posByCols[String(n)] = byCols.get(n)!.get(c.id)!;
    return { ...c, posByCols, pos: four.get(c.id)!, order: newOrder.get(c.id)! };
  });
}
