// The pages' one client of the maker's web API (public player pages, events, live streams and the
// stream pings). Its address is a build setting, empty by default; then no request is made and
// every caller serves its fallback. Nothing here throws: a network failure, a status other than
// success, a missing header the answer must carry or a body of another shape comes back as a
// failure value, and the caller decides what to show.
import { currentGameId, type GameId } from "../game/gameBuild";

export type WebApiFailure =
  | "unset" // no address in this build
  | "network" // the request did not complete (offline, refused, timed out)
  | "status" // an answer other than success
  | "shape"; // a success whose body (or required header) is not what the path promises

export type WebApiAnswer<T> = { ok: true; value: T } | { ok: false; failure: WebApiFailure; status?: number };

type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

// A request the service never finishes must not keep a page waiting for its fallback.
const REQUEST_LIMIT_MS = 15_000;

/** The address the build was made with (VITE_TORAVEL_WEB_API_URL), as set. */
export function buildWebApiBase(): string {
  const env = (import.meta as { env?: Record<string, string | undefined> }).env ?? {};
  return env.VITE_TORAVEL_WEB_API_URL ?? "";
}

let baseOverride: string | null = null;
let fetchOverride: FetchLike | null = null;

/**
 * Points the client elsewhere: `base` replaces the build's address (tests use a loopback server),
 * `fetch` carries every request (the traffic meter, tests). null restores the build's own.
 */
export function configureWebApiForTests(over: { base?: string | null; fetch?: FetchLike | null } | null): void {
  baseOverride = over?.base ?? null;
  fetchOverride = over?.fetch ?? null;
}

/** The address without a trailing slash, or null when unset or not an http(s) address. */
export function webApiBase(): string | null {
  const text = (baseOverride ?? buildWebApiBase()).trim();
  if (!text) return null;
  let u: URL;
  try {
    u = new URL(text);
  } catch {
    return null;
  }
  if (u.protocol !== "https:" && u.protocol !== "http:") return null;
  if (u.search || u.hash || u.username || u.password) return null;
  return u.origin + u.pathname.replace(/\/+$/, "");
}

export function isWebApiConfigured(): boolean {
  return webApiBase() !== null;
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

type Raw = { ok: true; headers: Headers; text: string } | { ok: false; failure: WebApiFailure; status?: number };

/** One request, its body read whole within the time limit. */
async function request(path: string, query: Record<string, string>, init: RequestInit): Promise<Raw> {
  const base = webApiBase();
  if (!base) return { ok: false, failure: "unset" };
  const qs = new URLSearchParams(query).toString();
  const url = base + path + (qs ? "?" + qs : "");
  const f: FetchLike = fetchOverride ?? ((input, i) => fetch(input, i));
  const timer = new AbortController();
  const stop = setTimeout(() => timer.abort(), REQUEST_LIMIT_MS);
  try {
    const res = await f(url, { ...init, signal: timer.signal });
    if (!res.ok) {
      // The body is not read; release it so the connection can be reused.
      void res.body?.cancel().catch(() => {});
      return { ok: false, failure: "status", status: res.status };
    }
    return { ok: true, headers: res.headers, text: await res.text() };
  } catch {
    return { ok: false, failure: "network" };
  } finally {
    clearTimeout(stop);
  }
}

function jsonBody(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false };
  }
}

const shape = { ok: false, failure: "shape" } as const;

/** Only plain-object items of a list: anything else in it is not an item of any path. */
function objectItems(list: unknown[]): Record<string, unknown>[] {
  return list.filter(isPlainObject);
}

function gameQuery(game: GameId): Record<string, string> {
  return game === "sf6" ? { game: "sf6" } : {};
}

/** A Street Fighter 6 answer counts only when the service says it answered for that game. */
function answersForGame(headers: Headers, game: GameId): boolean {
  return game !== "sf6" || headers.get("x-toravel-game") === "sf6";
}

// ---- Public player pages ----

/** A published player page as the web API answers it; texts are the player's own, shown as text. */
export interface PublishedPage {
  id: string;
  name: string | null;
  bio: string | null;
  x_handle: string | null;
  discord: string | null;
  day_notes: Record<string, unknown> | null;
  stats: Record<string, unknown> | null;
  published_at: string | null;
  updated_at: string | null;
}

const TEXT_FIELDS = ["name", "bio", "x_handle", "discord", "published_at", "updated_at"] as const;
const OBJECT_FIELDS = ["day_notes", "stats"] as const;

