import { useMemo, useState } from "react";
import { Link, useLocation } from "react-router";
import { byOpponent, filterByPeriod, newestFirst } from "../../lib/matchlog/stats";
import { BY_OPPONENT_SORTS, type ByOpponentSort } from "../../lib/matchlog/tags";
import { CalendarSection } from "../../lib/log/CalendarSection";
import { characterDisplay } from "../../lib/characters/localCharacters";
import { useLogData } from "../../lib/log/hooks";
import { KnowledgeChips, LogHeader, LogRow, SummaryText, usePeriod, WinRate } from "../../lib/log/LogParts";
import { dateParam, logHref, monthParam } from "../../lib/log/logQuery";
import { OpponentPickButton } from "../../lib/log/OpponentPicking";
import { useRecorder } from "../../lib/log/Recorder";
import { TagSection } from "../../lib/log/TagSection";
import { useLang, useT } from "../../lib/texts/useTexts";

export default function LogPage() {
  const t = useT();
  const lang = useLang();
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
              <div className="lg-periods" role="group" style={{ marginLeft: 0 }}>
                {BY_OPPONENT_SORTS.map((s) => (
                  <button key={s} type="button" aria-pressed={sort === s} onClick={() => setSort(s)} data-sort={s}>
                    {t(`logsort.${s}`)}
                  </button>
                ))}
              </div>
              <OpponentPickButton />
              <Link className="lg-link" to={logHref("/log/opponents", { period })}>
                {t("logpage.seeAll")}
              </Link>
            </div>
          </div>
          {opponents.length === 0 ? (
            <div className="lg-empty">{t("logpage.noOpponents")}</div>
          ) : (
            <div className="lg-opprows">
              {opponents.map((row) => (
                <Link key={row.charId} className="lg-opprow" style={{ gridTemplateColumns: "minmax(80px, 1fr) auto 48px minmax(0, 1.6fr)" }} to={logHref("/log/opponents", { opp: row.charId, period })} data-testid="opp-row">
                  <span className="lg-opprow-name">{characterDisplay(row.charId, lang, chars)}</span>
                  <SummaryText s={row} />
                  <WinRate rate={row.winRate} />
                  <KnowledgeChips tags={row.tags} />
                </Link>
              ))}
            </div>
          )}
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
      </section>
      {recorder.element}
    </main>
  );
}
