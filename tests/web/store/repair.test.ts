import { beforeEach, describe, expect, it, vi } from "vitest";
import * as S from "../../../lib/store/localStore";
import { K } from "../../../lib/store/keys";
import * as RP from "../../../lib/store/repair";
import type { FrameDataServices, RosterEntry } from "../../../lib/store/frameDataServices";
import { frameDataStandin } from "./frameDataFixture";
import { listCharacters, listGames, listSheets, type Sheet } from "../../../lib/store/sheets";
import { freshStore, stamp, T0 } from "./helpers";
import { storedSheets } from "../../../lib/store/hooks";

beforeEach(() => RP.resetRepairRunForTests());

describe("store-level repairs", () => {
  it("seeds the build's game when there is none", () => {
    freshStore();
    RP.ensureStoreReady();
    expect(listGames()).toEqual([{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }]);
  });

  it("runs before the sheet pages read the sheet list, so a sheet opened first sees the repaired store", () => {
    const { storage } = freshStore();
    S.writeJson(K.characters, [{ id: "ml", gameId: "tekken8", name: "マーシャル", nameEn: "Marshall Law" }]);
    S.writeJson(K.sheets, [
      { id: "s-ml", gameId: "tekken8", characterId: "ml", cards: [{ id: "c", sheetId: "s-ml", label: "Move to watch 3", order: 0, lines: [] }] },
    ]);
    const sheets = storedSheets();
    expect(listGames()).toEqual([{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }]);
    expect(listCharacters()).toMatchObject([{ id: "ml", nameEn: "Law", name: "ロウ" }]);
    expect(sheets[0].cards).toMatchObject([{ label: "気になる技", tab: "plan" }]);
    // a second read with nothing changed is the same list, and writes nothing
    const writes = vi.spyOn(storage, "setItem");
    expect(storedSheets()).toBe(sheets);
    expect(writes).not.toHaveBeenCalled();
  });

  it("ends a store holding both Marshall Law and Law with one Law and every record on it, then one sheet", async () => {
    freshStore();
    S.writeJson(K.characters, [
      { id: "ml", gameId: "tekken8", name: "マーシャル", nameEn: "Marshall Law" },
      { id: "law", gameId: "tekken8", name: "ロウ", nameEn: "Law" },
      { id: "x", gameId: "tekken8", name: "X", nameEn: "X" },
    ]);
    S.writeJson(K.sheets, [
      { id: "s-ml", gameId: "tekken8", characterId: "ml", touched: true, cards: [], notes: [{ id: "n", text: "memo" }] },
      { id: "s-x", gameId: "tekken8", characterId: "x", cards: [] },
      { id: "s-law", gameId: "tekken8", characterId: "law", cards: [] },
    ]);
    S.writeJson(K.matchLogs, [{ id: "m", oppCharId: "ml", yourCharId: "x" }]);
    S.writeJson(K.settings, { recentOpponents: ["ml", "law"], recentOpponentsAt: { ml: 9, law: 3 }, focusCharId: "ml" });
    RP.ensureStoreReady();
    expect(listCharacters().map((c) => c.id)).toEqual(["law", "x"]);
    expect(listSheets().map((s) => [s.id, s.characterId])).toEqual([["s-x", "x"], ["s-ml", "law"], ["s-law", "law"]]);
    expect(S.listMatchLogs()[0]).toMatchObject({ oppCharId: "law", updatedAt: stamp(T0) });
    expect(S.readSettings()).toMatchObject({ recentOpponents: ["law"], recentOpponentsAt: { law: 9 }, focusCharId: "law" });
    const log = vi.spyOn(console, "info").mockImplementation(() => {});
    await RP.repairDuplicates(frameDataStandin);
    expect(listSheets().map((s) => s.id)).toEqual(["s-x", "s-ml"]);
    expect(listSheets()[1].notes).toEqual([{ id: "n", text: "memo" }]);
    expect(log.mock.calls[0][0]).toBe("[toravel] dedup v2: sheets=2 (merged 1, dropped 0), characters=2, remapped=0");
    log.mockRestore();
  });

  it("renames a lone Marshall Law to Law", () => {
    freshStore();
    S.writeJson(K.characters, [{ id: "ml", gameId: "tekken8", name: "マーシャル", nameEn: "Marshall Law" }]);
    RP.migrateLawCharacter();
    expect(listCharacters()).toEqual([{ id: "ml", gameId: "tekken8", name: "ロウ", nameEn: "Law" }]);
  });

  it("folds a 介歩 card into its 仆歩 neighbour unless it holds content of its own", () => {
    const sheetWith = (extra: Record<string, unknown>): Sheet => ({
      id: "s",
      cards: [
        { id: "old", label: " 介歩 ", tab: "moves", lines: [{ id: "a", moveRef: "m1", text: "x" }, { id: "b", moveRef: "m2", text: "y" }], ...extra },
        { id: "new", label: "仆歩", tab: "moves", lines: [{ id: "c", moveRef: "m1", text: "x", order: 0 }] },
      ],
    });
    freshStore();
    S.writeJson(K.sheets, [sheetWith({})]);
    RP.migrateCardLabels();
    const cards = listSheets()[0].cards!;
    expect(cards.map((c) => c.id)).toEqual(["new"]);
    expect(cards[0].lines!.map((l) => [l.id, l.cardId, l.order])).toEqual([["c", undefined, 0], ["b", "new", 1]]);
    expect(S.readTombstones(K.cardsDeleted).map((t) => t.id)).toEqual(["old"]);

    freshStore();
    S.writeJson(K.sheets, [sheetWith({ summary: "自分のまとめ" })]);
    RP.migrateCardLabels();
    expect(listSheets()[0].cards!.map((c) => c.label)).toEqual(["仆歩", "仆歩"]);
    expect(S.readTombstones(K.cardsDeleted)).toEqual([]);
  });

  it("turns numbered watch cards into one label on the plan tab", () => {
    freshStore();
    S.writeJson(K.sheets, [{ id: "s", cards: [{ id: "a", label: "Move to watch 3" }, { id: "b", label: "気になる技2", tab: "moves" }, { id: "c", label: "other" }] }]);
    RP.migrateCardLabels();
    expect(listSheets()[0].cards!.map((c) => [c.label, c.tab])).toEqual([["気になる技", "plan"], ["気になる技", "moves"], ["other", undefined]]);
  });

  it("counts every record remap touched and re-keys adopted matchup notes", () => {
    freshStore();
    S.writeJson(K.practice, [{ id: "p", charId: "a", yourCharId: "a" }, { id: "q", charId: "z" }]);
    S.writeJson(K.recentMatches, [{ id: "r", oppCharId: "a" }]);
    S.writeJson(K.adoptedMatchupNotes, { a: [{ id: "1" }, { id: "2" }], b: [{ id: "2" }] });
    expect(RP.remapCharacterIds({ a: "b" })).toBe(4);
    expect(S.readList(K.practice)).toEqual([{ id: "p", charId: "b", yourCharId: "b", updatedAt: stamp(T0) }, { id: "q", charId: "z" }]);
    expect(S.readList(K.recentMatches)).toEqual([{ id: "r", oppCharId: "b" }]);
    expect(S.readObject(K.adoptedMatchupNotes)).toEqual({ b: [{ id: "2" }, { id: "1" }] });
    expect(RP.remapCharacterIds({})).toBe(0);
  });
});

