import { beforeEach, describe, expect, it } from "vitest";
import {
  clampToRange,
  DEFAULT_LAYOUT,
  LAYOUT_KEY,
  mergeLayout,
  readLayout,
  stageFit,
  stageGeometry,
  withCardShown,
  withRange,
  writeLayout,
  type BroadcastLayout,
} from "../../../lib/broadcast/layout";
import { keepInside } from "../../../lib/broadcast/BroadcastToolbar";
import { storeReadText, storeWrite } from "../../../lib/store/localStore";
import { freshStore } from "../store/helpers";

beforeEach(() => {
  freshStore();
});

const layout = (over: Partial<BroadcastLayout> = {}): BroadcastLayout => ({ ...DEFAULT_LAYOUT, hiddenCards: [], ...over });

describe("reading a stored layout", () => {
  const cases: Array<[string, unknown, Partial<BroadcastLayout>]> = [
    ["nothing stored gives the defaults", null, {}],
    ["an array is not a layout", [1536, 220], {}],
    ["a text is not a layout", "wide", {}],
    ["a comment height of 330 is read as 220", { commentHeight: 330 }, { commentHeight: 220 }],
    ["a comment height next to 330 is kept", { commentHeight: 340 }, { commentHeight: 340 }],
    ["a game width above the range is clamped to 1600", { gameWidth: 2400 }, { gameWidth: 1600 }],
    ["a game width below the range is clamped to 1280", { gameWidth: 640 }, { gameWidth: 1280 }],
    ["a game width between steps goes to the nearest step", { gameWidth: 1540 }, { gameWidth: 1536 }],
    ["percentages are clamped to their ranges", { vsPercent: 5, qcPercent: 99 }, { vsPercent: 34, qcPercent: 65 }],
    ["a text scale is clamped and kept on a 0.05 step", { textScale: 1.07 }, { textScale: 1.05 }],
    ["a text scale far above the range gives 1.3", { textScale: 9 }, { textScale: 1.3 }],
    ["a comment height above the range gives 600", { commentHeight: 5000 }, { commentHeight: 600 }],
    ["numbers written as text and non-finite numbers keep the defaults", { gameWidth: "1600", textScale: null, vsPercent: Number.NaN }, {}],
    ["switches take booleans only", { showVs: false, showQc: "false", showComment: 0 }, { showVs: false }],
    ["hidden cards keep their ids once each, other entries dropped", { hiddenCards: ["card-a", 3, "", "card-a", "card-b"] }, { hiddenCards: ["card-a", "card-b"] }],
    ["hidden cards that are not a list give none", { hiddenCards: "card-a" }, {}],
  ];
  it.each(cases)("%s", (_name, stored, want) => {
    expect(mergeLayout(stored)).toEqual(layout(want));
  });

  it("drops fields it does not know and gives back a copy of the defaults each time", () => {
    const a = mergeLayout({ gameWidth: 1600, theme: "dark" });
    expect(a).not.toHaveProperty("theme");
    a.hiddenCards.push("x");
    expect(mergeLayout(null).hiddenCards).toEqual([]);
    expect(DEFAULT_LAYOUT.hiddenCards).toEqual([]);
  });

  it("opens a stored copy with the old comment height as 220 and keeps the rest of it", () => {
    storeWrite(LAYOUT_KEY, JSON.stringify({ commentHeight: 330, gameWidth: 1600, showNotes: false }));
    expect(readLayout()).toEqual(layout({ commentHeight: 220, gameWidth: 1600, showNotes: false }));
  });

  it("gives the defaults for a stored copy that is not JSON", () => {
    storeWrite(LAYOUT_KEY, "{gameWidth: 1600");
    expect(readLayout()).toEqual(layout());
  });

  it("reads back what it writes", () => {
    const mine = layout({ gameWidth: 1280, commentHeight: 600, textScale: 1.3, hiddenCards: ["card-1"], showVs: false });
    writeLayout(mine);
    expect(JSON.parse(storeReadText(LAYOUT_KEY)!)).toEqual(mine);
    expect(readLayout()).toEqual(mine);
  });
});

describe("toolbar changes", () => {
  it("keeps every slider value on its range and step", () => {
    const cases: Array<[Parameters<typeof clampToRange>[0], number, number]> = [
      ["gameWidth", 1280, 1280],
      ["gameWidth", 1600, 1600],
      ["gameWidth", 1601, 1600],
      ["commentHeight", 139, 140],
      ["textScale", 0.8 + 4 * 0.05, 1],
      ["textScale", 0.79, 0.8],
      ["vsPercent", 62.4, 62],
    ];
    for (const [field, value, want] of cases) expect([field, value, clampToRange(field, value)]).toEqual([field, value, want]);
    expect(withRange(layout(), "gameWidth", 9999).gameWidth).toBe(1600);
  });

  it("hides and shows a card by id without touching the others", () => {
    const hidden = withCardShown(withCardShown(layout(), "card-a", false), "card-b", false);
    expect(hidden.hiddenCards).toEqual(["card-a", "card-b"]);
    expect(withCardShown(hidden, "card-a", false).hiddenCards).toEqual(["card-b", "card-a"]);
    expect(withCardShown(hidden, "card-a", true).hiddenCards).toEqual(["card-b"]);
  });
});

