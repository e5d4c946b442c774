process.env.TZ = "Asia/Tokyo";
import { describe, expect, it } from "vitest";
import { buildPublicStats, recordResult, statsFingerprint, type PublicStatsInput } from "../../../lib/publicpage/publicStats";
import type { GameResult, MatchLog } from "../../../lib/matchlog/types";

// 2026-12-16 15:00 in Tokyo; the day 30 days ago is 2026-11-16.
const NOW = Date.parse("2026-12-16T15:00:00+09:00");
const NAMES: Record<string, string> = { c1: "KAZUYA", c2: "JIN", c3: "LILI", c4: "PAUL", c5: "LAW", c6: "KING" };
let n = 0;

function rec(at: string, o: Partial<MatchLog> & { g?: GameResult[] } = {}): MatchLog {
  const { g, ...rest } = o;
  return { id: `r${++n}`, gameId: "t8", source: "wavu", oppCharId: "c2", yourCharId: "c1", createdAt: new Date(at).toISOString(), ...(g ? { games: g } : {}), result: "win", ...rest };
}

function stats(logs: MatchLog[], over: Partial<PublicStatsInput> = {}) {
  return buildPublicStats({ logs, charName: (id) => NAMES[id], wavuName: (id) => (id.startsWith("known") ? "Name of " + id : undefined), now: NOW, play: new Map(), ...over });
}

describe("a record's result", () => {
  it.each([
    [["win", "loss", "win"], "loss", "win"],
    [["loss", "loss", "win"], "win", "loss"],
    [["win", "loss"], "loss", "draw"],
    [[], "loss", "loss"],
    [undefined, "draw", "draw"],
    [undefined, undefined, null],
  ] as const)("games %j with result %j is %j", (games, result, want) => {
    expect(recordResult(rec("2026-12-01T10:00:00+09:00", { games: games as GameResult[] | undefined, result }))).toBe(want);
  });
});

describe("power and the 30-day window", () => {
  it("takes each day's latest power, the newest day's as the power, and the series after the day 30 days ago", () => {
    const s = stats([
      rec("2026-11-10T20:00:00+09:00", { yourProwess: 900 }),
      rec("2026-11-16T23:30:00+09:00", { yourProwess: 1000 }),
      rec("2026-11-17T00:10:00+09:00", { yourProwess: 1100 }),
      rec("2026-12-15T22:00:00+09:00", { yourProwess: 1500 }),
      rec("2026-12-15T21:00:00+09:00", { yourProwess: 9999 }),
      rec("2026-12-16T09:00:00+09:00"),
    ]);
    expect(s.power).toBe(1500);
    // The last value on or before 2026-11-16 is that day's 1000.
    expect(s.diff30).toBe(500);
    expect(s.series).toEqual([
      ["2026-11-17", 1100],
      ["2026-12-15", 1500],
    ]);
  });

  it("measures the change from the first value after the day 30 days ago when none is older", () => {
    const s = stats([rec("2026-12-01T10:00:00+09:00", { yourProwess: 1200 }), rec("2026-12-10T10:00:00+09:00", { yourProwess: 1260 })]);
    expect([s.power, s.diff30]).toEqual([1260, 60]);
  });

  it("a user with records only older than 30 days gets no series, n30 0 and no days, but the power of the newest day", () => {
    const s = stats([rec("2026-10-01T10:00:00+09:00", { yourProwess: 800 }), rec("2026-10-20T10:00:00+09:00", { yourProwess: 850 })]);
    expect(s.power).toBe(850);
    expect(s.diff30).toBe(0);
    expect(s.series).toBeUndefined();
    expect([s.n30, s.w30]).toEqual([0, 0]);
    expect(s.days).toBeUndefined();
    expect(s.month).toBeUndefined();
    expect(s.months.map((m) => m.m)).toEqual(["2026-10"]);
  });

  it("counts the last 30 × 24 hours exactly, wins by the majority of games", () => {
    const s = stats([
      rec("2026-11-16T15:00:00+09:00"), // exactly 30 days before: outside
      rec("2026-11-16T15:00:01+09:00", { g: ["loss", "loss"], result: "win" }),
      rec("2026-12-16T14:00:00+09:00", { g: ["win", "win", "loss"] }),
    ]);
    expect([s.n30, s.w30]).toEqual([2, 1]);
  });
});

