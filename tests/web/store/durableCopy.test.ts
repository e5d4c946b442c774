import { describe, expect, it } from "vitest";
import * as S from "../../../lib/store/localStore";
import { K } from "../../../lib/store/keys";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import type { CopyEntry } from "../../../lib/store/durableCopy";
import { T0, flush } from "./helpers";

// The native side as the page sees it: batches land on "disk" when the test answers them.
class FakeNative {
  disk: Record<string, CopyEntry> = {};
  batches: { key: string; n: number; v: string | null }[][] = [];
  private answers: { ok: () => void; fail: (e: unknown) => void }[] = [];
  put = (batch: string): Promise<unknown> => {
    const entries = JSON.parse(batch);
    this.batches.push(entries);
    return new Promise((resolve, reject) => {
      this.answers.push({
        ok: () => {
          for (const e of entries) this.disk[e.key] = { n: e.n, v: e.v };
          resolve(null);
        },
        fail: (err) => reject(err),
      });
    });
  };
  get waiting(): number {
    return this.answers.length;
  }
  answer(ok = true): void {
    const a = this.answers.shift();
    if (!a) throw new Error("no batch in flight");
    if (ok) a.ok();
    else a.fail("disk full");
  }
}

function start(storage: MemoryStorage, native: FakeNative, clock = { now: T0 }) {
  S.configureStore({
    storage,
    events: new EventTarget(),
    now: () => clock.now,
    durable: { entries: { ...native.disk }, put: native.put },
  });
  return clock;
}

const marks = (s: MemoryStorage) => JSON.parse(s.getItem(K.storeCopyMarks) ?? "{}");
const settled = async (p: Promise<unknown>) => {
  let state = "pending";
  p.then(
    () => (state = "saved"),
    () => (state = "failed"),
  );
  await flush();
  return state;
};

describe("durable copy at start-up", () => {
  it("puts back what the copy holds newer than the page's storage, and nothing else", () => {
    const storage = new MemoryStorage(Infinity, {
      [K.sheets]: "[old]",
      [K.matchLogs]: "[newer-here]",
      [K.practice]: "[same]",
      [K.combos]: "[removed-in-copy]",
      [K.events]: "cache",
      [K.storeCopyMarks]: JSON.stringify({ [K.sheets]: 4, [K.matchLogs]: 9, [K.practice]: 5, [K.combos]: 1 }),
    });
    const native = new FakeNative();
    native.disk = {
      [K.sheets]: { n: 5, v: "[kept-in-copy]" }, // WebKit lost the write: back it comes
      [K.settings]: { n: 2, v: '{"lang":"en"}' }, // no mark at all: lost with its mark
      [K.matchLogs]: { n: 8, v: "[older]" }, // the page's newer, unanswered write stays
      [K.practice]: { n: 5, v: "[same]" },
      [K.combos]: { n: 3, v: null }, // a removal WebKit lost
      [K.events]: { n: 99, v: "never copied" },
      [K.clips]: { n: "x", v: 1 } as unknown as CopyEntry,
    };
    start(storage, native);
    expect(storage.getItem(K.sheets)).toBe("[kept-in-copy]");
    expect(storage.getItem(K.settings)).toBe('{"lang":"en"}');
    expect(storage.getItem(K.matchLogs)).toBe("[newer-here]");
    expect(storage.getItem(K.practice)).toBe("[same]");
    expect(storage.getItem(K.combos)).toBeNull();
    expect(storage.getItem(K.events)).toBe("cache");
    expect(storage.getItem(K.clips)).toBeNull();
    expect(S.readSettings()).toEqual({ lang: "en" });
    expect(marks(storage)).toEqual({ [K.sheets]: 5, [K.settings]: 2, [K.matchLogs]: 9, [K.practice]: 5, [K.combos]: 3 });
  });

  it("keeps this run's writes when a later document gets the copy read at window creation", async () => {
    const storage = new MemoryStorage();
    const native = new FakeNative();
    native.disk = { [K.sheets]: { n: T0 - 10, v: "[from-last-run]" } };
    const opened = { ...native.disk };
    start(storage, native);
    S.writeJson(K.sheets, ["this-run"]);
    await flush();
    native.answer();
    // The next document of the same window: the copy handed over is the one from the start.
    S.configureStore({ storage, events: new EventTarget(), now: () => T0, durable: { entries: opened, put: native.put } });
    expect(S.readList(K.sheets)).toEqual(["this-run"]);
  });
});

