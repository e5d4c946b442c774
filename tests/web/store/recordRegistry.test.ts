// The registry of record kinds: nothing exports, merges, repairs or wipes before every kind is
// defined, a kind defined late or twice is refused, and a kind defined in one file travels in backups,
// signatures, merges and account wipes with no other file changed.
import { beforeEach, describe, expect, test, vi } from "vitest";

// Each test starts from modules loaded afresh: the registry of the other tests' files stays theirs.
beforeEach(() => {
  vi.resetModules();
});

async function freshModules() {
  const registry = await import("../../../lib/store/recordRegistry");
  const kinds = await import("../../../lib/store/recordKinds");
  const S = await import("../../../lib/store/localStore");
  const keys = await import("../../../lib/store/keys");
  const snapshot = await import("../../../lib/store/snapshot");
  const signature = await import("../../../lib/cloud/signature");
  const repair = await import("../../../lib/store/repair");
  const { MemoryStorage } = await import("../../../lib/store/memoryStorage");
  const storage = new MemoryStorage();
  S.configureStore({ storage, events: new EventTarget(), now: () => Date.parse("2026-03-01T12:00:00.000Z"), hasUserAgentData: () => false, randomUUID: null });
  return { registry, kinds, S, keys, snapshot, signature, repair, storage };
}

describe("record kinds", () => {
  test("before the list is complete, export, merge, repair and wipes fail loudly instead of leaving a kind out", async () => {
    const { snapshot, S, signature, repair } = await freshModules();
    const doc = { app: "toravel", sheets: [], games: [], characters: [] };
    const incomplete = /not all defined/;
    expect(() => snapshot.exportSnapshot()).toThrow(incomplete);
    expect(() => snapshot.planMerge(doc)).toThrow(incomplete);
    expect(() => snapshot.mergeSnapshot(doc)).toThrow(incomplete);
    expect(() => signature.syncSignature(doc)).toThrow(incomplete);
    expect(() => repair.remapCharacterIds({ a: "b" })).toThrow(incomplete);
    expect(() => S.clearAccountData()).toThrow(incomplete);
    expect(() => S.wipeAllData()).toThrow(incomplete);
  });

  test("a kind defined after the list is complete, twice, or on another kind's key is refused", async () => {
    const { kinds, keys } = await freshModules();
    const spec = { name: "x", key: "toravel.x.v1", shape: "list" as const, read: () => [], accountData: false };
    kinds.defineRecordKind(spec);
    expect(() => kinds.defineRecordKind(spec)).toThrow(/defined twice|another kind/);
    expect(() => kinds.defineRecordKind({ ...spec, name: "y", key: keys.K.sheets })).toThrow(/another kind/);
    await import("../../../app/recordKinds");
    expect(() => kinds.defineRecordKind({ ...spec, name: "z", key: "toravel.z.v1" })).toThrow(/app\/recordKinds\.ts/);
  });

  test("a list kind defined in one file is exported, signed, merged, repaired and wiped with the account", async () => {
    const { kinds, S, keys, snapshot, signature, repair, storage } = await freshModules();
    const notes = kinds.defineListKind<{ id: string; charId?: string; text: string; order?: number }>({
      name: "testNotes",
      key: "toravel.testnotes.v1",
      tombstoneKey: "toravel.testnotes.deleted.v1",
      snapshotField: "testNotes",
      tombstoneField: "deletedTestNotes",
      signature: "tn",
      tombstoneSignature: "tnd",
      group: (r) => String(r.charId),
      repair: { characterFields: ["charId"], stamp: true },
      accountData: true,
    });
    await import("../../../app/recordKinds");

    notes.save({ id: "a", charId: "law", text: "kept" });
    notes.save({ id: "b", charId: "law", text: "deleted" });
    notes.remove("b");
    const doc = snapshot.exportSnapshot();
    // after every field older documents have, so those keep their text
    expect(Object.keys(doc).slice(-2)).toEqual(["testNotes", "deletedTestNotes"]);
    expect(doc.testNotes).toEqual([expect.objectContaining({ id: "a", text: "kept", order: 0 })]);
    expect(doc.deletedTestNotes).toEqual([expect.objectContaining({ id: "b" })]);
    const compact = signature.compactSnapshot(doc);
    expect(Object.keys(compact).slice(-3)).toEqual(["t", "tn", "tnd"]);
    expect(compact.tn).toEqual(doc.testNotes);
    expect(signature.hasUserContent({ testNotes: [{ id: "a" }] })).toBe(true);

    // another device deleted "a" and wrote "c"; the merge takes both
    snapshot.mergeSnapshot({
      ...doc,
      testNotes: [{ id: "c", charId: "jin", text: "theirs", updatedAt: "2026-03-02T00:00:00.000Z" }],
      deletedTestNotes: [{ id: "a", at: "2026-03-02T00:00:00.000Z" }],
    });
    expect(notes.list().map((r) => r.id)).toEqual(["c"]);
    expect(notes.tombstones().map((t) => t.id).sort()).toEqual(["a", "b"]);

    expect(repair.remapCharacterIds({ jin: "kazuya" })).toBeGreaterThan(0);
    expect(notes.list()[0].charId).toBe("kazuya");

    expect(keys.ACCOUNT_DATA_KEYS).toEqual(expect.arrayContaining(["toravel.testnotes.v1", "toravel.testnotes.deleted.v1"]));
    S.clearAccountData();
    expect(storage.getItem("toravel.testnotes.v1")).toBeNull();
    expect(storage.getItem("toravel.testnotes.deleted.v1")).toBeNull();
  });
});
