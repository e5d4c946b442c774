import { describe, expect, it } from "vitest";
import {
  consensusName,
  nameNoise,
  nameReadsForLog,
  nameReadsOf,
  noteKeyOfRead,
  opponentCandidates,
  resolvePlayerRead,
  type OpponentMap,
  type PlayerNames,
  type PlayerRead,
} from "../../../lib/matchlog/playerRead";

const AT = 1_000_000;
/** Names read on the opponent's (right) side for a user on 1P. */
const right = (all: string[], by?: string[]): PlayerNames => ({
  left: ["Me"],
  right: [...new Set(all)],
  leftAll: ["Me"],
  rightAll: all,
  leftBy: ["ja"],
  rightBy: by ?? all.map(() => "ja"),
});

const opponents: OpponentMap = {
  ABCDEFGHIJKL: { names: [{ name: "Kazumi", seen: "2026-01-01T00:00:00.000Z", source: "wavu" }] },
  MNOPQRSTUVWX: {
    names: [
      { name: "OldName", seen: "2026-01-01T00:00:00.000Z", source: "wavu" },
      { name: "NewName", seen: "2026-02-01T00:00:00.000Z", source: "wavu" },
      { name: "ocrguess", seen: "2026-03-01T00:00:00.000Z", source: "ocr" },
    ],
  },
  "tid:ZZZZZZZZZZZZ": { names: [{ name: "zed" }], mergedInto: "MNOPQRSTUVWX" },
  "name:Dragunov": { names: [{ name: "Dragunov", source: "ocr" }] },
  "steam:76561198000000001": { names: [{ name: "SteamGuy" }] },
  B0SSB0SSB0SS: { names: [{ name: "Boss", source: "wavu" }] },
  DUP1: { names: [{ name: "Dup" }], steamIdReads: ["76561198000000002"] },
  DUP2: { names: [{ name: "Dup2" }], steamIdReads: ["76561198000000002"] },
  ONE: { names: [{ name: "Solo", source: "wavu" }, { name: "76561198000000003" }], steamIdReads: ["76561198000000003"] },
  "name:merged": { names: [{ name: "mm" }], mergedInto: "ONE", steamIdReads: ["76561198000000003"] },
};
const cands = opponentCandidates(opponents, [{ oppName: "Typed Name" }, { oppName: "Kazumi" }, { oppName: "7656119800000000" }]);

describe("opponent candidates", () => {
  it("takes online records' wavu names as strong, local keys' names as weak, and typed names", () => {
    const byKey = Object.fromEntries(cands.map((c) => [c.key, c]));
    expect(byKey["id:MNOPQRSTUVWX"]).toEqual({ key: "id:MNOPQRSTUVWX", names: ["OldName", "NewName"], weakNames: ["ocrguess"] });
    expect(byKey["id:name:Dragunov"]).toEqual({ key: "id:name:Dragunov", names: [], weakNames: ["Dragunov"] });
    expect(byKey["id:ONE"].weakNames).toEqual([]); // the Steam id name is left out
    expect(byKey["id:tid:ZZZZZZZZZZZZ"]).toBeUndefined(); // merged
    expect(byKey["name:Typed Name"]).toEqual({ key: "name:Typed Name", names: [], weakNames: ["Typed Name"] });
    expect(byKey["name:Kazumi"]).toBeUndefined(); // already an opponent's name
  });
});

