// The matchup notes band of the sheet page: the sheet's notes in two balanced columns, edited in
// place and dragged between the columns, above the read-only community notes the user adopted.

import { useMemo, useState, useSyncExternalStore, type DragEvent } from "react";
import { showToast } from "../../frame/toast";
import { FoldedText } from "../../moveref/pages/RefTextEditor";
import { insertMove, keepRefs, MOVE_DRAG_TYPE, readDraggedMove, type InsertableMove, type MoveRef, type RefText } from "../../moveref/refText";
import { saveEdit } from "../../sheets/sheetStore";
import { trackValue } from "../../telemetry/analytics";
import { flushPendingEdit, flushPendingEdits, makeId, schedulePendingEdit, subscribeStore, writeGuardActive } from "../../store/localStore";
import { adoptedMatchupNotes, moveAdoptedMatchupNote, unadoptMatchupNote, type AdoptedNote } from "../../store/records";
import { addSheetNoteTombstones, listSheets, type Sheet, type SheetNote } from "../../store/sheets";
import { useT } from "../../texts/useTexts";
import { MatchupCommunityButton, MatchupSuggestions } from "./MatchupCommunity";
import { BLANK_DELETE_MS, NoteColumns, type NoteRow } from "./NoteColumns";
import { columnOf, columnsOf, insertNote, moveNote, NOTE_LIMIT, type Col } from "./noteRules";
import "./matchup.css";

const refsOf = (n: { [field: string]: unknown }): MoveRef[] => (Array.isArray(n.refs) ? (n.refs as MoveRef[]) : []);

/** Runs a change of the notes on the stored sheet after pending typing is written. */
function changeNotes(sheetId: string, change: (notes: SheetNote[]) => SheetNote[] | null): void {
  flushPendingEdits();
  if (writeGuardActive()) return;
  const sheet = listSheets().find((s) => s.id === sheetId);
  if (!sheet) return;
  const next = change(sheet.notes ?? []);
  if (next) saveEdit({ ...sheet, notes: next });
}

function saveText(sheetId: string, id: string, value: RefText): void {
  if (writeGuardActive()) return;
  const sheet = listSheets().find((s) => s.id === sheetId);
  const note = sheet?.notes?.find((n) => n.id === id);
  if (!sheet || !note) return;
  const refs = keepRefs(value.text, value.refs);
  if (note.text === value.text && JSON.stringify(refsOf(note)) === JSON.stringify(refs)) return;
  const next: SheetNote = { ...note, text: value.text };
  if (refs.length) next.refs = refs;
  else delete next.refs;
  saveEdit({ ...sheet, notes: (sheet.notes ?? []).map((n) => (n.id === id ? next : n)) });
}

/** Adds an empty note (after `afterId` in its column, else where the columns need it); answers its id. */
export function addMatchupNote(sheetId: string, afterId?: string, init?: RefText): string | null {
  let made: string | null = null;
  changeNotes(sheetId, (notes) => {
    const note: SheetNote = { id: makeId("note"), text: init?.text ?? "", order: 0 };
    const refs = init ? keepRefs(init.text, init.refs) : [];
    if (refs.length) note.refs = refs;
    made = note.id;
    return insertNote(notes, note, afterId);
  });
  if (made) trackValue("matchup_note_created");
  return made;
}

export function deleteMatchupNote(sheetId: string, id: string): void {
  changeNotes(sheetId, (notes) => {
    if (!notes.some((n) => n.id === id)) return null;
    // A second deletion must date from now, or a copy that beat the first one comes back on merge.
    addSheetNoteTombstones([id]);
    return notes.filter((n) => n.id !== id);
  });
}

let adoptedCache: { src: unknown; key: string; list: AdoptedNote[] } | null = null;
function useAdopted(slug: string): AdoptedNote[] {
  const read = () => {
    const all = adoptedMatchupNotes();
    if (adoptedCache && adoptedCache.src === all && adoptedCache.key === slug) return adoptedCache.list;
    adoptedCache = { src: all, key: slug, list: all[slug] ?? [] };
    return adoptedCache.list;
  };
  return useSyncExternalStore(subscribeStore, read, read);
}

// One empty list for a sheet without notes, so the columns are not worked out again every render.
const NO_NOTES: NonNullable<Sheet["notes"]> = [];

