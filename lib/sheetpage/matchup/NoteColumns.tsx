// Two columns of short notes edited in place and dragged between the columns by their grip; the
// row editor of the matchup notes band and of the sheet's player notes.

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { RefTextEditor, type RefTextEditorHandle } from "../../moveref/pages/RefTextEditor";
import { MOVE_DRAG_TYPE, readDraggedMove, type InsertableMove, type MoveRef, type RefText } from "../../moveref/refText";
import { useT } from "../../texts/useTexts";
import { rowDropTarget } from "./noteRules";

export interface NoteRow {
  id: string;
  text: string;
  refs: MoveRef[];
}

export interface NoteColumn<K extends string> {
  key: K;
  head?: ReactNode;
  rows: NoteRow[];
  /** Whether a move dropped on the column (not on a row) makes a new note there. */
  acceptsMove?: boolean;
  /** Moves dropped anywhere in the column, its notes included, are refused. */
  refuseMoves?: boolean;
  below?: ReactNode;
  testId: string;
}

export interface NoteColumnsProps<K extends string> {
  columns: NoteColumn<K>[];
  limit: number;
  placeholder: string;
  /** A note to open for typing as soon as it is shown. */
  focusId?: string | null;
  onType(id: string, value: RefText): void;
  /** Leaving a field: saved at once; the owner deletes a blank note. */
  onLeave(id: string, value: RefText): void;
  onNext(id: string): void;
  onMove(id: string, to: K, beforeId: string): void;
  onDropMove?(to: K, move: InsertableMove): void;
  rowClass?: string;
}

/** A note left blank goes away this long after its field is left. */
export const BLANK_DELETE_MS = 150;

export function NoteColumns<K extends string>(props: NoteColumnsProps<K>) {
  const { columns, onMove, onDropMove } = props;
  const t = useT();
  const dragged = useRef<string | null>(null);
  const [over, setOver] = useState<K | null>(null);

  const targetIn = (el: HTMLElement, y: number) => {
    const rows = [...el.querySelectorAll<HTMLElement>("[data-note-row]")].map((r) => {
      const b = r.getBoundingClientRect();
      return { id: r.dataset.id!, top: b.top, bottom: b.bottom };
    });
    return rowDropTarget(rows, y, dragged.current ?? undefined);
  };

  return (
    <div className="mn-cols">
      {columns.map((col) => (
        <div
          key={col.key}
          className={`mn-col${over === col.key ? " is-over" : ""}`}
          data-testid={col.testId}
          onDragOverCapture={(ev) => {
            if (col.refuseMoves && !dragged.current && ev.dataTransfer.types.includes(MOVE_DRAG_TYPE)) ev.stopPropagation();
          }}
          onDropCapture={(ev) => {
            if (col.refuseMoves && !dragged.current && ev.dataTransfer.types.includes(MOVE_DRAG_TYPE)) ev.stopPropagation();
          }}
          onDragOver={(ev) => {
            if (dragged.current || (col.acceptsMove && onDropMove && ev.dataTransfer.types.includes(MOVE_DRAG_TYPE))) {
              ev.preventDefault();
              setOver(col.key);
            }
          }}
          onDragLeave={(ev) => {
            if (!ev.currentTarget.contains(ev.relatedTarget as Node | null)) setOver(null);
          }}
          onDrop={(ev) => {
            setOver(null);
            const id = dragged.current;
            if (id) {
              ev.preventDefault();
              dragged.current = null;
              const list = ev.currentTarget.querySelector<HTMLElement>("[data-note-list]") ?? ev.currentTarget;
              onMove(id, col.key, targetIn(list, ev.clientY));
              return;
            }
            // A move dropped on a note was taken by that note's editor.
            if (ev.defaultPrevented) return;
            const move = col.acceptsMove ? readDraggedMove(ev.dataTransfer) : null;
            if (move && onDropMove) {
              ev.preventDefault();
              onDropMove(col.key, move);
            }
          }}
        >
          {col.head}
          <ul className="mn-list" data-note-list="">
            {col.rows.map((row) => (
              <NoteRowView
                key={row.id}
                row={row}
                {...props}
                onGrab={(id) => (dragged.current = id)}
                onRelease={() => (dragged.current = null)}
                gripTip={t("tip.dragReorder")}
              />
            ))}
          </ul>
          {col.below}
        </div>
      ))}
    </div>
  );
}

function NoteRowView<K extends string>({
  row,
  limit,
  placeholder,
  focusId,
  onType,
  onLeave,
  onNext,
  rowClass,
  onGrab,
  onRelease,
  gripTip,
}: NoteColumnsProps<K> & { row: NoteRow; onGrab(id: string): void; onRelease(): void; gripTip: string }) {
  const [value, setValue] = useState<RefText>({ text: row.text, refs: row.refs });
  const editing = useRef(false);
  const editor = useRef<RefTextEditorHandle>(null);
  // Another save (a drop, another window) shows here unless the note is being typed.
  useEffect(() => {
    if (!editing.current) setValue({ text: row.text, refs: row.refs });
  }, [row.text, row.refs]);
  // Layout effect: a note just added takes the caret before the next key event.
  useLayoutEffect(() => {
    if (focusId === row.id) editor.current?.focus();
  }, [focusId, row.id]);
  const latest = useRef(value);
  latest.current = value;
  // A move dragged over the note: a caret marker shows where it will land (the end of the text, or
  // the field's own caret while it is being edited).
  const [moveOver, setMoveOver] = useState(false);

  return (
    <li
      className={`mn-row${rowClass ? " " + rowClass : ""}${moveOver ? " is-move-over" : ""}`}
      onDragOver={(ev) => {
        if (!moveOver && ev.dataTransfer.types.includes(MOVE_DRAG_TYPE)) setMoveOver(true);
      }}
      onDragLeave={(ev) => {
        if (!ev.currentTarget.contains(ev.relatedTarget as Node | null)) setMoveOver(false);
      }}
      onDropCapture={() => setMoveOver(false)}
      data-note-row=""
      data-id={row.id}
      data-testid="note-row"
      onFocus={() => (editing.current = true)}
      onBlur={(ev) => {
        if (ev.currentTarget.contains(ev.relatedTarget as Node | null)) return;
        editing.current = false;
        onLeave(row.id, latest.current);
      }}
      onKeyDown={(ev) => {
        const n = ev.nativeEvent;
        if (ev.key === "Escape" && !n.isComposing && n.keyCode !== 229 && ev.target instanceof HTMLTextAreaElement) {
          ev.stopPropagation();
          ev.target.blur();
        }
      }}
    >
      <span
        className="mn-grip"
        draggable
        title={gripTip}
        aria-hidden
        data-testid="note-grip"
        onDragStart={(ev) => {
          onGrab(row.id);
          ev.dataTransfer.effectAllowed = "move";
          ev.dataTransfer.setData("text/plain", row.id);
        }}
        onDragEnd={onRelease}
      >
        ⋮⋮
      </span>
      <div className="mn-body">
        <RefTextEditor
          ref={editor}
          value={value}
          rows={1}
          limit={limit}
          placeholder={placeholder}
          nextKind="note"
          testId="note-text"
          onChange={(next) => {
            setValue(next);
            latest.current = next;
            onType(row.id, next);
          }}
          onNext={() => {
            if (latest.current.text.trim() === "") return;
            onNext(row.id);
          }}
        />
      </div>
    </li>
  );
}
