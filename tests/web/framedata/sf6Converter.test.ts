// The Street Fighter 6 converter on rows copied unchanged from the move-data set, each against the
// record written out by hand from the row.
import { describe, expect, it } from "vitest";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
// @ts-expect-error the converter is a plain Node script without type declarations
import { classicCommand, convertFolder, englishName, fileText, sf6Tags } from "../../../tools/framedata/sf6.mjs";
// @ts-expect-error as above
import { parseToml } from "../../../tools/framedata/toml.mjs";

const FIXTURE = join(import.meta.dirname, "fixtures", "sf6-movedata");
const { files } = convertFolder(
  (f: string) => readFileSync(join(FIXTURE, f), "utf8"),
  (f: string) => existsSync(join(FIXTURE, f)),
);
type Row = Record<string, unknown>;
const row = (file: string, id: string) => (files[file].moves as Row[]).find((m) => m.id === id);

const base = { ch: "", video: "" };

describe("the Street Fighter 6 move-data converter on real rows", () => {
  it.each<[string, string, string, Row]>([
    ["a normal", "ryu.json", "Ryu-stand-light-punch", {
      ...base, num: 1, cmd: "5LP", name: "Standing Light Punch", lvl: "h", dmg: "300", su: "4", suF: 4, blk: "-1", blkF: -1, hit: "+4",
      rec: "r7", tags: { s6rapid: "" }, notes: "* Can be rapid canceled",
    }],
    ["a target combo (three hits, a knockdown)", "ryu.json", "Ryu-fuwa-triple-strike-3", {
      ...base, num: 2, cmd: "5MP>5LK>5HK", name: "Fuwa Triple Strike (3)", lvl: "h,h,h", dmg: "900", su: "17", suF: 17, blk: "-8", blkF: -8,
      hit: "D", rec: "r20", tags: {},
      notes: "* A multi-hit attack that doesn't leave you wide open even if stopped partway through\n* Can only be canceled into Denjin Charge on hit.",
    }],
    ["a special, light version", "ryu.json", "Ryu-hadoken-light", {
      ...base, num: 3, cmd: "236LP", name: "L Hadoken", lvl: "h", dmg: "600", su: "16", suF: 16, blk: "-5", blkF: -5, hit: "+1", rec: "",
      tags: { s6proj: "" }, notes: "* Fire a ki blast directly forward. Useful for attacking opponents at range",
    }],
    ["the same special's OD version", "ryu.json", "Ryu-hadoken-od", {
      ...base, num: 4, cmd: "236PP", name: "OD Hadoken", lvl: "h,h", dmg: "800", su: "12", suF: 12, blk: "-1", blkF: -1, hit: "D", rec: "",
      tags: { s6proj: "" },
    }],
    ["a super", "ryu.json", "Ryu-shinku-hadoken", {
      ...base, num: 5, cmd: "236236P", name: "Shinku Hadoken", lvl: "h,h,h,h,h", dmg: "2000", su: "7", suF: 7, blk: "-24", blkF: -24, hit: "D",
      tags: { s6invST: "1~8", s6noCH: "", s6min: "30%", s6proj: "" },
    }],
    ["a throw", "ryu.json", "Ryu-shoulder-throw", {
      ...base, num: 6, cmd: "LP+LK", name: "Shoulder Throw", lvl: "t", dmg: "1200", su: "5", suF: 5, blk: "", blkF: null, hit: "D", rec: "r23",
      tags: { s6pcHkd: "" }, cond: { ja: "近距離で", en: "When near opponent" },
    }],
    ["a held button", "akuma.json", "Akuma-gou-hadoken-light-charge-level-2", {
      ...base, num: 1, cmd: "236LP", hold: true, name: "L Gou Hadoken (Charge Level 2)", lvl: "h,h", dmg: "1000", su: "31", suF: 31,
      blk: "+2", blkF: 2, hit: "D", tags: { s6proj: "" },
    }],
    ["a charge input", "guile.json", "Guile-sonic-boom-light", {
      ...base, num: 1, cmd: "[4]6LP", name: "L Sonic Boom", lvl: "h", dmg: "550", su: "10", suF: 10, blk: "-3", blkF: -3, hit: "+3",
      tags: { s6proj: "" },
    }],
    ["a 360 input", "zangief.json", "Zangief-screw-piledriver-light", {
      ...base, num: 1, cmd: "360LP", name: "L Screw Piledriver", lvl: "t", dmg: "2500", su: "5", suF: 5, blk: "", blkF: null, hit: "D",
      rec: "r54", tags: {}, cond: { ja: "近距離で", en: "When near opponent" },
    }],
    ["a follow-up, written after its parent's command", "chunli.json", "Chun-Li-tenku-kick", {
      ...base, num: 2, cmd: "214P>HK", parent: "Chun-Li-serenity-stream", name: "Tenku Kick", lvl: "", dmg: "700", su: "8", suF: 8,
      blk: "-9", blkF: -9, hit: "D", rec: "r24", tags: {}, cond: { ja: "行雲流水中に", en: "During serenity stream" },
    }],
    ["a follow-up of a choice of jumps, each choice written out whole", "kimberly.json", "Kimberly-step-up", {
      ...base, num: 2, cmd: "6HK>7/6HK>8/6HK>9", parent: "Kimberly-hisen-kick", name: "Step Up",
    }],
  ])("converts %s", (_what, file, id, expected) => {
    expect(row(file, id)).toMatchObject(expected);
  });

  it("writes no modern command and no hold or situation the set does not give", () => {
    const all = Object.values(files).flatMap((f) => ((f as { moves?: Row[] }).moves ?? []));
    expect(all).toHaveLength(13);
    expect(all.some((m) => "cmdM" in m)).toBe(false);
    expect(row("ryu.json", "Ryu-stand-light-punch")).not.toHaveProperty("hold");
    expect(row("ryu.json", "Ryu-hadoken-light")).not.toHaveProperty("cond");
    expect(row("chunli.json", "Chun-Li-serenity-stream")).toMatchObject({ cmd: "214P", lvl: "", su: "", suF: null, blkF: null });
    expect(row("chunli.json", "Chun-Li-serenity-stream")).not.toHaveProperty("parent");
  });

  it("names every move in Japanese as the set writes it", () => {
    expect(files["ja-names.json"]).toEqual({
      "Ryu-stand-light-punch": "立ち弱P",
      "Ryu-fuwa-triple-strike-3": "不破三連撃（3段目）",
      "Ryu-hadoken-light": "波動拳 (弱)",
      "Ryu-hadoken-od": "波動拳 (OD)",
      "Ryu-shinku-hadoken": "真空波動拳",
      "Ryu-shoulder-throw": "背負い投げ",
      "Akuma-gou-hadoken-light-charge-level-2": "豪波動拳 (溜め Lv2）",
      "Guile-sonic-boom-light": "ソニックブーム (弱)",
      "Zangief-screw-piledriver-light": "スクリューパイルドライバー (弱)",
      "Chun-Li-serenity-stream": "行雲流水",
      "Chun-Li-tenku-kick": "天空脚",
      "Kimberly-hisen-kick": "飛箭蹴",
      "Kimberly-step-up": "矢来越え",
    });
  });

  it("keeps the whole roster, with empty files for characters the set does not cover", () => {
    const roster = files["index.json"].characters as Array<{ id: string; moves: number; wavuName: string; nameJa: string }>;
    expect(roster).toHaveLength(32);
    expect(roster.slice(0, 2).map((c) => c.id)).toEqual(["luke", "jamie"]);
    expect(roster.find((c) => c.id === "ryu")).toEqual({ id: "ryu", displayName: "Ryu", wavuName: "Ryu", aliases: [], moves: 6, nameJa: "リュウ" });
    expect(roster.find((c) => c.id === "chunli")).toMatchObject({ wavuName: "Chun-Li", moves: 2 });
    for (const id of ["alex", "cviper", "elena", "ingrid", "sagat", "yasmine", "arjun", "luke"]) {
      expect(files[`${id}.json`], id).toEqual({ id, moves: [] });
      expect(fileText(`${id}.json`, files[`${id}.json`])).toBe(`{"id":"${id}","moves":[]}\n`);
    }
    expect(files["index.json"].source).toMatch(/4rays\/sf6-move-data/);
  });
});

