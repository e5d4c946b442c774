// A loopback stand-in for the outside services clips use: video and post information (oEmbed),
// the post poster endpoint, the post widget script and video thumbnails. Each answer is set per
// video id or post number; every request is counted, so tests can see caches and shared requests.
//   const s = await startClipServer();  s.set("video:ID", { json: {...} });  s.count("video:ID")
// Answers: { json } (200 with that body), { status } (that status, empty body), { badJson: true },
// { drop: true } (the connection is destroyed: the fetch throws), { hold: true } (waits for
// s.release(key), then answers with `then`, or 200 {} without it). Unset keys answer 404.
import { createServer } from "node:http";

// A 16×9 PNG in a gentle gradient (the thumbnail the fixture serves for every video).
const THUMB = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAABAAAAAJCAIAAAC0SDtlAAAA+0lEQVR4nBXOIQ6EMAAAMJ6DRCJRC3KSTCEmUAuykkwhJlALkqderi/oMAZTMAdLsAYx2II9OIIzEFzBHTzBG3zBMEZTNEdLtEYx2qI9OqIzEl3RHT3RG33RMCZTMidLsiYx2ZI9OZIzkVzJnTzJm3zJMGZTNmdLtmYx27I9O7Izk13ZnT3Zm33ZMBZTMRdLsRax2Iq9OIqzUFzFXTzFW3zFMDIxs7D+zzZ2Dk5/FzcPLx/DWE3VXC3VWsVqq/bqqM5KdVV39VRv9VXD2EzN3CzN2sRma/bmaM5GczV38zRv8zXD2E3d3C3d2sVu6/bu6M5Od3V393Rv93U/lUK5oaNDU8kAAAAASUVORK5CYII=",
  "base64",
);

// The widget script: draws a post as plain text nodes and says when it is done.
const WIDGET = `window.twttr = { widgets: { createTweet(id, el, opts) {
  const box = document.createElement("div");
  box.setAttribute("data-testid", "fixture-post");
  box.textContent = "Post " + id + " (" + (opts && opts.theme) + ")";
  box.style.cssText = "padding:16px;border:1px solid #555;border-radius:8px;color:#ddd";
  el.appendChild(box);
  window.__fixtureWidgetCalls = (window.__fixtureWidgetCalls || 0) + 1;
  return Promise.resolve(String(id).startsWith("9") ? undefined : box);
} } };`;

function keyOf(u) {
  if (u.pathname === "/oembed") {
    const target = u.searchParams.get("url") ?? "";
    const video = /[?&]v=([A-Za-z0-9_-]{11})/.exec(target);
    if (video) return `video:${video[1]}`;
    const post = /\/status\/(\d+)/.exec(target);
    if (post) return `post:${post[1]}`;
    return "oembed:?";
  }
  if (u.pathname === "/api/xclip") return `poster:${u.searchParams.get("id") ?? ""}`;
  if (u.pathname === "/widgets.js") return "widget";
  const thumb = /^\/vi\/([A-Za-z0-9_-]{11})\/(mq|maxres)default\.jpg$/.exec(u.pathname);
  if (thumb) return `thumb:${thumb[1]}`;
  return `other:${u.pathname}`;
}

export async function startClipServer() {
  const answers = new Map();
  const counts = new Map();
  const held = new Map();
  const requests = [];
  const sockets = new Set();
  const server = createServer((req, res) => {
    const u = new URL(req.url ?? "/", "http://fixture");
    const key = keyOf(u);
    counts.set(key, (counts.get(key) ?? 0) + 1);
    requests.push({ key, url: req.url, cookie: req.headers.cookie ?? null, referer: req.headers.referer ?? null });
    const cors = { "access-control-allow-origin": "*" };
    if (key === "widget") {
      const a = answers.get("widget");
      if (a?.status) return res.writeHead(a.status, cors).end();
      return res.writeHead(200, { ...cors, "content-type": "text/javascript" }).end(WIDGET);
    }
    if (key.startsWith("thumb:")) return res.writeHead(200, { ...cors, "content-type": "image/png" }).end(THUMB);
    const send = (a) => {
      if (!a) return res.writeHead(404, cors).end();
      if (a.drop) return req.socket.destroy();
      if (a.badJson) return res.writeHead(200, { ...cors, "content-type": "application/json" }).end("{not json");
      if (a.status) return res.writeHead(a.status, cors).end();
      return res.writeHead(200, { ...cors, "content-type": "application/json" }).end(JSON.stringify(a.json ?? {}));
    };
    const a = answers.get(key);
    if (a?.hold) {
      const waiting = held.get(key) ?? [];
      waiting.push(() => send(a.then ?? { json: {} }));
      held.set(key, waiting);
      return;
    }
    send(a);
  });
  server.on("connection", (s) => {
    sockets.add(s);
    s.on("close", () => sockets.delete(s));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    /** The settings that point every clip look-up here. */
    services: { videoInfo: origin, postInfo: origin, poster: `${origin}/api/xclip`, widget: origin, thumbs: origin, player: origin },
    set(key, answer) {
      answers.set(key, answer);
    },
    count: (key) => counts.get(key) ?? 0,
    /** How many requests wait on `key` (a held answer). */
    waiting: (key) => (held.get(key) ?? []).length,
    release(key) {
      for (const go of held.get(key) ?? []) go();
      held.delete(key);
    },
    requests,
    reset() {
      answers.clear();
      counts.clear();
      requests.length = 0;
    },
    async close() {
      for (const k of [...held.keys()]) this.release(k);
      for (const s of sockets) s.destroy();
      await new Promise((r) => server.close(r));
    },
  };
}
