import { describe, expect, it } from "vitest";
import { fromTenkey, isHeatCommand, parseCommand, toTenkey, tokenizeDetail, condLabel, condTip } from "../../../lib/framedata/commandNotation";

describe("ten-key notation", () => {
  it.each([
    ["f,n,d,df+2", "6n23RP"],
    ["ws1", "wsLP"],
    ["1+2", "WP"],
    ["3+4", "WK"],
    ["1+2+3", "LP+RP+LK"],
    ["d+1_2", "2LP_2RP"],
    ["qcf+1", "236LP"],
    ["4~3", "RK~LK"], ["b~3", "4~LK"],
    ["f,n,df:4", "6n3:RK"],
    ["BT.d+2", "BT.2RP"],
    ["1+2*", "WP*"],
  ])("writes %s as %s", (std, tk) => {
    expect(toTenkey(std, "tenkey")).toBe(tk);
  });

  it.each([
    ["f+b+1", "two directions in one step"],
    ["(Back to wall).b,b,UB", "a situation note"],
    ["Left throw", "free text"],
  ])("keeps %s in standard form (%s)", (std) => {
    expect(toTenkey(std, "tenkey")).toBe(std);
  });

  it("leaves commands alone in standard notation and outside TEKKEN 8", () => {
    expect(toTenkey("df+1", "std")).toBe("df+1");
    expect(toTenkey("df+1", "tenkey", false)).toBe("df+1");
  });

  it.each([
    ["6n23RP", "f,n,d,df+2"],
    ["wsLP", "ws1"],
    ["WS.1", "WS.db"],
    ["3RP", "df+2"],
    ["236LP", "d,df,f+1"],
    ["LP+RP", "1+2"],
    ["LPRP", "1,2"],
    ["2LP_2RP", "d+1_d+2"],
    ["4~LK", "b~3"],
    ["WP*", "1+2*"],
    ["n", "n"],
  ])("reads %s as %s", (tk, std) => {
    expect(fromTenkey(tk)).toBe(std);
  });

  it.each([["ws1"], ["df1"], ["hello"], [""], ["*"], ["ws6"]])("does not read %j as ten-key", (tk) => {
    expect(fromTenkey(tk)).toBeNull();
  });

  it("takes the character's stance codes as prefixes, longest first", () => {
    expect(fromTenkey("DEWRK", ["DE", "DEW"])).toBe("DEW.4");
    expect(fromTenkey("SLSLP", ["SLS"])).toBe("SLS.1");
  });
});

describe("parseCommand", () => {
  it("reads a situation note and a held last direction", () => {
    const p = parseCommand("(Back to wall).b,b,UB");
    expect(p.note).toBe("Back to wall");
    expect(p.steps.map((s) => [s.dir, s.dirHold])).toEqual([["b", false], ["b", false], ["ub", true]]);
    expect(p.ok).toBe(true);
  });

  it("reads stance prefixes on the command and on later steps", () => {
    const p = parseCommand("NSS.FC.DF+1,H.2");
    expect(p.stance).toBe("NSS FC");
    expect(p.steps[0]).toMatchObject({ dir: "df", dirHold: true, buttons: [1] });
    expect(p.steps[1]).toMatchObject({ stance: "H", buttons: [2] });
  });

  it("marks slides, just frames, holds and states", () => {
    const p = parseCommand("ws1+2~3:4*");
    expect(p.steps[0]).toMatchObject({ state: "ws", buttons: [1, 2] });
    expect(p.steps[1]).toMatchObject({ buttons: [3], delayBefore: true });
    expect(p.steps[2]).toMatchObject({ buttons: [4], justBefore: true, btnHold: true });
    expect(parseCommand("f+[2]").steps[0]).toMatchObject({ dir: "f", buttons: [2], btnHold: true });
  });

  it("gives an alternative without a direction the direction of the one before", () => {
    const step = parseCommand("d+1_2").steps[0];
    expect(step.alts.map((a) => [a.dir, a.buttons])).toEqual([["d", [1]], ["d", [2]]]);
  });

  it("expands motions and keeps free text", () => {
    expect(parseCommand("qcf+2").steps[0]).toMatchObject({ motion: ["d", "df", "f"], buttons: [2] });
    const text = parseCommand("Left throw");
    expect(text.ok).toBe(false);
    expect(text.steps[0].text).toBe("Left throw");
  });
});

describe("isHeatCommand", () => {
  it.each([
    ["H.2", true],
    ["d+3,H.2", true],
    ["f,F+2~H.1", true],
    ["BT.H.1", false],
    ["HBS.b,b", false],
    ["2", false],
  ])("%s → %s", (cmd, heat) => {
    expect(isHeatCommand(cmd)).toBe(heat);
  });
});

describe("detail markup", () => {
  it("turns markup into tokens", () => {
    expect(tokenizeDetail('<img id="cmd_5"/>+<img id="cmd_15"/>{st:BT}{stc:FC}{cond:CH}{mv:Jab}{n:x}{cmd_01}{cmd_02}{cmd_38}{cxl}{gui_bank0_heat}{zzz}<img id="cmd_99"/>')).toEqual([
      { kind: "key", text: "df" },
      { kind: "text", text: "+" },
      { kind: "hold", text: "F" },
      { kind: "stance", text: "BT" },
      { kind: "cancelstance", text: "FC" },
      { kind: "cond", text: "CH" },
      { kind: "movelink", text: "Jab" },
      { kind: "note", text: "x" },
      { kind: "bracket", text: "(" },
      { kind: "bracket", text: ")" },
      { kind: "arrow", text: "→" },
      { kind: "cancelonly", text: "cxl" },
      { kind: "icon", text: "ヒート" },
      { kind: "bad", text: "zzz" },
      { kind: "bad", text: "cmd_99" },
    ]);
    expect(tokenizeDetail("")).toEqual([]);
  });

  it("labels condition codes per language and shows unknown codes as themselves", () => {
    expect(condLabel("FCH", "ja")).toBe("正面CH");
    expect(condLabel("FCH", "ko")).toBe("fCH");
    expect(condTip("NOH", "en")).toBe("unbreakable in Heat");
    expect(condLabel("NOPE", "ja")).toBe("NOPE");
  });
});
