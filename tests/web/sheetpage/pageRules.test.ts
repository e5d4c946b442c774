import { beforeEach, describe, expect, it } from "vitest";
import { movesToWatchCard, placeMove } from "../../../lib/sheetpage/cardActions";
import { DEFAULT_SECTIONS, readSections, writeSections } from "../../../lib/sheetpage/pageState";
import { emptyHistory, record, takeStep, UNDO_DEPTH, type UndoLists, type UndoStep } from "../../../lib/sheetpage/undoHistory";
import { cardOps } from "../../../lib/sheetpage/grid/cardOps";
import { keyOfPress, moveSelection, pickBadges, type TargetBox } from "../../../lib/sheetpage/pickMode";
import * as Op from "../../../lib/sheets/operations";
import { storeWrite } from "../../../lib/store/localStore";
import { listSheets, saveSheetSync, type Sheet } from "../../../lib/store/sheets";
import { freshStore } from "../store/helpers";
import { card, line, move, smallSheet } from "../sheets/fixture";

beforeEach(() => {
  freshStore();
});

const ids = (s: Sheet | null, cardId: string) => Op.linesOf(s!.cards!.find((c) => c.id === cardId)!).map((l) => l.id);
const refs = (s: Sheet | null, cardId: string) => Op.linesOf(s!.cards!.find((c) => c.id === cardId)!).map((l) => l.moveRef ?? l.text);

describe("stored sections", () => {
  const cases: Array<[string, Record<string, string>, Partial<typeof DEFAULT_SECTIONS>]> = [
    ["nothing stored gives the defaults", {}, {}],
    ["the old quick-check key at 0 closes quick check and matchup notes", { "toravel.qcnotes.open.v1": "0" }, { qc: false, notes: false }],
    ["the old combo and clip keys at 1 open those sections", { "toravel.comboOpen.v1": "1", "toravel.clipOpen.v1": "1" }, { combo: true, clip: true }],
    ["the map wins over the old keys", { "toravel.sheetSections.v1": '{"qc":true,"cards":false}', "toravel.qcnotes.open.v1": "0" }, { cards: false }],
    ["a value that is not a boolean keeps the default", { "toravel.sheetSections.v1": '{"pnote":"no","combo":1}' }, {}],
    ["an unreadable map falls back to the old keys", { "toravel.sheetSections.v1": "{oops", "toravel.comboOpen.v1": "1" }, { combo: true }],
  ];
  it.each(cases)("%s", (_name, stored, change) => {
    for (const [k, v] of Object.entries(stored)) storeWrite(k, v);
    expect(readSections()).toEqual({ ...DEFAULT_SECTIONS, ...change });
  });

  it("writes the whole map and reads it back", () => {
    writeSections({ ...DEFAULT_SECTIONS, pnote: false, clip: true });
    expect(readSections()).toEqual({ ...DEFAULT_SECTIONS, pnote: false, clip: true });
  });
});

describe("Moves to Watch card", () => {
  it.each([
    [["気になる技2", "気になる技", "その他"], "気になる技"],
    [["気になる技 3", " 気になる技1 "], " 気になる技1 "],
    [["Move to watch 2", "気になる技5"], "Move to watch 2"],
    [["気になる技たち", "気になる"], null],
  ])("among %j it is %j", (labels, want) => {
    const cards = labels.map((l, i) => card(`c${i}`, i, [], { label: l }));
    expect(movesToWatchCard(cards)?.label ?? null).toBe(want);
  });
});

