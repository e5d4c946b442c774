// Street Fighter 6 rules on a synthetic fixture (it has modern commands, conditions and tags the shipped data lacks).
import { beforeAll, describe, expect, it } from "vitest";
import { join } from "node:path";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import * as fd from "../../../lib/framedata/framedata";
import { emptyFilter, filterMoves, modernQueryTokens, classicQueryTokens } from "../../../lib/framedata/search";
import { classicText, modernCommand, modernText } from "../../../lib/framedata/sf6Commands";
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { folderFetch } from "./folderFetch";

const FIXTURE = join(import.meta.dirname, "fixtures", "synthetic-sf6");
let ryu: fd.MoveRecord[] = [];

beforeAll(async () => {
  configureStore({ storage: new MemoryStorage() });
  configureFrameData({ fetch: folderFetch(FIXTURE), base: "/framedata/sf6", game: "sf6" });
  await Promise.all([fd.loadRoster(), fd.loadNames(), fd.loadHidden()]);
  ryu = await fd.loadMoves("ryu");
  await fd.loadMoves("ken");
});

const find = (q: string) => filterMoves(ryu, { ...emptyFilter(), q }, { lang: "en" }).map((m) => m.cmd);

describe("Street Fighter 6 command search", () => {
  it.each([
    ["236P", ["236P", "236LP"], ["623P"]],
    ["236", ["236P", "236LP"], ["623P"]],
    ["LP", ["5LP"], ["236LP", "2/3LP"]],
    ["2LP", ["2/3LP"], ["5LP"]],
    ["弱P", ["5LP"], ["236P"]],
    ["236弱P", ["236LP", "236P"], ["623P"]],
    ["MP~HP", ["MP>HP"], []],
    ["j.HP", ["j.HP"], ["6HP"]],
    ["6HP", ["6HP"], ["[4]6HP"]],
    ["[4]6", ["[4]6HP"], ["6HP"]],
    ["2M", ["2MK"], ["5LP"]],
    ["623中", ["623P"], []],
  ])("%s finds %j and not %j", (q, hits, misses) => {
    const got = find(q);
    for (const h of hits) expect(got, `${q} → ${h}`).toContain(h);
    for (const m of misses) expect(got, `${q} ↛ ${m}`).not.toContain(m);
  });

  it("reads modern queries as modern commands and single buttons as no modern command", () => {
    expect(modernQueryTokens("6強")).toEqual(["6", "H"]);
    expect(modernQueryTokens("攻撃")).toBeNull();
    expect(modernQueryTokens("M~H")).toEqual(["M", ">", "H"]);
    expect(find("M~H")).toContain("MP>HP");
    expect(find("4 SP")).toEqual(["214K"]);
    expect(classicQueryTokens("Hadoken")).toBeNull();
  });

  it("falls back to text over names, conditions and tag labels", () => {
    expect(find("hadoken")).toEqual(["236P", "236LP"]);
    expect(find("on hit")).toEqual(["MP>HP"]);
    expect(find("armor")).toEqual(["6HP"]);
  });

  it.each([
    ["inv", ["623P"]],
    ["armor", ["6HP"]],
    ["proj", ["236P", "236LP"]],
    ["plus", ["5LP"]],
  ])("keeps only the moves of flag %s", (flag, cmds) => {
    expect(filterMoves(ryu, { ...emptyFilter(), flags: new Set([flag]) }).map((m) => m.cmd)).toEqual(cmds);
  });
});

describe("Street Fighter 6 store rules", () => {
  it("adds no low parry and treats every move as named", () => {
    expect(ryu.some((m) => m.cmd === "DF")).toBe(false);
    expect(fd.hasJaName("Ryu-5LP")).toBe(true);
  });

  it("finds modern commands by move, by character and only where all characters agree", () => {
    expect(modernCommand("236P", "ryu", "Ryu-236P")).toBe("SP");
    expect(modernCommand("236P", "ken")).toBe("SPX");
    expect(modernCommand("236P")).toBeUndefined();
    expect(modernCommand("4HK")).toBe("4H");
    expect(modernCommand("2/3LP", "ryu")).toBe("");
  });

  it("writes modern and classic commands in Japanese", () => {
    expect(modernText("6H(hold)", "ja")).toBe("6強ホールド");
    expect(modernText("ATK×2>THROW", "ja")).toBe("攻撃×2>投げ");
    expect(modernText("6H(hold)", "en")).toBe("6H (hold)");
    expect(classicText("236LP>HK")).toBe("236弱P>強K");
  });

  it("relates moves by their normalised name", () => {
    expect(fd.relatedMoves("Ryu-236P")?.map((r) => r.id)).toEqual(["Ryu-236P", "Ryu-L 236P"]);
    expect(fd.relatedMoves("Ryu-unknown")).toEqual([{ id: "Ryu-unknown" }]);
  });

  it("builds the low, advantage, invincible and projectile cards", () => {
    const cards = fd.defaultMoveCards("s", ryu);
    expect(cards.map((c) => [c.label, c.lines?.map((l) => l.cmd)])).toEqual([
      ["下段", ["2MK"]],
      ["ガードで有利", ["5LP"]],
      ["無敵", ["623P"]],
      ["飛び道具", ["236P", "236LP"]],
    ]);
  });
});
