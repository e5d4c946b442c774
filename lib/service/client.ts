// The pages' one client of the hosted data service. Every module that reads or writes the service
// asks this one; nothing else talks to the service, and nothing at all when the address or the
// client key is empty (cloud disabled).
import type { SupabaseClient } from "@supabase/supabase-js";
import { isOneApp, sharedSessionStorage } from "../bridge/sharedStore";
import { currentGameId } from "../game/gameBuild";

// Build settings, empty by default (set by the bundler from the build environment).
declare const __TORAVEL_SERVICE_URL__: string | undefined;
declare const __TORAVEL_SERVICE_ANON_KEY__: string | undefined;

/** Device-local override of the build settings: JSON {"url", "anonKey"} in local storage. */
export const SERVICE_OVERRIDE_KEY = "toravel.dataService.override.v1";

export interface DataServiceConfig {
  url: string;
  anonKey: string;
}

export type ServiceErrorKind = "missing" | "conflict" | "auth" | "network" | "other";

function buildConfig(): DataServiceConfig {
  return {
    url: typeof __TORAVEL_SERVICE_URL__ === "string" ? __TORAVEL_SERVICE_URL__ : "",
    anonKey: typeof __TORAVEL_SERVICE_ANON_KEY__ === "string" ? __TORAVEL_SERVICE_ANON_KEY__ : "",
  };
}

function overrideConfig(): DataServiceConfig | null {
  let text: string | null = null;
  try {
    const storage = (globalThis as { localStorage?: Storage }).localStorage;
    text = storage ? storage.getItem(SERVICE_OVERRIDE_KEY) : null;
  } catch {
    return null;
  }
  if (!text) return null;
  try {
    const v = JSON.parse(text) as unknown;
    if (!v || typeof v !== "object") return null;
    const { url, anonKey } = v as { url?: unknown; anonKey?: unknown };
    if (typeof url !== "string" || typeof anonKey !== "string") return null;
    return { url, anonKey };
  } catch {
    return null;
  }
}

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

/** The address as the client wants it, or null: HTTPS, or plain HTTP on this machine only (tests). */
function normaliseUrl(text: string): string | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  let u: URL;
  try {
    u = new URL(trimmed);
  } catch {
    return null;
  }
  if (u.protocol !== "https:" && !(u.protocol === "http:" && LOOPBACK_HOSTS.has(u.hostname))) return null;
  if (u.search || u.hash || u.username || u.password) return null;
  return u.origin + u.pathname.replace(/\/+$/, "");
}

/** The configured address and client key (override first, then the build's), or null when either is empty. */
export function dataServiceConfig(): DataServiceConfig | null {
  const chosen = overrideConfig() ?? buildConfig();
  const url = normaliseUrl(chosen.url);
  const anonKey = chosen.anonKey.trim();
  if (!url || !anonKey) return null;
  return { url, anonKey };
}

export function isDataServiceConfigured(): boolean {
  return dataServiceConfig() !== null;
}

/** The key under which the client keeps its sign-in record (one-app windows follow it). */
export function serviceAuthStorageKey(config: DataServiceConfig | null = dataServiceConfig()): string | null {
  if (!config) return null;
  return "toravel.serviceAuth." + new URL(config.url).host;
}

type FetchLike = typeof fetch;
let serviceFetch: FetchLike | null = null;

/** Routes every request of the client through this fetch (the traffic meter); null restores the plain one. */
export function setServiceFetch(f: FetchLike | null): void {
  serviceFetch = f;
}

// Realtime is never used; a socket that refuses to open keeps the client from needing WebSocket
// (Node 20 has none) and from opening any connection of its own.
class NoRealtimeSocket {
  constructor() {
    throw new Error("realtime is not used");
  }
}

let clientPromise: Promise<SupabaseClient | null> | null = null;

async function createServiceClient(config: DataServiceConfig): Promise<SupabaseClient | null> {
  const { createClient } = await import("@supabase/supabase-js");
  const headers: Record<string, string> = {};
  if (currentGameId() === "sf6") headers["x-toravel-game"] = "sf6";
  const metered: FetchLike = (input, init) => (serviceFetch ?? fetch)(input, init);
  return createClient(config.url, config.anonKey, {
    auth: {
      flowType: "pkce",
      persistSession: true,
      autoRefreshToken: true,
      detectSessionInUrl: true,
      storageKey: serviceAuthStorageKey(config) ?? undefined,
      ...(isOneApp() ? { storage: sharedSessionStorage } : {}),
    },
    global: { fetch: metered, headers },
    realtime: { transport: NoRealtimeSocket as never },
  });
}

/** The one client, created on first use and held for the life of the page; null when not configured. */
export function getServiceClient(): Promise<SupabaseClient | null> {
  if (clientPromise) return clientPromise;
  const config = dataServiceConfig();
  if (!config) return Promise.resolve(null);
  const p = createServiceClient(config).catch(() => {
    // A failed load (offline bundle chunk) may succeed on a later call.
    if (clientPromise === p) clientPromise = null;
    return null;
  });
  clientPromise = p;
  return p;
}

export function resetServiceClientForTests(): void {
  clientPromise = null;
  serviceFetch = null;
}

function field(e: unknown, name: string): unknown {
  return e && typeof e === "object" ? (e as Record<string, unknown>)[name] : undefined;
}

const MISSING_CODES = new Set(["PGRST204", "PGRST205", "PGRST202", "42P01", "42883", "42703"]);
const CONFLICT_CODES = new Set(["23505"]);
const AUTH_CODES = new Set(["42501", "PGRST301", "PGRST302", "PGRST303", "bad_jwt", "session_expired", "refresh_token_not_found", "refresh_token_already_used", "session_not_found", "no_authorization"]);
const NETWORK_NAMES = new Set(["AuthRetryableFetchError", "FunctionsFetchError", "AbortError", "TimeoutError"]);

/** Sorts a failure of the client (or a thrown value) into what the pages do about it. */
export function classifyServiceError(e: unknown): ServiceErrorKind {
  if (e === null || e === undefined) return "other";
  const message = String(typeof e === "string" ? e : (field(e, "message") ?? "")).toLowerCase();
  const code = String(field(e, "code") ?? "");
  const name = String(field(e, "name") ?? "");
  const statusValue = field(e, "status");
  const status = typeof statusValue === "number" ? statusValue : Number.NaN;

  if (MISSING_CODES.has(code) || message.includes("schema cache") || message.includes("does not exist")) return "missing";
  if (CONFLICT_CODES.has(code) || status === 409 || message.includes("duplicate key")) return "conflict";
  if (
    NETWORK_NAMES.has(name) ||
    status === 0 ||
    status === 502 ||
    status === 503 ||
    status === 504 ||
    /failed to fetch|fetch failed|networkerror|network request failed|load failed|fetcherror/.test(message)
  ) {
    return "network";
  }
  if (
    AUTH_CODES.has(code) ||
    status === 401 ||
    status === 403 ||
    name === "AuthSessionMissingError" ||
    name === "AuthInvalidJwtError" ||
    /jwt expired|invalid jwt|row-level security|permission denied/.test(message)
  ) {
    return "auth";
  }
  return "other";
}
