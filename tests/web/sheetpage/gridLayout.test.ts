import { describe, expect, it } from "vitest";
import {
  applyDrop,
  colsPreference,
  columnCount,
  linesSetting,
  placeCards,
  planDrop,
  readingOrder,
  rowHeight,
  swapRows,
  tileInsertBefore,
  type Placed,
} from "../../../lib/sheetpage/grid/gridLayout";
import type { Card } from "../../../lib/store/sheets";

const card = (id: string, extra: Partial<Card> = {}): Card => ({ id, label: id, tab: "plan", ...extra });

describe("column count", () => {
  it.each([
    // width, preference, columns
    [null, null, 4],
    [null, 5, 5],
    [1200, null, 4],
    [1079, null, 4],
    [1078, null, 3],
    [533, null, 2],
    // below the wide rule's two columns the 155 px rule takes over, and may give more
    [532, null, 3],
    [400, null, 2],
    [323, null, 2],
    [322, null, 1],
    [900, 5, 4],
    [1200, 5, 5],
    [1002, 5, 5],
    [1001, 5, 4],
    [400, 3, 2],
    [150, 4, 1],
  ] as const)("width %s with preference %s gives %i", (w, p, want) => {
    expect(columnCount(w, p)).toBe(want);
  });

  it("uses the narrow rule only when the wide rule gives a single column", () => {
    // 272 px: wide rule floor(285/273) = 1 -> narrow floor(285/168) = 1
    expect(columnCount(272, null)).toBe(1);
    // 323 px: narrow floor(336/168) = 2
    expect(columnCount(323, null)).toBe(2);
    // automatic never exceeds 4 however wide
    expect(columnCount(4000, null)).toBe(4);
  });
});

describe("card settings", () => {
  it.each([
    [{ plan: 5, moves: 4 }, "plan", 5],
    [{ plan: 5, moves: 4 }, "moves", 4],
    [{ plan: 7 }, "plan", 4],
    [{ moves: "6" }, "moves", 6],
    [undefined, "moves", 6],
    [null, "plan", 4],
  ] as const)("cardLines %j reads %s as %i", (stored, tab, want) => {
    expect(linesSetting(stored, tab)).toBe(want);
  });

  it.each([
    [3, 3],
    [5, 5],
    [2, null],
    ["4", null],
    [undefined, null],
  ] as const)("cardCols %j reads as %s", (stored, want) => {
    expect(colsPreference(stored)).toBe(want);
  });

  it.each([
    [4, 137.5],
    [5, 165.5],
    [6, 193.5],
  ] as const)("a row of a %i-line card is %f px", (lines, px) => {
    expect(rowHeight(lines)).toBe(px);
  });
});

describe("placement", () => {
  it("keeps stored positions that fit and fills the rest from the top left", () => {
    const cards = [
      card("a", { posByCols: { "3": { x: 2, y: 0 } } }),
      card("b"),
      card("c", { posByCols: { "3": { x: 0, y: 2 } } }),
      card("d"),
    ];
    expect(placeCards(cards, 3)).toEqual([
      { id: "a", x: 2, y: 0, w: 1 },
      { id: "b", x: 0, y: 0, w: 1 },
      { id: "c", x: 0, y: 2, w: 1 },
      { id: "d", x: 1, y: 0, w: 1 },
    ]);
  });

  it("reads pos as the 4-column position and ignores it at other counts", () => {
    const cards = [card("a", { pos: { x: 3, y: 0 } }), card("b")];
    expect(placeCards(cards, 4).map((p) => [p.id, p.x, p.y])).toEqual([["a", 3, 0], ["b", 0, 0]]);
    expect(placeCards(cards, 3).map((p) => [p.id, p.x, p.y])).toEqual([["a", 0, 0], ["b", 1, 0]]);
  });

  it.each([
    ["a large card at x = 3 in 4 columns", card("L", { size: "large", pos: { x: 3, y: 0 } })],
    ["a negative position", card("L", { posByCols: { "4": { x: -1, y: 0 } } })],
    ["a fractional position", card("L", { posByCols: { "4": { x: 1.5, y: 0 } } })],
  ])("places %s at the first free slot", (_name, odd) => {
    const cards = [card("a", { pos: { x: 0, y: 0 } }), odd];
    const placed = placeCards(cards, 4);
    expect(placed[1]).toMatchObject({ id: "L", x: 1, y: 0 });
  });

  it("gives an earlier card its stored cell when two cards claim it", () => {
    const cards = [card("a", { posByCols: { "2": { x: 0, y: 0 } } }), card("b", { posByCols: { "2": { x: 0, y: 0 } } })];
    expect(placeCards(cards, 2).map((p) => [p.id, p.x, p.y])).toEqual([["a", 0, 0], ["b", 1, 0]]);
  });

  it("caps a large card at the column count and flows everything in order on one column", () => {
    const cards = [card("a", { size: "large", pos: { x: 2, y: 4 } }), card("b", { pos: { x: 0, y: 0 } })];
    expect(placeCards(cards, 1)).toEqual([
      { id: "a", x: 0, y: 0, w: 1 },
      { id: "b", x: 0, y: 2, w: 1 },
    ]);
  });

  it("skips a row a large card cannot fit in", () => {
    const cards = [card("a"), card("b"), card("L", { size: "large" })];
    expect(placeCards(cards, 3).at(-1)).toEqual({ id: "L", x: 0, y: 2, w: 2 });
  });

  it("reads cards by row, then column", () => {
    const placed: Placed[] = [
      { id: "c", x: 0, y: 2, w: 1 },
      { id: "b", x: 1, y: 0, w: 1 },
      { id: "a", x: 0, y: 0, w: 1 },
    ];
    expect(readingOrder(placed)).toEqual(["a", "b", "c"]);
  });
});

