import { describe, expect, it } from "vitest";
import * as P from "../../../lib/practice/drills";
import { K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import { insertMove } from "../../../lib/moveref/refText";
import { freshStore, stamp, T0 } from "../store/helpers";

const DAY = 86_400_000;
// Wednesday 2026-03-04, noon local time: weeks and months are counted in local time.
const NOW = new Date(2026, 2, 4, 12, 0, 0).getTime();
const day = (offset: number) => P.localDate(NOW + offset * DAY);

describe("drill categories", () => {
  it.each([
    ["tekken8", ["exPunish", "exWhiffPunish", "exLowGuard", "exThrowBreak", "exAntiMash", "exCombo", "exSidestep", "exInput"]],
    ["sf6", ["exPunish", "exWhiffPunishSf6", "exAntiAir", "exLowGuard", "exThrowBreak", "exAntiMash", "exImpact", "exCombo", "exInput"]],
  ] as const)("%s: the match-log group in order, then the two practice-only categories", (game, log) => {
    const cats = P.DRILL_CATEGORIES[game];
    expect(cats.filter((c) => c.group === "log").map((c) => c.id)).toEqual(log);
    expect(cats.filter((c) => c.group === "practice").map((c) => c.id)).toEqual(["hitConfirm", "charControl"]);
  });

  it.each([
    ["exLowGuard", "tekken8", "logtag.exLowGuard"],
    ["exImpact", "sf6", "logtag.exImpact"],
    ["hitConfirm", "sf6", "practice.label.hitConfirm"],
    ["charControl", "tekken8", "practice.label.charControl"],
  ] as const)("names %s in %s with %s", (id, game, key) => {
    expect(P.categoryNameKey(id, game)).toBe(key);
  });
});

describe("the saved drill", () => {
  const base: P.DrillDraft = { name: "", memo: "", refs: [] };
  it.each([
    ["trims the name and leaves a blank memo out", { name: "  throw breaks ", memo: "   " }, { name: "throw breaks", memo: undefined }],
    ["cuts the name at 120 characters", { name: "あ".repeat(130) }, { name: "あ".repeat(120) }],
    ["cuts the memo at 500 characters", { name: "n", memo: "m".repeat(501) }, { name: "n", memo: "m".repeat(500) }],
    ["counts an astral character as one", { name: "🥋".repeat(121) }, { name: "🥋".repeat(120) }],
  ] as const)("%s", (_label, over, want) => {
    const d = P.drillOfDraft({ ...base, ...over }, "tekken8", stamp(T0));
    expect(d.name).toBe(want.name);
    expect(d.memo).toBe((want as { memo?: string }).memo);
  });

  it("keeps only references whose name is still in the name or memo, and drops refs when none remain", () => {
    const refs = [
      { id: "Jin-1", name: "Jab", side: "your" as const },
      { id: "Kaz-df1", name: "Spinning Demon" },
      { id: "Kaz-db4", name: "Left Splits Kick" },
    ];
    const d = P.drillOfDraft({ ...base, name: "Block Spinning Demon", memo: "then Jab", refs }, "g");
    expect(d.refs?.map((r) => r.id)).toEqual(["Jin-1", "Kaz-df1"]);
    expect(P.drillOfDraft({ ...base, name: "plain", memo: "", refs }, "g").refs).toBeUndefined();
  });

  it("keeps id, creation stamp and game of an edited drill and takes the fallback game only for a new one", () => {
    const kept = P.drillOfDraft({ ...base, name: "x", id: "prac-1", createdAt: "2025-01-01T00:00:00.000Z", gameId: "sf6" }, "tekken8", stamp(T0));
    expect([kept.id, kept.createdAt, kept.gameId]).toEqual(["prac-1", "2025-01-01T00:00:00.000Z", "sf6"]);
    const fresh = P.drillOfDraft({ ...base, name: "x" }, "tekken8", stamp(T0));
    expect(fresh.id).toMatch(/^prac-/);
    expect([fresh.createdAt, fresh.gameId]).toEqual([stamp(T0), "tekken8"]);
  });

  it("gives a new drill the largest order + 1, the first drill 0, and keeps an order it has", () => {
    freshStore();
    P.saveDrill(P.drillOfDraft({ ...base, name: "first" }, "g"));
    expect(P.drills().map((d) => d.order)).toEqual([0]);
    S.writeJson(K.practice, [{ id: "a", name: "a", order: 7, createdAt: stamp(T0) }, { id: "b", name: "b", order: 3, createdAt: stamp(T0) }]);
    P.saveDrill(P.drillOfDraft({ ...base, name: "new", id: "c" }, "g"));
    P.saveDrill({ ...P.drills().find((d) => d.id === "b")!, name: "renamed" });
    expect(Object.fromEntries(P.drills().map((d) => [d.id, d.order]))).toEqual({ a: 7, b: 3, c: 8 });
  });

  it("drops only the references of the side whose character changed; a reference without a side is the opponent's", () => {
    const refs = [{ id: "1", name: "a", side: "your" as const }, { id: "2", name: "b", side: "opp" as const }, { id: "3", name: "c" }];
    expect(P.dropSideRefs(refs, "your").map((r) => r.id)).toEqual(["2", "3"]);
    expect(P.dropSideRefs(refs, "opp").map((r) => r.id)).toEqual(["1"]);
  });
});

describe("inserting a move into a drill's text", () => {
  it.each([
    ["a name not ending in white space gets exactly one space", "Block", 5, "Block Spinning Demon"],
    ["after a space no second space", "Block ", 6, "Block Spinning Demon"],
    ["after an ideographic space no second space", "見てから\u3000", 5, "見てから\u3000Spinning Demon"],
    ["in the middle a space on either side", "ab", 1, "a Spinning Demon b"],
  ])("%s", (_label, text, at, want) => {
    expect(insertMove({ text, refs: [] }, { id: "Kaz-df1", name: "Spinning Demon", cmd: "df+1" }, at).text).toBe(want);
  });
});

describe("ordering", () => {
  const d = (id: string, order: number | undefined, createdAt: string) => ({ id, order, createdAt });
  it("sorts by order (missing as 0), then creation", () => {
    const list = [d("c", 1, "2026-01-03"), d("a", undefined, "2026-01-02"), d("b", 0, "2026-01-01"), d("z", -1, "2026-01-09")];
    expect(P.sortDrills(list).map((x) => x.id)).toEqual(["z", "b", "a", "c"]);
  });

  const list = [d("a", 0, "1"), d("b", 1, "2"), d("c", 2, "3"), d("e", 3, "4")];
  it.each([
    ["before the target", "e", "b", false, { e: 1, b: 2, c: 3 }],
    ["after the target", "a", "c", true, { b: 0, c: 1, a: 2 }],
    ["to the end without a target", "b", null, false, { c: 1, e: 2, b: 3 }],
    ["onto itself: nothing", "b", "b", false, {}],
    ["to an unknown target: nothing", "b", "x", false, {}],
  ] as const)("moves a drill %s and returns only the drills whose order changes", (_label, moved, target, after, want) => {
    const out = P.reorderDrills(list, moved, target, after);
    expect(Object.fromEntries(out.map((x) => [x.id, x.order]))).toEqual(want);
  });

  it("renumbers stale orders, so a moved drill cannot land behind a drill it was put before", () => {
    const stale = [d("a", 5, "1"), d("b", 6, "2"), d("c", 7, "3")];
    const changed = new Map(P.reorderDrills(stale, "c", "b").map((x) => [x.id, x.order]));
    const next = stale.map((x) => ({ ...x, order: changed.get(x.id) ?? x.order }));
    expect(P.sortDrills(next).map((x) => x.id)).toEqual(["a", "c", "b"]);
  });
});

describe("check-offs", () => {
  it("shows seven days, six days ago to today", () => {
    expect(P.last7Days([day(-6), day(-3), day(0), day(-7), day(1)], NOW)).toEqual([true, false, false, true, false, false, true]);
  });

  it("counts today's checks of existing drills only", () => {
    const checks = [{ itemId: "a", date: day(0) }, { itemId: "gone", date: day(0) }, { itemId: "a", date: day(-1) }];
    expect(P.checkedToday(checks, [{ id: "a" }], NOW)).toEqual([{ itemId: "a", date: day(0) }]);
  });

  it("lays the calendar out from the Monday three weeks before this week's, marks future days and skips deleted drills", () => {
    const checks = [
      { itemId: "a", date: day(0) },
      { itemId: "b", date: day(0) },
      { itemId: "gone", date: day(0) },
      { itemId: "a", date: day(-23) },
      { itemId: "a", date: day(-24) },
    ];
    const cal = P.checkCalendar(checks, [{ id: "a" }, { id: "b" }], 4, NOW);
    expect(cal).toHaveLength(28);
    expect(cal[0].date).toBe(day(-23)); // Monday 9 February for Wednesday 4 March
    expect(new Date(NOW - 23 * DAY).getDay()).toBe(1);
    expect(cal[0].count).toBe(1);
    const today = cal.find((c) => c.date === day(0))!;
    expect([today.count, today.future]).toEqual([2, false]);
    expect(cal.filter((c) => c.future).map((c) => c.date)).toEqual([day(1), day(2), day(3), day(4)]);
    expect(P.checkCalendar([], [], 1, NOW).map((c) => c.date)).toEqual([day(-2), day(-1), day(0), day(1), day(2), day(3), day(4)]);
  });

  it("keeps a check's note only when it has text, and unchecking leaves a tombstone that a new check removes", () => {
    const t = freshStore();
    P.checkOff("a", "2026-03-01", "  ");
    expect(P.checks()).toEqual([{ itemId: "a", date: "2026-03-01", updatedAt: stamp(T0) }]);
    P.checkOff("a", "2026-03-01", " good ");
    expect(P.checks()[0].memo).toBe("good");
    t.advance(5);
    P.uncheck("a", "2026-03-01");
    expect(P.checks()).toEqual([]);
    expect(P.checkTombstones()).toEqual([{ itemId: "a", date: "2026-03-01", at: stamp(T0 + 5) }]);
    P.checkOff("a", "2026-03-01");
    expect(P.checkTombstones()).toEqual([]);
  });

  it("builds a month grid Monday first", () => {
    const march = P.monthGrid(2026, 2); // 1 March 2026 is a Sunday
    expect(march.slice(0, 7)).toEqual([null, null, null, null, null, null, "2026-03-01"]);
    expect(march.filter(Boolean)).toHaveLength(31);
    expect(P.monthGrid(2026, 5)[0]).toBe("2026-06-01"); // a Monday: no padding
  });
});

describe("facts from the match log", () => {
  const at = (ms: number) => new Date(ms).toISOString();
  const rec = (ago: number, oppCharId: string, tags: string[]) => ({ oppCharId, createdAt: at(NOW - ago), tags });
  it("counts log-group tags per opponent within the last 30 days, most frequent first", () => {
    const records = [
      rec(DAY, "kaz", ["exLowGuard", "attack"]),
      rec(2 * DAY, "kaz", ["exLowGuard"]),
      rec(3 * DAY, "jin", ["exThrowBreak", "exLowGuard"]),
      rec(P.FACTS_WINDOW_MS, "jin", ["exThrowBreak"]),
      rec(31 * DAY, "kaz", ["exLowGuard"]),
      rec(DAY, "jin", ["hitConfirm", "overAggressive"]),
      rec(DAY, "jin", []),
      { oppCharId: "jin", createdAt: "not a date", tags: ["exPunish"] },
    ];
    expect(P.labelFacts(records, "tekken8", NOW)).toEqual([
      { label: "exLowGuard", oppCharId: "kaz", count: 2 },
      { label: "exThrowBreak", oppCharId: "jin", count: 2 },
      { label: "exLowGuard", oppCharId: "jin", count: 1 },
    ]);
  });

  it("uses the build's categories: an SF6-only tag counts there and not in TEKKEN 8", () => {
    const records = [rec(DAY, "ryu", ["exAntiAir"]), rec(DAY, "ryu", ["exSidestep"])];
    expect(P.labelFacts(records, "sf6", NOW).map((f) => f.label)).toEqual(["exAntiAir"]);
    expect(P.labelFacts(records, "tekken8", NOW).map((f) => f.label)).toEqual(["exSidestep"]);
  });

  it("counts tagged matches per local month for the last three months, against one opponent when given", () => {
    const inMonth = (y: number, m: number, d = 10) => new Date(y, m, d, 12).toISOString();
    const records = [
      { oppCharId: "kaz", createdAt: inMonth(2026, 2), tags: ["exLowGuard"] },
      { oppCharId: "jin", createdAt: inMonth(2026, 2, 1), tags: ["exLowGuard"] },
      { oppCharId: "kaz", createdAt: inMonth(2026, 0, 31), tags: ["exLowGuard"] },
      { oppCharId: "kaz", createdAt: inMonth(2025, 11, 31), tags: ["exLowGuard"] },
      { oppCharId: "kaz", createdAt: inMonth(2026, 1), tags: ["exThrowBreak"] },
    ];
    expect(P.labelMonthly(records, "exLowGuard", undefined, 3, NOW)).toEqual([
      { year: 2026, month: 0, count: 1 },
      { year: 2026, month: 1, count: 0 },
      { year: 2026, month: 2, count: 2 },
    ]);
    expect(P.labelMonthly(records, "exLowGuard", "kaz", 3, NOW).map((m) => m.count)).toEqual([1, 0, 1]);
    expect([P.barHeight(0, 4), P.barHeight(1, 4), P.barHeight(4, 4), P.barHeight(0, 0)]).toEqual([6, 19, 58, 6]);
  });
});

describe("sharing drills", () => {
  it("sends own drills only: an adopted copy is withdrawn, a copy of an adopted combo is neither sent nor withdrawn", async () => {
    const { collectPayloads } = await import("../../../lib/community/contribution");
    freshStore();
    S.writeJson(K.practice, [
      { id: "prac-own", name: " own drill ", memo: "m", createdAt: stamp(T0) },
      { id: "prac-adopted", name: "adopted", srcId: "00000000-0000-4000-8000-000000000001", createdAt: stamp(T0) },
      { id: "prac-combo", name: "from an adopted combo", comboId: "combo-1", comboCopy: true, createdAt: stamp(T0) },
      { id: "prac-blank", name: "   ", createdAt: stamp(T0) },
    ]);
    const p = collectPayloads("ja", false).practice;
    expect(p.rows.map((r) => [r.item_id, r.name])).toEqual([["prac-own", "own drill"]]);
    expect(p.tombstones).toEqual(["prac-adopted"]);
  });
});