describe("durable copy of writes", () => {
  it("reports saved only once the native side answered, one batch per turn, newest value per key", async () => {
    const storage = new MemoryStorage();
    const native = new FakeNative();
    const clock = start(storage, native);
    S.writeJson(K.sheets, [1]);
    S.patchSettings({ lang: "en" });
    const first = S.storeSaved();
    await flush();
    expect(native.batches.length).toBe(1);
    expect(native.batches[0].map((e) => e.key).sort()).toEqual([K.settings, K.sheets].sort());
    // Written while the batch is out: waits, and only the newest value goes.
    S.writeJson(K.sheets, [2]);
    S.writeJson(K.sheets, [3]);
    S.storeRemove(K.practice);
    const second = S.storeSaved();
    await flush();
    expect(await settled(first)).toBe("pending");
    expect(native.waiting).toBe(1);
    native.answer();
    expect(await settled(first)).toBe("saved");
    expect(await settled(second)).toBe("pending");
    expect(native.batches[1]).toEqual([
      { key: K.sheets, n: T0 + 2, v: "[3]" },
      { key: K.practice, n: T0, v: null },
    ]);
    native.answer();
    expect(await settled(second)).toBe("saved");
    // The clock held still: every change of a key still gets a higher number.
    expect(native.disk[K.sheets].n).toBeGreaterThan(T0);
    clock.now = T0 + 1000;
    S.writeJson(K.sheets, [4]);
    await flush();
    expect(native.batches[2][0].n).toBe(T0 + 1000);
  });

  it("a failed batch fails its waiters, and goes again with what was written after it", async () => {
    const storage = new MemoryStorage();
    const native = new FakeNative();
    start(storage, native);
    S.writeJson(K.sheets, ["a"]);
    S.writeJson(K.practice, ["p"]);
    const failed = S.storeSaved();
    await flush();
    S.writeJson(K.sheets, ["b"]);
    native.answer(false);
    expect(await settled(failed)).toBe("failed");
    const again = S.storeSaved();
    await flush();
    // The newer sheets value, not the failed one, and the practice key once more.
    expect(native.batches[1]).toEqual([
      { key: K.sheets, n: expect.any(Number), v: '["b"]' },
      { key: K.practice, n: expect.any(Number), v: '["p"]' },
    ]);
    native.answer();
    expect(await settled(again)).toBe("saved");
    expect(native.disk[K.sheets].v).toBe('["b"]');
  });

  it("an undone staged run leaves the copy with the old values", async () => {
    const storage = new MemoryStorage(Infinity, { [K.sheets]: '["old"]' });
    const native = new FakeNative();
    start(storage, native);
    expect(() =>
      S.runAtomically(() => {
        S.writeJson(K.sheets, ["half"]);
        S.writeJson(K.matchLogs, [{ id: "m" }]);
        throw new Error("cut short");
      }),
    ).toThrow("cut short");
    const saved = S.storeSaved();
    await flush();
    native.answer();
    expect(await settled(saved)).toBe("saved");
    expect(native.disk[K.sheets].v).toBe('["old"]');
    expect(native.disk[K.matchLogs].v).toBeNull();
  });

  it("a kill after the answer loses nothing, whatever WebKit had written out", async () => {
    const native = new FakeNative();
    const live = new MemoryStorage();
    start(live, native);
    S.saveMatchLog({ id: "mlog-1" });
    const answered = S.storeSaved();
    await flush();
    native.answer();
    await answered;
    S.saveMatchLog({ id: "mlog-2" }); // under way at the kill: may be kept or not
    await flush();
    // WebKit had written out nothing of this run.
    const after = new MemoryStorage();
    start(after, native);
    expect(S.listMatchLogs().map((r) => r.id)).toEqual(["mlog-1"]);
  });

  it("in a browser the store keeps to Web Storage and counts a write saved at once", async () => {
    const storage = new MemoryStorage();
    S.configureStore({ storage, events: new EventTarget(), durable: null });
    S.writeJson(K.sheets, [1]);
    expect(await settled(S.storeSaved())).toBe("saved");
    expect(storage.getItem(K.storeCopyMarks)).toBeNull();
  });
});
