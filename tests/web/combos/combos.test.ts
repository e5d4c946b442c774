import { describe, expect, it } from "vitest";
import * as C from "../../../lib/combos/combos";
import type { MoveRef } from "../../../lib/framedata/types";
import { drillOfDraft } from "../../../lib/practice/drills";
import { stamp, T0 } from "../store/helpers";

const tenkey = (cmd: string) => cmd.replace("d+1", "2LP");

describe("recipe parts", () => {
  it.each([
    ["tekken8", ["dash", "dly", "tornado", "wall", "wallbreak", "floorbreak", "heatdash", "ssl", "ssr"]],
    ["sf6", ["dash", "dly", "dr", "drc", "pc", "wall"]],
  ] as const)("%s offers its parts in order", (game, ids) => {
    expect(C.PARTS_OF_BUILD[game].map((id) => id.slice(5))).toEqual(ids);
  });

  it.each([
    ["part:dash", "ja", "tekken8", "ダッシュ", "ダッシュ"],
    ["part:dash", "en", "tekken8", "dash", "Dash"],
    ["part:dash", "ko", "sf6", "dash", "Dash"],
    ["part:tornado", "ja", "sf6", "T!", "トルネード"],
    ["part:drc", "en", "tekken8", "DRC", "Drive Rush cancel"],
    ["part:wall", "ja", "tekken8", "W!", "壁到達"],
    ["part:wall", "ja", "sf6", "W!", "壁やられ"],
    ["part:wall", "en", "sf6", "W!", "Wall splat"],
  ] as const)("%s in %s (%s build) reads %s / %s, whichever build offers it", (id, lang, game, label, full) => {
    expect(C.partTexts(id, lang, game)).toEqual({ label, full });
  });

  it("a part ref carries the label as its name and an empty command", () => {
    expect(C.partRef("part:heatdash", "en")).toEqual({ id: "part:heatdash", name: "HD", cmd: "" });
    expect(C.partRef("part:unknown", "en")).toBeNull();
  });
});

describe("the recipe's separator rule", () => {
  const move = { id: "Jin-df2", cmd: "df+2", name: "Demon Uppercut" };
  const insertAtEnd = (text: string) => C.insertText({ text, refs: [] }, C.moveInsertion(move, (c) => c)!.text, "recipe", C.moveInsertion(move, (c) => c)!.ref).text;
  it.each([
    ["an empty recipe", "", "df+2"],
    ["after a command", "d+1", "d+1 → df+2"],
    ["after an arrow", "d+1 →", "d+1 →df+2"],
    ["after an arrow and a space", "d+1 → ", "d+1 → df+2"],
    ["after ＞", "d+1＞", "d+1＞df+2"],
    ["after > with trailing ideographic space", "d+1>\u3000", "d+1>\u3000df+2"],
    ["after 、", "d+1、", "d+1、df+2"],
    ["after a comma", "d+1,", "d+1,df+2"],
    ["after a line feed", "d+1\n", "d+1\ndf+2"],
  ])("%s", (_label, before, want) => {
    expect(insertAtEnd(before)).toBe(want);
  });

  it("puts a space after the insertion unless the text after starts with white space", () => {
    const ins = C.moveInsertion(move, (c) => c)!;
    expect(C.insertText({ text: "d+1 1,2", refs: [] }, ins.text, "recipe", ins.ref, 3).text).toBe("d+1 → df+2 1,2");
    expect(C.insertText({ text: "d+1 1,2", refs: [] }, ins.text, "recipe", ins.ref, 4).text).toBe("d+1 df+2 1,2");
    expect(C.insertText({ text: "d+1→1,2", refs: [] }, ins.text, "recipe", ins.ref, 4).text).toBe("d+1→df+2 1,2");
  });

  it("the separator button and the other fields use the plain space rule", () => {
    expect(C.insertText({ text: "d+1", refs: [] }, "→", "plain").text).toBe("d+1 →");
    expect(C.insertText({ text: "", refs: [] }, "→", "plain").text).toBe("→");
    expect(C.insertText({ text: "a b", refs: [] }, "→", "plain", undefined, 1).text).toBe("a → b");
  });

  it("inserts the command in the user's notation, else the name, and adds the ref once", () => {
    const ins = C.moveInsertion({ id: "Jin-d1", cmd: "d+1" }, tenkey)!;
    expect(ins).toEqual({ text: "2LP", ref: { id: "Jin-d1", name: "2LP", cmd: "d+1", show: "cmd" } });
    const byName = C.moveInsertion({ id: "x", name: "Throw" }, tenkey)!;
    expect(byName.text).toBe("Throw");
    let v = C.insertText({ text: "", refs: [] }, ins.text, "recipe", ins.ref);
    v = C.insertText(v, ins.text, "recipe", ins.ref);
    expect(v.text).toBe("2LP → 2LP");
    expect(v.refs).toEqual([ins.ref]);
    expect(v.caret).toBe(v.text.length);
  });
});

