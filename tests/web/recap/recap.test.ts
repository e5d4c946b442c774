process.env.TZ = "Asia/Tokyo";
import { describe, expect, it } from "vitest";
import { buildPostText, monthActivityRecap, monthMatchRecap, recapFileName, recapMonth, recapSource } from "../../../lib/recap/recap";
import type { MatchLog } from "../../../lib/matchlog/types";
import { lookupText } from "../../../lib/texts/texts";

const NOW = Date.parse("2025-06-10T12:00:00+09:00");
const H = 3_600_000;
let n = 0;
function rec(at: string, o: Partial<MatchLog> = {}): MatchLog {
  return { id: "r" + ++n, gameId: "t8", source: "auto", onlineMode: "ranked", oppCharId: "b", yourCharId: "y1", result: "win", games: ["win", "win"], createdAt: new Date(at).toISOString(), ...o };
}

describe("the page's month", () => {
  it.each([
    ["2025-05", "2025-05"],
    ["2025-06", "2025-06"],
    ["2025-07", "2025-05"],
    ["2024-13", "2025-05"],
    ["2024-00", "2025-05"],
    ["2025-5", "2025-05"],
    [null, "2025-05"],
    ["2019-01", "2019-01"],
  ])("%j shows %j", (param, want) => {
    expect(recapMonth(param, NOW)).toBe(want);
  });

  it("the previous month of January is December of the year before", () => {
    expect(recapMonth(null, Date.parse("2026-01-03T10:00:00+09:00"))).toBe("2025-12");
  });

  it.each([
    ["notice", "notice"],
    ["playtime", "playtime"],
    ["log", "log"],
    ["home", "direct"],
    [null, "direct"],
  ])("from %j counts as %j", (from, want) => expect(recapSource(from)).toBe(want));

  it.each([
    ["combined", "TORAVEL-2025-05-recap"],
    ["activity", "TORAVEL-2025-05-activity"],
    ["online", "TORAVEL-2025-05-online"],
  ] as const)("the %s image is saved as %s", (kind, name) => expect(recapFileName("2025-05", kind)).toBe(name));
});

describe("the online recap", () => {
  it("counts only scanned or imported ranked and unranked matches of the month's local days", () => {
    const r = monthMatchRecap(
      [
        rec("2025-05-01T00:00:00+09:00"),
        rec("2025-04-30T23:59:59+09:00"),
        rec("2025-06-01T00:00:00+09:00"),
        rec("2025-05-10T10:00:00+09:00", { source: "manual" }),
        rec("2025-05-10T10:00:00+09:00", { onlineMode: undefined }),
        rec("2025-05-31T23:00:00+09:00", { source: "wavu", onlineMode: "unranked", result: "loss", games: ["loss", "win", "loss"] }),
      ],
      "2025-05",
      NOW,
    )!;
    expect([r.matches, r.games, r.win, r.loss, r.partial, r.lead]).toEqual([2, 5, 1, 1, false, 3]);
    expect(r.perDayGames).toHaveLength(31);
    expect([r.perDayGames[0], r.perDayGames[30], r.perDayGames[15]]).toEqual([2, 3, 0]);
  });

  it("a month with only manual records has none", () => {
    expect(monthMatchRecap([rec("2025-05-03T10:00:00+09:00", { source: "manual" })], "2025-05", NOW)).toBeNull();
  });

  it("a draw counts as a draw and not in the rate", () => {
    const r = monthMatchRecap([rec("2025-05-03T10:00:00+09:00"), rec("2025-05-03T11:00:00+09:00", { result: "draw" }), rec("2025-05-03T12:00:00+09:00", { result: "loss" })], "2025-05", NOW)!;
    expect([r.win, r.loss, r.draw, r.rate]).toEqual([1, 1, 1, 50]);
    expect(monthMatchRecap([rec("2025-05-03T11:00:00+09:00", { result: "draw" })], "2025-05", NOW)!.rate).toBeNull();
  });

  it("ranks opponents by matches, then wins, then id, and the most-played character by records, then id", () => {
    const list = [
      ...["c", "c", "a", "a", "b", "b", "d"].map((opp, i) => rec(`2025-05-0${1 + (i % 7)}T10:00:00+09:00`, { oppCharId: opp, result: opp === "a" ? "loss" : "win", yourCharId: i < 3 ? "y2" : i < 6 ? "y1" : "y3" })),
    ];
    const r = monthMatchRecap(list, "2025-05", NOW)!;
    expect(r.top.map((o) => o.charId)).toEqual(["b", "c", "a"]);
    expect(r.top[2]).toEqual({ charId: "a", matches: 2, win: 0, loss: 2, draw: 0 });
    expect(r.mostPlayed).toBe("y1");
  });

  it("the current month is partial and its days after today have no figure", () => {
    const r = monthMatchRecap([rec("2025-06-02T10:00:00+09:00")], "2025-06", NOW)!;
    expect(r.partial).toBe(true);
    expect(r.perDayGames.slice(8, 11)).toEqual([0, 0, null]);
  });
});

