// /practice/item?id=<id>: one drill with today's check and note, the month calendar, the notes so
// far and, for a match-log category, the tagged matches per month.
import { useEffect, useMemo, useState } from "react";
import { Navigate, useLocation } from "react-router";
import { currentGameId } from "../game/gameBuild";
import { listMatchLogs } from "../matchlog/matchLogStore";
import { MoveRefHover } from "../sheetpage/hover/MoveRefHover";
import { RefTextView } from "../moveref/pages/RefTextEditor";
import { barHeight, categoryNameKey, categoryOf, checkOff, CHECK_MEMO_MAX, isCopy, labelMonthly, monthGrid, saveDrill, type Drill } from "../practice/drills";
import { nowMs, nowStamp } from "../store/localStore";
import { showToast } from "../frame/toast";
import { fill, LOCALE_TAGS, weekdayNames, fillCounts } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { DrillEditor } from "./DrillEditor";
import { charName, CopyMark, DrillChips, TodayToggle, today, useDrillData, type DrillData } from "./parts";
import "./drills.css";

function TodayNote({ drill, data }: { drill: Drill; data: DrillData }) {
  const t = useT();
  const date = today();
  const check = data.checks.find((c) => c.itemId === drill.id && c.date === date);
  const [text, setText] = useState(check?.memo ?? "");
  const checked = !!check;
  // The field takes the stored memo when it changes or the check-off comes or goes, not on every render.
  useEffect(() => setText(check?.memo ?? ""), [check?.memo, checked]);
  return (
    <section className="pr-card pr-today">
      <TodayToggle drill={drill} data={data} testId="item-done-today" />
      <textarea
        value={text}
        maxLength={CHECK_MEMO_MAX}
        placeholder={t("practice.todayMemoPh")}
        aria-label={t("practice.todayMemoPh")}
        disabled={!check}
        title={check ? undefined : t("practice.todayMemoLocked")}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => {
          if (check && (check.memo ?? "") !== text.trim()) checkOff(drill.id, date, text);
        }}
        data-testid="today-note"
      />
    </section>
  );
}

