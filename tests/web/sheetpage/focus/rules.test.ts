// The rules of the quick check, My Focus and the matchup notes band, as tables.
import { beforeEach, describe, expect, it } from "vitest";
import {
  adoptCommunityMove,
  autoOpenDue,
  chipDropIndex,
  commonFocus,
  hasCommunityMove,
  hotkeyLabel,
  legacyFocus,
  planAdd,
  placeByHalf,
  quickCheckItems,
  removeCommunityMove,
  reorderedIds,
  scanLabel,
  sf6CharacterFor,
  type FocusItem,
} from "../../../../lib/sheetpage/focus/focusRules";
import { matchingCards } from "../../../../lib/sheets/communityCopies";
import { columnForNew, columnOf, columnsOf, insertNote, moveNote, rowDropTarget } from "../../../../lib/sheetpage/matchup/noteRules";
import { noteHeight } from "../../../../lib/store/records";
import type { SheetNote } from "../../../../lib/store/sheets";
import { card, line, smallSheet } from "../../sheets/fixture";
import { freshStore } from "../../store/helpers";

beforeEach(() => {
  freshStore();
});

describe("matchup-note height estimate", () => {
  it.each([
    ["an empty note takes one row", "", 6 + 24.8],
    ["48 narrow characters fill one row", "a".repeat(48), 6 + 24.8],
    ["49 narrow characters spill onto a second row", "a".repeat(49), 6 + 24.8 * 2],
    ["24 wide characters fill one row", "対".repeat(24), 6 + 24.8],
    ["25 wide characters take two rows", "対".repeat(25), 6 + 24.8 * 2],
    ["Hangul counts wide", "가".repeat(25), 6 + 24.8 * 2],
    ["full-width Latin counts wide", "Ａ".repeat(25), 6 + 24.8 * 2],
    ["half-width katakana counts narrow", "ｱ".repeat(48), 6 + 24.8],
    ["each text line takes at least one row", "a\n\nb", 6 + 24.8 * 3],
    ["a mixed line adds its halves", "対".repeat(20) + "a".repeat(9), 6 + 24.8 * 2],
  ])("%s", (_name, text, height) => {
    expect(noteHeight({ text })).toBeCloseTo(height, 6);
  });
});

const note = (id: string, order: number, text = "x", col?: 0 | 1): SheetNote => {
  const n: SheetNote = { id, text, order };
  if (col !== undefined) n.col = col;
  return n;
};
const shape = (notes: SheetNote[]) => columnsOf(notes).map((c) => c.map((n) => `${n.id}@${n.order}`));

