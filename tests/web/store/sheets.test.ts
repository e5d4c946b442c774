import { describe, expect, it } from "vitest";
import * as S from "../../../lib/store/localStore";
import { K } from "../../../lib/store/keys";
import * as SH from "../../../lib/store/sheets";
import { freshStore, stamp, T0 } from "./helpers";

const sheet = (): SH.Sheet => ({
  id: "sheet-1",
  gameId: "g",
  characterId: "c",
  cards: [
    {
      id: "card-1",
      sheetId: "sheet-1",
      label: "下段",
      order: 0,
      u: stamp(T0 - 5000),
      lines: [
        { id: "l1", cardId: "card-1", order: 0, text: "one", u: stamp(T0 - 5000) },
        { id: "l2", cardId: "card-1", order: 1, text: "two", u: stamp(T0 - 5000) },
      ],
    },
  ],
  notes: [{ id: "n1", text: "note", order: 0, u: stamp(T0 - 5000) }],
});

describe("stamped sheet save", () => {
  it("keeps every stamp on an unchanged save and stamps only the edited line", async () => {
    const t = freshStore();
    await SH.sheetStore.saveSheet(sheet());
    t.advance(1000);
    const same = await SH.sheetStore.saveSheet(sheet());
    expect(same.cards![0].lines!.map((l) => l.u)).toEqual([stamp(T0 - 5000), stamp(T0 - 5000)]);
    expect(same.updatedAt).toBe(stamp(T0 + 1000));
    const edited = sheet();
    edited.cards![0].lines![1].text = "TWO";
    const out = await SH.sheetStore.saveSheet(edited);
    expect(out.cards![0].lines!.map((l) => l.u)).toEqual([stamp(T0 - 5000), stamp(T0 + 1000)]);
    expect(out.cards![0].u).toBe(stamp(T0 - 5000));
    expect(out.notes![0].u).toBe(stamp(T0 - 5000));
  });

  it("does not let an editor holding an older copy overwrite a newer line, while its other changes land", async () => {
    const t = freshStore();
    const fresh = sheet();
    fresh.cards![0].lines![0] = { ...fresh.cards![0].lines![0], text: "newer", u: stamp(T0 + 9000) };
    await SH.sheetStore.saveSheet(fresh);
    t.advance(1000);
    const stale = sheet();
    stale.cards![0].lines![0].text = "stale";
    stale.notes![0].text = "edited note";
    const out = await SH.sheetStore.saveSheet(stale);
    expect(out.cards![0].lines![0].text).toBe("newer");
    expect(out.notes![0]).toMatchObject({ text: "edited note", u: stamp(T0 + 1000) });
  });

  it("brings a deleted card back stamped after its tombstone, even one dated in the future", async () => {
    freshStore();
    await SH.sheetStore.saveSheet(sheet());
    S.writeJson(K.cardsDeleted, [{ id: "card-2", at: stamp(T0 + 60_000) }, { id: "card-3", at: stamp(T0 - 60_000) }]);
    const s = sheet();
    s.cards!.push({ id: "card-2", sheetId: "sheet-1", label: "x", lines: [] }, { id: "card-3", sheetId: "sheet-1", label: "y", lines: [] });
    const out = await SH.sheetStore.saveSheet(s);
    expect(out.cards![1].u).toBe(stamp(T0 + 60_001));
    expect(out.cards![2].u).toBe(stamp(T0));
    expect(S.readTombstones(K.cardsDeleted)).toEqual([]);
  });

  it("keeps the larger seed versions and a touched flag from either side", async () => {
    freshStore();
    await SH.sheetStore.saveSheet({ ...sheet(), planSeeded: 3, touched: true });
    const out = await SH.sheetStore.saveSheet({ ...sheet(), planSeeded: 1, movesSeeded: 0 });
    expect(out.planSeeded).toBe(3);
    expect("movesSeeded" in out).toBe(false);
    expect(out.touched).toBe(true);
  });
});

