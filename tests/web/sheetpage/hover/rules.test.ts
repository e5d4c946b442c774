import { describe, expect, it } from "vitest";
import {
  adoptCommonLevels,
  clampStandalone,
  fragmentPieces,
  hitStateFromFrames,
  mostCommonLevel,
  movePageButton,
  nameWithReading,
  placeCard,
  pressStepLevel,
  resultLine,
  tagChips,
  tekkenDocsPath,
  type Rect,
} from "../../../../lib/sheetpage/hover/rules";
import { tokenizeDetail } from "../../../../lib/framedata/commandNotation";

describe("hit state from the frame text", () => {
  it.each([
    ["+14a", "ダウン"],
    ["+15a", "浮き"],
    ["+67a (+51)", "浮き"],
    ["-3d", "ダウン"],
    ["±0d", "ダウン"],
    ["+5", null],
    ["+5c", null],
    ["+14A", null],
    ["a+14", null],
    ["", null],
    [null, null],
  ])("%s gives %s", (text, state) => {
    expect(hitStateFromFrames(text as string | null)).toBe(state);
  });
});

describe("the hit and counter-hit results", () => {
  const move = (hit: string, ch: string) => ({ hit, ch });
  it.each([
    // [hit, ch, stored state, lang, hit shown, counter hit shown]
    ["+14a", "+14a", undefined, "ja", "ダウン", "—"],
    ["+8", "+8", undefined, "en", "+8", "—"],
    ["+8", "+12", undefined, "en", "+8", "+12"],
    ["+8", "+30a", undefined, "en", "+8", "Launch"],
    ["+8", "", undefined, "ko", "+8", "—"],
    ["+5", "+5", { nh: "浮き", ch: null }, "ko", "띄움", "—"],
    ["+27a", "+27a", { nh: "トルネード", ch: null }, "en", "Tornado", "Launch"],
    ["", "", undefined, "ja", "—", "—"],
  ] as const)("hit %s / ch %s shows %s and %s", (hit, ch, stored, lang, hitShown, chShown) => {
    const line = resultLine(move(hit, ch), stored as never, lang);
    expect(line.hit.text).toBe(hitShown);
    expect(line.ch?.text).toBe(chShown);
  });

  it("lets a stored state win over what the frame text says", () => {
    expect(resultLine(move("+15a", "+15a"), { nh: "ダウン", ch: null }, "ja").hit.text).toBe("ダウン");
  });

  it("has no counter-hit column in Street Fighter 6", () => {
    expect(resultLine(move("+4", "+6"), undefined, "en", false).ch).toBeNull();
  });
});

describe("the move page on TekkenDocs", () => {
  it.each([
    [{ cmd: "1,2" }, "/t8/jin/1,2"],
    [{ cmd: "df+1" }, "/t8/jin/df1"],
    [{ cmd: "b+1+2" }, "/t8/jin/b12"],
    [{ cmd: "f,F+2" }, "/t8/jin/f,F2"],
    [{ cmd: "ZEN.1" }, "/t8/jin/ZEN.1"],
    [{ cmd: "f,n,d,df:2" }, "/t8/jin/f,n,d,df%3A2"],
    [{ cmd: "1 / 2" }, "/t8/jin/12"],
    [{ cmd: "1,2", td: "1,2,3" }, "/t8/jin/1,2,3"],
    [{ cmd: "1#2?3" }, "/t8/jin/1%232%3F3"],
    [{ cmd: "1,2", td: "" }, null],
    [{ cmd: "" }, null],
  ])("%j has the path %s", (move, path) => {
    expect(tekkenDocsPath("jin", move)).toBe(path);
  });

  it("offers a play button with a clip, an info button without, and a disabled one without a page", () => {
    const base = "https://tekkendocs.com/";
    expect(movePageButton("jin", { cmd: "1", video: "File:x.mp4" }, base)).toEqual({ kind: "video", url: "https://tekkendocs.com/t8/jin/1" });
    expect(movePageButton("jin", { cmd: "1", video: "" }, base)).toEqual({ kind: "info", url: "https://tekkendocs.com/t8/jin/1" });
    expect(movePageButton("jin", { cmd: "1", td: "", video: "File:x.mp4" }, base)).toEqual({ kind: "none" });
    expect(movePageButton("ryu", { cmd: "5LP", video: "" }, base, false)).toBeNull();
  });
});

describe("the header", () => {
  it.each([
    ["風神拳", "ふうじんけん", "ja", "（ふうじんけん）"],
    ["ジャブ", "じゃぶ", "ja", null],
    ["風神拳", undefined, "ja", null],
    ["Wind God Fist", "ふうじんけん", "en", null],
  ] as const)("%s with reading %s in %s", (name, reading, lang, shown) => {
    expect(nameWithReading(name, reading, lang).reading).toBe(shown);
  });
});

describe("tag chips", () => {
  it("writes 削り directly before its value in Japanese and drops the detail tag it extends", () => {
    expect(tagChips({ chp: "2" }, ["削り"], "ja")).toEqual(["削り2"]);
    expect(tagChips({ chp: "2" }, ["Chip"], "en")).toEqual(["Chip 2"]);
  });

  it("keeps label-table tags in record order, leaves unknown codes out and removes repeats", () => {
    expect(tagChips({ hom: "", he: "", xyz: "", trn: "" }, ["ホーミング", "左追尾"], "ja")).toEqual(["ホーミング", "ヒート", "トルネード", "左追尾"]);
    expect(tagChips({ pc: "i10~" }, [], "en")).toEqual(["Power Crush i10~"]);
    expect(tagChips({ s6inv: "1-5" }, [], "en")).toEqual(["Fully invincible 1-5"]);
  });

  it("drops a chip only when the longer one goes on with a blank or a digit", () => {
    expect(tagChips({}, ["Heat", "Heat Burst", "Heatless"], "en")).toEqual(["Heat Burst", "Heatless"]);
  });
});

