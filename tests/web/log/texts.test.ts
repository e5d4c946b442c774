import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { countText, fill, lookupText } from "../../../lib/texts/texts";
import { TEXT_TABLE } from "../../../lib/texts/langTables";

function files(dir: string, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) files(full, out);
    else if (/\.tsx?$/.test(name)) out.push(full);
  }
  return out;
}

describe("texts of the log pages, the editor and the scan handler", () => {
  const keys = new Set<string>();
  for (const f of files("lib/log").concat(files("lib/scan"), files("app/log"))) {
    const src = readFileSync(f, "utf8");
    for (const m of src.matchAll(/\bt\(\s*"([a-zA-Z0-9]+\.[a-zA-Z0-9.]+)"/g)) keys.add(m[1]);
  }
  for (const p of ["week", "month", "all"]) keys.add(`logpage.${p}`);
  for (const r of ["win", "loss", "draw"]) keys.add(`log.${r}`);
  for (let l = 0; l <= 4; l++) keys.add(`logpage.gameLevel${l}`);

  it("finds the keys it checks", () => {
    expect(keys.size).toBeGreaterThan(60);
  });

  it("has Japanese, English and Korean for every key", () => {
    const missing = [...keys].flatMap((k) => (["ja", "en", "ko"] as const).filter((l) => typeof TEXT_TABLE[k]?.[l] !== "string").map((l) => `${k}.${l}`));
    expect(missing).toEqual([]);
  });
});

// Every count the log and community pages show, as (plural key, singular key).
const pairs = new Map<string, string>();
for (const f of ["lib/log", "app/log", "lib/community"].flatMap((d) => files(d))) {
  for (const m of readFileSync(f, "utf8").matchAll(/countText\([^"]*?"([\w.]+)",\s*"([\w.]+)"/g)) pairs.set(m[1], m[2]);
}
for (const p of ["nnpage", "mnpage", "kppage"]) pairs.set(`${p}.countUnit`, `${p}.countUnitOne`);

describe("count texts", () => {
  it("are found in the pages", () => {
    expect(pairs.size).toBeGreaterThan(10);
  });

  it("have a singular and a plural in every language, the English ones different", () => {
    const faults: string[] = [];
    for (const [many, one] of pairs) {
      for (const lang of ["ja", "en", "ko"] as const) {
        for (const k of [many, one]) if (!TEXT_TABLE[k]?.[lang]?.includes("{n}")) faults.push(`${k}.${lang}`);
      }
      if (fill(lookupText(many, "en"), { n: 1 }) === countText(1, many, one, "en")) faults.push(`${one}: same as ${many}`);
    }
    expect(faults).toEqual([]);
  });

  it.each([
    [1, "kppage.countUnit", "en", "1 key point"],
    [2, "kppage.countUnit", "en", "2 key points"],
    [0, "nnpage.countUnit", "en", "0 notes"],
    [1, "mnpage.countUnit", "en", "1 note"],
    [1, "kppage.countUnit", "ja", "1件"],
    [1, "nnpage.countUnit", "ko", "1건"],
    [1, "adopt.by", "en", "Adopted by 1 player"],
    [3, "adopt.by", "en", "Adopted by 3 players"],
    [1, "logpage.nMatches", "en", "1 match"],
  ] as const)("%i with %s in %s reads %j", (n, many, lang, want) => {
    expect(countText(n, many, pairs.get(many)!, lang)).toBe(want);
  });

  it("fills the other values next to the count", () => {
    expect(countText(1, "logpage.mostUsed", "logpage.mostUsedOne", "en", { names: "Jin", rate: 50 })).toBe("Jin · 1 match (50%)");
  });
});