describe("sheet store", () => {
  it("ignores a card whose sheet does not exist and moves the sheet's updatedAt on card edits", async () => {
    const t = freshStore();
    await SH.sheetStore.saveSheet(sheet());
    const before = S.readList(K.sheets);
    await SH.sheetStore.saveCard({ id: "card-x", sheetId: "nope", lines: [] });
    expect(S.readList(K.sheets)).toEqual(before);
    t.advance(5);
    await SH.sheetStore.saveLine({ id: "l3", cardId: "card-1", text: "three" });
    const s = (await SH.sheetStore.getSheet("sheet-1"))!;
    expect(s.cards![0].lines!.map((l) => l.id)).toEqual(["l1", "l2", "l3"]);
    expect(s.updatedAt).toBe(stamp(T0 + 5));
    await SH.sheetStore.deleteLine("l1");
    await SH.sheetStore.deleteCard("card-1");
    expect((await SH.sheetStore.getSheet("sheet-1"))!.cards).toEqual([]);
    expect(S.readTombstones(K.linesDeleted)).toEqual([]); // callers add tombstones themselves
  });

  it("marks the open sheet touched once per document lifetime", async () => {
    const t = freshStore();
    await SH.sheetStore.saveSheet(sheet());
    SH.setCurrentSheet("sheet-1");
    t.advance(10);
    SH.markCurrentSheetTouched();
    expect(SH.listSheets()[0]).toMatchObject({ touched: true, updatedAt: stamp(T0 + 10) });
    S.writeJson(K.sheets, [{ ...SH.listSheets()[0], touched: false }]);
    SH.markCurrentSheetTouched();
    expect(SH.listSheets()[0].touched).toBe(false);
  });

  it("removes withdrawn adopted summaries and drops the empty field", async () => {
    freshStore();
    const s = sheet();
    s.cards![0].adoptedSummaries = [{ id: "a" }, { id: "b" }];
    s.cards!.push({ id: "card-2", sheetId: "sheet-1", adoptedSummaries: [{ id: "a" }], lines: [] });
    await SH.sheetStore.saveSheet(s);
    expect(SH.removeAdoptedSummaries(["a"])).toBe(2);
    const cards = SH.listSheets()[0].cards!;
    expect(cards[0].adoptedSummaries).toEqual([{ id: "b" }]);
    expect("adoptedSummaries" in cards[1]).toBe(false);
  });

  it("keeps card-summary tombstones under the canonical id of sheet and trimmed label", () => {
    freshStore();
    SH.addCardSummaryTombstone("sheet-1", "  下段 ");
    SH.addCardSummaryTombstone("", "x");
    SH.addCardSummaryTombstone("sheet-1", "   ");
    const list = SH.cardSummaryTombstones();
    expect(list.map((x) => x.id)).toEqual(['["sheet-1","下段"]']);
    expect(SH.parseCardSummaryTombstoneId(list[0].id)).toEqual({ sheetId: "sheet-1", label: "下段" });
    expect(SH.parseCardSummaryTombstoneId("nope")).toBeNull();
    SH.removeCardSummaryTombstone("sheet-1", "下段");
    expect(SH.cardSummaryTombstones()).toEqual([]);
  });

  it("validates the top caches and the last card tab", () => {
    const { storage } = freshStore();
    SH.writeQcTopCache("k", [1, 2, 3, 4, 5].map((i) => ({ cardLabel: "c" + i, wavuId: "w" + i, extra: 1 }) as SH.QcTopEntry));
    expect(SH.readQcTopCache("k")).toHaveLength(4);
    storage.setItem(K.qcTopCache, JSON.stringify({ k: [{ cardLabel: "c" }] }));
    expect(SH.readQcTopCache("k")).toBeNull();
    SH.writeMatchupTopCache("m", [1, 2, 3]);
    expect(SH.readMatchupTopCache("m")).toEqual([1, 2]);
    storage.setItem(K.cardTabLast, "other");
    expect(SH.lastCardTab()).toBeNull();
    SH.setLastCardTab("moves");
    expect(SH.lastCardTab()).toBe("moves");
  });
});
