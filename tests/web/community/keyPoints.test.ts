// Adopting another player's key point from the key-points page: which card of the user's sheet it
// goes into, an older copy taken over rather than doubled, and the user's characters left alone.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { adoptKeyPoint } from "../../../lib/community/keyPoints";
import { configureCommunity, resetCommunityEnvForTests } from "../../../lib/community/env";
import type { FeedItem } from "../../../lib/community/rows";
import { localGame } from "../../../lib/characters/localCharacters";
import { patchSettings, readSettings } from "../../../lib/store/localStore";
import { listSheets, writeCharacters, writeSheets, type Card } from "../../../lib/store/sheets";
import { card, smallSheet } from "../sheets/fixture";
import { freshStore } from "../store/helpers";

let marks: string[];

beforeEach(() => {
  freshStore();
  marks = [];
  configureCommunity({
    configured: () => true,
    userId: async () => "u1",
    client: async () => ({ rpc: async (name: string, args: { p_note_id?: string }) => (name === "community_mark_adopted" && marks.push(String(args.p_note_id)), { data: true, error: null }) }) as never,
  });
  const game = localGame().id;
  writeCharacters([{ id: "char-jin", gameId: game, name: "仁", nameEn: "Jin" }, { id: "char-law", gameId: game, name: "ロウ", nameEn: "Law" }]);
  patchSettings({ lastChar: { your: "char-law", opponent: "char-law" } });
});
afterEach(() => resetCommunityEnvForTests());

const item = (over: Partial<FeedItem> = {}): FeedItem =>
  ({ kind: "summary", id: "kp-1", charId: "jin", cardLabel: "確反", text: "ガードしたら Jab で返す", refs: [{ id: "Jin-1", name: "Jab" }, { id: "Jin-4", name: "Kick" }], author: "A", ...over }) as FeedItem;
const roster = { displayNameOf: (id: string) => (id === "jin" ? "Jin" : null) };
const jinSheet = (cards: Card[]) => writeSheets([smallSheet({ id: "sheet-jin", gameId: localGame().id, characterId: "char-jin", cards: cards.map((c) => ({ ...c, sheetId: "sheet-jin" })) })]);
const cardsOf = () => listSheets().find((s) => s.id === "sheet-jin")!.cards!;

describe("adopting a community key point", () => {
  it("uses the user's existing sheet and leaves the last-opened characters of both sides as they were", async () => {
    jinSheet([card("P", 0, [], { label: "確反" })]);
    expect(await adoptKeyPoint(item(), roster)).toEqual({ ok: true, charName: "Jin" });
    expect(listSheets()).toHaveLength(1);
    expect(readSettings().lastChar).toEqual({ your: "char-law", opponent: "char-law" });
    const copy = cardsOf()[0].summaryItems!.find((i) => i.srcId === "kp-1")!;
    expect(copy).toMatchObject({ text: "ガードしたら Jab で返す", author: "A", refs: [{ id: "Jin-1", name: "Jab" }] });
    expect(marks).toEqual(["kp-1"]);
  });

  it.each([
    { name: "a numbered card of the label", cards: [card("M", 0, [], { label: "確反2", tab: "moves" })], into: "M" },
    { name: "the exact label before a numbered one", cards: [card("N", 0, [], { label: "確反2" }), card("E", 1, [], { label: "確反", tab: "moves" })], into: "E" },
    { name: "a plan card before a moves card", cards: [card("M", 0, [], { label: "確反", tab: "moves" }), card("P", 1, [], { label: "確反" })], into: "P" },
  ])("goes into $name", async ({ cards, into }) => {
    jinSheet(cards);
    await adoptKeyPoint(item(), roster);
    expect(cardsOf().filter((c) => (c.summaryItems ?? []).some((i) => i.srcId === "kp-1")).map((c) => c.id)).toEqual([into]);
    expect(cardsOf()).toHaveLength(cards.length);
  });

  it("makes a card of the label only when none matches, in the tab the label's own rule gives", async () => {
    jinSheet([card("X", 0, [], { label: "攻め" })]);
    await adoptKeyPoint(item({ cardLabel: "自分用メモ" }), roster);
    const made = cardsOf().find((c) => c.label === "自分用メモ")!;
    expect(made.summaryItems!.map((i) => i.srcId)).toEqual(["kp-1"]);
    expect(made.tab).toBeUndefined();
  });

  it("takes over an older adopted copy as a key point instead of adding a second copy, and counts no new adoption", async () => {
    jinSheet([card("P", 0, [], { label: "確反", adoptedSummaries: [{ id: "kp-1", text: "古い Jab の写し", refs: [{ id: "Jin-1", name: "Jab" }], author: "A" }] })]);
    await adoptKeyPoint(item(), roster);
    const c = cardsOf()[0];
    expect(c.adoptedSummaries).toBeUndefined();
    expect(c.summaryItems!.map((i) => [i.text, i.srcId, i.author])).toEqual([["古い Jab の写し", "kp-1", "A"]]);
    expect(marks).toEqual([]);
    await adoptKeyPoint(item(), roster);
    expect(cardsOf()[0].summaryItems).toHaveLength(1);
  });
});
