// The shared feed page: community header with the kind links, state tabs, character filter and
// sort, the masonry of cards and the pager, with waiting, loading and empty states.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { Link } from "react-router";
import { showToast } from "../../frame/toast";
import { characterLabel, characterList } from "../../characters/rosters";
import { currentGameId } from "../../game/gameBuild";
import { countText, type Lang } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { communityEnv } from "../env";
import { communityAvailable, locallyAdopted, localStateOf, type UnreadCounts } from "../feeds";
import { useFeedLoader } from "../feedLoader";
import { onReadStateChange, readState, toggleLater } from "../readState";
import { adjustPageMeta, displayAdoptCount, itemCharacters, sortFeed, FEED_TABS, type FeedItem, type FeedKind, type FeedTab, type StateCounts } from "../rows";
import { useSeenTracker } from "../seenTracker";
import { openFeedbackDialog } from "../../telemetry/feedback";
import { cardWeight, columnsFor, COMMUNITY_PAGES, masonry, pagerItems, relativeTime, reportMeta, type ReportKind } from "./feedParts";
import { MoveRefHover } from "../../sheetpage/hover/MoveRefHover";
import { ensureFeedNames, loadMovesOf } from "./names";
import "./feed.css";

export const PAGE_SIZE = 30;
const PREFIX: Record<FeedKind, string> = { move: "nnpage", matchup: "mnpage", summary: "kppage", practice: "pmpage", combo: "cbpage", clip: "clpage" };
const MINE_KEY: Record<FeedKind, string> = { move: "newnotes.yoursMove", matchup: "newnotes.yoursMatchup", summary: "newnotes.yoursSummary", practice: "newnotes.yoursPractice", combo: "newnotes.yoursCombo", clip: "newnotes.yoursClip" };
const TAB_KEY: Record<FeedTab, string> = { unread: "newnotes.stateUnread", later: "newnotes.stateLater", seen: "newnotes.stateRead", adopted: "newnotes.stateAdopted", mine: "" };

// The last tab chosen on each page, while the pages run.
const lastTab = new Map<FeedKind, FeedTab>();

export function useReadStateVersion(): number {
  const ver = useRef(0);
  return useSyncExternalStore(
    (cb) =>
      onReadStateChange(() => {
        ver.current++;
        cb();
      }),
    () => ver.current,
  );
}

