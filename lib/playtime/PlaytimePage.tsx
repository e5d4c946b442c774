// The /playtime page: a month calendar with a day or month detail, the month's figures against
// last month, and the weekday-by-hour map of the last 12 weeks.
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { isDesktopShell } from "../bridge/backendBridge";
import { RESIDENCY_EXTERNAL_EVENT } from "../bridge/windowEvents";
import { isTekken8 } from "../game/gameBuild";
import { useSettings } from "../store/hooks";
import { readSettings, subscribeStore } from "../store/localStore";
import { LOCALE_TAGS, fill, weekdayNames, type Lang } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { usePlaySessions } from "./sessions";
import {
  clipToWeeks,
  dateKey,
  dayLevel,
  dayPieces,
  dayTotals,
  formatDuration,
  hourCells,
  hourLevel,
  insight,
  insightText,
  monthKeyOf,
  monthRange,
  monthStats,
  parseDateKey,
  weekdayOf,
} from "./stats";
import { useRovingGrid } from "../frame/rovingGrid";
import { pad2, pieceText } from "./pieceText";
import "./playtime.css";

export function monthTitle(month: string, lang: Lang, style: "long" | "short" = "long"): string {
  const r = monthRange(month);
  if (!r) return month;
  return new Date(r.from).toLocaleDateString(LOCALE_TAGS[lang], style === "long" ? { year: "numeric", month: "long" } : { month: "short" });
}

function shiftMonth(month: string, by: number): string {
  const r = monthRange(month)!;
  const d = new Date(r.from);
  return monthKeyOf(new Date(d.getFullYear(), d.getMonth() + by, 1).getTime());
}

const daysInMonth = (month: string) => {
  const r = monthRange(month)!;
  return new Date(new Date(r.to).getTime() - 1).getDate();
};

/** The view the address asks for: a valid date not after today, else a valid month not after this one, else today. */
export function initialView(search: string, now: number): { month: string; day: number; monthMode: boolean } {
  const q = new URLSearchParams(search);
  const today = dateKey(now);
  const date = q.get("date");
  if (date && parseDateKey(date) !== null && date <= today) return { month: date.slice(0, 7), day: +date.slice(8, 10), monthMode: false };
  const month = q.get("month");
  if (month && /^\d{4}-\d{2}$/.test(month) && monthRange(month) && month <= today.slice(0, 7)) return { month, day: 1, monthMode: true };
  return { month: today.slice(0, 7), day: +today.slice(8, 10), monthMode: false };
}

function useNow(): number {
  // The page's clock moves once a minute; a running session's figures follow the sync's pulls anyway.
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const id = window.setInterval(() => setNow(Date.now()), 60_000);
    return () => window.clearInterval(id);
  }, []);
  return now;
}

function useTrackingHint(): "off" | "residency" | null {
  const [, bump] = useState(0);
  useEffect(() => {
    const on = () => bump((n) => n + 1);
    window.addEventListener(RESIDENCY_EXTERNAL_EVENT, on);
    return () => window.removeEventListener(RESIDENCY_EXTERNAL_EVENT, on);
  }, []);
  const settings = useSettings();
  if (!isDesktopShell()) return null;
  if (settings.playtime === false) return "off";
  if (settings.residency !== true) return "residency";
  return null;
}

export function LevelSwatch({ level, kind = "day" }: { level: number; kind?: "day" | "hour" }) {
  return <span className={`pt-swatch pt-l${level}`} data-kind={kind} aria-hidden="true" />;
}