describe("days and recent matches", () => {
  it("lists the last 30 days newest first with the most used character and play time, and play-only days", () => {
    const s = stats(
      [
        rec("2026-12-16T10:00:00+09:00", { yourCharId: "c3", result: "win" }),
        rec("2026-12-16T11:00:00+09:00", { yourCharId: "c1", result: "loss" }),
        rec("2026-12-16T12:00:00+09:00", { yourCharId: "c1", result: "draw" }),
        rec("2026-12-14T12:00:00+09:00", { yourCharId: "c4", result: "win" }),
        rec("2026-12-14T13:00:00+09:00", { yourCharId: "c3", result: "win" }),
        rec("2026-11-16T12:00:00+09:00"),
      ],
      { play: new Map([["2026-12-16", 95], ["2026-12-15", 30], ["2026-12-14", 0], ["2026-11-16", 40], ["2026-12-17", 10]]) },
    );
    expect(s.days).toEqual([
      { d: "2026-12-16", n: 3, w: 1, l: 1, my: "KAZUYA", pt: 95 },
      { d: "2026-12-15", n: 0, w: 0, l: 0, pt: 30 },
      // A tie between LILI and PAUL goes to the name first in order.
      { d: "2026-12-14", n: 2, w: 2, l: 0, my: "LILI" },
    ]);
  });

  it("keeps up to 20 newest records with a known opponent id, name, result and both characters", () => {
    const logs = [
      rec("2026-12-16T10:00:00+09:00", { oppTekkenId: "known1", result: "loss" }),
      rec("2026-12-16T10:05:00+09:00", { oppTekkenId: "unknown1" }),
      rec("2026-12-16T10:06:00+09:00", { oppTekkenId: "known2", oppCharId: "nobody" }),
      rec("2026-12-16T10:07:00+09:00", { oppTekkenId: "known3", result: undefined }),
      rec("2026-12-16T10:08:00+09:00"),
      ...Array.from({ length: 25 }, (_, i) => rec(`2026-12-01T10:${String(i).padStart(2, "0")}:00+09:00`, { oppTekkenId: `known-${i}` })),
    ];
    const s = stats(logs);
    expect(s.recent).toHaveLength(20);
    expect(s.recent[0]).toEqual({ at: logs[0].createdAt, my: "KAZUYA", opp: "JIN", res: "loss", id: "known1", name: "Name of known1" });
    expect(s.recent[1].id).toBe("known-24");
    expect(s.recent[19].id).toBe("known-6");
  });
});

describe("monthly summaries", () => {
  const five = (at: string, char: string, wins: number, total = 5) =>
    Array.from({ length: total }, (_, i) => rec(`${at}T1${i % 10}:0${i % 6}:00+09:00`, { oppCharId: char, result: i < wins ? "win" : "loss", oppTekkenId: `opp-${char}-${i % 2}` }));

  it("summarises the current month and the two before, with matchups of at least five matches", () => {
    const s = stats(
      [
        ...five("2026-12-02", "c2", 4),
        ...five("2026-12-03", "c3", 1),
        ...five("2026-12-04", "c4", 4),
        rec("2026-12-05T10:00:00+09:00", { oppCharId: "c5", yourCharId: "c6", yourProwess: 1300 }),
        rec("2026-11-30T10:00:00+09:00", { yourProwess: 1000 }),
        rec("2026-09-30T10:00:00+09:00"),
      ],
      { play: new Map([["2026-12-01", 30], ["2026-12-02", 45], ["2026-11-30", 0]]) },
    );
    expect(s.months.map((m) => m.m)).toEqual(["2026-12", "2026-11"]);
    const dec = s.month!;
    expect(dec).toBe(s.months[0]);
    expect(dec).toMatchObject({ m: "2026-12", n: 16, w: 10, days: 4, np: 6, diff: 300, peak: 1300, pt: 75, my: ["KAZUYA", 15], mys: [["KAZUYA", 15], ["KING", 1]] });
    // Ties on matches go by name: JIN, LILI, PAUL.
    expect(dec.opps).toEqual([
      ["JIN", 5, 4],
      ["LILI", 5, 1],
      ["PAUL", 5, 4],
    ]);
    expect(dec.opp).toEqual(["JIN", 5, 4]);
    // JIN and PAUL share the best rate with as many matches: the name decides.
    expect(dec.good).toEqual(["JIN", 5, 4]);
    expect(dec.bad).toEqual(["LILI", 5, 1]);
    expect(s.months[1]).toMatchObject({ m: "2026-11", n: 1, diff: 0, peak: 1000 });
    expect(s.months[1].pt).toBeUndefined();
  });

  it("five opponent characters met fewer than five times each give neither good nor bad", () => {
    const s = stats(["c2", "c3", "c4", "c5", "c6"].flatMap((c) => five("2026-12-02", c, 2, 4)));
    expect(s.month!.good).toBeUndefined();
    expect(s.month!.bad).toBeUndefined();
  });

  it("with exactly one qualifying character there is a good matchup only", () => {
    const s = stats([...five("2026-12-02", "c2", 1), ...five("2026-12-03", "c3", 4, 4)]);
    expect(s.month!.good).toEqual(["JIN", 5, 1]);
    expect(s.month!.bad).toBeUndefined();
  });

  it("no current month without records in it", () => {
    const s = stats([rec("2026-11-03T10:00:00+09:00")]);
    expect(s.month).toBeUndefined();
    expect(s.months.map((m) => m.m)).toEqual(["2026-11"]);
  });
});

describe("the fingerprint", () => {
  it("ignores the time the statistics were built and nothing else", () => {
    const logs = [rec("2026-12-10T10:00:00+09:00", { yourProwess: 1000 })];
    const a = stats(logs);
    const b = stats(logs, { now: NOW + 60_000 });
    expect(a.asOf).not.toBe(b.asOf);
    expect(statsFingerprint(a)).toBe(statsFingerprint(b));
    const c = stats([...logs, rec("2026-12-16T10:00:00+09:00", { yourProwess: 1001 })]);
    expect(statsFingerprint(c)).not.toBe(statsFingerprint(a));
  });
});
