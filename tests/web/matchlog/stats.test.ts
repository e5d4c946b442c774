process.env.TZ = "Asia/Tokyo";

import { describe, expect, it } from "vitest";
import {
  applyEdit,
  byOpponent,
  calendarLevel,
  cleanOpponentName,
  daySummary,
  filterByPeriod,
  gamesByHandFor,
  gamesToSave,
  groupShares,
  isMatchComplete,
  localDateKey,
  matchResult,
  monthSummary,
  newestFirst,
  opponentNameOptions,
  opponentsByTag,
  perDay,
  recordsOfDay,
  recordsOfOpponentName,
  resultLater,
  summarize,
  tagWeights,
} from "../../../lib/matchlog/stats";
import { cardLabelOfTag, SF6_TAGS, TEKKEN8_TAGS } from "../../../lib/matchlog/tags";
import { MATCHLOG_TEXTS } from "../../../lib/matchlog/tagTexts";
import type { GameResult, MatchLog } from "../../../lib/matchlog/types";

const W: GameResult = "win";
const L: GameResult = "loss";
const D: GameResult = "draw";

let seq = 0;
function log(p: Partial<MatchLog>): MatchLog {
  seq++;
  return { id: `mlog-${seq}`, gameId: "tekken8", oppCharId: "c-kaz", source: "auto", createdAt: "2026-03-01T00:00:00.000Z", ...p };
}

describe("match result and completeness", () => {
  it.each([
    [[W, L, D], "draw"],
    [[W, D], "win"],
    [[D], "draw"],
    [[L, L, W], "loss"],
    [[], null],
    [undefined, null],
  ] as [GameResult[] | undefined, GameResult | null][])("games %j give %s", (games, want) => {
    expect(matchResult(games)).toBe(want);
  });

  it.each([
    [[W, W], true],
    [[W, L], false],
    [[W, L, D], true],
    [[L, L], true],
    [[D, D], false],
    [[], false],
  ] as [GameResult[], boolean][])("games %j complete: %s", (games, want) => {
    expect(isMatchComplete(games)).toBe(want);
  });
});

describe("period filter", () => {
  const now = Date.parse("2026-03-31T12:00:00.000Z");
  const recs = [
    log({ id: "a", createdAt: "2026-03-24T12:00:00.000Z" }), // exactly 7 days back
    log({ id: "b", createdAt: "2026-03-24T11:59:59.999Z" }),
    log({ id: "c", createdAt: "2026-03-01T12:00:00.000Z" }), // exactly 30 days back
    log({ id: "c2", createdAt: "2026-03-01T11:59:59.999Z" }),
    log({ id: "d", createdAt: "2026-02-28T00:00:00.000Z" }),
    log({ id: "e", createdAt: "not a time" }),
  ];
  it.each([
    ["all", ["a", "b", "c", "c2", "d", "e"]],
    ["week", ["a"]],
    ["month", ["a", "b", "c"]],
    ["anything else", ["a", "b", "c"]],
  ])("%s keeps %j", (period, ids) => {
    expect(filterByPeriod(recs, period, now).map((r) => r.id)).toEqual(ids);
  });
});

describe("summary", () => {
  it("counts records by result and leaves the win rate null without decided records", () => {
    expect(summarize([log({ result: W }), log({ result: W }), log({ result: L }), log({ result: D })])).toEqual({
      total: 4, win: 2, loss: 1, draw: 1, winRate: 2 / 3, deficit: -1,
    });
    expect(summarize([log({ result: D }), log({})])).toEqual({ total: 2, win: 0, loss: 0, draw: 1, winRate: null, deficit: 0 });
    expect(summarize([])).toEqual({ total: 0, win: 0, loss: 0, draw: 0, winRate: null, deficit: 0 });
  });
});

