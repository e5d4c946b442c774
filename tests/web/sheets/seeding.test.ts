import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { countedPlanLabels, kitLabelOf, stanceLabelsOf } from "../../../lib/sheets/catalogue";
import { tabOfCard, displayCardLabel } from "../../../lib/sheets/labels";
import { layoutByChip, relayCards } from "../../../lib/sheets/layout";
import { resolvePair } from "../../../lib/sheets/pair";
import { createSheet, planLabelsToAdd, topUpSheet, topUpStoredSheet } from "../../../lib/sheets/seeding";
import { migrateCardLabels } from "../../../lib/store/repair";
import * as S from "../../../lib/store/localStore";
import { K } from "../../../lib/store/keys";
import { listSheets, saveSheetSync, type Card, type Sheet } from "../../../lib/store/sheets";
import { freshStore } from "../store/helpers";
import { card, fakeFrameData, line, rawMove } from "./fixture";

const labels = (s: Sheet | null | undefined, tab?: string) => (s?.cards ?? []).filter((c) => !tab || c.tab === tab).map((c) => c.label);
const chars = () =>
  S.writeJson(K.characters, [
    { id: "c-jin", gameId: "tekken8", name: "ジン", nameEn: "Jin" },
    { id: "c-bryan", gameId: "tekken8", name: "ブライアン", nameEn: "Bryan" },
    { id: "c-new", gameId: "tekken8", name: "新キャラ", nameEn: "Newcomer" },
  ]);

describe("plan labels to add", () => {
  const T8_ALL = ["攻め", "置き", "スカ確", "ヒートプラン", "壁際", "床割れ", "トドメ", "咎めたい", "しゃがみポイント", "確反", "暴れ", "近距離", "中距離", "遠距離", "気になる技", "止め・出し切り", "横に強い技", "メモリノイズ"];
  const rows: Array<[string, Partial<Sheet>, boolean, string[], string[]]> = [
    ["an empty sheet gets the whole catalogue in canonical order, stances last", { cards: [] }, false, ["デビルステップ"], [...T8_ALL, "デビルステップ"]],
    ["a kit character also gets the kit label before its stances", { cards: [] }, true, ["ハイドクローラー"], [...T8_ALL, "強化状態プラン", "ハイドクローラー"]],
    ["a sheet at batch 10 gains only 暴れ, even with catalogue cards deleted", { cards: [], planSeeded: 10 }, false, ["デビルステップ"], ["暴れ"]],
    ["a sheet at batch 9 also gains the stance labels no plan card uses", { cards: [card("x", 0, [], { label: "踏み込み", tab: "plan" })], planSeeded: 9 }, false, ["デビルステップ", "踏み込み"], ["暴れ", "デビルステップ"]],
    ["an older kit sheet gets the kit label from batch 5", { cards: [], planSeeded: 4 }, true, [], ["床割れ", "トドメ", "暴れ", "横に強い技", "メモリノイズ", "強化状態プラン"]],
    ["a non-kit character never gets the kit label", { cards: [], planSeeded: 4 }, false, [], ["床割れ", "トドメ", "暴れ", "横に強い技", "メモリノイズ"]],
    [
      "a stance label used by a moves card is still added; a catalogue label used by any card is not",
      { cards: [card("m", 0, [], { label: "デビルステップ", tab: "moves" }), card("n", 1, [], { label: "暴れ", tab: "moves" })], planSeeded: 9 },
      false,
      ["デビルステップ"],
      ["デビルステップ"],
    ],
  ];
  for (const [name, sheet, kit, stances, want] of rows) {
    it(name, () => expect(planLabelsToAdd(sheet, kit, stances, "tekken8")).toEqual(want));
  }

  it("seeds the Street Fighter 6 catalogue with its kit label only for kit characters", () => {
    expect(planLabelsToAdd({ cards: [] }, false, [], "sf6")).not.toContain("固有の仕組み");
    expect(planLabelsToAdd({ cards: [] }, true, [], "sf6")).toHaveLength(20);
  });

  it("counts 18 plan labels for a character without a power-up state and 19 for Bryan", () => {
    expect(countedPlanLabels("Jin", "tekken8")).toHaveLength(18);
    expect(countedPlanLabels("Bryan", "tekken8")).toHaveLength(19);
    expect(countedPlanLabels("Ryu", "sf6")).toContain(kitLabelOf("sf6"));
  });
});

