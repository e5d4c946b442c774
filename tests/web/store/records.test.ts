import { describe, expect, it } from "vitest";
import * as S from "../../../lib/store/localStore";
import { K } from "../../../lib/store/keys";
import * as R from "../../../lib/store/records";
import * as L from "./recordLists";
import * as O from "../../../lib/store/opponents";
import { freshStore, stamp, T0 } from "./helpers";

describe("move notes", () => {
  it("gives a shared note id to the move that sorts first and suffixes the other", () => {
    freshStore();
    S.writeJson(K.moveNotes, { "b-1": [{ id: "a", text: "x" }], "a-1": [{ id: "a", text: "y" }, { id: "a", text: "z" }] });
    expect(R.listAllMoveNotes().map((n) => n.noteId)).toEqual(["a", "a#a-1", "a#b-1"]);
  });

  it("adds one tombstone for a removed note, two when its unique id differed", () => {
    freshStore();
    S.writeJson(K.moveNotes, { "a-1": [{ id: "a", text: "y" }], "b-1": [{ id: "a", text: "x" }, { id: "k", text: "keep" }] });
    R.saveMoveNotes("a-1", [{ id: "a", text: "y" }]);
    expect(R.moveNoteTombstones()).toEqual([]);
    R.saveMoveNotes("b-1", [{ id: "k", text: "keep" }]);
    expect(R.moveNoteTombstones().map((t) => t.id)).toEqual(["a", "a#b-1"]);
  });

  it("keeps a note's stamp when text and refs are unchanged and removes the legacy memo", () => {
    const t = freshStore();
    S.writeJson(K.moveMemos, { m: "old memo", other: "x" });
    expect(R.moveNotesFor("m")).toEqual([{ id: "legacy", text: "old memo" }]);
    R.saveMoveNotes("m", [{ id: "n1", text: "a" }]);
    t.advance(10);
    R.saveMoveNotes("m", [{ id: "n1", text: "a", refs: [] }, { id: "n2", text: "b" }]);
    expect(R.moveNotesObject().m.map((n) => n.u)).toEqual([stamp(T0), stamp(T0 + 10)]);
    expect(R.moveMemosObject()).toEqual({ other: "x" });
    expect(R.moveNoteText("m")).toBe("a\nb");
  });

  it("lists shared notes with only the refs named in their text, then legacy memos", () => {
    freshStore();
    S.writeJson(K.moveNotes, { m: [{ id: "n", text: " use 1,2 ", refs: [{ name: "1,2" }, { name: "df1" }] }, { id: "b", text: "  " }] });
    S.writeJson(K.moveMemos, { m: "ignored", z: "memo" });
    expect(R.listAllMoveNotes()).toEqual([
      { noteId: "n", wavuId: "m", text: "use 1,2", refs: [{ name: "1,2" }] },
      { noteId: "legacy:z", wavuId: "z", text: "memo" },
    ]);
  });
});