describe("starters", () => {
  it.each([
    ["1000", 100],
    ["0", undefined],
    ["000", undefined],
    ["", undefined],
    ["a1b2", 12],
    ["-5", 5],
    ["07", 7],
  ])("a damage typed as %j keeps %j", (typed, want) => {
    expect(C.starterDamage(typed)).toBe(want);
  });

  it("appends a picked move once, named by its text, else its command", () => {
    let list = C.addStarter([], { id: "Jin-df1", text: "Middle Parry", cmd: "df+1" });
    list = C.addStarter(list, { id: "Jin-df1", text: "again", cmd: "df+1" });
    list = C.addStarter(list, { id: "Jin-b1", cmd: "b+1" });
    expect(list).toEqual([
      { id: "Jin-df1", name: "Middle Parry", cmd: "df+1" },
      { id: "Jin-b1", name: "b+1", cmd: "b+1" },
    ]);
  });
});

describe("the saved combo", () => {
  const draft = (over: Partial<C.ComboDraft>): C.ComboDraft => ({ name: "wall", recipe: "d+1", note: "", starters: [], refs: [], ...over });
  const ctx = { gameId: "tekken8", charId: "char-jin" };

  it.each([
    ["trims and leaves blank name and memo out", { name: "  ", recipe: "  d+1 ", note: " \n " }, { name: undefined, recipe: "d+1", note: undefined }],
    ["cuts the name at 60", { name: "あ".repeat(61) }, { name: "あ".repeat(60), recipe: "d+1", note: undefined }],
    ["cuts the recipe at 500", { recipe: "r".repeat(501) }, { name: "wall", recipe: "r".repeat(500), note: undefined }],
    ["cuts the memo at 300, an astral character counting one", { note: "🥋".repeat(301) }, { name: "wall", recipe: "d+1", note: "🥋".repeat(300) }],
  ] as const)("%s", (_label, over, want) => {
    const c = C.comboOfDraft(draft(over), ctx, stamp(T0));
    expect({ name: c.name, recipe: c.recipe, note: c.note }).toEqual(want);
    expect(c.id).toMatch(/^combo-/);
  });

  it("keeps a part ref while its label is in the recipe and drops it once removed", () => {
    const tornado: MoveRef = { id: "part:tornado", name: "T!", cmd: "" };
    const kept = C.comboOfDraft(draft({ recipe: "d+1 → T! → dash", refs: [tornado] }), ctx);
    expect(kept.refs).toEqual([tornado]);
    const dropped = C.comboOfDraft(draft({ recipe: "d+1 → dash", refs: kept.refs }), { ...ctx, combo: kept });
    expect(dropped.refs).toBeUndefined();
  });

  it("keeps refs named in the name or memo too", () => {
    const r: MoveRef = { id: "Jin-b1", name: "b+1", cmd: "b+1" };
    expect(C.comboOfDraft(draft({ note: "after b+1 only", refs: [r] }), ctx).refs).toEqual([r]);
  });

  it("keeps id, creation stamp, order and source; a fork or a forked combo stays forked", () => {
    const was: C.Combo = { id: "combo-1", gameId: "tekken8", charId: "char-jin", recipe: "x", order: 4, srcId: "src-1", createdAt: "2025-01-01T00:00:00.000Z" };
    const forked = C.comboOfDraft(draft({}), { ...ctx, combo: was, forking: true }, stamp(T0));
    expect(forked).toMatchObject({ id: "combo-1", order: 4, srcId: "src-1", forked: true, createdAt: "2025-01-01T00:00:00.000Z" });
    expect(C.comboOfDraft(draft({}), { ...ctx, combo: forked }).forked).toBe(true);
    expect(C.comboOfDraft(draft({}), { ...ctx, combo: { ...was, srcId: undefined } }).forked).toBeUndefined();
  });

  it("drops a starter damage that is not above 0 and leaves starters out when there are none", () => {
    const c = C.comboOfDraft(draft({ starters: [{ id: "a", name: "a", cmd: "1", damage: 0 }, { id: "b", name: "b", cmd: "2", damage: 57 }] }), ctx);
    expect(c.starters).toEqual([{ id: "a", name: "a", cmd: "1" }, { id: "b", name: "b", cmd: "2", damage: 57 }]);
    expect(C.comboOfDraft(draft({}), ctx).starters).toBeUndefined();
  });

  it.each([
    ["a blank name", { name: " " }, { locked: false, forking: false, changed: true }, false],
    ["a blank recipe", { recipe: "\u3000" }, { locked: false, forking: false, changed: true }, false],
    ["a locked copy", {}, { locked: true, forking: false, changed: true }, false],
    ["a fork without changes", {}, { locked: false, forking: true, changed: false }, false],
    ["a fork with changes", {}, { locked: false, forking: true, changed: true }, true],
    ["an own combo without changes", {}, { locked: false, forking: false, changed: false }, true],
  ] as const)("saving with %s: %s", (_label, over, o, want) => {
    expect(C.canSaveCombo(draft(over), o)).toBe(want);
  });

  it("counts name, recipe, memo and starters as changes, refs alone not", () => {
    const a = draft({ starters: [{ id: "s", name: "s", cmd: "1" }] });
    expect(C.comboChanged(a, { ...a, refs: [{ id: "x", name: "y" }] })).toBe(false);
    expect(C.comboChanged(a, { ...a, note: "m" })).toBe(true);
    expect(C.comboChanged(a, { ...a, starters: [{ id: "s", name: "s", cmd: "1", damage: 9 }] })).toBe(true);
  });

  it.each([
    [{ forked: true, sameCharacter: true, charName: "Jin" }, { key: "toast.comboForked" }],
    [{ forked: false, sameCharacter: true, charName: "Jin" }, { key: "toast.comboSaved" }],
    [{ forked: false, sameCharacter: false, charName: "Jin" }, { key: "toast.comboSavedTo", name: "Jin" }],
  ])("the save toast for %j", (o, want) => {
    expect(C.saveToastOf(o)).toEqual(want);
  });
});

