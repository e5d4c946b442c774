// The sheet list the pages read: after a write, what the write left alone is the object of the
// read before (memoized views skip it), what it changed is new.
import { describe, expect, it } from "vitest";
import { storedSheets } from "../../../lib/store/hooks";
import * as SH from "../../../lib/store/sheets";
import { freshStore } from "./helpers";

const line = (cardId: string, n: number): SH.CardLine => ({ id: `${cardId}-l${n}`, cardId, order: n, text: `move ${n}`, pinned: false });
const card = (sheetId: string, n: number): SH.Card => ({
  id: `${sheetId}-c${n}`,
  sheetId,
  label: `card ${n}`,
  order: n,
  lines: [0, 1, 2].map((k) => line(`${sheetId}-c${n}`, k)),
  summaryItems: [{ id: `${sheetId}-c${n}-s0`, text: "summary", order: 0 }],
});
const sheet = (id: string): SH.Sheet => ({ id, gameId: "g", characterId: id, cards: [0, 1, 2].map((n) => card(id, n)), notes: [{ id: `${id}-n0`, text: "note", order: 0 }] });

/** Two sheets stored and read once; answers that first read. */
function seeded(): SH.Sheet[] {
  freshStore();
  SH.writeSheets([sheet("a"), sheet("b")]);
  return storedSheets();
}

/** Rewrites sheet `a` of the stored list through `edit` (the way the page's saves do: the whole list written again). */
function writeA(edit: (a: SH.Sheet) => SH.Sheet): SH.Sheet[] {
  SH.writeSheets(SH.listSheets().map((s) => (s.id === "a" ? edit(s) : s)));
  return storedSheets();
}

const mapCard = (s: SH.Sheet, id: string, f: (c: SH.Card) => SH.Card): SH.Sheet => ({ ...s, cards: s.cards!.map((c) => (c.id === id ? f(c) : c)) });
const mapLine = (c: SH.Card, id: string, f: (l: SH.CardLine) => SH.CardLine): SH.Card => ({ ...c, lines: c.lines!.map((l) => (l.id === id ? f(l) : l)) });
const cardOf = (list: SH.Sheet[], sheetId: string, cardId: string) => list.find((s) => s.id === sheetId)!.cards!.find((c) => c.id === cardId)!;

describe("the stored sheets after a write", () => {
  it("keep the untouched sheet, cards, lines and notes and renew only the path to the edited line", () => {
    const before = seeded();
    const after = writeA((a) => ({ ...mapCard(a, "a-c1", (c) => mapLine(c, "a-c1-l2", (l) => ({ ...l, pinned: true }))), updatedAt: "later" }));

    expect(after).not.toBe(before);
    expect(after[1]).toBe(before[1]);
    expect(after[0]).not.toBe(before[0]);
    expect(after[0].notes).toBe(before[0].notes);
    const [c0, c1, c2] = before[0].cards!;
    expect(cardOf(after, "a", "a-c0")).toBe(c0);
    expect(cardOf(after, "a", "a-c2")).toBe(c2);
    const edited = cardOf(after, "a", "a-c1");
    expect(edited).not.toBe(c1);
    expect(edited.lines![0]).toBe(c1.lines![0]);
    expect(edited.lines![1]).toBe(c1.lines![1]);
    expect(edited.lines![2]).not.toBe(c1.lines![2]);
    expect(edited.lines![2].pinned).toBe(true);
    expect(edited.summaryItems).toBe(c1.summaryItems);
    // What the readers get is what is stored, shared or not.
    expect(after).toEqual(SH.listSheets());
  });

  it("keep the whole list when a write changed nothing", () => {
    const before = seeded();
    expect(writeA((a) => ({ ...a }))).toBe(before);
  });

  it.each<[string, (a: SH.Sheet) => SH.Sheet, (before: SH.Card, after: SH.Card) => void]>([
    [
      "a field of the card itself",
      (a) => mapCard(a, "a-c1", (c) => ({ ...c, size: "large" })),
      (b, a) => {
        expect(a).not.toBe(b);
        expect(a.size).toBe("large");
        expect(a.lines).toBe(b.lines);
      },
    ],
    [
      "its lines in another order",
      (a) => mapCard(a, "a-c1", (c) => ({ ...c, lines: [...c.lines!].reverse() })),
      (b, a) => {
        expect(a.lines).not.toBe(b.lines);
        expect(a.lines!.map((l) => l.id)).toEqual(["a-c1-l2", "a-c1-l1", "a-c1-l0"]);
        expect(a.lines![0]).toBe(b.lines![2]);
      },
    ],
    [
      "a line removed",
      (a) => mapCard(a, "a-c1", (c) => ({ ...c, lines: c.lines!.slice(1) })),
      (b, a) => {
        expect(a.lines).toEqual(b.lines!.slice(1));
        expect(a.lines![0]).toBe(b.lines![1]);
      },
    ],
    [
      "a new line under an old line's id",
      (a) => mapCard(a, "a-c1", (c) => mapLine(c, "a-c1-l0", (l) => ({ id: l.id, cardId: l.cardId, order: 0, text: "other" }))),
      (b, a) => {
        expect(a.lines![0]).not.toBe(b.lines![0]);
        expect(a.lines![0]).toEqual({ id: "a-c1-l0", cardId: "a-c1", order: 0, text: "other" });
        expect(a.lines![1]).toBe(b.lines![1]);
      },
    ],
  ])("renew a card for %s and keep what it did not change", (_what, edit, check) => {
    const before = seeded();
    const after = writeA(edit);
    check(cardOf(before, "a", "a-c1"), cardOf(after, "a", "a-c1"));
    expect(cardOf(after, "a", "a-c0")).toBe(cardOf(before, "a", "a-c0"));
    expect(after).toEqual(SH.listSheets());
  });

  it("keep cards by id when the cards are reordered, a card is removed or one is added", () => {
    const before = seeded();
    const [c0, c1, c2] = before[0].cards!;
    const after = writeA((a) => ({ ...a, cards: [a.cards![2], a.cards![0], card("a", 9)] }));
    const cards = after[0].cards!;
    expect(cards[0]).toBe(c2);
    expect(cards[1]).toBe(c0);
    expect(cards[2].id).toBe("a-c9");
    expect(cards).not.toContain(c1);
    expect(after).toEqual(SH.listSheets());
  });

  it("follow a change that comes back to an earlier content", () => {
    const before = seeded();
    const pinned = writeA((a) => mapCard(a, "a-c1", (c) => mapLine(c, "a-c1-l0", (l) => ({ ...l, pinned: true }))));
    const unpinned = writeA((a) => mapCard(a, "a-c1", (c) => mapLine(c, "a-c1-l0", (l) => ({ ...l, pinned: false }))));
    expect(cardOf(pinned, "a", "a-c1").lines![0].pinned).toBe(true);
    expect(cardOf(unpinned, "a", "a-c1").lines![0].pinned).toBe(false);
    expect(unpinned).toEqual(before);
  });
});

