// Usage events and the daily ping to the maker's web API. Fire-and-forget: no answer or failure is
// looked at, and nothing here is ever shown to the user.
import { isDesktopShell, isPackagedBuild } from "../bridge/backendBridge";
import { localGet, localSet, sessionGet, sessionRemove, sessionSet } from "../store/storageKeys";
import { currentGameId } from "../game/gameBuild";
import { platformKind } from "../game/platformKind";
import { nowMs, readSettings, storeEnvironment } from "../store/localStore";
import { webApiUrl } from "./endpoints";
import { getInstallId } from "./installId";

export const OPT_OUT_KEY = "toravel.metricsOptOut";
export const LAST_PING_KEY = "toravel.lastPing";

export interface EventProps {
  source?: string;
  detail?: string;
}

/** Where the posts go; tests swap it for a recorder. */
type Poster = (url: string, init: RequestInit) => Promise<unknown>;
let post: Poster = (url, init) => fetch(url, init);
export function setAnalyticsPosterForTests(p: Poster | null): void {
  post = p ?? ((url, init) => fetch(url, init));
}

export function metricsOptedOut(): boolean {
  if (readSettings().preRelease === true) {
    // A pre-release machine stays quiet even after the switch is turned off again.
    localSet(OPT_OUT_KEY, "1");
    return true;
  }
  return localGet(OPT_OUT_KEY) === "1";
}

export function metricsQuiet(): boolean {
  return currentGameId() === "sf6" || metricsOptedOut();
}

/** A development page on this machine, outside the desktop shell: nothing is reported from it. */
export function localHostOutsideShell(): boolean {
  if (isDesktopShell()) return false;
  const host = typeof location === "undefined" ? "" : location.hostname;
  return host === "localhost" || host.startsWith("127.");
}

function cut(v: string | undefined): string | null {
  return typeof v === "string" && v !== "" ? v.slice(0, 40) : null;
}

function tabSession(): string {
  const have = sessionGet("toravel.analyticsSession");
  if (have) return have;
  const id = storeEnvironment().randomUUID?.() ?? String(Math.random()).slice(2);
  sessionSet("toravel.analyticsSession", id);
  return id;
}

function send(path: string, body: unknown, contentType: string): void {
  const url = webApiUrl(path);
  if (!url) return;
  try {
    void post(url, { method: "POST", headers: { "Content-Type": contentType }, body: JSON.stringify(body), keepalive: true }).catch(
      () => {},
    );
  } catch {
    // fire and forget
  }
}

export function trackEvent(name: string, props?: EventProps): void {
  try {
    if (metricsOptedOut() || localHostOutsideShell()) return;
    const id = getInstallId();
    if (id === "") return;
    const sf6 = currentGameId() === "sf6";
    const body = {
      ...(sf6 ? { kind: "event", game: "sf6" } : {}),
      id,
      session: tabSession(),
      event: name,
      platform: platformKind(),
      source: cut(props?.source),
      detail: cut(props?.detail),
    };
    send(sf6 ? "/api/game-metrics" : "/api/event", body, "text/plain");
  } catch {
    // usage events never disturb the page
  }
}

export function trackOnce(name: string, key: string = name, props?: EventProps): void {
  const mark = "toravel.eventOnce." + key;
  let seen = false;
  try {
    seen = globalThis.sessionStorage?.getItem(mark) === "1";
    if (!seen) globalThis.sessionStorage?.setItem(mark, "1");
  } catch {
    seen = false;
  }
  if (!seen) trackEvent(name, props);
}

let valueSubject = "";
export function setValueSubject(name: string): void {
  valueSubject = (name ?? "").trim().toLowerCase();
}

export function trackValue(name: string, props?: EventProps): void {
  trackEvent(name, props);
  trackOnce("value_activated", "value_activated", { source: name });
  const bob = props?.detail ? props.detail === "bob" : valueSubject === "bob";
  if (bob) trackOnce("bob_value_activated", "bob_value_activated", { source: name });
}

export function screenName(path: string): string {
  const seg = path.split("/").find((s) => s !== "");
  if (seg === undefined) return "home";
  return /^[a-z0-9-]{1,30}$/.test(seg) ? seg : "other";
}

export function trackScreen(path: string): void {
  const screen = screenName(path);
  try {
    const ss = globalThis.sessionStorage;
    if (!ss) return;
    const last = ss.getItem("toravel.lastScreen");
    const gap = ss.getItem("toravel.lastScreenGap") !== null;
    if (screen === "streams") {
      ss.setItem("toravel.lastScreenGap", "1");
      return;
    }
    if (screen === (last ?? "start")) {
      if (gap) ss.removeItem("toravel.lastScreenGap");
      return;
    }
    if (gap) sessionRemove("toravel.lastScreenGap");
    ss.setItem("toravel.lastScreen", screen);
    trackEvent("screen_view", { source: screen, detail: gap ? "start" : last ?? "start" });
  } catch {
    // without session storage nothing is sent
  }
}

/** The Japan date (UTC+9) of a moment, as year-month-day. */
export function japanDate(ms: number): string {
  return new Date(ms + 9 * 3_600_000).toISOString().slice(0, 10);
}

export function dailyPing(): void {
  try {
    if (metricsOptedOut() || localHostOutsideShell()) return;
    const today = japanDate(nowMs());
    if (localGet(LAST_PING_KEY) === today) return;
    const id = getInstallId();
    if (id === "") return;
    // Written first: a failed post is not repeated that day.
    localSet(LAST_PING_KEY, today);
    const shell = isDesktopShell();
    const channel = isPackagedBuild() ? "store" : "exe";
    const platform = platformKind();
    if (currentGameId() === "sf6") {
      send("/api/game-metrics", { kind: "ping", id, game: "sf6", platform, ...(shell ? { channel } : {}) }, "application/json");
    } else {
      const s = readSettings();
      const body = shell
        ? { id, platform, residency: s.residency === true, defaultOn: s.residencyDefaultOnApplied === true, channel }
        : { id, platform };
      send("/api/ping", body, "application/json");
    }
  } catch {
    // as above
  }
}
