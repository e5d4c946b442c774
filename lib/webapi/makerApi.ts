// The maker's web API for events and streams: one GET and one fire-and-forget POST. The address is
// a build setting, empty by default; with none, or on any failure, the caller's fallback serves.
import { webApiUrl } from "../telemetry/endpoints";

export interface WebApiAnswer {
  status: number;
  header: (name: string) => string | null;
  body: unknown;
}

type FetchLike = (url: string, init?: RequestInit) => Promise<Response>;
let fetcher: FetchLike | null = null;
/** Tests route the calls through their own fetch; null restores the browser's. */
export function setWebApiFetch(f: FetchLike | null): void {
  fetcher = f;
}
const doFetch: FetchLike = (url, init) => (fetcher ?? fetch)(url, init);

/** A successful answer (body undefined when it is not JSON), or null (no address, network failure, other status). */
export async function webApiGet(path: string, query: Record<string, string | number | undefined> = {}): Promise<WebApiAnswer | null> {
  const base = webApiUrl(path);
  if (!base) return null;
  const params = Object.entries(query).filter((e): e is [string, string | number] => e[1] !== undefined);
  const url = params.length ? base + "?" + params.map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(String(v))}`).join("&") : base;
  try {
    // The browser's response cache may answer: the lists change a few times an hour.
    const res = await doFetch(url, { method: "GET", cache: "default", credentials: "omit" });
    if (!res.ok) return null;
    let body: unknown;
    try {
      body = await res.json();
    } catch {
      body = undefined;
    }
    return { status: res.status, header: (name) => res.headers.get(name), body };
  } catch {
    return null;
  }
}

/** A POST whose answer nobody reads; it outlives a navigation. */
export function webApiPost(path: string, body: unknown): void {
  const url = webApiUrl(path);
  if (!url) return;
  try {
    void doFetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body), keepalive: true, credentials: "omit" }).catch(() => {});
  } catch {
    // fire and forget
  }
}
