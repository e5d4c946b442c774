// The practice card the home page mounts: today's check-offs and the last four weeks.
import { useMemo } from "react";
import { Link } from "react-router";
import { checkCalendar, checkedToday } from "../practice/drills";
import { useT } from "../texts/useTexts";
import { useDrillData } from "./parts";
import "./drills.css";

export function PracticeCard() {
  const t = useT();
  const data = useDrillData();
  const live = useMemo(() => data.drills.filter((d) => !d.archivedAt), [data]);
  const done = checkedToday(data.checks, data.drills).length;
  const days = useMemo(() => checkCalendar(data.checks, data.drills), [data]);
  return (
    <section className="pr-card pr-homecard" data-testid="home-practice">
      <Link to="/practice"><strong>{t("home.practice")}</strong></Link>
      <div className="pr-muted">{t("home.practiceDesc")}</div>
      <div>
        <span className="pr-muted">{t("home.practiceToday")}</span>{" "}
        <strong data-testid="home-practice-today">{done} / {live.length}</strong> <span className="pr-muted">{t("home.practiceTodayUnit")}</span>
      </div>
      <div className="pr-muted">{t("home.practiceCal")}</div>
      <div className="pr-strip" role="img" aria-label={t("home.practiceCal")}>
        {days.map((d) => <span key={d.date} className={d.future ? "future" : d.count > 0 ? "on" : undefined} title={`${d.date} ${d.count}`} />)}
      </div>
    </section>
  );
}
