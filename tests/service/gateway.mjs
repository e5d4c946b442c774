// The loopback test gateway: the REST and sign-in HTTP protocol of a PostgREST-style host, in
// front of a real PostgreSQL. Listens on 127.0.0.1 only. Fault hooks let tests fail requests,
// slow them down and change rows behind the pages' back.
//
// It is a test double, not a deployment. It holds sessions, codes and refresh tokens in memory,
// signs with one shared secret, sends no mail (an e-mail change stays asked for and never takes
// effect), has no rate limits, and its fault hooks answer anyone with the service key. A
// deployment uses the hosted platform's own sign-in service and gateway in front of the
// migrations in service/; nothing here is meant to run outside tests and benchmarks.
import { createServer } from "node:http";
import { verifyJwt } from "./jwt.mjs";
import { RestError, quoteIdent } from "./rest.mjs";
import { handleRest } from "./restHandler.mjs";
import { startRestThreads } from "./restThreads.mjs";
import { AuthError, createAuth } from "./authHandler.mjs";
import { FUNCTIONS } from "../../service/functions.mjs";

const MAX_BODY = 64 * 1024 * 1024;
const API_VERSION = "2024-01-01";

function corsHeaders(req) {
  const h = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Expose-Headers": "Content-Range, Range-Unit, X-Supabase-Api-Version, Location",
  };
  if (req.method === "OPTIONS") {
    h["Access-Control-Allow-Methods"] = "GET, HEAD, POST, PATCH, PUT, DELETE, OPTIONS";
    h["Access-Control-Allow-Headers"] =
      req.headers["access-control-request-headers"] ?? "apikey, authorization, content-type, prefer, range, accept, accept-profile, content-profile, x-client-info, x-supabase-api-version, x-toravel-game, x-retry-count";
    h["Access-Control-Max-Age"] = "600";
    if (req.headers["access-control-request-private-network"] === "true") h["Access-Control-Allow-Private-Network"] = "true";
  }
  return h;
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new RestError(413, "PGRST413", "request body too large"));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", reject);
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Starts the gateway. restPool connects as a role that may only switch to anon, authenticated
 * and service_role; adminPool belongs to the sign-in side (users, identities) and the fault hooks.
 * With restThreads > 0 the REST requests run on that many worker threads instead, each with its
 * own pool of restPoolMax connections as restConnection (the pg.Pool options of restPool's login);
 * this thread then only speaks HTTP and checks keys, sessions and faults.
 */
export async function startGateway({
  restPool,
  adminPool,
  jwtSecret,
  anonKey,
  serviceKey,
  accessTokenTtl = 3600,
  redirectOrigins = [],
  anonymousSignIns = true,
  restThreads = 0,
  restConnection = null,
  restPoolMax = 12,
}) {
  let clockOffset = 0;
  const now = () => Date.now() + clockOffset;
  const nowSec = () => Math.floor(now() / 1000);
  const failures = []; // { remaining, status, code, message, drop, match }
  let latencyMs = 0;
  const requests = [];
  let auth = null;
  const threads = restThreads > 0 ? await startRestThreads({ connection: restConnection, threads: restThreads, poolMax: restPoolMax }) : null;
  const runRest = threads ? threads.run : (req, claims) => handleRest(restPool, req, claims);

  function verifyKey(key) {
    const v = verifyJwt(key, jwtSecret, nowSec());
    return v.claims && (v.claims.role === "anon" || v.claims.role === "service_role") ? v.claims : null;
  }

  function takeFailure(path) {
    for (const f of failures) {
      if (f.remaining > 0 && (!f.match || path.includes(f.match))) {
        f.remaining--;
        return f;
      }
    }
    return null;
  }

  const faults = {
    /** The next n requests (whose path contains `match`, when given) fail with status, or drop the connection. */
    failNext(n, { status = 500, code = "TEST_FAULT", message = "injected failure", drop = false, match = null } = {}) {
      failures.push({ remaining: n, status, code, message, drop, match });
    },
    latency(ms) {
      latencyMs = Math.max(0, Number(ms) || 0);
    },
    /** Moves the gateway's clock (token expiry and code lifetime) by ms. */
    advanceClock(ms) {
      clockOffset += ms;
    },
    reset() {
      failures.length = 0;
      latencyMs = 0;
      clockOffset = 0;
    },
    /**
     * Another device saved: sets updated_at of a user's row in a table (default: a millisecond
     * stamp 1 s later than it was, or `to`). Returns the new time as the service answers it.
     */
    async moveUpdatedAt({ table = "backups", userId, gameId = null, to = null } = {}) {
      if (!userId) throw new Error("moveUpdatedAt needs userId");
      const params = [userId];
      let where = "user_id = $1";
      if (gameId !== null) {
        params.push(gameId);
        where += " AND game_id = $2";
      }
      params.push(to === null ? null : new Date(to).toISOString());
      const p = "$" + params.length;
      const { rows } = await adminPool.query(
        `UPDATE public.${quoteIdent(table)} SET updated_at = coalesce(${p}::timestamptz, date_trunc('milliseconds', updated_at) + interval '1 second') WHERE ${where} RETURNING to_json(updated_at) #>> '{}' AS at`,
        params,
      );
      return rows[0]?.at ?? null;
    },
  };

  function send(res, req, status, headers, body) {
    res.writeHead(status, { ...corsHeaders(req), ...headers });
    res.end(body ?? undefined);
  }

  function sendJson(res, req, status, obj, extra = {}) {
    send(res, req, status, { "Content-Type": "application/json; charset=utf-8", ...extra }, obj === null ? null : JSON.stringify(obj));
  }

  // Test control over HTTP, for pages and other processes; needs the service key.
  const admin = {
    failNext: (b) => faults.failNext(b.n ?? 1, b),
    latency: (b) => faults.latency(b.ms),
    advanceClock: (b) => faults.advanceClock(b.ms),
    reset: () => faults.reset(),
    moveUpdatedAt: (b) => faults.moveUpdatedAt(b),
    idpNext: (b) => auth.idpNext(b),
    createUser: async (b) => ({ id: await auth.createUser(b) }),
    signInUser: (b) => auth.issueSession(b.id, "test"),
    requests: () => requests.slice(),
  };

  async function route(req, res) {
    const url = new URL(req.url, "http://127.0.0.1");
    const path = url.pathname;
    requests.push({
      at: now(),
      method: req.method,
      path,
      prefer: req.headers.prefer ?? null,
      game: req.headers["x-toravel-game"] ?? null,
      contentLength: Number(req.headers["content-length"] ?? 0),
    });
    if (req.method === "OPTIONS") return send(res, req, 204, {}, null);
    if (latencyMs) await sleep(latencyMs);

    if (path.startsWith("/__test/")) {
      const claims = verifyKey((/^Bearer (.+)$/i.exec(req.headers.authorization ?? "") ?? [])[1]);
      if (!claims || claims.role !== "service_role") return sendJson(res, req, 401, { message: "service key required" });
      const fn = admin[path.slice("/__test/".length)];
      if (!fn || req.method !== "POST") return sendJson(res, req, 404, { message: "no such test action" });
      const text = await readBody(req);
      const out = await fn(text ? JSON.parse(text) : {});
      return sendJson(res, req, 200, out ?? {});
    }

    const fault = takeFailure(path);
    if (fault) {
      if (fault.drop) {
        req.socket.destroy();
        return;
      }
      return sendJson(res, req, fault.status, { code: fault.code, details: null, hint: null, message: fault.message });
    }

    // Like the host's API gateway: every request carries a key of this service.
    const apikey = req.headers.apikey ?? url.searchParams.get("apikey");
    const isAuthorize = req.method === "GET" && (path === "/auth/v1/authorize" || path === "/auth/v1/test-idp/authorize");
    if (!isAuthorize) {
      if (!apikey) return sendJson(res, req, 401, { message: "No API key found in request" });
      if (!verifyKey(apikey)) return sendJson(res, req, 401, { message: "Invalid API key" });
    }

    if (path.startsWith("/auth/v1/")) {
      const text = req.method === "GET" ? "" : await readBody(req);
      let body;
      try {
        body = text ? JSON.parse(text) : undefined;
      } catch {
        return sendJson(res, req, 400, { code: "bad_json", message: "Could not read the request body as JSON", msg: "Could not read the request body as JSON" }, { "X-Supabase-Api-Version": API_VERSION });
      }
      const out = await auth.handle(req.method, path.slice("/auth/v1/".length), url.searchParams, req.headers, body);
      if (out.location) return send(res, req, out.status, { Location: out.location }, null);
      return sendJson(res, req, out.status, out.body, { "X-Supabase-Api-Version": API_VERSION });
    }

    if (path.startsWith("/functions/v1/")) {
      const name = decodeURIComponent(path.slice("/functions/v1/".length));
      const procedure = Object.prototype.hasOwnProperty.call(FUNCTIONS, name) ? FUNCTIONS[name] : null;
      if (!procedure) return sendJson(res, req, 404, { code: "NOT_FOUND", message: "Requested function was not found" });
      if (req.method !== "POST") return sendJson(res, req, 405, { message: "Only POST is allowed for functions" });
      const bearer = (/^Bearer (.+)$/i.exec(req.headers.authorization ?? "") ?? [])[1] ?? apikey;
      const v = verifyJwt(bearer, jwtSecret, nowSec());
      if (v.error) return sendJson(res, req, 401, { code: 401, message: "Invalid JWT" });
      const text = await readBody(req);
      let body;
      try {
        body = text ? JSON.parse(text) : {};
      } catch {
        return sendJson(res, req, 400, { message: "Could not read the request body as JSON" });
      }
      const out = await runRest({ method: "POST", path: `rpc/${procedure}`, params: new URLSearchParams(), headers: {}, body: { request: body }, bodyText: text, wrap: true }, v.claims);
      return send(res, req, out.status, out.headers, out.body);
    }

    if (path.startsWith("/rest/v1/")) {
      const bearer = (/^Bearer (.+)$/i.exec(req.headers.authorization ?? "") ?? [])[1] ?? apikey;
      const v = verifyJwt(bearer, jwtSecret, nowSec());
      if (v.error === "expired") return sendJson(res, req, 401, { code: "PGRST303", details: null, hint: null, message: "JWT expired" });
      if (v.error) return sendJson(res, req, 401, { code: "PGRST301", details: null, hint: null, message: "JWSError JWSInvalidSignature" });
      // A user's token stands only while its session does: a sign-out ends it at once.
      if (v.claims.sub !== undefined && !auth.sessionLive(v.claims)) return sendJson(res, req, 401, { code: "PGRST301", details: null, hint: null, message: "JWT session has ended" });
      const text = req.method === "GET" || req.method === "HEAD" || req.method === "DELETE" ? "" : await readBody(req);
      let body;
      if (text) {
        try {
          body = JSON.parse(text);
        } catch {
          throw new RestError(400, "PGRST102", "Empty or invalid json");
        }
      }
      const out = await runRest({ method: req.method, path: decodeURIComponent(path.slice("/rest/v1/".length)), params: url.searchParams, headers: req.headers, body, bodyText: text }, v.claims);
      return send(res, req, out.status, out.headers, out.body);
    }
    return sendJson(res, req, 404, { message: "no route matched" });
  }

  const server = createServer((req, res) => {
    route(req, res).catch((e) => {
      if (res.headersSent || res.destroyed) return;
      if (e instanceof RestError) return sendJson(res, req, e.status, e.body);
      if (e instanceof AuthError) return sendJson(res, req, e.status, e.body, { "X-Supabase-Api-Version": API_VERSION });
      // Messages only: a stack or a query could carry values of the request.
      return sendJson(res, req, 500, { code: "XX000", details: null, hint: null, message: String(e?.message ?? e) });
    });
  });
  // Idle connections stay open until the client closes them (close() ends them all). Node's fetch
  // takes 2 s off the keep-alive time a server announces, so at 2 s it opened a new connection for
  // every request; and a server that closes idle connections itself can close one just as the
  // client sends on it (when the process was held up past both timers), which fails the request.
  server.keepAliveTimeout = 0;
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const url = `http://127.0.0.1:${server.address().port}`;
  auth = createAuth({ adminPool, jwtSecret, baseUrl: url, now, accessTokenTtl, redirectOrigins, anonymousSignIns });

  return {
    url,
    anonKey,
    serviceKey,
    faults,
    auth,
    requests,
    /** The REST worker threads' event loops so far (an empty list without them). */
    restEventLoops: () => threads?.eventLoops() ?? [],
    async close() {
      server.closeAllConnections?.();
      await new Promise((r) => server.close(() => r()));
      await threads?.close();
    },
  };
}