describe("matchup-note columns", () => {
  it.each([
    [{ col: 0, order: 3 }, 0],
    [{ col: 1, order: 2 }, 1],
    [{ order: 3 }, 1],
    [{ order: 4 }, 0],
    [{ col: 2, order: 1 }, 1],
    [{}, 0],
  ])("a note %j shows in column %i", (n, col) => {
    expect(columnOf(n)).toBe(col);
  });

  it("puts the first note of an empty sheet in the left column", () => {
    const out = insertNote([], note("n1", 0, ""));
    expect(out).toEqual([{ id: "n1", text: "", order: 0, col: 0 }]);
  });

  it("sends the next note right when the left column holds a long note, and left on a tie", () => {
    const long = [note("a", 0, "対".repeat(60), 0)];
    expect(columnForNew(long)).toBe(1);
    expect(insertNote(long, note("b", 0, "")).find((n) => n.id === "b")!.col).toBe(1);
    expect(columnForNew([note("a", 0, "x", 0), note("b", 1, "y", 1)])).toBe(0);
  });

  it("inserts after a given note in that note's column and renumbers every note with its column", () => {
    const notes = [note("a", 0, "x"), note("b", 1, "y"), note("c", 3, "z")];
    const out = insertNote(notes, note("n", 0, ""), "a");
    expect(out.map((n) => [n.id, n.order, n.col])).toEqual([
      ["a", 0, 0],
      ["n", 1, 0],
      ["b", 2, 1],
      ["c", 3, 1],
    ]);
  });

  it("keeps an older note with order 3 and no column on the right after a move", () => {
    const notes = [note("a", 0), note("old", 3)];
    expect(shape(notes)).toEqual([["a@0"], ["old@3"]]);
    const out = moveNote(notes, "a", 0, "")!;
    expect(out.every((n) => n.col === 0 || n.col === 1)).toBe(true);
    expect(out.find((n) => n.id === "old")!.col).toBe(1);
  });

  it("leaves the left column empty when its only note is dragged right", () => {
    const out = moveNote([note("a", 0, "x", 0)], "a", 1, "")!;
    expect(out).toEqual([{ id: "a", text: "x", order: 0, col: 1 }]);
    expect(shape(out)).toEqual([[], ["a@0"]]);
  });

  it("moves a note before a target in the other column, and to the end with an empty target", () => {
    const notes = [note("a", 0, "x", 0), note("b", 1, "y", 1), note("c", 2, "z", 1)];
    expect(shape(moveNote(notes, "a", 1, "c")!)).toEqual([[], ["b@0", "a@1", "c@2"]]);
    expect(shape(moveNote(notes, "b", 0, "")!)).toEqual([["a@0", "b@2"], ["c@1"]]);
    expect(moveNote(notes, "missing", 0, "")).toBeNull();
  });

  const rows = [
    { id: "r1", top: 0, bottom: 40 },
    { id: "r2", top: 50, bottom: 90 },
  ];
  it.each([
    ["above the first row's middle", -30, "r1"],
    ["below the first row's middle", 30, "r2"],
    ["in the gap, nearer the first row", 44, "r2"],
    ["in the gap, nearer the second row", 48, "r2"],
    ["in the second row's upper half", 60, "r2"],
    ["below the last row", 200, ""],
  ])("drops %s before %j", (_name, y, target) => {
    expect(rowDropTarget(rows, y)).toBe(target);
  });

  it("drops on an empty column at its end", () => {
    expect(rowDropTarget([], 10)).toBe("");
    expect(rowDropTarget([{ id: "self", top: 0, bottom: 40 }], 10, "self")).toBe("");
  });
});

describe("quick-check chips", () => {
  const chips = [
    { left: 0, right: 100, top: 0, bottom: 30 },
    { left: 110, right: 210, top: 0, bottom: 30 },
    { left: 0, right: 100, top: 40, bottom: 70 },
  ];
  it.each([
    ["left of the first chip's centre", 20, 10, 0],
    ["right of the first chip's centre", 80, 10, 1],
    ["right of every chip on the first row", 300, 10, 2],
    ["on the second row left of its centre", 10, 50, 2],
    ["past the last chip", 300, 60, 3],
    ["above every row", 500, -5, 0],
  ])("a drop %s lands at %i", (_name, x, y, index) => {
    expect(chipDropIndex(chips, x, y)).toBe(index);
  });

  it.each([
    ["before a target", ["a", "b", "c"], "c", "a", ["c", "a", "b"]],
    ["onto the end with an empty target", ["a", "b", "c"], "a", "", ["b", "c", "a"]],
    ["onto itself", ["a", "b"], "a", "a", ["a", "b"]],
  ])("reorders %s", (_name, ids, moved, before, out) => {
    expect(reorderedIds(ids, moved, before)).toEqual(out);
  });

  it("places a row before or after a target by the pointer's half", () => {
    expect(placeByHalf(["a", "b", "c"], "a", "c", true)).toEqual(["b", "c", "a"]);
    expect(placeByHalf(["a", "b", "c"], "c", "a", false)).toEqual(["c", "a", "b"]);
  });

  it("lists pinned lines and summary items in quick-check order with their card labels", () => {
    const s = smallSheet({ qcOrder: ["s1", "a1"] });
    s.cards![1].summaryItems = [{ id: "s1", text: "watch the low", order: 0, pinned: true }];
    expect(quickCheckItems(s).map((i) => [i.kind, i.lineId, i.cardLabel, i.text])).toEqual([
      ["summary", "s1", "B", "watch the low"],
      ["line", "a1", "A", "Jab"],
    ]);
  });
});

