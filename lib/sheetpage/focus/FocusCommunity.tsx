// The community buttons of My Focus: shared common focus items (adopted as read-only copies) for
// the common column, and the focused moves and summaries of the character for the character column.

import { useEffect, useState } from "react";
import { markAdopted, unmarkAdopted } from "../../community/dataLayer";
import { communityEnv } from "../../community/env";
import { showToast } from "../../frame/toast";
import { RefTextView } from "../../moveref/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { trackEvent } from "../../standins/servicesStandin";
import { makeId, nowStamp } from "../../store/localStore";
import { deleteFocusItem, saveFocusItem } from "../../store/records";
import type { Sheet } from "../../store/sheets";
import { useLang, useT } from "../../texts/useTexts";
import { communityCommonFocus, communityCommonFocusCount, type CommunityFocusRow } from "./communityData";
import { adoptedByText, CommunityButton, CommunityMarkedButton, CommunityPopover, useCommunityCount } from "./CommunityMarked";
import { focusItems } from "./focusStore";
import { useCharacterSlug } from "./slots";

export function FocusCharCommunity({ sheet }: { sheet: Sheet }) {
  const t = useT();
  const slug = useCharacterSlug(sheet);
  return <CommunityMarkedButton sheet={sheet} slug={slug} kind="focus" label={t("focus.communityOpen")} />;
}

/** Copies of a shared item among the user's focus items. */
const copiesOf = (srcId: string) => focusItems().filter((i) => i.srcId === srcId);

export function adoptCommonFocus(row: CommunityFocusRow, gameId: string): boolean {
  if (copiesOf(row.id).length) return false;
  const mine = focusItems().filter((i) => i.gameId === gameId && i.charId == null);
  const order = mine.reduce((m, i) => Math.max(m, typeof i.order === "number" ? i.order : -1), -1) + 1;
  const now = nowStamp();
  const refs = row.refs.filter((r) => r.name && row.text.includes(r.name)) as MoveRef[];
  saveFocusItem({ id: makeId("focus"), gameId, text: row.text, ...(refs.length ? { refs } : {}), srcId: row.id, order, createdAt: now, updatedAt: now });
  return true;
}

export function unadoptCommonFocus(srcId: string): number {
  const copies = copiesOf(srcId);
  for (const c of copies) deleteFocusItem(c.id);
  return copies.length;
}

export function FocusCommonCommunity({ gameId }: { gameId: string }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const count = useCommunityCount(() => communityCommonFocusCount(gameId), [gameId, communityEnv().lang()]);
  if (count === undefined) return null;
  return (
    <span className="cm-anchor">
      <CommunityButton label={t("focus.communityOpen")} count={count.count} onClick={() => setOpen(!open)} testId="community-focus-common-open" />
      {open ? <CommonList gameId={gameId} onClose={() => setOpen(false)} /> : null}
    </span>
  );
}

function CommonList({ gameId, onClose }: { gameId: string; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const [rows, setRows] = useState<CommunityFocusRow[] | null | "failed">(null);
  const [delta, setDelta] = useState<Record<string, number>>({});
  useEffect(() => {
    let live = true;
    void communityCommonFocus(gameId).then((list) => live && setRows(list ?? "failed"));
    return () => {
      live = false;
    };
  }, [gameId]);
  const toggle = (row: CommunityFocusRow) => {
    if (copiesOf(row.id).length) {
      unadoptCommonFocus(row.id);
      void unmarkAdopted(row.id);
      setDelta({ ...delta, [row.id]: (delta[row.id] ?? 0) - 1 });
      showToast(t("sheet.unadoptedMatchup"));
    } else if (adoptCommonFocus(row, gameId)) {
      void markAdopted(row.id, "focus");
      trackEvent("community_focus_adopted");
      setDelta({ ...delta, [row.id]: (delta[row.id] ?? 0) + 1 });
      showToast(t("focus.adoptedToast"));
    }
  };
  return (
    <CommunityPopover title={t("focus.communityTitle")} onClose={onClose} testId="community-focus-common">
      {rows === null ? <p className="cm-note">…</p> : null}
      {rows === "failed" ? <p className="cm-note">{t("focus.communityLoadFailed")}</p> : null}
      {Array.isArray(rows) && rows.length === 0 ? <p className="cm-note">{t("focus.communityEmpty")}</p> : null}
      <ul className="cm-rows">
        {(Array.isArray(rows) ? rows : []).map((r) => {
          const on = copiesOf(r.id).length > 0;
          return (
            <li key={r.id} className="cm-row cm-note-row" data-testid="community-focus-row">
              <div className="cm-row-main">
                <RefTextView value={{ text: r.text, refs: r.refs as MoveRef[] }} />
                <span className="cm-meta">
                  {r.author ? <span className="cm-author">{r.author}</span> : null}
                  <span className="cm-by">{adoptedByText(lang, Math.max(0, r.adoptCount + (delta[r.id] ?? 0)), on)}</span>
                </span>
              </div>
              <button type="button" className={`cm-adopt${on ? " is-on" : ""}`} aria-pressed={on} data-testid="community-focus-adopt" onClick={() => toggle(r)}>
                {t(on ? "notes.removeAdopted" : "matchup.adopt")}
              </button>
            </li>
          );
        })}
      </ul>
    </CommunityPopover>
  );
}