describe("sidesteps and marks", () => {
  it("deletes a sidestep record cleared of both values and leaves a tombstone under the move key", () => {
    freshStore();
    R.saveMoveStep("m", { l: "○", la: true, r: "", ra: true });
    expect(R.moveStepFor("m")).toEqual({ l: "○", la: true, u: stamp(T0) });
    R.saveMoveStep("m", {});
    expect(R.moveStepFor("m")).toBeNull();
    expect(R.moveStepTombstones().map((t) => t.id)).toEqual(["m"]);
    R.saveMoveStep("m", { r: "×" });
    expect(R.moveStepTombstones()).toEqual([]);
  });

  it("toggles played marks by normalised name with tombstones", () => {
    freshStore();
    expect(R.normalizeCharacterName("Jack-8")).toBe("jack8");
    expect(R.normalizeCharacterName(" 平八 ")).toBe("n:平八");
    expect(R.togglePlayed("Jack-8")).toBe(true);
    expect(R.togglePlayed("JACK 8")).toBe(false);
    expect(S.readTombstones(K.playedDeleted).map((t) => t.id)).toEqual(["jack8"]);
    expect(R.togglePlayed("jack8")).toBe(true);
    expect(S.readTombstones(K.playedDeleted)).toEqual([]);
  });

  it("reads the older attendance list as marks of one fixed date", () => {
    const { storage } = freshStore();
    storage.setItem(K.eventAttend, JSON.stringify(["e1"]));
    expect(R.attendMarks()).toEqual({ e1: "2026-08-26T00:00:00.000Z" });
    expect(R.toggleAttend("e1")).toBe(false);
    expect(R.attendMarks()).toEqual({});
  });

  it("marks notices read once and forgets reads older than 60 days", () => {
    const { storage } = freshStore();
    S.writeJson(K.eventNoticeRead, { old: stamp(T0 - 61 * 86_400_000), a: stamp(T0 - 1000) });
    const text = storage.getItem(K.eventNoticeRead);
    R.markNoticesRead(["a"]);
    expect(storage.getItem(K.eventNoticeRead)).toBe(text);
    R.markNoticesRead(["a", "b"]);
    expect(R.noticeReads()).toEqual({ a: stamp(T0 - 1000), b: stamp(T0) });
  });
});

describe("play sessions", () => {
  it("extends a session of the same start, ignores identical and invalid ones, keeps at most 5,000", () => {
    freshStore();
    expect(R.mergePlaySessions([{ s: 10, e: 20 }, { s: 5, e: 5 }])).toBe(true);
    expect(R.mergePlaySessions([{ s: 10, e: 20 }])).toBe(false);
    expect(R.mergePlaySessions([{ s: 10, e: 30 }, { s: 1, e: 2 }])).toBe(true);
    expect(R.readPlaySessions()).toEqual([{ s: 1, e: 2 }, { s: 10, e: 30 }]);
    R.mergePlaySessions(Array.from({ length: 5001 }, (_, i) => ({ s: 100 + i * 10, e: 105 + i * 10 })));
    const all = R.readPlaySessions();
    expect(all).toHaveLength(5000);
    expect(all[0].s).toBe(110);
  });
});

