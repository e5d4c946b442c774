// Move notes: the notes a player keeps per move, with the refs each note keeps to other moves.

import { listAllMoveNotes, moveNotesFor, moveNoteText, saveMoveNotes, type MoveNote, type SharedMoveNote } from "../store/records";
import { makeId } from "../store/localStore";
import { keepRefs, type MoveRef } from "../moveref/refText";

export type { MoveNote, SharedMoveNote };

/** The notes of a move; an older memo reads as one note with the id "legacy". */
export const notesOfMove = (moveId: string): MoveNote[] => moveNotesFor(moveId);

/** All non-blank note texts of a move, one a line, or nothing. */
export const memoTextOfMove = (moveId: string): string | undefined => moveNoteText(moveId);

export function newMoveNote(text = "", refs: MoveRef[] = []): MoveNote {
  const note: MoveNote = { id: makeId("note"), text };
  if (refs.length) note.refs = refs;
  return note;
}

/** Saves the notes of a move, each keeping only the refs its text still names. */
export function saveNotesOfMove(moveId: string, notes: readonly MoveNote[]): void {
  const cleaned = notes.map((n) => {
    const text = typeof n.text === "string" ? n.text : "";
    const refs = keepRefs(text, n.refs as MoveRef[] | undefined);
    const out: MoveNote = { ...n, text };
    if (refs.length) out.refs = refs;
    else delete out.refs;
    return out;
  });
  saveMoveNotes(moveId, cleaned);
}

/** Every note others may see: share id, move id, trimmed text and kept refs; older memos last. */
export const shareableNotes = (): SharedMoveNote[] => listAllMoveNotes();
