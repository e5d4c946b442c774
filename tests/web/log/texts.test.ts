import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { TEXT_TABLE } from "../../../lib/texts/texts";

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
