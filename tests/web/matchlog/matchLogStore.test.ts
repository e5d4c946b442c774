process.env.TZ = "Asia/Tokyo";

import { beforeEach, describe, expect, it } from "vitest";
import { configureStore, setWriteGuard, subscribeStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import {
  boundMatchLog,
  deleteMatchLog,
  linkRecentMatch,
  listMatchLogs,
  listMatchLogTombstones,
  matchLogNoteDraft,
  retargetMergedOpponentLogs,
  upsertMatchLog,
  type RecentMatch,
} from "../../../lib/matchlog/matchLogStore";
import type { MatchLog } from "../../../lib/matchlog/types";
import { mergeSnapshot } from "../../../lib/store/snapshot";

const LOGS = "toravel.matchlogs.v1";
const DELETED = "toravel.matchlogs.deleted.v1";
const RECENT = "toravel.recentmatches.v1";
const DAY = 24 * 3600 * 1000;

let storage: MemoryStorage;
let now = Date.parse("2026-06-01T03:00:00.000Z"); // 12:00 in Tokyo
const iso = (ms: number) => new Date(ms).toISOString();

// Match records of another device arrive in a backup or cloud document, merged by the store's document import.
const mergeMatchLogs = (doc: { matchLogs?: unknown[]; deletedMatchLogs?: unknown[] }) =>
  mergeSnapshot({ app: "toravel", sheets: [], games: [], characters: [], ...doc });

function fresh(initial: Record<string, unknown> = {}) {
  storage = new MemoryStorage();
  for (const [k, v] of Object.entries(initial)) storage.setItem(k, JSON.stringify(v));
  configureStore({ storage, events: null, now: () => now, hasUserAgentData: () => false });
}
const stored = <T = MatchLog>(key: string): T[] => JSON.parse(storage.getItem(key) ?? "[]");
const rec = (id: string, p: Partial<MatchLog> = {}): MatchLog => ({
  id, gameId: "tekken8", oppCharId: "law", source: "auto", createdAt: "2026-05-01T00:00:00.000Z", ...p,
});

beforeEach(() => {
  now = Date.parse("2026-06-01T03:00:00.000Z");
  fresh();
});

describe("upsert and delete", () => {
  it("replaces a record in place, appends a new one, stamps both and notifies once", async () => {
    fresh({ [LOGS]: [rec("a"), rec("b")] });
    let calls = 0;
    subscribeStore(() => calls++);
    upsertMatchLog(rec("a", { memo: "edited" }));
    upsertMatchLog(rec("c"));
    await Promise.resolve();
    expect(listMatchLogs().map((r) => [r.id, r.memo, r.updatedAt])).toEqual([
      ["a", "edited", iso(now)],
      ["b", undefined, undefined],
      ["c", undefined, iso(now)],
    ]);
    expect(calls).toBe(1);
  });

  it("writes nothing while the store refuses writes", () => {
    fresh({ [LOGS]: [rec("a")] });
    setWriteGuard(() => true);
    upsertMatchLog(rec("b"));
    deleteMatchLog("a");
    expect(stored(LOGS).map((r) => r.id)).toEqual(["a"]);
    expect(storage.getItem(DELETED)).toBeNull();
  });

  it("deleting twice leaves one tombstone with the first deletion's time", () => {
    fresh({ [LOGS]: [rec("a")] });
    const first = now;
    deleteMatchLog("a");
    now += 60_000;
    deleteMatchLog("a");
    expect(stored(LOGS)).toEqual([]);
    expect(stored(DELETED)).toEqual([{ id: "a", at: iso(first) }]);
  });

  it("does not add back a record the user deleted", () => {
    fresh({ [LOGS]: [rec("a")] });
    deleteMatchLog("a");
    upsertMatchLog(rec("a", { games: ["win", "win"] }));
    expect(stored(LOGS)).toEqual([]);
    now += 181 * DAY; // the tombstone has expired
    upsertMatchLog(rec("a"));
    expect(stored(LOGS).map((r) => r.id)).toEqual(["a"]);
  });

  it("reads unreadable lists as empty and returns only live tombstones", () => {
    fresh();
    storage.setItem(LOGS, "{not json");
    expect(listMatchLogs()).toEqual([]);
    storage.setItem(LOGS, JSON.stringify({ id: "x" }));
    expect(listMatchLogs()).toEqual([]);
    storage.setItem(DELETED, JSON.stringify([{ id: "old", at: iso(now - 181 * DAY) }, { id: "new", at: iso(now - 179 * DAY) }]));
    expect(listMatchLogTombstones().map((t) => t.id)).toEqual(["new"]);
  });
});

describe("shared reads", () => {
  it("hands back the same frozen list until the stored text changes, by this page, a merge or another document", () => {
    fresh({ [LOGS]: [rec("a"), { no: "id" }, rec("b")] });
    const first = listMatchLogs();
    expect(first.map((r) => r.id)).toEqual(["a", "b"]);
    expect(listMatchLogs()).toBe(first);
    expect(Object.isFrozen(first)).toBe(true);

    upsertMatchLog(rec("c"));
    const second = listMatchLogs();
    expect(second).not.toBe(first);
    expect(second.map((r) => r.id)).toEqual(["a", "b", "c"]);

    mergeMatchLogs({ matchLogs: [rec("d", { updatedAt: iso(now) })], deletedMatchLogs: [] });
    expect(listMatchLogs().map((r) => r.id)).toEqual(["a", "b", "c", "d"]);

    // Another window writing the same origin's storage.
    storage.setItem(LOGS, JSON.stringify([rec("z")]));
    expect(listMatchLogs().map((r) => r.id)).toEqual(["z"]);
  });
});

describe("stored bounds", () => {
  it.each<[string, Partial<MatchLog> & Record<string, unknown>, Partial<MatchLog> & Record<string, unknown>]>([
    ["nulls are left out", { memo: null, oppName: null, tags: null } as never, {}],
    ["an empty tag list is left out", { tags: [] }, {}],
    ["the memo is cut to 1,000 characters", { memo: "m".repeat(1200) }, { memo: "m".repeat(1000) }],
    ["an empty memo is left out", { memo: "" }, {}],
    ["the opponent name is trimmed and cut to 40", { oppName: `  ${"n".repeat(45)} ` }, { oppName: "n".repeat(40) }],
    ["a blank opponent name is left out", { oppName: "   " }, {}],
    ["the result follows the games", { games: ["win", "loss", "loss"], result: "win" }, { games: ["win", "loss", "loss"], result: "loss" }],
    ["a result stays when there are no games", { games: [], result: "win" }, { games: [], result: "win" }],
    ["an online id removes the note key", { oppTekkenId: "ABCDEFGHIJKL", oppNoteKey: "name:x" }, { oppTekkenId: "ABCDEFGHIJKL" }],
    ["the read pick's score is rounded", { oppReadPick: { tekkenId: "T", name: "N", score: 0.87654 } }, { oppReadPick: { tekkenId: "T", name: "N", score: 0.877 } }],
    [
      "read lists are capped at 5 reads of 64 characters",
      { yourNameReads: ["a", "b", "c", "d", "e", "f"], oppNameReads: ["x".repeat(70)] },
      { yourNameReads: ["a", "b", "c", "d", "e"], oppNameReads: ["x".repeat(64)] },
    ],
    [
      "votes are capped at 15 and kept only with opponent reads",
      { oppNameReads: ["k"], oppNameVotes: Array.from({ length: 20 }, (_, i) => ({ t: `v${i}`, by: "ja" })) },
      { oppNameReads: ["k"], oppNameVotes: Array.from({ length: 15 }, (_, i) => ({ t: `v${i}`, by: "ja" })) },
    ],
    ["votes without opponent reads are left out", { oppNameVotes: [{ t: "v" }] }, {}],
    ["unknown members travel unchanged", { future: { a: 1 } } as never, { future: { a: 1 } } as never],
  ])("%s", (_label, extra, want) => {
    expect(boundMatchLog(rec("a", extra as Partial<MatchLog>))).toEqual(rec("a", want as Partial<MatchLog>));
  });

  it("stores the bounded form", () => {
    upsertMatchLog(rec("a", { memo: "m".repeat(1001), oppName: "" }));
    const [r] = stored(LOGS);
    expect(r.memo!.length).toBe(1000);
    expect("oppName" in r).toBe(false);
  });
});

describe("merge of a backup or cloud copy", () => {
  const local = [
    rec("same", { updatedAt: "2026-05-10T00:00:00.000Z", memo: "local" }),
    rec("older", { updatedAt: "2026-05-10T00:00:00.000Z", memo: "local" }),
    rec("byCreated", { createdAt: "2026-05-02T00:00:00.000Z", memo: "local" }),
    rec("localDead", { updatedAt: "2026-05-10T00:00:00.000Z" }),
    rec("keep"),
  ];
  it("lets an equal or newer stamp win and a tombstone always win", () => {
    fresh({ [LOGS]: local, [DELETED]: [{ id: "localDead", at: "2026-05-01T00:00:00.000Z" }] });
    mergeMatchLogs({
      matchLogs: [
        rec("same", { updatedAt: "2026-05-10T00:00:00.000Z", memo: "incoming" }),
        rec("older", { updatedAt: "2026-05-09T00:00:00.000Z", memo: "incoming" }),
        rec("byCreated", { createdAt: "2026-05-03T00:00:00.000Z", memo: "incoming" }),
        rec("localDead", { updatedAt: "2026-05-30T00:00:00.000Z" }),
        rec("incomingDead", { updatedAt: "2026-05-30T00:00:00.000Z" }),
        rec("new"),
        null,
      ],
      deletedMatchLogs: [
        { id: "incomingDead", at: "2026-05-01T00:00:00.000Z" },
        { id: "localDead", at: "2026-05-05T00:00:00.000Z" },
        { id: "ancient", at: iso(now - 181 * DAY) },
      ],
    });
    expect(stored(LOGS).map((r) => [r.id, r.memo])).toEqual([
      ["same", "incoming"],
      ["older", "local"],
      ["byCreated", "incoming"],
      ["keep", undefined],
      ["new", undefined],
    ]);
    expect(stored(DELETED)).toEqual([
      { id: "localDead", at: "2026-05-05T00:00:00.000Z" },
      { id: "incomingDead", at: "2026-05-01T00:00:00.000Z" },
    ]);
  });

  it("writes neither list when the second write fails", () => {
    fresh({ [LOGS]: [rec("a")] });
    storage.failNext = (k) => k === DELETED;
    storage.failWith = new Error("disk");
    expect(() => mergeMatchLogs({ matchLogs: [rec("b")], deletedMatchLogs: [{ id: "a", at: iso(now) }] })).toThrow("disk");
    expect(stored(LOGS).map((r) => r.id)).toEqual(["a"]);
    expect(storage.getItem(DELETED)).toBeNull();
  });

  it("merging the same document twice changes nothing the second time", () => {
    fresh({ [LOGS]: local });
    const doc = { matchLogs: [rec("new")], deletedMatchLogs: [{ id: "keep", at: iso(now) }] };
    mergeMatchLogs(doc);
    const once = [storage.getItem(LOGS), storage.getItem(DELETED)];
    mergeMatchLogs(doc);
    expect([storage.getItem(LOGS), storage.getItem(DELETED)]).toEqual(once);
  });
});

describe("recent-match link", () => {
  const entry = (id: string, msAgo: number, p: Partial<RecentMatch> = {}): RecentMatch => ({
    id, gameId: "tekken8", yourCharId: "jin", oppCharId: "law", createdAt: iso(now - msAgo), ...p,
  });
  it("collapses entries of the same characters up to exactly 5 s apart and links the later of two 6 s apart", () => {
    fresh({ [RECENT]: [entry("a", 20_000), entry("b", 15_000), entry("c", 14_000)] });
    linkRecentMatch("law", "mlog-1");
    expect(stored<RecentMatch>(RECENT).map((e) => [e.id, e.logId])).toEqual([
      ["a", undefined],
      ["c", "mlog-1"],
    ]);
  });

  it("passes a dropped entry's link to the kept one and drops entries before yesterday", () => {
    // 12:00 in Tokyo: yesterday began 36 hours ago.
    fresh({
      [RECENT]: [
        entry("old", 36 * 3600_000 + 1),
        entry("y", 36 * 3600_000),
        entry("a", 9000),
        entry("b", 5000, { logId: "mlog-0" }),
        entry("other", 1000, { oppCharId: "king" }),
      ],
    });
    linkRecentMatch("law", "mlog-1");
    expect(stored<RecentMatch>(RECENT).map((e) => [e.id, e.logId])).toEqual([
      ["y", "mlog-1"],
      ["a", "mlog-0"],
      ["other", undefined],
    ]);
  });

  it("writes nothing when no unlinked entry of that character exists", () => {
    fresh({ [RECENT]: [entry("a", 1000, { logId: "x" }), entry("old", 3 * DAY)] });
    linkRecentMatch("law", "mlog-1");
    expect(stored<RecentMatch>(RECENT).map((e) => e.id)).toEqual(["a", "old"]);
  });
});

describe("opponent keys and drafts", () => {
  it("points records of merged note records at the merge target", () => {
    const out = retargetMergedOpponentLogs(
      [rec("a", { oppNoteKey: "name:kaz" }), rec("b", { oppNoteKey: "name:kaz", oppTekkenId: "OWN" }), rec("c", { oppNoteKey: "name:x" }), rec("d")],
      { "name:kaz": { mergedInto: "ABCDEFGHIJKL" }, "name:x": {} },
    );
    expect(out.map((r) => [r.id, r.oppTekkenId, r.oppNoteKey, r.updatedAt])).toEqual([
      ["a", "ABCDEFGHIJKL", undefined, iso(now)],
      ["b", "OWN", undefined, iso(now)],
    ]);
  });
  it("reads an older memo draft as note lines", () => {
    expect(matchLogNoteDraft(rec("a", { oppMemoDraft: " first \n\n second" }))).toEqual({
      common: [{ id: "draft-0", text: "first" }, { id: "draft-1", text: "second" }],
      char: [],
    });
    const draft = { common: [{ id: "n1", text: "t" }], char: [] };
    expect(matchLogNoteDraft(rec("a", { oppNoteDraft: draft, oppMemoDraft: "x" }))).toBe(draft);
  });
});
