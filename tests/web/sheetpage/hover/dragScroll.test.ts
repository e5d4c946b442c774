import { describe, expect, it, vi } from "vitest";
import { endRowDrag, readMoveDrag, readRowDrag, startMoveDrag, startRowDrag } from "../../../../lib/framedata/dragPayload";
import { edgeSpeed, scrollStep } from "../../../../lib/sheetpage/hover/edgeScroll";

function transfer(initial: Record<string, string> = {}) {
  const store: Record<string, string> = { ...initial };
  return {
    store,
    effectAllowed: "",
    setData: (t: string, v: string) => void (store[t] = v),
    getData: (t: string) => store[t] ?? "",
    get types() {
      return Object.keys(store);
    },
  };
}

describe("move and line drag payloads", () => {
  it("puts the same move JSON under its own type and as plain text, as a copy", () => {
    const dt = transfer();
    startMoveDrag(dt, { id: "Jin-1,2", cmd: "1,2", text: "Left Right Combo" });
    const expected = { k: "trvl-move", id: "Jin-1,2", cmd: "1,2", text: "Left Right Combo" };
    expect(JSON.parse(dt.store["trvl/move"])).toEqual(expected);
    expect(JSON.parse(dt.store["text/plain"])).toEqual(expected);
    expect(dt.effectAllowed).toBe("copy");
  });

  it.each([
    ["its own type", { "trvl/move": JSON.stringify({ id: "Jin-1", cmd: "1", text: "Jab" }) }, "Jin-1"],
    ["plain text marked as a move", { "text/plain": JSON.stringify({ k: "trvl-move", id: "Jin-2", cmd: "2", text: "" }) }, "Jin-2"],
    ["a line that refers to a move", { "trvl/row": JSON.stringify({ k: "trvl-row", cardId: "c", lineId: "l", moveRef: "Jin-3", cmd: "3" }) }, "Jin-3"],
    ["plain JSON without the mark", { "text/plain": JSON.stringify({ id: "Jin-4" }) }, null],
    ["plain words", { "text/plain": "Jin-1" }, null],
    ["a line without a move", { "trvl/row": JSON.stringify({ k: "trvl-row", cardId: "c", lineId: "l", text: "note" }) }, null],
  ])("reads a move from %s", (_n, data, id) => {
    expect(readMoveDrag(transfer(data))?.id ?? null).toBe(id);
  });

  it("remembers a dragged line for targets that cannot read the data until the drag has ended", async () => {
    vi.useFakeTimers();
    try {
      const dt = transfer();
      startRowDrag(dt, { cardId: "card-1", lineId: "line-1", moveRef: "Jin-1", cmd: "1", text: "Jab" });
      expect(dt.effectAllowed).toBe("copyMove");
      expect(readRowDrag(transfer())).toMatchObject({ cardId: "card-1", lineId: "line-1" });
      endRowDrag();
      expect(readRowDrag(transfer())).not.toBeNull();
      await vi.runAllTimersAsync();
      expect(readRowDrag(transfer())).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("edge auto-scroll", () => {
  it.each([
    // [pointer y, header bottom, window bottom, speed]
    [400, 0, 800, 0],
    [96, 0, 800, 0],
    [95, 0, 800, -(180 + 2620 / 96)],
    [0, 0, 800, -2800],
    [-40, 0, 800, -2800],
    [160, 64, 800, 0],
    [112, 64, 800, -(180 + 2620 / 2)],
    [752, 0, 800, 180 + 2620 / 2],
    [800, 0, 800, 2800],
  ])("a pointer at %i under a header ending at %i moves %f px/s", (y, top, bottom, speed) => {
    expect(edgeSpeed(y, top, bottom)).toBeCloseTo(speed, 6);
  });

  const open = { scrollY: 1000, areaTop: -2000, areaBottom: 3000, viewTop: 0, viewBottom: 800 };

  it("caps the frame time at 50 ms and carries fractions of a pixel", () => {
    expect(scrollStep(2800, 200, 0, open)).toEqual({ px: 140, carry: 0 });
    const a = scrollStep(180, 16, 0, open);
    expect(a.px).toBe(2);
    expect(a.carry).toBeCloseTo(0.88, 6);
    const b = scrollStep(180, 16, a.carry, open);
    expect(b.px).toBe(3);
    expect(scrollStep(-180, 16, 0, open).px).toBe(-2);
  });

  it("never scrolls the drop area more than 12 px past its edges", () => {
    expect(scrollStep(2800, 50, 0, { ...open, areaBottom: 850 })).toEqual({ px: 62, carry: 0 });
    expect(scrollStep(2800, 50, 0, { ...open, areaBottom: 780 })).toEqual({ px: 0, carry: 0 });
    expect(scrollStep(-2800, 50, 0, { ...open, areaTop: -30 })).toEqual({ px: -42, carry: 0 });
    expect(scrollStep(-2800, 50, 0, { ...open, scrollY: 5, areaTop: -3000 })).toEqual({ px: -5, carry: 0 });
  });
});
