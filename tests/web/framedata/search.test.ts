import { beforeAll, describe, expect, it } from "vitest";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import { loadNames, loadReadings, loadMoveDetails, loadRoster, toMoveRecord, type MoveRecord } from "../../../lib/framedata/framedata";
import {
  emptyFilter, filterMoves, foldKana, hasActiveFilter, movesForLabel, queryRank, sortMoves, spokenFilter,
  type MoveFilter,
} from "../../../lib/framedata/search";
import { loadStanceGlossary } from "../../../lib/framedata/stanceGlossary";
import { memoryFetch } from "./folderFetch";

const mv = (id: string, cmd: string, extra: Partial<MoveRecord> = {}) => toMoveRecord({ id, cmd, name: id, lvl: "m", ...extra });

const MOVES: MoveRecord[] = [
  mv("Jin-df+1,2", "df+1,2", { lvl: "m,h", blkF: -10, suF: 13 }),
  mv("Jin-1,df+1", "1,df+1", { lvl: "h,m", suF: 10, blkF: 2 }),
  mv("Jin-1,2", "1,2", { lvl: "h,h", suF: 10, blkF: -3 }),
  mv("Jin-1+2", "1+2", { suF: 12, tags: { hom: "" } }),
  mv("Jin-df+1", "df+1", { suF: 13, blkF: -3 }),
  mv("Jin-df+2", "df+2", { suF: 15, blkF: -13, tags: { trn: "" } }),
  mv("Jin-ws1", "ws1", { suF: null, lvl: "m" }),
  mv("Jin-FC.1", "FC.1", { lvl: "sl", tags: { pc: "" } }),
  mv("Jin-H.2", "H.2", {}),
  mv("Jin-SS.2", "SS.2", { tags: { bbr: "" } }),
  mv("Jin-ZEN.1", "ZEN.1", {}),
  mv("Jin-d+4", "d+4", { lvl: "L", blk: "-12", blkF: null }),
  mv("Jin-f,n,d,df+2", "f,n,d,df+2", { suF: 14 }),
  mv("Bryan-SLS.1", "SLS.1", {}),
  mv("Bryan-SNE.1", "SNE.1", {}),
  mv("Feng-ws3", "ws3", {}),
  mv("Jin-df+2+4", "df+2+4", {}),
  mv("Jin-1", "1", { name: "Jab (short)" }),
  mv("Jin-1", "1", { name: "Jab", su: "i10", suF: 10, blk: "+1", notes: "* full" }),
];

beforeAll(async () => {
  configureFrameData({
    fetch: memoryFetch({
      "index.json": { characters: [{ id: "jin", wavuName: "Jin" }, { id: "bryan", wavuName: "Bryan" }, { id: "feng", wavuName: "Feng" }] },
      "ja-names.json": Object.fromEntries(MOVES.map((m) => [m.id, "技"]).concat([["Jin-1,2", "ワン・ツー"], ["Jin-df+2", "アッパー"]])),
      "ja-yomi.json": { "Jin-1,2": "わんつー" },
      "heat-consume.json": ["Jin-df+2+4"],
      "stance-names.json": { jin: { ZEN: "残心" } },
      "move-detail.json": { "Jin-df+1": { ja: { t: ["左追尾"] } } },
    }),
    base: "/framedata/t8",
    game: "tekken8",
  });
  await Promise.all([loadRoster(), loadNames(), loadReadings(), loadMoveDetails(), loadStanceGlossary()]);
});

const matching = (q: string, notation: "std" | "tenkey" = "std", lang: "ja" | "en" = "en") =>
  filterMoves(MOVES, { ...emptyFilter(), q }, { notation, lang }).map((m) => m.cmd);

describe("the move query", () => {
  it.each([
    ["df1", "std", ["df+1,2", "df+1"], ["1,df+1"]],
    ["1", "std", ["1,2", "1+2", "1", "1,df+1"], ["df+1"]],
    ["1+2", "std", ["1+2"], ["1", "1,2"]],
    ["3RP", "tenkey", ["df+2", "df+2+4"], ["df+1"]],
    ["wsLP", "std", ["ws1"], ["1"]],
    ["LPRP", "tenkey", ["1+2", "1,2"], ["1"]],
    ["fnddf2", "std", ["f,n,d,df+2"], ["df+2"]],
    ["6n23RP", "tenkey", ["f,n,d,df+2"], []],
    ["qcf+1", "std", ["SLS.1"], ["SNE.1"]],
    ["236LP", "tenkey", ["SLS.1"], []],
    ["qcf1", "std", [], ["SLS.1"]],
    ["SLS.1", "std", ["SLS.1"], ["1"]],
    ["CD.3", "std", ["ws3"], []],
    ["df1 2", "std", [], ["df+1,2"]],
  ])("%s (%s) finds %j and not %j", (q, notation, hits, misses) => {
    const got = matching(q, notation as "std" | "tenkey");
    for (const h of hits) expect(got, `${q} → ${h}`).toContain(h);
    for (const m of misses) expect(got, `${q} ↛ ${m}`).not.toContain(m);
  });

  it("reads text queries against names, readings and stance words, with kana folding", () => {
    expect(matching("ワンツー", "std", "ja")).toEqual(["1,2"]);
    expect(matching("わんつー", "std", "ja")).toEqual(["1,2"]);
    expect(matching("ワン・ツー", "std", "ja")).toEqual(["1,2"]);
    expect(matching("残心中", "std", "ja")).toEqual(["ZEN.1", "df+2+4"]);
    expect(matching("左追尾", "std", "ja")).toEqual(["df+1"]);
    expect(matching("Jab", "std", "en")).toEqual(["1"]);
    expect(matching("  ")).toEqual(matching(""));
  });

  it("folds katakana, long marks, middle dots and blanks", () => {
    expect(foldKana("ワン・ツー ー")).toBe("わんつ");
    expect(foldKana("ＡＢＣ")).toBe("ABC");
  });
});

