import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as T from "../../../lib/telemetry/analytics";
import { adoptDrill } from "../../../lib/drills/adoption";
import type { FeedItem } from "../../../lib/community/rows";
import { configureTelemetryEndpointsForTests } from "../../../lib/telemetry/endpoints";
import { feedbackAvailable, metaLines, reportsAllowed, sendFeedback, setFeedbackPosterForTests } from "../../../lib/telemetry/feedbackEndpoint";
import { getInstallId } from "../../../lib/telemetry/installId";
import { fromErrorEvent, fromRejection, reportUncaught, resetReportsForTests } from "../../../lib/telemetry/reports";
import { counter } from "../../../lib/telemetry/scanCounters";
import { meteredFetch, resetEgressForTests, routeLabel } from "../../../lib/telemetry/egressMeter";
import * as S from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";

let storage: MemoryStorage;
let clock: { now: number };
let posts: { url: string; body: unknown; init: RequestInit }[];
let answer: () => Response;

function page(opts: { host?: string; storage?: MemoryStorage | null } = {}) {
  storage = opts.storage === undefined ? storage ?? new MemoryStorage() : (opts.storage as MemoryStorage);
  clock ??= { now: Date.parse("2026-03-01T14:59:00.000Z") };
  let n = 0;
  S.configureStore({ storage: opts.storage === null ? null : storage, events: new EventTarget(), now: () => clock.now, hasUserAgentData: () => false, randomUUID: () => `${String(++n).padStart(8, "9")}-aaaa-4000-8000-000000000000` });
  vi.stubGlobal("sessionStorage", new MemoryStorage());
  vi.stubGlobal("location", { hostname: opts.host ?? "toravel.test", href: `https://${opts.host ?? "toravel.test"}/`, pathname: "/" });
  configureTelemetryEndpointsForTests({ webApiBase: "https://api.toravel.test", feedbackUrl: "https://fb.toravel.test/exec" });
  const poster = async (url: string, init: RequestInit) => {
    posts.push({ url, init, body: JSON.parse(String(init.body)) });
    return answer();
  };
  T.setAnalyticsPosterForTests(poster);
  setFeedbackPosterForTests(poster);
  resetReportsForTests();
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  posts = [];
  storage = new MemoryStorage();
  clock = { now: Date.parse("2026-03-01T14:59:00.000Z") };
  answer = () => new Response(JSON.stringify({ ok: true }));
});
afterEach(() => {
  configureTelemetryEndpointsForTests(null);
  T.setAnalyticsPosterForTests(null);
  setFeedbackPosterForTests(null);
  vi.unstubAllGlobals();
});

