// The one chip of a referenced move, wherever a text names one: the name, or the drawn command when
// the ref is shown as a command. It carries `data-move-ref` and `data-move-side`, which is what the
// delegated move hover of a page listens for, so the chip opens the move card without code of its own.
// A reference to a combo recipe part is a framed part label with its full name as tip instead.

import type { CSSProperties, KeyboardEvent, MouseEvent, ReactNode } from "react";
import { isPartId, partTexts } from "../../combos/combos";
import { CommandGlyphs } from "../../framedata/CommandGlyphs";
import type { MoveRef } from "../../framedata/types";
import { currentGameId } from "../../game/gameBuild";
import { useLang } from "../../texts/useTexts";

const chipStyle: CSSProperties = {
  display: "inline-block",
  padding: "0 5px",
  margin: "0 1px",
  borderRadius: 5,
  background: "var(--accent-your-soft)",
  border: "1px solid var(--accent-your-line)",
  color: "var(--text-primary)",
  lineHeight: 1.45,
  whiteSpace: "nowrap",
  verticalAlign: "baseline",
};

const partStyle: CSSProperties = {
  display: "inline-block",
  padding: "0 4px",
  margin: "0 1px",
  borderRadius: 4,
  border: "1px solid var(--border-emphasis)",
  color: "var(--text-secondary)",
  fontSize: "0.92em",
  lineHeight: 1.4,
  whiteSpace: "nowrap",
};

export interface MoveRefChipProps {
  /** The reference drawn. */
  moveRef: MoveRef;
  /** The text of this occurrence in the source (the ref's name when absent). */
  text?: string;
  /** "cmd" draws the command whatever the ref's own `show` says (combo recipes). */
  form?: "ref" | "cmd";
  /** Glyph size of a drawn command. */
  size?: number;
  onClick?: (ev: MouseEvent<HTMLElement>) => void;
  onDoubleClick?: (ev: MouseEvent<HTMLElement>) => void;
  /** The chip is a control (its click toggles or sends the move somewhere): focusable, Enter acts. */
  interactive?: boolean;
  className?: string;
  style?: CSSProperties;
  /** Offsets of the occurrence in its source text, for callers that map clicks to characters. */
  start?: number;
  children?: ReactNode;
}

export function MoveRefChip({ moveRef, text, form = "ref", size = 13, onClick, onDoubleClick, interactive, className, style, start, children }: MoveRefChipProps) {
  const lang = useLang();
  const shown = text ?? moveRef.name;
  const offsets = start === undefined ? {} : { "data-start": start, "data-len": shown.length };
  if (isPartId(moveRef.id)) {
    const p = partTexts(moveRef.id, lang, currentGameId());
    return (
      <span className={className ?? "ref-part"} data-part={moveRef.id} title={p?.full ?? shown} style={className ? style : { ...partStyle, ...style }} {...offsets}>
        {p?.label ?? shown}
      </span>
    );
  }
  const asCmd = (form === "cmd" || moveRef.show === "cmd") && !!moveRef.cmd;
  const onKeyDown = interactive && onClick
    ? (ev: KeyboardEvent<HTMLElement>) => {
        if (ev.key !== "Enter" && ev.key !== " ") return;
        ev.preventDefault();
        ev.stopPropagation();
        (ev.currentTarget as HTMLElement).click();
      }
    : undefined;
  return (
    <span
      className={className ?? "ref-chip"}
      data-move-ref={moveRef.id}
      data-move-side={moveRef.side === "your" ? "your" : "opp"}
      role={interactive ? "button" : undefined}
      tabIndex={interactive ? 0 : undefined}
      // The other form as tip: the name over a drawn command, the command over a name.
      title={asCmd ? shown : moveRef.cmd || undefined}
      aria-label={asCmd ? shown : undefined}
      style={className ? { cursor: onClick ? "pointer" : undefined, ...style } : { ...chipStyle, cursor: onClick ? "pointer" : "default", ...style }}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
      onKeyDown={onKeyDown}
      {...offsets}
    >
      {asCmd ? <CommandGlyphs cmd={moveRef.cmd!} size={size} moveId={moveRef.id} /> : shown}
      {children}
    </span>
  );
}
