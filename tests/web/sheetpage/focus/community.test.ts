// Taking other players' card summaries and common focus items over, the suggestion strips' state
// rule, and My Focus following the character the Street Fighter 6 scan reports as the user's.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { adoptCommunitySummary } from "../../../../lib/sheets/communityCopies";
import { hasCommunitySummary, removeCommunitySummary } from "../../../../lib/sheetpage/focus/focusRules";
import { cachedTopPinned, readSuggest, refreshTopPinned, suggestionsShown, writeSuggest } from "../../../../lib/sheetpage/focus/communityData";
import { configureCommunity, resetCommunityEnvForTests } from "../../../../lib/community/env";
import { focusItems, followScannedOwnCharacter } from "../../../../lib/sheetpage/focus/focusStore";
import { adoptCommonFocus, unadoptCommonFocus } from "../../../../lib/sheetpage/focus/FocusCommunity";
import { adoptedByText } from "../../../../lib/sheetpage/focus/CommunityParts";
import { saveFocusItem } from "../../../../lib/sheetpage/focus/focusRecords";
import { readSettings, patchSettings, writeJson } from "../../../../lib/store/localStore";
import { K } from "../../../../lib/store/keys";
import { writeCharacters } from "../../../../lib/store/sheets";
import { card, smallSheet } from "../../sheets/fixture";
import { freshStore } from "../../store/helpers";

beforeEach(() => {
  freshStore();
});

const row = { id: "cs-1", text: "Punish with Jab after a block", refs: [{ id: "Jin-1", name: "Jab" }, { id: "Jin-4", name: "Kick" }], author: "A" };

describe("adopting a community card summary", () => {
  it("copies it first into the exact-label card with the flag, pruning refs not named in the text", () => {
    const s = smallSheet({ cards: [card("P2", 0, [], { label: "確反2" }), card("P", 1, [], { label: "確反", summaryItems: [{ id: "sum-own", text: "mine", order: 0 }] })] });
    const out = adoptCommunitySummary(s, "確反", row, "pinned", "sum-new");
    expect(out.result).toBe("line");
    const items = out.sheet!.cards!.find((c) => c.id === "P")!.summaryItems!;
    expect(items.map((i) => [i.id, i.order, i.srcId, i.pinned])).toEqual([["sum-new", 0, "cs-1", true], ["sum-own", 1, undefined, undefined]]);
    expect(items[0].refs).toEqual([{ id: "Jin-1", name: "Jab" }]);
    expect(items[0].author).toBe("A");
    expect(out.sheet!.qcOrder).toEqual(["sum-new"]);
    expect(hasCommunitySummary(out.sheet, "cs-1", "pinned")).toBe(true);
    expect(hasCommunitySummary(out.sheet, "cs-1", "focused")).toBe(false);
  });

  it("only sets the flag on an existing copy, and answers on when it is already set", () => {
    const first = adoptCommunitySummary(smallSheet(), "A", row, "pinned", "sum-new").sheet!;
    const again = adoptCommunitySummary(first, "A", row, "focused", "sum-other");
    expect(again.result).toBe("flag");
    const copies = again.sheet!.cards!.flatMap((c) => c.summaryItems ?? []).filter((i) => i.srcId === "cs-1");
    expect(copies.map((i) => [i.id, i.pinned, i.focused])).toEqual([["sum-new", true, true]]);
    expect(again.sheet!.focusOrder).toEqual(["sum-new"]);
    expect(adoptCommunitySummary(again.sheet!, "A", row, "focused", "x")).toEqual({ sheet: null, result: "on" });
    expect(adoptCommunitySummary(again.sheet!, "A", row, null, "x")).toEqual({ sheet: null, result: "on" });
  });

  it("goes into the given card even when another card matches the label", () => {
    const out = adoptCommunitySummary(smallSheet(), "A", row, null, "sum-new", "B");
    expect(out.sheet!.cards!.find((c) => c.id === "B")!.summaryItems!.map((i) => i.srcId)).toEqual(["cs-1"]);
    expect(out.sheet!.cards!.find((c) => c.id === "A")!.summaryItems).toBeUndefined();
    expect(out.sheet!.qcOrder).toEqual(["a1"]);
  });

  it("keeps an older single summary as the first own item instead of losing it", () => {
    const s = smallSheet({ cards: [card("P", 0, [], { label: "確反", summary: "old text" })] });
    const c = adoptCommunitySummary(s, "確反", row, null, "sum-new").sheet!.cards![0];
    expect(c.summary).toBeUndefined();
    expect(c.summaryItems!.map((i) => [i.text, i.srcId])).toEqual([[row.text, "cs-1"], ["old text", undefined]]);
  });

  it("creates a card of the label holding only the copy when none matches", () => {
    const out = adoptCommunitySummary(smallSheet(), "起き攻め", row, "focused", "sum-new");
    expect(out.result).toBe("card");
    const made = out.sheet!.cards!.find((c) => c.label === "起き攻め")!;
    expect(made.lines).toEqual([]);
    expect(made.summaryItems!.map((i) => [i.id, i.focused])).toEqual([["sum-new", true]]);
  });

  it("removing clears the flag on every copy and leaves other flags and copies in place", () => {
    const s = adoptCommunitySummary(adoptCommunitySummary(smallSheet(), "A", row, "pinned", "sum-new").sheet!, "A", row, "focused", "x").sheet!;
    const out = removeCommunitySummary(s, "cs-1", "pinned");
    expect(out.result).toBe(true);
    const copy = out.sheet!.cards!.flatMap((c) => c.summaryItems ?? []).find((i) => i.srcId === "cs-1")!;
    expect([copy.pinned, copy.focused]).toEqual([false, true]);
    expect(removeCommunitySummary(out.sheet!, "cs-1", "pinned")).toEqual({ sheet: null, result: false });
  });
});

