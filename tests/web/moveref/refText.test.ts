import { describe, expect, it } from "vitest";
import * as R from "../../../lib/moveref/refText";

const jab = { id: "Jin-1", name: "Jab", cmd: "1" };

describe("inserting a move into a text", () => {
  const rows: Array<[string, string, number | undefined, string, number]> = [
    ["at offset 0 of abc: name, space, abc", "abc", 0, "Jab abc", 4],
    ["at the end of 'abc ': no extra space before", "abc ", undefined, "abc Jab", 7],
    ["in the middle: a space on both sides", "abcd", 2, "ab Jab cd", 7],
    ["after an ideographic space: none before", "技\u3000", 2, "技\u3000Jab", 5],
    ["before an ideographic space: none after", "\u3000技", 0, "Jab\u3000技", 3],
    ["an offset past the end is clamped", "ab", 99, "ab Jab", 6],
  ];
  for (const [name, text, at, want, caret] of rows) {
    it(name, () => {
      const out = R.insertMove({ text, refs: [] }, jab, at);
      expect([out.text, out.caret]).toEqual([want, caret]);
      expect(out.refs).toEqual([{ id: "Jin-1", name: "Jab", cmd: "1" }]);
    });
  }

  it("takes the command when the move has no name, and adds no second ref of the same id and name", () => {
    const once = R.insertMove({ text: "", refs: [] }, { id: "Jin-2", cmd: "2" });
    expect(once.text).toBe("2");
    const twice = R.insertMove({ text: "Jab", refs: [{ id: "Jin-1", name: "Jab" }] }, jab);
    expect(twice.text).toBe("Jab Jab");
    expect(twice.refs).toHaveLength(1);
  });
});

describe("references kept, drawn and edited", () => {
  it("keeps only refs whose non-empty name occurs in the text, in order", () => {
    const refs = [{ id: "a", name: "Kick" }, { id: "b", name: "" }, { id: "c", name: "Jab" }];
    expect(R.keepRefs("Jab then Kick", refs).map((r) => r.id)).toEqual(["a", "c"]);
  });

  it("draws both occurrences of a name with its one ref, longest names first", () => {
    const segs = R.tokensOf("Jab, Jab Kick", [{ id: "j", name: "Jab" }, { id: "jk", name: "Jab Kick" }]);
    expect(segs.map((s) => (s.kind === "ref" ? `[${s.ref.id}@${s.start}]` : s.text))).toEqual(["[j@0]", ", ", "[jk@5]"]);
    const twice = R.tokensOf("Jab Jab", [{ id: "j", name: "Jab" }]);
    expect(twice.filter((s) => s.kind === "ref").map((s) => s.start)).toEqual([0, 4]);
  });

  it("flips the display of every ref with the clicked name", () => {
    const refs = [{ id: "a", name: "Jab" }, { id: "b", name: "Jab", show: "cmd" as const }, { id: "c", name: "Kick" }];
    expect(R.toggleDisplay(refs, "Jab").map((r) => r.show)).toEqual(["cmd", "name", undefined]);
  });

  const refs = [{ id: "j", name: "Uppercut" }];
  const rows: Array<[number, number]> = [[0, 0], [2, 0], [4, 0], [5, 8], [8, 8], [9, 9]];
  for (const [caret, want] of rows) {
    it(`snaps a caret at ${caret} inside "Uppercut!" to ${want} (ties to the start)`, () => {
      expect(R.snapCaret("Uppercut!", refs, caret)).toBe(want);
    });
  }

  it("maps a click to the character in a plain run and to the nearer end of a chip", () => {
    const [plain, chip] = R.tokensOf("ab Jab", [{ id: "j", name: "Jab" }]);
    expect(R.offsetOfClick(plain, 1, true)).toBe(1);
    expect(R.offsetOfClick(chip, 0, true)).toBe(3);
    expect(R.offsetOfClick(chip, 0, false)).toBe(6);
  });

  it("removes a whole referenced name with Backspace right after it, the longest one ending there", () => {
    const value = { text: "go Jab Kick x", refs: [{ id: "k", name: "Kick" }, { id: "jk", name: "Jab Kick" }, { id: "x", name: "x" }] };
    const out = R.backspaceRef(value, 11)!;
    expect([out.text, out.caret]).toEqual(["go  x", 3]);
    expect(out.refs.map((r) => r.id)).toEqual(["x"]);
    expect(R.backspaceRef(value, 10)).toBeNull();
  });
});

describe("the small pieces of every note editor", () => {
  it("folds past four lines or past 84 characters", () => {
    expect(R.shouldFold("a\nb\nc\nd")).toBe(false);
    expect(R.shouldFold("a\nb\nc\nd\ne")).toBe(true);
    expect(R.shouldFold("x".repeat(84))).toBe(false);
    expect(R.shouldFold("x".repeat(85))).toBe(true);
  });

  it("shows the counter from 90 % of the limit and the reached state at the limit", () => {
    expect(R.counterState(89, 100)).toEqual({ kind: "hidden" });
    expect(R.counterState(90, 100)).toEqual({ kind: "remaining", left: 10 });
    expect(R.counterState(100, 100)).toEqual({ kind: "reached", limit: 100 });
  });

  it("takes Ctrl or ⌘ with Enter as the next-note key, never during composition", () => {
    expect(R.isNextNoteKey({ key: "Enter", ctrlKey: true })).toBe(true);
    expect(R.isNextNoteKey({ key: "Enter", metaKey: true })).toBe(true);
    expect(R.isNextNoteKey({ key: "Enter" })).toBe(false);
    expect(R.isNextNoteKey({ key: "Enter", ctrlKey: true, keyCode: 229 })).toBe(false);
    expect(R.isNextNoteKey({ key: "Enter", ctrlKey: true, isComposing: true })).toBe(false);
  });

  it("reads a dragged move and ignores anything else", () => {
    const data = (v: string) => ({ getData: (t: string) => (t === R.MOVE_DRAG_TYPE ? v : "") });
    expect(R.readDraggedMove(data(JSON.stringify(jab)))).toEqual(jab);
    expect(R.readDraggedMove(data("not json"))).toBeNull();
    expect(R.readDraggedMove(data(JSON.stringify({ name: "x" })))).toBeNull();
  });
});
