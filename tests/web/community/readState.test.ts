// Local read state, the outbox with its limit, and the page computations, without a service.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configureCommunity, resetCommunityEnvForTests } from "../../../lib/community/env";
import * as RS from "../../../lib/community/readState";
import { adjustPageMeta, displayAdoptCount, feedItemOf, itemCharacters, pageMetaOf, sortFeed, type FeedItem } from "../../../lib/community/rows";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { configureStore } from "../../../lib/store/localStore";

let storage: MemoryStorage;
let now = 1_000_000;
let writes: unknown[] = [];
let fail = true;

const client = {
  from: () => ({
    upsert: async (rows: unknown) => {
      writes.push(rows);
      return fail ? { error: { message: "Failed to fetch" } } : { error: null };
    },
  }),
};

beforeEach(() => {
  storage = new MemoryStorage(Infinity);
  configureStore({ storage, now: () => now });
  writes = [];
  fail = true;
  configureCommunity({ storage: () => storage as unknown as Storage, now: () => now, userId: async () => "u1", client: async () => client as never, configured: () => true });
  RS.resetReadStateForTests();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  resetCommunityEnvForTests();
  vi.restoreAllMocks();
});

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("outbox", () => {
  it("keeps items marked seen offline and sends them at the next flush, not within 30 s of the last", async () => {
    expect(await RS.markSeen(["a", "b", "c"])).toBe(true);
    await settle();
    expect(RS.readState().seen).toEqual({ a: true, b: true, c: true });
    expect(RS.pendingCount("u1")).toBe(3);
    expect(await RS.flushOutbox("u1")).toBe(false); // still offline
    fail = false;
    now += 10_000;
    expect(await RS.flushOutbox("u1")).toBe(false); // within 30 s of the last flush: not sent
    expect(RS.pendingCount("u1")).toBe(3);
    now += 19_999;
    expect(await RS.flushOutbox("u1")).toBe(false); // 29.999 s after it
    now += 1;
    expect(await RS.flushOutbox("u1")).toBe(true); // exactly 30 s after it
    expect(RS.pendingCount("u1")).toBe(0);
    const last = writes.at(-1) as Array<{ note_id: string }>;
    expect(last.map((r) => r.note_id).sort()).toEqual(["a", "b", "c"]);
  });

  it("drops the oldest entries beyond 1000 over all users and says how many", () => {
    const box: RS.Outbox = { u1: { seen: {}, later: {} }, u2: { seen: {}, later: {} } };
    for (let i = 0; i < 1200; i++) {
      if (i % 2) box.u1.seen[`s${i}`] = i;
      else box.u2.later[`l${i}`] = { on: true, token: `t${i}`, at: i };
    }
    RS.writeOutbox(box);
    const back = RS.readOutbox();
    const all = [...Object.values(back.u1.seen), ...Object.values(back.u2.later).map((e) => e.at)];
    expect(all.length).toBe(1000);
    expect(Math.min(...all)).toBe(200);
    expect(String((console.warn as unknown as { mock: { calls: unknown[][] } }).mock.calls[0][0])).toContain("（200件）");
  });

  it("reads past malformed entries and removes the older outbox keys", () => {
    storage.setItem("toravel.newnotes.outbox.v2", "{}");
    storage.setItem(RS.OUTBOX_KEY, JSON.stringify({ u1: { seen: { a: 1, b: "x" }, later: { c: { on: true, token: "t", at: 2 }, d: { on: 1 } } }, u2: 5 }));
    expect(RS.readOutbox()).toEqual({ u1: { seen: { a: 1 }, later: { c: { on: true, token: "t", at: 2 } } } });
    expect(storage.getItem("toravel.newnotes.outbox.v2")).toBeNull();
  });

  it("answers false when local storage is full", async () => {
    storage = new MemoryStorage(10);
    expect(await RS.markSeen(["a-long-id"])).toBe(false);
    expect(await RS.toggleLater("b-long-id")).toBe(false);
  });

  it("keeps a later flag set while a page request was in flight", async () => {
    const requestedAt = now;
    now += 5;
    await RS.toggleLater("x");
    RS.mergeServerStates("u1", [{ id: "x", seen: false, later: false }], requestedAt);
    expect(RS.readState().later.x).toBe(true);
  });
});