describe("installation id and usage events", () => {
  it("keeps one 8-character id across reloads and is empty when storage fails", () => {
    page();
    const id = getInstallId();
    expect(id).toHaveLength(8);
    page();
    expect(getInstallId()).toBe(id);
    page({ storage: null });
    expect(getInstallId()).toBe("");
    T.trackEvent("app_open");
    expect(posts).toEqual([]);
  });

  it("posts the event with cut source and detail, and null for an empty detail", async () => {
    page();
    T.trackEvent("scan_started", { source: "s".repeat(41), detail: "" });
    expect(posts).toHaveLength(1);
    expect(posts[0].url).toBe("https://api.toravel.test/api/event");
    expect(posts[0].init.keepalive).toBe(true);
    expect(posts[0].body).toMatchObject({ event: "scan_started", source: "s".repeat(40), detail: null, platform: "web", id: getInstallId() });
  });

  it.each([
    { name: "the opt-out flag is set", prep: () => storage.setItem(T.OPT_OUT_KEY, "1") },
    { name: "pre-release is on, which also sets the opt-out for good", prep: () => S.patchSettings({ preRelease: true }) },
  ])("sends no event and no ping when $name", ({ prep }) => {
    page();
    prep();
    T.trackEvent("app_open");
    T.dailyPing();
    expect(posts).toEqual([]);
    S.patchSettings({ preRelease: false });
    if (storage.getItem(T.OPT_OUT_KEY) === "1") {
      T.trackEvent("app_open");
      expect(posts).toEqual([]);
    }
  });

  it.each(["localhost", "127.0.0.1", "127.1.2.3"])("posts nothing from a page served by %s outside the shell", (host) => {
    page({ host });
    T.trackEvent("app_open");
    T.dailyPing();
    expect(posts).toEqual([]);
  });

  it("sends once-per-tab events once and value events with their activation mark", () => {
    page();
    T.trackOnce("home_view");
    T.trackOnce("home_view");
    T.setValueSubject(" BOB ");
    T.trackValue("combo_created");
    T.trackValue("focus_created");
    expect(posts.map((p) => [(p.body as { event: string }).event, (p.body as { source: string }).source])).toEqual([
      ["home_view", null],
      ["combo_created", null],
      ["value_activated", "combo_created"],
      ["bob_value_activated", "combo_created"],
      ["focus_created", null],
    ]);
  });

  it("counts adopting another player's practice item as a value event", async () => {
    page();
    T.setValueSubject("Jin");
    expect((await adoptDrill({ id: "p-1", name: "Punish the blocked df+1", charId: "jin", refs: [] } as unknown as FeedItem)).outcome).not.toBe("already");
    await flush();
    expect(posts.map((p) => [(p.body as { event: string }).event, (p.body as { source: string }).source])).toEqual([
      ["practice_adopted", null],
      ["value_activated", "practice_adopted"],
    ]);
  });

  it.each([
    ["/", "home"],
    ["/sheet/abc", "sheet"],
    ["/Sheet", "other"],
    ["/" + "a".repeat(31), "other"],
  ])("names the screen of %s %s", (path, name) => {
    expect(T.screenName(path)).toBe(name);
  });

  it("reports screen changes, not reloads, and starts afresh after the streams page", () => {
    page();
    const views = () => posts.map((p) => [(p.body as { source: string }).source, (p.body as { detail: string }).detail]);
    T.trackScreen("/");
    T.trackScreen("/");
    T.trackScreen("/log");
    T.trackScreen("/streams");
    T.trackScreen("/settings");
    expect(views()).toEqual([
      ["home", "start"],
      ["log", "home"],
      ["settings", "start"],
    ]);
  });

  it("pings once per Japan date, whose day changes at 15:00 UTC", () => {
    page();
    T.dailyPing();
    T.dailyPing();
    expect(posts).toHaveLength(1);
    expect(posts[0].url).toBe("https://api.toravel.test/api/ping");
    expect(posts[0].body).toEqual({ id: getInstallId(), platform: "web" });
    expect(storage.getItem(T.LAST_PING_KEY)).toBe("2026-03-01");
    clock.now += 60_000;
    T.dailyPing();
    expect(posts).toHaveLength(2);
    expect(storage.getItem(T.LAST_PING_KEY)).toBe("2026-03-02");
  });
});

describe("feedback endpoint", () => {
  it.each([
    { name: "a rejected status", res: () => new Response("x", { status: 503 }), out: "送信エラー (503)" },
    { name: "ok false with an error", res: () => new Response(JSON.stringify({ ok: false, error: "quota" })), out: "quota" },
    { name: "ok false without an error", res: () => new Response(JSON.stringify({ ok: false })), out: "送信に失敗しました" },
  ])("fails on $name", async ({ res, out }) => {
    page();
    answer = res;
    await expect(sendFeedback("hi")).rejects.toThrow(out);
  });

  it("counts an answer that is not JSON as success and is unavailable without an address", async () => {
    page();
    answer = () => new Response("<html>");
    expect(await sendFeedback("hi", "m")).toBe(true);
    expect(posts[0].body).toEqual({ app: "TORAVEL", message: "hi", meta: "m" });
    expect(posts[0].init.headers).toEqual({ "Content-Type": "text/plain;charset=utf-8" });
    configureTelemetryEndpointsForTests({ feedbackUrl: "" });
    expect(feedbackAvailable()).toBe(false);
    expect(await sendFeedback("hi")).toBe(false);
  });

  it("lets other modules' automatic reports out only with an endpoint and without the opt-out", () => {
    page();
    expect(reportsAllowed()).toBe(true);
    storage.setItem(T.OPT_OUT_KEY, "1");
    expect(reportsAllowed()).toBe(false);
    storage.removeItem(T.OPT_OUT_KEY);
    configureTelemetryEndpointsForTests({ feedbackUrl: "" });
    expect(reportsAllowed()).toBe(false);
  });

  it("writes the meta lines in order", () => {
    page();
    const meta = metaLines({ type: "app-error", extra: ["ref: 1"], n: 3, msg: "boom" });
    expect(meta.split("\n").map((l) => l.split(":")[0])).toEqual(["type", "ref", "userId", "ver", "n", "msg", "ua"]);
  });
});

