// A loopback stand-in for the maker's web API, for tests only. Public player pages come from the
// real database of a test service (startService()), read through the service's public_page and
// public_page_index as the real web API reads them. Events and streams have no source of ours;
// tests give canned answers. Every path can be given a canned answer (a status, headers, a body) that takes the place
// of the real one, for as many requests as asked.
//
//   const api = await startWebApi(svc);
//   api.url                                      // http://127.0.0.1:port
//   api.answer("/api/events", { body: [...], headers: { "x-toravel-game": "sf6" } })
//   api.answer("/api/public-page", { status: 500 }, { times: 1 })
//   api.answer("/api/streams", { raw: "not json" })
//   api.requests                                  // [{ method, path, query, headers, body }]
//   api.pings                                     // bodies of POST /api/streams-ping
//   api.reset(); await api.close();
import { createServer } from "node:http";

// Browsers read these answer headers of a cross-origin request only when they are exposed.
const CORS = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Expose-Headers": "x-toravel-game, x-events-version",
};

function send(res, { status = 200, headers = {}, body, raw } = {}) {
  const text = raw !== undefined ? String(raw) : body === undefined ? "" : JSON.stringify(body);
  res.writeHead(status, { ...CORS, ...(text && raw === undefined ? { "Content-Type": "application/json" } : {}), ...headers });
  res.end(text);
}

export async function startWebApi(svc) {
  const canned = new Map(); // path → [{ answer, times }]
  const requests = [];
  const pings = [];

  function cannedFor(path) {
    const list = canned.get(path);
    if (!list?.length) return null;
    const head = list[0];
    if (head.times !== Infinity && --head.times <= 0) list.shift();
    return typeof head.answer === "function" ? head.answer : () => head.answer;
  }

  async function real(method, path, query, body) {
    if (method === "GET" && path === "/api/public-page") {
      // The service's own read: the page of the id's owner, public, or none.
      const { rows } = await svc.query("SELECT public.public_page($1) AS page", [query.get("id") ?? ""]);
      if (!rows[0].page) return { status: 404, body: { error: "not found" } };
      return { body: rows[0].page };
    }
    if (method === "GET" && path === "/api/public-page-index") {
      const { rows } = await svc.query("SELECT public.public_page_index() AS list");
      return { body: rows[0].list };
    }
    // No events or streams of our own: an empty list until a test gives one.
    if (method === "GET" && (path === "/api/events" || path === "/api/streams")) return { body: [] };
    if (method === "POST" && path === "/api/streams-ping") {
      pings.push(body);
      return { status: 204 };
    }
    return { status: 404, body: { error: "no such path" } };
  }

  const server = createServer((req, res) => {
    let chunks = "";
    req.on("data", (c) => (chunks += c));
    req.on("end", async () => {
      const url = new URL(req.url, "http://127.0.0.1");
      if (req.method === "OPTIONS") {
        res.writeHead(204, { ...CORS, "Access-Control-Allow-Methods": "GET, POST", "Access-Control-Allow-Headers": "content-type", "Access-Control-Max-Age": "600" });
        res.end();
        return;
      }
      let body = null;
      try {
        body = chunks ? JSON.parse(chunks) : null;
      } catch {
        body = chunks;
      }
      const entry = { method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: req.headers, body };
      requests.push(entry);
      try {
        const c = cannedFor(url.pathname);
        if (c) {
          const answer = await c(entry);
          if (answer === "drop") {
            req.socket.destroy();
            return;
          }
          send(res, answer);
        } else send(res, await real(req.method, url.pathname, url.searchParams, body));
      } catch (e) {
        send(res, { status: 500, body: { error: String(e?.message ?? e) } });
      }
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));

  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    pings,
    /** answer: { status, headers, body | raw }, "drop" (the connection is cut), or (request) => one of those. */
    answer(path, answer, { times = Infinity } = {}) {
      if (!canned.has(path)) canned.set(path, []);
      canned.get(path).push({ answer, times });
    },
    reset() {
      canned.clear();
      requests.length = 0;
      pings.length = 0;
    },
    close: () =>
      new Promise((r) => {
        server.closeAllConnections?.();
        server.close(() => r());
      }),
  };
}