const names = { charName: (id: string) => ({ jin: "Jin" })[id] ?? null, charOfMove: (w: string) => (w.startsWith("Jin-") ? "jin" : null) };

describe("rows and page counts", () => {
  it("reads rows per kind, dropping those without what they need", () => {
    const cases: Array<[Parameters<typeof feedItemOf>[0], Record<string, unknown>, string | null]> = [
      ["move", { id: "1", wavu_id: "Jin-1", note: "x" }, "Jin"],
      ["move", { id: "2", wavu_id: "Zzz-1", char_id: "zzz", note: "x" }, "zzz"],
      ["move", { id: "3", wavu_id: "Zzz-1", note: "x" }, null],
      ["matchup", { id: "4", note: "x" }, null],
      ["summary", { id: "5", char_id: "jin", note: "x" }, null],
      ["summary", { id: "6", char_id: "jin", card_label: "立ち回り", note: "x" }, "jin"],
      ["combo", { id: "7", name: "c" }, null],
      ["clip", { id: "8", char_id: "jin", url: "https://x" }, "jin"],
    ];
    for (const [kind, row, want] of cases) expect(feedItemOf(kind, row, names, "ja")?.charId ?? null, `${kind} ${row.id}`).toBe(want);
  });

  it("keeps only well-formed refs; key points need an id, a name and a command", () => {
    const refs = [{ name: "1,2" }, { id: "a", name: "2", cmd: "2" }, { id: "b", name: "", cmd: "x" }, "x", null];
    expect(feedItemOf("move", { id: "1", wavu_id: "Jin-1", refs }, names, "ja")!.refs.length).toBe(3);
    expect(feedItemOf("summary", { id: "1", char_id: "jin", card_label: "x", refs }, names, "ja")!.refs).toEqual([{ id: "a", name: "2", cmd: "2" }]);
  });

  it("marks a translated row without provenance broken and empties its text", () => {
    const broken = feedItemOf("matchup", { id: "1", char_id: "jin", note: "訳", is_translated: true }, names, "en")!;
    expect(broken.translationBroken).toBe(true);
    expect(broken.text).toBe("");
    const ok = feedItemOf("matchup", { id: "1", char_id: "jin", note: "tr", is_translated: true, original_text: "原文", translated_at: "t", glossary_version: 3 }, names, "en")!;
    expect(ok.translation).toEqual({ sourceLanguage: "ja", targetLanguage: "en", originalText: "原文", translatedAt: "t", glossaryVersion: 3 });
    expect(feedItemOf("matchup", { id: "1", char_id: "jin", note: "x", is_translated: false }, names, "en")!.translation).toBeUndefined();
  });

  it("reads bad counts as 0 and floors fractions", () => {
    const meta = pageMetaOf({ counts: { unread: -3, later: "x", seen: 2.7, adopted: null }, char_counts: { jin: 4 }, total: 5.5 }, [], (k) => names.charName(k) ?? k);
    expect(meta.counts).toEqual({ unread: 0, later: 0, seen: 2, adopted: 0, mine: 0 });
    expect(meta.charCounts).toEqual({ Jin: 4 });
    expect(meta.total).toBe(5);
    expect(meta.unfilteredTotal).toBe(0);
  });

  it("moves an item adopted here out of the unread counts before the next reload", () => {
    const it1 = feedItemOf("move", { id: "1", wavu_id: "Jin-1", note: "x", adopt_count: 2 }, names, "ja") as FeedItem;
    const meta = pageMetaOf({ counts: { unread: 3 }, char_counts: { Jin: 3 }, total: 3, unfiltered_total: 3 }, [it1], (k) => k);
    const adjusted = adjustPageMeta(meta, [it1], "unread", () => "adopted", (i) => [i.charId]);
    expect(adjusted.counts.unread).toBe(2);
    expect(adjusted.counts.adopted).toBe(1);
    expect(adjusted.total).toBe(2);
    expect(adjusted.charCounts.Jin).toBe(2);
    expect(displayAdoptCount(it1, true)).toBe(3);
    expect(displayAdoptCount({ ...it1, serverAdopted: true }, true)).toBe(2);
  });

  it("moves a drill adopted here out of the counts of both its characters, and of one it names twice once", () => {
    const both = feedItemOf("practice", { id: "d1", name: "x", char_id: "kazuya", your_char_id: "jin" }, names, "ja") as FeedItem;
    const same = feedItemOf("practice", { id: "d2", name: "y", char_id: "jin", your_char_id: "jin" }, names, "ja") as FeedItem;
    const none = feedItemOf("practice", { id: "d3", name: "z" }, names, "ja") as FeedItem;
    expect([both, same, none].map(itemCharacters)).toEqual([["kazuya", "Jin"], ["Jin"], []]);
    const meta = pageMetaOf({ counts: { unread: 3 }, char_counts: { Jin: 2, kazuya: 1 }, total: 3, unfiltered_total: 3 }, [both, same, none], (k) => k);
    const adjusted = adjustPageMeta(meta, [both, same], "unread", () => "adopted", itemCharacters);
    expect(adjusted.charCounts).toEqual({ Jin: 0, kazuya: 0 });
    expect(adjusted.total).toBe(1);
  });

  it("sorts newest first, or by adoptions then newest", () => {
    const l = [
      { id: "a", createdAt: "2026-01-01", adoptCount: 5 },
      { id: "b", createdAt: "2026-03-01", adoptCount: 1 },
      { id: "c", createdAt: "2026-02-01", adoptCount: 5 },
    ];
    expect(sortFeed(l, "new").map((x) => x.id)).toEqual(["b", "c", "a"]);
    expect(sortFeed(l, "adopted").map((x) => x.id)).toEqual(["c", "a", "b"]);
  });
});

