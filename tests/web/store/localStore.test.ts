import { describe, expect, it, vi } from "vitest";
import * as S from "../../../lib/store/localStore";
import { ACCOUNT_DATA_KEYS, DEVICE_LOCAL_FIELDS, EVICTABLE_KEYS, K } from "../../../lib/store/keys";
import { STORAGE_PRESSURE_EVENT } from "../../../lib/bridge/windowEvents";
import { freshStore, flush, stamp, T0 } from "./helpers";

describe("local store mechanics", () => {
  it("returns empty values and ignores writes when the page has no local storage", async () => {
    S.configureStore({ storage: null, events: null });
    expect(S.readList(K.matchLogs)).toEqual([]);
    expect(S.readObject(K.moveNotes)).toEqual({});
    expect(S.readSettings()).toEqual({});
    expect(S.storeReadText(K.sheets)).toBeNull();
    expect(() => {
      S.writeJson(K.sheets, [1]);
      S.patchSettings({ lang: "en" });
      S.saveMatchLog({ id: "mlog-1" });
      S.deleteMatchLog("mlog-1");
      S.clearAccountData();
      S.wipeAllData();
    }).not.toThrow();
    expect(S.readList(K.sheets)).toEqual([]);
  });

  it("reads unparsable, mistyped and LZ1 values as empty", () => {
    const { storage } = freshStore();
    storage.setItem(K.matchLogs, "{not json");
    storage.setItem(K.practice, '{"a":1}');
    storage.setItem(K.combos, "LZ1:\u0500\u0900garbage");
    storage.setItem(K.moveNotes, "[1,2]");
    storage.setItem(K.opponents, "LZ1:zzz");
    expect(S.readList(K.matchLogs)).toEqual([]);
    expect(S.readList(K.practice)).toEqual([]);
    expect(S.readList(K.combos)).toEqual([]);
    expect(S.readObject(K.moveNotes)).toEqual({});
    expect(S.readObject(K.opponents)).toEqual({});
  });

  it("calls each subscriber once for three notifying writes in one turn", async () => {
    freshStore();
    const a = vi.fn();
    const b = vi.fn();
    S.subscribeStore(a);
    const off = S.subscribeStore(b);
    S.writeJson(K.practice, []);
    S.upsertById(K.practice, { id: "p1" });
    S.removeById(K.practice, "p1");
    await flush();
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(1);
    off();
    S.writeJson(K.practice, []);
    await flush();
    expect(a).toHaveBeenCalledTimes(2);
    expect(b).toHaveBeenCalledTimes(1);
  });

  it("does not notify on a plain storeWrite", async () => {
    freshStore();
    const a = vi.fn();
    S.subscribeStore(a);
    S.storeWrite("toravel.x.v1", "1");
    await flush();
    expect(a).not.toHaveBeenCalled();
  });

  it("drops its cache, raises the sheet revision and notifies on another document's write", async () => {
    const { storage, events } = freshStore();
    storage.setItem(K.moveNotes, '{"a":[]}');
    expect(Object.keys(S.readObject(K.moveNotes))).toEqual(["a"]);
    storage.setItem(K.moveNotes, '{"b":[]}');
    expect(Object.keys(S.readObject(K.moveNotes))).toEqual(["a"]); // cached
    const cb = vi.fn();
    S.subscribeStore(cb);
    const rev = S.sheetRevision();
    const ev = Object.assign(new Event("storage"), { key: K.moveNotes });
    events.dispatchEvent(ev);
    expect(Object.keys(S.readObject(K.moveNotes))).toEqual(["b"]);
    expect(S.sheetRevision()).toBe(rev);
    events.dispatchEvent(Object.assign(new Event("storage"), { key: K.sheets }));
    events.dispatchEvent(Object.assign(new Event("storage"), { key: null }));
    expect(S.sheetRevision()).toBe(rev + 2);
    await flush();
    expect(cb).toHaveBeenCalledTimes(1);
  });

  it("makes ids from the kind and a UUID, or from the time and six base-36 characters", () => {
    freshStore();
    expect(S.makeId("mlog")).toMatch(/^mlog-[0-9a-f-]{36}$/);
    freshStore({ uuid: false });
    const id = S.makeId("mlog");
    expect(id).toMatch(/^mlog-[0-9a-z]+-[0-9a-z]{0,6}$/);
    expect(id.split("-")[1]).toBe(T0.toString(36));
    expect(S.makeId()).toMatch(/^id-/);
  });

  it("writes canonical JSON with sorted keys and undefined as null", () => {
    expect(S.canonicalJson({ b: 1, a: [{ d: undefined, c: "x" }] })).toBe('{"a":[{"c":"x","d":null}],"b":1}');
    expect(S.canonicalJson(undefined)).toBe("null");
  });

  it("stamps change times in the 24-character form", () => {
    freshStore();
    expect(S.nowStamp()).toBe("2026-03-01T12:00:00.000Z");
    expect(S.nowStamp()).toHaveLength(24);
  });
});