describe("per opponent", () => {
  const t = (d: number) => `2026-03-${String(d).padStart(2, "0")}T10:00:00.000Z`;
  const recs = [
    log({ oppCharId: "law", result: L, createdAt: t(1) }),
    log({ oppCharId: "law", result: L, createdAt: t(2) }),
    log({ oppCharId: "jin", result: W, createdAt: t(3) }),
    log({ oppCharId: "jin", result: L, createdAt: t(4) }),
    log({ oppCharId: "asuka", result: D, createdAt: t(5) }),
    log({ oppCharId: "king", result: L, createdAt: t(6) }),
    log({ oppCharId: "king", result: W, createdAt: t(2) }),
    log({ oppCharId: "nina", result: D, createdAt: t(7) }),
    log({ oppCharId: "paul", result: W, createdAt: t(8) }),
  ];
  it("sorts by deficit, then by record count, then by the newer latest record", () => {
    // jin and king tie on deficit and count; king's newest record is the later one.
    expect(byOpponent(recs).map((r) => [r.charId, r.deficit, r.total])).toEqual([
      ["law", 2, 2],
      ["king", 0, 2],
      ["jin", 0, 2],
      ["nina", 0, 1],
      ["asuka", 0, 1],
      ["paul", -1, 1],
    ]);
  });
  it("sorts by win rate worst first, with null win rates last in their original order", () => {
    expect(byOpponent(recs, "winRate").map((r) => [r.charId, r.winRate])).toEqual([
      ["law", 0],
      ["king", 0.5],
      ["jin", 0.5],
      ["paul", 1],
      ["asuka", null],
      ["nina", null],
    ]);
  });
  it("carries the tag weights of each character's records", () => {
    const rows = byOpponent([log({ oppCharId: "law", tags: ["heat", "wall"] }), log({ oppCharId: "law", tags: ["wall"] })]);
    expect(rows[0].tags).toEqual([
      { id: "wall", score: 1.5, matches: 2 },
      { id: "heat", score: 0.5, matches: 1 },
    ]);
  });
});

describe("tags", () => {
  it("splits a record's weight over its tags", () => {
    expect(tagWeights([log({ tags: ["heat", "wall"] })])).toEqual([
      { id: "heat", score: 0.5, matches: 1 },
      { id: "wall", score: 0.5, matches: 1 },
    ]);
  });
  it("orders by matches, then by score", () => {
    const recs = [log({ tags: ["a", "b", "c"] }), log({ tags: ["b"] }), log({ tags: ["c", "a"] }), log({ tags: ["d"] })];
    expect(tagWeights(recs).map((w) => [w.id, w.matches, +w.score.toFixed(3)])).toEqual([
      ["b", 2, 1.333],
      ["a", 2, 0.833],
      ["c", 2, 0.833],
      ["d", 1, 1],
    ]);
  });
  it("lists opponents of one tag with their record totals", () => {
    const recs = [
      log({ oppCharId: "law", tags: ["heat"] }),
      log({ oppCharId: "law" }),
      log({ oppCharId: "law" }),
      log({ oppCharId: "jin", tags: ["heat"] }),
      log({ oppCharId: "kuma", tags: ["heat"] }),
      log({ oppCharId: "kuma", tags: ["heat", "wall"] }),
      log({ oppCharId: "nina", tags: ["wall"] }),
    ];
    expect(opponentsByTag(recs, "heat")).toEqual([
      { charId: "kuma", matches: 2, total: 2 },
      { charId: "law", matches: 1, total: 3 },
      { charId: "jin", matches: 1, total: 1 },
    ]);
  });
  it("shares of groups count a record once per group", () => {
    const recs = [log({ tags: ["heat", "wall", "tilt"] }), log({ tags: ["exCombo"] }), log({}), log({ tags: ["poke"] })];
    expect(groupShares(recs)).toEqual([
      { group: "knowledge", matches: 2, ratio: 0.5 },
      { group: "execution", matches: 1, ratio: 0.25 },
      { group: "judgement", matches: 0, ratio: 0 },
      { group: "condition", matches: 1, ratio: 0.25 },
    ]);
    expect(groupShares([]).every((g) => g.ratio === 0)).toBe(true);
  });
  it("has a label and hint text in every language for every tag of both tables", () => {
    for (const tag of [...TEKKEN8_TAGS, ...SF6_TAGS]) {
      for (const key of [`logtag.${tag.id}`, `logtip.${tag.id}`]) {
        const t = MATCHLOG_TEXTS[key];
        expect(t && t.ja && t.en && t.ko, key).toBeTruthy();
      }
    }
    expect(TEKKEN8_TAGS.filter((t) => t.break).map((t) => t.id)).toEqual(["wall"]);
    expect(SF6_TAGS.filter((t) => t.break).map((t) => t.id)).toEqual(["drive"]);
    expect([cardLabelOfTag("heat"), cardLabelOfTag("unknown"), cardLabelOfTag("exCombo"), cardLabelOfTag("toString")])
      .toEqual(["ヒートプラン", undefined, undefined, undefined]);
  });
});