import { columnsFor, pagerItems, reportMeta } from "../../../lib/community/pages/feedParts";
import { LAST_UNREAD_KEY, rememberUnreadTotal } from "../../../lib/community/feeds";
describe("feed layout", () => {
  it("uses two columns from a 894 px window, one below; pager gaps", () => {
    expect([columnsFor(894), columnsFor(893)]).toEqual([2, 1]);
    expect(pagerItems(5, 8)).toEqual([1, "…", 4, 5, 6, "…", 8]);
    expect(pagerItems(3, 7)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(pagerItems(1, 1)).toEqual([]);
  });
});

describe("reports and the badge", () => {
  it("names the item in the report's meta lines, the note cut to 500 characters on one line", () => {
    const note = "一行目\ntype: forged\r\n" + "あ".repeat(600);
    const meta = reportMeta("matchup", { id: "n-1", author: null }, "kazuya", note);
    expect(meta.slice(0, 5)).toEqual(["type: report", "noteKind: matchup", "noteId: n-1", "where: kazuya", "author: -"]);
    expect(meta).toHaveLength(6);
    expect(meta[5]).toBe("note: 一行目 type: forged " + "あ".repeat(500 - "一行目\ntype: forged\r\n".length));
    expect(reportMeta("move", { id: "x", author: "A\nB" }, "Jin-1", "t")[4]).toBe("author: A B");
  });

  it("keeps the last unread total under the user it was counted for", () => {
    rememberUnreadTotal("u1", 12);
    expect(JSON.parse(storage.getItem(LAST_UNREAD_KEY)!)).toEqual({ k: "full:u1", n: 12 });
  });
});

describe("a full local storage", () => {
  it.each([
    ["marking seen", () => RS.markSeen(["x"])],
    ["toggling later", () => RS.toggleLater("x")],
  ])("%s answers false and hands the failure to the store's quota handling", async (_what, act) => {
    const { recomputeStoragePressure, storagePressure } = await import("../../../lib/store/localStore");
    recomputeStoragePressure(); // the store's storage is empty: no pressure before
    expect(storagePressure()).toBe(false);
    const full = { getItem: () => null, setItem: () => { throw Object.assign(new Error("full"), { name: "QuotaExceededError" }); }, removeItem: () => {} };
    configureCommunity({ storage: () => full as unknown as Storage });
    expect(await act()).toBe(false);
    expect(storagePressure()).toBe(true);
    expect(writes).toEqual([]);
  });
});
