// Deleting a matchup note from the band leaves a deletion mark that dates from this deletion.
import { beforeEach, describe, expect, it } from "vitest";
import { deleteMatchupNote } from "../../../lib/sheetpage/matchup/MatchupNotesBand";
import { K } from "../../../lib/store/keys";
import { readTombstones, writeJson } from "../../../lib/store/localStore";
import { listSheets } from "../../../lib/store/sheets";
import { freshStore, stamp, T0, type TestStore } from "../store/helpers";

let store: TestStore;
beforeEach(() => {
  store = freshStore();
});

describe("deleting a matchup note", () => {
  it("removes it and renews an older mark, so the copy that came back after the first deletion stays gone", () => {
    // Deleted here once; another device's newer copy beat that mark and brought the note back.
    writeJson(K.matchupNotesDeleted, [{ id: "note-1", at: stamp(T0) }]);
    writeJson(K.sheets, [{ id: "s1", gameId: "tekken8", characterId: "c1", cards: [], notes: [{ id: "note-1", text: "keep", order: 0, col: 0, u: stamp(T0 + 5000) }] }]);
    store.advance(60_000);
    deleteMatchupNote("s1", "note-1");
    expect(listSheets()[0].notes).toEqual([]);
    expect(readTombstones(K.matchupNotesDeleted)).toEqual([{ id: "note-1", at: stamp(T0 + 60_000) }]);
  });
});