describe("creating and topping up a sheet", () => {
  it("creates only plan cards for a character without frame data, then adds the default move cards once", async () => {
    freshStore();
    chars();
    const none = fakeFrameData({});
    const id = await createSheet("tekken8", "c-new", "opponent", none, "tekken8");
    let s = listSheets().find((x) => x.id === id)!;
    expect(labels(s, "moves")).toEqual([]);
    expect(labels(s, "plan")).toHaveLength(18);
    expect(s).toMatchObject({ planSeeded: 11, notes: [] });
    expect(s.movesSeeded).toBeUndefined();
    expect(S.readSettings().lastChar).toEqual({ opponent: "c-new" });
    // Every plan card has a position at each column count.
    for (const c of s.cards!) expect(Object.keys(c.posByCols ?? {})).toEqual(["2", "3", "4", "5"]);

    const some = fakeFrameData({ Newcomer: [rawMove("New-1", "1", "Jab")] });
    s = (await topUpStoredSheet(id, some, "tekken8"))!;
    expect(labels(s, "moves")).toEqual(["下段"]);
    expect(s.movesSeeded).toBe(1);
    expect(s.touched).toBeUndefined();
    expect(s.cards!.every((c) => c.u === undefined)).toBe(true);
    const again = await topUpStoredSheet(id, some, "tekken8");
    expect(labels(again, "moves")).toEqual(["下段"]);
  });

  it("returns the existing sheet of the character and records the role's last character", async () => {
    freshStore();
    chars();
    const fd = fakeFrameData({ Jin: [rawMove("Jin-1", "1", "Jab")] });
    const a = await createSheet("tekken8", "c-jin", "opponent", fd, "tekken8");
    const b = await createSheet("tekken8", "c-jin", "your", fd, "tekken8");
    expect(b).toBe(a);
    expect(listSheets()).toHaveLength(1);
    expect(S.readSettings().lastChar).toEqual({ opponent: "c-jin", your: "c-jin" });
    const s = listSheets()[0];
    expect(labels(s, "moves")).toEqual(["下段"]);
    expect(s.cards!.find((c) => c.tab === "moves")!.order).toBe(0);
    expect(Math.min(...s.cards!.filter((c) => c.tab === "plan").map((c) => c.order!))).toBe(1);
  });

  it("makes one sheet when two openings of the same character overlap", async () => {
    freshStore();
    chars();
    const fd = fakeFrameData({ Jin: [rawMove("Jin-1", "1", "Jab")] });
    const [a, b] = await Promise.all([createSheet("tekken8", "c-jin", "opponent", fd, "tekken8"), createSheet("tekken8", "c-jin", "your", fd, "tekken8")]);
    expect(a).toBe(b);
    expect(listSheets()).toHaveLength(1);
  });

  it("tops up nothing while a named character's moves are still loading, and is idempotent afterwards", () => {
    freshStore();
    const old: Sheet = { id: "s", gameId: "tekken8", characterId: "c", cards: [card("p", 0, [line("e", "p", 0), line("k", "p", 1, { text: "keep" })], { label: "確反", tab: undefined })], planSeeded: 2 };
    const fd = fakeFrameData({});
    expect(topUpSheet(old, "Jin", null, fd, "tekken8")).toBeNull();
    const once = topUpSheet(old, "Jin", [], fd, "tekken8")!;
    expect(once.cards![0]).toMatchObject({ tab: "plan" });
    expect(once.cards![0].lines!.map((l) => [l.id, l.order])).toEqual([["k", 0]]);
    expect(labels(once)).not.toContain(undefined);
    expect(labels(once).filter((l) => l === "確反")).toHaveLength(1);
    expect(once.planSeeded).toBe(11);
    expect(topUpSheet(once, "Jin", [], fd, "tekken8")).toBeNull();
  });
});

