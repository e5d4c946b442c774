// The one editor of texts with move references: drawn with chips when not editing, a plain text area
// while editing, moves inserted from the palette or by drag, whole names removed by Backspace.

import { forwardRef, useImperativeHandle, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { ConfirmDialog } from "../../frame/ConfirmDialog";
import { FONT } from "../../frame/uiKit";
import { useTouchLayout } from "../../game/platformKind";
import { fill, fillCounts } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { MoveRefChip } from "./MoveRefChip";
import {
  backspaceRef,
  counterState,
  insertMove,
  isAppleSystem,
  isNextNoteKey,
  keepRefs,
  offsetOfClick,
  readDraggedMove,
  shouldFold,
  snapCaret,
  toggleDisplay,
  tokensOf,
  MOVE_DRAG_TYPE,
  type InsertableMove,
  type MoveRef,
  type RefText,
} from "../refText";

export type NextKind = "note" | "focus" | "summary";
const NEXT_KEYS: Record<NextKind, string> = { note: "keys.nextNote", focus: "keys.nextFocus", summary: "keys.nextSummary" };

/** The placeholder with the next-note key hint, left out on touch screens. */
export function useNextHint(base: string, next: NextKind | undefined): string {
  const t = useT();
  const touch = useTouchLayout();
  if (!next || touch) return base;
  return fill(t("keys.nextHint"), { base, mod: isAppleSystem() ? "⌘" : "Ctrl+", next: t(NEXT_KEYS[next]) });
}

export interface RefTextViewProps {
  value: RefText;
  /** Clicking a chip flips how all refs of that name are drawn; absent in read-only texts. */
  onToggle?: (refs: MoveRef[]) => void;
  /** Clicking plain text (or double-clicking a chip) asks to edit at that offset. */
  onEditAt?: (offset: number) => void;
  style?: CSSProperties;
  testId?: string;
}

/** A text drawn with its move references as chips; each token knows its source offset. */
export function RefTextView({ value, onToggle, onEditAt, style, testId }: RefTextViewProps) {
  const refs = keepRefs(value.text, value.refs);
  const segs = tokensOf(value.text, refs);
  const plainOffset = (ev: React.MouseEvent, start: number, len: number) => {
    const doc = document as Document & { caretRangeFromPoint?: (x: number, y: number) => Range | null };
    const range = doc.caretRangeFromPoint?.(ev.clientX, ev.clientY);
    const idx = range && ev.currentTarget.contains(range.startContainer) ? range.startOffset : len;
    return start + Math.min(len, idx);
  };
  return (
    <div data-testid={testId} style={{ whiteSpace: "pre-wrap", wordBreak: "break-word", lineHeight: 1.6, ...style }}>
      {segs.map((seg) =>
        seg.kind === "text" ? (
          <span
            key={seg.start}
            data-start={seg.start}
            onClick={onEditAt ? (ev) => onEditAt(plainOffset(ev, seg.start, seg.text.length)) : undefined}
          >
            {seg.text}
          </span>
        ) : (
          <MoveRefChip
            key={seg.start}
            moveRef={seg.ref}
            text={seg.text}
            start={seg.start}
            interactive={!!onToggle}
            onClick={onToggle ? (ev) => {
              ev.stopPropagation();
              onToggle(toggleDisplay(refs, seg.ref.name));
            } : undefined}
            onDoubleClick={onEditAt ? (ev) => {
              ev.stopPropagation();
              const r = ev.currentTarget.getBoundingClientRect();
              onEditAt(offsetOfClick(seg, 0, ev.clientX < r.left + r.width / 2));
            } : undefined}
          />
        ),
      )}
    </div>
  );
}

/** How a text goes in at an offset: the new value and where the caret ends up. */
export type Insertion = (value: RefText, at: number) => RefText & { caret: number };

export interface RefTextEditorHandle {
  /** Inserts a move at the caret while editing, else at the last caret position (or the end). */
  insertMove(move: InsertableMove): void;
  /** Inserts what `how` makes at the same place a move would go. */
  insertWith(how: Insertion): void;
  focus(): void;
}

export interface RefTextEditorProps {
  value: RefText;
  onChange: (next: RefText) => void;
  placeholder?: string;
  nextKind?: NextKind;
  onNext?: () => void;
  limit?: number;
  rows?: number;
  readOnly?: boolean;
  testId?: string;
  ariaLabel?: string;
  /** How a move goes in (default: its name with the plain space rule). */
  insertMoveAs?: (value: RefText, move: InsertableMove, at: number) => RefText & { caret: number };
}

export const RefTextEditor = forwardRef<RefTextEditorHandle, RefTextEditorProps>(function RefTextEditor(
  { value, onChange, placeholder = "", nextKind, onNext, limit, rows = 3, readOnly, testId = "reftext", ariaLabel, insertMoveAs = insertMove },
  handle,
) {
  const [editing, setEditing] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const pendingCaret = useRef<number | null>(null);
  const composing = useRef(false);
  // Where the caret was when editing stopped: an insertion from outside the field goes there.
  const lastCaret = useRef<number | null>(null);
  const hint = useNextHint(placeholder, onNext ? nextKind : undefined);

  const emit = (next: RefText, caret?: number) => {
    if (caret !== undefined) pendingCaret.current = caret;
    onChange({ text: next.text, refs: keepRefs(next.text, next.refs) });
  };
  const startEditing = (caret: number) => {
    pendingCaret.current = caret;
    setEditing(true);
  };

  useLayoutEffect(() => {
    const el = area.current;
    if (!el || pendingCaret.current === null) return;
    if (document.activeElement !== el) el.focus();
    el.setSelectionRange(pendingCaret.current, pendingCaret.current);
    pendingCaret.current = null;
  });

  const insertionPoint = () => {
    const el = area.current;
    if (editing && el) return el.selectionStart;
    const at = lastCaret.current;
    return at !== null && at <= value.text.length ? at : value.text.length;
  };
  const put = (out: RefText & { caret: number }) => {
    if (limit !== undefined && out.text.length > limit) return;
    lastCaret.current = out.caret;
    emit(out, editing ? out.caret : undefined);
  };

  useImperativeHandle(handle, () => ({
    insertMove(move) {
      put(insertMoveAs(value, move, insertionPoint()));
    },
    insertWith(how) {
      put(how(value, insertionPoint()));
    },
    focus() {
      if (editing) area.current?.focus();
      else startEditing(value.text.length);
    },
  }));

  const snap = () => {
    const el = area.current;
    if (!el || el.selectionStart !== el.selectionEnd) return;
    const at = snapCaret(value.text, value.refs, el.selectionStart);
    if (at !== el.selectionStart) el.setSelectionRange(at, at);
  };

  const onKeyDown = (ev: React.KeyboardEvent<HTMLTextAreaElement>) => {
    const native = ev.nativeEvent;
    if (composing.current || native.isComposing || native.keyCode === 229) return;
    if (isNextNoteKey(native)) {
      if (onNext) {
        ev.preventDefault();
        onNext();
      }
      return;
    }
    const el = ev.currentTarget;
    if (el.selectionStart !== el.selectionEnd || ev.shiftKey || ev.altKey) return;
    const caret = el.selectionStart;
    if (ev.key === "Backspace" && !ev.ctrlKey && !ev.metaKey) {
      const out = backspaceRef(value, caret);
      if (out) {
        ev.preventDefault();
        emit(out, out.caret);
      }
    } else if (ev.key === "ArrowRight" || ev.key === "ArrowLeft") {
      // Arrow keys step over a whole name rather than into it.
      const step = ev.key === "ArrowRight" ? 1 : -1;
      for (const seg of tokensOf(value.text, value.refs)) {
        if (seg.kind !== "ref") continue;
        const end = seg.start + seg.text.length;
        if (step > 0 && caret === seg.start) {
          ev.preventDefault();
          el.setSelectionRange(end, end);
          return;
        }
        if (step < 0 && caret === end) {
          ev.preventDefault();
          el.setSelectionRange(seg.start, seg.start);
          return;
        }
      }
    }
  };

  if (readOnly) return <FoldedText value={value} testId={testId} />;

  const counter = limit !== undefined ? <LengthCounter length={value.text.length} limit={limit} testId={testId + "-counter"} /> : null;
  const dropProps = {
    onDragOver: (ev: React.DragEvent) => {
      if (ev.dataTransfer.types.includes(MOVE_DRAG_TYPE)) ev.preventDefault();
    },
    onDrop: (ev: React.DragEvent) => {
      const move = readDraggedMove(ev.dataTransfer);
      if (!move) return;
      ev.preventDefault();
      put(insertMoveAs(value, move, insertionPoint()));
    },
  };

  return (
    <div {...dropProps}>
      {editing ? (
        <textarea
          ref={area}
          data-testid={testId + "-input"}
          aria-label={ariaLabel ?? placeholder}
          value={value.text}
          placeholder={hint}
          rows={rows}
          maxLength={limit}
          onChange={(ev) => emit({ text: ev.target.value, refs: value.refs })}
          onKeyDown={onKeyDown}
          onSelect={snap}
          onCompositionStart={() => (composing.current = true)}
          onCompositionEnd={() => (composing.current = false)}
          onBlur={(ev) => {
            lastCaret.current = ev.currentTarget.selectionStart;
            setEditing(false);
          }}
          style={{
            width: "100%",
            boxSizing: "border-box",
            resize: "vertical",
            font: "inherit",
            fontSize: FONT.body,
            lineHeight: 1.6,
            padding: "6px 8px",
            borderRadius: "var(--radius-control)",
            border: "1px solid var(--border-emphasis)",
            background: "var(--surface-deep)",
            color: "var(--text-primary)",
          }}
        />
      ) : (
        <div
          tabIndex={0}
          role="textbox"
          aria-label={ariaLabel ?? placeholder}
          data-testid={testId + "-view"}
          onClick={(ev) => {
            // A click beside the drawn text (not on a run or a chip, which place the caret themselves) edits at the end.
            if (!(ev.target as Element).closest?.("[data-start]")) startEditing(value.text.length);
          }}
          onKeyDown={(ev) => {
            if (ev.key === "Enter" || ev.key === "F2") {
              ev.preventDefault();
              startEditing(value.text.length);
            }
          }}
          style={{
            minHeight: rows * 20,
            padding: "6px 8px",
            borderRadius: "var(--radius-control)",
            border: "1px solid var(--border-control)",
            background: "var(--surface-deep)",
            fontSize: FONT.body,
            cursor: "text",
          }}
        >
          {value.text === "" ? (
            <span style={{ color: "var(--text-muted)" }} onClick={() => startEditing(0)}>{hint}</span>
          ) : (
            <RefTextView value={value} onToggle={(refs) => emit({ text: value.text, refs })} onEditAt={startEditing} />
          )}
        </div>
      )}
      {counter}
    </div>
  );
});

/** The counter under a limited text: hidden below 90 % of the limit. */
export function LengthCounter({ length, limit, testId }: { length: number; limit: number; testId?: string }) {
  const t = useT();
  const lang = useLang();
  const s = counterState(length, limit);
  if (s.kind === "hidden") return null;
  const reached = s.kind === "reached";
  return (
    <div
      data-testid={testId}
      aria-live="polite"
      style={{ fontSize: FONT.label, marginTop: 4, textAlign: "right", color: reached ? "var(--warning-text)" : "var(--text-tertiary)" }}
    >
      {reached ? fill(t("limit.reached"), { n: s.limit }) : fillCounts(t("limit.remaining"), { n: s.left }, lang)}
    </div>
  );
}

/** A long read-only text folded to a few lines, with a button only when it really overflows. */
export function FoldedText({ value, lines = 4, testId, children }: { value: RefText; lines?: number; testId?: string; children?: ReactNode }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [overflows, setOverflows] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const folds = shouldFold(value.text, lines);
  // Measured after every drawing (the text, the width or the font may have changed); the setter
  // leaves the state alone when the answer is the same.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- no list on purpose: see above
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || open || !folds) return;
    setOverflows(el.scrollHeight > el.clientHeight + 1);
  });
  const clamp: CSSProperties = folds && !open
    ? { display: "-webkit-box", WebkitBoxOrient: "vertical", WebkitLineClamp: lines, overflow: "hidden" }
    : {};
  return (
    <div data-testid={testId}>
      <div ref={box} style={clamp}>
        {children ?? <RefTextView value={value} />}
      </div>
      {folds && (open || overflows) ? (
        <button
          type="button"
          data-testid={testId ? testId + "-fold" : undefined}
          onClick={() => setOpen(!open)}
          style={{ marginTop: 4, background: "none", border: "none", padding: 0, color: "var(--accent-your)", cursor: "pointer", fontSize: FONT.label }}
        >
          {t(open ? "notefold.fold" : "notefold.more")}
        </button>
      ) : null}
    </div>
  );
}

/** The danger dialog every note editor asks before deleting. */
export function DeleteConfirm({ title, message, onConfirm, onCancel }: { title: string; message?: string; onConfirm: () => void; onCancel: () => void }) {
  const t = useT();
  return (
    <ConfirmDialog title={title} message={message ?? t("confirm.deleteIrreversible")} confirmLabel={t("confirm.delete")} danger onConfirm={onConfirm} onCancel={onCancel} />
  );
}