describe("My Focus lists", () => {
  const item = (id: string, over: Partial<FocusItem>): FocusItem => ({ id, gameId: "tekken8", text: id, createdAt: "2026-01-01T00:00:00.000Z", ...over });
  const items = [
    item("b", { order: 1 }),
    item("a", { order: 0 }),
    item("tie2", { order: 2, createdAt: "2026-01-03T00:00:00.000Z" }),
    item("tie1", { order: 2, createdAt: "2026-01-02T00:00:00.000Z" }),
    item("old", { archivedAt: "2026-02-01T00:00:00.000Z" }),
    item("new", { archivedAt: "2026-02-05T00:00:00.000Z" }),
    item("noStamp", { order: 5, archivedAt: "", createdAt: "2026-03-01T00:00:00.000Z" }),
    item("sf6", { gameId: "sf6", order: 0 }),
    item("legacy", { charId: "char-1", order: 0 }),
  ];

  it("shows open common items by order then creation and folds archived ones newest first", () => {
    const { open, archived } = commonFocus(items, "tekken8");
    expect(open.map((i) => i.id)).toEqual(["a", "b", "tie1", "tie2", "noStamp"]);
    expect(archived.map((i) => i.id)).toEqual(["new", "old"]);
    expect(legacyFocus(items, "tekken8", "char-1").map((i) => i.id)).toEqual(["legacy"]);
    expect(legacyFocus(items, "tekken8", null)).toEqual([]);
  });

  it("deletes the column's empty items before adding, and makes room after a given item", () => {
    const open = [item("a", { order: 0 }), item("e", { order: 1, text: "  " }), item("c", { order: 2 })];
    expect(planAdd(open)).toEqual({ remove: ["e"], renumber: [], order: undefined });
    expect(planAdd(open, "a")).toEqual({ remove: ["e"], renumber: [], order: 1 });
    const tight = [item("a", { order: 0 }), item("c", { order: 1 })];
    expect(planAdd(tight, "a")).toEqual({ remove: [], renumber: [{ id: "c", order: 2 }], order: 1 });
  });

  it.each([
    ["a request just made", 1000, 1000, true],
    ["a request 8 s old", 1000, 9000, true],
    ["a request 9 s old", 1000, 10000, false],
    ["a request from the future", 5000, 1000, false],
    ["no request", null, 1000, false],
    ["a broken value", "x", 1000, false],
  ])("honours %s: %s", (_name, stored, now, due) => {
    expect(autoOpenDue(stored === null ? null : String(stored), now as number)).toBe(due);
  });
});