function publishedPage(v: unknown, id: string): PublishedPage | null {
  if (!isPlainObject(v)) return null;
  const page: Record<string, unknown> = { id: typeof v.id === "string" && v.id ? v.id : id };
  for (const k of TEXT_FIELDS) {
    const x = v[k];
    if (x !== undefined && x !== null && typeof x !== "string") return null;
    page[k] = x ?? null;
  }
  for (const k of OBJECT_FIELDS) {
    const x = v[k];
    if (x !== undefined && x !== null && !isPlainObject(x)) return null;
    page[k] = x ?? null;
  }
  // Each text and object field was checked above; the interface has no index signature, so the checked object converts through unknown.
  return page as unknown as PublishedPage;
}

export type PublicPageAnswer = { ok: true; value: PublishedPage } | { ok: false; failure: WebApiFailure | "notFound"; status?: number };

/** GET /api/public-page?id=: the page; "notFound" when it is not public (status 404). */
export async function getPublicPage(id: string): Promise<PublicPageAnswer> {
  const r = await request("/api/public-page", { id }, { method: "GET" });
  if (!r.ok) return r.failure === "status" && r.status === 404 ? { ok: false, failure: "notFound", status: 404 } : r;
  const body = jsonBody(r.text);
  const page = body.ok ? publishedPage(body.value, id) : null;
  return page ? { ok: true, value: page } : shape;
}

export interface PublicPageIndexEntry {
  id: string;
  name: string;
}

/** GET /api/public-page-index: every public page as {id, name}; entries without a text id are left out. */
export async function getPublicPageIndex(): Promise<WebApiAnswer<PublicPageIndexEntry[]>> {
  const r = await request("/api/public-page-index", {}, { method: "GET" });
  if (!r.ok) return r;
  const body = jsonBody(r.text);
  if (!body.ok || !Array.isArray(body.value)) return shape;
  const list = objectItems(body.value)
    .filter((e) => typeof e.id === "string" && e.id !== "")
    .map((e) => ({ id: e.id as string, name: typeof e.name === "string" ? e.name : "" }));
  return { ok: true, value: list };
}

// ---- Events and live streams: the raw items; their feeds build the records ----

/** GET /api/events (`v` the known events version, `game` in the Street Fighter 6 build), response cache allowed. */
export async function getEvents(opts: { version?: number | null; game?: GameId } = {}): Promise<WebApiAnswer<Record<string, unknown>[]>> {
  const game = opts.game ?? currentGameId();
  const query = gameQuery(game);
  if (typeof opts.version === "number" && Number.isFinite(opts.version)) query.v = String(opts.version);
  const r = await request("/api/events", query, { method: "GET", cache: "default" });
  if (!r.ok) return r;
  if (!answersForGame(r.headers, game)) return shape;
  const body = jsonBody(r.text);
  if (!body.ok || !Array.isArray(body.value)) return shape;
  return { ok: true, value: objectItems(body.value) };
}

export interface StreamsAnswer {
  items: Record<string, unknown>[];
  /** The events version the answer announces (header `x-events-version`), when it carries a number. */
  eventsVersion: number | null;
}

function versionHeader(headers: Headers): number | null {
  const text = headers.get("x-events-version");
  if (text === null || text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

/** The streams answer; a success of another shape still carries the events version it announced. */
export type StreamsReply = WebApiAnswer<StreamsAnswer> | { ok: false; failure: "shape"; eventsVersion: number };

/** GET /api/streams (`game` in the Street Fighter 6 build), response cache allowed. */
export async function getStreams(opts: { game?: GameId } = {}): Promise<StreamsReply> {
  const game = opts.game ?? currentGameId();
  const r = await request("/api/streams", gameQuery(game), { method: "GET", cache: "default" });
  if (!r.ok) return r;
  if (!answersForGame(r.headers, game)) return shape;
  // The version belongs to the successful answer, whatever shape its list has.
  const eventsVersion = versionHeader(r.headers);
  const body = jsonBody(r.text);
  if (!body.ok || !Array.isArray(body.value)) return eventsVersion === null ? shape : { ...shape, eventsVersion };
  return { ok: true, value: { items: objectItems(body.value), eventsVersion } };
}

/** POST /api/streams-ping {id, kind}; kept alive across navigation; the answer and every failure are ignored. */
export async function postStreamsPing(id: string, kind: "view" | "open"): Promise<void> {
  if (typeof id !== "string" || id === "" || (kind !== "view" && kind !== "open")) return;
  await request("/api/streams-ping", {}, {
    method: "POST",
    keepalive: true,
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ id, kind }),
  });
}
