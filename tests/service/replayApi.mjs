// A loopback stand-in for the community replay-statistics service's public replay API:
// GET /api/replays?before=S answers the battles with S - 700 < battle_at <= S, newest first, as a
// JSON array, gzip-compressed when the client accepts it. Account numbers given as BigInt are
// written as bare integer literals, the way the real answers carry them.
import { createServer } from "node:http";
import { gzipSync } from "node:zlib";

/** JSON text with BigInt values written as integer literals. */
export function jsonWithBigInts(value) {
  return JSON.stringify(value, (_k, v) => (typeof v === "bigint" ? `\u0000${v}\u0000` : v)).replace(/"\\u0000(\d+)\\u0000"/g, "$1");
}

export async function startReplayApi() {
  let battles = [];
  const requests = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    requests.push({ path: url.pathname, before: url.searchParams.get("before"), acceptEncoding: req.headers["accept-encoding"] ?? null });
    if (req.method !== "GET" || url.pathname !== "/api/replays" || !/^\d+$/.test(url.searchParams.get("before") ?? "")) {
      res.writeHead(400).end();
      return;
    }
    const before = Number(url.searchParams.get("before"));
    const list = battles.filter((b) => Number(b.battle_at) > before - 700 && Number(b.battle_at) <= before).sort((a, b) => Number(b.battle_at) - Number(a.battle_at));
    const body = Buffer.from(jsonWithBigInts(list));
    if (/\bgzip\b/.test(req.headers["accept-encoding"] ?? "")) {
      res.writeHead(200, { "Content-Type": "application/json", "Content-Encoding": "gzip" }).end(gzipSync(body));
    } else res.writeHead(200, { "Content-Type": "application/json" }).end(body);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    setBattles(list) {
      battles = list;
    },
    close: () => new Promise((r) => server.close(() => r())),
  };
}
