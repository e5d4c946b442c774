// The playtime card of the home page: the running session's length while one runs, this week's
// total and the last four weeks shaded by day level. The home page places it under its heading.
import { useMemo } from "react";
import { Link } from "react-router";
import { fill, LOCALE_TAGS } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { usePlaySessions } from "./sessions";
import { dayCalendar4w, dayCellTitle, dayLevel, formatDuration, latestSessionLength, overlap, weekRange } from "./stats";
import "./playtime.css";

export function PlaytimeCard({ now = Date.now() }: { now?: number }) {
  const t = useT();
  const lang = useLang();
  const { sessions, running } = usePlaySessions();
  const cells = useMemo(() => dayCalendar4w(sessions, now), [sessions, now]);
  const week = weekRange(0, now);
  const weekTotal = useMemo(() => overlap(sessions, week.from, week.to), [sessions, week.from, week.to]);
  const runningNow = !!running && running.l > running.s && !running.m;
  const anyTime = cells.some((c) => c.total > 0);
  return (
    <Link className="pt-homecard hm-linkcard" to="/playtime" data-testid="home-playtime">
      <strong className="hm-cardtitle">{t("home.playtimeTitle")}</strong>
      {runningNow ? <span className="hm-open" data-testid="home-playtime-open">{fill(t("home.playtimeOpen"), { n: formatDuration(latestSessionLength(sessions), t) })}</span> : null}
      <span className="pt-muted">{t("home.playtimeDesc")}</span>
      {weekTotal > 0 ? (
        <span className="hm-figure">
          <span className="pt-muted">{t("home.playtimeWeek")}</span> <strong data-testid="home-playtime-week">{formatDuration(weekTotal, t)}</strong>
        </span>
      ) : null}
      {anyTime ? (
        <span className="hm-stripbox">
          <span className="pt-muted">{t("home.playtimeCal")}</span>
          <span className="pt-strip" role="img" aria-label={t("home.playtimeCal")} data-testid="home-playtime-strip">
            {cells.map((c) => {
              const level = dayLevel(c.total);
              return (
                <span
                  key={c.date}
                  className={c.future ? "pt-future" : `pt-l${level}`}
                  title={c.future ? undefined : dayCellTitle(c.date, LOCALE_TAGS[lang], level > 0 ? formatDuration(c.total, t) : null)}
                />
              );
            })}
          </span>
        </span>
      ) : null}
    </Link>
  );
}
