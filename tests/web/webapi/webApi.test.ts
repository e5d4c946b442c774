import { afterEach, describe, expect, it, vi } from "vitest";
import * as W from "../../../lib/webapi/webApi";

type Reply = { status?: number; headers?: Record<string, string>; body?: string } | "network";
let calls: { url: string; init: RequestInit }[];

function serve(reply: Reply | ((url: string) => Reply), base: string | null = "https://api.toravel.test") {
  calls = [];
  W.configureWebApiForTests({
    base,
    fetch: async (url, init) => {
      calls.push({ url, init: init ?? {} });
      const r = typeof reply === "function" ? reply(url) : reply;
      if (r === "network") throw new TypeError("fetch failed");
      return new Response(r.body ?? "", { status: r.status ?? 200, headers: r.headers ?? {} });
    },
  });
}

afterEach(() => W.configureWebApiForTests(null));

describe("the address", () => {
  it.each([
    ["", null],
    ["   ", null],
    ["https://api.toravel.test/", "https://api.toravel.test"],
    ["https://api.toravel.test/base//", "https://api.toravel.test/base"],
    ["http://127.0.0.1:4100", "http://127.0.0.1:4100"],
    ["ftp://api.toravel.test", null],
    ["javascript:alert(1)", null],
    ["https://api.toravel.test/?x=1", null],
    ["https://user:pw@api.toravel.test", null],
    ["not an address", null],
  ])("%j is read as %j", (base, want) => {
    W.configureWebApiForTests({ base });
    expect(W.webApiBase()).toBe(want);
  });

  it("is empty in a build without the setting, and then nothing is requested", async () => {
    expect(W.buildWebApiBase()).toBe("");
    serve({ body: "[]" }, null);
    const answers = await Promise.all([W.getPublicPage("abc"), W.getPublicPageIndex(), W.getEvents(), W.getStreams(), W.postStreamsPing("inst", "view")]);
    expect(answers.slice(0, 4).map((a) => a && !a.ok && a.failure)).toEqual(["unset", "unset", "unset", "unset"]);
    expect(calls).toEqual([]);
  });
});

