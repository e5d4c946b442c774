import { useMemo, useState } from "react";
import { Link, useLocation } from "react-router";
import { byOpponent, filterByPeriod, newestFirst } from "../../lib/matchlog/stats";
import type { ByOpponentSort } from "../../lib/matchlog/tags";
import { CalendarSection } from "../../lib/log/CalendarSection";
import { useLogData } from "../../lib/log/hooks";
import { LogHeader, LogRow, OpponentRows, OpponentSortSwitch, usePeriod } from "../../lib/log/LogParts";
import { RecentStatusLine } from "../../lib/log/RecentStatus";
import { dateParam, logHref, monthParam } from "../../lib/log/logQuery";
import { OpponentPickButton } from "../../lib/log/OpponentPicking";
import { useRecorder } from "../../lib/log/Recorder";
import { TagSection } from "../../lib/log/TagSection";
import { WavuCredit } from "../../lib/log/WavuCredit";
import { useT } from "../../lib/texts/useTexts";

export default function LogPage() {
  const t = useT();
  const { search } = useLocation();
  const q = new URLSearchParams(search);
  const period = usePeriod();
  const { records: all, chars, opps } = useLogData();
  const records = useMemo(() => filterByPeriod(all, period), [all, period]);
  const [sort, setSort] = useState<ByOpponentSort>("deficit");
  const opponents = useMemo(() => byOpponent(records, sort).slice(0, 5), [records, sort]);
  const recent = useMemo(() => newestFirst(records).slice(0, 5), [records]);
  const recorder = useRecorder(all);

  return (
    <main className="lg-page" data-testid="log-page">
      <LogHeader title={t("logpage.title")} />
      {all.length === 0 ? <div className="lg-card lg-empty" data-testid="log-empty">{t("logpage.empty")}</div> : null}
      <section className="lg-card">
        <div className="lg-card-head">
          <h2>{t("log.reflection")}</h2>
        </div>
        <TagSection records={records} chars={chars} />
      </section>
      <div className="lg-grid2">
        <section className="lg-card">
          <div className="lg-card-head">
            <h2>{t("logpage.days")}</h2>
          </div>
          <CalendarSection records={all} chars={chars} initialDate={dateParam(q.get("date"))} initialMonth={monthParam(q.get("month"))} />
        </section>
        <section className="lg-card" data-testid="by-opponent">
          <div className="lg-card-head">
            <h2>{t("logpage.byOpponent")}</h2>
            <div className="lg-right">
              <OpponentSortSwitch sort={sort} onSort={setSort} />
              <OpponentPickButton />
              <Link className="lg-link" to={logHref("/log/opponents", { period })}>
                {t("logpage.seeAll")}
              </Link>
            </div>
          </div>
          <OpponentRows rows={opponents} chars={chars} />
        </section>
      </div>
      <section className="lg-card" data-testid="recent">
        <div className="lg-card-head">
          <h2>{t("logpage.recent")}</h2>
          <div className="lg-right">
            <Link className="lg-link" to={logHref("/log/list", { period })}>
              {t("logpage.seeAll")}
            </Link>
          </div>
        </div>
        {recent.length === 0 ? (
          <div className="lg-empty">{t("logpage.noLogs")}</div>
        ) : (
          <div className="lg-rows">
            {recent.map((r) => (
              <LogRow key={r.id} record={r} chars={chars} opps={opps} onOpen={recorder.openEditor} />
            ))}
          </div>
        )}
        <RecentStatusLine />
      </section>
      <WavuCredit />
      {recorder.element}
    </main>
  );
}