describe("stage geometry", () => {
  const cases: Array<[string, Partial<BroadcastLayout>, { game: [number, number, number, number]; headerH: number }]> = [
    ["the widest game area is 900 high under a 180 header band", { gameWidth: 1600 }, { game: [0, 180, 1600, 900], headerH: 180 }],
    ["the narrowest game area is 720 high under a 360 header band", { gameWidth: 1280 }, { game: [0, 360, 1280, 720], headerH: 360 }],
    ["the default game area is 864 high", {}, { game: [0, 216, 1536, 864], headerH: 216 }],
    ["a height of 9 × width / 16 is rounded to the nearest unit", { gameWidth: 1296 }, { game: [0, 351, 1296, 729], headerH: 351 }],
  ];
  it.each(cases)("%s", (_name, over, want) => {
    const g = stageGeometry(layout(over));
    expect([g.game.x, g.game.y, g.game.w, g.game.h]).toEqual(want.game);
    expect(g.header).toEqual({ x: 0, y: 0, w: g.game.w, h: want.headerH });
  });

  it("puts the cards in the right column above the comment area, or down to the bottom without it", () => {
    const g = stageGeometry(layout({ gameWidth: 1280, commentHeight: 600 }));
    expect(g.cards).toEqual({ x: 1280, y: 0, w: 640, h: 480 });
    expect(g.comment).toEqual({ x: 1280, y: 480, w: 640, h: 600 });
    const bare = stageGeometry(layout({ showComment: false }));
    expect(bare.comment).toBeNull();
    expect(bare.cards).toEqual({ x: 1536, y: 0, w: 384, h: 1080 });
    expect(stageGeometry(layout({ showCards: false })).cards).toBeNull();
  });

  it("shares the header band's rows in the layout's ratios, only among the shown parts", () => {
    const cases: Array<[Partial<BroadcastLayout>, Array<[string, number]>, number, number | null]> = [
      [{}, [["qc", 43], ["notes", 57]], 52, 48],
      [{ qcPercent: 65, vsPercent: 62 }, [["qc", 65], ["notes", 35]], 38, 62],
      [{ showNotes: false }, [["qc", 43]], 52, 48],
      [{ showQc: false, qcPercent: 28 }, [["notes", 72]], 52, 48],
      [{ showQc: false, showNotes: false, showVs: false }, [["empty", 100]], 100, null],
    ];
    for (const [over, columns, mark, vs] of cases) {
      const g = stageGeometry(layout(over));
      expect({ over, columns: g.columns.map((c) => [c.kind, c.weight]), mark: g.markWeight, vs: g.vsWeight }).toEqual({ over, columns, mark, vs });
    }
  });

  it("fits the stage into a window by the smaller ratio and centres it", () => {
    const cases: Array<[number, number, { scale: number; left: number; top: number }]> = [
      [1920, 1080, { scale: 1, left: 0, top: 0 }],
      [1600, 900, { scale: 1600 / 1920, left: 0, top: 0 }],
      [1280, 860, { scale: 1280 / 1920, left: 0, top: 70 }],
      [2000, 900, { scale: 900 / 1080, left: 200, top: 0 }],
      [0, 0, { scale: 0, left: 0, top: 0 }],
    ];
    for (const [w, h, want] of cases) {
      const got = stageFit(w, h);
      expect([w, h, got.scale, got.left, got.top]).toEqual([w, h, expect.closeTo(want.scale, 6), expect.closeTo(want.left, 6), expect.closeTo(want.top, 6)]);
    }
  });
});

describe("the toolbar's place", () => {
  it("stays 8 px inside the window on every side, and at the top-left edge when it is larger than the window", () => {
    const cases: Array<[[number, number], [number, number], [number, number], [number, number]]> = [
      [[100, 100], [320, 400], [1600, 900], [100, 100]],
      [[-50, -50], [320, 400], [1600, 900], [8, 8]],
      [[1500, 800], [320, 400], [1600, 900], [1272, 492]],
      [[300, 300], [320, 1000], [1600, 900], [300, 8]],
    ];
    for (const [[x, y], [w, h], [ww, wh], want] of cases) {
      const p = keepInside(x, y, w, h, ww, wh);
      expect([x, y, p.x, p.y]).toEqual([x, y, ...want]);
    }
  });
});