describe("suggestion strips", () => {
  it.each([
    [undefined, true, true],
    [undefined, false, false],
    ["open", false, true],
    ["open", true, true],
    ["done", true, false],
    ["done", false, false],
  ] as const)("state %s with an empty band %s shows: %s", (state, empty, shown) => {
    expect(suggestionsShown(state, empty)).toBe(shown);
  });

  it("keeps the fetched top moves in the store, which drops them first when a write hits the quota", async () => {
    const { storage } = freshStore({ quota: 400_000 });
    const rows = [1, 2, 3, 4, 5].map((i) => ({ card_label: " 確反 ", wavu_id: `Jin-${i}`, cnt: 9 }));
    const client = { rpc: async () => ({ data: rows, error: null }) };
    configureCommunity({ configured: () => true, client: async () => client as never, storage: () => null });
    try {
      expect(await refreshTopPinned("jin")).toHaveLength(4);
      expect(cachedTopPinned("jin").map((x) => x.wavuId)).toEqual(["Jin-1", "Jin-2", "Jin-3", "Jin-4"]);
      writeSuggest("jin", "open");
      expect(readSuggest()).toEqual({ jin: "open" });
      storage.setItem(K.qcTopCache, JSON.stringify({ pad: "c".repeat(150_000) }));
      storage.setItem("toravel.fill", "f".repeat(150_000));
      writeJson(K.matchLogs, [{ id: "m", pad: "p".repeat(120_000) }]);
      expect(cachedTopPinned("jin")).toEqual([]);
      expect(readSuggest()).toEqual({ jin: "open" });
    } finally {
      resetCommunityEnvForTests();
    }
  });

  it("shows none of a cached list that holds a malformed entry", () => {
    writeJson(K.qcTopCache, { jin: [{ cardLabel: "確反", wavuId: "Jin-1" }, { cardLabel: "確反" }] });
    expect(cachedTopPinned("jin")).toEqual([]);
  });
});

describe("My Focus following the Street Fighter 6 scan", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  function setUp(game: string, en: string) {
    vi.stubGlobal("__TORAVEL_GAME_BUILD__", game);
    writeCharacters([
      { id: "c-ken", gameId: game, name: "ケン", nameEn: "Ken" },
      { id: "c-jp", gameId: game, name: "JP", nameEn: "J.P." },
    ] as never);
    patchSettings({ currentGameId: game, sf6MyChar: { en, at: "2026-12-01T00:00:00.000Z", by: "you" }, focusCharId: "c-ken" });
  }

  it("takes over a newly scanned own character once, matched loosely by English name", () => {
    setUp("sf6", "jp");
    expect(followScannedOwnCharacter()).toBe(true);
    expect(readSettings().focusCharId).toBe("c-jp");
    expect(readSettings().focusSf6MyCharEn).toBe("jp");
    // A pick by hand afterwards stands until the scan reports someone else.
    patchSettings({ focusCharId: "c-ken" });
    expect(followScannedOwnCharacter()).toBe(false);
    expect(readSettings().focusCharId).toBe("c-ken");
  });

  it.each([
    ["sf6", "Nobody"],
    ["tekken8", "J.P."],
  ])("leaves the focus character alone in the %s build for the scanned name %s", (game, en) => {
    setUp(game, en);
    expect(followScannedOwnCharacter()).toBe(false);
    expect(readSettings().focusCharId).toBe("c-ken");
    expect(readSettings().focusSf6MyCharEn).toBeUndefined();
  });
});

describe("adopting a shared common focus item", () => {
  const shared = { id: "cf-1", text: "Breathe, then block the Jab", refs: [{ id: "Jin-1", name: "Jab" }, { id: "Jin-4", name: "Kick" }], author: "A", adoptCount: 3 };

  it("adds one read-only copy at the end of the common column and removes every copy on undo", () => {
    saveFocusItem({ id: "focus-own", gameId: "tekken8", text: "mine", order: 4, createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" });
    expect(adoptCommonFocus(shared, "tekken8")).toBe(true);
    expect(adoptCommonFocus(shared, "tekken8")).toBe(false);
    const copies = focusItems().filter((i) => i.srcId === "cf-1");
    expect(copies.map((c) => [c.gameId, c.text, c.order, c.charId])).toEqual([["tekken8", shared.text, 5, undefined]]);
    expect(copies[0].refs).toEqual([{ id: "Jin-1", name: "Jab" }]);
    expect(unadoptCommonFocus("cf-1")).toBe(1);
    expect(focusItems().map((i) => i.id)).toEqual(["focus-own"]);
  });
});

describe("the adoption count of a community entry", () => {
  it.each([
    ["en", 1, false, "Adopted by 1 player"],
    ["en", 2, false, "Adopted by 2 players"],
    ["en", 1, true, "Adopted by 1 player (you)"],
    ["en", 3, true, "Adopted by 3 players (incl. you)"],
    ["ja", 1, false, "1人が採用しています"],
    ["ko", 2, true, "나를 포함해 2명이 채택했습니다"],
  ] as const)("%s, %i, mine %s: %s", (lang, n, mine, want) => {
    expect(adoptedByText(lang, n, mine)).toBe(want);
  });
});