describe("the character's lists", () => {
  const c = (id: string, over: Partial<C.Combo> = {}): C.Combo => ({ id, gameId: "tekken8", charId: "char-jin", recipe: "r", createdAt: `2026-01-0${id.slice(-1)}T00:00:00.000Z`, ...over });
  it("sorts by order then creation, own and forked combos first, un-forked copies apart, other characters left out", () => {
    const list = [c("c1", { order: 2 }), c("c2", { order: 0, srcId: "s" }), c("c3", { order: 0 }), c("c4", { srcId: "t", forked: true, order: 1 }), c("c5", { charId: "char-king" }), c("c6")];
    const { own, copies } = C.combosOf(list, "char-jin");
    expect(own.map((x) => x.id)).toEqual(["c3", "c6", "c4", "c1"]);
    expect(copies.map((x) => x.id)).toEqual(["c2"]);
  });

  it("saves only the combos whose order changes when one is dropped after another", () => {
    const list = [c("c1", { order: 0 }), c("c2", { order: 1 }), c("c3", { order: 2 }), c("c4", { order: 3 })];
    expect(C.reorderCombos(list, "c1", "c2", true).map((x) => [x.id, x.order])).toEqual([["c2", 0], ["c1", 1]]);
    expect(C.reorderCombos(list, "c4", "c1", false).map((x) => [x.id, x.order])).toEqual([["c4", 0], ["c1", 1], ["c2", 2], ["c3", 3]]);
  });
});