describe("the activity recap", () => {
  const at = (s: string) => Date.parse(s);
  it("clips sessions to the month and to now, and averages the hours per counted weekday", () => {
    const sessions = [
      { s: at("2025-05-31T23:00:00+09:00"), e: at("2025-06-01T01:00:00+09:00") },
      { s: at("2025-06-09T20:00:00+09:00"), e: at("2025-06-09T21:30:00+09:00") },
      { s: at("2025-06-10T11:00:00+09:00"), e: at("2025-06-10T14:00:00+09:00") },
    ];
    const r = monthActivityRecap(sessions, "2025-06", NOW)!;
    expect(r.total).toBe(1 * H + 1.5 * H + 1 * H);
    expect([r.countedDays, r.openedDays, r.partial, r.lead]).toEqual([10, 3, true, 6]);
    expect(r.perDay.slice(0, 2)).toEqual([H, 0]);
    expect(r.perDay[10]).toBeNull();
    // Mondays counted so far: 2 and 9 June; 1.5 h from 20:00 on 9 June.
    expect(r.hourAvg[0][20]).toBe(H / 2);
    expect(r.hourAvg[0][21]).toBe(H / 4);
    expect(monthActivityRecap(sessions, "2025-04", NOW)).toBeNull();
  });
});

describe("the post text", () => {
  const t = (k: string) => lookupText(k, "en");
  const online = monthMatchRecap([rec("2025-05-03T10:00:00+09:00"), rec("2025-05-04T10:00:00+09:00", { result: "draw" })], "2025-05", NOW);
  const activity = monthActivityRecap([{ s: Date.parse("2025-05-03T10:00:00+09:00"), e: Date.parse("2025-05-03T12:31:00+09:00") }], "2025-05", NOW);
  const base = { online, activity, t, lang: "en" as const, monthName: "May 2025", mostPlayedName: "JIN", aboutUrl: "https://toravel.example/en/about/", now: NOW };

  it.each([
    ["combined", "My TEKKEN 8 May 2025 recap\nTime with TEKKEN 8 open: 2h 31m (1 of 31 days)\nOnline matches: 1W 0L 1D (100% win rate)\nMost-played character: JIN\nhttps://toravel.example/en/about/\n#鉄拳8 #TEKKEN8 #TORAVEL"],
    ["activity", "My TEKKEN 8 activity in May 2025\nTime with TEKKEN 8 open: 2h 31m (1 of 31 days)\nhttps://toravel.example/en/about/\n#鉄拳8 #TEKKEN8 #TORAVEL"],
    ["online", "My TEKKEN 8 online matches in May 2025\n1W 0L 1D (100% win rate)\nMost-played character: JIN\nhttps://toravel.example/en/about/\n#鉄拳8 #TEKKEN8 #TORAVEL"],
  ] as const)("the %s text", (kind, want) => {
    expect(buildPostText({ ...base, kind })).toBe(want);
  });

  it("counts the days in the language's plural forms", () => {
    // On the first of the month one day is counted so far; in Japanese the text has no plural.
    const first = monthActivityRecap([{ s: Date.parse("2025-06-01T10:00:00+09:00"), e: Date.parse("2025-06-01T11:00:00+09:00") }], "2025-06", Date.parse("2025-06-01T20:00:00+09:00"));
    const line = (lang: "en" | "ja") =>
      buildPostText({ ...base, t: (k: string) => lookupText(k, lang), lang, kind: "activity", activity: first, monthName: "June 2025", aboutUrl: null, now: Date.parse("2025-06-01T20:00:00+09:00") }).split("\n")[1];
    expect(line("en")).toMatch(/^Time with TEKKEN 8 open: .+ \(1 of 1 day\)$/);
    expect(line("ja")).toMatch(/^TEKKEN8を開いていた時間：.+（1日中1日）$/);
    expect(buildPostText({ ...base, kind: "activity" }).split("\n")[1]).toBe("Time with TEKKEN 8 open: 2h 31m (1 of 31 days)");
  });

  it("with neither part the text is the hashtag line alone", () => {
    expect(buildPostText({ ...base, online: null, kind: "activity", activity: null })).toBe("#鉄拳8 #TEKKEN8 #TORAVEL");
  });

  it("the current month's title says how far it goes", () => {
    const june = monthActivityRecap([{ s: Date.parse("2025-06-03T10:00:00+09:00"), e: Date.parse("2025-06-03T11:00:00+09:00") }], "2025-06", NOW);
    const text = buildPostText({ ...base, kind: "activity", activity: june, monthName: "June 2025", aboutUrl: null });
    expect(text.split("\n")[0]).toBe("My TEKKEN 8 activity in June 2025 (through June 2025 10)");
    const both = buildPostText({ ...base, kind: "combined", activity: june, online: monthMatchRecap([rec("2025-06-02T10:00:00+09:00")], "2025-06", NOW), monthName: "June 2025" });
    expect(both.split("\n")[0]).toBe("My TEKKEN 8 June 2025 recap (through June 2025 10)");
  });
});
