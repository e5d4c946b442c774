// A zone with daylight saving: 2026-03-29 has 23 hours, 2026-10-25 has 25.
process.env.TZ = "Europe/Berlin";

import { describe, expect, it } from "vitest";
import {
  HOUR_MS,
  MINUTE_MS,
  clipToWeeks,
  dateKey,
  dayCalendar4w,
  dayLevel,
  dayPieces,
  dayTotals,
  formatDuration,
  hourCells,
  hourLevel,
  hourMatrix,
  insight,
  insightText,
  latestSessionLength,
  mergeRunning,
  monthRange,
  monthStats,
  overlap,
  parseDateKey,
  sidePeriod,
  todayPieces,
  weekRange,
  type PlaySession,
} from "../../../lib/playtime/stats";

/** Local wall time. */
const at = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const EN: Record<string, string> = {
  "playtime.hoursMins": "{h}h {m}m",
  "playtime.hours": "{h}h",
  "playtime.minutes": "{n}m",
  "playtime.insightSame": "same {period}",
  "playtime.insightSplit": "split {weekday}/{weekend}",
  "playtime.insightWeekday": "weekday {period}",
  "playtime.insightWeekend": "weekend {period}",
  "playtime.insightSpread": "spread",
};
const t = (k: string) => EN[k] ?? k;

/** One session a day on the given weekdays (0 = Monday) for `weeks` weeks from a Monday. */
function daily(monday: number, weeks: number, weekdays: number[], hour: number, minutes: number): PlaySession[] {
  const out: PlaySession[] = [];
  const d = new Date(monday);
  for (let w = 0; w < weeks; w++) {
    for (const wd of weekdays) {
      const s = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 7 * w + wd, hour).getTime();
      out.push({ s, e: s + minutes * MINUTE_MS });
    }
  }
  return out;
}

describe("levels and durations", () => {
  it("puts each boundary on the level above it", () => {
    const day: [number, number][] = [
      [-1, 0], [0, 0], [1, 1], [HOUR_MS - 1, 1], [HOUR_MS, 2], [2 * HOUR_MS - 1, 2], [2 * HOUR_MS, 3],
      [3 * HOUR_MS - 1, 3], [3 * HOUR_MS, 4], [20 * HOUR_MS, 4],
    ];
    for (const [ms, want] of day) expect(dayLevel(ms), `day ${ms}`).toBe(want);
    const hour: [number, number][] = [
      [0, 0], [1, 1], [15 * MINUTE_MS - 1, 1], [15 * MINUTE_MS, 2], [30 * MINUTE_MS - 1, 2], [30 * MINUTE_MS, 3],
      [45 * MINUTE_MS - 1, 3], [45 * MINUTE_MS, 4],
    ];
    for (const [ms, want] of hour) expect(hourLevel(ms), `hour ${ms}`).toBe(want);
  });

  it("words whole minutes, hours alone when the minutes are zero", () => {
    const cases: [number, string][] = [
      [59_999, "0m"], [-5_000, "0m"], [60_000, "1m"], [3_600_000, "1h"], [5_460_000, "1h 31m"], [7_199_999, "1h 59m"],
      [36_000_000, "10h"],
    ];
    for (const [ms, want] of cases) expect(formatDuration(ms, t), String(ms)).toBe(want);
  });
});

