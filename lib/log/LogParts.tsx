// Pieces the four log pages share: the header with its period switch, the summary text, the
// record row, the pager and the radar of the reflection-tag groups.
import { useMemo, type ReactNode } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { isDesktopShell, openUrl } from "../bridge/backendBridge";
import { isHttpUrl } from "../bridge/safeUrl";
import type { MatchSummary, OpponentRow, Period, TagWeight } from "../matchlog/stats";
import { BY_OPPONENT_SORTS, groupNameKey, TAG_GROUP_OF, TAG_GROUPS, tagHintKey, tagLabelKey, type ByOpponentSort, type TagGroup } from "../matchlog/tags";
import type { GameResult, MatchLog } from "../matchlog/types";
import { playerReadsEnabled } from "../matchlog/playerReadSession";
import type { Opponents } from "../store/opponents";
import { opponentDisplayName } from "../store/opponents";
import type { Character } from "../store/sheets";
import { countText } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { characterDisplay } from "../characters/localCharacters";
import { Icon } from "../frame/icons";
import { publicPageHref, usePublicPageCheck } from "../publicpage/usePublicPageIndex";
import { dateTimeText, percent, shortDateTimeText, summaryText, summaryTitle } from "./format";
import { ImportPendingMark } from "./ImportMark";
import { logHref, periodParam, withSearch } from "./logQuery";
import { pagerItems } from "./pager";
import "./log.css";

export function usePeriod(): Period {
  const { search } = useLocation();
  return periodParam(new URLSearchParams(search).get("period"));
}

export function PeriodSwitch() {
  const t = useT();
  const period = usePeriod();
  const { pathname, search } = useLocation();
  const navigate = useNavigate();
  return (
    <div className="lg-periods" role="group" data-testid="period-switch">
      {(["week", "month", "all"] as const).map((p) => (
        <button
          key={p}
          type="button"
          aria-pressed={period === p}
          data-period={p}
          onClick={() => navigate(logHref(pathname, withSearch(search, { period: p })), { replace: true })}
        >
          {t(`logpage.${p}`)}
        </button>
      ))}
    </div>
  );
}

export function LogHeader({ title, extra }: { title: ReactNode; extra?: ReactNode }) {
  return (
    <div className="lg-head">
      <h1>
        <svg aria-hidden width="20" height="20" viewBox="0 0 20 20" style={{ flex: "none" }}>
          <rect x="2" y="10" width="4" height="8" rx="1" fill="var(--accent-analysis)" />
          <rect x="8" y="5" width="4" height="13" rx="1" fill="var(--accent-analysis)" opacity="0.75" />
          <rect x="14" y="2" width="4" height="16" rx="1" fill="var(--accent-analysis)" opacity="0.5" />
        </svg>
        <span style={{ minWidth: 0, overflowWrap: "anywhere" }}>{title}</span>
      </h1>
      {extra ? <div className="lg-head-extra">{extra}</div> : null}
      <PeriodSwitch />
    </div>
  );
}

export function SummaryText({ s }: { s: MatchSummary }) {
  const lang = useLang();
  return (
    <span className="lg-summary" title={summaryTitle(s, lang)} data-testid="summary">
      {summaryText(s, lang)}
    </span>
  );
}

export function WinRate({ rate }: { rate: number | null }) {
  return <span data-testid="winrate">{percent(rate)}</span>;
}

/** An opponent row's three most frequent knowledge tags, each with its match count. */
export function KnowledgeChips({ tags }: { tags: readonly TagWeight[] }) {
  const t = useT();
  return (
    <span className="lg-chips">
      {tags
        .filter((w) => TAG_GROUP_OF.get(w.id) === "knowledge")
        .slice(0, 3)
        .map((w) => (
          <span key={w.id} className="lg-chip">
            {t(tagLabelKey(w.id))} {w.matches}
          </span>
        ))}
    </span>
  );
}

export function OpponentSortSwitch({ sort, onSort }: { sort: ByOpponentSort; onSort: (s: ByOpponentSort) => void }) {
  const t = useT();
  return (
    <div className="lg-periods" role="group" style={{ marginLeft: 0 }}>
      {BY_OPPONENT_SORTS.map((s) => (
        <button key={s} type="button" aria-pressed={sort === s} onClick={() => onSort(s)} data-sort={s}>
          {t(`logsort.${s}`)}
        </button>
      ))}
    </div>
  );
}

