// One move in a result list: its name, its drawn command, level, startup and block frame.
import type { DragEvent } from "react";
import { frameText, hitLevelLabel, type Lang } from "../texts/texts";
import { CommandGlyphs } from "./CommandGlyphs";
import { BLOCK_COLOR_VAR, blockColor, blockFrameOf } from "./framedata";
import { moveSearchLabel } from "./search";
import { StepChip } from "./StepChip";
import type { MoveRecord } from "./types";
import type { MoveStep } from "../store/records";
import { isSf6Data } from "./dataSource";
import { startMoveDrag } from "./dragPayload";
import { lookupText } from "../texts/texts";

export { MOVE_TYPE as MOVE_DRAG_TYPE } from "./dragPayload";

export interface MovePayload {
  id: string;
  cmd: string;
  text: string;
}

export function movePayload(move: MoveRecord, lang: Lang): MovePayload {
  return { id: move.id, cmd: move.cmd, text: moveSearchLabel(move, lang) };
}

export function onMoveDragStart(e: DragEvent, payload: MovePayload): void {
  startMoveDrag(e.dataTransfer, payload);
}

export function MoveRow({
  move,
  lang,
  charId,
  step,
  selected,
  controls,
  onActivate,
  onHover,
  id,
}: {
  move: MoveRecord;
  lang: Lang;
  charId?: string | null;
  step?: MoveStep | null;
  selected?: boolean;
  controls?: "classic" | "modern";
  onActivate?: () => void;
  onHover?: () => void;
  id?: string;
}) {
  const label = moveSearchLabel(move, lang);
  const frame = blockFrameOf(move);
  const color = BLOCK_COLOR_VAR[blockColor(frame)] ?? undefined;
  const blk = frame === null ? move.blk : frame > 0 ? `+${frame}` : String(frame);
  const payload = movePayload(move, lang);
  const sf6 = isSf6Data();
  return (
    <li
      id={id}
      className="fd-row"
      role="option"
      aria-selected={selected ? "true" : "false"}
      draggable
      onDragStart={(e) => onMoveDragStart(e, payload)}
      onClick={onActivate}
      onMouseEnter={onHover}
      data-testid="move-row"
      data-move-id={move.id}
      data-key={`${move.id}#${move.num ?? ""}`}
    >
      <div className="fd-row-main">
        <span className="fd-row-name">{label || move.cmd}</span>
        <span className="fd-row-cmd">
          <CommandGlyphs cmd={move.cmd} size={14} charId={charId} moveId={move.id} controls={controls} />
          {sf6 && move.hold ? <span className="fd-chip fd-chip-hold">{lookupText("cmd.hold", lang)}</span> : null}
          {sf6 && move.cond ? <span className="fd-chip">{lang === "ja" ? move.cond.ja : move.cond.en}</span> : null}
          {!sf6 ? <StepChip move={move} step={step ?? null} /> : null}
        </span>
      </div>
      <div className="fd-row-facts">
        <span className="fd-fact-lvl">{hitLevelLabel(move.lvl, lang)}</span>
        <span className="fd-fact-su">{frameText(move.su.split(",")[0] ?? "", lang)}</span>
        <span className="fd-fact-blk" style={{ color }}>{blk}</span>
      </div>
    </li>
  );
}
