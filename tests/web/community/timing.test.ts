// Seen tracking and feed loading on a virtual clock.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SeenTrackerCore, visibleShare } from "../../../lib/community/seenTracker";
import { FeedLoaderCore, onOwnUploads, type LoaderDeps, type LoaderOptions } from "../../../lib/community/feedLoader";
import { resetUploaderForTests, runKind } from "../../../lib/community/uploader";
import { NewNotesStatePendingError } from "../../../lib/community/feeds";
import type { FeedItem } from "../../../lib/community/rows";

const fakeEl = (id: string) => ({ getAttribute: (n: string) => (n === "data-note-id" ? id : null), isConnected: true }) as unknown as Element;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

describe("seen tracker", () => {
  it("measures the share of an element between the header and the bottom", () => {
    const cases = [
      { rect: { top: 100, bottom: 200, height: 100 }, top: 50, bottom: 800, want: 1 },
      { rect: { top: 100, bottom: 200, height: 100 }, top: 140, bottom: 800, want: 0.6 },
      { rect: { top: 100, bottom: 200, height: 100 }, top: 0, bottom: 150, want: 0.5 },
      { rect: { top: 900, bottom: 1000, height: 100 }, top: 0, bottom: 800, want: 0 },
      { rect: { top: 0, bottom: 0, height: 0 }, top: 0, bottom: 800, want: 0 },
    ];
    for (const c of cases) expect(visibleShare(c.rect, c.top, c.bottom)).toBeCloseTo(c.want);
  });

  it("collects an item seen for 600 ms at 60 %, ignores the first 400 ms and resets when it leaves view", async () => {
    const shares = new Map<string, number>([["a", 1], ["b", 0.59], ["c", 1]]);
    const marked: string[][] = [];
    const core = new SeenTrackerCore({ share: (el) => shares.get(el.getAttribute("data-note-id")!) ?? 0 }, () => Date.now(), async (ids) => (marked.push(ids), true));
    for (const id of ["a", "b", "c"]) core.observe(fakeEl(id));
    vi.advanceTimersByTime(300); // warm-up: nothing counts yet
    expect(core.pending()).toEqual([]);
    vi.advanceTimersByTime(600); // first visible at 600 ms, 900 ms now: not yet 600 ms
    expect(core.pending()).toEqual([]);
    shares.set("c", 0); // c leaves view: its timer resets
    vi.advanceTimersByTime(300); // 1200 ms: a has been seen 600 ms
    expect(core.pending()).toEqual(["a"]);
    shares.set("c", 1);
    vi.advanceTimersByTime(600);
    expect(core.pending().sort()).toEqual(["a"]);
    vi.advanceTimersByTime(300);
    expect(core.pending().sort()).toEqual(["a", "c"]);
    await core.commit();
    expect(marked).toEqual([["a", "c"]]);
    expect(core.pending()).toEqual([]);
    core.stop();
  });

  it("checks 120 ms after a scroll", () => {
    let share = 0;
    const core = new SeenTrackerCore({ share: () => share }, () => Date.now(), async () => true);
    core.observe(fakeEl("x"));
    vi.advanceTimersByTime(600);
    share = 1;
    core.nudge();
    vi.advanceTimersByTime(120); // 720: first seen by the nudge's check
    vi.advanceTimersByTime(600 - 120 + 1); // the 1200 tick (480 ms later) is too early; 1500 collects
    vi.advanceTimersByTime(300);
    expect(core.pending()).toEqual(["x"]);
    core.stop();
  });
});

const item = (id: string): FeedItem => ({ kind: "move", id, author: null, adoptCount: 0, serverAdopted: false, serverSeen: false, serverLater: false, createdAt: "", updatedAt: "", mine: false, translated: false, refs: [], charId: "Jin" });

