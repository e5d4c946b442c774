import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createUpdateState,
  FIRST_CHECK_MS,
  RECHECK_MS,
  RESHOW_MS,
  startUpdateSchedule,
  type PendingUpdate,
  type ScheduleDeps,
} from "../../../lib/update/updateState";

const offer = (version: string): PendingUpdate => ({ version, currentVersion: "6.2.0", install: async () => {} });

function harness(opts: { visible?: boolean; store?: boolean } = {}) {
  let answer: PendingUpdate | null | Error = null;
  const checks: boolean[] = [];
  let visible = opts.visible ?? true;
  const state = createUpdateState({
    check: async (recheck) => {
      checks.push(recheck);
      if (answer instanceof Error) throw answer;
      return answer;
    },
    isVisible: async () => visible,
    isStore: () => opts.store === true,
    now: () => Date.now(),
  });
  let focus: ((f: boolean) => void) | null = null;
  const deps: ScheduleDeps = {
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
    onFocus: async (cb) => {
      focus = cb;
      return () => (focus = null);
    },
    isStore: () => opts.store === true,
  };
  return {
    state,
    deps,
    checks,
    offer: (v: PendingUpdate | null | Error) => (answer = v),
    setVisible: (v: boolean) => (visible = v),
    focus: async (f = true) => {
      focus?.(f);
      await vi.advanceTimersByTimeAsync(0);
    },
  };
}

describe("update check schedule", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-12-15T00:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  it("checks first after 2.5 s without the re-check flag, then hourly with it", async () => {
    const h = harness();
    const stop = startUpdateSchedule(h.state, h.deps);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS - 1);
    expect(h.checks).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.checks).toEqual([false]);
    await vi.advanceTimersByTimeAsync(RECHECK_MS * 2);
    expect(h.checks).toEqual([false, true, true]);
    stop();
    await vi.advanceTimersByTimeAsync(RECHECK_MS);
    expect(h.checks).toHaveLength(3);
  });

  it("schedules nothing in the store package", async () => {
    const h = harness({ store: true });
    startUpdateSchedule(h.state, h.deps);
    await vi.advanceTimersByTimeAsync(RECHECK_MS * 3);
    expect(h.checks).toEqual([]);
    expect(await h.state.manualCheck()).toBe("store");
  });

  it("opens the dialog at the first check only while the window is visible, else at the next focus", async () => {
    const h = harness({ visible: false });
    h.offer(offer("6.3.0"));
    startUpdateSchedule(h.state, h.deps);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS);
    expect(h.state.pending()?.version).toBe("6.3.0");
    expect(h.state.isOpen()).toBe(false);
    await h.focus(false);
    expect(h.state.isOpen()).toBe(false);
    await h.focus(true);
    expect(h.state.isOpen()).toBe(true);
  });

  it("shows the same version again only after 6 h, and a newer one at the next focus", async () => {
    const h = harness();
    h.offer(offer("6.3.0"));
    startUpdateSchedule(h.state, h.deps);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_MS);
    expect(h.state.isOpen()).toBe(true);
    h.state.closeDialog(); // Later
    await vi.advanceTimersByTimeAsync(RESHOW_MS - FIRST_CHECK_MS - 1000);
    await h.focus();
    expect(h.state.isOpen()).toBe(false);
    h.offer(offer("6.4.0"));
    await vi.advanceTimersByTimeAsync(0);
    await h.state.check(true); // an hourly re-check finds a newer version but does not open
    expect(h.state.isOpen()).toBe(false);
    await h.focus();
    expect(h.state.isOpen()).toBe(true);
    expect(h.state.pending()?.version).toBe("6.4.0");
    h.state.closeDialog();
    await vi.advanceTimersByTimeAsync(RESHOW_MS);
    await h.focus();
    expect(h.state.isOpen()).toBe(true);
  });

  it("keeps a failing check silent and the pending update as it was", async () => {
    const h = harness();
    h.offer(offer("6.3.0"));
    await h.state.check(true);
    h.offer(new Error("offline"));
    await h.state.check(true);
    expect(h.state.pending()?.version).toBe("6.3.0");
    expect(h.state.isOpen()).toBe(false);
  });

  it("answers the manual check with found, latest or failed", async () => {
    const h = harness();
    h.offer(offer("6.3.0"));
    expect(await h.state.manualCheck()).toBe("found");
    expect(h.state.isOpen()).toBe(true);
    h.offer(null);
    expect(await h.state.manualCheck()).toBe("latest");
    expect(h.state.pending()).toBeNull();
    expect(h.state.isOpen()).toBe(false);
    h.offer(new Error("offline"));
    expect(await h.state.manualCheck()).toBe("failed");
    expect(h.checks.every((r) => r)).toBe(true);
  });

  it("ignores a found update while the dialog is open and notifies on every change", async () => {
    const h = harness();
    const seen: number[] = [];
    h.state.subscribe(() => seen.push(1));
    h.offer(offer("6.3.0"));
    await h.state.check(true);
    h.state.openDialog();
    h.offer(offer("6.4.0"));
    await h.state.check(true);
    expect(h.state.pending()?.version).toBe("6.3.0");
    expect(seen.length).toBe(2);
  });
});
