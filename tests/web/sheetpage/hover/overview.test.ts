import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { OVERVIEWS, overviewKey, overviewOf, overviewSentences } from "../../../../lib/sheetpage/overview/overview";

const REPO = join(import.meta.dirname, "..", "..", "..", "..");
const roster = JSON.parse(readFileSync(join(REPO, "public", "framedata", "t8", "index.json"), "utf8")) as { characters: Array<{ id: string; displayName: string }> };

describe("character overviews", () => {
  it("has one text in each language for exactly the 42 roster characters, keyed by their English names", () => {
    const keys = roster.characters.map((c) => overviewKey(c.displayName));
    expect(keys).toHaveLength(42);
    expect(keys).toEqual(roster.characters.map((c) => c.id));
    expect(Object.keys(OVERVIEWS).sort()).toEqual([...keys].sort());
    for (const k of keys) for (const lang of ["ja", "en", "ko"] as const) expect(OVERVIEWS[k][lang]?.trim(), `${k} ${lang}`).toBeTruthy();
  });

  it("writes a strength, then a weakness introduced by ただし / However / 다만", () => {
    for (const [k, v] of Object.entries(OVERVIEWS)) {
      expect(overviewSentences(v.ja, "ja"), k).toHaveLength(2);
      expect(overviewSentences(v.ja, "ja")[1].startsWith("ただし"), k).toBe(true);
      expect(overviewSentences(v.ko, "ko"), k).toHaveLength(2);
      expect(overviewSentences(v.ko, "ko")[1].startsWith("다만"), k).toBe(true);
      expect(v.en.split(". However, "), k).toHaveLength(2);
    }
  });

  it.each([
    ["Devil Jin", "devil-jin"],
    ["  Armor   King ", "armor-king"],
    ["Jack-8", "jack-8"],
    ["Miary Zo", "miary-zo"],
  ])("keys %j as %s", (name, key) => {
    expect(overviewKey(name)).toBe(key);
  });

  it("splits Japanese at each 。, Korean after sentence marks before white space, English not at all", () => {
    expect(overviewSentences("強い。ただし遅い。", "ja")).toEqual(["強い。", "ただし遅い。"]);
    expect(overviewSentences("강하다! 다만 느리다. 3.5배?", "ko")).toEqual(["강하다!", "다만 느리다.", "3.5배?"]);
    expect(overviewSentences("Strong. However, slow.", "en")).toEqual(["Strong. However, slow."]);
  });

  it("shows nothing for a character without an entry", () => {
    expect(overviewOf("Ryu", "en")).toBeNull();
    expect(overviewOf(null, "ja")).toBeNull();
    expect(overviewOf("Alisa", "ko")).toBe(OVERVIEWS.alisa.ko);
  });
});
