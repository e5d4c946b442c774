import { describe, expect, it } from "vitest";
import { cardsOfTab, pairRequestOf, sheetHref } from "../../../lib/sheetpage/sheetQuery";
import type { Sheet } from "../../../lib/store/sheets";

describe("sheet page address", () => {
  it.each([
    ["?id=s1&tab=your", { id: "s1", your: null, opp: null, tab: "your" }],
    ["?your=a&opp=b", { id: null, your: "a", opp: "b", tab: null }],
    ["?id=&your=%20&opp=b", { id: null, your: null, opp: "b", tab: null }],
    ["", { id: null, your: null, opp: null, tab: null }],
  ])("reads %s with empty values as absent", (search, want) => {
    expect(pairRequestOf(search)).toEqual(want);
  });

  it("writes a pair address that reads back to the same pair and role", () => {
    const back = pairRequestOf(sheetHref("a&b", "c", "opponent").split("?")[1]);
    expect(back).toEqual({ id: null, your: "a&b", opp: "c", tab: "opponent" });
  });
});

describe("cards of a tab", () => {
  const sheet: Sheet = {
    id: "s",
    cards: [
      { id: "c2", label: "x", tab: "plan", order: 2 },
      { id: "m1", label: "y", tab: "moves", order: 0 },
      { id: "c1", label: "z", tab: "plan", order: 1 },
      { id: "aux", label: "w", tab: "plan", order: 0, isAux: true },
    ],
  };
  it("keeps one tab's cards in stored order and leaves out helper cards", () => {
    expect(cardsOfTab(sheet, "plan").map((c) => c.id)).toEqual(["c1", "c2"]);
    expect(cardsOfTab(sheet, "moves").map((c) => c.id)).toEqual(["m1"]);
    expect(cardsOfTab(null, "plan")).toEqual([]);
  });
});