describe("automatic reports", () => {
  const err = (message: string, location = "at x (a.js:1:2)") => ({ kind: "error" as const, message, location });
  const sent = () => posts.filter((p) => String((p.body as { message: string }).message).startsWith("未捕捉エラー"));

  it("reports one error once, never ResizeObserver loops, at most 3 per load and 10 in all", async () => {
    page();
    await reportUncaught(err("ResizeObserver loop completed with undelivered notifications"), "/");
    await reportUncaught(err("boom"), "/");
    await reportUncaught(err("boom"), "/");
    expect(sent()).toHaveLength(1);
    await reportUncaught(err("two"), "/");
    await reportUncaught(err("three"), "/");
    await reportUncaught(err("four"), "/");
    expect(sent()).toHaveLength(3);
    storage.setItem("toravel.appErrorCount", "10");
    resetReportsForTests();
    await reportUncaught(err("five"), "/");
    expect(sent()).toHaveLength(3);
  });

  it("leaves the counters as they were when the endpoint refuses a report", async () => {
    page();
    answer = () => new Response("no", { status: 500 });
    await reportUncaught(err("boom"), "/");
    expect(counter("appError")).toBe(0);
    answer = () => new Response(JSON.stringify({ ok: true }));
    await reportUncaught(err("boom"), "/");
    expect(counter("appError")).toBe(1);
  });

  it("reads the message and place from error events and rejections", () => {
    expect(fromErrorEvent({})).toBeNull();
    expect(fromErrorEvent({ message: "x", filename: "f.js", lineno: 3 })).toEqual({ kind: "error", message: "x", location: "f.js:3:0" });
    const e = new Error("bad");
    e.stack = "Error: bad\n    at thing (a.js:1:1)\n    at other";
    expect(fromRejection(e)).toEqual({ kind: "unhandledrejection", message: "bad", location: "at thing (a.js:1:1)" });
    expect(fromRejection({ a: 1 }).message).toBe('{"a":1}');
  });
});

describe("traffic meter", () => {
  it.each([
    ["https://svc.test/rest/v1/rpc/delete_own_account", "dataservice/rpc/delete_own_account"],
    ["https://svc.test/rest/v1/backups?select=updated_at", "dataservice/table/backups"],
    ["https://svc.test/auth/v1/token?grant_type=pkce", "dataservice/auth"],
    ["https://svc.test/functions/v1/share/x", "dataservice/function/share/x"],
    ["https://toravel.test/api/streams", "shared/live-streams"],
    ["https://other.test/a/b", "other.test/a/b"],
    ["http://[bad", "unknown"],
  ])("labels %s as %s", (url, label) => {
    expect(routeLabel(url)).toBe(label);
  });

  it("counts nothing while off and requests and bytes per route while on", async () => {
    page();
    resetEgressForTests();
    vi.stubGlobal("fetch", async () => new Response("12345", { headers: { "content-length": "5" } }));
    await meteredFetch("https://svc.test/rest/v1/backups");
    expect(storage.getItem("toravel.egressMeter.data.v1")).toBeNull();
    storage.setItem("toravel.egressMeter.v1", "1");
    await meteredFetch("https://svc.test/rest/v1/backups");
    await meteredFetch("https://svc.test/rest/v1/backups");
    await flush();
    const data = JSON.parse(storage.getItem("toravel.egressMeter.data.v1")!);
    expect(data.routes["dataservice/table/backups"]).toEqual({ requests: 2, bytes: 10 });
    expect(data.totalBytes).toBe(10);
  });
});
