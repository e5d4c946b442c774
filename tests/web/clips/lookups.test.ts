// The look-ups against a loopback stand-in of the services, counting the requests it receives.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { CLIP_SERVICES_OVERRIDE_KEY } from "../../../lib/clips/clipHosts";
import { parseClipUrl } from "../../../lib/clips/clipLinks";
import { fetchPostMeta, fetchPostPoster, fetchVideoMeta, handleOfAuthorUrl, resetClipMetaForTests } from "../../../lib/clips/clipMeta";
// @ts-expect-error the fixture server is plain JavaScript
import { startClipServer } from "../../e2e/clipServer.mjs";

type Server = Awaited<ReturnType<typeof startClipServer>>;
let server: Server;

const video = (id: string) => parseClipUrl(`https://youtu.be/${id}`)!;
const post = (n: string) => parseClipUrl(`https://x.com/tekken/status/${n}`)!;
const waitFor = async (ok: () => boolean) => {
  while (!ok()) await new Promise((r) => setTimeout(r, 5));
};

beforeAll(async () => {
  server = await startClipServer();
  const store = new Map([[CLIP_SERVICES_OVERRIDE_KEY, JSON.stringify(server.services)]]);
  (globalThis as { localStorage?: unknown }).localStorage = { getItem: (k: string) => store.get(k) ?? null };
});
afterAll(async () => {
  delete (globalThis as { localStorage?: unknown }).localStorage;
  await server.close();
});
beforeEach(() => {
  server.reset();
  resetClipMetaForTests();
});

describe("fetchVideoMeta", () => {
  it.each([
    ["title and channel", { json: { title: " Jin punishers ", author_name: "Coach" } }, { title: "Jin punishers", srcAuthor: "Coach" }],
    ["title only", { json: { title: "T", author_name: "  " } }, { title: "T" }],
    ["long texts cut", { json: { title: "あ".repeat(250), author_name: "b".repeat(150) } }, { title: "あ".repeat(200), srcAuthor: "b".repeat(100) }],
    ["neither", { json: { title: "", author_name: 5 } }, null],
    ["not an object", { json: ["title"] }, null],
    ["404", { status: 404 }, null],
    ["500", { status: 500 }, null],
    ["bad JSON", { badJson: true }, null],
    ["a dropped connection", { drop: true }, null],
  ])("%s", async (_name, answer, want) => {
    server.set("video:AAAAAAAAAAA", answer);
    expect(await fetchVideoMeta(video("AAAAAAAAAAA"))).toEqual(want);
  });

  it("asks every time (no cache), without cookies or referrer", async () => {
    server.set("video:BBBBBBBBBBB", { json: { title: "x" } });
    await fetchVideoMeta(video("BBBBBBBBBBB"));
    await fetchVideoMeta(video("BBBBBBBBBBB"));
    expect(server.count("video:BBBBBBBBBBB")).toBe(2);
    expect(server.requests.every((r: { cookie: unknown; referer: unknown }) => r.cookie === null && r.referer === null)).toBe(true);
  });

  it("sends nothing for posts", async () => {
    expect(await fetchVideoMeta(post("12345"))).toBeNull();
    expect(server.requests).toEqual([]);
  });
});

describe("fetchPostMeta", () => {
  it("reads author and handle, and keeps the answer for the page's lifetime", async () => {
    server.set("post:11111", { json: { author_name: " TEKKEN ", author_url: "https://twitter.com/TEKKEN" } });
    const want = { text: "", author: "TEKKEN", handle: "TEKKEN" };
    expect(await fetchPostMeta(post("11111"))).toEqual(want);
    expect(await fetchPostMeta(post("11111"))).toEqual(want);
    expect(server.count("post:11111")).toBe(1);
  });

  it.each([
    ["a failed status is kept", { status: 404 }, 1],
    ["an empty answer is kept", { json: {} }, 1],
    ["bad JSON is asked again", { badJson: true }, 2],
    ["a dropped connection is asked again", { drop: true }, 2],
  ])("%s", async (_name, answer, requests) => {
    server.set("post:22222", answer);
    expect(await fetchPostMeta(post("22222"))).toBeNull();
    expect(await fetchPostMeta(post("22222"))).toBeNull();
    expect(server.count("post:22222")).toBe(requests);
  });

  it.each([
    ["https://twitter.com/tekken_8", "tekken_8"],
    ["https://x.com/abc", "abc"],
    ["http://twitter.com/abc", ""],
    ["https://twitter.com/abc/", ""],
    ["https://twitter.com/sixteen_chars_xx", ""],
    ["https://twitter.com/a-b", ""],
    ["https://evil.example/abc", ""],
    ["https://twitter.com/abc?x=1", ""],
    ["https://twitter.com/", ""],
    [42, ""],
  ])("the handle of %s is %j", (url, want) => {
    expect(handleOfAuthorUrl(url)).toBe(want);
  });
});

