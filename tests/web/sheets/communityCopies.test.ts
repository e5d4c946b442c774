// A community key point taken into a sheet that still holds an older adopted copy of it.
import { describe, expect, it } from "vitest";
import { adoptCommunitySummary } from "../../../lib/sheets/communityCopies";
import { card, smallSheet } from "./fixture";

const row = { id: "cs-1", text: "Jab で返す", refs: [{ id: "Jin-1", name: "Jab" }], author: "A" };
const older = () => smallSheet({ cards: [card("P", 0, [], { label: "確反", summary: "own text", adoptedSummaries: [{ id: "cs-1", text: "older Jab copy", refs: [{ id: "Jin-1", name: "Jab" }, { id: "Jin-4", name: "Kick" }], author: "A" }, { id: "cs-2", text: "another" }] })] });

describe("an older adopted copy when the same key point is adopted again", () => {
  it("becomes the card's first key point, keeping its own text, and the flag goes on it", () => {
    const out = adoptCommunitySummary(older(), "確反", row, "pinned", "sum-new");
    expect(out.result).toBe("flag");
    const c = out.sheet!.cards![0];
    expect(c.summaryItems!.map((i) => [i.id, i.text, i.srcId, i.pinned, i.order])).toEqual([
      ["sum-new", "older Jab copy", "cs-1", true, 0],
      ["sum-legacy-P", "own text", undefined, undefined, 1],
    ]);
    expect(c.summaryItems![0].refs).toEqual([{ id: "Jin-1", name: "Jab" }]);
    expect(c.adoptedSummaries).toEqual([{ id: "cs-2", text: "another" }]);
    expect(c.summary).toBeUndefined();
    expect(out.sheet!.qcOrder).toEqual(["sum-new"]);
  });

  it("without a flag is converted and answered as already adopted", () => {
    const out = adoptCommunitySummary(older(), "確反", row, null, "sum-new");
    expect(out.result).toBe("on");
    expect(out.sheet!.cards![0].summaryItems!.filter((i) => i.srcId === "cs-1")).toHaveLength(1);
  });
});