function deficitText(d: number): string {
  return d > 0 ? `-${d}` : d < 0 ? `+${-d}` : "±0";
}

/** The per-opponent rows, each opening that opponent's page; the full list adds the win deficit. */
export function OpponentRows({ rows, chars, withDeficit = false }: { rows: readonly OpponentRow[]; chars: readonly Character[]; withDeficit?: boolean }) {
  const t = useT();
  const lang = useLang();
  const period = usePeriod();
  if (rows.length === 0) return <div className="lg-empty">{t("logpage.noOpponents")}</div>;
  return (
    <div className="lg-opprows">
      {rows.map((row) => (
        <Link
          key={row.charId}
          className="lg-opprow"
          style={withDeficit ? undefined : { gridTemplateColumns: "minmax(80px, 1fr) auto 48px minmax(0, 1.6fr)" }}
          to={logHref("/log/opponents", { opp: row.charId, period })}
          data-testid="opp-row"
        >
          <span className="lg-opprow-name">{characterDisplay(row.charId, lang, chars)}</span>
          <SummaryText s={row} />
          {withDeficit ? (
            <span className="lg-deficit" title={t("logpage.deficitTitle")} data-testid="deficit">
              {deficitText(row.deficit)}
            </span>
          ) : null}
          <WinRate rate={row.winRate} />
          <KnowledgeChips tags={row.tags} />
        </Link>
      ))}
    </div>
  );
}

/** A totals line of the day panel and the player page: "12 matches", wins and losses, win rate. */
export function MatchTotalsRow({ label, s, testid }: { label: string; s: MatchSummary; testid?: string }) {
  const lang = useLang();
  return (
    <div className="lg-daypanel-row" data-testid={testid}>
      <span className="lg-daypanel-label">{label}</span>
      <span>{countText(s.total, "logpage.nMatches", "logpage.nMatchOne", lang)}</span>
      <SummaryText s={s} />
      <WinRate rate={s.winRate} />
    </div>
  );
}

/** The games line under it, shown by the caller only when games were recorded. */
export function GameTotalsRow({ label, games, rate, testid, children }: { label: string; games: { total: number; win: number; loss: number }; rate: number | null; testid: string; children?: ReactNode }) {
  const lang = useLang();
  return (
    <div className="lg-daypanel-row" data-testid={testid}>
      <span className="lg-daypanel-label">{label}</span>
      <span>{countText(games.total, "logpage.nGames", "logpage.nGameOne", lang)}</span>
      <span className="lg-summary">{summaryText({ win: games.win, loss: games.loss, draw: 0 }, lang)}</span>
      <span>{percent(rate)}</span>
      {children}
    </div>
  );
}

export function ResultChip({ result }: { result?: GameResult }) {
  const t = useT();
  if (!result) return <span className="lg-result" data-testid="result" />;
  return (
    <span className={`lg-result lg-result-${result}`} data-testid="result">
      {t(`log.${result}`)}
    </span>
  );
}

export function GameDots({ games }: { games: readonly GameResult[] }) {
  const lang = useLang();
  const t = useT();
  if (games.length > 3) {
    const w = games.filter((g) => g === "win").length;
    const l = games.filter((g) => g === "loss").length;
    return (
      <span className="lg-wl" data-testid="games">
        <span style={{ color: "var(--accent-your)" }}>{t("logpage.wOnly").replace("{w}", String(w))}</span>
        <br />
        <span style={{ color: "var(--accent-opp)" }}>{t("logpage.lOnly").replace("{l}", String(l))}</span>
      </span>
    );
  }
  void lang;
  return (
    <span className="lg-dots" data-testid="games">
      <span className="lg-dotrow">
        {games.map((g, i) => (
          <span key={i} className={g === "win" ? "lg-dot lg-dot-your" : "lg-dot"} />
        ))}
      </span>
      <span className="lg-dotrow">
        {games.map((g, i) => (
          <span key={i} className={g === "loss" ? "lg-dot lg-dot-opp" : "lg-dot"} />
        ))}
      </span>
    </span>
  );
}