describe("Street Fighter 6 inputs in the classic notation", () => {
  it.each([
    ["5lp", "5LP", false],
    ["236*p", "236P", false],
    ["236(pp)", "236PP", false],
    ["(lplk)", "LP+LK", false],
    ["4lp+lk", "4LP+LK", false],
    ["214(lpmp)", "214LP+MP", false],
    ["(6+mp+mk)>6", "6MP+MK>6", false],
    ["j>mp", "j.MP", false],
    ["j>[4]>6lp", "j.[4]6LP", false],
    ["[2]>8(kk)", "[2]8KK", false],
    ["{360}+lp", "360LP", false],
    ["{720}+*p", "720P", false],
    ["j>{360}+kk", "j.360KK", false],
    ["236[mp]", "236MP", true],
    ["236+[hk]", "236HK", true],
    ["214214[*k]", "214214K", true],
    ["6[6]", "6[6]", false],
    ["{8|9}>236pp", "8/9>236PP", false],
    ["{7|8|9}", "7/8/9", false],
    ["214+{lp|mp}", "214LP/214MP", false],
    ["{66|(5mp+5mk)}", "66/5MP+5MK", false],
    ["4+{(ppp)|(kkk)}", "4PPP/4KKK", false],
    ["mp>mp>hp", "MP>MP>HP", false],
    ["7|8|9", "7/8/9", false],
  ])("%s → %s", (input, cmd, hold) => {
    expect(classicCommand(input)).toMatchObject({ cmd, hold });
  });

  it.each([
    ["Hadoken (Light)", "L Hadoken"],
    ["[Denjin Charge] Hadoken (OD)", "[Denjin Charge] OD Hadoken"],
    ["Gou Hadoken (Heavy) (Charge Level 3)", "H Gou Hadoken (Charge Level 3)"],
    ["Shin Hashogeki (Level 2)", "Shin Hashogeki (Lv 2)"],
    ["Yoga Fire (Light OD)", "Yoga Fire (Light OD)"],
    ["Standing Light Punch", "Standing Light Punch"],
  ])("names %s as %s", (name, expected) => {
    expect(englishName(name)).toBe(expected);
  });
});

