// The event and stream feeds through the real web API client and the local store, with the
// requests counted: caches written only from good answers, the version announced by the stream
// endpoint, the notices after fetches, and the pings' once-a-day and opt-out rules.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { K } from "../../../lib/store/keys";
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { configureWebApiForTests } from "../../../lib/webapi/webApi";
import { cachedEvents, fetchEvents } from "../../../lib/events/eventsFeed";
import { readNotices, updateEventNotices } from "../../../lib/events/noticesFeed";
import { subscribeEventsVersion } from "../../../lib/events/eventsVersion";
import { cachedStreams, fetchStreams } from "../../../lib/streams/streamsFeed";
import { sendOpenPing, sendViewPing, VIEW_PING_KEY } from "../../../lib/streams/pings";
import { ev } from "./fixtures";

type Reply = { status?: number; headers?: Record<string, string>; body?: unknown; raw?: string } | "network";
let calls: { url: string; init: RequestInit }[] = [];
let storage: MemoryStorage;

function serve(reply: Reply) {
  calls = [];
  configureWebApiForTests({
    base: "https://api.toravel.test",
    fetch: async (url, init) => {
      calls.push({ url, init: init ?? {} });
      if (reply === "network") throw new TypeError("fetch failed");
      return new Response(reply.raw ?? JSON.stringify(reply.body ?? null), { status: reply.status ?? 200, headers: reply.headers ?? {} });
    },
  });
}

beforeEach(() => {
  storage = new MemoryStorage();
  configureStore({ storage });
});
afterEach(() => configureWebApiForTests(null));

const NOW = Date.parse("2026-05-20T03:00:00Z");
const row = { platform: "youtube", video_id: "v1", channel_id: "c", channel_title: "C", title: "T", checked_at: new Date(NOW - 60_000).toISOString() };

describe("stream feed", () => {
  it("maps a good answer, drops what is not a stream, caches it and announces the events version", async () => {
    serve({ body: [row, { ...row, platform: "notice", video_id: "n" }, { ...row, video_id: "update", channel_id: "toravel" }, { ...row, video_id: "old", checked_at: new Date(NOW - 7 * 3_600_000).toISOString() }], headers: { "x-events-version": "12" } });
    const heard: number[] = [];
    const un = subscribeEventsVersion((v) => heard.push(v));
    const list = await fetchStreams(NOW);
    un();
    expect(list!.map((s) => s.videoId)).toEqual(["v1"]);
    expect(heard).toEqual([12]);
    expect(cachedStreams(NOW).map((s) => s.videoId)).toEqual(["v1"]);
    expect(calls.map((c) => c.url)).toEqual(["https://api.toravel.test/api/streams"]);
  });

  it.each([
    ["a 500", { status: 500 }],
    ["a non-array body", { body: { streams: [row] } }],
    ["bad JSON", { raw: "[{" }],
    ["a thrown fetch", "network" as const],
  ])("leaves the cache after %s and has no list", async (_n, reply) => {
    storage.setItem(K.liveStreams, JSON.stringify([{ ...row, videoId: "kept", channelTitle: "C", checkedAt: row.checked_at }]));
    serve(reply);
    expect(await fetchStreams(NOW)).toBeNull();
    expect(cachedStreams(NOW).map((s) => s.videoId)).toEqual(["kept"]);
  });

  it.each([
    ["a list of another shape", { body: { streams: [row] } }],
    ["bad JSON", { raw: "[{" }],
  ])("a success with %s still announces its events version, and has no list", async (_n, reply) => {
    serve({ ...reply, headers: { "x-events-version": "13" } });
    const heard: number[] = [];
    const un = subscribeEventsVersion((v) => heard.push(v));
    expect(await fetchStreams(NOW)).toBeNull();
    un();
    expect(heard).toEqual([13]);
  });

  it("does not cache an empty list over a good one", async () => {
    serve({ body: [row] });
    await fetchStreams(NOW);
    serve({ body: [] });
    expect(await fetchStreams(NOW)).toEqual([]);
    expect(cachedStreams(NOW)).toHaveLength(1);
  });
});

describe("event feed", () => {
  it("asks with the known version and caches the mapped list; a refused answer keeps the cache", async () => {
    serve({ body: [{ id: "a", title: "A", startsAt: "2026-05-21", url: "https://example.org/a" }, { id: 5 }] });
    const list = await fetchEvents(5, NOW);
    expect(list!.map((e) => e.id)).toEqual(["a"]);
    expect(calls.map((c) => c.url)).toEqual(["https://api.toravel.test/api/events?v=5"]);
    expect(cachedEvents().map((e) => e.id)).toEqual(["a"]);
    // No data service in this build: with the web API refusing, nothing answers.
    serve({ body: { nope: true } });
    expect(await fetchEvents(null, NOW)).toBeNull();
    expect(calls.map((c) => c.url)).toEqual(["https://api.toravel.test/api/events"]);
    expect(cachedEvents().map((e) => e.id)).toEqual(["a"]);
  });

  it("records the first list without a notice and notices what is new on the next", () => {
    storage.setItem(K.settings, JSON.stringify({ lang: "ja" }));
    const a = ev({ id: "a", country: "JP", startsAt: "2026-05-25" });
    const b = ev({ id: "b", country: "JP", startsAt: "2026-05-26" });
    updateEventNotices([a], NOW);
    expect(readNotices()).toEqual([]);
    expect(JSON.parse(storage.getItem(K.eventsSeen)!)).toEqual(["a"]);
    updateEventNotices([a, b], NOW);
    expect(readNotices().map((n) => n.events!.map((e) => e.id))).toEqual([["b"]]);
  });
});

describe("pings", () => {
  it("sends one view ping per Japan date and open pings at most once a second, none after opting out", async () => {
    serve({ status: 204, raw: "" });
    storage.setItem("toravel.installId", "abcd1234");
    const jstMidnight = Date.parse("2026-05-20T15:00:00Z");
    sendViewPing(jstMidnight - 1);
    sendViewPing(jstMidnight - 1000);
    sendViewPing(jstMidnight);
    expect(storage.getItem(VIEW_PING_KEY)).toBe("2026-05-21");
    sendOpenPing(10_000);
    sendOpenPing(10_999);
    sendOpenPing(11_000);
    await new Promise((r) => setTimeout(r, 0));
    expect(calls.map((c) => JSON.parse(String(c.init.body)))).toEqual([
      { id: "abcd1234", kind: "view" },
      { id: "abcd1234", kind: "view" },
      { id: "abcd1234", kind: "open" },
      { id: "abcd1234", kind: "open" },
    ]);
    expect(calls.every((c) => c.url === "https://api.toravel.test/api/streams-ping" && c.init.keepalive === true)).toBe(true);
    storage.setItem("toravel.metricsOptOut", "1");
    storage.removeItem(VIEW_PING_KEY);
    sendViewPing(jstMidnight);
    sendOpenPing(50_000);
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toHaveLength(4);
  });

  it("sends none in the Street Fighter 6 build, which reports through its own metrics", async () => {
    serve({ status: 204, raw: "" });
    storage.setItem("toravel.installId", "abcd1234");
    vi.stubGlobal("__TORAVEL_GAME_BUILD__", "sf6");
    try {
      sendViewPing(NOW);
      sendOpenPing(NOW);
      await new Promise((r) => setTimeout(r, 0));
      expect(calls).toEqual([]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
