import { beforeEach, describe, expect, it } from "vitest";
import { swapSides } from "../../../lib/sheetpage/pairActions";
import { patchSettings, readSettings } from "../../../lib/store/localStore";
import { freshStore } from "../store/helpers";
import { smallSheet } from "../sheets/fixture";

beforeEach(() => {
  freshStore();
});

describe("swapping the sides of a pair", () => {
  const your = smallSheet({ id: "sheet-y", characterId: "char-bryan" });
  const opp = smallSheet({ id: "sheet-o", characterId: "char-jin" });
  const cases: Array<["sheet" | "broadcast", "your" | "opponent", "1P" | "2P" | undefined, string, "1P" | "2P"]> = [
    ["sheet", "opponent", undefined, "/sheet?your=sheet-o&opp=sheet-y&tab=your", "2P"],
    ["broadcast", "opponent", "1P", "/broadcast?your=sheet-o&opp=sheet-y&tab=your", "2P"],
    ["broadcast", "your", "2P", "/broadcast?your=sheet-o&opp=sheet-y&tab=opponent", "1P"],
  ];
  it.each(cases)("on %s with %s in front from %s: the address, the side and the last characters", (page, role, side, href, nextSide) => {
    patchSettings({ pSide: side, lastChar: { your: "char-x", opponent: "char-y", other: "kept" } });
    expect(swapSides(page, your, opp, role)).toBe(href);
    const s = readSettings();
    expect(s.pSide).toBe(nextSide);
    expect(s.lastChar).toEqual({ your: "char-jin", opponent: "char-bryan", other: "kept" });
  });
});
