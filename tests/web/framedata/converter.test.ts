import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { join } from "node:path";
// @ts-expect-error the converter is a plain Node script without type declarations
import { convertFolder, tagsOf, cleanName } from "../../../tools/framedata/convert.mjs";

const FIXTURE = join(import.meta.dirname, "fixtures", "movelists");
const read = (f: string) => JSON.parse(readFileSync(join(FIXTURE, f), "utf8"));

describe("the move-list converter", () => {
  const { files, tagCounts } = convertFolder(read, ["devil-jin", "jin"]);
  const jin = files["jin.json"].moves as Array<Record<string, unknown>>;
  const byId = (id: string) => jin.find((m) => m.id === id) as Record<string, unknown>;

  it("builds full commands, levels, damage and startups along the parent chain", () => {
    expect(byId("Jin-1,2")).toMatchObject({ cmd: "1,2", lvl: "h,h", dmg: "5,12", su: "i10,i10", suF: 10, blk: "-3", blkF: -3, hit: "+6", rec: "r21", parent: "Jin-1", num: 21 });
    expect(byId("Jin-1,2,1")).toMatchObject({ cmd: "1,2,1", lvl: "h,h,m", dmg: "5,12,20", su: "i10,i10,i20~22", blkF: -16 });
    expect(byId("Jin-1")).toMatchObject({ num: null, ch: "", notes: "", video: "" });
    expect(byId("Jin-1")).not.toHaveProperty("parent");
    expect(byId("Jin-df+2")).toMatchObject({ blk: "!", blkF: null, suF: 15, name: "Left Hook / Uppercut" });
  });

  it("orders rows by wiki position, unnumbered rows just before their first numbered stage", () => {
    expect(jin.map((m) => m.id)).toEqual(["Jin-1+2", "Jin-df+2", "Jin-1", "Jin-1,2", "Jin-1,2,1", "Jin-2"]);
  });

  it.each([
    [{ crush: "js20~49 fs50~52 xx3" }, { js: "20~49", fs: "50~52" }],
    [{ crush: "js?~ cs5" }, { js: "~", cs: "5" }],
    [{ notes: "* Tornado\n* Chip damage on block" }, { trn: "", chp: "" }],
    [{ notes: "* 6 chip damage on block\n* Homing", crush: "pc8~" }, { pc: "8~", chp: "6", hom: "" }],
    [{ notes: "* Balcony Break (airborne)\n* Heat Engager\n* Heat Smash\n* Rage Art\n* Elbow\n* Knee\n* Weapon\n* Spike\n* Floor Break" }, { bbr: "", he: "", hs: "", ra: "", elb: "", kne: "", wpn: "", spk: "", fbr: "" }],
    [{ notes: "Homing (not an item)" }, {}],
  ])("reads the tags of %j", (row, tags) => {
    expect(tagsOf(row)).toEqual(tags);
  });

  it("writes the roster with wiki names, lower-case aliases and Japanese names", () => {
    expect(files["index.json"].characters).toEqual([
      { id: "devil-jin", displayName: "Devil Jin", wavuName: "Devil Jin", aliases: ["dvj", "dj"], moves: 1, nameJa: "デビルジン" },
      { id: "jin", displayName: "Jin", wavuName: "Jin", aliases: ["jim"], moves: 6, nameJa: "ジン" },
    ]);
    expect(files["index.json"].source).toMatch(/Wavu Wiki/);
  });

  it("lists Heat consumers, the stage graph and empty layers for sources we lack", () => {
    expect(files["heat-consume.json"]).toEqual(["Jin-df+2"]);
    expect(files["resolved-names.json"]["Jin-1,2"]).toEqual({ ja: "", layer: "none", en: "Left Right Combo", enLayer: "wavu", parent: "Jin-1", rel: "ext" });
    expect(files["move-ja-official.json"]).toEqual({});
    expect(files["id-remap.json"]).toEqual([]);
    expect(files["transitions.json"]).toMatchObject({ moves: {}, ja: {}, en: {}, parent: {} });
    expect(tagCounts).toMatchObject({ trn: 1, chp: 2, hom: 1, pc: 1 });
  });

  it("cleans bullet names into one line", () => {
    expect(cleanName("* State of Zanshin\n* Mental Alertness")).toBe("State of Zanshin / Mental Alertness");
    expect(cleanName("Jab")).toBe("Jab");
    expect(cleanName(undefined)).toBe("");
  });
});
