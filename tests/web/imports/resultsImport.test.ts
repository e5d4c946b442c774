import { describe, expect, it } from "vitest";
import {
  chooseCandidate,
  formatTekkenId,
  importPendingAt,
  importSlotStart,
  isImportPending,
  looksLikeSteamId,
  nextImportSlot,
  normalizeTekkenId,
  type Candidate,
} from "../../../lib/imports/resultsImport";
import type { MatchLog } from "../../../lib/matchlog/types";

describe("TEKKEN ids", () => {
  it("normalises typed ids and tells a Steam id apart", () => {
    const cases: [string, string | null][] = [
      ["ABCD-1234-EFGH", "ABCD1234EFGH"],
      [" abcd 1234  efgh ", "abcd1234efgh"],
      ["ＡＢＣＤ－１２３４－ＥＦＧＨ", "ABCD1234EFGH"],
      ["ABCD—1234—EFGH", "ABCD1234EFGH"],
      ["ABCD-1234-EFG", null],
      ["ABCD_1234_EFGH", null],
      ["76561198000000001", null],
    ];
    for (const [text, want] of cases) expect(normalizeTekkenId(text), text).toBe(want);
    expect(looksLikeSteamId("7656-1198-0000-00001")).toBe(true);
    expect(looksLikeSteamId("ABCD1234EFGH")).toBe(false);
    expect(formatTekkenId("ABCD1234EFGH")).toBe("ABCD-1234-EFGH");
    expect(formatTekkenId("short")).toBe("short");
  });
});

describe("import slots", () => {
  it("start one minute past each ten minutes and say when a result is expected", () => {
    const base = Date.parse("2026-05-10T20:00:00.000Z");
    expect(importSlotStart(base + 30_000)).toBe(base - 540_000);
    expect(importSlotStart(base + 60_000)).toBe(base + 60_000);
    expect(nextImportSlot(base + 60_000)).toBe(base + 660_000);
    const rec = (minAgo: number, over: Partial<MatchLog> = {}): MatchLog => ({ id: "r", gameId: "g", oppCharId: "c", source: "auto", createdAt: new Date(base - minAgo * 60_000).toISOString(), ...over });
    expect(importPendingAt(rec(1), base)).toBe(base + 600_000);
    expect(importPendingAt(rec(30), base)).toBe(nextImportSlot(base) - 60_000);
    const cases: [string, MatchLog, boolean, boolean][] = [
      ["fresh ranked", rec(5), true, true],
      ["not registered", rec(5), false, false],
      ["40 minutes old", rec(40), true, false],
      ["unranked", rec(5, { onlineMode: "unranked" }), true, false],
      ["manual", rec(5, { source: "manual" }), true, false],
      ["already imported", rec(5, { oppTekkenId: "X" }), true, false],
    ];
    for (const [name, r, registered, want] of cases) expect(isImportPending(r, registered, base), name).toBe(want);
  });
});

describe("choosing among the candidates", () => {
  const c = (id: string, matched: number, byName = false): Candidate => ({ id, name: id, matched, byName, matches: [] });
  it("follows the name, then a clear lead of at least two", () => {
    const cases: { name: string; list: Candidate[]; declined?: string[]; winner: string | null; kind: string; detail?: string }[] = [
      { name: "3 and 3", list: [c("A", 3), c("B", 3)], winner: null, kind: "ambiguous" },
      { name: "3 and 2", list: [c("A", 3), c("B", 2)], winner: "A", kind: "found" },
      { name: "one match only", list: [c("A", 1)], winner: null, kind: "ambiguous" },
      { name: "one by name wins", list: [c("A", 3), c("B", 0, true)], winner: "B", kind: "found" },
      { name: "two by name", list: [c("A", 1, true), c("B", 1, true)], winner: null, kind: "ambiguous" },
      { name: "declined leader", list: [c("A", 3), c("B", 2)], declined: ["A"], winner: "B", kind: "found" },
      { name: "all declined", list: [c("A", 3)], declined: ["A"], winner: null, kind: "none", detail: "declined" },
      { name: "nobody", list: [], winner: null, kind: "none" },
    ];
    for (const k of cases) {
      const out = chooseCandidate(k.list, k.declined ?? []);
      expect(out.winner?.id ?? null, k.name).toBe(k.winner);
      expect(out.kind, k.name).toBe(k.kind);
      expect(out.detail, k.name).toBe(k.detail);
    }
  });
});
