import { useEffect, useMemo, useState } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { filterByPeriod, foldOpponentName, newestFirst, opponentNameOptions, recordsOfDay, recordsOfOpponentName, summarize } from "../../../lib/matchlog/stats";
import { useLogData } from "../../../lib/log/hooks";
import { dayText } from "../../../lib/log/format";
import { LogHeader, LogRow, Pager, SummaryText, usePeriod } from "../../../lib/log/LogParts";
import { dateParam, logHref, withSearch } from "../../../lib/log/logQuery";
import { clipPage, pageCount, pageSlice } from "../../../lib/log/pager";
import { useRecorder } from "../../../lib/log/Recorder";
import { countText } from "../../../lib/texts/texts";
import { useLang, useT } from "../../../lib/texts/useTexts";

const PAGE = 10;

export default function LogListPage() {
  const t = useT();
  const lang = useLang();
  const navigate = useNavigate();
  const { pathname, search } = useLocation();
  const q = new URLSearchParams(search);
  const period = usePeriod();
  const name = q.get("name") ?? "";
  const date = dateParam(q.get("date"));
  const { records: all, chars, opps } = useLogData();
  const inPeriod = useMemo(() => filterByPeriod(all, period), [all, period]);
  const list = useMemo(() => newestFirst(recordsOfDay(recordsOfOpponentName(inPeriod, name), date)), [inPeriod, name, date]);
  const names = useMemo(() => opponentNameOptions(all), [all]);
  const [page, setPage] = useState(1);
  useEffect(() => setPage(1), [name, date]);
  const current = clipPage(page, list.length, PAGE);
  const recorder = useRecorder(all);
  const go = (changes: Record<string, string | null>) => navigate(logHref(pathname, withSearch(search, changes)), { replace: true });

  return (
    <main className="lg-page" data-testid="log-list-page">
      <LogHeader title={t("logpage.listTitle")} />
      {date ? (
        <div className="lg-filter" data-testid="date-filter">
          <span className="lg-muted">{t("logpage.byDate")}</span>
          <strong>{dayText(date, lang)}</strong>
          <button type="button" className="lg-btn" onClick={() => go({ date: null })} data-testid="date-clear">
            {t("logpage.dateClear")}
          </button>
        </div>
      ) : null}
      {names.length > 0 ? (
        <div className="lg-filter" data-testid="name-filter">
          <span className="lg-muted">{t("logpage.byName")}</span>
          <button type="button" className="lg-tag" aria-pressed={!name} onClick={() => go({ name: null })}>
            {t("logpage.nameAll")}
          </button>
          {names.map((n) => (
            <button
              key={n}
              type="button"
              className="lg-tag"
              aria-pressed={!!name && foldOpponentName(name) === foldOpponentName(n)}
              onClick={() => go({ name: n, period: null })}
              data-testid="name-option"
            >
              {n}
            </button>
          ))}
        </div>
      ) : null}
      <section className="lg-card">
        <div className="lg-card-head">
          <h2 data-testid="list-count">{countText(list.length, "logpage.nMatches", "logpage.nMatchOne", lang)}</h2>
          {name ? <SummaryText s={summarize(list)} /> : null}
          <div className="lg-right">
            <Link className="lg-link" to={logHref("/log", { period })}>
              {t("logpage.title")}
            </Link>
          </div>
        </div>
        {list.length === 0 ? (
          <div className="lg-empty">{t("logpage.empty")}</div>
        ) : (
          <div className="lg-rows">
            {pageSlice(list, current, PAGE).map((r) => (
              <LogRow key={r.id} record={r} chars={chars} opps={opps} onOpen={recorder.openEditor} options={{ ranked: true }} />
            ))}
          </div>
        )}
        <Pager page={current} pages={pageCount(list.length, PAGE)} onPage={setPage} />
      </section>
      {recorder.element}
    </main>
  );
}