describe("resolving a read", () => {
  const cases: [string, PlayerNames, OpponentMap, Partial<PlayerRead> | null][] = [
    [
      "an on-screen TEKKEN id of a registered opponent",
      right(["ABCD-EFGH-IJKL", "ABCD-EFGH-IJKL", "ABCD-EFGH-1JKL"]),
      opponents,
      { name: "Kazumi", tekkenId: "ABCDEFGHIJKL", noteKey: "ABCDEFGHIJKL", score: 1, matched: true },
    ],
    [
      "two different id readings out of two give no id",
      right(["ABCD-EFGH-IJKL", "ABCD-EFGH-1JKL"]),
      opponents,
      { name: "", score: 0, matched: false },
    ],
    [
      "an id read with O for 0 finds the one record that folds equal",
      right(["BOSS-BOSS-BOSS"]),
      opponents,
      { name: "Boss", tekkenId: "B0SSB0SSB0SS", noteKey: "B0SSB0SSB0SS", matched: true },
    ],
    [
      "an id whose tid: record was merged resolves to the merge target",
      right(["ZZZZ-ZZZZ-ZZZZ"]),
      opponents,
      { name: "NewName", tekkenId: "MNOPQRSTUVWX", noteKey: "MNOPQRSTUVWX", matched: true },
    ],
    [
      "an unknown id becomes a tid: note key, not matched",
      right(["QQQQ-QQQQ-QQQQ"]),
      opponents,
      { name: "", noteKey: "tid:QQQQQQQQQQQQ", score: 1, matched: false },
    ],
    ["an id without any opponent records reads as nothing", right(["ABCD-EFGH-IJKL"]), {}, { name: "", score: 0, matched: false }],
    [
      "a Steam id with a steam: record",
      right(["7656 1198 0000 00001"]),
      opponents,
      { name: "SteamGuy", noteKey: "steam:76561198000000001", score: 1, matched: true, steamId: "76561198000000001" },
    ],
    [
      "a Steam id carried by two records resolves to no opponent but keeps the id",
      right(["76561198000000002"]),
      opponents,
      { name: "", score: 0, matched: false, steamId: "76561198000000002" },
    ],
    [
      "a record merged into the carrier of a Steam id does not make it ambiguous",
      right(["76561198000000003"]),
      opponents,
      { name: "Solo", tekkenId: "ONE", noteKey: "ONE", matched: true, steamId: "76561198000000003" },
    ],
    [
      "an unknown Steam id gets a steam: key, not matched",
      right(["76561198000000009"]),
      opponents,
      { name: "", noteKey: "steam:76561198000000009", matched: false, steamId: "76561198000000009" },
    ],
    [
      "a Steam id without opponent records keeps only the id",
      right(["76561198000000009"]),
      {},
      { name: "", score: 0, matched: false, steamId: "76561198000000009" },
    ],
    [
      "a near-miss name matches a strong wavu name",
      right(["NewNane"]),
      opponents,
      { name: "NewName", tekkenId: "MNOPQRSTUVWX", noteKey: "MNOPQRSTUVWX", matched: true },
    ],
    [
      "a name of a local note record matches without a TEKKEN id",
      right(["Draguno"]),
      opponents,
      { name: "Dragunov", noteKey: "name:Dragunov", score: 0.875, matched: true },
    ],
    ["a typed name matches with neither id nor note key", right(["Typed Nam"]), opponents, { name: "Typed Name", matched: true }],
    [
      "an unknown name falls back to the readers' consensus",
      right(["Nobody", "Nobody", "N0body"]),
      opponents,
      { name: "Nobody", score: 0, matched: false },
    ],
    ["no usable text gives no read", right(["x", " "]), opponents, null],
  ];
  it.each(cases)("%s", (_label, names, opps, want) => {
    const got = resolvePlayerRead(names, "1P", opps === opponents ? cands : opponentCandidates(opps, []), AT, opps);
    if (want === null) return expect(got).toBeNull();
    expect(got).toMatchObject({ at: AT, ...want });
    for (const k of ["tekkenId", "noteKey", "steamId"] as const) if (!(k in want)) expect(got).not.toHaveProperty(k);
  });

  it("reads the left side for a user on 2P", () => {
    const names: PlayerNames = { left: ["ABCD-EFGH-IJKL"], right: ["Nobody"], leftAll: ["ABCD-EFGH-IJKL"], rightAll: ["Nobody"] };
    expect(resolvePlayerRead(names, "2P", cands, AT, opponents)).toMatchObject({ tekkenId: "ABCDEFGHIJKL" });
    expect(resolvePlayerRead(names, "1P", cands, AT, opponents)).toMatchObject({ name: "Nobody", matched: false });
  });
});

