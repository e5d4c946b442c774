import { describe, expect, it } from "vitest";
import { clipEmbedUrl, clipThumbUrl, findClipUrl, parseClipUrl, postInfoUrl, postPosterUrl, startSecondsOf, videoInfoUrl } from "../../../lib/clips/clipLinks";
import { CLIP_SERVICES_OVERRIDE_KEY } from "../../../lib/clips/clipHosts";
import { linkPieces } from "../../../lib/clips/LinkifiedText";

const ID = "dQw4w9WgXcQ";
const watch = (t?: number) => `https://www.youtube.com/watch?v=${ID}${t ? `&t=${t}s` : ""}`;

describe("parseClipUrl on video addresses", () => {
  it.each([
    ["short link with t=1m30s", `https://youtu.be/${ID}?t=1m30s`, watch(90), 90],
    ["short link on a subdomain", `https://www.youtu.be/${ID}`, watch(), null],
    ["watch address", `https://www.youtube.com/watch?v=${ID}`, watch(), null],
    ["watch with other parameters first", `https://youtube.com/watch?feature=share&v=${ID}&t=42`, watch(42), 42],
    ["watch with t in seconds", `https://www.youtube.com/watch?v=${ID}&t=75`, watch(75), 75],
    ["watch with t in 1h2m3s form", `https://www.youtube.com/watch?v=${ID}&t=1h2m3s`, watch(3723), 3723],
    ["watch with t in upper case and blanks", `https://www.youtube.com/watch?v=${ID}&t=%202M%20`, watch(120), 120],
    ["t before start", `https://www.youtube.com/watch?v=${ID}&start=9&t=30`, watch(30), 30],
    ["start when t is junk", `https://www.youtube.com/watch?v=${ID}&t=abc&start=9`, watch(9), 9],
    ["t=0 gives no start", `https://youtu.be/${ID}?t=0`, watch(), null],
    ["t=0s gives no start", `https://youtu.be/${ID}?t=0h0m0s`, watch(), null],
    ["mobile host", `https://m.youtube.com/watch?v=${ID}`, watch(), null],
    ["music host", `https://music.youtube.com/watch?v=${ID}`, watch(), null],
    ["shorts with start=15", `https://www.youtube.com/shorts/${ID}?start=15`, watch(15), 15],
    ["live stream path", `https://www.youtube.com/live/${ID}?si=abc`, watch(), null],
    ["embed path", `https://www.youtube.com/embed/${ID}?start=5`, watch(5), 5],
    ["privacy embed host", `https://www.youtube-nocookie.com/embed/${ID}`, watch(), null],
    ["host in capitals with a trailing dot", `https://WWW.YOUTUBE.COM./watch?v=${ID}`, watch(), null],
    ["plain http", `http://youtu.be/${ID}`, watch(), null],
    ["surrounding blanks", `   https://youtu.be/${ID}  `, watch(), null],
  ])("%s", (_name, text, url, startSec) => {
    expect(parseClipUrl(text)).toEqual({ platform: "youtube", id: ID, key: `youtube:${ID}`, url, startSec });
  });

  it.each([
    ["a 10-character v", "https://www.youtube.com/watch?v=dQw4w9WgXc"],
    ["a 12-character v", "https://www.youtube.com/watch?v=dQw4w9WgXcQQ"],
    ["a v with a forbidden character", "https://www.youtube.com/watch?v=dQw4w9WgX.Q"],
    ["a channel page", "https://www.youtube.com/@tekken"],
    ["a channel path", `https://www.youtube.com/channel/${ID}`],
    ["shorts without an id", "https://www.youtube.com/shorts/"],
    ["a short link without an id", "https://youtu.be/"],
    ["a host that only ends in the name", `https://notyoutube.com/watch?v=${ID}`],
    ["a host with the name as a subdomain", `https://youtube.com.evil.example/watch?v=${ID}`],
    ["another scheme", `javascript://youtu.be/${ID}`],
    ["a data address", `data:text/html,https://youtu.be/${ID}`],
    ["ftp", `ftp://youtu.be/${ID}`],
    ["no scheme", `youtu.be/${ID}`],
    ["not an address", "hello"],
    ["empty", ""],
  ])("refuses %s", (_name, text) => {
    expect(parseClipUrl(text)).toBeNull();
  });
});