describe("list records", () => {
  it("gives a combo without order one more than the largest in its character", () => {
    freshStore();
    S.writeJson(K.combos, [{ id: "a", charId: "c", order: 0 }, { id: "b", charId: "c", order: 4 }, { id: "x", charId: "d", order: 9 }]);
    L.saveCombo({ id: "n", charId: "c" });
    L.saveCombo({ id: "m", charId: "e" });
    const got = Object.fromEntries(L.listCombos().map((c) => [c.id, c.order]));
    expect(got).toMatchObject({ n: 5, m: 0 });
    L.saveFocusItem({ id: "f1" });
    L.saveFocusItem({ id: "f2", charId: undefined });
    expect(L.listFocusItems().map((f) => f.order)).toEqual([0, 1]);
  });

  it("deletes with one tombstone and skips every guarded writer while the guard is on", () => {
    freshStore();
    L.saveDrill({ id: "d" });
    L.deleteDrill("d");
    L.deleteDrill("d");
    expect(L.drillTombstones()).toHaveLength(1);
    S.setWriteGuard(() => true);
    const before = S.canonicalJson(Object.fromEntries(Object.values(K).map((k) => [k, S.storeReadText(k)])));
    L.saveDrill({ id: "x" });
    L.saveCombo({ id: "x" });
    L.saveClip({ id: "x" });
    L.saveFocusItem({ id: "x" });
    L.setCheck("i", "d");
    R.saveMoveNotes("m", [{ id: "n", text: "t" }]);
    R.saveMoveStep("m", { l: "○" });
    R.adoptNote("m", { id: "a" });
    R.adoptMatchupNote("c", { id: "a" });
    O.saveOpponentMemo("name:x", [{ id: "1", text: "t" }], {});
    S.saveMatchLog({ id: "m" });
    expect(S.canonicalJson(Object.fromEntries(Object.values(K).map((k) => [k, S.storeReadText(k)])))).toBe(before);
  });

  it("keeps one check-off per item and date; setting removes its tombstone, clearing adds one", () => {
    freshStore();
    L.setCheck("i", "2026-03-01", "memo");
    L.setCheck("i", "2026-03-01");
    expect(L.listChecks()).toEqual([{ itemId: "i", date: "2026-03-01", updatedAt: stamp(T0) }]);
    L.clearCheck("i", "2026-03-01");
    expect(L.checkTombstones()).toEqual([{ itemId: "i", date: "2026-03-01", at: stamp(T0) }]);
    L.setCheck("i", "2026-03-01");
    expect(L.checkTombstones()).toEqual([]);
  });

  it("links the newest unlinked recent match of the opponent and folds near-duplicates", () => {
    freshStore({ now: Date.parse("2026-03-02T12:00:00.000Z") });
    S.writeJson(K.recentMatches, [
      { id: "r0", gameId: "g", oppCharId: "o", createdAt: "2026-02-20T10:00:00.000Z" },
      { id: "r1", gameId: "g", oppCharId: "o", createdAt: "2026-03-02T10:00:00.000Z" },
      { id: "r2", gameId: "g", oppCharId: "o", createdAt: "2026-03-02T10:00:04.000Z", logId: "L0" },
      { id: "r3", gameId: "g", oppCharId: "o", createdAt: "2026-03-02T11:00:00.000Z" },
    ]);
    R.linkRecentMatch("o", "L1");
    expect(S.readList(K.recentMatches)).toEqual([
      { id: "r1", gameId: "g", oppCharId: "o", createdAt: "2026-03-02T10:00:00.000Z", logId: "L0" },
      { id: "r3", gameId: "g", oppCharId: "o", createdAt: "2026-03-02T11:00:00.000Z", logId: "L1" },
    ]);
  });
});

describe("adopted notes", () => {
  it("folds older role suffixes and balances notes without a column", () => {
    const { storage } = freshStore();
    storage.setItem(K.adoptedMatchupNotes, JSON.stringify({ "c|your": [{ id: "1", text: "x".repeat(100) }], c: [{ id: "2", text: "y" }, { id: "1" }], "c|opponent": [{ id: "3", text: "z" }] }));
    const got = R.adoptedMatchupNotesFor("c");
    expect(got.map((n) => [n.id, n.col])).toEqual([["1", 0], ["2", 1], ["3", 1]]);
  });

  it("puts a new matchup note in the shorter column and estimates wide text taller", () => {
    freshStore();
    expect(R.noteHeight({ text: "あ".repeat(25) })).toBeCloseTo(6 + 24.8 * 2);
    expect(R.noteHeight({ text: "a".repeat(25) })).toBeCloseTo(6 + 24.8);
    R.adoptMatchupNote("c", { id: "1", text: "long\nlong\nlong" });
    R.adoptMatchupNote("c", { id: "2", text: "s" });
    R.adoptMatchupNote("c", { id: "3", text: "s" });
    expect(R.adoptedMatchupNotesFor("c").map((n) => n.col)).toEqual([0, 1, 1]);
    R.moveAdoptedMatchupNote("c", "3", 7, "1");
    expect(R.adoptedMatchupNotesFor("c").map((n) => [n.id, n.col])).toEqual([["3", 0], ["1", 0], ["2", 1]]);
    expect(R.dropAdoptedMatchupNotes(["1", "2", "3"])).toBe(3);
    expect(R.adoptedMatchupNotes()).toEqual({});
  });
});