describe("consensus of the readers", () => {
  it.each([
    ["agreement beats a lone read", ["Kazuya", "Kazuya", "Kazoya"], undefined, "Kazuya"],
    ["edge punctuation tokens are dropped", ["- Kazuya", "Kazuya :", "Kazuya"], undefined, "Kazuya"],
    ["a capital I between lower-case letters is noise", ["KaIzu", "Kalzu"], undefined, "Kalzu"],
    ["a 0 between letters is noise", ["N0bu", "Nobu"], undefined, "Nobu"],
    ["Hangul reads outcompete the others", ["김철수", "Kim", "Kim"], ["ko", "en", "ja"], "김철수"],
    ["a Latin read of the Cyrillic model weighs 1.5", ["Ivan", "lvam"], ["cyr", "en"], "Ivan"],
    ["one-character texts are not names", ["K", "x"], undefined, null],
  ] as [string, string[], string[] | undefined, string | null][])("%s", (_label, all, by, want) => {
    expect(consensusName(right(all, by), "right")).toBe(want);
  });

  it.each([
    ["Kazuya", 0],
    ["KaIzu", 1],
    ["N0bu", 1],
    ["Müller", 1],
    ["カズab", 1],
    ["カズabc", 0],
    ["Kaz .", 0.5], // "." counts as a lone token but not as a final character
    ["Kaz ;", 1],
    ["・Kaz", 0.5],
    ["Kaz、", 0.5],
  ])("noise of %j is %d", (text, want) => {
    expect(nameNoise(text)).toBe(want);
  });
});

describe("note keys and raw reads", () => {
  it.each([
    [{ at: 1, name: "x", noteKey: "tid:ABC", score: 1, matched: false }, "tid:ABC"],
    [{ at: 1, name: "x", noteKey: "ONLINE", tekkenId: "ONLINE", score: 1, matched: true }, null],
    [{ at: 1, name: "Guess", score: 0, matched: false }, "name:Guess"],
    [{ at: 1, name: "", score: 0, matched: false }, null],
    [{ at: 1, name: "Typed", score: 0.9, matched: true }, null],
  ] as [PlayerRead, string | null][])("note key of %j is %j", (read, want) => {
    expect(noteKeyOfRead(read)).toBe(want);
  });

  it("keeps capped raw reads only for the versus screen they belong to", () => {
    const names: PlayerNames = {
      left: ["Me", "Me2", "a", "b", "c", "d"],
      right: ["カズ ヤ", "y".repeat(80)],
      rightAll: ["カズ ヤ", "y".repeat(80), ...Array.from({ length: 20 }, (_, i) => `v${i}`)],
      rightBy: ["ja", "en", ...Array.from({ length: 20 }, () => "ko")],
    };
    const reads = nameReadsOf(names, "1P", 50_000);
    expect(reads.texts).toEqual(["Me", "Me2", "a", "b", "c"]);
    expect(reads.opp).toEqual(["カズヤ", "y".repeat(64)]);
    expect(reads.oppVotes.length).toBe(15);
    expect(reads.oppVotes[0]).toEqual({ t: "カズヤ", by: "ja" });

    expect(nameReadsForLog(reads, 60_000, "inst0001")).toEqual({
      yourNameReads: reads.texts,
      oppNameReads: reads.opp,
      oppNameVotes: reads.oppVotes,
      nameReadBy: "inst0001",
    });
    expect(nameReadsForLog(reads, 60_001, "inst0001")).toBeUndefined(); // read 10,001 ms before the versus screen
    expect(nameReadsForLog(null, 0, "x")).toBeUndefined();
    expect(nameReadsForLog({ at: 1, texts: [], opp: [], oppVotes: [{ t: "v" }] }, 0, "x")).toBeUndefined();
  });
});
