// The moves of a roving grid: arrows by cell and row, row ends, grid ends, disabled cells passed over.
import { describe, expect, it } from "vitest";
import { rovingMove, rovingStop } from "../../../lib/frame/rovingGrid";

// A month of 31 days after 2 blank cells is 33 cells in rows of 7; the last 10 days lie ahead.
const month = { count: 33, cols: 7, isDisabled: (i: number) => i < 2 || i > 22 };
// 42 tiles in rows of 5 (the last row holds 2).
const tiles = { count: 42, cols: 5 };

describe("rovingMove", () => {
  const cases: Array<[string, number, { key: string; ctrlKey?: boolean; shiftKey?: boolean }, typeof month | typeof tiles, number | null]> = [
    ["right by one", 3, { key: "ArrowRight" }, tiles, 4],
    ["right from a row's end goes on to the next row", 4, { key: "ArrowRight" }, tiles, 5],
    ["left from the first cell stays", 0, { key: "ArrowLeft" }, tiles, 0],
    ["down by a row", 2, { key: "ArrowDown" }, tiles, 7],
    ["down into the short last row lands on its last cell", 38, { key: "ArrowDown" }, tiles, 41],
    ["down from the last row stays", 41, { key: "ArrowDown" }, tiles, 41],
    ["up from the first row stays", 3, { key: "ArrowUp" }, tiles, 3],
    ["Home goes to the row's start", 13, { key: "Home" }, tiles, 10],
    ["End goes to the row's end", 11, { key: "End" }, tiles, 14],
    ["End in the short last row goes to the last cell", 40, { key: "End" }, tiles, 41],
    ["Ctrl+Home goes to the first cell", 33, { key: "Home", ctrlKey: true }, tiles, 0],
    ["Ctrl+End goes to the last cell", 3, { key: "End", ctrlKey: true }, tiles, 41],
    ["a key that is no move is left to the page", 3, { key: "Enter" }, tiles, null],
    ["Shift+arrow is left to the page", 3, { key: "ArrowRight", shiftKey: true }, tiles, null],
    ["Ctrl+arrow is left to the page", 3, { key: "ArrowRight", ctrlKey: true }, tiles, null],
    ["right onto a future day stays on the last open day", 22, { key: "ArrowRight" }, month, 22],
    ["down onto a future day stays", 20, { key: "ArrowDown" }, month, 20],
    ["left past the blank cells stays on the first day", 2, { key: "ArrowLeft" }, month, 2],
    ["Home passes over the blank cells of the first row", 5, { key: "Home" }, month, 2],
    ["End stops at the last open day of its row", 21, { key: "End" }, month, 22],
    ["Ctrl+End goes to the last open day", 3, { key: "End", ctrlKey: true }, month, 22],
    ["Ctrl+Home goes to the first day", 20, { key: "Home", ctrlKey: true }, month, 2],
    ["up into a blank cell stays", 8, { key: "ArrowUp" }, month, 8],
  ];
  it.each(cases)("%s", (_name, from, key, shape, want) => {
    expect(rovingMove(from, key, shape)).toBe(want);
  });

  it("answers null for an empty grid", () => {
    expect(rovingMove(0, { key: "ArrowRight" }, { count: 0, cols: 7 })).toBeNull();
  });
});

describe("rovingStop", () => {
  it.each([
    ["the wanted cell when it can take the focus", 10, month, 10],
    ["the first open cell when the wanted one lies ahead", 30, month, 2],
    ["the first open cell when the wanted one is out of range", 99, tiles, 0],
    ["none when no cell can take the focus", 0, { count: 3, isDisabled: () => true }, -1],
  ] as const)("%s", (_name, wanted, shape, want) => {
    expect(rovingStop(wanted, shape)).toBe(want);
  });
});

describe("rovingMove in a month that starts mid-week", () => {
  // 30 days whose first falls on the third column (two blank cells before it, not in the grid).
  const june = { count: 30, cols: 7, offset: 2 };
  it.each([
    ["Home goes to the first day of the first row", 3, { key: "Home" }, 0],
    ["End goes to the last day of the first row", 1, { key: "End" }, 4],
    ["Home in the second row goes to its Monday", 8, { key: "Home" }, 5],
    ["down keeps the weekday", 1, { key: "ArrowDown" }, 8],
    ["down into the short last row lands on the last day", 24, { key: "ArrowDown" }, 29],
  ] as const)("%s", (_name, from, key, want) => {
    expect(rovingMove(from, key, june)).toBe(want);
  });
});
