// The community buttons of My Focus: shared common focus items (adopted as read-only copies) for
// the common column, and the focused moves and summaries of the character for the character column.

import { useState } from "react";
import { markAdopted, unmarkAdopted } from "../../community/dataLayer";
import { communityEnv } from "../../community/env";
import { showToast } from "../../frame/toast";
import { RefTextView } from "../../moveref/pages/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { createSheet } from "../../sheets/seeding";
import { trackValue } from "../../telemetry/analytics";
import { makeId, nowStamp } from "../../store/localStore";
import { deleteFocusItem, saveFocusItem } from "./focusRecords";
import type { Sheet } from "../../store/sheets";
import { useT } from "../../texts/useTexts";
import { communityCommonFocus, communityCommonFocusCount, type CommunityFocusRow } from "./communityData";
import { CommunityMarkedButton } from "./CommunityMarked";
import { CommunityAdoptList, CommunityButton, useCommunityCount } from "./CommunityParts";
import { focusItems } from "./focusStore";
import { useCharacterSlug } from "./slots";

/**
 * The character column's community button. A character without a sheet gets its `your` sheet on
 * the first adoption (creating it also makes the character the last chosen one, so not before).
 */
export function FocusCharCommunity({ sheet, charId, gameId }: { sheet: Sheet | null; charId: string; gameId: string }) {
  const t = useT();
  const slug = useCharacterSlug(sheet ?? { characterId: charId });
  return <CommunityMarkedButton sheet={sheet} slug={slug} kind="focus" label={t("focus.communityOpen")} makeSheet={() => createSheet(gameId, charId, "your")} />;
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
  const toggle = (row: CommunityFocusRow, on: boolean): number => {
    if (on) {
      unadoptCommonFocus(row.id);
      void unmarkAdopted(row.id);
      showToast(t("sheet.unadoptedMatchup"));
      return -1;
    }
    if (!adoptCommonFocus(row, gameId)) return 0;
    void markAdopted(row.id, "focus");
    trackValue("community_focus_adopted");
    showToast(t("focus.adoptedToast"));
    return 1;
  };
  return (
    <CommunityAdoptList
      title={t("focus.communityTitle")}
      testId="community-focus-common"
      onClose={onClose}
      load={() => communityCommonFocus(gameId)}
      loadKey={gameId}
      emptyText={t("focus.communityEmpty")}
      failedText={t("focus.communityLoadFailed")}
      ids={{ row: "community-focus-row", adopt: "community-focus-adopt" }}
      body={(r) => <RefTextView value={{ text: r.text, refs: r.refs as MoveRef[] }} />}
      isOn={(r) => copiesOf(r.id).length > 0}
      toggle={toggle}
    />
  );
}