describe("Street Fighter 6 tags from notes and properties", () => {
  it.each([
    [["Completely invincible from frames 1 - 13"], [], { s6inv: "1~13" }],
    [["Invincible against projectiles and strikes with mid-air hitboxes from frames 1 - 8"], [], { s6invAA: "1~8" }],
    [["Invincible to strikes and throws from frame 2 to frame 8"], [], { s6invST: "2~8" }],
    [["Invincible to throws from frames 1 - 5"], [], { s6invT: "1~5" }],
    [["Invincible to projectiles from frames 4 - 30"], [], { s6invP: "4~30" }],
    [["Invincible to low attacks from frames 3 - 9"], [], { s6invL: "3~9" }],
    [["Upper body has Super Armor for 1 hit from frames 5 - 9"], [], { s6armor: "5~9" }],
    [["Can be rapid canceled"], [], { s6rapid: "" }],
    [["Considered airborne from frames 7 - 37"], [], { s6air: "7~37" }],
    [["2 frames of recovery added when the attack misses"], [], { s6whiff: "2" }],
    [["Properties change to the following when the attack lands as a Punish Counter:", "- Forces a hard knockdown"], [], { s6pcHkd: "" }],
    [["- Forces a hard knockdown"], [], {}],
    [["After the trajectory and property change, does not hit against moves invincible to mid-air projectiles"], [], {}],
    [["Useful for dealing with projectiles"], [], {}],
    [[], ["forcesStanding", "armorBreak", "canCrossUp", "knockdown"], { s6stand: "", s6armorBreak: "", s6cross: "" }],
  ])("%j %j → %j", (notes, properties, tags) => {
    expect(sf6Tags({ notes, properties })).toEqual(tags);
  });

  it("reads a projectile from the Japanese description too", () => {
    expect(sf6Tags({ notes: [], notes_ja: ["前方に気弾を飛ばす技"] })).toEqual({ s6proj: "" });
    expect(sf6Tags({ notes: [], notes_ja: ["切り返しや飛び道具対策に使える"] })).toEqual({});
  });
});

describe("the move-data TOML reader", () => {
  it("reads tables, arrays of tables, multi-line arrays and escapes", () => {
    const doc = parseToml([
      "# a comment",
      "[[moves]]",
      'name = "A \\"quoted\\" name" # trailing comment',
      "active = [4, 6]",
      "notes = [",
      '  "one",',
      "  'two',",
      "]",
      "[moves.frameAdvantage]",
      "hit = -3",
      "[[moves]]",
      "name = \"B\"",
      "chargeable = true",
    ].join("\n"));
    expect(doc).toEqual({
      moves: [
        { name: 'A "quoted" name', active: [4, 6], notes: ["one", "two"], frameAdvantage: { hit: -3 } },
        { name: "B", chargeable: true },
      ],
    });
  });

  it.each([
    ['name = "open', /line 1: unterminated string/],
    ["[[moves]]\nx = 1\nx = 2", /line 3: duplicate key x/],
    ["[[moves]]\nx = {a = 1}", /line 2: inline tables/],
    ["x = 1 y", /line 1: unexpected text/],
    ["x = nope", /line 1: bad value nope/],
  ])("rejects %j naming the line", (text, message) => {
    expect(() => parseToml(text)).toThrow(message);
  });
});
