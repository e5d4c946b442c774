// The event loader's version rule with every effect counted: once a day, announced versions, a
// pending version that arrives during a fetch, and failures that keep the cache.
import { describe, expect, it } from "vitest";
import { createEventLoader, type EventsMeta } from "../../../lib/events/eventLoader";
import type { EventItem } from "../../../lib/events/eventItem";
import { ev } from "./fixtures";

function rig(opts: { meta?: EventsMeta | null; cache?: boolean; version?: number | null; fail?: boolean } = {}) {
  let now = 1_000_000_000;
  const calls: (number | null)[] = [];
  const metas: EventsMeta[] = [];
  const delivered: EventItem[][] = [];
  const noticed: number[] = [];
  let version = opts.version ?? 3;
  let fail = opts.fail ?? false;
  let gate: (() => void) | null = null;
  let holding = false;
  const loader = createEventLoader({
    now: () => now,
    readMeta: () => opts.meta ?? null,
    writeMeta: (m) => metas.push(m),
    cacheHasEvents: () => opts.cache ?? false,
    readVersion: async () => version,
    fetchList: async (v) => {
      calls.push(v);
      if (holding) await new Promise<void>((r) => (gate = r));
      if (fail) return null;
      return [ev({ id: "v" + v })];
    },
    afterFetch: (l) => noticed.push(l.length),
  });
  return {
    loader, calls, metas, delivered, noticed,
    sub: () => loader.subscribe((l) => delivered.push(l)),
    advance: (ms: number) => (now += ms),
    setVersion: (v: number) => (version = v),
    setFail: (f: boolean) => (fail = f),
    hold: () => (holding = true),
    release: () => {
      holding = false;
      gate?.();
    },
    now: () => now,
  };
}

describe("event loader", () => {
  it("fetches on the first subscription, writes the meta record and tells every subscriber and the notices", async () => {
    const r = rig();
    r.sub();
    await r.loader.idle();
    expect(r.delivered.map((l) => l[0].id)).toEqual(["v3"]);
    // A subscriber that comes after the fetch (a page whose effect ran late) is handed that list at
    // once, without a second fetch or a second round of notices.
    r.sub();
    await r.loader.idle();
    expect(r.calls).toEqual([3]);
    expect(r.metas).toEqual([{ version: 3, fetchedAt: r.now() }]);
    expect(r.delivered.map((l) => l[0].id)).toEqual(["v3", "v3"]);
    expect(r.noticed).toEqual([1]);
  });

  it("takes a day-old meta record as known and fetches again only after a day", async () => {
    const fresh = rig({ meta: { version: 3, fetchedAt: 1_000_000_000 - 86_399_999 }, cache: true });
    fresh.sub();
    await fresh.loader.idle();
    expect(fresh.calls).toEqual([]);
    const stale = rig({ meta: { version: 3, fetchedAt: 1_000_000_000 - 86_400_000 }, cache: true });
    stale.sub();
    await stale.loader.idle();
    expect(stale.calls).toEqual([3]);
    // An empty cache makes the meta record worthless.
    const empty = rig({ meta: { version: 3, fetchedAt: 1_000_000_000 }, cache: false });
    empty.sub();
    await empty.loader.idle();
    expect(empty.calls).toEqual([3]);
  });

  it("fetches at once for a larger announced version and not for an equal one", async () => {
    const r = rig();
    r.sub();
    await r.loader.idle();
    r.loader.announce(3);
    await r.loader.idle();
    expect(r.calls).toEqual([3]);
    r.setVersion(4);
    r.loader.announce(4);
    await r.loader.idle();
    expect(r.calls).toEqual([3, 4]);
    expect(r.metas.at(-1)!.version).toBe(4);
  });

  it("fetches again after a fetch during which a newer version was announced", async () => {
    const r = rig();
    r.sub();
    await r.loader.idle();
    r.hold();
    r.loader.announce(5);
    r.loader.announce(6); // lands while the first fetch runs
    r.release();
    await r.loader.idle();
    expect(r.calls).toEqual([3, 3, 3]);
    expect(r.metas.map((m) => m.version)).toEqual([3, 5, 6]);
  });

  it("keeps an announcement for the next subscription when nobody listens", async () => {
    const r = rig();
    const un = r.sub();
    await r.loader.idle();
    un();
    r.loader.announce(9);
    await r.loader.idle();
    expect(r.calls).toEqual([3]);
    r.sub();
    await r.loader.idle();
    expect(r.calls).toEqual([3, 3]);
  });

  it("forgets the pending version when the fetch fails, and delivers nothing", async () => {
    const r = rig();
    r.sub();
    await r.loader.idle();
    r.setFail(true);
    r.loader.announce(7);
    await r.loader.idle();
    expect(r.calls).toEqual([3, 3]);
    expect(r.delivered).toHaveLength(1);
    expect(r.metas).toHaveLength(1);
    // The failed announcement is not retried by itself; the same version announced again is.
    r.setFail(false);
    r.loader.announce(7);
    await r.loader.idle();
    expect(r.calls).toEqual([3, 3, 3]);
  });
});
