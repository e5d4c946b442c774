import { useMemo, useState } from "react";
import { useLocation } from "react-router";
import { byOpponent, filterByPeriod, newestFirst } from "../../../lib/matchlog/stats";
import type { ByOpponentSort } from "../../../lib/matchlog/tags";
import { characterById, characterDisplay } from "../../../lib/characters/localCharacters";
import { useLogData, type LogData } from "../../../lib/log/hooks";
import { LogHeader, LogRow, OpponentRows, OpponentSortSwitch, Pager, usePeriod } from "../../../lib/log/LogParts";
import { OpponentPickButton } from "../../../lib/log/OpponentPicking";
import { clipPage, pageCount, pageSlice } from "../../../lib/log/pager";
import { useRecorder } from "../../../lib/log/Recorder";
import { TagSection } from "../../../lib/log/TagSection";
import { countText, fill } from "../../../lib/texts/texts";
import { useLang, useT } from "../../../lib/texts/useTexts";

const MEMO_PAGE = 5;

export default function LogOpponentsPage() {
  const { search } = useLocation();
  const q = new URLSearchParams(search);
  const period = usePeriod();
  const oppParam = q.get("opp");
  const { records: all, chars, opps } = useLogData();
  const records = useMemo(() => filterByPeriod(all, period), [all, period]);
  const opp = oppParam && (characterById(oppParam, chars) || all.some((r) => r.oppCharId === oppParam)) ? oppParam : null;
  const recorder = useRecorder(all, opp ?? undefined);
  return (
    <main className="lg-page" data-testid="log-opponents-page">
      {opp ? (
        <OneOpponent opp={opp} records={records} chars={chars} opps={opps} onOpen={recorder.openEditor} />
      ) : (
        <AllOpponents records={records} chars={chars} />
      )}
      {recorder.element}
    </main>
  );
}


function OneOpponent({
  opp,
  records,
  chars,
  opps,
  onOpen,
}: {
  opp: string;
  records: ReturnType<typeof useLogData>["records"];
  chars: ReturnType<typeof useLogData>["chars"];
  opps: ReturnType<typeof useLogData>["opps"];
  onOpen: (r: ReturnType<typeof useLogData>["records"][number]) => void;
}) {
  const t = useT();
  const lang = useLang();
  const mine = useMemo(() => records.filter((r) => r.oppCharId === opp), [records, opp]);
  const memos = useMemo(() => newestFirst(mine.filter((r) => typeof r.memo === "string" && r.memo.trim() !== "")), [mine]);
  const [page, setPage] = useState(1);
  const current = clipPage(page, memos.length, MEMO_PAGE);
  const name = characterDisplay(opp, lang, chars);
  return (
    <>
      <LogHeader
        title={
          <span>
            {fill(t("logpage.opponentTitle"), { name: "\u0000" }).split("\u0000")[0]}
            <OpponentPickButton label={name} className="lg-btn lg-title-btn" />
            {fill(t("logpage.opponentTitle"), { name: "\u0000" }).split("\u0000")[1]}
          </span>
        }
      />
      <section className="lg-card">
        <div className="lg-card-head">
          <h2>{t("log.reflection")}</h2>
        </div>
        <TagSection records={mine} chars={chars} oneOpponent={opp} />
      </section>
      <section className="lg-card" data-testid="memos">
        <div className="lg-card-head">
          <h2>{t("logpage.memos")}</h2>
        </div>
        {memos.length === 0 ? (
          <div className="lg-empty">{t("logpage.noMemos")}</div>
        ) : (
          <div className="lg-rows">
            {pageSlice(memos, current, MEMO_PAGE).map((r) => (
              <LogRow key={r.id} record={r} chars={chars} opps={opps} onOpen={onOpen} options={{ chars: false }} />
            ))}
          </div>
        )}
        <Pager page={current} pages={pageCount(memos.length, MEMO_PAGE)} onPage={setPage} />
      </section>
    </>
  );
}

function AllOpponents({ records, chars }: { records: LogData["records"]; chars: LogData["chars"] }) {
  const t = useT();
  const lang = useLang();
  const [sort, setSort] = useState<ByOpponentSort>("deficit");
  const rows = useMemo(() => byOpponent(records, sort), [records, sort]);
  return (
    <>
      <LogHeader title={t("logpage.opponentsTitle")} extra={<OpponentPickButton />} />
      <section className="lg-card">
        <div className="lg-card-head">
          <h2 data-testid="opp-count">{countText(rows.length, "logpage.nChars", "logpage.nCharOne", lang)}</h2>
          <div className="lg-right">
            <OpponentSortSwitch sort={sort} onSort={setSort} />
          </div>
        </div>
        <OpponentRows rows={rows} chars={chars} withDeficit />
      </section>
    </>
  );
}
