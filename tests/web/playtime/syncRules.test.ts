import { describe, expect, it } from "vitest";
import {
  batches,
  decideUpload,
  planPull,
  remoteMap,
  startSyncTimers,
  uploadCandidates,
  type PlaytimeSync,
  type UploadKind,
} from "../../../lib/playtime/sync";

describe("upload requests", () => {
  it("runs, drops or reloads by kind, shell and the last request's time", () => {
    const base: { configured: boolean; desktop: boolean; hidden: boolean; now: number; lastRequestAt: number | null } = { configured: true, desktop: true, hidden: false, now: 1_000_000, lastRequestAt: 1_000_000 - 300_000 };
    const cases: [string, UploadKind, Partial<typeof base>, ReturnType<typeof decideUpload>][] = [
      ["not configured", "boot", { configured: false }, { run: false }],
      ["boot reloads", "boot", {}, { run: true, reload: true }],
      ["auth reloads", "auth", {}, { run: true, reload: true }],
      ["new uses the copy", "new", {}, { run: true, reload: false }],
      ["tick exactly 300 s later", "tick", {}, { run: true, reload: false }],
      ["tick 1 ms too soon", "tick", { lastRequestAt: 1_000_000 - 299_999 }, { run: false }],
      ["first tick", "tick", { lastRequestAt: null }, { run: true, reload: false }],
      ["hidden page outside the shell", "tick", { desktop: false, hidden: true }, { run: false }],
      ["hidden desktop window still ticks", "tick", { hidden: true }, { run: true, reload: false }],
      ["outside the shell every upload reloads", "new", { desktop: false }, { run: true, reload: true }],
    ];
    for (const [name, kind, over, want] of cases) expect(decideUpload(kind, { ...base, ...over }), name).toEqual(want);
  });

  it("sends what the remote copy lacks or holds shorter, the running session with its last-seen time", () => {
    const remote = remoteMap([
      { started_at: "1970-01-01T00:00:00.100Z", ended_at: "1970-01-01T00:00:00.200Z" },
      { started_at: "1970-01-01T00:00:00.300Z", ended_at: "1970-01-01T00:00:00.350Z" },
      { started_at: "garbage", ended_at: "1970-01-01T00:00:00.350Z" },
      { started_at: "1970-01-01T00:00:00.900Z", ended_at: "1970-01-01T00:00:00.800Z" },
    ]);
    expect([...remote]).toEqual([[100, 200], [300, 350]]);
    const local = [{ s: 100, e: 200 }, { s: 300, e: 400 }, { s: 500, e: 600 }];
    expect(uploadCandidates(local, { s: 700, l: 750, m: false }, remote)).toEqual([{ s: 300, e: 400 }, { s: 500, e: 600 }, { s: 700, e: 750 }]);
    expect(uploadCandidates(local, { s: 700, l: 700, m: false }, remote)).toEqual([{ s: 300, e: 400 }, { s: 500, e: 600 }]);
    expect(batches(Array.from({ length: 1001 }, (_, i) => i)).map((b) => b.length)).toEqual([500, 500, 1]);
  });

  it("acknowledges up to the largest end pulled, and nothing when nothing was pulled", () => {
    expect(planPull({ enabled: true, open: null, sessions: [{ s: 1, e: 5 }, { s: 2, e: 9 }, { s: 3, e: 4 }] }).ackUntil).toBe(9);
    expect(planPull({ enabled: true, open: { s: 1, l: 2, m: false }, sessions: [] })).toEqual({ running: { s: 1, l: 2, m: false }, sessions: [], ackUntil: null });
  });
});

describe("timers", () => {
  function harness(desktop: boolean) {
    const pending = new Map<number, { fn: () => void; ms: number }>();
    let id = 0;
    const calls: string[] = [];
    let scan: ((p: unknown) => void) | null = null;
    let running: { s: number; l: number; m: boolean } | null = null;
    const sync: PlaytimeSync = {
      pull: async () => void calls.push("pull"),
      requestUpload: async (k) => void calls.push("upload:" + k),
      pushEnabledIfChanged: () => void calls.push("push"),
      whenIdle: async () => {},
      remoteCopy: () => null,
    };
    const stop = startSyncTimers(sync, { desktop: () => desktop, running: () => running }, {
      setTimeout: (fn, ms) => (pending.set(++id, { fn, ms }), id),
      clearTimeout: (h) => void pending.delete(h as number),
      onScanStatus: async (cb) => ((scan = cb), () => (scan = null)),
      subscribeStore: () => () => {},
      subscribeSignIn: () => () => {},
    });
    const settle = () => new Promise((r) => setTimeout(r, 0));
    const fire = async (ms: number) => {
      const hit = [...pending].find(([, t]) => t.ms === ms);
      if (!hit) throw new Error("no timer of " + ms + " ms; have " + [...pending.values()].map((t) => t.ms));
      pending.delete(hit[0]);
      hit[1].fn();
      await settle();
    };
    return { calls, pending: () => [...pending.values()].map((t) => t.ms).sort((a, b) => a - b), fire, scan: (p: unknown) => scan!(p), setRunning: (r: typeof running) => (running = r), stop, settle };
  }

  it("at mount uploads, pulls now and 5 s later, and ticks every 60 s or 15 s while a session runs", async () => {
    const h = harness(true);
    await h.settle();
    expect(h.calls).toEqual(["upload:boot", "pull", "push"]);
    expect(h.pending()).toEqual([5_000, 60_000]);
    h.setRunning({ s: 1, l: 2, m: false });
    await h.fire(5_000);
    expect(h.pending()).toEqual([15_000]);
    await h.fire(15_000);
    expect(h.calls.slice(-2)).toEqual(["pull", "upload:tick"]);
    h.setRunning(null);
    h.scan(true);
    await h.settle();
    expect(h.pending()).toEqual([5_000, 15_000]);
    h.scan(false);
    await h.settle();
    expect(h.pending(), "a new status cancels the delayed pull").toEqual([60_000]);
    h.stop();
    expect(h.pending()).toEqual([]);
  });

  it("outside the shell only uploads", async () => {
    const h = harness(false);
    await h.settle();
    expect(h.calls).toEqual(["upload:boot"]);
    await h.fire(60_000);
    expect(h.calls).toEqual(["upload:boot", "upload:tick"]);
    h.stop();
  });
});