describe("frame repairs", () => {
  const fd = (over: Partial<FrameDataServices> = {}): FrameDataServices => ({ ...frameDataStandin, ...over });

  it("removes an empty buff-plan card of a character without a buff plan, keeping one with a pinned line", () => {
    freshStore();
    S.writeJson(K.characters, [{ id: "k", gameId: "tekken8", nameEn: "Kazuya" }, { id: "b", gameId: "tekken8", nameEn: "Bryan" }]);
    S.writeJson(K.sheets, [
      { id: "s1", characterId: "k", cards: [{ id: "e", label: "強化状態プラン", lines: [{ id: "l", text: " " }] }, { id: "p", label: "強化状態プラン", lines: [{ id: "m", pinned: true }] }] },
      { id: "s2", characterId: "b", cards: [{ id: "e2", label: "強化状態プラン", lines: [] }] },
    ]);
    RP.removeEmptyBuffPlanCards(fd());
    expect(listSheets().map((s) => s.cards!.map((c) => c.id))).toEqual([["p"], ["e2"]]);
  });

  it("adds the missing default cards once, in front, and sets its flag", async () => {
    freshStore();
    S.writeJson(K.characters, [{ id: "c", gameId: "tekken8", nameEn: "Law" }]);
    S.writeJson(K.sheets, [{ id: "s", characterId: "c", cards: [{ id: "x", label: "ガードで有利", order: 0 }] }]);
    const loadMoves = vi.fn(async () => [{ id: "Law-1" }]);
    await RP.backfillDefaultCards(fd({ rosterIdForName: async () => "law", loadMoves }));
    expect(listSheets()[0].cards!.map((c) => [c.label, c.order])).toEqual([["下段", 0], ["ガードで有利", 1]]);
    expect(loadMoves).toHaveBeenCalledWith("law");
    expect(S.readSettings().autoCardBackfillV1).toBe(true);
    RP.resetRepairRunForTests();
    S.writeJson(K.sheets, [{ id: "s", characterId: "c", cards: [] }]);
    await RP.backfillDefaultCards(fd());
    expect(listSheets()[0].cards).toEqual([]);
  });

  it("merges two sheets of one character into the touched one without losing summaries or line texts", async () => {
    freshStore();
    S.writeJson(K.characters, [{ id: "c", gameId: "tekken8", nameEn: "Law" }]);
    S.writeJson(K.sheets, [
      { id: "plain", gameId: "tekken8", characterId: "c", role: "opponent", cards: [{ id: "k2", tab: "moves", label: "下段", lines: [{ id: "l2", moveRef: "m1", text: "its text" }, { id: "l3", text: "free" }], summaryItems: [{ id: "sum-1", text: "sum" }] }] },
      { id: "touched", gameId: "tekken8", characterId: "c", touched: true, cards: [{ id: "k1", tab: "moves", label: "下段", lines: [{ id: "l1", moveRef: "m1", text: "" }] }] },
    ]);
    const log = vi.spyOn(console, "info").mockImplementation(() => {});
    await RP.repairDuplicates(fd());
    const sheets = listSheets();
    expect(sheets.map((s) => s.id)).toEqual(["touched"]);
    const card = sheets[0].cards![0];
    expect(card.lines!.map((l) => [l.id, l.text])).toEqual([["l1", "its text"], ["l3", "free"]]);
    expect(card.summaryItems).toEqual([{ id: "sum-1", text: "sum" }]);
    expect("role" in sheets[0]).toBe(false);
    expect(log.mock.calls[0][0]).toContain("(merged 1, dropped 0)");
    expect(S.readSettings()).toMatchObject({ dedupSheetsV1: true, dedupSheetsV2: true, mergeRolesV1: true });
    log.mockRestore();
  });

  it("re-homes an orphan sheet by the roster character most of its moves belong to", async () => {
    freshStore();
    S.writeJson(K.characters, []);
    S.writeJson(K.sheets, [
      { id: "orphan", gameId: "tekken8", characterId: "gone", cards: [{ id: "k", lines: [{ id: "a", moveRef: "Law-1" }, { id: "b", moveRef: "Law-2" }, { id: "c", moveRef: "Jin-1" }] }] },
      { id: "empty", gameId: "tekken8", characterId: "gone2", cards: [] },
    ]);
    const log = vi.spyOn(console, "info").mockImplementation(() => {});
    await RP.repairDuplicates(
      fd({
        // a roster from older frame data: entries with their names only
        loadRoster: async () => [{ id: "law", displayName: "Law" }, { id: "jin", displayName: "Jin" }] as RosterEntry[],
        rosterIdOfMove: (m) => (m.startsWith("Law") ? "law" : "jin"),
        japaneseNameOf: (n) => (n === "Law" ? "ロウ" : n),
      }),
    );
    log.mockRestore();
    const chars = listCharacters();
    expect(chars).toHaveLength(1);
    expect(chars[0]).toMatchObject({ gameId: "tekken8", name: "ロウ", nameEn: "Law" });
    expect(listSheets().map((s) => [s.id, s.characterId])).toEqual([["orphan", chars[0].id]]);
  });

  it("renames characters of older builds", async () => {
    freshStore();
    S.writeJson(K.characters, [{ id: "h", nameEn: "Heihachi", name: "平八" }, { id: "v", nameEn: "Victor", name: "ヴィクター" }]);
    await RP.renameCharacters();
    expect(listCharacters().map((c) => c.name)).toEqual(["ヘイハチ", "ヴィクター"]);
  });
});
