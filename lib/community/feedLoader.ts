// The feed loader of a page: loads the requested page of a kind (or only the counts), shows the
// items after 1.5 s even while their moves still load, waits for the outbox, polls the counts.
import { useEffect, useRef, useState } from "react";
import { communityEnv } from "./env";
import { flushOutbox, onReadStateChange, readState } from "./readState";
import { loadFeedPage, NewNotesStatePendingError, pruneSeen, rememberUnreadTotal, unreadCounts, type PageRequest, type UnreadCounts } from "./feeds";
import { onContribChange, UPLOAD_KINDS } from "./uploader";
import { sortFeed, type FeedItem, type FeedKind, type FeedPageMeta } from "./rows";

export const LOADER = { showAfterMs: 1500, pendingRetryMs: 31_000, pollMs: 10 * 60_000, refreshMinMs: 60_000, stateChangeMs: 200 };

export interface LoaderDeps {
  loadPage(kind: FeedKind, req: PageRequest): Promise<{ items: FeedItem[]; meta: FeedPageMeta | null }>;
  /** Loads the moves of the characters the items reference; resolves when they are ready. */
  loadMoves(items: readonly FeedItem[]): Promise<void>;
  flush(): Promise<boolean>;
  counts(): Promise<UnreadCounts | null>;
  now(): number;
  /** Seen in the local copy (inbox mode keeps such items after a reload). */
  seenLocally?(id: string): boolean;
  /** Stores the unread total for the badge (with `rememberBadge`). */
  rememberTotal?(total: number): void;
  /** Tells of the user's own uploads (which change what the lists hold); answers the unsubscribe. */
  onOwnChange?(cb: () => void): () => void;
  /** Trims the local seen copy (it throttles itself). */
  prune?(): Promise<unknown>;
}

export interface LoaderOptions {
  /** The header's list: items seen locally stay after a reload, failures retry. */
  inbox?: boolean;
  rememberBadge?: boolean;
}

export interface LoaderView {
  items: FeedItem[];
  meta: FeedPageMeta | null;
  loading: boolean;
  waiting: boolean;
  movesReady: boolean;
  counts: UnreadCounts | null;
  /** The page whose load last ended (its items shown, its failure or its wait): "" before any. */
  settledKey: string;
}

export interface LoaderPage extends PageRequest {
  kind: FeedKind;
}

/** Tells after every successful upload of the user's own items, of any kind. */
export function onOwnUploads(cb: () => void): () => void {
  const offs = UPLOAD_KINDS.map((k) => onContribChange(k, cb));
  return () => offs.forEach((off) => off());
}

export const pageKey = (p: LoaderPage | null) => (p ? JSON.stringify([p.kind, p.tab, p.sort, p.page, p.pageSize, [...p.excludedChars].sort()]) : "");

export class FeedLoaderCore {
  view: LoaderView = { items: [], meta: null, loading: false, waiting: false, movesReady: false, counts: null, settledKey: "" };
  private page: LoaderPage | null = null;
  private seq = 0;
  private timers = new Set<ReturnType<typeof setTimeout>>();
  private poll: ReturnType<typeof setInterval> | null = null;
  private lastLoad = -Infinity;
  private lastTotal: number | null = null;
  private stopped = false;
  private offOwnChange: (() => void) | null = null;
  // When the page was last loaded, the read state last changed and the counts were last asked for.
  private loadedAt = -Infinity;
  private changedAt = -Infinity;
  private countsAskedAt = -Infinity;

  constructor(
    private readonly deps: LoaderDeps,
    private readonly onChange: (v: LoaderView) => void,
    private readonly options: LoaderOptions = {},
  ) {}

  private set(part: Partial<LoaderView>): void {
    this.view = { ...this.view, ...part };
    if (!this.stopped) this.onChange(this.view);
  }

  private later(ms: number, fn: () => void): void {
    const id = setTimeout(() => {
      this.timers.delete(id);
      if (!this.stopped) fn();
    }, ms);
    this.timers.add(id);
  }

  start(): void {
    this.poll = setInterval(() => void this.refreshCounts(), LOADER.pollMs);
    this.offOwnChange = this.deps.onOwnChange?.(() => this.refresh(true)) ?? null;
    void this.deps.prune?.().catch(() => 0);
    void this.refreshCounts();
  }

  stop(): void {
    this.stopped = true;
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    if (this.poll) clearInterval(this.poll);
    this.offOwnChange?.();
  }

  setPage(p: LoaderPage | null): void {
    if (pageKey(p) === pageKey(this.page)) return;
    this.page = p;
    this.set({ waiting: false });
    void this.load();
  }

  /** Reloads at most once a minute unless forced. */
  refresh(force = false): void {
    if (!force && this.deps.now() - this.lastLoad < LOADER.refreshMinMs) return;
    void this.load();
  }

  /** A read-state change: counts again 200 ms later. */
  stateChanged(): void {
    this.changedAt = this.deps.now();
    this.later(LOADER.stateChangeMs, () => void this.refreshCounts());
  }