describe("quota and storage pressure", () => {
  it("chooses the larger budget when client hints exist", () => {
    freshStore({ hints: true });
    expect(S.storageBudget()).toBe(5_242_880);
    freshStore({ hints: false });
    expect(S.storageBudget()).toBe(2_500_000);
  });

  it("turns the flag on above 90 % and off only at 88 %, firing once per change", () => {
    const { storage, events } = freshStore();
    const fired = vi.fn();
    events.addEventListener(STORAGE_PRESSURE_EVENT, fired);
    const fill = "toravel.fill";
    const setUse = (use: number) => {
      storage.setItem(fill, "x".repeat(use - fill.length));
      S.recomputeStoragePressure();
    };
    storage.setItem(K.events, "y".repeat(500_000)); // evictable: not counted
    const steps: Array<[number, boolean, number]> = [
      [2_240_000, false, 0],
      [2_260_000, true, 1],
      [2_230_000, true, 1],
      [2_200_000, false, 2],
    ];
    for (const [use, flag, events] of steps) {
      setUse(use);
      expect(S.storageUse()).toBe(use);
      expect(S.storagePressure()).toBe(flag);
      expect(fired).toHaveBeenCalledTimes(events);
    }
  });

  it("evicts the five caches on a quota error, retries once and recounts", () => {
    const { storage, events } = freshStore({ quota: 2_400_000 });
    const fired = vi.fn();
    events.addEventListener(STORAGE_PRESSURE_EVENT, fired);
    for (const k of EVICTABLE_KEYS) storage.setItem(k, "c".repeat(50_000));
    storage.setItem("toravel.fill", "f".repeat(2_000_000));
    storage.setItem(K.sheets, "[]");
    S.writeJson(K.matchLogs, [{ id: "m", pad: "p".repeat(200_000) }]);
    for (const k of EVICTABLE_KEYS) expect(storage.getItem(k)).toBeNull();
    expect(S.listMatchLogs()).toHaveLength(1);
    expect(storage.getItem("toravel.fill")).not.toBeNull();
    expect(S.storagePressure()).toBe(true); // 2.2 M of 2.5 M is above 88 %
    expect(fired).toHaveBeenCalledTimes(1);
  });

  it("throws the second quota failure and keeps every other key", () => {
    const { storage } = freshStore({ quota: 1000 });
    storage.setItem(K.qcTopCache, "c".repeat(100));
    storage.setItem(K.matchLogs, '[{"id":"keep"}]');
    expect(() => S.writeJson(K.practice, [{ pad: "p".repeat(2000) }])).toThrow(/quota/i);
    expect(S.listMatchLogs()).toEqual([{ id: "keep" }]);
    expect(S.isQuotaError({ name: "NS_ERROR_DOM_QUOTA_REACHED" })).toBe(true);
  });

  it("passes other storage errors through without evicting", () => {
    const { storage } = freshStore();
    storage.setItem(K.events, "cache");
    storage.failNext = () => true;
    storage.failWith = new TypeError("broken");
    expect(() => S.writeJson(K.practice, [])).toThrow("broken");
    expect(storage.getItem(K.events)).toBe("cache");
    expect(S.storagePressure()).toBe(false);
  });

  it("puts back every key, evictions included, when a staged run fails", () => {
    const { storage } = freshStore({ quota: 3000 });
    storage.setItem(K.events, "e".repeat(500));
    storage.setItem(K.practice, '[{"id":"old"}]');
    const before = storage.dump();
    expect(() =>
      S.runAtomically(() => {
        S.writeJson(K.practice, [{ id: "new" }]);
        S.writeJson(K.combos, [{ id: "c" }]);
        S.writeJson(K.clips, [{ pad: "x".repeat(5000) }]);
      }),
    ).toThrow();
    expect(storage.dump()).toEqual(before);
    expect(S.readList(K.practice)).toEqual([{ id: "old" }]);
  });
});

