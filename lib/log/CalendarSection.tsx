// The calendar of /log: games per day over all records, a day or month panel below it.
import { useEffect, useMemo, useRef, useState } from "react";
import { Link } from "react-router";
import { isTekken8 } from "../game/gameBuild";
import { calendarLevel, daySummary, localDateKey, monthSummary, perDay } from "../matchlog/stats";
import type { MatchLog } from "../matchlog/types";
import type { Character } from "../store/sheets";
import { countText, LOCALE_TAGS } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { characterDisplay } from "../characters/localCharacters";
import { dayText, monthText } from "./format";
import { GameTotalsRow, MatchTotalsRow } from "./LogParts";
import { logHref } from "./logQuery";
import { countedOnline } from "../recap/recap";
import { useRovingGrid } from "../frame/rovingGrid";

const pad = (n: number) => String(n).padStart(2, "0");
const monthKeyOf = (y: number, m: number) => `${y}-${pad(m + 1)}`;
const daysIn = (y: number, m: number) => new Date(y, m + 1, 0).getDate();

export function CalendarSection({
  records,
  chars,
  initialDate,
  initialMonth,
}: {
  records: readonly MatchLog[];
  chars: readonly Character[];
  initialDate: string | null;
  initialMonth: string | null;
}) {
  const t = useT();
  const lang = useLang();
  const today = localDateKey(new Date().toISOString());
  const start = initialDate ?? (initialMonth ? `${initialMonth}-01` : today);
  const [ym, setYm] = useState(() => ({ y: +start.slice(0, 4), m: +start.slice(5, 7) - 1 }));
  const [day, setDay] = useState(() => +start.slice(8, 10));
  const [monthMode, setMonthMode] = useState(!initialDate && !!initialMonth);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!initialDate && !initialMonth) return;
    const timer = setTimeout(() => ref.current?.scrollIntoView({ block: "start" }), 120);
    return () => clearTimeout(timer);
  }, [initialDate, initialMonth]);

  const days = useMemo(() => perDay(records as MatchLog[]), [records]);
  const monthKey = monthKeyOf(ym.y, ym.m);
  const currentMonth = today.slice(0, 7);
  const dayKey = `${monthKey}-${pad(day)}`;
  // The monthly recap is offered for a month that has a match it counts.
  const recapMonthHasRecord = useMemo(() => (records as MatchLog[]).some((r) => countedOnline(r) && localDateKey(r.createdAt).startsWith(monthKey + "-")), [records, monthKey]);
  const panel = useMemo(
    () => (monthMode ? monthSummary(records as MatchLog[], monthKey) : daySummary(records as MatchLog[], dayKey)),
    [records, monthMode, monthKey, dayKey],
  );

  const moveMonth = (delta: number) => {
    const d = new Date(ym.y, ym.m + delta, 1);
    const key = monthKeyOf(d.getFullYear(), d.getMonth());
    if (key > currentMonth) return;
    let nd = Math.min(day, daysIn(d.getFullYear(), d.getMonth()));
    if (key === currentMonth) nd = Math.min(nd, +today.slice(8, 10));
    setYm({ y: d.getFullYear(), m: d.getMonth() });
    setDay(nd);
  };

  const first = new Date(ym.y, ym.m, 1).getDay();
  const lead = (first + 6) % 7; // Monday first
  const n = daysIn(ym.y, ym.m);
  const cells: (number | null)[] = [...Array.from({ length: lead }, () => null), ...Array.from({ length: n }, (_, i) => i + 1)];
  // The days are one stop of the Tab key, the arrows moving between them; the chosen day holds it.
  const dayKeyAt = (i: number) => (cells[i] === null ? null : `${monthKey}-${pad(cells[i] as number)}`);
  const roving = useRovingGrid({
    count: cells.length,
    cols: 7,
    preferred: lead + day - 1,
    isDisabled: (i) => {
      const k = dayKeyAt(i);
      return k === null || k > today;
    },
  });
  const { reset: resetRoving } = roving;
  useEffect(() => resetRoving(), [monthKey, resetRoving]);
  const dow = Array.from({ length: 7 }, (_, i) => new Date(2024, 0, 1 + i).toLocaleDateString(LOCALE_TAGS[lang], { weekday: "short" }));

  const games = panel.games;
  const used = panel.mostUsedChars;
  const usedText = used
    ? countText(
        used.matches,
        used.charIds.length > 1 ? "logpage.mostUsedTie" : "logpage.mostUsed",
        used.charIds.length > 1 ? "logpage.mostUsedTieOne" : "logpage.mostUsedOne",
        lang,
        { names: used.charIds.map((id) => characterDisplay(id, lang, chars)).join(" / "), rate: Math.round(used.share * 100) },
      )
    : null;

  return (
    <div ref={ref} data-testid="calendar">
      <div className="lg-cal-nav">
        <button type="button" className="lg-btn" onClick={() => moveMonth(-1)} aria-label={t("logpage.prevMonth")} title={t("logpage.prevMonth")} data-testid="cal-prev">
          ‹
        </button>
        <button type="button" className="lg-btn" aria-pressed={monthMode} title={t("logpage.pickMonth")} onClick={() => setMonthMode((v) => !v)} data-testid="cal-month">
          {monthText(monthKey, lang)}
        </button>
        <button type="button" className="lg-btn" disabled={monthKey >= currentMonth} onClick={() => moveMonth(1)} aria-label={t("logpage.nextMonth")} title={t("logpage.nextMonth")} data-testid="cal-next">
          ›
        </button>
        {monthKey === currentMonth ? <span className="lg-chip">{t("logpage.currentMonth")}</span> : null}
      </div>
      <div className="lg-cal" role="group" aria-label={`${t("logpage.days")} ${monthText(monthKey, lang)}`} data-testid="cal-days">
        {dow.map((d) => (
          <div key={d} className="lg-cal-dow">
            {d}
          </div>
        ))}
        {cells.map((d, i) => {
          if (d === null) return <div key={`e${i}`} />;
          const key = `${monthKey}-${pad(d)}`;
          const c = days.get(key);
          const level = calendarLevel(c?.games ?? 0);
          const tip = c?.games ? countText(c.games, "logpage.nGames", "logpage.nGameOne", lang) : c?.matches ? countText(c.matches, "logpage.nMatches", "logpage.nMatchOne", lang) : t("playtime.none");
          return (
            <button
              key={key}
              type="button"
              {...roving.cellProps(i)}
              className={`lg-cal-day${level ? ` lg-cal-l${level}` : ""}${key === today ? " lg-today" : ""}`}
              disabled={key > today}
              aria-pressed={!monthMode && d === day}
              title={tip}
              aria-label={`${dayText(key, lang)} ${tip}`}
              onClick={() => {
                setDay(d);
                setMonthMode(false);
              }}
              data-day={key}
            >
              {d}
            </button>
          );
        })}
      </div>
      <div className="lg-cal-legend">
        {[0, 1, 2, 3, 4].map((l) => (
          <span key={l}>
            <span className={`lg-cal-swatch${l ? ` lg-cal-l${l}` : ""}`} />
            {t(`logpage.gameLevel${l}`)}
          </span>
        ))}
      </div>
      <div className="lg-daypanel" data-testid="day-panel">
        <div style={{ fontWeight: 700 }}>{monthMode ? monthText(monthKey, lang) : dayText(dayKey, lang)}</div>
        {panel.logs.length === 0 ? (
          <div className="lg-empty">{t(monthMode ? "logpage.monthEmpty" : "logpage.dayEmpty")}</div>
        ) : (
          <>
            <MatchTotalsRow label={t("logpage.matchesHead")} s={panel.matches} testid="panel-matches" />
            {games.total > 0 ? (
              <GameTotalsRow label={t("logpage.gamesHead")} games={games} rate={games.winRate} testid="panel-games">
                {panel.withGames < panel.logs.length ? <span className="lg-muted">{countText(panel.withGames, "logpage.gamesFrom", "logpage.gamesFromOne", lang)}</span> : null}
              </GameTotalsRow>
            ) : null}
            {usedText ? (
              <div className="lg-daypanel-row">
                <span className="lg-daypanel-label">{t("logpage.mostUsedChar")}</span>
                <span>{usedText}</span>
              </div>
            ) : null}
          </>
        )}
        <div className="lg-daypanel-row">
          {!monthMode && panel.logs.length > 0 ? (
            <Link className="lg-link" to={logHref("/log/list", { date: dayKey })} data-testid="see-day-logs">
              {t("logpage.seeDayLogs")}
            </Link>
          ) : null}
          {isTekken8() ? (
            <Link className="lg-link" to={monthMode ? logHref("/playtime", { month: monthKey }) : logHref("/playtime", { date: dayKey })}>
              {t(monthMode ? "logpage.seeMonthActivity" : "logpage.seeDayActivity")}
            </Link>
          ) : null}
          {isTekken8() && recapMonthHasRecord ? (
            <Link className="lg-link" to={`/recap/?month=${monthKey}&from=log`} data-testid="open-recap">
              {t("recap.openMonth")}
            </Link>
          ) : null}
        </div>
      </div>
    </div>
  );
}