describe("parseClipUrl on post addresses", () => {
  const post = (user: string, id: string) => ({ platform: "x", id, key: `x:${id}`, url: `https://x.com/${user}/status/${id}`, startSec: null });
  it.each([
    ["current domain", "https://x.com/tekken/status/1234567890123456789", post("tekken", "1234567890123456789")],
    ["former domain with statuses", "https://twitter.com/tekken/statuses/1234567890123456789", post("tekken", "1234567890123456789")],
    ["mobile former domain", "https://mobile.twitter.com/a_b/status/12345", post("a_b", "12345")],
    ["photo after the number", "https://x.com/tekken/status/1234567890123456789/photo/1", post("tekken", "1234567890123456789")],
    ["share parameter after the number", "https://x.com/tekken/status/1234567890123456789?s=20", post("tekken", "1234567890123456789")],
    ["host with a trailing dot", "https://X.COM./tekken/status/12345", post("tekken", "12345")],
    ["25 digits", `https://x.com/u/status/${"1".repeat(25)}`, post("u", "1".repeat(25))],
  ])("%s", (_name, text, want) => {
    expect(parseClipUrl(text)).toEqual(want);
  });

  it.each([
    ["status as the first piece", "https://x.com/status/1234567890"],
    ["4 digits", "https://x.com/tekken/status/1234"],
    ["26 digits", `https://x.com/tekken/status/${"1".repeat(26)}`],
    ["letters in the number", "https://x.com/tekken/status/12345abc"],
    ["a profile", "https://x.com/tekken"],
    ["another host", "https://x.co/tekken/status/1234567890"],
    ["another scheme", "intent://x.com/tekken/status/1234567890"],
  ])("refuses %s", (_name, text) => {
    expect(parseClipUrl(text)).toBeNull();
  });
});

describe("start seconds of a parameter", () => {
  it.each([
    [null, null], ["", null], ["  ", null], ["0", null], ["00", null], ["90", 90], ["90s", 90], ["1m30s", 90], ["1h", 3600],
    ["2m", 120], ["1h2m3s", 3723], ["1H02M03S", 3723], ["0h0m0s", null], ["1s2m", null], ["1m 30s", null], ["-5", null], ["1.5", null], ["h", null],
  ])("%s gives %s", (value, want) => {
    expect(startSecondsOf(value)).toBe(want);
  });
});

describe("findClipUrl in free text", () => {
  it.each([
    ["a link followed by a full stop", `見て https://youtu.be/${ID}. すごい`, watch()],
    ["a link followed by a comma", `first https://youtu.be/${ID}, then more`, watch()],
    ["punctuation runs", `https://youtu.be/${ID}?t=30!?"'`, watch(30)],
    ["the first clip after a link that is not one", `https://example.com/a then https://x.com/u/status/123456 and https://youtu.be/${ID}`, "https://x.com/u/status/123456"],
    ["a shared post with a trailing comment", "Great combo https://x.com/tekken/status/1234567890123456789?s=20 #TEKKEN8", "https://x.com/tekken/status/1234567890123456789"],
    ["a link run together with Japanese text", `動画https://youtu.be/${ID}です`, watch()],
  ])("%s", (_name, text, url) => {
    expect(findClipUrl(text)?.url ?? null).toBe(url);
  });

  it("keeps a closing parenthesis, so a link in brackets fails while LinkifiedText links it", () => {
    const text = `(see https://youtu.be/${ID})`;
    expect(findClipUrl(text)).toBeNull();
    expect(linkPieces(text)).toEqual([
      { kind: "text", text: "(see " },
      { kind: "link", href: `https://youtu.be/${ID}` },
      { kind: "text", text: ")" },
    ]);
  });

  it("finds nothing without a scheme and in non-text", () => {
    expect(findClipUrl(`youtu.be/${ID}`)).toBeNull();
    expect(findClipUrl(undefined as unknown as string)).toBeNull();
  });
});