describe("tombstones", () => {
  it("keeps exactly 180 days, drops one millisecond more and unparsable times", () => {
    freshStore();
    const limit = T0 - 15_552_000_000;
    const list = [
      { id: "edge", at: stamp(limit) },
      { id: "old", at: stamp(limit - 1) },
      { id: "bad", at: "yesterday" },
      { id: "num", at: 5 as unknown as string },
      { id: "new", at: stamp(T0) },
    ];
    expect(S.pruneTombstones(list).map((t) => t.id)).toEqual(["edge", "new"]);
  });

  it("leaves one tombstone for a record deleted twice, with the first time", () => {
    const t = freshStore();
    S.saveMatchLog({ id: "mlog-1" });
    S.deleteMatchLog("mlog-1");
    t.advance(1000);
    S.deleteMatchLog("mlog-1");
    expect(S.matchLogTombstones()).toEqual([{ id: "mlog-1", at: stamp(T0) }]);
    expect(S.listMatchLogs()).toEqual([]);
    t.advance(181 * 86_400_000);
    expect(S.matchLogTombstones()).toEqual([]);
  });

  it("removes a tombstone only when present", () => {
    const { storage } = freshStore();
    S.addTombstone(K.combosDeleted, "a");
    const text = storage.getItem(K.combosDeleted);
    S.removeTombstone(K.combosDeleted, "zzz");
    expect(storage.getItem(K.combosDeleted)).toBe(text);
    S.removeTombstone(K.combosDeleted, "a");
    expect(S.readTombstones(K.combosDeleted)).toEqual([]);
  });
});

describe("write guard", () => {
  it("skips match-record writes while the guard answers true", () => {
    freshStore();
    S.saveMatchLog({ id: "a" });
    let on = true;
    S.setWriteGuard(() => on);
    S.saveMatchLog({ id: "b" });
    S.deleteMatchLog("a");
    expect(S.listMatchLogs().map((r) => r.id)).toEqual(["a"]);
    expect(S.matchLogTombstones()).toEqual([]);
    on = false;
    S.deleteMatchLog("a");
    expect(S.listMatchLogs()).toEqual([]);
  });

  it("stamps updatedAt on every match-record save", () => {
    const t = freshStore();
    S.saveMatchLog({ id: "a", updatedAt: "1999-01-01T00:00:00.000Z" });
    t.advance(5);
    S.saveMatchLog({ ...S.listMatchLogs()[0], result: "win" });
    expect(S.listMatchLogs()).toEqual([{ id: "a", result: "win", updatedAt: stamp(T0 + 5) }]);
  });
});