describe("dragging a card", () => {
  const grid: Placed[] = [
    { id: "a", x: 0, y: 0, w: 1 },
    { id: "b", x: 1, y: 0, w: 1 },
    { id: "L", x: 0, y: 2, w: 2 },
  ];

  it("swaps two cards of the same size", () => {
    const plan = planDrop(grid, "a", 1.1, 0.2, 3);
    expect(plan).toEqual({ kind: "swap", withId: "b" });
    expect(applyDrop(grid, "a", plan).slice(0, 2)).toEqual([
      { id: "a", x: 1, y: 0, w: 1 },
      { id: "b", x: 0, y: 0, w: 1 },
    ]);
  });

  it("refuses to overlap a card of another size", () => {
    expect(planDrop(grid, "a", 0.9, 2.1, 3)).toBeNull();
  });

  it("moves onto free cells", () => {
    expect(planDrop(grid, "a", 2.2, -0.3, 3)).toEqual({ kind: "move", x: 2, y: 0 });
  });

  it("never lets a card float below the lowest other card", () => {
    expect(planDrop(grid, "b", 2, 9, 3)).toEqual({ kind: "move", x: 2, y: 4 });
  });

  it("does nothing on a single column or when released where it was", () => {
    expect(planDrop(grid, "a", 1, 0, 1)).toBeNull();
    expect(planDrop(grid, "a", 0.2, 0.1, 3)).toBeNull();
  });
});

describe("row buttons", () => {
  const grid: Placed[] = [
    { id: "a", x: 0, y: 0, w: 1 },
    { id: "b", x: 1, y: 0, w: 1 },
    { id: "c", x: 0, y: 2, w: 1 },
    { id: "d", x: 0, y: 6, w: 1 },
  ];

  it("swaps a row with the next row in use below or above", () => {
    expect(swapRows(grid, 0, 1).map((p) => [p.id, p.y])).toEqual([["a", 2], ["b", 2], ["c", 0], ["d", 6]]);
    expect(swapRows(grid, 3, -1).map((p) => [p.id, p.y])).toEqual([["a", 0], ["b", 0], ["c", 6], ["d", 2]]);
  });

  it("leaves the first row's up and the last row's down as they are", () => {
    expect(swapRows(grid, 0, -1)).toEqual(grid);
    expect(swapRows(grid, 3, 1)).toEqual(grid);
  });
});

describe("drops on detail-view tiles", () => {
  const ids = ["a", "b", "c"];
  it.each([
    // tile, right half, inserted before
    ["b", false, "b"],
    ["b", true, "c"],
    ["a", true, "b"],
    // the right half of the last tile appends
    ["c", true, undefined],
    ["c", false, "c"],
  ] as const)("a drop on tile %s (right half: %s) goes before %s", (tile, right, before) => {
    expect(tileInsertBefore(ids, tile, right)).toBe(before);
  });
});