describe("tab of a card", () => {
  const rows: Array<[Partial<Card>, string[], string]> = [
    [{ tab: "moves", label: "確反" }, [], "moves"],
    [{ label: "下段" }, [], "moves"],
    [{ label: "ガードで有利" }, [], "moves"],
    [{ label: "ヒートプラン" }, [], "plan"],
    [{ label: "投げ・シミー" }, [], "plan"],
    [{ label: "風神ステップ" }, ["風神ステップ"], "moves"],
    [{ label: "風神ステップ" }, [], "plan"],
    [{ label: "  " }, [], "plan"],
    [{ label: "確反" }, [], "plan"],
  ];
  for (const [c, defaults, want] of rows) {
    it(`reads ${JSON.stringify(c)} as ${want}`, () => expect(tabOfCard(c, defaults)).toBe(want));
  }

  it("shows a numbered label translated with its number after a space", () => {
    expect(displayCardLabel("確反2", "en", undefined, "tekken8")).toBe("Punishers 2");
    expect(displayCardLabel("確反2", "ja", undefined, "tekken8")).toBe("確反2");
    expect(displayCardLabel("ヒート", "en", undefined, "tekken8")).not.toBe("ヒート");
    expect(displayCardLabel("前心", "en", (ja) => (ja === "前心" ? "Zenshin" : undefined), "tekken8")).toBe("Zenshin");
  });

  it("names every character's stance labels in English and Korean, the glossary's English first", () => {
    const index = fileURLToPath(new URL("../../../public/framedata/t8/index.json", import.meta.url));
    const roster = (JSON.parse(readFileSync(index, "utf8")) as { characters: { displayName: string }[] }).characters;
    const japanese = /[\u3040-\u30ff\u3400-\u9fff]/;
    let seen = 0;
    for (const { displayName: name } of roster) {
      for (const label of stanceLabelsOf(name, "tekken8")) {
        for (const lang of ["en", "ko"] as const) {
          const shown = displayCardLabel(label, lang, undefined, "tekken8");
          expect(shown, `${name} ${label} (${lang})`).not.toMatch(japanese);
        }
        seen++;
      }
    }
    expect(seen).toBeGreaterThan(90);
    expect(displayCardLabel("デビルステップ", "en", undefined, "tekken8")).toBe("Devil Step");
    expect(displayCardLabel("デビルステップ", "ko", undefined, "tekken8")).toBe("데빌 스텝");
    expect(displayCardLabel("デュアルブート2", "en", undefined, "tekken8")).toBe("Dual Boot 2");
    const glossary = (ja: string) => (ja === "前心" ? "Zanshin (glossary)" : undefined);
    expect(displayCardLabel("前心", "en", glossary, "tekken8")).toBe("Zanshin (glossary)");
    expect(displayCardLabel("前心", "ko", glossary, "tekken8")).toBe("전심");
  });
});

describe("automatic layout by chip", () => {
  const plan = (labelsIn: string[], over: Partial<Card> = {}) => labelsIn.map((l, i) => card("k" + i, i, [], { label: l, ...over }));
  const pos = (m: Map<string, { x: number; y: number }>) => [...m.values()].map((p) => `${p.x},${p.y}`);

  it("puts each chip group on its own rows with at most 4 per row in TEKKEN 8", () => {
    const cards = plan(["近距離", "攻め", "確反", "置き", "スカ確", "壁際"]);
    const m = layoutByChip(cards, 5, "tekken8");
    // rps: 攻め 置き スカ確; situation: 壁際; risky: 確反; range: 近距離
    expect([m.get("k1"), m.get("k3"), m.get("k4")]).toEqual([{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 2, y: 0 }]);
    expect(m.get("k5")).toEqual({ x: 0, y: 2 });
    expect(m.get("k2")).toEqual({ x: 0, y: 4 });
    expect(m.get("k0")).toEqual({ x: 0, y: 6 });
  });

  it("wraps a fifth range card at 5 columns in TEKKEN 8 and lets misc cards use the full width", () => {
    const range = plan(["近距離", "中距離", "遠距離", "近距離", "中距離"]);
    expect(pos(layoutByChip(range, 5, "tekken8"))).toEqual(["0,0", "1,0", "2,0", "3,0", "0,2"]);
    const misc = plan(["a", "b", "c", "d", "e"]);
    expect(pos(layoutByChip(misc, 5, "tekken8"))).toEqual(["0,0", "1,0", "2,0", "3,0", "4,0"]);
  });

  it("spreads 7 Street Fighter 6 cards of one chip at 5 columns into rows of 4 and 3", () => {
    const cards = plan(["差し込み", "置き", "差し返し", "差し込み", "置き", "差し返し", "差し込み"]);
    const m = layoutByChip(cards, 5, "sf6");
    const rows = new Map<number, number>();
    for (const p of m.values()) rows.set(p.y, (rows.get(p.y) ?? 0) + 1);
    expect([...rows.entries()].sort()).toEqual([[0, 4], [2, 3]]);
  });

  it("counts a large card as two columns and starts a new row when it does not fit", () => {
    const cards = [card("a", 0, [], { label: "攻め" }), card("b", 1, [], { label: "置き" }), card("c", 2, [], { label: "スカ確", size: "large" })];
    const m = layoutByChip(cards, 3, "tekken8");
    expect(m.get("c")).toEqual({ x: 0, y: 2 });
  });

  it("hands the cards' order values out again in 4-column reading order", () => {
    const cards = [card("r", 5, [], { label: "近距離" }), card("a", 7, [], { label: "攻め" })];
    const laid = relayCards(cards, "tekken8");
    expect(laid.map((c) => [c.id, c.order, c.pos])).toEqual([["r", 7, { x: 0, y: 2 }], ["a", 5, { x: 0, y: 0 }]]);
  });
});