describe("the dock's scan label", () => {
  it.each([
    [{ autoScan: true, present: true, sf6: false }, { dot: "positive", sub: "scan.scanning" }],
    [{ autoScan: true, present: false, sf6: false }, { dot: "caution", sub: "scan.waiting" }],
    [{ autoScan: true, present: false, sf6: true }, { dot: "caution", sub: "scan.waitingName", name: "STREET FIGHTER 6" }],
    [{ autoScan: true, present: false, sf6: false, scanMode: "console", alias: "" }, { dot: "caution", sub: "scan.waitingName", name: "OBS" }],
    [{ autoScan: true, present: false, sf6: false, scanMode: "console", alias: "Elgato" }, { dot: "caution", sub: "scan.waitingName", name: "Elgato" }],
    [{ autoScan: false, present: true, sf6: false }, { dot: "accent", sub: "scan.running" }],
    [{ autoScan: false, present: true, sf6: true }, { dot: "accent", sub: "scan.sf6Running" }],
    [{ autoScan: false, present: true, sf6: false, scanMode: "console", alias: "Elgato" }, { dot: "accent", sub: "scan.runningName", name: "Elgato" }],
    [{ autoScan: false, present: false, sf6: false }, { dot: "disabled", sub: "" }],
  ])("%j shows %j", (input, out) => {
    expect(scanLabel(input)).toEqual(out);
  });

  it.each([
    [undefined, "Ctrl+Shift+K"],
    ["Control+Shift+K", "Ctrl+Shift+K"],
    ["CommandOrControl+Alt+P", "Ctrl+Alt+P"],
    ["Shift+F9", "Shift+F9"],
  ])("shows the hot key %j as %j", (accel, shown) => {
    expect(hotkeyLabel(accel)).toBe(shown);
  });

  it("follows the scanned Street Fighter 6 character by its folded English name", () => {
    const chars = [{ id: "c1", nameEn: "Chun-Li" }, { id: "c2", nameEn: "M. Bison" }];
    expect(sf6CharacterFor("CHUN LI", chars)?.id).toBe("c1");
    expect(sf6CharacterFor("m.bison", chars)?.id).toBe("c2");
    expect(sf6CharacterFor("Ryu", chars)).toBeNull();
    expect(sf6CharacterFor("--", chars)).toBeNull();
  });
});

describe("taking over a community move", () => {
  const watchSheet = () =>
    smallSheet({
      cards: [
        card("W2", 0, [], { label: "気になる技2" }),
        card("W", 1, [], { label: "気になる技" }),
        card("M", 2, [line("m1", "M", 0, { text: "Jab", moveRef: "Jin-1" })], { label: "確反", tab: "moves" }),
      ],
      qcOrder: [],
    });
  const jab = { text: "Jab", moveRef: "Jin-1", cmd: "1" };

  it("matches the exact label before a numbered one", () => {
    expect(matchingCards(watchSheet(), "気になる技").map((c) => c.id)).toEqual(["W", "W2"]);
  });

  it("adds a new pinned line to the exact card when no matching card has the move", () => {
    const out = adoptCommunityMove(watchSheet(), "気になる技", jab, "pinned");
    expect(out.result).toBe("line");
    const added = out.sheet!.cards!.find((c) => c.id === "W")!.lines!;
    expect(added.map((l) => [l.moveRef, l.pinned, l.cmd])).toEqual([["Jin-1", true, "1"]]);
    expect(out.sheet!.qcOrder).toEqual([added[0].id]);
    expect(out.sheet!.cards!.find((c) => c.id === "W2")!.lines).toEqual([]);
  });

  it("answers on, flag, line and card by what the sheet already holds", () => {
    const s = watchSheet();
    expect(adoptCommunityMove(s, "確反", jab, "focused").result).toBe("flag");
    const flagged = adoptCommunityMove(s, "確反", jab, "focused").sheet!;
    expect(flagged.focusOrder).toEqual(["m1"]);
    expect(adoptCommunityMove(flagged, "確反", jab, "focused")).toEqual({ sheet: null, result: "on" });
    const made = adoptCommunityMove(s, "起き攻め", jab, "pinned");
    expect(made.result).toBe("card");
    const card2 = made.sheet!.cards!.find((c) => c.label === "起き攻め")!;
    expect(card2.lines!.map((l) => [l.moveRef, l.pinned])).toEqual([["Jin-1", true]]);
    expect(hasCommunityMove(made.sheet, "起き攻め", "Jin-1", "pinned")).toBe(true);
  });

  it("clears the flag on every line of that move in the matching cards only", () => {
    const s = watchSheet();
    const once = adoptCommunityMove(s, "気になる技", jab, "pinned").sheet!;
    const out = removeCommunityMove(once, "気になる技", "Jin-1", "pinned");
    expect(out.result).toBe(true);
    expect(hasCommunityMove(out.sheet, "気になる技", "Jin-1", "pinned")).toBe(false);
    expect(removeCommunityMove(s, "気になる技", "Jin-1", "pinned")).toEqual({ sheet: null, result: false });
  });
});
