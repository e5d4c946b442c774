import { describe, expect, it } from "vitest";
import type { Card } from "../../../lib/store/sheets";
import { addressIntent, openOppHref } from "../../../lib/sheetpage/pair/addressIntent";
import { closedPalette, paletteAsk, paletteClose, paletteFind, paletteInsert, paletteToggle, type PaletteState } from "../../../lib/sheetpage/pair/paletteState";
import { badgeTarget, pickPress, pickRelease, pickStep, placeTarget, type PickState } from "../../../lib/sheetpage/pair/pickState";
import { pickBadges, type TargetBox } from "../../../lib/sheetpage/pickMode";

const move = { id: "Jin-1,2", text: "ワンツー" };
const box = (id: string, left: number, top: number): TargetBox => ({ id, left, top, width: 100, height: 80 });

describe("pick mode transition", () => {
  const waiting = (selected: string | null): PickState => ({ move, selected });
  it.each<[string, PickState | null, Parameters<typeof pickStep>[1], PickState | null]>([
    ["a chosen move selects the card placed into last while the tab shows it", null, { type: "start", move, order: ["a", "b"], lastPlaced: "b" }, waiting("b")],
    ["a card the tab does not show falls back to the first", null, { type: "start", move, order: ["a", "b"], lastPlaced: "x" }, waiting("a")],
    ["an empty tab selects the Moves to Watch target", waiting("a"), { type: "start", move, order: [], lastPlaced: null }, waiting(null)],
    ["cancel ends pick mode", waiting("a"), { type: "cancel" }, null],
    ["the other tab selects its first card", waiting("a"), { type: "tab", order: ["m1", "m2"] }, waiting("m1")],
    ["the tab key outside pick mode changes nothing", null, { type: "tab", order: ["m1"] }, null],
    ["an arrow moves along the row", waiting("a"), { type: "arrow", boxes: [box("a", 0, 0), box("b", 120, 0)], dir: "right" }, waiting("b")],
    ["an arrow at the edge stays", waiting("b"), { type: "arrow", boxes: [box("a", 0, 0), box("b", 120, 0)], dir: "right" }, waiting("b")],
  ])("%s", (_name, state, ev, want) => {
    expect(pickStep(state, ev)).toEqual(want);
  });

  it("places into the target only while the tab shows it, and reads badge keys", () => {
    expect(placeTarget("b", ["a", "b"])).toBe("b");
    expect(placeTarget("x", ["a", "b"])).toBeUndefined();
    expect(placeTarget(null, ["a"])).toBeUndefined();
    const badges = pickBadges(["a", "b"]);
    expect([badgeTarget(badges, "2"), badgeTarget(badges, "0"), badgeTarget(badges, "9")]).toEqual(["b", null, undefined]);
  });

  it("ends with a mouse press, places a tap that stayed within 10 px and ignores the banner", () => {
    const at = (pointerType: string, x: number, y: number, extra: { onBanner?: boolean; cardId?: string | null } = {}) => ({ pointerType, x, y, onBanner: false, cardId: null, ...extra });
    expect(pickPress(at("mouse", 5, 5, { cardId: "a" }))).toBe("cancel");
    expect(pickPress(at("mouse", 5, 5, { onBanner: true }))).toBeNull();
    expect(pickPress(at("touch", 5, 5, { onBanner: true }))).toBeNull();
    const down = pickPress(at("touch", 5, 5, { cardId: "a" }));
    expect(down).toEqual({ x: 5, y: 5, id: "a" });
    expect(pickRelease(down as { x: number; y: number; id: string }, at("touch", 11, 13))).toBe("a");
    expect(pickRelease(down as { x: number; y: number; id: string }, at("touch", 5, 16))).toBeNull();
    expect(pickRelease({ x: 0, y: 0, id: null }, at("pen", 0, 0))).toBeNull();
  });
});

describe("what the address asks for", () => {
  const card = (id: string, label: string, tab: "plan" | "moves" = "plan", isAux = false) => ({ id, label, tab, isAux }) as Card;
  const cards = [card("m", "下段", "moves"), card("p", "下段"), card("aux", "aux", "plan", true), card("w", "見る技", "moves")];
  it.each<[string, string, { notes: boolean; cardId: string | null; withoutCards: string | null }]>([
    ["nothing beyond the pair", "?your=a&opp=b", { notes: false, cardId: null, withoutCards: null }],
    ["the notes", "?your=a&opp=b&notes", { notes: true, cardId: null, withoutCards: null }],
    ["a card by id", "?cardId=m", { notes: false, cardId: "m", withoutCards: null }],
    ["a card by title, the plan card first", "?card=%E4%B8%8B%E6%AE%B5", { notes: false, cardId: "p", withoutCards: null }],
    ["a title only a moves card has", "?card=%E8%A6%8B%E3%82%8B%E6%8A%80", { notes: false, cardId: "w", withoutCards: null }],
    ["an auxiliary card is never named", "?cardId=aux", { notes: false, cardId: null, withoutCards: null }],
    ["an id before a title", "?cardId=nope&card=%E4%B8%8B%E6%AE%B5", { notes: false, cardId: null, withoutCards: null }],
    ["the cards, dropped from the address with the rest kept", "?your=a&cards&opp=b&notes", { notes: true, cardId: null, withoutCards: "your=a&opp=b&notes=" }],
  ])("%s", (_name, search, want) => {
    expect(addressIntent(search, () => cards)).toEqual(want);
  });

  it("reads the cards only when the address names one", () => {
    let reads = 0;
    addressIntent("?notes&cards", () => (reads++, cards));
    expect(reads).toBe(0);
  });

  it("opens an opponent beside the user's sheet on the user's tab, else alone", () => {
    expect(openOppHref("your", "y1", "o 2")).toBe("/sheet?your=y1&opp=o+2&tab=your");
    expect(openOppHref("opponent", "y1", "o 2")).toBe("/sheet?id=o%202");
  });
});

describe("move search state", () => {
  const open: PaletteState = { open: true, nonce: 2, request: { nonce: 5, name: "Jab" }, insertCard: "c1" };
  it.each<[string, PaletteState, PaletteState]>([
    ["Ctrl+F keeps the search and its request", paletteFind(open, false), { open: true, nonce: 2, request: { nonce: 5, name: "Jab" } }],
    ["Ctrl+Shift+F starts a fresh search", paletteFind(open, true), { open: true, nonce: 3, request: null }],
    ["a request with a name", paletteAsk(closedPalette(), "Hook", 9), { open: true, nonce: 0, request: { nonce: 9, name: "Hook" } }],
    ["a request without one keeps the last", paletteAsk(open, undefined, 9), { open: true, nonce: 2, request: { nonce: 5, name: "Jab" } }],
    ["closing leaves insert mode", paletteClose(open), { ...open, open: false, insertCard: null }],
    ["the side tab toggles, never in insert mode", paletteToggle(open), { ...open, open: false, insertCard: null }],
    ["a card's add area", paletteInsert(closedPalette(), "c2"), { open: true, nonce: 0, request: null, insertCard: "c2" }],
  ])("%s", (_name, got, want) => {
    expect(got).toEqual(want);
  });
});
