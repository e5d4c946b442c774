import { beforeEach, describe, expect, it } from "vitest";
import { normalForm } from "../../../lib/scan/rosterMatch";
import {
  bumpSf6ResultSeen,
  configureSf6SideForTests,
  decideSf6Side,
  importedOwnCharIds,
  recordSf6MyChar,
  RESULT_SEEN_KEY,
  setSf6YouLeft,
  sf6MyChar,
  sf6ResultsAhead,
  sf6ResultSeenEntry,
  sf6VsSideLabel,
} from "../../../lib/matchlog/sf6Side";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { configureStore } from "../../../lib/store/localStore";
import type { MatchLog } from "../../../lib/matchlog/types";

let now = 1_000_000_000;
let session: MemoryStorage;
let events: string[];

beforeEach(() => {
  now = 1_700_000_000_000;
  session = new MemoryStorage();
  events = [];
  configureStore({ storage: new MemoryStorage() });
  configureSf6SideForTests({ now: () => now, session: () => session as unknown as Storage, emit: (n) => events.push(n) });
});

describe("side decision", () => {
  it.each([
    ["same character on both sides", "Ryu", "RYU", [], "same"],
    ["only the left name is the user's", "Ryu", "Ken", ["Ryu"], "L"],
    ["only the right name is the user's", "Ryu", "Ken", ["ken"], "R"],
    ["both are the user's", "Ryu", "Ken", ["Ryu", "Ken"], null],
    ["neither is", "Ryu", "Ken", ["Luke"], null],
  ])("%s", (_, l, r, own, want) => {
    expect(decideSf6Side(l, r, own as string[], normalForm)).toBe(want);
  });

  it("names the imported own characters of the game only", () => {
    const logs = [
      { id: "a", gameId: "sf6", yourCharId: "c1", oppCharId: "x", wavuAt: ["t"] },
      { id: "b", gameId: "sf6", yourCharId: "c2", oppCharId: "x" },
      { id: "c", gameId: "other", yourCharId: "c3", oppCharId: "x", wavuAt: ["t"] },
    ] as MatchLog[];
    expect([...importedOwnCharIds(logs, "sf6")]).toEqual(["c1"]);
  });

  it("sends the side event the first time and on a change only", () => {
    expect(sf6VsSideLabel()).toBeNull();
    setSf6YouLeft(true);
    setSf6YouLeft(true);
    setSf6YouLeft(false);
    expect(events.filter((e) => e === "toravel:sf6-vs-side")).toHaveLength(2);
    expect(sf6VsSideLabel()).toBe("2P");
  });
});

describe("own character record", () => {
  it("accepts only a newer valid record and tells a character change", () => {
    expect(recordSf6MyChar({ en: "", at: new Date(now).toISOString(), by: "you" })).toBe(false);
    expect(recordSf6MyChar({ en: "Ryu", at: "not a time", by: "you" })).toBe(false);
    expect(recordSf6MyChar({ en: "Ryu", at: "2026-01-02T00:00:00Z", by: "you" })).toBe(true);
    expect(recordSf6MyChar({ en: "Ken", at: "2026-01-01T00:00:00Z", by: "user" })).toBe(false);
    expect(recordSf6MyChar({ en: "Ryu", at: "2026-01-03T00:00:00Z", by: "bbc" })).toBe(true);
    expect(sf6MyChar()).toEqual({ en: "Ryu", at: "2026-01-03T00:00:00Z", by: "bbc" });
    expect(events.filter((e) => e === "toravel:sf6-mychar")).toHaveLength(1);
  });
});

describe("result screens per record", () => {
  it("counts once within 30 s, again after, and drops entries six hours old", () => {
    bumpSf6ResultSeen("m1");
    now += 20_000;
    bumpSf6ResultSeen("m1");
    expect(sf6ResultSeenEntry("m1")?.n).toBe(1);
    now += 10_000;
    bumpSf6ResultSeen("m1");
    expect(sf6ResultSeenEntry("m1")?.n).toBe(2);
    expect(sf6ResultsAhead(sf6ResultSeenEntry("m1"), 1)).toBe(true);
    expect(sf6ResultsAhead(sf6ResultSeenEntry("m1"), 2)).toBe(false);
    now += 21_600_000;
    expect(sf6ResultSeenEntry("m1")).toBeUndefined();
  });

  it("ignores malformed stored entries", () => {
    session.setItem(RESULT_SEEN_KEY, JSON.stringify({ a: { n: "1", at: now }, b: { n: 1 }, c: { n: 2, at: now } }));
    expect(sf6ResultSeenEntry("a")).toBeUndefined();
    expect(sf6ResultSeenEntry("c")).toEqual({ n: 2, at: now });
  });
});