describe("the drill a combo becomes", () => {
  const texts = { practiceName: "{name}の練習", startersLead: "始動技：", lowParry: "下段捌き" };
  const base: C.Combo = {
    id: "combo-9",
    gameId: "tekken8",
    charId: "char-jin",
    name: "壁コン",
    recipe: "2LP → T! → dash",
    refs: [{ id: "Jin-d1", name: "2LP", cmd: "d+1", show: "cmd" }, { id: "part:tornado", name: "T!", cmd: "" }],
    starters: [{ id: "Jin-d1", name: "Jab", cmd: "d+1", damage: 62 }, { id: "Jin-lp", name: "Low parry", cmd: "DF" }, { id: "Jin-x", name: "Special", cmd: "" }],
    createdAt: "2026-01-01T00:00:00.000Z",
  };

  it("names it, writes the starters line and the recipe, and refers to the starters (a low parry by its name) and the combo's refs", () => {
    const d = C.comboDrill(base, texts, tenkey);
    expect(d.name).toBe("壁コンの練習");
    expect(d.memo).toBe("始動技：2LP 62 / 下段捌き / Special\n→ 2LP → T! → dash");
    expect(d).toMatchObject({ yourCharId: "char-jin", label: "exCombo", comboId: "combo-9", comboCopy: undefined });
    expect(d.refs).toEqual([
      { id: "Jin-d1", name: "2LP", cmd: "d+1", show: "cmd", side: "your" },
      { id: "Jin-lp", name: "下段捌き", cmd: "DF", show: "name", side: "your" },
      { id: "Jin-x", name: "Special", cmd: "", show: "cmd", side: "your" },
      { id: "part:tornado", name: "T!", cmd: "" },
    ]);
    // the drill editor keeps every ref, since each name is in the memo
    const saved = drillOfDraft({ name: d.name!, memo: d.memo!, refs: d.refs!, yourCharId: d.yourCharId, label: d.label, comboId: d.comboId }, "tekken8");
    expect(saved.refs).toHaveLength(4);
  });

  it("leaves the starters line out without starters, marks an adopted copy and cuts the memo at 500", () => {
    const d = C.comboDrill({ ...base, starters: undefined, srcId: "src", recipe: "x".repeat(600) }, texts, tenkey);
    expect(d.memo).toBe(("→ " + "x".repeat(600)).slice(0, 500));
    expect(d.comboCopy).toBe(true);
    expect(C.comboDrill({ ...base, srcId: "src", forked: true }, texts, tenkey).comboCopy).toBeUndefined();
  });
});

describe("what a report of a community combo quotes", () => {
  it.each([
    { combo: { name: "壁コン", recipe: "2LP → T!" }, want: "壁コン\n2LP → T!" },
    { combo: { name: "", recipe: "2LP → T!" }, want: "2LP → T!" },
    { combo: { name: null, recipe: "2LP → T!" }, want: "2LP → T!" },
  ])("$combo.name → the name and the recipe, or the recipe alone", ({ combo, want }) => {
    expect(C.comboReportText(combo)).toBe(want);
  });
});
