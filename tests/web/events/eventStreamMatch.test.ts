// Streams matched to running events: the token rules from real-looking titles, the live window, the
// interface language's streams, and the order of hits.
import { describe, expect, it } from "vitest";
import { eventTokens, liveEligible, liveHits, normaliseText, tokensMatch } from "../../../lib/streams/eventStreamMatch";
import { ev, stream } from "./fixtures";

const matches = (eventTitle: string, streamTitle: string) => tokensMatch(eventTokens(eventTitle), normaliseText(streamTitle));

describe("tokens of an event title", () => {
  it.each([
    ["Kagurazaka.15", ["kagurazaka"], ["15"]],
    ["TEKKEN 8 Weekly Cup #3", [], []],
    ["鉄拳8 交流会 Vol.12 in 大阪", ["vol"], ["12"]],
    ["ＥＶＯ Japan 2026", ["evo", "japan"], ["2026"]],
    ["The Tournament - Online - 8", [], []],
    ["Evo2026 Finals", ["evo2026", "finals"], []],
  ])("%s", (title, names, numbers) => {
    const t = eventTokens(title);
    expect(t.names).toEqual(names);
    expect(t.numbers).toEqual(numbers);
  });
});

describe("matching a stream title", () => {
  it.each([
    ["one eight-letter word and its number", "Kagurazaka.15", "【鉄拳8】KAGURAZAKA #15 本戦配信", true],
    ["the word with another number", "Kagurazaka.15", "KAGURAZAKA #14 本戦配信", false],
    ["the word without the number", "Kagurazaka.15", "Kagurazaka finals", false],
    ["stop words, single digits and separators only", "TEKKEN 8 - Weekly Cup 1 / Online", "TEKKEN 8 Weekly Cup 1 Online live", false],
    ["a short only name without number", "Mixi Cup", "MIXI CUP 鉄拳 配信", false],
    ["a short name with its number", "Mixi Cup 24", "mixi cup 24 day1", true],
    ["every name token needed", "EVO Japan 2026", "EVO 2026 pools", false],
    ["all name tokens in any spacing", "EVO Japan 2026", "evojapan2026 TEKKEN 8 Top 8", true],
    ["full-width letters fold", "Kagurazaka.15", "ＫＡＧＵＲＡＺＡＫＡ１５", true],
    ["a long name alone", "Battle Arena Championship", "BATTLE ARENA championship day 2", true],
  ])("%s", (_n, eventTitle, streamTitle, want) => {
    expect(matches(eventTitle, streamTitle)).toBe(want);
  });
});

describe("the live window", () => {
  const start = Date.parse("2026-05-20T10:00:00Z");
  it.each([
    ["31 minutes before the start", ev({ startsAt: "2026-05-20T10:00:00Z" }), start - 31 * 60_000, false],
    ["30 minutes before the start", ev({ startsAt: "2026-05-20T10:00:00Z" }), start - 30 * 60_000, true],
    ["two hours after the end", ev({ startsAt: "2026-05-20T10:00:00Z", endsAt: "2026-05-20T12:00:00Z" }), start + 4 * 3_600_000, true],
    ["past two hours after the end", ev({ startsAt: "2026-05-20T10:00:00Z", endsAt: "2026-05-20T12:00:00Z" }), start + 4 * 3_600_000 + 1, false],
    ["no end: start + 8 h + 2 h", ev({ startsAt: "2026-05-20T10:00:00Z" }), start + 10 * 3_600_000, true],
    ["no end: later", ev({ startsAt: "2026-05-20T10:00:00Z" }), start + 10 * 3_600_000 + 1, false],
    ["an unreadable end counts as none", ev({ startsAt: "2026-05-20T10:00:00Z", endsAt: "soon" }), start + 9 * 3_600_000, true],
    ["a bare date starts at midnight in its zone", ev({ startsAt: "2026-05-20", tz: "Asia/Tokyo" }), Date.parse("2026-05-19T14:30:00Z"), true],
  ])("%s", (_n, e, now, want) => {
    expect(liveEligible(e, now)).toBe(want);
  });
});

describe("hits", () => {
  const now = Date.parse("2026-05-20T12:00:00Z");
  const checked = new Date(now - 60_000).toISOString();
  const events = [
    ev({ id: "a", title: "Kagurazaka.15", startsAt: "2026-05-20T10:00:00Z" }),
    ev({ id: "b", title: "Battle Arena Championship", startsAt: "2026-05-20T11:00:00Z" }),
    ev({ id: "u", title: "Battle Arena Championship", kind: "update", startsAt: "2026-05-20T11:00:00Z" }),
    ev({ id: "later", title: "Battle Arena Championship", startsAt: "2026-05-21T11:00:00Z" }),
  ];
  const streams = [
    stream({ videoId: "a1", title: "かぐらざか kagurazaka 15 配信", viewerCount: 10, checkedAt: checked }),
    stream({ videoId: "a2", title: "kagurazaka 15 サブ", viewerCount: null, checkedAt: checked }),
    stream({ videoId: "b1", title: "Battle Arena Championship day 1", viewerCount: 300, lang: "en", checkedAt: checked }),
    stream({ videoId: "b2", title: "배틀 Battle Arena Championship", viewerCount: 40, checkedAt: checked }),
    stream({ videoId: "stale", title: "Battle Arena Championship", viewerCount: 999, checkedAt: new Date(now - 30 * 60_000).toISOString() }),
  ];
  it("in English: every fresh stream, most watched first, hits by their first stream", () => {
    const hits = liveHits(events, streams, "en", now);
    expect(hits.map((h) => [h.event.id, h.streams.map((s) => s.videoId)])).toEqual([["b", ["b1", "b2"]], ["a", ["a1", "a2"]]]);
  });
  it("in Japanese and Korean: only that language's streams", () => {
    expect(liveHits(events, streams, "ja", now).map((h) => [h.event.id, h.streams.map((s) => s.videoId)])).toEqual([["a", ["a1", "a2"]]]);
    expect(liveHits(events, streams, "ko", now).map((h) => [h.event.id, h.streams.map((s) => s.videoId)])).toEqual([["b", ["b2"]]]);
  });
});