function loader(over: Partial<LoaderDeps> = {}, options: LoaderOptions = {}) {
  const views: Array<{ items: number; waiting: boolean; loading: boolean }> = [];
  const deps: LoaderDeps = {
    loadPage: vi.fn(async () => ({ items: [item("1")], meta: null })),
    loadMoves: () => new Promise(() => {}),
    flush: async () => true,
    counts: async () => ({ move: 1, matchup: 0, summary: 0, practice: 0, combo: 0, clip: 0 }),
    now: () => Date.now(),
    ...over,
  };
  const core = new FeedLoaderCore(deps, (v) => views.push({ items: v.items.length, waiting: v.waiting, loading: v.loading }), options);
  return { core, deps, views };
}
const page = { kind: "move" as const, tab: "unread" as const, sort: "new" as const, page: 1, pageSize: 30, excludedChars: [] };

describe("feed loader", () => {
  it("shows the items 1.5 s after the answer while the moves are still loading", async () => {
    const { core } = loader();
    core.setPage(page);
    await vi.advanceTimersByTimeAsync(1499);
    expect(core.view.items).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(core.view.items.map((i) => i.id)).toEqual(["1"]);
    expect(core.view.movesReady).toBe(false);
    core.stop();
  });

  it("shows the items at once when their moves are ready", async () => {
    const { core } = loader({ loadMoves: async () => {} });
    core.setPage(page);
    await vi.advanceTimersByTimeAsync(0);
    expect(core.view.items.length).toBe(1);
    expect(core.view.movesReady).toBe(true);
    core.stop();
  });

  it("waits while the outbox cannot be sent and retries after 31 s", async () => {
    let pending = true;
    const { core, deps } = loader({
      loadMoves: async () => {},
      loadPage: vi.fn(async () => {
        if (pending) throw new NewNotesStatePendingError();
        return { items: [item("2")], meta: null };
      }),
    });
    core.setPage(page);
    await vi.advanceTimersByTimeAsync(0);
    expect(core.view.waiting).toBe(true);
    pending = false;
    await vi.advanceTimersByTimeAsync(30_999);
    expect(deps.loadPage).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(deps.loadPage).toHaveBeenCalledTimes(2);
    expect(core.view.waiting).toBe(false);
    expect(core.view.items.map((i) => i.id)).toEqual(["2"]);
    core.stop();
  });

  it("reloads at once after an upload of the user's own items, within the minute too, and trims the seen copy at its start", async () => {
    resetUploaderForTests();
    const prune = vi.fn(async () => 0);
    const { core, deps } = loader({ loadMoves: async () => {}, onOwnChange: onOwnUploads, prune });
    core.start();
    expect(prune).toHaveBeenCalledTimes(1);
    core.setPage(page);
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.loadPage).toHaveBeenCalledTimes(1);
    await runKind("notes", { rows: ["a"] }, async () => {});
    expect(deps.loadPage).toHaveBeenCalledTimes(2);
    await runKind("notes", { rows: ["a"] }, async () => {}); // the same payload again: nothing sent, no notice
    expect(deps.loadPage).toHaveBeenCalledTimes(2);
    await runKind("summaryItems", { rows: ["b"] }, async () => ({ held: true })); // a held deletion is no upload
    expect(deps.loadPage).toHaveBeenCalledTimes(2);
    core.stop();
    await runKind("combos", { rows: ["c"] }, async () => {});
    expect(deps.loadPage).toHaveBeenCalledTimes(2);
  });

  it("reloads at most once a minute unless forced, and when the unread total changes", async () => {
    let total = 1;
    const { core, deps } = loader({ loadMoves: async () => {}, counts: async () => ({ move: total, matchup: 0, summary: 0, practice: 0, combo: 0, clip: 0 }) });
    core.start();
    core.setPage(page);
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.loadPage).toHaveBeenCalledTimes(1);
    core.refresh();
    expect(deps.loadPage).toHaveBeenCalledTimes(1);
    core.refresh(true);
    expect(deps.loadPage).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(60_000);
    core.refresh();
    expect(deps.loadPage).toHaveBeenCalledTimes(3);
    total = 2;
    core.stateChanged();
    await vi.advanceTimersByTimeAsync(199);
    expect(deps.loadPage).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(deps.loadPage).toHaveBeenCalledTimes(4);
    total = 3;
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(deps.loadPage).toHaveBeenCalledTimes(5);
    core.stop();
  });

  it("logs other failures and shows an empty page", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { core } = loader({ loadPage: async () => Promise.reject(new Error("boom")) });
    core.setPage(page);
    await vi.advanceTimersByTimeAsync(0);
    expect(core.view.items).toEqual([]);
    expect(core.view.loading).toBe(false);
    expect(warn.mock.calls[0][0]).toBe("[toravel] 新着の取得に失敗:");
    warn.mockRestore();
    core.stop();
  });

  describe("inbox mode (the header's list)", () => {
    const dated = (id: string, at: string): FeedItem => ({ ...item(id), createdAt: at });

    it("keeps items seen locally after a reload, in their sorted place, and drops the others", async () => {
      let answer = [dated("a", "2026-01-03"), dated("b", "2026-01-02"), dated("c", "2026-01-01")];
      const seen = new Set<string>();
      const { core } = loader({ loadMoves: async () => {}, loadPage: vi.fn(async () => ({ items: answer, meta: null })), seenLocally: (id) => seen.has(id) }, { inbox: true });
      core.setPage(page);
      await vi.advanceTimersByTimeAsync(0);
      seen.add("b");
      answer = [dated("d", "2026-01-04"), dated("a", "2026-01-03")];
      core.refresh(true);
      await vi.advanceTimersByTimeAsync(0);
      expect(core.view.items.map((i) => i.id)).toEqual(["d", "a", "b"]);
      core.stop();
    });

    it("page mode shows only what the service answered", async () => {
      let answer = [item("a"), item("b")];
      const { core } = loader({ loadMoves: async () => {}, loadPage: vi.fn(async () => ({ items: answer, meta: null })), seenLocally: () => true });
      core.setPage(page);
      await vi.advanceTimersByTimeAsync(0);
      answer = [item("a")];
      core.refresh(true);
      await vi.advanceTimersByTimeAsync(0);
      expect(core.view.items.map((i) => i.id)).toEqual(["a"]);
      core.stop();
    });

    it("retries a failed load after 31 s, where page mode gives up", async () => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
      for (const inbox of [true, false]) {
        const { core, deps } = loader({ loadPage: vi.fn(async () => Promise.reject(new Error("offline"))) }, { inbox });
        core.setPage(page);
        await vi.advanceTimersByTimeAsync(31_000);
        expect(deps.loadPage).toHaveBeenCalledTimes(inbox ? 2 : 1);
        core.stop();
      }
      warn.mockRestore();
    });

    it("shows the service's unread count only when it was asked for after the page load and the last local change", async () => {
      const { core } = loader({ loadMoves: async () => {}, counts: async () => ({ move: 7, matchup: 0, summary: 0, practice: 0, combo: 0, clip: 0 }) }, { inbox: true });
      core.setPage(page);
      await vi.advanceTimersByTimeAsync(0);
      expect(core.unreadOf("move", 3)).toBe(3); // no counts yet
      await vi.advanceTimersByTimeAsync(10);
      await core.refreshCounts();
      expect(core.unreadOf("move", 3)).toBe(7);
      await vi.advanceTimersByTimeAsync(10);
      core.stateChanged();
      expect(core.unreadOf("move", 2)).toBe(2);
      await vi.advanceTimersByTimeAsync(200); // the counts follow the change
      expect(core.unreadOf("move", 2)).toBe(7);
      core.stop();
      const plain = loader({ loadMoves: async () => {} }).core;
      await plain.refreshCounts();
      expect(plain.unreadOf("move", 3)).toBe(3);
      plain.stop();
    });

    it("remembers the unread total for the badge only when asked to", async () => {
      for (const rememberBadge of [true, false]) {
        const rememberTotal = vi.fn();
        const { core } = loader({ rememberTotal, counts: async () => ({ move: 2, matchup: 1, summary: 0, practice: 0, combo: 4, clip: 0 }) }, { rememberBadge });
        await core.refreshCounts();
        expect(rememberTotal.mock.calls).toEqual(rememberBadge ? [[7]] : []);
        core.stop();
      }
    });
  });
});
