// The practice card the home page mounts under its heading: today's check-offs and the last four weeks.
import { useMemo } from "react";
import { Link } from "react-router";
import { dayCellTitle } from "../playtime/stats";
import { checkCalendar, checkedToday } from "../practice/drills";
import { fill, LOCALE_TAGS } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { useDrillData } from "./parts";
import "./drills.css";

export function PracticeCard() {
  const t = useT();
  const lang = useLang();
  const data = useDrillData();
  const done = checkedToday(data.checks, data.drills).length;
  const days = useMemo(() => checkCalendar(data.checks, data.drills), [data]);
  const unit = t("home.practiceTodayUnit");
  return (
    <Link className="pr-homecard hm-linkcard" to="/practice" data-testid="home-practice">
      <strong className="hm-cardtitle">{t("home.practiceTitle")}</strong>
      <span className="pr-muted">{t("home.practiceDesc")}</span>
      {data.drills.length ? (
        <span className="hm-figure">
          <span className="pr-muted">{t("home.practiceToday")}</span>{" "}
          <strong data-testid="home-practice-today">{unit ? fill(t("card.countN"), { n: done }) : done}</strong>
        </span>
      ) : null}
      {days.some((d) => d.count > 0) ? (
        <span className="hm-stripbox">
          <span className="pr-muted">{t("home.practiceCal")}</span>
          <span className="pr-strip" role="img" aria-label={t("home.practiceCal")} data-testid="home-practice-strip">
            {days.map((d) => (
              <span
                key={d.date}
                className={d.future ? "future" : d.count > 0 ? "on" : undefined}
                title={d.future ? undefined : dayCellTitle(d.date, LOCALE_TAGS[lang], d.count > 0 ? String(d.count) : null)}
              />
            ))}
          </span>
        </span>
      ) : null}
    </Link>
  );
}