describe("fetchPostPoster", () => {
  it.each([
    ["a video poster", { json: { poster: "https://pbs.twimg.com/media/a.jpg", aspect: "16:9" } }, { url: "https://pbs.twimg.com/media/a.jpg", isVideo: true }],
    ["a still poster", { json: { poster: "https://pbs.twimg.com/media/a.jpg", aspect: "" } }, { url: "https://pbs.twimg.com/media/a.jpg", isVideo: false }],
    ["a poster on another host", { json: { poster: "https://evil.example/a.jpg", aspect: "1:1" } }, null],
    ["a poster on a host that only starts the same", { json: { poster: "https://pbs.twimg.com.evil.example/a.jpg" } }, null],
    ["a poster over http", { json: { poster: "http://pbs.twimg.com/media/a.jpg" } }, null],
    ["a javascript poster", { json: { poster: "javascript:alert(1)" } }, null],
  ])("%s", async (_name, answer, want) => {
    server.set("poster:33333", answer);
    expect(await fetchPostPoster(post("33333"))).toEqual(want);
  });

  it("shares one request among callers while it runs, then answers from the cache", async () => {
    server.set("poster:44444", { hold: true, then: { json: { poster: "https://pbs.twimg.com/media/b.jpg" } } });
    const calls = [fetchPostPoster(post("44444")), fetchPostPoster(post("44444")), fetchPostPoster(post("44444"))];
    await waitFor(() => server.waiting("poster:44444") === 1);
    server.release("poster:44444");
    const results = await Promise.all(calls);
    expect(results.every((r) => r?.url === "https://pbs.twimg.com/media/b.jpg")).toBe(true);
    expect(await fetchPostPoster(post("44444"))).toEqual(results[0]);
    expect(server.count("poster:44444")).toBe(1);
  });

  it("keeps a failed status, asks again after an exception, and a slow answer does not block another post", async () => {
    server.set("poster:55555", { status: 500 });
    server.set("poster:66666", { drop: true });
    server.set("poster:77777", { hold: true, then: { json: { poster: "https://pbs.twimg.com/media/c.jpg" } } });
    const slow = fetchPostPoster(post("77777"));
    await waitFor(() => server.waiting("poster:77777") === 1);
    for (let i = 0; i < 2; i++) {
      expect(await fetchPostPoster(post("55555"))).toBeNull();
      expect(await fetchPostPoster(post("66666"))).toBeNull();
    }
    expect([server.count("poster:55555"), server.count("poster:66666")]).toEqual([1, 2]);
    server.release("poster:77777");
    expect((await slow)?.url).toBe("https://pbs.twimg.com/media/c.jpg");
  });

  it("sends nothing for videos", async () => {
    expect(await fetchPostPoster(video("AAAAAAAAAAA"))).toBeNull();
    expect(server.requests).toEqual([]);
  });
});

describe("without services set", () => {
  it("answers null and sends nothing", async () => {
    const saved = (globalThis as { localStorage?: unknown }).localStorage;
    delete (globalThis as { localStorage?: unknown }).localStorage;
    try {
      expect(await fetchVideoMeta(video("AAAAAAAAAAA"))).toBeNull();
      expect(await fetchPostMeta(post("12345"))).toBeNull();
      expect(await fetchPostPoster(post("12345"))).toBeNull();
      expect(server.requests).toEqual([]);
    } finally {
      (globalThis as { localStorage?: unknown }).localStorage = saved;
    }
  });
});
