// The live-stream rules as tables: reading rows, freshness, language, ordering, the watch address,
// the thumbnail chain and the "ago" texts.
import { describe, expect, it } from "vitest";
import { agoText, filterByLangs, isDropped, sortStreams, staleMinutes, streamFromRow, streamLang, streamsFromRows, thumbnailCandidates, topStreams, watchAddress, type LiveStream } from "../../../lib/streams/liveStream";
import { lookupText } from "../../../lib/texts/texts";
import { stream } from "./fixtures";

const NOW = Date.parse("2026-05-20T12:00:00Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString();

describe("reading stream rows", () => {
  it("maps columns and fields alike; unknown platforms read as YouTube; missing lang and address as null", () => {
    const s = streamFromRow({ platform: "kick", video_id: "v", channel_id: "c", channel_title: "C", title: "T", checked_at: ago(0), viewer_count: 12 })!;
    expect(s).toMatchObject({ platform: "youtube", videoId: "v", channelId: "c", viewerCount: 12, lang: null, watchUrl: null, thumbnailUrl: null });
    expect(streamFromRow({ videoId: "v", channelTitle: "C", title: "T", checkedAt: ago(0) })!.platform).toBe("youtube");
  });

  it.each([
    ["a notice row", { platform: "notice", video_id: "n", channel_title: "x", title: "x", checked_at: ago(0) }],
    ["the update marker", { platform: "youtube", video_id: "update", channel_id: "toravel", channel_title: "x", title: "x", checked_at: ago(0) }],
    ["no video id", { channel_title: "x", title: "x", checked_at: ago(0) }],
    ["no title", { video_id: "v", channel_title: "x", checked_at: ago(0) }],
    ["no channel title", { video_id: "v", title: "x", checked_at: ago(0) }],
    ["no check time", { video_id: "v", channel_title: "x", title: "x" }],
    ["checked 6 hours ago", { video_id: "v", channel_title: "x", title: "x", checked_at: ago(21_600_000) }],
    ["an unreadable check time", { video_id: "v", channel_title: "x", title: "x", checked_at: "yesterday" }],
  ])("leaves out %s", (_n, row) => {
    expect(streamsFromRows([row], NOW)).toEqual([]);
  });

  it("keeps the update marker's video id on another channel", () => {
    expect(streamsFromRows([{ video_id: "update", channel_id: "someone", channel_title: "x", title: "x", checked_at: ago(0) }], NOW)).toHaveLength(1);
  });
});

describe("freshness", () => {
  it.each([
    [0, null, false],
    [1_499_999, null, false],
    [26 * 60_000, 26, false],
    [6 * 3_600_000 - 1, 359, false],
    [7 * 3_600_000, 420, true],
  ])("checked %d ms ago: stale minutes %s, dropped %s", (elapsed, stale, dropped) => {
    const s = { checkedAt: ago(elapsed) };
    expect(staleMinutes(s, NOW)).toBe(stale);
    expect(isDropped(s, NOW)).toBe(dropped);
  });
});

describe("stream language", () => {
  it.each([
    ["a CHZZK stream whatever its title", stream({ platform: "chzzk", title: "鉄拳 ランクマ", lang: "ja" }), "ko"],
    ["a SOOP stream", stream({ platform: "soop", title: "Tekken" }), "ko"],
    ["a niconico stream", stream({ platform: "nico", title: "Tekken", lang: "en" }), "ja"],
    ["lang ja", stream({ lang: "ja", title: "Ranked" }), "ja"],
    ["lang en", stream({ lang: "en", title: "ランクマ" }), "other"],
    ["hiragana in the title", stream({ title: "ランクマッチ　だよ" }), "ja"],
    ["half-width katakana", stream({ title: "ﾗﾝｸﾏ" }), "ja"],
    ["鉄拳 in kanji only", stream({ title: "鉄拳8 段位戦" }), "ja"],
    ["a Korean-titled YouTube stream without lang", stream({ title: "철권 랭크전" }), "ko"],
    ["Hangul only in the channel title", stream({ title: "ranked", channelTitle: "철권왕" }), "ko"],
    ["Chinese only", stream({ title: "铁拳排位" }), "other"],
    ["English", stream({ title: "Tekken ranked grind" }), "other"],
  ])("%s", (_n, s, lang) => {
    expect(streamLang(s)).toBe(lang);
  });

  it("filters by a set of languages; all three is no filter", () => {
    const list = [stream({ videoId: "j", title: "らんくま" }), stream({ videoId: "k", title: "철권" }), stream({ videoId: "o", title: "ranked" })];
    expect(filterByLangs(list, new Set(["ja", "other"] as const)).map((s) => s.videoId)).toEqual(["j", "o"]);
    expect(filterByLangs(list, new Set(["ja", "ko", "other"] as const)).map((s) => s.videoId)).toEqual(["j", "k", "o"]);
  });
});

describe("ordering", () => {
  const list: LiveStream[] = [
    stream({ videoId: "a", viewerCount: null, startedAt: null, checkedAt: ago(60_000) }),
    stream({ videoId: "b", viewerCount: 0, startedAt: ago(3_600_000) }),
    stream({ videoId: "c", viewerCount: 50, startedAt: ago(600_000) }),
    stream({ videoId: "d", viewerCount: 7, title: "らんくま", startedAt: ago(7_200_000) }),
  ];
  it("sorts by viewers (unknown last) and by newest start (the check time without one)", () => {
    expect(sortStreams(list, "viewers").map((s) => s.videoId)).toEqual(["c", "d", "b", "a"]);
    expect(sortStreams(list, "newest").map((s) => s.videoId)).toEqual(["a", "c", "b", "d"]);
  });
  it("takes the top n of one language or of all", () => {
    expect(topStreams(list, "ja").map((s) => s.videoId)).toEqual(["d"]);
    expect(topStreams(list, null, 2).map((s) => s.videoId)).toEqual(["c", "d"]);
  });
});

describe("addresses", () => {
  it("watches at the stream's own address, else YouTube's watch page", () => {
    expect(watchAddress({ watchUrl: "https://twitch.tv/x", videoId: "v" })).toBe("https://twitch.tv/x");
    expect(watchAddress({ watchUrl: null, videoId: "a b&c" })).toBe("https://www.youtube.com/watch?v=a%20b%26c");
  });
  it.each([
    ["https://i.ytimg.com/vi/x/hqdefault_live.jpg", ["https://i.ytimg.com/vi/x/hqdefault_live.jpg", "https://i.ytimg.com/vi/x/hqdefault_live.jpg?trvlretry=1", "https://i.ytimg.com/vi/x/hqdefault.jpg"]],
    ["https://cdn.example/t.jpg?w=320", ["https://cdn.example/t.jpg?w=320", "https://cdn.example/t.jpg?w=320&trvlretry=1"]],
    [null, []],
  ])("thumbnail candidates of %s", (url, want) => {
    expect(thumbnailCandidates(url)).toEqual(want);
  });
});

describe("ago texts", () => {
  const t = (lang: "ja" | "en") => (k: string) => lookupText(k, lang, "tekken8");
  it.each([
    [0, "1m ago", "1分前"],
    [59 * 60_000, "59m ago", "59分前"],
    [60 * 60_000, "1h ago", "1時間前"],
    [125 * 60_000, "2h 5m ago", "2時間5分前"],
    [1441 * 60_000, "1d ago", "1日前"],
  ])("%d ms", (ms, en, ja) => {
    expect(agoText(ms, t("en"))).toBe(en);
    expect(agoText(ms, t("ja"))).toBe(ja);
  });
});
