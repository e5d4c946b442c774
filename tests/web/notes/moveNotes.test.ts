import { describe, expect, it } from "vitest";
import { memoTextOfMove, notesOfMove, saveNotesOfMove, shareableNotes } from "../../../lib/notes/moveNotes";
import { K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import { freshStore, stamp, T0 } from "../store/helpers";

describe("move notes", () => {
  it("gives the plain id to the smaller move and suffixes the other; deleting the suffixed one marks both ids", () => {
    const t = freshStore();
    saveNotesOfMove("Jin-1", [{ id: "note-x", text: "a" }]);
    saveNotesOfMove("Jin-2", [{ id: "note-x", text: "b" }]);
    expect(shareableNotes().map((n) => [n.wavuId, n.noteId])).toEqual([["Jin-1", "note-x"], ["Jin-2", "note-x#Jin-2"]]);
    t.advance(1000);
    saveNotesOfMove("Jin-2", []);
    expect(S.readTombstones(K.moveNotesDeleted).map((m) => m.id).sort()).toEqual(["note-x", "note-x#Jin-2"]);
    expect(S.storeReadText(K.moveNotes)).not.toContain("Jin-2");
  });

  it("reads an older memo as one note and removes the memo once the notes are saved", () => {
    freshStore();
    S.writeJson(K.moveMemos, { "Jin-1": "old memo" });
    expect(notesOfMove("Jin-1")).toEqual([{ id: "legacy", text: "old memo" }]);
    expect(shareableNotes()).toEqual([{ noteId: "legacy:Jin-1", wavuId: "Jin-1", text: "old memo" }]);
    saveNotesOfMove("Jin-1", [{ id: "note-1", text: "edited memo" }]);
    expect(S.readObject(K.moveMemos)).toEqual({});
    expect(memoTextOfMove("Jin-1")).toBe("edited memo");
  });

  it("keeps only the refs a note still names, and keeps the stamp of an unchanged note", () => {
    const t = freshStore();
    saveNotesOfMove("Jin-1", [{ id: "n", text: "use Jab", refs: [{ id: "Jin-1", name: "Jab" }, { id: "Jin-4", name: "Kick" }] }]);
    expect(notesOfMove("Jin-1")[0]).toEqual({ id: "n", text: "use Jab", refs: [{ id: "Jin-1", name: "Jab" }], u: stamp(T0) });
    t.advance(5000);
    saveNotesOfMove("Jin-1", [{ id: "n", text: "use Jab", refs: [{ id: "Jin-1", name: "Jab" }] }]);
    expect(notesOfMove("Jin-1")[0].u).toBe(stamp(T0));
  });
});
