// The user's notes on a move inside the move card: drawn with their references, edited in place
// through the shared editor, removed when emptied, deleted on a second press.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { characterOfMove, movesCached } from "../../framedata/framedata";
import { moveSearchLabel, rankMoves } from "../../framedata/search";
import type { MoveRecord } from "../../framedata/types";
import { RefTextEditor, RefTextView, type RefTextEditorHandle } from "../../moveref/pages/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { newMoveNote, notesOfMove, saveNotesOfMove, type MoveNote } from "../../notes/moveNotes";
import { moveNotesObject } from "../../store/records";
import { subscribeStore } from "../../store/localStore";
import { useLang, useT } from "../../texts/useTexts";

/** The move-note length limit. */
export const MOVE_NOTE_LIMIT = 200;

const refsOf = (n: MoveNote): MoveRef[] => (Array.isArray(n.refs) ? n.refs : []);

/** Re-reads the move's notes whenever the store changes. */
function useNotes(moveId: string): MoveNote[] {
  useSyncExternalStore(subscribeStore, moveNotesObject, moveNotesObject);
  return notesOfMove(moveId);
}

/** Removes the move's blank notes; called when a card that edited them closes. */
export function dropEmptyNotes(moveId: string): void {
  const notes = notesOfMove(moveId);
  const kept = notes.filter((n) => (n.text ?? "").trim() !== "");
  if (kept.length !== notes.length) saveNotesOfMove(moveId, kept);
}

function InsertPicker({ moveId, onPick }: { moveId: string; onPick: (m: MoveRecord) => void }) {
  const t = useT();
  const lang = useLang();
  const [q, setQ] = useState("");
  const list = useMemo(() => {
    const charId = characterOfMove(moveId);
    const moves = charId ? movesCached(charId) ?? [] : [];
    return q.trim() ? rankMoves(moves, q.trim(), lang).slice(0, 8) : [];
  }, [q, moveId, lang]);
  return (
    <div className="mh-picker" data-testid="hover-insert-picker">
      <input
        autoFocus
        className="mh-picker-q"
        value={q}
        placeholder={t("hover.insertMoveTip")}
        aria-label={t("hover.insertMoveTip")}
        onChange={(e) => setQ(e.target.value)}
        // Keep the note's caret: the field takes no focus away from the editor on a row press.
        data-testid="hover-insert-query"
      />
      {list.map((m) => (
        <button key={`${m.id}#${m.num ?? ""}`} type="button" className="mh-picker-row" onMouseDown={(e) => e.preventDefault()} onClick={() => onPick(m)} data-testid="hover-insert-row">
          <span>{moveSearchLabel(m, lang) || m.cmd}</span>
          <span className="mh-picker-cmd">{m.cmd}</span>
        </button>
      ))}
    </div>
  );
}

export function MoveNotesSection({
  move,
  onEditingChange,
  communityButton,
}: {
  move: MoveRecord;
  onEditingChange: (editing: boolean) => void;
  communityButton?: React.ReactNode;
}) {
  const t = useT();
  const lang = useLang();
  const stored = useNotes(move.id);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [draft, setDraft] = useState<MoveNote[] | null>(null);
  const [armed, setArmed] = useState<string | null>(null);
  const [picker, setPicker] = useState(false);
  const editor = useRef<RefTextEditorHandle>(null);
  const notes = draft ?? stored;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    onEditingChange(editingId !== null);
  }, [editingId, onEditingChange]);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  // Edits are saved 250 ms after the last keystroke, and at once when editing ends.
  const save = (next: MoveNote[], now = false) => {
    setDraft(next);
    if (timer.current) clearTimeout(timer.current);
    const write = () => {
      timer.current = null;
      saveNotesOfMove(move.id, next);
    };
    if (now) write();
    else timer.current = setTimeout(write, 250);
  };

  const finish = (list: MoveNote[] = notes) => {
    const kept = list.filter((n) => (n.text ?? "").trim() !== "");
    save(kept, true);
    setDraft(null);
    setEditingId(null);
    setPicker(false);
  };

  const addAfter = (afterId: string | null) => {
    const note = newMoveNote();
    const list = notes.filter((n) => n.id === editingId || (n.text ?? "").trim() !== "");
    const i = afterId ? list.findIndex((n) => n.id === afterId) : list.length - 1;
    const next = [...list.slice(0, i + 1), note, ...list.slice(i + 1)];
    setDraft(next);
    setEditingId(note.id);
    setTimeout(() => editor.current?.focus(), 0);
  };

  const edit = (id: string) => {
    setDraft(notes);
    setEditingId(id);
    setTimeout(() => editor.current?.focus(), 0);
  };

  const remove = (id: string) => {
    if (armed !== id) {
      setArmed(id);
      return;
    }
    setArmed(null);
    const next = notes.filter((n) => n.id !== id);
    save(next, true);
    setDraft(null);
    if (editingId === id) setEditingId(null);
  };

  return (
    <section className="mh-section" data-testid="hover-notes">
      <div className="mh-head">
        <span className="mh-title">{t("mhover.notes")}</span>
        {editingId ? (
          <button type="button" className="mh-mini" title={t("hover.insertMoveTip")} onMouseDown={(e) => e.preventDefault()} onClick={() => setPicker(!picker)} data-testid="hover-insert-move">
            {t("hover.insertMoveBtn")}
          </button>
        ) : null}
        {communityButton}
      </div>
      {notes.map((n) =>
        n.id === editingId ? (
          <div
            key={n.id}
            className="mh-note-edit"
            onKeyDown={(e) => {
              if (e.key === "Escape") {
                e.stopPropagation();
                finish();
              }
            }}
            onBlur={(e) => {
              // Leaving the editor for something outside this note ends editing.
              const to = e.relatedTarget as Node | null;
              if (!to || !e.currentTarget.contains(to)) finish();
            }}
          >
            <RefTextEditor
              ref={editor}
              value={{ text: n.text ?? "", refs: refsOf(n) }}
              limit={MOVE_NOTE_LIMIT}
              rows={2}
              nextKind="note"
              onNext={() => addAfter(n.id)}
              placeholder={t("mhover.notePlaceholder")}
              ariaLabel={t("mhover.notes")}
              testId="hover-note-editor"
              onChange={(v) => save(notes.map((x) => (x.id === n.id ? { ...x, text: v.text, refs: v.refs } : x)))}
            />
            {picker ? (
              <InsertPicker
                moveId={move.id}
                onPick={(m) => editor.current?.insertMove({ id: m.id, name: moveSearchLabel(m, lang) || undefined, cmd: m.cmd })}
              />
            ) : null}
          </div>
        ) : (
          <div key={n.id} className="mh-note" data-testid="hover-note">
            <div className="mh-note-text" role="button" tabIndex={0} onClick={() => edit(n.id)} onKeyDown={(e) => e.key === "Enter" && edit(n.id)}>
              <RefTextView value={{ text: n.text ?? "", refs: refsOf(n) }} />
            </div>
            <button
              type="button"
              className={armed === n.id ? "mh-mini mh-danger" : "mh-mini"}
              onClick={() => remove(n.id)}
              onBlur={() => setArmed(null)}
              title={armed === n.id ? t("mhover.deleteAgain") : t("mhover.deleteNote")}
              data-testid="hover-note-delete"
            >
              {armed === n.id ? t("mhover.deleteAgain") : "×"}
            </button>
          </div>
        ),
      )}
      <button type="button" className="mh-add" onClick={() => addAfter(null)} data-testid="hover-note-add">
        {notes.length === 0 ? t("mhover.addFirstNote") : t("mhover.addNote")}
      </button>
    </section>
  );
}