export function MatchupNotesBand({ sheet, slug }: { sheet: Sheet; slug: string }) {
  const t = useT();
  const [focusId, setFocusId] = useState<string | null>(null);
  const [addOver, setAddOver] = useState(false);
  const notes = sheet.notes ?? NO_NOTES;
  const cols = useMemo(() => columnsOf(notes), [notes]);
  const adopted = useAdopted(slug);

  const rowsOf = (list: SheetNote[]): NoteRow[] => list.map((n) => ({ id: n.id, text: typeof n.text === "string" ? n.text : "", refs: refsOf(n) }));
  const add = (afterId?: string, init?: RefText) => {
    const id = addMatchupNote(sheet.id, afterId, init);
    if (id) setFocusId(id);
  };
  const onAddDrop = (ev: DragEvent<HTMLButtonElement>) => {
    setAddOver(false);
    const move = readDraggedMove(ev.dataTransfer);
    if (!move) return;
    ev.preventDefault();
    add(undefined, insertMove({ text: "", refs: [] }, move as InsertableMove));
  };

  const adoptedCol = (c: Col) => {
    const list = adopted.filter((a) => (a.col === 1 ? 1 : 0) === c);
    if (!list.length) return null;
    return (
      <ul className="mn-adopted" data-testid={`notes-adopted-${c}`}>
        {list.map((a) => (
          <li
            key={a.id}
            className="mn-adopted-row"
            data-testid="notes-adopted-row"
            draggable
            onDragStart={(ev) => {
              ev.dataTransfer.setData("application/x-toravel-adopted-note", a.id);
              ev.dataTransfer.effectAllowed = "move";
            }}
          >
            <FoldedText value={{ text: String(a.text ?? ""), refs: refsOf(a) }} lines={4} />
            <div className="mn-adopted-meta">
              {typeof a.author === "string" && a.author ? <span className="mn-author">{a.author}</span> : null}
              <button
                type="button"
                className="mn-mini"
                data-testid="notes-adopted-remove"
                title={t("matchup.undoAdopt")}
                onClick={() => {
                  unadoptMatchupNote(slug, a.id);
                  showToast(t("sheet.unadoptedMatchup"));
                }}
              >
                {t("notes.removeAdopted")}
              </button>
            </div>
          </li>
        ))}
      </ul>
    );
  };
  const adoptedDrop = (c: Col) => ({
    onDragOver: (ev: DragEvent) => {
      if (ev.dataTransfer.types.includes("application/x-toravel-adopted-note")) ev.preventDefault();
    },
    onDrop: (ev: DragEvent) => {
      const id = ev.dataTransfer.getData("application/x-toravel-adopted-note");
      if (!id) return;
      ev.preventDefault();
      moveAdoptedMatchupNote(slug, id, c, null);
    },
  });

  return (
    <section className={`mn-band${notes.length === 0 && adopted.length === 0 ? " is-empty" : ""}`} data-testid="notes-band" aria-label={t("notes.title")}>
      <header className="mn-head">
        <h2 className="mn-title">{t("notes.title")}</h2>
        <span className="mn-sub">{t("notes.sub")}</span>
        <MatchupCommunityButton slug={slug} adopted={adopted} />
      </header>
      <NoteColumns<"0" | "1">
        columns={([0, 1] as const).map((c) => ({
          key: String(c) as "0" | "1",
          rows: rowsOf(cols[c]),
          testId: `notes-col-${c}`,
          below: <div {...adoptedDrop(c)}>{adoptedCol(c)}</div>,
        }))}
        limit={NOTE_LIMIT}
        placeholder={t("notes.placeholder")}
        focusId={focusId}
        onType={(id, value) => schedulePendingEdit("mnote:" + id, () => saveText(sheet.id, id, value))}
        onLeave={(id, value) => {
          flushPendingEdit("mnote:" + id);
          saveText(sheet.id, id, value);
          if (value.text.trim() === "") {
            setTimeout(() => {
              const still = listSheets().find((s) => s.id === sheet.id)?.notes?.find((n) => n.id === id);
              if (still && String(still.text ?? "").trim() === "" && document.activeElement?.closest(`[data-id="${CSS.escape(id)}"]`) == null) {
                deleteMatchupNote(sheet.id, id);
              }
            }, BLANK_DELETE_MS);
          }
        }}
        onNext={(id) => add(id)}
        onMove={(id, to, before) => changeNotes(sheet.id, (list) => moveNote(list, id, Number(to) as Col, before))}
      />
      {notes.length === 0 && adopted.length === 0 ? <p className="mn-empty" data-testid="notes-empty">{t("notes.empty")}</p> : null}
      <button
        type="button"
        className={`mn-add${addOver ? " is-over" : ""}`}
        data-testid="notes-add"
        onClick={() => add()}
        onDragOver={(ev) => {
          if (ev.dataTransfer.types.includes(MOVE_DRAG_TYPE)) {
            ev.preventDefault();
            setAddOver(true);
          }
        }}
        onDragLeave={() => setAddOver(false)}
        onDrop={onAddDrop}
      >
        {t("notes.addPlaceholder")}
      </button>
      <MatchupSuggestions slug={slug} adopted={adopted} empty={!notes.some((n) => String(n.text ?? "").trim() !== "") && adopted.length === 0} />
    </section>
  );
}

export { columnOf };