export function PlaytimePage() {
  const t = useT();
  const lang = useLang();
  const { search } = useLocation();
  const navigate = useNavigate();
  const now = useNow();
  const { sessions, running } = usePlaySessions();
  const console_ = useSyncExternalStore(subscribeStore, () => readSettings().scanMode === "console", () => false);
  const hint = useTrackingHint();
  const [view, setView] = useState(() => initialView(search, Date.now()));
  useEffect(() => setView(initialView(search, Date.now())), [search]);

  const today = dateKey(now);
  const thisMonth = today.slice(0, 7);
  const totals = useMemo(() => dayTotals(sessions), [sessions]);
  const stats = useMemo(() => monthStats(sessions, view.month, totals), [sessions, view.month, totals]);
  const prevMonth = shiftMonth(view.month, -1);
  const prev = useMemo(() => monthStats(sessions, prevMonth, totals), [sessions, prevMonth, totals]);
  const clipped = useMemo(() => clipToWeeks(sessions, 12, now), [sessions, now]);
  const cells = useMemo(() => hourCells(sessions, 12, now), [sessions, now]);
  const pattern = useMemo(() => insight(clipped), [clipped]);

  const dim = daysInMonth(view.month);
  const day = Math.min(view.day, dim);
  const dayKeyShown = `${view.month}-${pad2(day)}`;
  const dayStart = parseDateKey(dayKeyShown)!;
  const pieces = useMemo(() => dayPieces(sessions, dayKeyShown), [sessions, dayKeyShown]);
  const dur = (ms: number) => formatDuration(ms, t);
  const prevLabel = monthTitle(prevMonth, lang, "short");
  const prevLine = (value: string) => fill(t("playtime.prevValue"), { label: prevLabel, value });

  const move = (by: number) => {
    const month = shiftMonth(view.month, by);
    if (month > thisMonth) return;
    let d = Math.min(view.day, daysInMonth(month));
    if (month === thisMonth) d = Math.min(d, +today.slice(8, 10));
    setView({ month, day: d, monthMode: view.monthMode });
    navigate({ search: view.monthMode ? `?month=${encodeURIComponent(month)}` : `?date=${encodeURIComponent(`${month}-${pad2(d)}`)}` }, { replace: true });
  };
  const pickDay = (d: number) => {
    setView({ month: view.month, day: d, monthMode: false });
    navigate({ search: `?date=${encodeURIComponent(`${view.month}-${pad2(d)}`)}` }, { replace: true });
  };

  const first = parseDateKey(`${view.month}-01`)!;
  const lead = weekdayOf(first);
  // The days are one stop of the Tab key, the arrows moving between them; the chosen day holds it.
  const roving = useRovingGrid({ count: dim, cols: 7, preferred: day - 1, isDisabled: (i) => `${view.month}-${pad2(i + 1)}` > today, offset: lead });
  const { reset: resetRoving } = roving;
  useEffect(() => resetRoving(), [view.month, resetRoving]);
  const weekdays = weekdayNames(lang);
  const mondayFirst = weekdays;
  const longDate = (key: string) => {
    const ms = parseDateKey(key);
    return ms === null ? key : new Date(ms).toLocaleDateString(LOCALE_TAGS[lang], { month: "long", day: "numeric", weekday: "short" });
  };

  return (
    <main className="pt-page" data-testid="playtime-page">
      <header className="pt-head">
        <h1>
          <span aria-hidden="true">◷</span> {t("playtime.title")}
        </h1>
        <p className="pt-muted">{t(console_ ? "playtime.whatConsole" : "playtime.what")}</p>
      </header>

      {hint ? (
        <div className="pt-hint" data-testid="playtime-hint">
          <strong>{t(hint === "off" ? "playtime.offHint" : "playtime.residencyHint")}</strong>
          <span>{t(hint === "off" ? "playtime.offHintDesc" : "playtime.residencyHintDesc")}</span>
          <Link to={hint === "off" ? "/settings#playtime" : "/settings#residency"}>{t("playtime.openSettings")}</Link>
        </div>
      ) : null}

      <section className="pt-card">
        <div className="pt-monthbar">
          <button type="button" className="pt-btn" onClick={() => move(-1)} aria-label="‹" data-testid="playtime-prev">
            ‹
          </button>
          <button
            type="button"
            className="pt-monthtitle"
            aria-pressed={view.monthMode}
            title={t("playtime.pickMonth")}
            data-testid="playtime-month"
            onClick={() => setView({ ...view, monthMode: !view.monthMode })}
          >
            {monthTitle(view.month, lang)}
            {view.month === thisMonth ? <span className="pt-chip">{t("playtime.currentMonth")}</span> : null}
          </button>
          <button type="button" className="pt-btn" onClick={() => move(1)} disabled={view.month >= thisMonth} aria-label="›" data-testid="playtime-next">
            ›
          </button>
          {stats.total > 0 && isTekken8() ? (
            <Link className="pt-link pt-right" to={`/recap/?month=${encodeURIComponent(view.month)}&from=playtime`}>
              {t("recap.openMonth")}
            </Link>
          ) : null}
        </div>

        <div className="pt-figures" data-testid="playtime-figures">
          <Figure label={t("playtime.total")} value={dur(stats.total)} sub={prevLine(dur(prev.total))} />
          <Figure label={t("playtime.openedDays")} value={fill(t("playtime.nDays"), { n: stats.days })} sub={prevLine(fill(t("playtime.nDays"), { n: prev.days }))} />
          <Figure label={t("playtime.dailyAverage")} value={dur(stats.average)} sub={prevLine(dur(prev.average))} />
          <Figure label={t("playtime.longest")} value={dur(stats.longest)} sub={stats.longestDate ? longDate(stats.longestDate) : "—"} />
        </div>

        <div className="pt-cal" role="group" aria-label={monthTitle(view.month, lang)} data-testid="playtime-calendar">
          {mondayFirst.map((w) => (
            <div key={w} className="pt-calhead">
              {w}
            </div>
          ))}
          {Array.from({ length: lead }, (_, i) => (
            <div key={"pad" + i} />
          ))}
          {Array.from({ length: dim }, (_, i) => {
            const d = i + 1;
            const key = `${view.month}-${pad2(d)}`;
            const total = totals.get(key) ?? 0;
            const future = key > today;
            const level = dayLevel(total);
            return (
              <button
                key={key}
                type="button"
                {...roving.cellProps(i)}
                className={`pt-day pt-l${level}`}
                disabled={future}
                aria-pressed={!view.monthMode && d === day}
                title={`${longDate(key)} ${total > 0 ? dur(total) : t("playtime.none")}`}
                data-testid={`playtime-day-${key}`}
                onClick={() => pickDay(d)}
              >
                <span className="pt-daynum">{d}</span>
                {total > 0 ? <span className="pt-daytotal">{dur(total)}</span> : null}
              </button>
            );
          })}
        </div>
        <div className="pt-legend">
          {[0, 1, 2, 3, 4].map((l) => (
            <span key={l} className="pt-legenditem">
              <LevelSwatch level={l} /> {t(l === 0 ? "playtime.none" : `playtime.level${l}`)}
            </span>
          ))}
          <span className="pt-muted">{t("playtime.crossDay")}</span>
        </div>

        <div className="pt-detail" data-testid="playtime-detail">
          {view.monthMode ? (
            <>
              <div className="pt-detailhead">
                <strong>{monthTitle(view.month, lang)}</strong> <span>{dur(stats.total)}</span>
              </div>
              {stats.days === 0 ? <div className="pt-muted">{t("playtime.monthEmpty")}</div> : null}
              <Link className="pt-link" to={`/log?month=${encodeURIComponent(view.month)}`}>
                {t("playtime.seeMonthMatches")}
              </Link>
            </>
          ) : (
            <>
              <div className="pt-detailhead">
                <strong>{longDate(dayKeyShown)}</strong> <span>{dur(totals.get(dayKeyShown) ?? 0)}</span>
              </div>
              {pieces.length === 0 ? (
                <div className="pt-muted" data-testid="playtime-day-empty">
                  {sessions.length === 0 ? t(console_ ? "playtime.emptyConsole" : "playtime.empty") : t("playtime.dayEmpty")}
                </div>
              ) : (
                <ul className="pt-pieces">
                  {pieces.map((p) => (
                    <li key={p.from}>
                      <LevelSwatch level={dayLevel(p.to - p.from)} />
                      <span className="pt-range">{pieceText(p, running, dayStart, t, lang)}</span>
                      <span className="pt-muted">{dur(p.to - p.from)}</span>
                    </li>
                  ))}
                </ul>
              )}
              <Link className="pt-link" to={`/log?date=${encodeURIComponent(dayKeyShown)}`}>
                {t("playtime.seeMatches")}
              </Link>
            </>
          )}
        </div>
      </section>

      <section className="pt-card" data-testid="playtime-hours">
        <h2>{t("playtime.byHour")}</h2>
        <p className="pt-muted">{t("playtime.byHourDesc")}</p>
        <div className="pt-hours">
          <div className="pt-bands">
            <span />
            {(["lateNight", "morning", "afternoon", "night"] as const).map((p) => (
              <span key={p} className="pt-band">
                {t("playtime.period." + p)}
              </span>
            ))}
          </div>
          {cells.map((row, w) => (
            <div key={w} className="pt-hourrow">
              <span className="pt-hourlabel">{mondayFirst[w]}</span>
              {row.map((c, h) => (
                <span
                  key={h}
                  className={`pt-hour pt-l${hourLevel(c.average)}`}
                  title={`${mondayFirst[w]}\n${pad2(h)}:00${t("playtime.rangeSep")}${h === 23 ? "24:00" : pad2(h + 1) + ":00"}\n${fill(t("playtime.hourAverage"), { n: dur(c.average) })}\n${fill(t("playtime.hourTotal"), { n: dur(c.total), count: c.count })}`}
                />
              ))}
            </div>
          ))}
          <div className="pt-axis">
            <span />
            {[0, 6, 12, 18, 24].map((h) => (
              <span key={h} style={{ left: `${(h / 24) * 100}%` }}>
                {h}
              </span>
            ))}
          </div>
        </div>
        <div className="pt-legend">
          {[0, 1, 2, 3, 4].map((l) => (
            <span key={l} className="pt-legenditem">
              <LevelSwatch level={l} kind="hour" /> {t(l === 0 ? "playtime.none" : `playtime.avg${l}`)}
            </span>
          ))}
        </div>
        {pattern ? (
          <p className="pt-insight" data-testid="playtime-insight">
            {insightText(pattern, t)}
          </p>
        ) : null}
      </section>
    </main>
  );
}

function Figure({ label, value, sub }: { label: string; value: string; sub: string }) {
  return (
    <div className="pt-figure">
      <div className="pt-figlabel">{label}</div>
      <div className="pt-figvalue">{value}</div>
      <div className="pt-muted pt-figsub">{sub}</div>
    </div>
  );
}
