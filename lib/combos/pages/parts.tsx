// Pieces the combo pages share: the live combos, the command text in the user's notation, and the
// recipe, starters and memo drawn with their references.
import { useCallback, useState, type ReactNode } from "react";
import { FIND_MOVE_EVENT } from "../../bridge/windowEvents";
import { estimateLines } from "../../community/pages/feedParts";
import { toTenkey } from "../../framedata/commandNotation";
import type { MoveRef } from "../../framedata/types";
import { currentGameId } from "../../game/gameBuild";
import { MoveRefChip } from "../../moveref/pages/MoveRefChip";
import { tokensOf } from "../../moveref/refText";
import { useStored } from "../../store/hooks";
import { useNotation, useT } from "../../texts/useTexts";
import { comboRecords } from "../comboRecords";
import { isPartId, type Combo, type ComboStarter } from "../combos";
import "./combos.css";

const asRead = (list: Combo[]) => list;

/** The stored combos, read again only when their stored text changes. */
export function useCombos(): Combo[] {
  return useStored([comboRecords], asRead);
}

/** A command as the user writes it: ten-key form in TEKKEN 8 when chosen, else unchanged. */
export function useCmdText(): (cmd: string) => string {
  const notation = useNotation();
  const tekken8 = currentGameId() === "tekken8";
  return useCallback((cmd: string) => toTenkey(cmd, notation, tekken8), [notation, tekken8]);
}

/** Sends a move to the move search of the page. */
export function findMove(ref: { id: string; cmd?: string; name?: string }): void {
  window.dispatchEvent(new CustomEvent(FIND_MOVE_EVENT, { detail: { id: ref.id, cmd: ref.cmd ?? "", name: ref.name ?? "" } }));
}

/** A recipe, name or memo with its refs: parts framed with their full name as tip, moves as drawn commands. */
export function ComboText({ text, refs, onMove, testId }: { text: string; refs: readonly MoveRef[] | undefined; onMove?: (r: MoveRef) => void; testId?: string }) {
  const segs = tokensOf(text, refs ?? []);
  return (
    <span data-testid={testId}>
      {segs.map((seg) =>
        seg.kind === "text" ? (
          <span key={seg.start}>{seg.text}</span>
        ) : (
          <MoveRefChip
            key={seg.start}
            moveRef={{ ...seg.ref, side: "your" }}
            text={seg.text}
            form="cmd"
            className={isPartId(seg.ref.id) ? "cb-part" : "cb-move"}
            interactive={!!onMove}
            onClick={onMove ? (e) => {
              e.stopPropagation();
              onMove(seg.ref);
            } : undefined}
          />
        ),
      )}
    </span>
  );
}

export function StartersView({ starters, onMove }: { starters: readonly ComboStarter[] | undefined; onMove?: (s: ComboStarter) => void }) {
  if (!starters?.length) return null;
  return (
    <span className="cb-starters" data-testid="combo-starters">
      {starters.map((s) => (
        <MoveRefChip
          key={s.id}
          moveRef={{ id: s.id, name: s.name, cmd: s.cmd, side: "your" }}
          form="cmd"
          className="cb-starter"
          interactive={!!onMove}
          onClick={onMove ? (e) => {
            e.stopPropagation();
            onMove(s);
          } : undefined}
        >
          {s.damage ? <span className="cb-dmg">{s.damage}</span> : null}
        </MoveRefChip>
      ))}
    </span>
  );
}

/** A text folded to `lines` rows with a button to open it when it is longer. */
export function Folded({ long, lines, className, children }: { long: boolean; lines: 2 | 4 | 8; className: string; children: ReactNode }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const fold = long && !open ? (lines === 8 ? " fold" : lines === 2 ? " fold" : " cb-clamp4") : "";
  return (
    <>
      <div className={className + fold}>{children}</div>
      {long ? (
        <button type="button" className="cb-more" aria-expanded={open} onClick={(e) => { e.stopPropagation(); setOpen(!open); }}>
          {t(open ? "feedcombo.fold" : "feedcombo.more")}
        </button>
      ) : null}
    </>
  );
}

/** Whether a text takes more than `lines` rows of the feed cards' width. */
export const isLong = (text: string, lines: number): boolean => estimateLines(text, 33, lines + 1) > lines;