describe("resolving the pair", () => {
  const sheets = [
    { id: "s1", gameId: "g", characterId: "jin" },
    { id: "s2", gameId: "g", characterId: "kaz" },
    { id: "s3", gameId: "g", characterId: "law" },
    { id: "x1", gameId: "other", characterId: "ryu" },
  ] as Sheet[];
  const rows: Array<[string, Parameters<typeof resolvePair>[0], object, [string | null, string | null, boolean, string]]> = [
    ["both ids", { your: "s1", opp: "s2" }, {}, ["s1", "s2", false, "opponent"]],
    ["a missing side takes the role's last character", { your: "s1", opp: "zz" }, { opponent: "law" }, ["s1", "s3", false, "opponent"]],
    ["a missing side without a last character takes another sheet of the game", { your: "zz", opp: "s3" }, {}, ["s1", "s3", false, "opponent"]],
    ["a lone sheet of its game fills both sides", { your: "x1", opp: "zz" }, {}, ["x1", "x1", false, "opponent"]],
    ["neither id known", { your: "a", opp: "b" }, {}, [null, null, true, "opponent"]],
    ["only id with tab your", { id: "s2", tab: "your" }, { opponent: "jin" }, ["s2", "s1", false, "your"]],
    ["only id, opponent role", { id: "s2" }, { your: "law" }, ["s3", "s2", false, "opponent"]],
    ["unknown id", { id: "nope" }, {}, [null, null, true, "opponent"]],
    ["nothing given and nothing remembered", {}, {}, ["s1", "s2", false, "opponent"]],
    ["nothing given reopens the last pair with its tab", {}, { matchup: { your: "s3", opp: "s1", tab: "your" } }, ["s3", "s1", false, "your"]],
    ["nothing given reopens the last single sheet", {}, { matchup: { id: "s2" }, your: "law" }, ["s3", "s2", false, "opponent"]],
    ["nothing given puts the user's own character on its side", {}, { your: "kaz" }, ["s2", "s1", false, "opponent"]],
    ["a last pair whose sheet is gone gives way to the user's own character", {}, { matchup: { your: "gone", opp: "s1" }, your: "law", opponent: "kaz" }, ["s3", "s2", false, "opponent"]],
  ];
  for (const [name, req, last, [y, o, nf, role]] of rows) {
    it(name, () => {
      const r = resolvePair(req, sheets, last);
      expect([r.yourSheet?.id ?? null, r.oppSheet?.id ?? null, r.notFound, r.activeRole]).toEqual([y, o, nf, role]);
    });
  }
  it("shows the first sheet twice when there is only one", () => {
    const r = resolvePair({}, [sheets[0]]);
    expect([r.yourSheet?.id, r.oppSheet?.id]).toEqual(["s1", "s1"]);
  });
});

describe("label migrations", () => {
  const migrate = (cards: Card[]) => {
    freshStore();
    saveSheetSync({ id: "sheet-1", gameId: "g", characterId: "c", cards });
    migrateCardLabels();
    return listSheets()[0].cards!;
  };
  const rows: Array<[string, string | undefined, string, string]> = [
    ["壁に接触するとチュンバ", "moves", "チュンバ", "moves"],
    ["ミキサカ・マラキ", undefined, "チュンバ", "plan"],
    ["介歩", "plan", "仆歩", "plan"],
    ["気になる技3", "moves", "気になる技", "moves"],
    ["Move to watch", undefined, "気になる技", "plan"],
    ["Move to watch 2", "plan", "気になる技", "plan"],
  ];
  for (const [from, tab, to, wantTab] of rows) {
    it(`renames ${from} to ${to} keeping its tab`, () => {
      const out = migrate([card("a", 0, [line("l", "a", 0, { text: "x" })], { label: from, tab })]);
      expect(out.map((c) => [c.label, c.tab, c.lines!.length])).toEqual([[to, wantTab, 1]]);
    });
  }

  it("merges a renamed card into the card with the new label and tab, appending its missing lines", () => {
    const out = migrate([
      card("old", 0, [line("l1", "old", 0, { moveRef: "M-1", text: "same" }), line("l2", "old", 1, { moveRef: "M-2", text: "extra" })], { label: "介歩", tab: "plan" }),
      card("new", 1, [line("n1", "new", 0, { moveRef: "M-1", text: "same" })], { label: "仆歩", tab: "plan" }),
    ]);
    expect(out.map((c) => c.id)).toEqual(["new"]);
    expect(out[0].lines!.map((l) => l.moveRef)).toEqual(["M-1", "M-2"]);
    expect(S.readTombstones(K.cardsDeleted).map((t) => t.id)).toEqual(["old"]);
  });

  it("never merges numbered watch cards", () => {
    const out = migrate([card("a", 0, [], { label: "気になる技2", tab: "plan" }), card("b", 1, [], { label: "気になる技", tab: "plan" })]);
    expect(out.map((c) => c.label)).toEqual(["気になる技", "気になる技"]);
  });
});