describe("days", () => {
  it("splits a session at midnight and lists the next day's piece from 00:00", () => {
    const s = [{ s: at(2026, 5, 4, 23, 30), e: at(2026, 5, 5, 0, 45) }];
    expect(Object.fromEntries(dayTotals(s))).toEqual({ "2026-05-04": 30 * MINUTE_MS, "2026-05-05": 45 * MINUTE_MS });
    expect(dayPieces(s, "2026-05-05")).toEqual([{ from: at(2026, 5, 5), to: at(2026, 5, 5, 0, 45), fromPrevDay: true, toNextDay: false }]);
    expect(dayPieces(s, "2026-05-04")).toEqual([{ from: at(2026, 5, 4, 23, 30), to: at(2026, 5, 5), fromPrevDay: false, toNextDay: true }]);
  });

  it("counts the real length of days across a daylight-saving change", () => {
    const spring = [{ s: at(2026, 3, 28, 22), e: at(2026, 3, 30, 1) }];
    expect(Object.fromEntries(dayTotals(spring))).toEqual({ "2026-03-28": 2 * HOUR_MS, "2026-03-29": 23 * HOUR_MS, "2026-03-30": HOUR_MS });
    const autumn = [{ s: at(2026, 10, 25), e: at(2026, 10, 26) }];
    expect(Object.fromEntries(dayTotals(autumn))).toEqual({ "2026-10-25": 25 * HOUR_MS });
    // 00:00-04:00 on the autumn Sunday is five hours; the repeated 02:00 hour holds two of them.
    const m = hourMatrix([{ s: at(2026, 10, 25), e: at(2026, 10, 25, 4) }]);
    expect(m[6].slice(0, 5)).toEqual([HOUR_MS, HOUR_MS, 2 * HOUR_MS, HOUR_MS, 0]);
    expect(weekRange(0, at(2026, 3, 29, 12))).toEqual({ from: at(2026, 3, 23), to: at(2026, 3, 30) });
    expect(weekRange(0, at(2026, 3, 29, 12)).to - weekRange(0, at(2026, 3, 29, 12)).from).toBe(167 * HOUR_MS);
  });

  it("starts the 4-week strip on the Monday three weeks before this week's", () => {
    const cases: [number, string, string, number][] = [
      // now, first cell, last cell, cells in the future
      [at(2026, 5, 6, 12), "2026-04-13", "2026-05-10", 4],
      [at(2026, 5, 4, 0, 0), "2026-04-13", "2026-05-10", 6],
      [at(2026, 5, 10, 23, 59), "2026-04-13", "2026-05-10", 0],
      [at(2026, 4, 1, 9), "2026-03-09", "2026-04-05", 4],
    ];
    for (const [now, first, last, future] of cases) {
      const cells = dayCalendar4w([{ s: at(2026, 4, 13, 10), e: at(2026, 4, 13, 11) }], now);
      expect(cells.length).toBe(28);
      expect([cells[0].date, cells[27].date, cells.filter((c) => c.future).length], dateKey(now)).toEqual([first, last, future]);
      expect(new Set(cells.map((c) => c.date)).size).toBe(28);
    }
    const cells = dayCalendar4w([{ s: at(2026, 4, 13, 10), e: at(2026, 4, 13, 11) }], at(2026, 5, 6, 12));
    expect(cells[0].total).toBe(HOUR_MS);
  });

  it("reads only real date and month keys", () => {
    expect(parseDateKey("2026-02-29")).toBeNull();
    expect(parseDateKey("2026-2-01")).toBeNull();
    expect(parseDateKey("2026-03-29")).toBe(at(2026, 3, 29));
    expect(monthRange("2026-13")).toBeNull();
    expect(monthRange("2026-00")).toBeNull();
    expect(monthRange("2026-10")).toEqual({ from: at(2026, 10, 1), to: at(2026, 11, 1) });
  });
});