const URL_RE = /https?:\/\/[^\s<>"'）」]+/g;

/** Memo text with web addresses as links; everything else stays text. */
export function MemoText({ text }: { text: string }) {
  const parts: ReactNode[] = [];
  let last = 0;
  for (const m of text.matchAll(URL_RE)) {
    const url = m[0];
    const at = m.index ?? 0;
    if (at > last) parts.push(text.slice(last, at));
    if (isHttpUrl(url)) {
      parts.push(
        <a
          key={at}
          href={url}
          target="_blank"
          rel="noopener noreferrer"
          onClick={(e) => {
            e.stopPropagation();
            if (isDesktopShell()) {
              e.preventDefault();
              void openUrl(url);
            }
          }}
        >
          {url}
        </a>,
      );
    } else parts.push(url);
    last = at + url.length;
  }
  if (last < text.length) parts.push(text.slice(last));
  return <div className="lg-memo" data-testid="memo">{parts}</div>;
}

/** The page of the opponent player a record names, with the name shown for it; null without one. */
export function playerTarget(r: MatchLog, opps: Opponents): { id: string; name: string } | null {
  if (r.oppTekkenId) {
    return { id: r.oppTekkenId, name: opponentDisplayName(opps[r.oppTekkenId]) ?? r.oppName ?? r.oppTekkenId };
  }
  if (r.oppName) {
    const key = r.oppNoteKey || "name:" + r.oppName;
    const merged = opps[key]?.mergedInto;
    return { id: typeof merged === "string" && merged ? merged : key, name: r.oppName };
  }
  return null;
}

export function playerHref(id: string): string {
  return "/log/player?id=" + encodeURIComponent(id);
}

export interface RowOptions {
  ranked?: boolean;
  player?: boolean;
  chars?: boolean;
}

export function LogRow({
  record,
  chars,
  opps,
  onOpen,
  options = {},
}: {
  record: MatchLog;
  chars: readonly Character[];
  opps: Opponents;
  onOpen: (r: MatchLog) => void;
  options?: RowOptions;
}) {
  const t = useT();
  const lang = useLang();
  const games = Array.isArray(record.games) ? record.games : [];
  const youLeft = record.pSide !== "2P";
  const your = (
    <span key="your" style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
      <span className="lg-you">{t("vs.your")}</span>
      <span data-testid="your-char">{record.yourCharId ? characterDisplay(record.yourCharId, lang, chars) : "—"}</span>
    </span>
  );
  const opp = (
    <span key="opp" data-testid="opp-char">
      {characterDisplay(record.oppCharId, lang, chars)}
    </span>
  );
  const target = options.player !== false && playerReadsEnabled() ? playerTarget(record, opps) : null;
  const hasPublicPage = usePublicPageCheck();
  const pageId = target && hasPublicPage?.(target.id) ? target.id : null;
  return (
    <div
      className="lg-row"
      role="button"
      tabIndex={0}
      data-testid="log-row"
      data-id={record.id}
      onClick={() => onOpen(record)}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onOpen(record);
        }
      }}
    >
      <ResultChip result={record.result} />
      <span className="lg-row-dots">{games.length ? <GameDots games={games} /> : null}</span>
      <div className="lg-row-main">
        {options.chars !== false ? (
          <div className="lg-row-chars">
            {youLeft ? your : opp}
            <span className="lg-vs">VS</span>
            {youLeft ? opp : your}
            {options.ranked && record.onlineMode === "ranked" ? <span className="lg-chip">{t("log.modeRanked")}</span> : null}
          </div>
        ) : null}
        {record.tags?.length ? (
          <div className="lg-chips">
            {record.tags.map((id) => (
              <span key={id} className="lg-chip" title={t(tagHintKey(id))}>
                {t(tagLabelKey(id))}
              </span>
            ))}
          </div>
        ) : null}
        {record.memo ? <MemoText text={record.memo} /> : null}
      </div>
      <div className="lg-row-side">
        {target ? (
          <span className="lg-player-line">
            {pageId ? (
              <Link
                className="lg-player lg-player-page"
                to={publicPageHref(pageId)}
                title={t("mypage.toravelPage")}
                aria-label={t("mypage.toravelPage")}
                onClick={(e) => e.stopPropagation()}
                data-testid="player-public-page"
              >
                <Icon name="people" size={14} />
              </Link>
            ) : null}
            <Link className="lg-player" to={playerHref(target.id)} title={t("player.open")} onClick={(e) => e.stopPropagation()} data-testid="player-link">
              {target.name}
            </Link>
          </span>
        ) : null}
        <ImportPendingMark record={record} />
        <span>
          <span className="lg-time-full">{dateTimeText(record.createdAt, lang)}</span>
          <span className="lg-time-short">{shortDateTimeText(record.createdAt, lang)}</span>
        </span>
      </div>
    </div>
  );
}

