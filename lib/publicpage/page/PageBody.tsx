// What both modes of the /u page show: the profile card beside the month, day, power and recent cards.
import { useMemo } from "react";
import { fill, LOCALE_TAGS } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import type { DayNote } from "../publicPages";
import { DaysCard } from "./DaysCard";
import { MonthCard } from "./MonthCard";
import { useIndex } from "./PageShell";
import type { PageView } from "./pageRules";
import { PowerCard } from "./PowerCard";
import { ProfileCard } from "./ProfileCard";
import { RecentCard } from "./RecentCard";

// ---- both modes ----

export function PageBody({ view, own, other, onSaveNotes }: { view: PageView; own: boolean; other: boolean; onSaveNotes?: (notes: Record<string, DayNote>) => Promise<boolean> }) {
  const t = useT();
  const index = useIndex();
  const listed = useMemo(() => new Set(index.map((e) => e.id.toUpperCase())), [index]);
  const s = view.stats;
  return (
    <div className="pp-grid">
      <ProfileCard view={view} other={other} />
      <div className="pp-main">
        {other && (!s || (s.n30 === 0 && !s.months.length && !s.recent.length)) ? (
          <p className="pp-card pp-muted" data-testid="pp-empty">
            {t("mypage.empty")}
          </p>
        ) : null}
        {s?.months.length ? <MonthCard months={s.months} /> : null}
        <DaysCard stats={s} notes={view.notes} own={!!onSaveNotes} onSaveNotes={onSaveNotes} />
        {s && s.power !== undefined ? <PowerCard stats={s} /> : null}
        {s?.recent.length ? <RecentCard stats={s} own={own} listed={listed} /> : null}
        {other && s?.asOf ? <AsOf at={s.asOf} /> : null}
      </div>
    </div>
  );
}

function AsOf({ at }: { at: string }) {
  const t = useT();
  const lang = useLang();
  const ms = Date.parse(at);
  if (!Number.isFinite(ms)) return null;
  return <p className="pp-muted pp-asof">{fill(t("mypage.asOf"), { at: new Date(ms).toLocaleString(LOCALE_TAGS[lang], { dateStyle: "medium", timeStyle: "short" }) })}</p>;
}