describe("placing a move", () => {
  const sheet = () => smallSheet();

  it("adds to the chosen card, and reports a duplicate without changing anything", () => {
    const added = placeMove(sheet(), "plan", move("Jin-2", "Jab2", "2"), { cardId: "B" });
    expect(added.result).toMatchObject({ kind: "added", cardId: "B" });
    expect(added.toast).toBe("sheet.toastAdded");
    expect(refs(added.sheet, "B")).toEqual(["Jin-1", "Jin-2"]);
    expect(added.step).toMatchObject({ kind: "add", cardId: "B", index: 1 });
    const dup = placeMove(sheet(), "plan", move("Jin-1"), { cardId: "B" });
    expect(dup).toMatchObject({ sheet: null, result: { kind: "dup", cardId: "B", lineId: "b1" }, toast: "sheet.dupInCard", step: null });
  });

  it("creates the Moves to Watch card of the tab when there is none, and uses it when there is", () => {
    const made = placeMove(sheet(), "moves", move("Jin-2"));
    expect(made.result.kind).toBe("created");
    const watch = made.sheet!.cards!.find((c) => c.id === made.createdCardId)!;
    expect(watch).toMatchObject({ label: "気になる技", tab: "moves" });
    const again = placeMove(made.sheet!, "moves", move("Jin-3"));
    expect(again.result).toMatchObject({ kind: "added", cardId: watch.id });
    expect(refs(again.sheet, watch.id)).toEqual(["Jin-2", "Jin-3"]);
  });

  it("with Shift pins a move already on a card instead of adding it", () => {
    const s = sheet();
    const out = placeMove(s, "plan", move("Jin-4"), { cardId: "B", pin: true });
    expect(out.result.kind).toBe("pinned");
    expect(out.toast).toBe("sheet.toastQcAdded");
    expect(out.sheet!.cards![0].lines!.find((l) => l.id === "a2")!.pinned).toBe(true);
    expect(refs(out.sheet, "B")).toEqual(["Jin-1"]);
  });

  it("with Shift adds a new move pinned to the chosen card, or makes a pinned Moves to Watch card", () => {
    const onCard = placeMove(sheet(), "plan", move("Jin-9"), { cardId: "B", pin: true });
    expect(onCard.toast).toBe("sheet.toastAddedAndQc");
    // undo could not delete a pinned line, so the pinned add is no undo step
    expect(onCard.step).toBeNull();
    const l = onCard.sheet!.cards![1].lines!.find((x) => x.moveRef === "Jin-9")!;
    expect(l.pinned).toBe(true);
    expect(onCard.sheet!.qcOrder).toContain(l.id);
    const made = placeMove(sheet(), "plan", move("Jin-9"), { pin: true });
    expect(made.toast).toBe("sheet.toastCreatedAndQc");
    expect(made.sheet!.cards!.at(-1)).toMatchObject({ label: "気になる技", tab: "plan" });
  });

  it("refuses a card that is not on the sheet", () => {
    expect(placeMove(sheet(), "plan", move("Jin-2"), { cardId: "nope" })).toMatchObject({ sheet: null, result: { kind: "refused" } });
  });
});

