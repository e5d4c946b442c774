// The /u page's day card: each day's record and play time with its note, ten days a page, and the
// note editor for today and yesterday on one's own page.
import { useMemo, useState } from "react";
import { addDays, dateKey } from "../../playtime/stats";
import { fill, type Lang } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { NOTE_BODY_MAX, NOTE_TITLE_MAX, noteCutoffKey, type DayNote } from "../publicPages";
import type { DayStat, PublicStats } from "../publicStats";
import { dayLabel, playMinutesText, type T } from "./pageRules";

const DAYS_PER_PAGE = 10;

interface DayRow {
  d: string;
  stat?: DayStat;
  note?: DayNote;
}

export function DaysCard({ stats, notes, own, onSaveNotes }: { stats: PublicStats | null; notes: Record<string, DayNote>; own: boolean; onSaveNotes?: (notes: Record<string, DayNote>) => Promise<boolean> }) {
  const t = useT();
  const lang = useLang();
  const [page, setPage] = useState(0);
  const now = Date.now();
  const today = dateKey(now);
  const yesterday = dateKey(addDays(now, -1));
  const cutoff = noteCutoffKey(now);
  const rows = useMemo(() => {
    const by = new Map<string, DayRow>();
    for (const s of stats?.days ?? []) by.set(s.d, { d: s.d, stat: s });
    for (const [d, note] of Object.entries(notes)) if (d > cutoff && d <= today) by.set(d, { ...(by.get(d) ?? { d }), note });
    if (own && !by.has(today)) by.set(today, { d: today });
    return [...by.values()].sort((a, b) => (a.d < b.d ? 1 : -1));
  }, [stats, notes, own, cutoff, today]);
  if (rows.length === 0) return null;
  const pages = Math.ceil(rows.length / DAYS_PER_PAGE);
  const shown = rows.slice(page * DAYS_PER_PAGE, page * DAYS_PER_PAGE + DAYS_PER_PAGE);
  return (
    <section className="pp-card" data-testid="pp-days">
      <h2>{t("mypage.days")}</h2>
      <p className="pp-muted">{t("mypage.daysSub")}</p>
      <ul className="pp-days">
        {shown.map((r) => (
          <DayLine
            key={r.d}
            row={r}
            lang={lang}
            t={t}
            today={r.d === today}
            writable={own && (r.d === today || r.d === yesterday)}
            onSave={onSaveNotes ? (note) => onSaveNotes(withNote(notes, r.d, note)) : undefined}
          />
        ))}
      </ul>
      {pages > 1 ? (
        <nav className="pp-pager" aria-label={t("mypage.days")}>
          {Array.from({ length: pages }, (_, i) => (
            <button key={i} type="button" className="pp-btn pp-small" aria-current={i === page ? "page" : undefined} onClick={() => setPage(i)}>
              {i + 1}
            </button>
          ))}
        </nav>
      ) : null}
    </section>
  );
}

function withNote(notes: Record<string, DayNote>, day: string, note: DayNote | null): Record<string, DayNote> {
  const out = { ...notes };
  if (note && (note.t.trim() || (note.b ?? "").trim())) out[day] = note;
  else delete out[day];
  return out;
}

function DayLine({ row, lang, t, today, writable, onSave }: { row: DayRow; lang: Lang; t: T; today: boolean; writable: boolean; onSave?: (note: DayNote | null) => Promise<boolean> }) {
  const [writing, setWriting] = useState(writable && today && !row.note);
  const [open, setOpen] = useState(false);
  const s = row.stat;
  const rest = s ? s.n - s.w - s.l : 0;
  return (
    <li className="pp-day" data-testid="pp-day" data-day={row.d}>
      <div className="pp-dayline">
        <span className="pp-daydate">{dayLabel(row.d, lang)}</span>
        {s && s.n > 0 ? (
          <span className="pp-num">
            <span className="pp-win">{s.w}W</span> <span className="pp-lossc">{s.l}L</span>
            {rest > 0 ? ` ${rest}D` : ""}
          </span>
        ) : (
          <span className="pp-muted">{t(today ? "mypage.noMatchYet" : "mypage.noMatch")}</span>
        )}
        {s?.pt ? <span className="pp-muted pp-num">{playMinutesText(s.pt)}</span> : null}
        {s?.my ? <span className="pp-chip">{s.my}</span> : null}
        {row.note && !writing ? <span className="pp-notetitle">{row.note.t}</span> : null}
        {writable && onSave && !writing ? (
          <button type="button" className="pp-btn pp-small pp-right" onClick={() => setWriting(true)}>
            {t(row.note ? "mypage.editNote" : "mypage.writeNote")}
          </button>
        ) : null}
      </div>
      {row.note?.b && !writing ? (
        <div className="pp-notebody">
          <p className={open ? "" : "pp-clamp"}>{row.note.b}</p>
          <button type="button" className="pp-textbtn" onClick={() => setOpen((v) => !v)}>
            {t(open ? "mypage.readLess" : "mypage.readMore")}
          </button>
        </div>
      ) : null}
      {writing && onSave ? <NoteEditor note={row.note} onCancel={() => setWriting(false)} onSave={async (n) => (await onSave(n)) && setWriting(false)} /> : null}
    </li>
  );
}

function NoteEditor({ note, onSave, onCancel }: { note?: DayNote; onSave: (n: DayNote | null) => void; onCancel: () => void }) {
  const t = useT();
  const [diary, setDiary] = useState(!!note?.b);
  const [title, setTitle] = useState(note?.t ?? "");
  const [body, setBody] = useState(note?.b ?? "");
  const submit = () => onSave(diary && body.trim() ? { t: title, b: body } : { t: title });
  return (
    <div className="pp-noteedit" data-testid="pp-noteedit">
      {diary ? (
        <>
          <input aria-label={t("mypage.diaryTitle")} value={title} maxLength={NOTE_TITLE_MAX} placeholder={fill(t("mypage.diaryTitlePlaceholder"), { n: NOTE_TITLE_MAX })} onChange={(e) => setTitle(e.currentTarget.value)} />
          <textarea aria-label={t("mypage.diaryBody")} value={body} maxLength={NOTE_BODY_MAX} rows={4} placeholder={fill(t("mypage.diaryBodyPlaceholder"), { n: NOTE_BODY_MAX })} onChange={(e) => setBody(e.currentTarget.value)} />
        </>
      ) : (
        <input
          aria-label={t("mypage.noteTitle")}
          data-testid="pp-notetitle"
          value={title}
          maxLength={NOTE_TITLE_MAX}
          placeholder={fill(t("mypage.noteTitlePlaceholder"), { n: NOTE_TITLE_MAX })}
          onChange={(e) => setTitle(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.nativeEvent.isComposing) {
              e.preventDefault();
              submit();
            }
          }}
        />
      )}
      <div className="pp-row">
        <button type="button" className="pp-btn pp-primary pp-small" data-testid="pp-notesave" onClick={submit}>
          {t("mypage.save")}
        </button>
        <button type="button" className="pp-btn pp-small" onClick={() => setDiary((v) => !v)}>
          {t(diary ? "mypage.toNote" : "mypage.toDiary")}
        </button>
        <button type="button" className="pp-btn pp-small" onClick={onCancel}>
          {t("mypage.cancel")}
        </button>
      </div>
    </div>
  );
}