describe("ranges and months", () => {
  const sessions: PlaySession[] = [
    { s: at(2026, 5, 2, 10), e: at(2026, 5, 2, 11) },
    { s: at(2026, 5, 2, 20), e: at(2026, 5, 2, 20, 30) },
    { s: at(2026, 5, 31, 23), e: at(2026, 6, 1, 2, 30) },
  ];

  it("sums each month's share, the longest piece and where it enters the month", () => {
    expect(monthStats(sessions, "2026-05")).toEqual({ total: 2.5 * HOUR_MS, days: 2, average: 1.25 * HOUR_MS, longest: HOUR_MS, longestDate: "2026-05-02" });
    expect(monthStats(sessions, "2026-06")).toEqual({ total: 2.5 * HOUR_MS, days: 1, average: 2.5 * HOUR_MS, longest: 2.5 * HOUR_MS, longestDate: "2026-06-01" });
    expect(monthStats(sessions, "2026-07")).toEqual({ total: 0, days: 0, average: 0, longest: 0, longestDate: null });
  });

  it("clips to the weeks before now and to now", () => {
    const now = at(2026, 5, 6, 12);
    const from = at(2026, 2, 16);
    const clipped = clipToWeeks(
      [{ s: from - HOUR_MS, e: from + HOUR_MS }, { s: from - 3 * HOUR_MS, e: from - HOUR_MS }, { s: now - HOUR_MS, e: now + HOUR_MS }],
      12,
      now,
    );
    expect(clipped).toEqual([{ s: from, e: from + HOUR_MS }, { s: now - HOUR_MS, e: now }]);
    expect(overlap(sessions, at(2026, 5, 2, 10, 30), at(2026, 5, 2, 20, 15))).toBe(45 * MINUTE_MS);
    expect(latestSessionLength(sessions)).toBe(3.5 * HOUR_MS);
    expect(latestSessionLength([])).toBe(0);
  });

  it("averages an hour cell over the weekdays since the first session", () => {
    const now = at(2026, 5, 6, 23); // a Wednesday
    // Mondays 20:00-20:30 on the last three Mondays, the first session on 2026-04-20.
    const s = daily(at(2026, 4, 20), 3, [0], 20, 30);
    const cells = hourCells(s, 12, now);
    expect(cells[0][20]).toEqual({ total: 90 * MINUTE_MS, count: 3, average: 30 * MINUTE_MS });
    expect(cells[2][20]).toEqual({ total: 0, count: 0, average: 0 });
    expect(hourLevel(cells[0][20].average)).toBe(3);
  });

  it("puts the running session in place of its stored start", () => {
    const stored = [{ s: 100, e: 200 }, { s: 50, e: 60 }];
    expect(mergeRunning(stored, { s: 100, l: 500, m: false })).toEqual([{ s: 50, e: 60 }, { s: 100, e: 500 }]);
    expect(mergeRunning(stored, { s: 300, l: 300, m: false })).toEqual([{ s: 50, e: 60 }, { s: 100, e: 200 }]);
    expect(mergeRunning(stored, null)).toEqual([{ s: 50, e: 60 }, { s: 100, e: 200 }]);
  });
});

