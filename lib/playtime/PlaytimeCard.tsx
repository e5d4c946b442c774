// The playtime card of the home page: the running session's length while one runs, this week's
// total and the last four weeks coloured by day level. The home page places it.
import { useMemo } from "react";
import { Link } from "react-router";
import { fill } from "../texts/texts";
import { useT } from "../texts/useTexts";
import { usePlaySessions } from "./sessions";
import { dayCalendar4w, dayLevel, formatDuration, latestSessionLength, overlap, weekRange } from "./stats";
import "./playtime.css";

export function PlaytimeCard({ now = Date.now() }: { now?: number }) {
  const t = useT();
  const { sessions, running } = usePlaySessions();
  const cells = useMemo(() => dayCalendar4w(sessions, now), [sessions, now]);
  const week = weekRange(0, now);
  const weekTotal = useMemo(() => overlap(sessions, week.from, week.to), [sessions, week.from, week.to]);
  const runningNow = !!running && running.l > running.s && !running.m;
  return (
    <section className="pt-card pt-homecard" data-testid="home-playtime">
      <Link className="pt-link" to="/playtime">
        <strong>{t("home.playtime")}</strong>
      </Link>
      {runningNow ? <div data-testid="home-playtime-open">{fill(t("home.playtimeOpen"), { n: formatDuration(latestSessionLength(sessions), t) })}</div> : null}
      <div>
        <span className="pt-muted">{t("home.playtimeWeek")}</span> <strong data-testid="home-playtime-week">{formatDuration(weekTotal, t)}</strong>
      </div>
      <div className="pt-muted">{t("home.playtimeCal")}</div>
      <div className="pt-strip" role="img" aria-label={t("home.playtimeCal")}>
        {cells.map((c) => (
          <span
            key={c.date}
            className={c.future ? "pt-future" : `pt-l${dayLevel(c.total)}`}
            title={`${c.date} ${c.total > 0 ? formatDuration(c.total, t) : t("playtime.none")}`}
          />
        ))}
      </div>
    </section>
  );
}