  /**
   * The unread count of a kind as shown: the page's own count, except in inbox mode where the
   * service's count wins once it was asked for after both the page load and the last local change.
   */
  unreadOf(kind: FeedKind, pageCount: number): number {
    const counts = this.view.counts;
    if (this.options.inbox && counts && this.countsAskedAt > this.loadedAt && this.countsAskedAt > this.changedAt) return counts[kind];
    return pageCount;
  }

  async refreshCounts(): Promise<void> {
    if (!(await this.deps.flush())) return;
    const askedAt = this.deps.now();
    const counts = await this.deps.counts().catch(() => null);
    if (this.stopped || !counts) return;
    this.countsAskedAt = askedAt;
    const total = Object.values(counts).reduce((a, b) => a + b, 0);
    if (this.options.rememberBadge) this.deps.rememberTotal?.(total);
    const changed = this.lastTotal !== null && total !== this.lastTotal;
    this.lastTotal = total;
    this.set({ counts });
    if (changed) this.refresh(true);
  }

  private async load(): Promise<void> {
    const p = this.page;
    const my = ++this.seq;
    if (!p) return;
    this.lastLoad = this.deps.now();
    this.set({ loading: true });
    try {
      const got = await this.deps.loadPage(p.kind, p);
      if (my !== this.seq) return;
      const { meta } = got;
      const items = this.options.inbox ? this.keepSeen(got.items, p) : got.items;
      this.loadedAt = this.deps.now();
      let shown = false;
      const show = () => {
        if (shown || my !== this.seq) return;
        shown = true;
        this.set({ items, meta, loading: false, waiting: false, settledKey: pageKey(p) });
      };
      this.set({ movesReady: false });
      this.later(LOADER.showAfterMs, show);
      void this.deps.loadMoves(items).then(
        () => {
          if (my !== this.seq) return;
          show();
          this.set({ movesReady: true });
        },
        () => show(),
      );
    } catch (e) {
      if (my !== this.seq) return;
      if (e instanceof NewNotesStatePendingError) {
        this.set({ waiting: true, loading: false, settledKey: pageKey(p) });
        this.later(LOADER.pendingRetryMs, () => void this.load());
        return;
      }
      console.warn("[toravel] 新着の取得に失敗:", e);
      this.set({ items: [], meta: null, loading: false, settledKey: pageKey(p) });
      if (this.options.inbox) this.later(LOADER.pendingRetryMs, () => void this.load());
    }
  }

  // The items shown before, now seen locally, stay in the list in their sorted places.
  private keepSeen(fresh: FeedItem[], p: LoaderPage): FeedItem[] {
    const ids = new Set(fresh.map((i) => i.id));
    const kept = this.view.items.filter((i) => i.kind === p.kind && !ids.has(i.id) && this.deps.seenLocally?.(i.id));
    return kept.length ? sortFeed([...fresh, ...kept], p.sort) : fresh;
  }
}

/** The page routine around the core, bound to the component's lifetime. */
export function useFeedLoader(enabled: boolean, page: LoaderPage | null, loadMoves: LoaderDeps["loadMoves"], options: LoaderOptions = {}) {
  const { inbox = false, rememberBadge = false } = options;
  const [view, setView] = useState<LoaderView>({ items: [], meta: null, loading: enabled, waiting: false, movesReady: false, counts: null, settledKey: "" });
  const coreRef = useRef<FeedLoaderCore | null>(null);
  useEffect(() => {
    if (!enabled) return;
    const core = new FeedLoaderCore(
      {
        loadPage: loadFeedPage,
        loadMoves,
        flush: async () => {
          const uid = await communityEnv().userId();
          return uid ? flushOutbox(uid) : true;
        },
        counts: () => unreadCounts(inbox ? "inbox" : "page"),
        now: () => communityEnv().now(),
        seenLocally: (id) => !!readState().seen[id],
        rememberTotal: (total) => void communityEnv().userId().then((uid) => rememberUnreadTotal(uid, total)),
        onOwnChange: onOwnUploads,
        prune: pruneSeen,
      },
      setView,
      { inbox, rememberBadge },
    );
    coreRef.current = core;
    core.start();
    const unState = onReadStateChange(() => core.stateChanged());
    const visible = () => document.visibilityState === "visible" && void core.refreshCounts();
    const online = () => void core.refreshCounts();
    document.addEventListener("visibilitychange", visible);
    window.addEventListener("online", online);
    return () => {
      unState();
      document.removeEventListener("visibilitychange", visible);
      window.removeEventListener("online", online);
      core.stop();
      coreRef.current = null;
    };
  }, [enabled, loadMoves, inbox, rememberBadge]);
  const key = pageKey(page);
  useEffect(() => {
    coreRef.current?.setPage(page);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the page is handed over when its key changes, not when the object does
  }, [key, enabled]);
  return {
    ...view,
    // A page just asked for (another tab, sort or page) is loading from the render that asks for
    // it, not from the loader's next report: the last page's list or empty line never stands for it.
    loading: view.loading || (enabled && page !== null && view.settledKey !== key),
    refresh: (force?: boolean) => coreRef.current?.refresh(force),
    unreadOf: (kind: FeedKind, pageCount: number) => coreRef.current?.unreadOf(kind, pageCount) ?? pageCount,
  };
}