describe("detail fragments", () => {
  const kinds = (markup: string) => fragmentPieces(markup, tokenizeDetail(markup)).map((p) => (p.kind === "text" ? `text:${p.text}` : p.kind));

  it("draws a fragment that begins with a bracket in token order with its text", () => {
    expect(kinds("(ヒット時 {st:ZEN} へ)")).toEqual(["text:(ヒット時 ", "chip", "text: へ)"]);
  });

  it("draws any other fragment as chips, glyphs, conditions, then move links, without its text", () => {
    expect(kinds('{mv:Kick} 入力 <img id="cmd_21"/> {cond:CH} で {st:ZEN}')).toEqual(["chip", "glyphs", "cond", "movelink"]);
  });

  it("gathers keys across arrows into one run and keeps bracket groups apart", () => {
    const m = '<img id="cmd_7"/>{cmd_38}<img id="cmd_21"/> {cmd_01}<img id="cmd_20"/>, <img id="cmd_23"/>{cmd_02}';
    const pieces = fragmentPieces(m, tokenizeDetail(m));
    expect(pieces.map((p) => p.kind)).toEqual(["glyphs", "group"]);
    expect(pieces[0].kind === "glyphs" && pieces[0].keys.map((k) => k.text)).toEqual(["f", "2"]);
    expect(pieces[1].kind === "group" && pieces[1].runs.map((r) => r.map((k) => k.text))).toEqual([["1"], ["3"]]);
  });
});

describe("card placement", () => {
  const win = { width: 1280, height: 800 };
  const row = (left: number, top: number, width = 200, height = 24): Rect => ({ left, top, right: left + width, bottom: top + height });
  const card = { width: 340, height: 420 };

  it.each([
    // [row, card, window, mode, side, left, top, maxHeight]
    ["a row left of the centre goes right", row(100, 100), card, win, undefined, "right", 304, 100, 784],
    ["a row right of the centre goes left", row(900, 100), card, win, undefined, "left", 556, 100, 784],
    ["a row near the bottom is lifted to stay 8 px from the edge", row(100, 760), card, win, undefined, "right", 304, 372, 784],
    ["no side fits: below when it fits", row(8, 100, 1264), card, win, undefined, "below", 8, 128, 664],
    ["no side and no room below: above", row(8, 600, 1264), card, win, undefined, "above", 8, 176, 588],
    ["nothing fits: the larger of below and above, at least 80 px high", row(8, 300, 1264), { width: 340, height: 900 }, win, undefined, "below", 8, 328, 464],
    ["fallback mode: a card taller than the window never goes beside", row(100, 100), { width: 340, height: 900 }, win, "fallback", "below", 100, 128, 664],
    ["fallback mode: a card that fits the height still goes beside", row(100, 100), card, win, "fallback", "right", 304, 100, 784],
    ["a tiny window keeps 80 px of height", row(8, 30, 300), { width: 340, height: 400 }, { width: 320, height: 100 }, undefined, "below", 8, 58, 80],
  ] as const)("%s", (_name, r, c, w, mode, side, left, top, maxHeight) => {
    expect(placeCard(r, c, w, mode)).toEqual({ side, left, top, maxHeight });
  });

  it.each([
    [0, 0, 8, 8],
    [2000, 2000, 936, 640],
    [500, 300, 500, 300],
  ])("the stand-alone card at (%i, %i) lands at (%i, %i)", (x, y, left, top) => {
    expect(clampStandalone(x, y, win)).toEqual({ left, top });
  });
});

describe("sidestep levels", () => {
  it.each([
    ["sets a level", {}, "hard", { l: "hard" }],
    ["a second press clears it", { l: "hard" }, "hard", {}],
    ["another level replaces it", { l: "hard" }, "easy", { l: "easy" }],
    ["an adopted level pressed again becomes the user's own", { l: "hard", la: true }, "hard", { l: "hard" }],
    ["a new level clears the adopted mark", { l: "hard", la: true }, "ok", { l: "ok" }],
  ] as const)("%s", (_n, step, level, out) => {
    expect(pressStepLevel(step, "l", level)).toEqual(out);
  });

  it.each([
    [{ easy: 3, ok: 1, hard: 0 }, "easy"],
    [{ easy: 2, ok: 2, hard: 2 }, "hard"],
    [{ easy: 2, ok: 2 }, "ok"],
    [{ easy: 0, ok: 0, hard: 0 }, null],
    [{}, null],
  ] as const)("the most common of %j is %s", (counts, level) => {
    expect(mostCommonLevel(counts)).toBe(level);
  });

  it("takes the common level only into sides without an own level or strong tracking, marked adopted", () => {
    const counts = { l: { easy: 4 }, r: { hard: 1 } };
    expect(adoptCommonLevels({ l: "ok" }, counts, { l: false, r: false })).toEqual({ l: "ok", r: "hard", ra: true });
    expect(adoptCommonLevels(null, counts, { l: false, r: true })).toEqual({ l: "easy", la: true });
  });
});