export function CommunityHeader({ current, unread, tabs }: { current: string; unread: Partial<UnreadCounts>; tabs?: ReactNode }) {
  const t = useT();
  const currentRef = useRef<HTMLAnchorElement | null>(null);
  useEffect(() => {
    currentRef.current?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [current]);
  return (
    <div className="cfeed-sticky" data-community-sticky>
      <div className="cfeed-head">
        <h1 className="cfeed-title">{t("clink.label")}</h1>
        <nav className="cfeed-kinds" aria-label={t("clink.label")}>
          {COMMUNITY_PAGES.map((p) => {
            const n = unread[p.kind] ?? 0;
            const on = p.path === current;
            return (
              <Link key={p.path} to={p.path} replace ref={on ? currentRef : undefined} className={on ? "cfeed-kind on" : "cfeed-kind"} aria-current={on ? "page" : undefined} data-testid={`kind-${p.kind}`}>
                {t(p.labelKey)}
                {n > 0 ? <span className="cfeed-count">{n}</span> : null}
              </Link>
            );
          })}
        </nav>
      </div>
      {tabs}
    </div>
  );
}

function StateTabs({ kind, current, counts, onPick }: { kind: FeedKind; current: FeedTab; counts: StateCounts; onPick: (tab: FeedTab) => void }) {
  const t = useT();
  return (
    <div className="cfeed-tabs" role="tablist">
      {FEED_TABS.map((tab) => {
        const n = counts[tab];
        return (
          <button key={tab} type="button" role="tab" aria-selected={tab === current} className={tab === current ? "cfeed-tab on" : "cfeed-tab"} onClick={() => onPick(tab)} data-testid={`tab-${tab}`}>
            {t(tab === "mine" ? MINE_KEY[kind] : TAB_KEY[tab])}
            {(tab === "unread" || tab === "later") && n > 0 ? <span className="cfeed-count">{n}</span> : null}
          </button>
        );
      })}
    </div>
  );
}

function CharacterFilter({ counts, excluded, onChange, count, countKey, emptyText, hint, right }: {
  counts: Record<string, number>;
  excluded: ReadonlySet<string>;
  onChange: (next: Set<string>) => void;
  count: number;
  countKey: string;
  emptyText: string;
  hint?: string;
  right: ReactNode;
}) {
  const t = useT();
  const lang = useLang();
  const [open, setOpen] = useState(false);
  const roster = characterList(currentGameId());
  const withItems = roster.filter((c) => (counts[c] ?? 0) > 0 && !excluded.has(c)).length;
  return (
    <div className="cfeed-filter">
      <div className="cfeed-filterbar">
        <button type="button" className="cfeed-toggle" aria-expanded={open} onClick={() => setOpen(!open)} data-testid="char-filter">
          {t("charfilter.title")}
          <span className="cfeed-filterstate">{excluded.size ? countText(withItems, "charfilter.onCount", "charfilter.onCountOne", lang) : t("charfilter.all")}</span>
          <span aria-hidden>{open ? "▴" : "▾"}</span>
        </button>
        <span className="cfeed-total" data-testid="feed-count">{countText(count, countKey, `${countKey}One`, lang)}</span>
        <span className="cfeed-right">{right}</span>
      </div>
      {open ? (
        <div className="cfeed-chars">
          {hint ? <p className="cfeed-filterhint" data-testid="char-filter-hint">{hint}</p> : null}
          <div className="cfeed-charactions">
            <button type="button" onClick={() => onChange(new Set())}>{t("charfilter.selectAll")}</button>
            <button type="button" onClick={() => onChange(new Set(roster))}>{t("charfilter.clearAll")}</button>
          </div>
          <div className="cfeed-chargrid">
            {roster.map((c) => {
              const n = counts[c] ?? 0;
              const on = !excluded.has(c);
              return (
                <button
                  key={c}
                  type="button"
                  className={on ? "cfeed-char on" : "cfeed-char"}
                  aria-pressed={on}
                  data-testid={`char-${c}`}
                  disabled={n === 0}
                  title={n === 0 ? emptyText : lang === "ja" ? characterLabel(c, "ja") : c}
                  onClick={() => {
                    const next = new Set(excluded);
                    if (on) next.add(c);
                    else next.delete(c);
                    onChange(next);
                  }}
                >
                  <span className="cfeed-charname">{characterLabel(c, lang)}</span>
                  <span className="cfeed-charn">{n}</span>
                </button>
              );
            })}
          </div>
        </div>
      ) : null}
    </div>
  );
}

function Pager({ page, pages, onPage }: { page: number; pages: number; onPage: (p: number) => void }) {
  const t = useT();
  const items = pagerItems(page, pages);
  if (!items.length) return null;
  const go = (p: number) => {
    onPage(p);
    window.scrollTo?.({ top: 0 });
  };
  return (
    <nav className="cfeed-pager" aria-label={t("pager.aria")}>
      <button type="button" disabled={page <= 1} onClick={() => go(page - 1)}>{t("pager.prev")}</button>
      {items.map((n, i) =>
        n === "…" ? (
          <span key={`gap${i}`} className="cfeed-gap">…</span>
        ) : (
          <button key={n} type="button" className={n === page ? "on" : undefined} aria-current={n === page ? "page" : undefined} onClick={() => go(n)}>
            {n}
          </button>
        ),
      )}
      <button type="button" disabled={page >= pages} onClick={() => go(page + 1)}>{t("pager.next")}</button>
    </nav>
  );
}

export function ReadMark({ adopted, unread }: { adopted: boolean; unread: boolean }) {
  const t = useT();
  const label = adopted ? t("feed.adoptedMark") : unread ? t("feed.unread") : t("feed.read");
  return <span className={adopted ? "cfeed-mark adopted" : unread ? "cfeed-mark unread" : "cfeed-mark read"} role="img" aria-label={label} title={label}>{adopted ? "✓" : unread ? "●" : "○"}</span>;
}

export interface CardActions {
  count: number;
  adopted: boolean;
  adoptedByMe: boolean;
  later: boolean;
  readOnly: boolean;
  onUndo?: () => void;
  onToggleLater: () => void;
  onAdopt: () => void;
  adoptDisabled?: boolean;
  adoptTip: string;
  undoTip?: string;
  onReport?: () => void;
}

export function FeedActions(a: CardActions) {
  const t = useT();
  const lang = useLang();
  const chipTip = a.adoptedByMe ? countText(a.count, "adopt.byWithYou", "adopt.byWithYouOne", lang) : countText(a.count, "adopt.by", "adopt.byOne", lang);
  return (
    <div className="cfeed-actions">
      {a.count > 0 || a.adopted ? <span className="cfeed-chip" title={chipTip} aria-label={chipTip}>✓ {a.count}</span> : <span />}
      <span className="cfeed-buttons">
        {a.readOnly ? null : a.adopted ? (
          <>
            <span className="cfeed-adopted">{t("feed.adoptedBtn")}</span>
            {a.onUndo ? <button type="button" title={a.undoTip} onClick={a.onUndo} data-testid="undo">{t("feed.undoBtn")}</button> : null}
          </>
        ) : (
          <>
            <button type="button" aria-pressed={a.later} className={a.later ? "on" : undefined} title={t("feed.laterTip")} onClick={a.onToggleLater} data-testid="later">{t("feed.laterBtn")}</button>
            <button type="button" className="primary" title={a.adoptTip} disabled={a.adoptDisabled} onClick={a.onAdopt} data-testid="adopt">{t("feed.adoptBtn")}</button>
          </>
        )}
        {a.readOnly || !a.onReport ? null : (
          <button type="button" className="cfeed-report" title={t("tip.report")} aria-label={t("tip.report")} onClick={a.onReport} data-testid="report">
            ⚑
          </button>
        )}
      </span>
    </div>
  );
}

/**
 * A card's action row: the adoption count, undo on the adopted tab, later, adopt and the report
 * flag. `prefix` names the kind's texts (its later toasts); `reportText` is what the report
 * carries of the item (its text by default).
 */
export function ItemActions({ card, prefix, report, where, reportText, onAdopt, onUndo, adoptTip, undoTip, adoptDisabled }: {
  card: CardProps;
  prefix: string;
  report: ReportKind;
  where: string;
  reportText?: string;
  onAdopt: () => void;
  onUndo: () => void;
  adoptTip: string;
  undoTip?: string;
  adoptDisabled?: boolean;
}) {
  const t = useT();
  const { item, tab, state, adoptedHere, later, refresh } = card;
  return (
    <FeedActions
      count={displayAdoptCount(item, adoptedHere)}
      adopted={state === "adopted"}
      adoptedByMe={adoptedHere}
      later={later}
      readOnly={tab === "mine"}
      onUndo={tab === "adopted" ? onUndo : undefined}
      onToggleLater={() => void toggleLaterWithToast(item.id, prefix, t, refresh)}
      onAdopt={onAdopt}
      adoptDisabled={adoptDisabled}
      adoptTip={adoptTip}
      undoTip={undoTip}
      onReport={() => openReport(report, item, where, reportText ?? item.text ?? "", t("tip.report"))}
    />
  );
}

export function CardHead({ item, lang, later, adopted, unread, extra }: { item: FeedItem; lang: Lang; later: boolean; adopted: boolean; unread: boolean; extra?: string }) {
  const t = useT();
  const name = characterLabel(item.charName ?? item.charId, lang);
  return (
    <div className="cfeed-cardhead">
      <ReadMark adopted={adopted} unread={unread} />
      <span className="cfeed-char-name">{lang === "ja" ? name : name.toUpperCase()}</span>
      {extra ? <span className="cfeed-extra">・{extra}</span> : null}
      {later ? <span className="cfeed-laterbadge">{t("newnotes.stateLater")}</span> : null}
      <span className="cfeed-time">
        {relativeTime(item.createdAt, lang)}
        {item.author ? `・${item.author}` : ""}
      </span>
    </div>
  );
}

export interface CardProps {
  item: FeedItem;
  lang: Lang;
  tab: FeedTab;
  state: ReturnType<typeof localStateOf>;
  adoptedHere: boolean;
  later: boolean;
  refresh: () => void;
}

export interface FeedPageProps {
  kind: FeedKind;
  path: string;
  renderCard: (p: CardProps) => ReactNode;
  /** The text key of a note on how the character filter matches, where a kind needs one. */
  filterHintKey?: string;
}

export function FeedPage({ kind, path, renderCard, filterHintKey }: FeedPageProps) {
  const t = useT();
  const lang = useLang();
  const available = communityAvailable();
  const [tab, setTabState] = useState<FeedTab>(lastTab.get(kind) ?? "unread");
  const [sort, setSort] = useState<"new" | "adopted">("new");
  const [page, setPage] = useState(1);
  const [excluded, setExcluded] = useState<Set<string>>(new Set());
  const [width, setWidth] = useState(() => (typeof window === "undefined" ? 1280 : window.innerWidth));
  const [namesReady, setNamesReady] = useState(false);
  const stateVer = useReadStateVersion();
  const seen = useSeenTracker();
  // The page root: the move hover opens from the move names and reference chips of its cards.
  const [rootEl, setRootEl] = useState<HTMLElement | null>(null);
  useEffect(() => {
    void ensureFeedNames().then(() => setNamesReady(true));
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  const req = useMemo(() => (namesReady ? { kind, tab, sort, page, pageSize: PAGE_SIZE, excludedChars: [...excluded] } : null), [namesReady, kind, tab, sort, page, excluded]);
  const loader = useFeedLoader(available, req, loadMovesOf);
  const lastCounts = useRef<StateCounts | null>(null);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the adopted set is re-read from the store when its state or the page's items change
  const adoptedSet = useMemo(() => locallyAdopted(kind), [kind, stateVer, loader.items]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `stateVer` marks a change of the local states the callback reads
  const stateOf = useCallback((it: FeedItem) => localStateOf(it, adoptedSet), [adoptedSet, stateVer]);
  const meta = loader.meta ? adjustPageMeta(loader.meta, loader.items, tab, stateOf, itemCharacters) : null;
  if (meta) lastCounts.current = meta.counts;
  const counts = meta?.counts ?? lastCounts.current ?? { unread: 0, later: 0, seen: 0, adopted: 0, mine: 0 };
  const total = meta?.total ?? 0;
  const pages = Math.max(1, Math.ceil(total / PAGE_SIZE));
  useEffect(() => {
    if (meta && page > pages) setPage(pages);
  }, [meta, page, pages]);
  const shown = sortFeed(
    loader.items.filter((it) => (tab === "mine" ? it.mine : !it.mine && stateOf(it) === tab) && !itemCharacters(it).some((c) => excluded.has(c))),
    sort,
  );
  void stateVer;
  const pick = (next: FeedTab) => {
    void seen.commit();
    lastTab.set(kind, next);
    setTabState(next);
    setPage(1);
  };
  const refresh = () => loader.refresh(true);
  const prefix = PREFIX[kind];
  const unread: Partial<UnreadCounts> = { ...(loader.counts ?? {}), [kind]: counts.unread };
  if (!available) {
    return (
      <main className="trvl-page cfeed" data-testid={`feed-${kind}`}>
        <h1 className="cfeed-title">{t("clink.label")}</h1>
        <p className="cfeed-unavailable">{t(`${prefix}.unavailable`)}</p>
      </main>
    );
  }
  const filtered = shown.length === 0 && (meta?.unfilteredTotal ?? 0) > 0 && excluded.size > 0;
  const emptyKey = `empty.${kind}.${filtered ? "filtered" : tab}`;
  const cols = masonry(shown, shown.map(cardWeight), columnsFor(width));
  const sortControl = (
    <label className="cfeed-sort">
      <span className="trvl-sr-only">{t(`${prefix}.sort`)}</span>
      <select value={sort} onChange={(e) => { setSort(e.target.value === "adopted" ? "adopted" : "new"); setPage(1); }} data-testid="sort">
        <option value="adopted">{t(`${prefix}.sortAdopted`)}</option>
        <option value="new">{t(`${prefix}.sortNew`)}</option>
      </select>
    </label>
  );
  const st = readState();
  return (
    <main className="trvl-page cfeed" data-testid={`feed-${kind}`} aria-busy={loader.loading} ref={setRootEl}>
      <MoveRefHover root={rootEl} />
      <CommunityHeader current={path} unread={unread} tabs={<StateTabs kind={kind} current={tab} counts={counts} onPick={pick} />} />
      <CharacterFilter
        counts={meta?.charCounts ?? {}}
        excluded={excluded}
        onChange={(next) => { setExcluded(next); setPage(1); }}
        count={total}
        countKey={`${prefix}.countUnit`}
        emptyText={t(`${prefix}.emptyInTab`)}
        hint={filterHintKey ? t(filterHintKey) : undefined}
        right={sortControl}
      />
      <div ref={seen.containerRef} className="cfeed-body">
        {loader.waiting ? (
          <div className="cfeed-empty" data-testid="feed-waiting">
            <p className="cfeed-empty-title">{t("waiting.title")}</p>
            <p className="cfeed-empty-hint">{t("waiting.body")}</p>
          </div>
        ) : loader.loading && !shown.length ? (
          <div className="cfeed-cols two">
            {[0, 1, 2, 3].map((i) => <div key={i} className="cfeed-card placeholder" aria-hidden />)}
          </div>
        ) : !shown.length ? (
          <div className="cfeed-empty" data-testid="feed-empty">
            <p className="cfeed-empty-title">{t(`${emptyKey}Title`)}</p>
            <p className="cfeed-empty-hint">{t(`${emptyKey}Hint`)}</p>
          </div>
        ) : (
          <div className={cols.length === 2 ? "cfeed-cols two" : "cfeed-cols"} data-testid="feed-cols" data-columns={cols.length}>
            {cols.map((col, ci) => (
              <div key={ci} className="cfeed-col">
                {col.map((item) => (
                  <article key={item.id} className="cfeed-card" data-note-id={item.id} data-testid="feed-card" ref={tab === "mine" ? undefined : (el) => {
                    seen.observe(el);
                  }}>
                    {renderCard({ item, lang, tab, state: stateOf(item), adoptedHere: adoptedSet.has(item.id), later: !!st.later[item.id], refresh })}
                  </article>
                ))}
              </div>
            ))}
          </div>
        )}
        <Pager page={page} pages={pages} onPage={setPage} />
      </div>
    </main>
  );
}

/** The feedback form about another user's item, with the item named in its meta lines. */
export function openReport(kind: ReportKind, item: FeedItem, where: string, note: string, title: string): void {
  openFeedbackDialog({ title, extraMeta: reportMeta(kind, item, where, note) });
}

/** The later toggle with its toast; the list refreshes. */
export async function toggleLaterWithToast(id: string, prefix: string, t: (k: string) => string, refresh: () => void): Promise<void> {
  const wasLater = !!readState().later[id];
  const ok = await toggleLater(id);
  showToast(ok ? t(wasLater ? `${prefix}.laterOff` : `${prefix}.laterOn`) : t("newnotes.storageFull"));
  refresh();
}

export { displayAdoptCount, communityEnv };