describe("LinkifiedText pieces", () => {
  it.each([
    ["plain text stays one piece", "no links here", [{ kind: "text", text: "no links here" }]],
    ["a move-list link", "see https://tekkendocs.com/t8/jin/1,2.", [{ kind: "text", text: "see " }, { kind: "link", href: "https://tekkendocs.com/t8/jin/1,2" }, { kind: "text", text: "." }]],
    ["the move-list site's www host", "https://www.tekkendocs.com/t8/jin", [{ kind: "link", href: "https://www.tekkendocs.com/t8/jin" }]],
    ["the frame-data wiki is no move-list site and stays text", "see https://wavu.wiki/t/Jin_movelist", [{ kind: "text", text: "see https://wavu.wiki/t/Jin_movelist" }]],
    ["an outside host stays text", "https://evil.example/x and more", [{ kind: "text", text: "https://evil.example/x and more" }]],
    ["a bracket kept when balanced", "https://tekkendocs.com/t8/A_(b)", [{ kind: "link", href: "https://tekkendocs.com/t8/A_(b)" }]],
    ["an unbalanced square bracket", "[https://x.com/u/status/123456]", [{ kind: "text", text: "[" }, { kind: "link", href: "https://x.com/u/status/123456" }, { kind: "text", text: "]" }]],
    ["two links", `https://youtu.be/${ID} https://x.com/u`, [{ kind: "link", href: `https://youtu.be/${ID}` }, { kind: "text", text: " " }, { kind: "link", href: "https://x.com/u" }]],
  ])("%s", (_name, text, want) => {
    expect(linkPieces(text)).toEqual(want);
  });
});

describe("derived addresses", () => {
  const video = parseClipUrl(`https://youtu.be/${ID}?t=90`)!;
  const post = parseClipUrl("https://twitter.com/tekken/status/12345")!;

  it("builds the player and thumbnail addresses of videos only", () => {
    expect(clipEmbedUrl(video)).toBe(`https://www.youtube-nocookie.com/embed/${ID}?rel=0&playsinline=1&start=90`);
    expect(clipEmbedUrl({ ...video, startSec: null })).toBe(`https://www.youtube-nocookie.com/embed/${ID}?rel=0&playsinline=1`);
    expect(clipThumbUrl(video)).toBe(`https://i.ytimg.com/vi/${ID}/mqdefault.jpg`);
    expect(clipThumbUrl(video, "maxres")).toBe(`https://i.ytimg.com/vi/${ID}/maxresdefault.jpg`);
    expect(clipEmbedUrl(post)).toBeNull();
    expect(clipThumbUrl(post)).toBeNull();
  });

  it("has no information addresses until the services are set, then encodes the canonical address", () => {
    expect(videoInfoUrl(video)).toBeNull();
    expect(postInfoUrl(post)).toBeNull();
    const store = new Map<string, string>([[CLIP_SERVICES_OVERRIDE_KEY, JSON.stringify({ videoInfo: "https://info.example/", postInfo: "http://127.0.0.1:9", poster: "http://evil.example/p" })]]);
    (globalThis as { localStorage?: unknown }).localStorage = { getItem: (k: string) => store.get(k) ?? null };
    try {
      expect(videoInfoUrl(video)).toBe(`https://info.example/oembed?url=${encodeURIComponent(`https://www.youtube.com/watch?v=${ID}`)}&format=json`);
      expect(postInfoUrl(post)).toBe(`http://127.0.0.1:9/oembed?url=${encodeURIComponent("https://x.com/tekken/status/12345")}&omit_script=1&dnt=true`);
      // plain http is taken on this machine only
      expect(postPosterUrl(post)).toBeNull();
    } finally {
      delete (globalThis as { localStorage?: unknown }).localStorage;
    }
  });
});

describe("the link a share carries", () => {
  const V = `https://www.youtube.com/watch?v=${ID}`;
  it.each([
    ["a post in text with a comment", `?text=${encodeURIComponent("Look https://x.com/u/status/123456?s=20 #TEKKEN8")}`, "", "https://x.com/u/status/123456"],
    ["the url field", `?title=T&url=${encodeURIComponent(`https://youtu.be/${ID}`)}`, "", V],
    ["fields in the fragment", "", `#text=${encodeURIComponent(`https://youtu.be/${ID}?t=5`)}`, `${V}&t=5s`],
    ["an unencoded address whose t went to the query", `?url=${V}&t=42`, "", `${V}&t=42s`],
    ["the fields' start time kept over the raw one", `?url=${encodeURIComponent(`${V}&t=7`)}&t=42`, "", `${V}&t=7s`],
    ["a raw link when no field holds one", `?u=${encodeURIComponent(`https://youtu.be/${ID}`)}`, "", V],
    ["nothing in text without a link", "?text=hello", "", null],
    ["nothing at all", "", "", null],
  ])("%s", async (_name, search, hash, want) => {
    const { sharedLink } = await import("../../../lib/clips/pages/AddClipPage");
    expect(sharedLink(search, hash)?.url ?? null).toBe(want);
  });
});