function MonthCalendar({ dates }: { dates: ReadonlySet<string> }) {
  const t = useT();
  const lang = useLang();
  const now = new Date(nowMs());
  const [at, setAt] = useState({ y: now.getFullYear(), m: now.getMonth() });
  const cells = monthGrid(at.y, at.m);
  const todayText = today();
  const thisMonth = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-`;
  const monthDays = [...dates].filter((d) => d.startsWith(thisMonth)).length;
  const title = new Intl.DateTimeFormat(LOCALE_TAGS[lang], { year: "numeric", month: "long" }).format(new Date(at.y, at.m, 1));
  const step = (n: number) => setAt(({ y, m }) => ({ y: m + n < 0 ? y - 1 : m + n > 11 ? y + 1 : y, m: (m + n + 12) % 12 }));
  return (
    <section className="pr-card" data-testid="drill-calendar">
      <div className="pr-monthbar">
        <button type="button" className="pr-btn" onClick={() => step(-1)} aria-label="‹">‹</button>
        <strong data-testid="calendar-title">{title}</strong>
        <button type="button" className="pr-btn" onClick={() => step(1)} aria-label="›">›</button>
        <span className="pr-right pr-muted">
          <span data-testid="month-days">{fillCounts(t("practice.monthDays"), { n: monthDays }, lang)}</span>
          {" · "}
          <span data-testid="total-days">{fillCounts(t("practice.totalDays"), { n: dates.size }, lang)}</span>
        </span>
      </div>
      <div className="pr-cal">
        {weekdayNames(lang).map((w) => <div key={w} className="pr-calhead">{w}</div>)}
        {cells.map((d, i) =>
          d ? (
            <div key={d} className={`pr-day${dates.has(d) ? " on" : ""}${d === todayText ? " today" : ""}`} data-date={d} data-on={dates.has(d) ? "1" : "0"}>
              {Number(d.slice(8))}
            </div>
          ) : (
            <div key={`pad${i}`} />
          ),
        )}
      </div>
    </section>
  );
}

function Graph({ drill }: { drill: Drill }) {
  const t = useT();
  const lang = useLang();
  const game = currentGameId();
  const cat = categoryOf(drill.label, game);
  const months = useMemo(() => (cat?.group === "log" ? labelMonthly(listMatchLogs(), cat.id, drill.charId) : []), [cat, drill.charId]);
  if (!cat || cat.group !== "log") return null;
  const largest = Math.max(0, ...months.map((m) => m.count));
  const label = t(categoryNameKey(cat.id, game)) + (drill.charId ? ` × ${charName(drill.charId, lang)}` : "");
  const fmt = new Intl.DateTimeFormat(LOCALE_TAGS[lang], { month: "short" });
  return (
    <section className="pr-card" data-testid="drill-graph">
      <h2>{fill(t("practice.graphHead"), { label })}</h2>
      {largest === 0 ? (
        <div className="pr-muted" data-testid="graph-empty">{t("practice.graphEmpty")}</div>
      ) : (
        <div className="pr-bars">
          {months.map((m, i) => (
            <div key={`${m.year}-${m.month}`} className={i === months.length - 1 ? "pr-bar now" : "pr-bar"} title={String(m.count)}>
              <span>{m.count}</span>
              <i style={{ height: barHeight(m.count, largest) }} />
              <span>{fmt.format(new Date(m.year, m.month, 1))}</span>
            </div>
          ))}
        </div>
      )}
      <div className="pr-muted">{t("practice.graphSub")}</div>
    </section>
  );
}

export function DrillPage() {
  const t = useT();
  const { search } = useLocation();
  const id = new URLSearchParams(search).get("id") ?? "";
  const data = useDrillData();
  const [editing, setEditing] = useState(false);
  const [rootEl, setRootEl] = useState<HTMLElement | null>(null);
  const drill = data.drills.find((d) => d.id === id);
  if (!drill) return <Navigate to="/practice" replace />;
  const copy = isCopy(drill);
  const dates = data.datesById.get(drill.id) ?? new Set<string>();
  const memos = data.checks.filter((c) => c.itemId === drill.id && c.memo).sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  const toggleRef = (refs: Drill["refs"]) => saveDrill({ ...drill, refs });
  const archive = () => {
    const next: Drill = { ...drill };
    if (drill.archivedAt) delete next.archivedAt;
    else next.archivedAt = nowStamp();
    saveDrill(next);
    showToast(t(drill.archivedAt ? "toast.practiceUnarchived" : "toast.practiceArchived"));
  };
  return (
    <main className="trvl-page pr-page" data-testid="drill-page" ref={setRootEl}>
      <MoveRefHover root={rootEl} />
      <div className="pr-head">
        <h1 data-testid="drill-title">
          <CopyMark drill={drill} />
          <RefTextView value={{ text: drill.name, refs: drill.refs ?? [] }} onToggle={copy ? undefined : toggleRef} style={{ display: "inline" }} />
        </h1>
        <span className="pr-right">
          <button type="button" className="pr-btn" onClick={archive} data-testid="archive">{t(drill.archivedAt ? "practice.unarchive" : "practice.archive")}</button>
          <button type="button" className="pr-btn" onClick={() => setEditing(true)} data-testid="edit">{t(copy ? "practice.viewAdopted" : "practice.edit")}</button>
        </span>
      </div>
      <DrillChips drill={drill} />
      {drill.memo ? <div className="pr-card pr-memo"><RefTextView value={{ text: drill.memo, refs: drill.refs ?? [] }} onToggle={copy ? undefined : toggleRef} /></div> : null}
      <TodayNote drill={drill} data={data} />
      <MonthCalendar dates={dates} />
      <section className="pr-card">
        <h2>{t("practice.memosHead")}</h2>
        {memos.length ? (
          <ul className="pr-memos" data-testid="memo-list">
            {memos.map((c) => (
              <li key={c.date}>
                <time dateTime={c.date}>{c.date}</time>
                <span>{c.memo}</span>
              </li>
            ))}
          </ul>
        ) : (
          <div className="pr-muted">{t("practice.noMemos")}</div>
        )}
      </section>
      <Graph drill={drill} />
      {editing ? <DrillEditor drill={drill} onClose={() => setEditing(false)} /> : null}
    </main>
  );
}