describe("opponent records", () => {
  const ts = (n: number) => stamp(T0 - 100_000 + n);

  it("records names oldest first, skipping a name already shown with that source", () => {
    freshStore();
    O.recordOpponentNames([
      { oppId: "tid:ABCDEFGHJKLM", name: "B", seen: ts(5), source: "wavu" },
      { oppId: "tid:ABCDEFGHJKLM", name: "A", seen: ts(1), source: "ocr" },
      { oppId: "tid:ABCDEFGHJKLM", name: "A", seen: ts(3), source: "ocr" },
      { name: "skip", seen: ts(1), source: "ocr" },
    ]);
    const rec = O.opponents()["tid:ABCDEFGHJKLM"];
    expect(rec.names).toEqual([{ name: "A", seen: ts(1), source: "ocr" }, { name: "B", seen: ts(5), source: "wavu" }]);
    expect(O.opponentDisplayName(rec)).toBe("B");
  });

  it("merges a name key into a Steam key, adding the id and the name as a screen read", () => {
    freshStore();
    O.saveOpponentMemo("name:Foo", [{ id: "1", text: "memo" }], {});
    O.mergeOpponent("name:Foo", "steam:76561190000000001");
    O.mergeOpponent("steam:76561190000000001", "name:Foo"); // target must not be merged into itself twice
    const all = O.opponents();
    expect(all["name:Foo"]).toMatchObject({ mergedInto: "steam:76561190000000001" });
    const target = all["steam:76561190000000001"];
    expect(target.lines).toEqual([{ id: "1", text: "memo" }]);
    O.mergeOpponent("steam:76561190000000002", "name:Bar");
    expect(O.isOpponentKey("steam:123")).toBe(false);
    O.mergeOpponent("name:Steam", "steam:76561190000000003");
    expect(O.opponents()["steam:76561190000000003"].names).toEqual([{ name: "Steam", seen: stamp(T0), source: "ocr" }]);
  });

  it("writes a memo edit of a merged record into its target", () => {
    freshStore();
    S.writeJson(K.opponents, {
      "name:a": { names: [], mergedInto: "tid:ABCDEFGHJKLM" },
      "tid:ABCDEFGHJKLM": { names: [], lines: [{ id: "t1", text: "target" }, { id: "t2", text: "edit me" }] },
    });
    O.saveOpponentMemo("name:a", [{ id: "t2", text: "edited" }, { id: "new", text: "target" }, { id: "x", text: "fresh" }], {});
    expect(O.opponents()["tid:ABCDEFGHJKLM"].lines).toEqual([{ id: "t1", text: "target" }, { id: "t2", text: "edited" }, { id: "x", text: "fresh" }]);
    expect(O.opponents()["name:a"].lines).toBeUndefined();
  });

  it("reads older text memos as lines", () => {
    freshStore();
    expect(O.memoOf({ memo: "a\n\nb", charMemos: { c: "x" } })).toEqual({
      common: [{ id: "legacy-common-0", text: "a" }, { id: "legacy-common-1", text: "b" }],
      byChar: { c: [{ id: "legacy-c-0", text: "x" }] },
    });
  });
});

describe("without local storage", () => {
  it("answers empty values and ignores every record writer", () => {
    S.configureStore({ storage: null, events: null });
    expect(() => {
      R.saveMoveNotes("m", [{ id: "n", text: "t" }]);
      R.saveMoveStep("m", { l: "○" });
      R.togglePlayed("Law");
      R.toggleAttend("e");
      R.markNoticesRead(["n"]);
      R.mergePlaySessions([{ s: 1, e: 2 }]);
      R.adoptNote("m", { id: "a" });
      R.adoptMatchupNote("c", { id: "a" });
      L.saveDrill({ id: "d" });
      L.setCheck("i", "d");
      L.clearCheck("i", "d");
      R.linkRecentMatch("o", "l");
      O.recordOpponentNames([{ oppId: "name:a", name: "a", seen: stamp(T0), source: "ocr" }]);
      O.mergeOpponent("name:a", "tid:ABCDEFGHJKLM");
    }).not.toThrow();
    expect(R.moveNotesFor("m")).toEqual([]);
    expect(L.listDrills()).toEqual([]);
    expect(R.readPlaySessions()).toEqual([]);
    expect(O.opponents()).toEqual({});
  });
});