describe("failures go to the caller's fallback, nothing throws", () => {
  const readers = {
    page: () => W.getPublicPage("3Ri4dfQ5Bmg8"),
    index: () => W.getPublicPageIndex(),
    events: () => W.getEvents({ game: "tekken8" }),
    streams: () => W.getStreams({ game: "tekken8" }),
  };
  const cases: [string, Reply, string, number | undefined][] = [
    ["the network fails", "network", "network", undefined],
    ["the service answers 500", { status: 500, body: "[]" }, "status", 500],
    ["the service answers 403", { status: 403, body: "[]" }, "status", 403],
    ["the body is not JSON", { body: "<html>oops</html>" }, "shape", undefined],
    ["the body is empty", { body: "" }, "shape", undefined],
  ];
  for (const [name, reply, failure, status] of cases) {
    it.each(Object.keys(readers))(`${name}: %s`, async (which) => {
      serve(reply);
      const a = await readers[which as keyof typeof readers]();
      expect(a).toEqual(status === undefined ? { ok: false, failure } : { ok: false, failure, status });
    });
  }

  it.each([
    ["page as a list", () => W.getPublicPage("x"), "[]"],
    ["page as null", () => W.getPublicPage("x"), "null"],
    ["page with a numeric name", () => W.getPublicPage("x"), '{"name":5}'],
    ["page with stats as a list", () => W.getPublicPage("x"), '{"stats":[1]}'],
    ["page with notes as text", () => W.getPublicPage("x"), '{"day_notes":"hi"}'],
    ["index as an object", () => W.getPublicPageIndex(), '{"id":"a"}'],
    ["events as an object", () => W.getEvents({ game: "tekken8" }), '{"events":[]}'],
    ["streams as a number", () => W.getStreams({ game: "tekken8" }), "3"],
  ])("a success of another shape is a shape failure: %s", async (_name, read, body) => {
    serve({ body });
    expect(await read()).toEqual({ ok: false, failure: "shape" });
  });

  it("a service that never answers is given up on as a network failure", async () => {
    vi.useFakeTimers();
    try {
      W.configureWebApiForTests({
        base: "https://api.toravel.test",
        fetch: (_url, init) => new Promise((_resolve, reject) => init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")))),
      });
      const pending = W.getPublicPageIndex();
      await vi.advanceTimersByTimeAsync(15_000);
      expect(await pending).toEqual({ ok: false, failure: "network" });
    } finally {
      vi.useRealTimers();
    }
  });

  it("the ping ignores every failure", async () => {
    for (const reply of ["network", { status: 500 }, { body: "garbage" }] as Reply[]) {
      serve(reply);
      await expect(W.postStreamsPing("inst-1", "open")).resolves.toBeUndefined();
    }
  });
});

describe("public player pages", () => {
  it("a 404 means the page is not public, which is not an error", async () => {
    serve({ status: 404, body: '{"error":"not found"}' });
    expect(await W.getPublicPage("3Ri4dfQ5Bmg8")).toEqual({ ok: false, failure: "notFound", status: 404 });
  });

  it("the id travels encoded in the query", async () => {
    serve({ status: 404 });
    await W.getPublicPage("a&b=c/../#x");
    expect(calls[0].url).toBe("https://api.toravel.test/api/public-page?id=a%26b%3Dc%2F..%2F%23x");
    expect(calls[0].init.method).toBe("GET");
  });

  it("a page keeps its fields and fills the ones it lacks with null", async () => {
    const body = { id: "3Ri4dfQ5Bmg8", name: "<img src=x onerror=alert(1)>", bio: "hi", stats: { v: 1 }, day_notes: { "2026-12-01": { t: "a" } }, extra: 1 };
    serve({ body: JSON.stringify(body) });
    expect(await W.getPublicPage("3Ri4dfQ5Bmg8")).toEqual({
      ok: true,
      value: { id: "3Ri4dfQ5Bmg8", name: "<img src=x onerror=alert(1)>", bio: "hi", x_handle: null, discord: null, day_notes: { "2026-12-01": { t: "a" } }, stats: { v: 1 }, published_at: null, updated_at: null },
    });
  });

  it("the index drops entries without a text id and reads a missing name as empty", async () => {
    serve({ body: JSON.stringify([{ id: "A1", name: "Ann" }, { id: "B2" }, { id: 7, name: "num" }, { name: "no id" }, { id: "", name: "empty" }, "C3", null, { id: "D4", name: 9 }]) });
    expect(await W.getPublicPageIndex()).toEqual({ ok: true, value: [{ id: "A1", name: "Ann" }, { id: "B2", name: "" }, { id: "D4", name: "" }] });
    expect(calls[0].url).toBe("https://api.toravel.test/api/public-page-index");
  });
});

describe("events and streams", () => {
  it.each([
    ["TEKKEN 8 without a version", "tekken8", undefined, "https://api.toravel.test/api/events"],
    ["TEKKEN 8 with a version", "tekken8", 12, "https://api.toravel.test/api/events?v=12"],
    ["Street Fighter 6 without a version", "sf6", null, "https://api.toravel.test/api/events?game=sf6"],
    ["Street Fighter 6 with a version", "sf6", 3, "https://api.toravel.test/api/events?game=sf6&v=3"],
    ["a version that is not a number is left out", "tekken8", Number.NaN, "https://api.toravel.test/api/events"],
  ] as const)("events are asked for with the build's query: %s", async (_name, game, version, url) => {
    serve({ body: "[]", headers: { "x-toravel-game": "sf6" } });
    await W.getEvents({ game, version });
    expect(calls[0].url).toBe(url);
    expect(calls[0].init.cache).toBe("default");
  });

  it.each([
    ["TEKKEN 8 needs no game header", "tekken8", {}, true],
    ["Street Fighter 6 with the game header", "sf6", { "x-toravel-game": "sf6" }, true],
    ["Street Fighter 6 without it", "sf6", {}, false],
    ["Street Fighter 6 answered for another game", "sf6", { "x-toravel-game": "tekken8" }, false],
  ] as const)("an answer counts only for its game: %s", async (_name, game, headers, counts) => {
    serve({ body: JSON.stringify([{ id: "e1" }]), headers: { ...headers, "x-events-version": "4" } });
    const events = await W.getEvents({ game });
    const streams = await W.getStreams({ game });
    expect(events.ok).toBe(counts);
    expect(streams.ok).toBe(counts);
    if (!counts) expect([events, streams]).toEqual([{ ok: false, failure: "shape" }, { ok: false, failure: "shape" }]);
  });

  it("returns the raw object items of the list and leaves the rest out", async () => {
    serve({ body: JSON.stringify([{ id: "e1", title: "T" }, 3, "x", null, [1], { id: "e2" }]) });
    expect(await W.getEvents({ game: "tekken8" })).toEqual({ ok: true, value: [{ id: "e1", title: "T" }, { id: "e2" }] });
  });

  it.each([
    ["a number", "17", 17],
    ["no header", undefined, null],
    ["an empty header", "", null],
    ["a word", "latest", null],
  ])("streams carry the announced events version: %s", async (_name, header, want) => {
    serve({ body: JSON.stringify([{ videoId: "v" }]), headers: header === undefined ? {} : { "x-events-version": header } });
    expect(await W.getStreams({ game: "tekken8" })).toEqual({ ok: true, value: { items: [{ videoId: "v" }], eventsVersion: want } });
  });

  it("streams of the Street Fighter 6 build ask with the game", async () => {
    serve({ body: "[]", headers: { "x-toravel-game": "sf6" } });
    await W.getStreams({ game: "sf6" });
    expect(calls[0].url).toBe("https://api.toravel.test/api/streams?game=sf6");
  });

  it("the ping posts the installation id and kind as JSON, kept alive", async () => {
    serve({ status: 204 });
    await W.postStreamsPing("inst-1", "view");
    expect(calls.map((c) => [c.url, c.init.method, c.init.keepalive, (c.init.headers as Record<string, string>)["Content-Type"], c.init.body])).toEqual([
      ["https://api.toravel.test/api/streams-ping", "POST", true, "application/json", '{"id":"inst-1","kind":"view"}'],
    ]);
  });

  it.each([
    ["no installation id", "", "view"],
    ["an unknown kind", "inst-1", "click"],
  ])("the ping is not sent with %s", async (_name, id, kind) => {
    serve({ status: 204 });
    await W.postStreamsPing(id, kind as "view");
    expect(calls).toEqual([]);
  });
});