describe("the stamped save's shared list", () => {
  const deeplyFrozen = (v: unknown): boolean =>
    typeof v !== "object" || v === null || (Object.isFrozen(v) && Object.values(v).every(deeplyFrozen));

  it("is what the stored text parses to, frozen, with the untouched cards kept and the caller's objects left as they were", () => {
    seeded();
    const before = SH.sharedSheetList().sheets;
    const a = before.find((s) => s.id === "a")!;
    const edit = mapCard(a, "a-c1", (c) => mapLine(c, "a-c1-l2", (l) => ({ ...l, pinned: true })));
    const out = SH.saveSheetSync(edit);
    const after = SH.sharedSheetList().sheets;
    expect(after).toStrictEqual(SH.listSheets());
    expect(deeplyFrozen(after)).toBe(true);
    expect(after.find((s) => s.id === "b")).toBe(before.find((s) => s.id === "b"));
    expect(cardOf([...after], "a", "a-c0")).toBe(cardOf([...before], "a", "a-c0"));
    expect(cardOf([...after], "a", "a-c1").lines![2].pinned).toBe(true);
    expect(Object.isFrozen(edit) || Object.isFrozen(edit.cards) || Object.isFrozen(out)).toBe(false);
    // a second read of the same text is the same list
    expect(SH.sharedSheetList().sheets).toBe(after);
  });

  it.each<[string, Record<string, unknown>]>([
    ["an undefined field", { note: undefined }],
    ["a number JSON has no form for", { weight: Number.NaN, far: Infinity }],
    ["a date", { when: new Date(Date.UTC(2026, 0, 2)) }],
    ["an undefined entry in a list", { qcOrder: ["x", undefined] }],
  ])("with %s is still what the stored text parses to", (_what, extra) => {
    seeded();
    const a = SH.sharedSheetList().sheets.find((s) => s.id === "a")!;
    SH.saveSheetSync({ ...a, ...extra } as SH.Sheet);
    expect(SH.sharedSheetList().sheets).toStrictEqual(SH.listSheets());
    expect(storedSheets()).toStrictEqual(SH.listSheets());
  });

  it("follows a write of the list that did not go through it", () => {
    seeded();
    const a = SH.sharedSheetList().sheets.find((s) => s.id === "a")!;
    SH.saveSheetSync({ ...a, noteOpen: true });
    SH.writeSheets(SH.listSheets().filter((s) => s.id !== "b"));
    expect(SH.sharedSheetList().sheets.map((s) => s.id)).toEqual(["a"]);
    expect(SH.sharedSheetList().sheets[0].noteOpen).toBe(true);
  });
});