describe("insight", () => {
  const monday = at(2026, 2, 16);

  it("names weekday nights for play only on weekday evenings over eleven weeks", () => {
    const s = daily(monday, 11, [0, 1, 2, 3, 4], 19, 60);
    const p = insight(s);
    expect(p).toEqual({ kind: "weekday", period: "night" });
    expect(insightText(p!, t)).toBe("weekday playtime.periodIn.night");
  });

  it("needs 21 days of span, 5 hours and 6 dates, each exactly at its threshold", () => {
    // Six sessions of 50 minutes; the last ends exactly 504 h after the first starts.
    const first = at(2026, 3, 2, 20);
    const base = (lastEnd: number, minutes = 50): PlaySession[] => {
      const out = [0, 1, 2, 3, 4].map((i) => ({ s: first + i * 86_400_000 * 3, e: first + i * 86_400_000 * 3 + minutes * MINUTE_MS }));
      out.push({ s: lastEnd - minutes * MINUTE_MS, e: lastEnd });
      return out;
    };
    const ok = base(first + 504 * HOUR_MS);
    expect(insight(ok), "at every threshold").not.toBeNull();
    expect(insight(base(first + 504 * HOUR_MS - 1)), "span a millisecond short").toBeNull();
    const short = base(first + 504 * HOUR_MS);
    short[0] = { s: short[0].s, e: short[0].e - 1 };
    expect(insight(short), "total a millisecond short").toBeNull();
    expect(insight(ok.slice(1).concat({ s: ok[1].s + 2 * HOUR_MS, e: ok[1].s + 2 * HOUR_MS + 50 * MINUTE_MS })), "five dates").toBeNull();
    expect(insight(daily(monday, 3, [0, 1, 2, 3, 4, 5, 6], 20, 120).filter((x) => x.s < monday + 20 * 86_400_000)), "twenty days").toBeNull();
  });

  it("counts a side only from 2 hours in 3 distinct weeks", () => {
    // Weekday nights decide; the weekend side has mornings in two or three weeks.
    const weekdays = daily(monday, 6, [0, 1, 2, 3, 4], 19, 60);
    const weekend = (weeks: number, minutes: number) => daily(monday, weeks, [5], 9, minutes);
    expect(insight(weekdays.concat(weekend(3, 40)))).toEqual({ kind: "split", weekday: "night", weekend: "morning" });
    expect(insight(weekdays.concat(weekend(2, 60)))).toEqual({ kind: "weekday", period: "night" });
    expect(insight(weekdays.concat(weekend(3, 39)))).toEqual({ kind: "weekday", period: "night" });
    expect(insight(weekdays.concat(daily(monday, 6, [6], 20, 60)))).toEqual({ kind: "same", period: "night" });
    expect(insight(daily(monday, 6, [5, 6], 14, 60))).toEqual({ kind: "weekend", period: "afternoon" });
  });

  it("picks a period or an adjacent pair from the shares at their exact thresholds", () => {
    const cases: [number[], string | null][] = [
      [[40, 30, 30, 0], "lateNight"],
      [[30, 40, 30, 0], "morning"],
      [[40, 31, 29, 0], "lateNightMorning"],
      [[39, 31, 30, 0], "lateNightMorning"],
      [[0, 35, 35, 30], "morningAfternoon"],
      [[30, 0, 35, 35], "afternoonNight"],
      [[35, 30, 0, 35], "nightLateNight"],
      [[35, 0, 35, 30], null],
      [[34, 0, 35, 31], null],
      [[25, 25, 25, 25], null],
      [[0, 0, 0, 100], "night"],
      [[0, 0, 0, 0], null],
    ];
    for (const [shares, want] of cases) expect(sidePeriod(shares.map((x) => x * 60_000)), shares.join(",")).toBe(want);
  });

  it("says spread when both sides count but neither leans", () => {
    const s = daily(monday, 6, [0, 1, 2, 3, 4, 5, 6], 0, 60)
      .concat(daily(monday, 6, [0, 1, 2, 3, 4, 5, 6], 7, 60))
      .concat(daily(monday, 6, [0, 1, 2, 3, 4, 5, 6], 13, 60))
      .concat(daily(monday, 6, [0, 1, 2, 3, 4, 5, 6], 19, 60));
    const p = insight(s);
    expect(p).toEqual({ kind: "spread" });
    expect(insightText(p!, t)).toBe("spread");
  });
});

describe("playtime of today", () => {
  it("cuts sessions at local midnight and at now", () => {
    const midnight = new Date(2026, 11, 15, 0, 0, 0).getTime();
    const now = midnight + 10 * 3_600_000;
    const parts = todayPieces([
      { s: midnight - 30 * 60_000, e: midnight + 45 * 60_000 },
      { s: midnight + 9 * 3_600_000, e: midnight + 11 * 3_600_000 },
    ], now);
    expect(parts.map((p) => [p.from - midnight, p.to - midnight])).toEqual([[0, 45 * 60_000], [9 * 3_600_000, 10 * 3_600_000]]);
    expect(parts.reduce((a, p) => a + p.to - p.from, 0)).toBe(105 * 60_000);
  });

  it.each([[0, 0], [1, 1], [3_599_999, 1], [3_600_000, 2], [7_200_000, 3], [10_800_000, 4]])("%i ms is heat %i", (ms, level) =>
    expect(dayLevel(ms)).toBe(level),
  );
});
