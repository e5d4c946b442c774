import { beforeEach, describe, expect, it } from "vitest";
import * as Op from "../../../lib/sheets/operations";
import { commit } from "../../../lib/sheets/sheetStore";
import { K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import { listSheets, saveSheetSync, type Sheet } from "../../../lib/store/sheets";
import { freshStore, stamp, T0 } from "../store/helpers";
import { card, line, move, smallSheet } from "./fixture";

const cardOf = (s: Sheet | null, id: string) => s!.cards!.find((c) => c.id === id)!;
const lineIds = (s: Sheet | null, id: string) => Op.linesOf(cardOf(s, id)).map((l) => l.id);
const orders = (s: Sheet | null, id: string) => cardOf(s, id).lines!.map((l) => l.order);

beforeEach(() => {
  freshStore();
});

interface Case {
  name: string;
  run: (s: Sheet) => Op.Outcome<unknown>;
  result?: unknown;
  unchanged?: boolean;
  check?: (after: Sheet, out: Op.Outcome<unknown>) => void;
}

const cases: Case[] = [
  {
    name: "addLine puts an empty unpinned line after the given one and renumbers",
    run: (s) => Op.addLine(s, "A", "a1"),
    check: (after, out) => {
      expect(lineIds(after, "A")).toEqual(["a1", out.result, "a2", "a3"]);
      expect(orders(after, "A")).toEqual([0, 1, 2, 3]);
      expect(Op.linesOf(cardOf(after, "A"))[1]).toMatchObject({ text: "", pinned: false, cardId: "A" });
    },
  },
  {
    name: "addMoveLine of a move already on the card answers dup and changes nothing",
    run: (s) => Op.addMoveLine(s, "A", move("Jin-4", "Kick", "4")),
    result: "dup",
    unchanged: true,
  },
  {
    name: "addMoveLine of a move on another card is allowed, before the given line",
    run: (s) => Op.addMoveLine(s, "B", move("Jin-4", "Kick", "4"), "b1"),
    check: (after, out) => {
      const id = (out.result as { lineId: string }).lineId;
      expect(lineIds(after, "B")).toEqual([id, "b1"]);
      expect(Op.linesOf(cardOf(after, "B"))[0]).toMatchObject({ moveRef: "Jin-4", cmd: "4", text: "Kick", order: 0 });
    },
  },
  {
    name: "addMoveLines skips moves on the card and repeats within the list",
    run: (s) => Op.addMoveLines(s, "A", [move("Jin-1"), move("Jin-2"), move("Jin-2"), move("Jin-3")]),
    check: (after, out) => {
      expect((out.result as { moveRef: string }[]).map((l) => l.moveRef)).toEqual(["Jin-2", "Jin-3"]);
      expect(orders(after, "A")).toEqual([0, 1, 2, 3, 4]);
    },
  },
  {
    name: "addPinnedMoveLine appends a pinned line at the end of the quick-check order",
    run: (s) => Op.addPinnedMoveLine(s, "B", move("Jin-2")),
    check: (after, out) => {
      const id = (out.result as { lineId: string }).lineId;
      expect(Op.linesOf(cardOf(after, "B"))[1]).toMatchObject({ id, pinned: true });
      expect(after.qcOrder).toEqual(["a1", id]);
    },
  },
  {
    name: "pinMoveExclusive on a move on two cards, pinned on the second, keeps that one and changes nothing",
    run: (s) => Op.pinMoveExclusive({ ...s, cards: s.cards!.map((c) => ({ ...c, lines: c.lines!.map((l) => ({ ...l, pinned: l.id === "b1" })) })) }, "Jin-1"),
    result: "ok",
    unchanged: true,
  },
  {
    name: "pinMoveExclusive with the move pinned on both cards unpins the later one",
    run: (s) => Op.pinMoveExclusive({ ...s, cards: s.cards!.map((c) => ({ ...c, lines: c.lines!.map((l) => ({ ...l, pinned: l.moveRef === "Jin-1" })) })) }, "Jin-1"),
    result: "ok",
    check: (after) => {
      expect(cardOf(after, "A").lines!.find((l) => l.id === "a1")!.pinned).toBe(true);
      expect(cardOf(after, "B").lines![0].pinned).toBe(false);
      expect(after.qcOrder).toEqual(["a1"]);
    },
  },
  {
    name: "pinMoveExclusive pins the first line of an unpinned move and adds it to the quick check",
    run: (s) => Op.pinMoveExclusive(s, "Jin-4"),
    result: "ok",
    check: (after) => {
      expect(cardOf(after, "A").lines!.find((l) => l.id === "a2")!.pinned).toBe(true);
      expect(after.qcOrder).toEqual(["a1", "a2"]);
    },
  },
  { name: "pinMoveExclusive of a move on no line answers none", run: (s) => Op.pinMoveExclusive(s, "Jin-9"), result: "none", unchanged: true },
  {
    name: "setLineMove replaces text, move and command of a line",
    run: (s) => Op.setLineMove(s, "A", "a3", move("Jin-2", "Elbow", "2")),
    result: "ok",
    check: (after) => expect(cardOf(after, "A").lines![2]).toMatchObject({ text: "Elbow", moveRef: "Jin-2", cmd: "2" }),
  },
  { name: "setLineMove to a move another line of the card has answers dup", run: (s) => Op.setLineMove(s, "A", "a3", move("Jin-1")), result: "dup", unchanged: true },
  {
    name: "togglePin on a line turns it on and rewrites the quick-check order with it last",
    run: (s) => Op.togglePin({ ...s, qcOrder: ["gone", "a1"] }, "A", "a2"),
    check: (after) => expect(after.qcOrder).toEqual(["a1", "a2"]),
  },
  {
    name: "toggleFocus removes the focused key when cleared and saves nothing when already in that state",
    run: (s) => {
      const on = Op.toggleFocus(s, "A", "a2", true).sheet!;
      expect(on.focusOrder).toEqual(["a2"]);
      expect(Op.toggleFocus(on, "A", "a2", true).sheet).toBeNull();
      return Op.toggleFocus(on, "A", "a2");
    },
    check: (after) => expect("focused" in cardOf(after, "A").lines![1]).toBe(false),
  },
  {
    name: "deleteLine records a mark for the line and removes it",
    run: (s) => Op.deleteLine(s, "A", "a2"),
    check: (after, out) => {
      expect(lineIds(after, "A")).toEqual(["a1", "a3"]);
      expect(orders(after, "A")).toEqual([0, 1]);
      expect(out.marks).toEqual({ lines: ["a2"] });
    },
  },
  { name: "deleteLine refuses a pinned line", run: (s) => Op.deleteLine(s, "A", "a1"), unchanged: true },
  { name: "deleteLines of lines that do not exist changes nothing", run: (s) => Op.deleteLines(s, "A", ["zz"]), unchanged: true },
  {
    name: "restoreLine re-inserts at a clamped index",
    run: (s) => Op.restoreLine(s, "B", line("r1", "X", 9, { text: "back" }), 99),
    result: "ok",
    check: (after) => {
      expect(lineIds(after, "B")).toEqual(["b1", "r1"]);
      expect(cardOf(after, "B").lines![1]).toMatchObject({ cardId: "B", order: 1 });
    },
  },
  { name: "restoreLine of a move the card holds is skipped", run: (s) => Op.restoreLine(s, "B", line("r1", "B", 0, { moveRef: "Jin-1" }), 0), result: "skip", unchanged: true },
  { name: "restoreLine onto a missing card is skipped", run: (s) => Op.restoreLine(s, "Z", line("r1", "Z", 0), 0), result: "skip", unchanged: true },
  {
    name: "restoreLines appends only the lines whose id and move are absent",
    run: (s) => Op.restoreLines(s, "B", [line("b1", "B", 0), line("r2", "B", 0, { moveRef: "Jin-1" }), line("r3", "B", 0, { text: "x" })]),
    result: "ok",
    check: (after) => expect(lineIds(after, "B")).toEqual(["b1", "r3"]),
  },
  { name: "restoreLines with nothing to add is skipped", run: (s) => Op.restoreLines(s, "B", [line("b1", "B", 0)]), result: "skip", unchanged: true },
  {
    name: "moveLine moves a line before the target, or to the end",
    run: (s) => Op.moveLineWithin(Op.moveLineWithin(s, "A", "a3", "a1").sheet!, "A", "a1"),
    check: (after) => expect(lineIds(after, "A")).toEqual(["a3", "a2", "a1"]),
  },
  {
    name: "moveLineToCard keeps the line's id and flags and renumbers both cards",
    run: (s) => Op.moveLineToCard(s, "A", "a3", "B", "b1"),
    result: "ok",
    check: (after) => {
      expect(lineIds(after, "A")).toEqual(["a1", "a2"]);
      expect(lineIds(after, "B")).toEqual(["a3", "b1"]);
      expect(cardOf(after, "B").lines!.find((l) => l.id === "a3")).toMatchObject({ cardId: "B", order: 0, text: "free text" });
    },
  },
  { name: "moveLineToCard of a move the target holds answers dup", run: (s) => Op.moveLineToCard(s, "A", "a1", "B"), result: "dup", unchanged: true },
  { name: "moveLineToCard within one card does nothing", run: (s) => Op.moveLineToCard(s, "A", "a1", "A"), result: undefined, unchanged: true },
  {
    name: "relocateLine moves to a clamped index and answers skip for every failure",
    run: (s) => {
      expect(Op.relocateLine(s, "A", "a1", "B", 0).result).toBe("skip");
      expect(Op.relocateLine(s, "A", "zz", "B", 0).result).toBe("skip");
      return Op.relocateLine(s, "A", "a2", "B", -5);
    },
    result: "ok",
    check: (after) => expect(lineIds(after, "B")).toEqual(["a2", "b1"]),
  },
  {
    name: "updateCardLabel gives a card without a tab the given tab and keeps an existing one",
    run: (s) => {
      const noTab = { ...s, cards: [{ ...s.cards![0], tab: undefined }, s.cards![1]] };
      const a = Op.updateCardLabel(noTab, "A", "壁際", "moves").sheet!;
      expect(cardOf(a, "A")).toMatchObject({ label: "壁際", tab: "moves" });
      return Op.updateCardLabel(a, "B", "x", "moves");
    },
    check: (after) => expect(cardOf(after, "B")).toMatchObject({ label: "x", tab: "plan" }),
  },
  {
    name: "addSummaryItem inserts after the given item and renumbers; a legacy summary becomes the first item",
    run: (s) => {
      const legacy = { ...s, cards: [{ ...s.cards![0], summary: "old" }, s.cards![1]] };
      return Op.addSummaryItem(legacy, "A", "sum-legacy-A", { text: "new", refs: [] });
    },
    check: (after, out) => {
      const items = cardOf(after, "A").summaryItems!;
      expect(items.map((i) => [i.id, i.order, i.text])).toEqual([["sum-legacy-A", 0, "old"], [out.result, 1, "new"]]);
      expect("refs" in items[1]).toBe(false);
    },
  },
  {
    name: "updateSummaryItem leaves a read-only community copy alone",
    run: (s) => Op.updateSummaryItem({ ...s, cards: [{ ...s.cards![0], summaryItems: [{ id: "sum-1", text: "t", order: 0, srcId: "c1" }] }] }, "A", "sum-1", "edited"),
    unchanged: true,
  },
  {
    name: "deleteSummaryItem refuses a pinned item and marks a deleted one",
    run: (s) => {
      const items = [{ id: "sum-1", text: "a", order: 0, pinned: true }, { id: "sum-2", text: "b", order: 1 }];
      const withItems = { ...s, cards: [{ ...s.cards![0], summaryItems: items }] };
      expect(Op.deleteSummaryItem(withItems, "A", "sum-1")).toMatchObject({ sheet: null, result: "refused" });
      return Op.deleteSummaryItem(withItems, "A", "sum-2");
    },
    result: "ok",
    check: (after, out) => {
      expect(cardOf(after, "A").summaryItems!.map((i) => i.id)).toEqual(["sum-1"]);
      expect(out.marks).toEqual({ summaryItems: ["sum-2"] });
    },
  },
  {
    name: "moveSummaryItem goes after the target when asked and to the end for an unknown target",
    run: (s) => {
      const items = ["x", "y", "z"].map((id, i) => ({ id, text: id, order: i }));
      const w = { ...s, cards: [{ ...s.cards![0], summaryItems: items }] };
      const a = Op.moveSummaryItem(w, "A", "x", "y", true).sheet!;
      expect(cardOf(a, "A").summaryItems!.map((i) => i.id)).toEqual(["y", "x", "z"]);
      return Op.moveSummaryItem(a, "A", "y", "nope", false);
    },
    check: (after) => expect(cardOf(after, "A").summaryItems!.map((i) => [i.id, i.order])).toEqual([["x", 0], ["z", 1], ["y", 2]]),
  },
  {
    name: "addCard takes the highest order plus one, small, not auxiliary, no lines",
    run: (s) => Op.addCard(s, "", "moves"),
    check: (after, out) => expect(cardOf(after, out.result as string)).toMatchObject({ label: "", order: 2, size: "small", isAux: false, lines: [], tab: "moves" }),
  },
  {
    name: "addCardWithPinnedMove makes a card with one pinned line in the quick check",
    run: (s) => Op.addCardWithPinnedMove(s, "確反", move("Jin-2"), "plan"),
    check: (after, out) => {
      const r = out.result as { cardId: string; lineId: string };
      expect(cardOf(after, r.cardId).lines).toEqual([expect.objectContaining({ id: r.lineId, pinned: true, order: 0, cardId: r.cardId })]);
      expect(after.qcOrder).toEqual(["a1", r.lineId]);
    },
  },
  {
    name: "addCardFromRow moves the line into a new card",
    run: (s) => Op.addCardFromRow(s, "new", "A", "a2", "plan"),
    check: (after, out) => {
      expect(lineIds(after, "A")).toEqual(["a1", "a3"]);
      expect(cardOf(after, out.result as string).lines).toEqual([expect.objectContaining({ id: "a2", order: 0, cardId: out.result })]);
    },
  },
  {
    name: "deleteCard marks only the card, and its older summary when non-blank",
    run: (s) => Op.deleteCard({ ...s, cards: [{ ...s.cards![0], summary: "s" }, s.cards![1]] }, "A"),
    check: (after, out) => {
      expect(after.cards!.map((c) => c.id)).toEqual(["B"]);
      expect(out.marks).toEqual({ cards: ["A"], cardSummariesAdd: ["A"] });
    },
  },
  {
    name: "applyLayout writes the column count's position, pos at 4 columns, and the reading order",
    run: (s) => Op.applyLayout(s, [{ id: "A", x: 1, y: 0 }, { id: "B", x: 0, y: 0 }], 4, true),
    check: (after) => {
      expect(cardOf(after, "A")).toMatchObject({ pos: { x: 1, y: 0 }, posByCols: { "4": { x: 1, y: 0 } }, order: 1 });
      expect(cardOf(after, "B").order).toBe(0);
    },
  },
  {
    name: "applyLayout at 3 columns leaves pos and order alone",
    run: (s) => Op.applyLayout(s, [{ id: "A", x: 2, y: 2 }], 3, false),
    check: (after) => {
      expect(cardOf(after, "A").posByCols).toEqual({ "3": { x: 2, y: 2 } });
      expect(cardOf(after, "A").pos).toBeUndefined();
      expect(cardOf(after, "A").order).toBe(0);
    },
  },
  { name: "operations on a missing card change nothing", run: (s) => Op.addLine(s, "Z"), result: null, unchanged: true },
];

describe("card and line operations", () => {
  for (const c of cases) {
    it(c.name, () => {
      const before = smallSheet();
      const frozen = JSON.stringify(before);
      const out = c.run(before);
      expect(JSON.stringify(before)).toBe(frozen);
      if ("result" in c) expect(out.result).toEqual(c.result);
      if (c.unchanged) expect(out.sheet).toBeNull();
      else expect(out.sheet).not.toBeNull();
      c.check?.(out.sheet!, out);
    });
  }

  it("collects the quick-check order card by card, lines before items, listed ids first", () => {
    const s = smallSheet({
      cards: [
        card("A", 0, [line("l1", "A", 0, { pinned: true }), line("l2", "A", 1, { pinned: true })], { summaryItems: [{ id: "s1", text: "x", order: 0, pinned: true }] }),
        card("B", 1, [line("l3", "B", 0, { pinned: true })]),
      ],
      qcOrder: ["l3", "gone", "s1"],
    });
    expect(Op.orderedIds(s, "qcOrder")).toEqual(["l3", "s1", "l1", "l2"]);
  });
});

describe("stamps and deletion marks of committed operations", () => {
  it("stamps only the edited line, and a restored line comes back one millisecond after its mark", () => {
    const t = freshStore();
    const stored = saveSheetSync(smallSheet());
    t.advance(1000);
    commit(Op.updateLineText(stored, "A", "a3", "edited"));
    const s1 = listSheets()[0];
    expect(cardOf(s1, "A").lines!.find((l) => l.id === "a3")!.u).toBe(stamp(T0 + 1000));
    expect(cardOf(s1, "A").lines!.find((l) => l.id === "a2")!.u).toBeUndefined();
    expect(s1.touched).toBe(true);

    const gone = cardOf(s1, "A").lines!.find((l) => l.id === "a2")!;
    commit(Op.deleteLine(s1, "A", "a2"));
    expect(S.readTombstones(K.linesDeleted)).toEqual([{ id: "a2", at: stamp(T0 + 1000) }]);
    // The same moment: the revived line must still sort after its mark.
    commit(Op.restoreLine(listSheets()[0], "A", gone, 1));
    const back = cardOf(listSheets()[0], "A").lines!.find((l) => l.id === "a2")!;
    expect(back.u).toBe(stamp(T0 + 1001));
    expect(S.readTombstones(K.linesDeleted)).toEqual([]);
  });

  it("keeps the newer stored copy when a window saves an older copy of the same line", () => {
    const t = freshStore();
    saveSheetSync(smallSheet());
    const stale = listSheets()[0];
    t.advance(1000);
    commit(Op.updateLineText(stale, "A", "a3", "from window one"));
    t.advance(1000);
    commit(Op.updateLineText(stale, "A", "a3", "x"), (s) => S && saveSheetSync({ ...s, cards: s.cards!.map((c) => ({ ...c, lines: c.lines!.map((l) => (l.id === "a3" ? { ...l, text: "older", u: stamp(T0 + 500) } : l)) })) }));
    expect(cardOf(listSheets()[0], "A").lines!.find((l) => l.id === "a3")!.text).toBe("from window one");
  });

  it("re-creates a line deleted in another window, stamped after the deletion mark", () => {
    const t = freshStore();
    saveSheetSync(smallSheet());
    const here = listSheets()[0];
    t.advance(1000);
    commit(Op.deleteLine(here, "A", "a2"));
    t.advance(1000);
    commit(Op.updateLineText(here, "A", "a3", "typed here"));
    const after = listSheets()[0];
    expect(lineIds(after, "A")).toEqual(["a1", "a2", "a3"]);
    expect(cardOf(after, "A").lines!.find((l) => l.id === "a2")!.u).toBe(stamp(T0 + 2000));
  });

  it("deleting a card marks only the card, not its lines", () => {
    freshStore();
    saveSheetSync(smallSheet());
    commit(Op.deleteCard(listSheets()[0], "A"));
    expect(S.readTombstones(K.cardsDeleted).map((t) => t.id)).toEqual(["A"]);
    expect(S.readTombstones(K.linesDeleted)).toEqual([]);
  });

  it("drops a user edit in view-only mode", () => {
    freshStore();
    saveSheetSync(smallSheet());
    S.setWriteGuard(() => true);
    commit(Op.deleteLine(listSheets()[0], "A", "a2"));
    S.setWriteGuard(() => false);
    expect(lineIds(listSheets()[0], "A")).toEqual(["a1", "a2", "a3"]);
    expect(S.readTombstones(K.linesDeleted)).toEqual([]);
  });
});