describe("days and months in local time", () => {
  it.each([
    ["2026-03-01T14:59:59.999Z", "2026-03-01"],
    ["2026-03-01T15:00:00.000Z", "2026-03-02"], // midnight in Tokyo
    ["2025-12-31T15:30:00.000Z", "2026-01-01"],
    ["garbage", ""],
    ["", ""],
  ])("%s is local day %s", (iso, key) => {
    expect(localDateKey(iso)).toBe(key);
  });

  it("counts matches and games per local day", () => {
    const recs = [
      log({ createdAt: "2026-03-01T14:00:00.000Z", games: [W, L] }),
      log({ createdAt: "2026-03-01T16:00:00.000Z", games: [W] }),
      log({ createdAt: "2026-03-02T01:00:00.000Z" }),
      log({ createdAt: "bad" }),
    ];
    expect([...perDay(recs)]).toEqual([
      ["2026-03-01", { matches: 1, games: 2 }],
      ["2026-03-02", { matches: 2, games: 1 }],
    ]);
    expect(recordsOfDay(recs, "2026-03-02").length).toBe(2);
    // Stamps with an offset instead of Z take the slow path and still land on their local day.
    const offset = [log({ id: "o", createdAt: "2026-03-03T23:30:00-14:00" }), log({ id: "z", createdAt: "2026-03-04T14:00:00.000Z" })];
    expect(recordsOfDay(offset, "2026-03-04").map((r) => r.id)).toEqual(["o", "z"]);
    expect(daySummary(offset, "2026-03-04").logs.length).toBe(2);
    expect(recordsOfDay(recs).length).toBe(4);
  });

  it.each([
    [-1, 0], [0, 0], [1, 1], [14, 1], [15, 2], [29, 2], [30, 3], [49, 3], [50, 4], [500, 4],
  ])("%i games give calendar level %i", (games, level) => {
    expect(calendarLevel(games)).toBe(level);
  });

  it("sums a month per game and names the most used characters", () => {
    const recs = [
      log({ id: "m1", createdAt: "2026-03-05T10:00:00.000Z", games: [W, D], result: W, yourCharId: "b" }),
      log({ id: "m2", createdAt: "2026-03-20T10:00:00.000Z", games: [L, W], result: D, yourCharId: "a" }),
      log({ id: "m3", createdAt: "2026-03-21T10:00:00.000Z" }),
      log({ id: "x", createdAt: "2026-02-28T15:30:00.000Z", games: [W], yourCharId: "a" }), // March 1st in Tokyo
      log({ id: "y", createdAt: "2026-04-01T10:00:00.000Z", games: [W] }),
    ];
    const m = monthSummary(recs.slice(0, 3).concat(recs.slice(4)), "2026-03");
    expect(m.date).toBe("2026-03");
    expect(m.logs.map((r) => r.id)).toEqual(["m3", "m2", "m1"]);
    expect(m.games).toEqual({ total: 4, win: 2, loss: 1, winRate: 2 / 3 });
    expect(m.matches).toMatchObject({ total: 3, win: 1, loss: 0, draw: 1, winRate: 1 });
    expect(m.withGames).toBe(2);
    expect(m.mostUsedChars).toEqual({ charIds: ["a", "b"], matches: 1, share: 1 / 3 });
    expect(monthSummary(recs, "2026-03").logs.map((r) => r.id)).toContain("x");
  });

  it("gives an empty day null rates and no most used character", () => {
    const d = daySummary([log({ createdAt: "2026-03-05T10:00:00.000Z", games: [D] })], "2026-03-05");
    expect(d.games).toEqual({ total: 1, win: 0, loss: 0, winRate: null });
    expect(d.mostUsedChars).toBeNull();
    expect(daySummary([], "2026-03-05")).toMatchObject({ logs: [], withGames: 0, mostUsedChars: null, matches: { total: 0, winRate: null } });
  });

  it("orders newest first without changing the input", () => {
    const recs = [log({ id: "1", createdAt: "2026-01-01T00:00:00.000Z" }), log({ id: "2", createdAt: "2026-02-01T00:00:00.000Z" })];
    expect(newestFirst(recs).map((r) => r.id)).toEqual(["2", "1"]);
    expect(recs[0].id).toBe("1");
  });
});

