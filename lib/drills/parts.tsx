// Pieces the practice pages share: the live drills and check-offs, the chips, the seven-day dots and
// the "done today" toggle with its confirmation.
import { memo, useEffect, useState } from "react";
import { characterDisplay } from "../characters/localCharacters";
import { ConfirmDialog } from "../frame/ConfirmDialog";
import { showToast } from "../frame/toast";
import { currentGameId } from "../game/gameBuild";
import { categoryNameKey, checkOff, last7Days, localDate, uncheck, type CheckOff, type Drill } from "../practice/drills";
import { checkRecords, drillRecords } from "../practice/practiceRecords";
import { readStored, useStored } from "../store/hooks";
import { nowMs, subscribeStore } from "../store/localStore";
import { characterRecords } from "../store/storeKinds";
import { listCharacters } from "../store/sheets";
import type { Lang } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";

export function useStoreRevision(): number {
  const [rev, setRev] = useState(0);
  useEffect(() => subscribeStore(() => setRev((r) => r + 1)), []);
  return rev;
}

export interface DrillData {
  drills: Drill[];
  checks: CheckOff[];
  /** Checked dates per drill. */
  datesById: Map<string, Set<string>>;
  /** Today's check of each drill checked today. */
  todayById: Map<string, CheckOff>;
}

/** The drills and checks with their look-ups for today. */
function drillData(list: Drill[], all: CheckOff[]): DrillData {
  const day = today();
  const datesById = new Map<string, Set<string>>();
  const todayById = new Map<string, CheckOff>();
  for (const c of all) {
    let set = datesById.get(c.itemId);
    if (!set) datesById.set(c.itemId, (set = new Set()));
    set.add(c.date);
    if (c.date === day) todayById.set(c.itemId, c);
  }
  return { drills: list, checks: all, datesById, todayById };
}

/** The drills and checks, made again only when their stored texts (or the day) change. */
export function useDrillData(): DrillData {
  return useStored([drillRecords, checkRecords], drillData, today);
}

export const today = (): string => localDate(nowMs());

const allCharacters = () => listCharacters();

/** The characters, parsed again only when their stored text changes: every row with a character asks. */
const characters = () => readStored([characterRecords], allCharacters);

export function charName(id: string | undefined, lang: Lang): string {
  return id ? characterDisplay(id, lang, characters()) : "";
}

export function DrillChips({ drill }: { drill: Pick<Drill, "yourCharId" | "charId" | "label"> }) {
  const t = useT();
  const lang = useLang();
  return (
    <span className="pr-chips">
      {drill.yourCharId ? <span className="pr-chip your" title={t("practice.charYour")}>{charName(drill.yourCharId, lang)}</span> : null}
      {drill.charId ? <span className="pr-chip opp" title={t("practice.charOpp")}>vs {charName(drill.charId, lang)}</span> : null}
      {drill.label ? <span className="pr-chip label">{t(categoryNameKey(drill.label, currentGameId()))}</span> : null}
    </span>
  );
}

export function CopyMark({ drill }: { drill: Drill }) {
  const t = useT();
  if (drill.srcId) return <span className="pr-mark" data-testid="adopted-mark">{t("practice.adoptedMark")}</span>;
  if (drill.comboCopy) return <span className="pr-mark">{t("practice.comboMark")}</span>;
  return null;
}

export const SevenDots = memo(function SevenDots({ dates }: { dates: ReadonlySet<string> | undefined }) {
  const days = last7Days(dates ?? []);
  return (
    <span className="pr-dots" role="img" aria-label={days.map((d) => (d ? "●" : "○")).join("")} data-testid="seven-days">
      {days.map((on, i) => <span key={i} className={on ? "pr-dot on" : "pr-dot"} />)}
    </span>
  );
});

/**
 * The "done today" toggle: not checked checks today off; checked with a note asks first, since the
 * note goes with the check; checked without a note unchecks at once.
 */
export function TodayToggle({ drill, data, testId = "done-today" }: { drill: Drill; data: DrillData; testId?: string }) {
  const t = useT();
  const [asking, setAsking] = useState(false);
  const date = today();
  const check = data.todayById.get(drill.id);
  const toggle = () => {
    if (!check) checkOff(drill.id, date);
    else if (check.memo) setAsking(true);
    else uncheck(drill.id, date);
  };
  return (
    <>
      <label className="pr-check">
        <input type="checkbox" checked={!!check} onChange={toggle} data-testid={testId} />
        {t("practice.doneToday")}
      </label>
      {asking ? (
        <ConfirmDialog
          title={t("practice.uncheckTitle")}
          message={t("practice.uncheckBody")}
          confirmLabel={t("practice.uncheck")}
          danger
          onCancel={() => setAsking(false)}
          onConfirm={() => {
            setAsking(false);
            uncheck(drill.id, date);
            showToast(t("toast.uncheckedToday"));
          }}
        />
      ) : null}
    </>
  );
}
