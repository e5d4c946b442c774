// The page's one stream poller on a held clock: shared fetches, the 20-second gap, hidden pages,
// the timer at the smallest interval, and failures that hand back the previous list re-filtered.
import { describe, expect, it } from "vitest";
import { createStreamPoller } from "../../../lib/streams/streamsFeed";
import type { LiveStream } from "../../../lib/streams/liveStream";
import { stream } from "./fixtures";

function rig(opts: { cache?: LiveStream[] } = {}) {
  let now = Date.parse("2026-05-20T12:00:00Z");
  let active = true;
  let answer: LiveStream[] | null = [stream({ videoId: "fetched", checkedAt: new Date(now).toISOString() })];
  const timers = new Map<number, { fn: () => void; at: number; ms: number }>();
  let nextId = 1;
  let wake: (() => void) | null = null;
  let listening = 0;
  let fetches = 0;
  const poller = createStreamPoller({
    now: () => now,
    fetch: async () => {
      fetches++;
      if (answer === null) throw new Error("offline");
      return answer;
    },
    readCache: () => opts.cache ?? [],
    active: () => active,
    setTimer: (fn, ms) => {
      const id = nextId++;
      timers.set(id, { fn, at: now + ms, ms });
      return id;
    },
    clearTimer: (h) => timers.delete(h as number),
    listen: (w) => {
      wake = w;
      listening++;
      return () => {
        wake = null;
        listening--;
      };
    },
  });
  return {
    poller,
    fetches: () => fetches,
    timers,
    listening: () => listening,
    setActive: (a: boolean) => (active = a),
    setAnswer: (a: LiveStream[] | null) => (answer = a),
    wake: () => wake?.(),
    async advance(ms: number) {
      now += ms;
      for (const [id, t] of [...timers]) {
        if (t.at <= now) {
          timers.delete(id);
          t.fn();
        }
      }
      await poller.idle();
    },
    now: () => now,
  };
}

describe("stream poller", () => {
  it("hands the cache at once, then the fetched list, to the first subscriber", async () => {
    const r = rig({ cache: [stream({ videoId: "cached" })] });
    const got: string[][] = [];
    r.poller.subscribe((l) => got.push(l.map((s) => s.videoId)));
    await r.poller.idle();
    expect(got).toEqual([["cached"], ["fetched"]]);
    expect(r.fetches()).toBe(1);
  });

  it("gives a second subscription within 20 s the list without a new fetch, and one after 20 s a fetch", async () => {
    const r = rig();
    r.poller.subscribe(() => {});
    await r.poller.idle();
    const second: string[][] = [];
    await r.advance(19_999);
    r.poller.subscribe((l) => second.push(l.map((s) => s.videoId)));
    await r.poller.idle();
    expect(r.fetches()).toBe(1);
    expect(second).toEqual([["fetched"]]);
    await r.advance(1);
    r.poller.subscribe(() => {});
    await r.poller.idle();
    expect(r.fetches()).toBe(2);
  });

  it("makes no request while hidden and fetches at once when shown again", async () => {
    const r = rig();
    r.setActive(false);
    r.poller.subscribe(() => {});
    await r.advance(300_000);
    await r.advance(300_000);
    expect(r.fetches()).toBe(0);
    r.setActive(true);
    r.wake();
    await r.poller.idle();
    expect(r.fetches()).toBe(1);
  });

  it("polls at the smallest interval of its subscribers, and stops with the last one", async () => {
    const r = rig();
    const un1 = r.poller.subscribe(() => {}, 300_000);
    const un2 = r.poller.subscribe(() => {}, 60_000);
    await r.poller.idle();
    expect([...r.timers.values()].map((t) => t.ms)).toEqual([60_000]);
    await r.advance(60_000);
    expect(r.fetches()).toBe(2);
    un2();
    expect([...r.timers.values()].map((t) => t.ms)).toEqual([300_000]);
    un1();
    expect(r.timers.size).toBe(0);
    expect(r.listening()).toBe(0);
  });

  it("hands back the previous list, without streams dropped meanwhile, when a fetch fails", async () => {
    const r = rig();
    const t0 = r.now();
    r.setAnswer([
      stream({ videoId: "new", checkedAt: new Date(t0).toISOString() }),
      stream({ videoId: "old", checkedAt: new Date(t0 - 5 * 3_600_000).toISOString() }),
    ]);
    const got: string[][] = [];
    r.poller.subscribe((l) => got.push(l.map((s) => s.videoId)));
    await r.poller.idle();
    r.setAnswer(null);
    await r.advance(300_000);
    await r.advance(3_600_000);
    expect(got).toEqual([["new", "old"], ["new", "old"], ["new"]]);
  });
});