describe("undo and redo of card lines", () => {
  const step = (i: number): UndoStep => ({ kind: "add", cardId: "A", line: line(`l${i}`, "A", 0), index: 0 });

  it(`keeps at most ${UNDO_DEPTH} steps, dropping the oldest, and a new step clears the redo list`, () => {
    let h: UndoLists = emptyHistory();
    for (let i = 0; i < UNDO_DEPTH + 5; i++) h = record(h, step(i));
    expect(h.undo).toHaveLength(UNDO_DEPTH);
    expect((h.undo[0] as { line: { id: string } }).line.id).toBe("l5");
    h = { ...h, redo: [step(99)] };
    expect(record(h, step(100)).redo).toEqual([]);
  });

  it("on an empty list answers no step and keeps the sheet", () => {
    const out = takeStep(emptyHistory(), smallSheet(), true);
    expect(out.step).toBeNull();
    expect(out.outcome).toBeNull();
  });

  // Each case runs an operation through the page's ops, then undo and redo against the store.
  const cases: Array<{ name: string; act: (o: ReturnType<typeof cardOps>) => void; after: Record<string, string[]>; undone: Record<string, string[]> }> = [
    {
      name: "three moves added in one go come off in one step",
      act: (o) => o.addMoveLines("B", [move("Jin-2"), move("Jin-3"), move("Jin-5")]),
      after: { B: ["Jin-1", "Jin-2", "Jin-3", "Jin-5"] },
      undone: { B: ["Jin-1"] },
    },
    {
      name: "a deleted move line comes back at its index",
      act: (o) => o.deleteLine("A", "a2"),
      after: { A: ["Jin-1", "free text"] },
      undone: { A: ["Jin-1", "Jin-4", "free text"] },
    },
    {
      name: "a line moved to another card goes back to its card and index",
      act: (o) => o.moveLineToCard("A", "a2", "B"),
      after: { A: ["Jin-1", "free text"], B: ["Jin-1", "Jin-4"] },
      undone: { A: ["Jin-1", "Jin-4", "free text"], B: ["Jin-1"] },
    },
    {
      name: "a single move added before a line is removed again",
      act: (o) => o.addMoveLine("A", move("Jin-7"), "a1"),
      after: { A: ["Jin-7", "Jin-1", "Jin-4", "free text"] },
      undone: { A: ["Jin-1", "Jin-4", "free text"] },
    },
  ];
  it.each(cases)("$name", ({ act, after, undone }) => {
    saveSheetSync(smallSheet());
    const history = { current: emptyHistory() };
    const o = cardOps("sheet-1", history);
    act(o);
    const now = () => listSheets()[0];
    for (const [c, want] of Object.entries(after)) expect(refs(now(), c)).toEqual(want);
    expect(history.current.undo).toHaveLength(1);
    const undo = takeStep(history.current, now(), true);
    saveSheetSync(undo.outcome!.sheet!);
    for (const [c, want] of Object.entries(undone)) expect(refs(now(), c)).toEqual(want);
    const redo = takeStep(undo.lists, now(), false);
    expect(redo.lists.undo).toHaveLength(1);
    saveSheetSync(redo.outcome!.sheet!);
    for (const [c, want] of Object.entries(after)) expect(refs(now(), c)).toEqual(want);
  });

  it("does not record deleting an empty text line", () => {
    saveSheetSync(smallSheet({ cards: [card("A", 0, [line("e", "A", 0)])] }));
    const history = { current: emptyHistory() };
    cardOps("sheet-1", history).deleteLine("A", "e");
    expect(ids(listSheets()[0], "A")).toEqual([]);
    expect(history.current.undo).toEqual([]);
  });
});

describe("pick mode targets", () => {
  it("numbers only the first 35 cards in reading order, 1-9 then the letter rows", () => {
    const order = Array.from({ length: 40 }, (_, i) => `c${i}`);
    const badges = pickBadges(order);
    expect(badges.size).toBe(35);
    expect([badges.get("c0"), badges.get("c8"), badges.get("c9"), badges.get("c34"), badges.get("c35")]).toEqual(["1", "9", "Q", "L", undefined]);
  });

  it.each([
    ["3", "Digit3", "3"],
    ["q", "KeyQ", "Q"],
    // a Japanese input method or another layout: the physical key decides
    ["ｑ", "KeyQ", "Q"],
    ["Process", "Digit0", "0"],
    ["!", "Digit1", "1"],
    ["Enter", "Enter", null],
    ["-", "Minus", null],
  ])("key %j with code %s means %j", (key, code, want) => {
    expect(keyOfPress(key, code)).toBe(want);
  });

  const boxes: TargetBox[] = [
    { id: "a", left: 0, top: 0, width: 100, height: 80 },
    { id: "b", left: 110, top: 10, width: 100, height: 80 },
    { id: "c", left: 220, top: 0, width: 210, height: 80 },
    { id: "d", left: 0, top: 100, width: 100, height: 80 },
    { id: "e", left: 330, top: 118, width: 100, height: 80 },
  ];
  it.each([
    ["a", "right", "b"],
    ["c", "right", "c"],
    ["a", "left", "a"],
    ["c", "down", "e"],
    ["b", "down", "d"],
    ["e", "up", "c"],
    ["a", "up", "a"],
    [null, "down", "a"],
  ] as const)("from %s the %s arrow selects %s", (from, dir, want) => {
    expect(moveSelection(boxes, from, dir)).toBe(want);
  });
});
