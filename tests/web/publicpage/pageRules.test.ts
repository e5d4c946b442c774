import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { cleanDiscord, cleanXHandle, playMinutesText, signed } from "../../../lib/publicpage/page/PublicPlayerPage";
import { TEXT_TABLE } from "../../../lib/texts/langTables";

describe("the profile form", () => {
  it.each([
    ["@ann_x", "ann_x", true],
    ["  Ann_X9  ", "Ann_X9", true],
    ["", "", true],
    ["abc_DEF_0123456", "abc_DEF_0123456", true],
    ["abc_DEF_01234567", "abc_DEF_01234567", false],
    ["a-b", "a-b", false],
    ["@@ann", "@ann", false],
    ["日本語", "日本語", false],
  ])("X handle %j is stored as %j (valid: %s)", (typed, value, valid) => {
    expect(cleanXHandle(typed)).toEqual({ value, valid });
  });

  it.each([
    [" @Ann.Two ", "ann.two", true],
    ["user_name.1", "user_name.1", true],
    ["a".repeat(32), "a".repeat(32), true],
    ["a".repeat(33), "a".repeat(33), false],
    ["has space", "has space", false],
    ["name#1234", "name#1234", false],
  ])("Discord name %j is stored as %j (valid: %s)", (typed, value, valid) => {
    expect(cleanDiscord(typed)).toEqual({ value, valid });
  });
});

describe("figures", () => {
  it.each([
    [1200, "en", "+1,200"],
    [-1200, "en", "\u22121,200"],
    [0, "en", "±0"],
    [-5, "ja", "\u22125"],
  ] as const)("%d is signed as %j", (n, lang, want) => {
    expect(signed(n, lang)).toBe(want);
  });

  it.each([
    [0, "0m"],
    [59, "59m"],
    [60, "1h00m"],
    [125, "2h05m"],
  ])("%d play minutes read %j", (m, want) => {
    expect(playMinutesText(m)).toBe(want);
  });
});

describe("texts of the public page", () => {
  it("has all three languages for every key the page uses", () => {
    const dir = "lib/publicpage/page";
    const keys = new Set<string>();
    for (const f of readdirSync(dir).filter((n) => n.endsWith(".tsx"))) {
      for (const m of readFileSync(join(dir, f), "utf8").matchAll(/\bt\(\s*"([a-zA-Z0-9]+\.[a-zA-Z0-9.]+)"/g)) keys.add(m[1]);
    }
    expect(keys.size).toBeGreaterThan(40);
    const missing = [...keys].flatMap((k) => (["ja", "en", "ko"] as const).filter((l) => typeof TEXT_TABLE[k]?.[l] !== "string").map((l) => `${k}.${l}`));
    expect(missing).toEqual([]);
  });
});
