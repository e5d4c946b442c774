// Undo and redo of card lines on the sheet on show: the lists of undoHistory.ts, started again for
// each sheet, applied to the stored copy and brought into view.

import { useCallback, useEffect, useRef, type MutableRefObject } from "react";
import { showToast } from "../../frame/toast";
import { commit } from "../../sheets/sheetStore";
import { flushPendingEdits, writeGuardActive } from "../../store/localStore";
import { listSheets } from "../../store/sheets";
import { useT } from "../../texts/useTexts";
import { emptyHistory, lineToShow, takeStep, type UndoLists } from "../undoHistory";

export function usePairUndo(sheetId: string, showCard: (cardId: string, lineId?: string) => void): { history: MutableRefObject<UndoLists>; step(undo: boolean): void } {
  const t = useT();
  const history = useRef<UndoLists>(emptyHistory());
  useEffect(() => {
    history.current = emptyHistory();
  }, [sheetId]);
  const step = useCallback(
    (undo: boolean) => {
      if (writeGuardActive()) return;
      flushPendingEdits();
      const current = listSheets().find((s) => s.id === sheetId);
      if (!current) return;
      const out = takeStep(history.current, current, undo);
      if (!out.step) {
        showToast(t(undo ? "toast.nothingUndo" : "toast.nothingRedo"));
        return;
      }
      history.current = out.lists;
      if (out.outcome?.sheet) commit(out.outcome);
      showToast(t(undo ? "toast.undone" : "toast.redone"));
      const show = lineToShow(out.step, undo);
      if (show?.lineId) showCard(show.cardId, show.lineId);
    },
    [sheetId, t, showCard],
  );
  return { history, step };
}
