import { beforeEach, describe, expect, it } from "vitest";
import { addRef, pruneRefs, renderRefs, snapCaret } from "../../../lib/framedata/moveRefs";
import { characterPartOfKey } from "../../../lib/framedata/wavuId";
import { moveStep, nextStepFilter, setMoveStep, stepChipSides, stepFilterLabel, stepLevelLabel, stepLevelSub } from "../../../lib/framedata/sidestep";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import { loadMoveDetails } from "../../../lib/framedata/framedata";
import { configureStore, readTombstones } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { K } from "../../../lib/store/keys";
import { memoryFetch } from "./folderFetch";

describe("move keys", () => {
  it.each([
    ["Jack-8-hFC.2,1", "Jack-8"],
    ["Armor King-d+3+4,1", "Armor King"],
    ["Alisa-2+3~b,b", "Alisa"],
    ["Alisa-(Back to wall).b,b,UB", "Alisa"],
  ])("takes the character part of %s as %s", (key, char) => {
    expect(characterPartOfKey(key)).toBe(char);
  });
});

describe("move references", () => {
  const a = { id: "Jin-1", name: "Jab" };
  const b = { id: "Jin-2", name: "Jab" };
  const c = { id: "Jin-df+1", name: "ミドル" };

  it("keeps only refs whose name is in the text", () => {
    expect(pruneRefs("Jab then ミドル", [a, c, { id: "x", name: "" }])).toEqual([a, c]);
    expect(pruneRefs("nothing here", [a, c])).toEqual([]);
    expect(pruneRefs("Jab", null)).toEqual([]);
  });

  it("adds a ref once per id and name", () => {
    expect(addRef([a], { ...a })).toEqual([a]);
    expect(addRef([a], b)).toEqual([a, b]);
  });

  it("ties occurrences of a name to its refs in order, the rest to the last", () => {
    const segs = renderRefs("Jab, Jab, Jab and ミドル", [a, b, c]);
    expect(segs.filter((s) => s.kind === "ref").map((s) => (s.kind === "ref" ? s.ref.id : ""))).toEqual(["Jin-1", "Jin-2", "Jin-2", "Jin-df+1"]);
    expect(segs.map((s) => s.text).join("")).toBe("Jab, Jab, Jab and ミドル");
  });

  const kick = { id: "Jin-3", name: "Kick" };
  it.each([
    ["Jab, x", 0, 0], ["Jab, x", 1, 0], ["Jab, x", 2, 3], ["Jab, x", 3, 3], ["Jab, x", 5, 5],
    // Exactly in the middle of a name: the start, as in the shared editor.
    ["x Kick", 4, 2], ["x Kick", 5, 6],
  ])("moves a caret in %j at %i to %i", (text, caret, to) => {
    expect(snapCaret(text, [a, kick], caret)).toBe(to);
  });
});

describe("sidestep ratings", () => {
  beforeEach(async () => {
    configureStore({ storage: new MemoryStorage() });
    configureFrameData({ fetch: memoryFetch({ "move-detail.json": { "Jin-L": { ja: { t: ["左追尾"] } } } }), base: "/framedata/t8", game: "tekken8" });
    await loadMoveDetails();
  });

  it("stamps an entry, removes it with a tombstone when both sides are cleared, and lifts the tombstone again", () => {
    setMoveStep("Jin-1", { l: "easy", la: true, ra: true });
    expect(moveStep("Jin-1")).toMatchObject({ l: "easy", la: true });
    expect(moveStep("Jin-1")).not.toHaveProperty("ra");
    expect(typeof moveStep("Jin-1")?.u).toBe("string");
    setMoveStep("Jin-1", {});
    expect(moveStep("Jin-1")).toBeNull();
    expect(readTombstones(K.moveStepsDeleted).map((t) => t.id)).toEqual(["Jin-1"]);
    setMoveStep("Jin-1", { r: "hard" });
    expect(readTombstones(K.moveStepsDeleted)).toEqual([]);
  });

  it("draws a homing move grey on both sides whatever was recorded", () => {
    const s = stepChipSides({ id: "Jin-H", tags: { hom: "" } }, { l: "easy" }, "ja");
    expect([s.l?.tone, s.r?.tone]).toEqual(["grey", "grey"]);
  });

  it("draws a tracked side grey, a recorded side in its level and an unset side only as a placeholder", () => {
    const s = stepChipSides({ id: "Jin-L", tags: {} }, { l: "easy", r: "ok" }, "en");
    expect(s.l).toMatchObject({ letter: "L", tone: "grey", tip: "Strong homing vs left sidestep" });
    expect(s.r).toMatchObject({ letter: "R", tone: "ok", tip: "Stepping right: steppable" });
    expect(stepChipSides({ id: "Jin-x", tags: {} }, null, "ja")).toEqual({ l: null, r: null });
    expect(stepChipSides({ id: "Jin-x", tags: {} }, null, "ja", true).l).toMatchObject({ tone: "outline", tip: "左横移動での避けやすさを登録" });
    expect(stepChipSides({ id: "Jin-x", tags: {} }, { r: "hard" }, "ja").r?.tip).toBe("右横移動で避けづらい");
  });

  it("cycles the filter chip and names the levels", () => {
    expect([nextStepFilter(null), nextStepFilter("easy"), nextStepFilter("hard")]).toEqual(["easy", "hard", null]);
    expect([stepFilterLabel(null, "l", "ja"), stepFilterLabel("easy", "r", "en"), stepFilterLabel("hard", "l", "ko")]).toEqual(["左横移動", "Easy to step R", "왼쪽에 강함"]);
    expect([stepLevelLabel("ok", "ko"), stepLevelSub("ok", "ja"), stepLevelSub("hard", "en")]).toEqual(["피할 수 있음", "", "tracks well"]);
  });
});
