// Seen tracking: an item that stays at least 60 % in view for 600 ms is collected, and the collected
// items are marked seen on commit (tab change, leaving the page, the page going hidden).
import { useEffect, useMemo, useRef } from "react";
import { showToast } from "../frame/toast";
import { t } from "../texts/texts";
import { communityEnv } from "./env";
import { markSeen } from "./readState";

export const SEEN = { ratio: 0.6, dwellMs: 600, tickMs: 300, settleMs: 120, warmupMs: 400 };

/** Share of an element's height between `top` and `bottom`. */
export function visibleShare(rect: { top: number; bottom: number; height: number }, top: number, bottom: number): number {
  if (rect.height <= 0) return 0;
  const shown = Math.min(rect.bottom, bottom) - Math.max(rect.top, top);
  return Math.max(0, shown) / rect.height;
}

export interface SeenHost {
  /** Visible share of an element (0..1). */
  share(el: Element): number;
}

export class SeenTrackerCore {
  private readonly since = new Map<Element, number>();
  private readonly collected = new Set<string>();
  private readonly els = new Set<Element>();
  private readonly mountedAt: number;
  private tick: ReturnType<typeof setInterval> | null = null;
  private settle: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly host: SeenHost,
    private readonly now: () => number = () => communityEnv().now(),
    private readonly mark: (ids: string[]) => Promise<boolean> = markSeen,
  ) {
    this.mountedAt = now();
    this.tick = setInterval(() => this.check(), SEEN.tickMs);
  }

  observe(el: Element | null): void {
    if (el) this.els.add(el);
  }
  unobserve(el: Element): void {
    this.els.delete(el);
    this.since.delete(el);
  }

  /** Scroll or resize: look again shortly. */
  nudge(): void {
    if (this.settle) clearTimeout(this.settle);
    this.settle = setTimeout(() => {
      this.settle = null;
      this.check();
    }, SEEN.settleMs);
  }

  check(): void {
    const now = this.now();
    if (now - this.mountedAt < SEEN.warmupMs) return;
    for (const el of this.els) {
      if (!el.isConnected && typeof el.isConnected === "boolean") {
        this.unobserve(el);
        continue;
      }
      const id = el.getAttribute("data-note-id");
      if (!id) continue;
      if (this.host.share(el) >= SEEN.ratio) {
        const s = this.since.get(el);
        if (s === undefined) this.since.set(el, now);
        else if (now - s >= SEEN.dwellMs) this.collected.add(id);
      } else {
        this.since.delete(el);
      }
    }
  }

  pending(): string[] {
    return [...this.collected];
  }

  async commit(): Promise<void> {
    const ids = this.pending();
    this.discard();
    if (!ids.length) return;
    if (!(await this.mark(ids))) showToast(t("newnotes.storageFull", communityEnv().lang()));
  }

  discard(): void {
    this.collected.clear();
    this.since.clear();
  }

  stop(): void {
    if (this.tick) clearInterval(this.tick);
    if (this.settle) clearTimeout(this.settle);
    this.tick = this.settle = null;
  }
}

/** The page routine: observe cards, commit on tab change and when the page leaves or hides. */
export function useSeenTracker(headerSelector = "[data-community-sticky]") {
  const containerRef = useRef<HTMLDivElement | null>(null);
  const coreRef = useRef<SeenTrackerCore | null>(null);
  useEffect(() => {
    const core = new SeenTrackerCore({
      share(el) {
        const c = containerRef.current;
        const header = document.querySelector(headerSelector);
        const cr = c?.getBoundingClientRect();
        const top = header ? header.getBoundingClientRect().bottom : (cr?.top ?? 0);
        const bottom = Math.min(cr ? cr.bottom : window.innerHeight, window.innerHeight);
        return visibleShare(el.getBoundingClientRect(), top, bottom);
      },
    });
    coreRef.current = core;
    const nudge = () => core.nudge();
    const hide = () => {
      if (document.visibilityState === "hidden") void core.commit();
    };
    const leave = () => void core.commit();
    window.addEventListener("scroll", nudge, { passive: true });
    window.addEventListener("resize", nudge);
    document.addEventListener("visibilitychange", hide);
    window.addEventListener("pagehide", leave);
    return () => {
      window.removeEventListener("scroll", nudge);
      window.removeEventListener("resize", nudge);
      document.removeEventListener("visibilitychange", hide);
      window.removeEventListener("pagehide", leave);
      void core.commit();
      core.stop();
      coreRef.current = null;
    };
  }, [headerSelector]);
  return useMemo(
    () => ({
      containerRef,
      observe: (el: Element | null) => coreRef.current?.observe(el),
      commit: () => coreRef.current?.commit() ?? Promise.resolve(),
      discard: () => coreRef.current?.discard(),
    }),
    [],
  );
}