describe("settings", () => {
  it("moves settingsUpdatedAt only for a real change of a synced field", () => {
    const t = freshStore();
    S.patchSettings({ lang: "en" });
    const first = S.readSettings().settingsUpdatedAt;
    expect(first).toBe(stamp(T0));
    t.advance(1000);
    const quiet: Array<Record<string, unknown>> = [
      { lang: "en" },
      { lastRoute: { path: "/x", ts: 1 } },
      { recentOpponents: ["c"] },
      { recentOpponentsAt: { c: 1 } },
      ...DEVICE_LOCAL_FIELDS.map((f) => ({ [f]: "changed" })),
    ];
    for (const p of quiet) {
      S.patchSettings(p);
      expect(S.readSettings().settingsUpdatedAt, JSON.stringify(p)).toBe(first);
    }
    S.patchSettings({ lang: "ko" });
    expect(S.readSettings().settingsUpdatedAt).toBe(stamp(T0 + 1000));
  });

  it("merges recent opponents: timed ids newest first, then untimed", async () => {
    freshStore();
    S.writeJson(K.settings, { recentOpponents: ["a", "b"], recentOpponentsAt: { a: 5 }, settingsUpdatedAt: "s" });
    const cb = vi.fn();
    S.subscribeStore(cb);
    expect(S.mergeRecentOpponents({ recentOpponents: ["c", "a"], recentOpponentsAt: { c: 9, a: 7 } })).toBe(true);
    expect(S.readSettings()).toEqual({ recentOpponents: ["c", "a", "b"], recentOpponentsAt: { c: 9, a: 7 }, settingsUpdatedAt: "s" });
    expect(S.mergeRecentOpponents({ recentOpponents: ["c"], recentOpponentsAt: { c: 9 } })).toBe(false);
    await flush();
    expect(cb).toHaveBeenCalledTimes(1);
  });

  it("records the last matchup and puts the opponent first without moving the stamp", () => {
    const t = freshStore();
    S.writeJson(K.sheets, [{ id: "sheet-o", characterId: "char-x" }]);
    S.writeJson(K.settings, { recentOpponents: ["char-y", "char-x"], recentOpponentsAt: { "char-y": 3 }, settingsUpdatedAt: "s" });
    S.recordLastMatchup({ your: "sheet-y" }); // ignored: neither id nor both sides
    expect(S.readSettings().lastMatchup).toBeUndefined();
    S.recordLastMatchup({ your: "sheet-y", opp: "sheet-o", tab: "opponent" });
    const s = S.readSettings();
    expect(s.lastMatchup).toEqual({ your: "sheet-y", opp: "sheet-o", tab: "opponent", ts: T0 });
    expect(s.recentOpponents).toEqual(["char-x", "char-y"]);
    expect(s.recentOpponentsAt).toEqual({ "char-x": T0, "char-y": 3 });
    expect(s.settingsUpdatedAt).toBe("s");
    t.advance(1);
  });
});

describe("erase operations", () => {
  it("clears the 44 account keys, empties the display name and keeps other settings", () => {
    const { storage } = freshStore();
    expect(ACCOUNT_DATA_KEYS).toHaveLength(44);
    for (const k of ACCOUNT_DATA_KEYS) storage.setItem(k, "[]");
    S.writeJson(K.settings, { displayName: "Me", lang: "en" });
    storage.setItem("toravel.installId", "abc");
    const rev = S.sheetRevision();
    S.clearAccountData();
    for (const k of ACCOUNT_DATA_KEYS) expect(storage.getItem(k)).toBeNull();
    expect(S.readSettings()).toMatchObject({ displayName: "", lang: "en" });
    expect(storage.getItem("toravel.installId")).toBe("abc");
    expect(S.sheetRevision()).toBe(rev + 1);
  });

  it("wipes settings and every account stash too", () => {
    const { storage } = freshStore();
    S.writeJson(K.settings, { lang: "en" });
    storage.setItem("toravel.accountStash.v1.u1", "{}");
    storage.setItem("toravel.accountStash.v1.u2", "{}");
    storage.setItem(K.matchLogs, "[]");
    storage.setItem("toravel.installId", "abc");
    S.setAccountPending(true);
    expect(S.isAccountPending()).toBe(true);
    S.wipeAllData();
    expect(Object.keys(storage.dump())).toEqual(["toravel.installId"]);
  });
});

describe("pending edits", () => {
  it("saves 250 ms after the last keystroke, or at once on flush", () => {
    vi.useFakeTimers();
    try {
      freshStore();
      const saved: string[] = [];
      S.schedulePendingEdit("note", () => saved.push("a"));
      vi.advanceTimersByTime(200);
      S.schedulePendingEdit("note", () => saved.push("ab"));
      vi.advanceTimersByTime(200);
      expect(saved).toEqual([]);
      vi.advanceTimersByTime(50);
      expect(saved).toEqual(["ab"]);
      S.schedulePendingEdit("note", () => saved.push("abc"));
      S.flushPendingEdits();
      vi.advanceTimersByTime(1000);
      expect(saved).toEqual(["ab", "abc"]);
    } finally {
      vi.useRealTimers();
    }
  });
});