describe("filterMoves", () => {
  const f = (over: Partial<MoveFilter>) => filterMoves(MOVES, { ...emptyFilter(), ...over }, { notation: "std", lang: "en" }).map((m) => m.id);

  it.each([
    ["multi", ["Jin-df+1,2", "Jin-1,df+1", "Jin-1,2"]],
    ["plus", ["Jin-1,df+1"]],
    ["ws", ["Jin-ws1", "Feng-ws3"]],
    ["fc", ["Jin-FC.1"]],
    ["ss", ["Jin-SS.2"]],
    ["he", ["Jin-H.2", "Jin-df+2+4"]],
    ["hom", ["Jin-1+2"]],
    ["pc", ["Jin-FC.1"]],
    ["trn", ["Jin-df+2"]],
    ["bbr", ["Jin-SS.2"]],
    ["buff", ["Jin-H.2", "Bryan-SNE.1"]],
    ["stance", ["Jin-ZEN.1", "Jin-df+2+4"]],
  ])("keeps only the moves of flag %s", (flag, ids) => {
    expect(f({ flags: new Set([flag]) })).toEqual(ids);
  });

  it("matches levels case-blind and reads the single flag as no comma", () => {
    expect(f({ lvls: new Set(["l"]) })).toEqual(["Jin-FC.1", "Jin-d+4"]);
    expect(f({ flags: new Set(["single"]), lvls: new Set(["h"]) })).toEqual([]);
  });

  it("filters by startup bounds", () => {
    expect(f({ suMax: 10 })).toEqual(["Jin-1,df+1", "Jin-1,2", "Jin-1"]);
    expect(f({ suRange: [13, 14] })).toEqual(["Jin-df+1,2", "Jin-df+1", "Jin-f,n,d,df+2"]);
  });

  it("filters by the user's sidestep levels, a tracked side counting as hard", () => {
    const steps = { "Jin-1,2": { l: "easy" }, "Jin-1+2": { r: "hard" } };
    expect(f({ stepL: "easy", steps })).toEqual(["Jin-1,2"]);
    expect(f({ stepL: "hard", steps })).toEqual(["Jin-df+1"]);
    expect(f({ stepR: "hard", steps })).toEqual(["Jin-1+2"]);
  });

  it("merges rows sharing an id into the most complete one at the first row's place", () => {
    const got = filterMoves(MOVES, { ...emptyFilter(), q: "jab" }, { notation: "std", lang: "en" });
    expect(got).toHaveLength(1);
    expect(got[0].name).toBe("Jab");
    expect(got[0].mergedRows).toHaveLength(2);
  });

  it("knows when a filter is active and reads filters out of card labels", () => {
    expect(hasActiveFilter(emptyFilter())).toBe(false);
    expect(hasActiveFilter({ ...emptyFilter(), stepR: "easy" })).toBe(true);
    expect(spokenFilter("下段ヒート")).toEqual({ lvls: new Set(["l"]), flags: new Set(["he"]) });
    expect(spokenFilter("確反")).toBeNull();
    expect(movesForLabel(MOVES, "トルネード").map((m) => m.id)).toEqual(["Jin-df+2"]);
    expect(movesForLabel(MOVES, "確反")).toEqual([]);
  });
});

describe("sortMoves and ranking", () => {
  const list = [mv("A", "1", { suF: 15 }), mv("B", "2", { suF: null }), mv("C", "3", { suF: 10 }), mv("D", "4", { suF: 15 })];
  it.each([
    ["asc", ["C", "A", "D", "B"]],
    ["desc", ["A", "D", "C", "B"]],
  ])("sorts by startup %s, equal values in order and moves without it last", (dir, ids) => {
    expect(sortMoves(list, "su", dir as "asc").map((m) => m.id)).toEqual(ids);
  });

  it("sorts by block frame through the text when the number is missing and leaves the list without a key", () => {
    const blk = [mv("A", "1", { blk: "-12" }), mv("B", "2", { blkF: 3 }), mv("C", "3")];
    expect(sortMoves(blk, "blk", "desc").map((m) => m.id)).toEqual(["B", "A", "C"]);
    expect(sortMoves(blk, null, "asc").map((m) => m.id)).toEqual(["A", "B", "C"]);
  });

  it("ranks labels that begin with the query before labels that contain it", () => {
    expect([queryRank(mv("X", "1", { name: "Jab" }), "ja", "en"), queryRank(mv("X", "1", { name: "Hop Jab" }), "jab", "en"), queryRank(mv("X", "1", { name: "Kick" }), "jab", "en")]).toEqual([0, 1, 2]);
  });
});
