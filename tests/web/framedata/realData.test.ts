import { beforeAll, describe, expect, it } from "vitest";
import { join } from "node:path";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import { findMove, loadAllMoves, loadMoves, loadRoster, characterOfMove } from "../../../lib/framedata/framedata";
import { emptyFilter, filterMoves } from "../../../lib/framedata/search";
import { folderFetch, REPO } from "./folderFetch";

const T8 = join(REPO, "public", "framedata", "t8");

describe("the shipped TEKKEN 8 frame data", () => {
  beforeAll(() => configureFrameData({ fetch: folderFetch(T8), base: "/framedata/t8", game: "tekken8" }));

  it("lists 42 characters in roster order and loads every character file", async () => {
    const roster = await loadRoster();
    expect(roster.map((c) => c.id).slice(0, 3)).toEqual(["alisa", "anna", "armor-king"]);
    expect(roster).toHaveLength(42);
    const all = await loadAllMoves();
    for (const { char, moves } of all) expect(moves.length, char.id).toBeGreaterThan(50);
    const rows = all.reduce((n, c) => n + c.moves.filter((m) => !m.id.endsWith("-DF") || m.num !== null).length, 0);
    expect(rows).toBeGreaterThanOrEqual(6558);
  });

  it("reads Jin's 1,2 as a high-high string with the wiki's block and hit values", async () => {
    const jin = await loadMoves("jin");
    const m = findMove(jin, "Jin-1,2");
    expect(m).toMatchObject({ cmd: "1,2", lvl: "h,h", dmg: "5,12", su: "i10,i10", suF: 10, blk: "-3", blkF: -3, hit: "+6", name: "Left Right Combo" });
    expect(findMove(jin, "Jin-1,2,1")?.tags).toHaveProperty("trn");
    expect(findMove(jin, "Jin-1+2")?.tags).toHaveProperty("he");
  });

  it("finds the expected rows for df1 and ws4 across characters", async () => {
    const all = await loadAllMoves();
    const find = (charId: string, q: string) =>
      filterMoves(all.find((c) => c.char.id === charId)?.moves ?? [], { ...emptyFilter(), q }, { notation: "std", lang: "en" }).map((m) => m.cmd);
    for (const id of ["jin", "kazuya", "paul", "king"]) {
      const df1 = find(id, "df1");
      expect(df1.length, id).toBeGreaterThan(0);
      expect(df1).toContain("df+1");
      // A stance or Heat prefix may come first; the command itself starts with df and 1.
      expect(df1.every((c) => /^df[+:]1/.test(c.replace(/^(?:[A-Za-z]+\.)+/, ""))), `${id}: ${df1.join(" ")}`).toBe(true);
    }
    for (const id of ["jin", "hwoarang", "law"]) {
      const ws4 = find(id, "ws4");
      expect(ws4.length, id).toBeGreaterThan(0);
      expect(ws4).toContain("ws4");
      expect(ws4.every((c) => /^ws[1-4+]*4/i.test(c.replace(/^(?:[A-Za-z]+\.)+/, ""))), `${id}: ${ws4.join(" ")}`).toBe(true);
    }
  });

  it("attributes keys of prefix-sharing names to the longest name", async () => {
    await loadRoster();
    expect(characterOfMove("Devil Jin-1,2")).toBe("devil-jin");
    expect(characterOfMove("Jin-1,2")).toBe("jin");
    expect(characterOfMove("Leroy-1")).toBe("leroy");
    expect(characterOfMove("Jack-8-1,2")).toBe("jack-8");
  });

  it("prints the number of rows carrying each tag", async () => {
    const all = await loadAllMoves();
    const counts: Record<string, number> = {};
    for (const { moves } of all) for (const m of moves) for (const t of Object.keys(m.tags)) counts[t] = (counts[t] ?? 0) + 1;
    const lines = Object.entries(counts).sort((a, b) => b[1] - a[1]).map(([t, n]) => `${t} ${n}`);
    console.log("rows per tag:\n  " + lines.join("\n  "));
    expect(counts.bbr).toBeGreaterThan(1000);
  });
});