describe("opponent names", () => {
  const recs = [
    log({ oppName: "kaz", createdAt: "2026-03-01T00:00:00.000Z" }),
    log({ oppName: "Ｋａｚ", createdAt: "2026-03-02T00:00:00.000Z" }),
    log({ oppName: "Nina", createdAt: "2026-02-01T00:00:00.000Z" }),
    log({ createdAt: "2026-03-03T00:00:00.000Z" }),
  ];
  it("folds full width and case into one option shown in the newest spelling", () => {
    expect(opponentNameOptions(recs)).toEqual(["Ｋａｚ", "Nina"]);
  });
  it("finds the records of a folded name, or all without a name", () => {
    expect(recordsOfOpponentName(recs, "KAZ").length).toBe(2);
    expect(recordsOfOpponentName(recs, "").length).toBe(4);
  });
  it.each([
    ["  Kazuya  ", "Kazuya"],
    ["   ", undefined],
    ["x".repeat(50), "x".repeat(40)],
    ["😀".repeat(41), "😀".repeat(40)],
  ])("cleans %j", (input, want) => {
    expect(cleanOpponentName(input)).toBe(want);
  });
});

describe("editor save rules", () => {
  it("keeps games the import added while the editor was open unless the user changed them", () => {
    expect(gamesToSave([W], [W], { games: [W, L] })).toEqual([W, L]);
    expect(gamesToSave([W], [W, W], { games: [W, L] })).toEqual([W, W]);
    expect(gamesToSave([W], [W], { games: [] })).toEqual([W]);
    expect(gamesToSave([W], [W], null)).toEqual([W]);
  });
  it.each([
    [{ gamesFromImport: true, games: [W] }, [W, L], true],
    [{ gamesFromImport: true, games: [W] }, [W], undefined],
    [{ gamesFromImport: true, games: [W], gamesByHand: true }, [W], true],
    [{ gamesFromImport: true, games: [W] }, [], undefined],
    [{ games: [W] }, [L], undefined],
  ] as [Partial<MatchLog>, GameResult[], true | undefined][])("games by hand for %j with %j: %s", (stored, games, want) => {
    expect(gamesByHandFor(stored, games)).toBe(want);
  });
  it("leaves the result for the import only on import-fed records without games", () => {
    expect(resultLater({ gamesFromImport: true, games: [] })).toBe(true);
    expect(resultLater({ gamesFromImport: true })).toBe(true);
    expect(resultLater({ gamesFromImport: true, games: [W] })).toBe(false);
    expect(resultLater({})).toBe(false);
  });
  it("drops the scanned original once the user changes games or result", () => {
    const stored = log({ games: [W, W], result: W, scanOriginal: { games: [W, L, W], result: W }, memo: "x" });
    expect(applyEdit(stored, { memo: "y" }).scanOriginal).toBeDefined();
    expect(applyEdit(stored, { games: [W, W] }).scanOriginal).toBeDefined();
    expect(applyEdit(stored, { games: [W, L, L], result: L }).scanOriginal).toBeUndefined();
    expect(applyEdit(stored, { result: D }).scanOriginal).toBeUndefined();
    expect("memo" in applyEdit(stored, { memo: undefined })).toBe(false);
  });
});
