// The shipped Street Fighter 6 frame data, read by the frame-data store as the Street Fighter 6 pages read it.
import { beforeAll, describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import * as fd from "../../../lib/framedata/framedata";
import { emptyFilter, filterMoves } from "../../../lib/framedata/search";
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { folderFetch, memoryFetch, REPO } from "./folderFetch";

const SF6 = join(REPO, "public", "framedata", "sf6");
const file = (name: string) => JSON.parse(readFileSync(join(SF6, name), "utf8"));
const index = file("index.json") as { characters: Array<{ id: string; wavuName: string; moves: number }> };
const jaNames = file("ja-names.json") as Record<string, string>;

// The tag codes the Street Fighter 6 pages know.
const SF6_TAGS = new Set([
  "s6inv", "s6invAA", "s6invST", "s6invS", "s6invT", "s6invP", "s6invL", "s6air", "s6armor", "s6noCH", "s6min", "s6rapid", "s6cross",
  "s6stand", "s6whiff", "s6freeze", "s6alwaysPC", "s6clash", "s6recov", "s6pcPlus", "s6pcHkd", "s6pcCrumple", "s6holdChg", "s6hjc",
  "s6armorBreak", "s6bounce", "s6wall", "s6proj",
]);
const UNCOVERED = ["alex", "cviper", "elena", "ingrid", "sagat", "yasmine", "arjun"];

beforeAll(async () => {
  configureStore({ storage: new MemoryStorage() });
  configureFrameData({ fetch: folderFetch(SF6), base: "/framedata/sf6", game: "sf6" });
  await Promise.all([fd.loadRoster(), fd.loadNames(), fd.loadHidden()]);
});

describe("the shipped Street Fighter 6 frame data", () => {
  it("loads every character file of the roster through the store, each row a whole move record", async () => {
    const all = await fd.loadAllMoves();
    expect(all.map((c) => c.char.id)).toEqual(index.characters.map((c) => c.id));
    expect(all).toHaveLength(32);
    for (const { char, moves } of all) {
      expect(file(`${char.id}.json`).id, char.id).toBe(char.id);
      expect(moves.length, char.id).toBe(char.moves);
      expect(moves.length, char.id).toBe(file(`${char.id}.json`).moves.length);
      const ids = new Set<string>();
      let lastNum = 0;
      for (const m of moves) {
        const where = `${char.id} ${m.id}`;
        for (const k of ["id", "cmd", "name", "lvl", "dmg", "su", "blk", "hit", "ch", "rec", "notes", "video"] as const) {
          expect(typeof m[k], `${where} ${k}`).toBe("string");
        }
        expect(m.id.startsWith(`${char.wavuName}-`), where).toBe(true);
        expect(fd.characterOfMove(m.id), where).toBe(char.id);
        expect(ids.has(m.id), `${where} twice`).toBe(false);
        ids.add(m.id);
        expect(m.num, where).toBeGreaterThan(lastNum);
        lastNum = m.num ?? Infinity;
        expect(m.cmd, where).not.toBe("");
        expect(m.suF === null || m.suF === Number(m.su), where).toBe(true);
        expect(m.blkF === null || m.blkF === fd.blockFrameOf(m), where).toBe(true);
        for (const t of Object.keys(m.tags)) expect(SF6_TAGS.has(t), `${where} tag ${t}`).toBe(true);
        expect(m, where).not.toHaveProperty("cmdM");
        if (m.parent !== undefined) expect(moves.some((p) => p.id === m.parent), `${where} parent`).toBe(true);
        expect(fd.moveDisplayName(m.id, "ja"), where).toBe(jaNames[m.id]);
        expect(fd.moveDisplayName(m.id, "en"), where).toBeUndefined();
        expect(fd.hasJaName(m.id)).toBe(true);
      }
    }
    for (const id of UNCOVERED) expect(all.find((c) => c.char.id === id)?.moves, id).toEqual([]);
    expect(Object.keys(jaNames).length).toBe(all.reduce((n, c) => n + c.moves.length, 0));
  });

  it("finds Hadoken by its Japanese name in Japanese and by its English name in English and Korean", async () => {
    const ryu = await fd.loadMoves("ryu");
    const find = (q: string, lang: "ja" | "en" | "ko") => filterMoves(ryu, { ...emptyFilter(), q }, { lang, charId: "ryu" }).map((m) => m.id);
    const hadokens = ["Ryu-hadoken-light", "Ryu-hadoken-medium", "Ryu-hadoken-heavy", "Ryu-hadoken-od"];
    for (const [q, lang] of [["波動拳", "ja"], ["hadoken", "en"], ["Hadoken", "ko"]] as const) {
      const got = find(q, lang);
      for (const id of hadokens) expect(got, `${q} (${lang})`).toContain(id);
      expect(got.some((id) => id.includes("shoryuken")), `${q} (${lang})`).toBe(false);
    }
    expect(find("236LP", "ja")).toContain("Ryu-hadoken-light");
    // 236P (any punch) takes a light punch too.
    expect(find("236弱P", "ja")).toEqual(["Ryu-hadoken-light", "Ryu-denjin-charge-hadoken"]);
  });

  it("relates the strengths of one move and starts a new Ryu sheet with cards of moves", async () => {
    const ryu = await fd.loadMoves("ryu");
    expect(fd.relatedMoves("Ryu-hadoken-light")?.map((r) => r.id)).toEqual(
      expect.arrayContaining(["Ryu-hadoken-light", "Ryu-hadoken-medium", "Ryu-hadoken-heavy", "Ryu-hadoken-od"]),
    );
    const cards = fd.defaultMoveCards("sheet-ryu", ryu);
    expect(cards.map((c) => c.label)).toEqual(["下段", "ガードで有利", "無敵", "飛び道具"]);
    for (const c of cards) expect(c.lines?.length, c.label).toBeGreaterThan(0);
    const texts = (label: string) => cards.find((c) => c.label === label)?.lines?.map((l) => l.text) ?? [];
    expect(texts("飛び道具")).toContain("波動拳 (弱)");
    expect(texts("無敵")).toContain("昇龍拳 (OD)");
    expect(texts("下段")).toContain("しゃがみ中K");
  });

  it("prints the count table: moves per character, named in Japanese, with startup", async () => {
    const all = await fd.loadAllMoves();
    const lines = all.map(({ char, moves }) => {
      const named = moves.filter((m) => jaNames[m.id]).length;
      const startup = moves.filter((m) => m.suF !== null).length;
      return `| ${char.displayName} | ${moves.length} | ${named} | ${startup} |`;
    });
    const total = all.reduce((t, { moves }) => [t[0] + moves.length, t[1] + moves.filter((m) => jaNames[m.id]).length, t[2] + moves.filter((m) => m.suF !== null).length], [0, 0, 0]);
    console.log(["| character | moves | named in Japanese | with startup |", "|---|---|---|---|", ...lines, `| all | ${total.join(" | ")} |`].join("\n"));
    expect(total[0]).toBeGreaterThan(1700);
  });
});

describe("which moves count as named in Japanese", () => {
  // One named and one unnamed move; the stand-in "no Japanese names at all: every move counts" is for a
  // game without names, so with names present only the Street Fighter 6 rule (every move) lets both through.
  const files = {
    "index.json": { characters: [{ id: "ryu", displayName: "Ryu", wavuName: "Ryu", aliases: [] }] },
    "ryu.json": { id: "ryu", moves: [{ id: "Ryu-a", cmd: "5LP", name: "A" }, { id: "Ryu-b", cmd: "5MP", name: "B" }] },
    "ja-names.json": { "Ryu-a": "立ち弱P" },
  };
  it.each([
    ["sf6", [true, true]],
    ["tekken8", [true, false]],
  ] as const)("in the %s build", async (game, named) => {
    configureFrameData({ fetch: memoryFetch(files), base: `/framedata/${game === "sf6" ? "sf6" : "t8"}`, game });
    await Promise.all([fd.loadRoster(), fd.loadNames(), fd.loadHidden(), fd.loadMoves("ryu")]);
    expect([fd.hasJaName("Ryu-a"), fd.hasJaName("Ryu-b")]).toEqual(named);
  });
});