export function Pager({ page, pages, onPage }: { page: number; pages: number; onPage: (p: number) => void }) {
  const t = useT();
  const items = useMemo(() => pagerItems(page, pages), [page, pages]);
  if (pages <= 1) return null;
  const go = (p: number) => {
    onPage(p);
    window.scrollTo({ top: 0 });
  };
  return (
    <nav className="lg-pager" aria-label={t("pager.aria")} data-testid="pager">
      <button type="button" disabled={page <= 1} onClick={() => go(page - 1)} data-testid="pager-prev">
        {t("pager.prev")}
      </button>
      {items.map((it, i) =>
        it === "gap" ? (
          <span key={`g${i}`} className="lg-pager-gap">
            …
          </span>
        ) : (
          <button key={it} type="button" aria-current={it === page ? "page" : undefined} onClick={() => go(it)}>
            {it}
          </button>
        ),
      )}
      <button type="button" disabled={page >= pages} onClick={() => go(page + 1)} data-testid="pager-next">
        {t("pager.next")}
      </button>
    </nav>
  );
}

/** Four axes in group order; each axis's matches relative to the largest, rings at thirds. */
export function Radar({
  counts,
  selected,
  onSelect,
}: {
  counts: Readonly<Record<TagGroup, number>>;
  selected: TagGroup;
  onSelect: (g: TagGroup) => void;
}) {
  const t = useT();
  const size = 240;
  const c = size / 2;
  const r = 70;
  const max = Math.max(1, ...TAG_GROUPS.map((g) => counts[g]));
  // Axes at top, right, bottom, left.
  const angle = (i: number) => -Math.PI / 2 + (i * Math.PI) / 2;
  const pt = (i: number, k: number) => [c + Math.cos(angle(i)) * r * k, c + Math.sin(angle(i)) * r * k] as const;
  const poly = TAG_GROUPS.map((g, i) => pt(i, counts[g] / max).join(",")).join(" ");
  return (
    <svg className="lg-radar" viewBox={`0 0 ${size} ${size}`} role="group" aria-label={t("log.reflection")} data-testid="radar">
      {TAG_GROUPS.map((g, i) => {
        const a0 = angle(i) - Math.PI / 4;
        const a1 = angle(i) + Math.PI / 4;
        const R = r + 34;
        const d = `M${c},${c} L${c + Math.cos(a0) * R},${c + Math.sin(a0) * R} A${R},${R} 0 0 1 ${c + Math.cos(a1) * R},${c + Math.sin(a1) * R} Z`;
        const [lx, ly] = pt(i, 1.22);
        const anchor = i === 1 ? "end" : i === 3 ? "start" : "middle";
        const tx = i === 1 ? size - 2 : i === 3 ? 2 : lx;
        const ty = i === 1 || i === 3 ? ly - 16 : ly;
        return (
          <g
            key={g}
            className="lg-axis"
            role="button"
            tabIndex={0}
            aria-pressed={selected === g}
            data-group={g}
            onClick={() => onSelect(g)}
            onKeyDown={(e) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                onSelect(g);
              }
            }}
          >
            <path d={d} fill="transparent" />
            <text x={tx} y={ty} textAnchor={anchor} dominantBaseline="middle" style={{ fontWeight: selected === g ? 700 : 400, fill: selected === g ? "var(--accent-analysis)" : undefined }}>
              {t(groupNameKey(g))} {counts[g]}
            </text>
          </g>
        );
      })}
      {[1 / 3, 2 / 3, 1].map((k) => (
        <polygon key={k} points={TAG_GROUPS.map((_, i) => pt(i, k).join(",")).join(" ")} fill="none" stroke="var(--border-control)" strokeWidth={1} pointerEvents="none" />
      ))}
      {TAG_GROUPS.map((_, i) => (
        <line key={i} x1={c} y1={c} x2={pt(i, 1)[0]} y2={pt(i, 1)[1]} stroke="var(--border-control)" pointerEvents="none" />
      ))}
      <polygon points={poly} fill="var(--accent-analysis-soft)" stroke="var(--accent-analysis)" strokeWidth={2} pointerEvents="none" />
    </svg>
  );
}
