// A developer's traffic meter: counts requests and bytes per route while `toravel.egressMeter.v1` is on.
// Turned on and read from the browser console through `window.toravelEgress`.
import { localGet, localRemove, localSet, parseJson } from "../store/storageKeys";
import { isPlainObject } from "../store/localStore";

const ON_KEY = "toravel.egressMeter.v1";
const DATA_KEY = "toravel.egressMeter.data.v1";
// The data service's label word in route names.
const SERVICE_LABEL = "dataservice";

interface Route {
  requests: number;
  bytes: number;
}
export interface EgressData {
  since: string;
  totalRequests: number;
  totalBytes: number;
  routes: Record<string, Route>;
}

let data: EgressData = { since: new Date().toISOString(), totalRequests: 0, totalBytes: 0, routes: {} };
let loaded = false;

const meterOn = () => localGet(ON_KEY) === "1";

function load(): void {
  if (loaded) return;
  loaded = true;
  const v = parseJson(localGet(DATA_KEY));
  if (!isPlainObject(v) || typeof v.since !== "string" || !isPlainObject(v.routes)) return;
  const routes: Record<string, Route> = {};
  for (const [k, r] of Object.entries(v.routes)) {
    if (isPlainObject(r) && Number.isFinite(r.requests) && Number.isFinite(r.bytes)) routes[k] = { requests: Number(r.requests), bytes: Number(r.bytes) };
  }
  data = { since: v.since, totalRequests: 0, totalBytes: 0, routes };
  total();
}

function total(): void {
  data.totalRequests = 0;
  data.totalBytes = 0;
  for (const r of Object.values(data.routes)) {
    data.totalRequests += r.requests;
    data.totalBytes += r.bytes;
  }
}

function saveData(): void {
  total();
  const routes = Object.fromEntries(Object.entries(data.routes).sort((a, b) => b[1].bytes - a[1].bytes));
  localSet(DATA_KEY, JSON.stringify({ since: data.since, totalRequests: data.totalRequests, totalBytes: data.totalBytes, routes }));
}

function reset(): void {
  data = { since: new Date().toISOString(), totalRequests: 0, totalBytes: 0, routes: {} };
  saveData();
}

export function installEgressConsole(): void {
  if (typeof window === "undefined") return;
  const w = window as { toravelEgress?: unknown };
  if (w.toravelEgress) return;
  if (meterOn()) load();
  w.toravelEgress = {
    enable() {
      localSet(ON_KEY, "1");
      loaded = true;
      reset();
    },
    disable() {
      localRemove(ON_KEY);
      localRemove(DATA_KEY);
      data = { since: new Date().toISOString(), totalRequests: 0, totalBytes: 0, routes: {} };
    },
    reset,
    snapshot: () => data,
  };
}

export function routeLabel(url: string): string {
  let u: URL;
  try {
    u = new URL(url, typeof location === "undefined" ? "http://localhost/" : location.href);
  } catch {
    return "unknown";
  }
  const p = u.pathname;
  if (p === "/api/streams") return "shared/live-streams";
  if (p === "/api/events") return "shared/events";
  let m = /\/rest\/v1\/rpc\/([^/?#]+)/.exec(p);
  if (m) return `${SERVICE_LABEL}/rpc/${m[1]}`;
  m = /\/rest\/v1\/([^/?#]+)/.exec(p);
  if (m) return `${SERVICE_LABEL}/table/${m[1]}`;
  if (/\/auth\/v1(\/|$)/.test(p)) return `${SERVICE_LABEL}/auth`;
  m = /\/functions\/v1\/(.+)$/.exec(p);
  if (m) return `${SERVICE_LABEL}/function/${m[1]}`;
  return u.host + p;
}

function count(label: string, bytes: number): void {
  const r = (data.routes[label] ??= { requests: 0, bytes: 0 });
  r.requests += 1;
  r.bytes += Math.max(0, bytes);
  saveData();
}

/** A drop-in for fetch that counts what comes back while the meter is on. */
export async function meteredFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const response = await fetch(input, init);
  if (!meterOn()) return response;
  load();
  const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
  const label = routeLabel(url);
  const length = Number(response.headers.get("content-length"));
  if (response.headers.get("content-length") !== null && Number.isFinite(length) && length >= 0) {
    count(label, length);
  } else {
    // Counted when the copy has been read; the caller gets the response at once.
    void response
      .clone()
      .arrayBuffer()
      .then(
        (b) => count(label, b.byteLength),
        () => count(label, 0),
      );
  }
  return response;
}

export function resetEgressForTests(): void {
  loaded = false;
  data = { since: new Date().toISOString(), totalRequests: 0, totalBytes: 0, routes: {} };
  if (typeof window !== "undefined") delete (window as { toravelEgress?: unknown }).toravelEgress;
}
