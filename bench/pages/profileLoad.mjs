// Where a route's first paint goes: one load of a route in Chromium with the JavaScript profiler
// on from the navigation's start, printing the self time of each script and of its busiest
// functions up to the first contentful paint, with the paint and the resources' arrival times.
// UNTIL=render profiles up to the first render instead (the frame and the page in place of the
// document's shell), where a route's text starts to settle.
// Usage: npm run build && node bench/pages/profileLoad.mjs [route]   (BUILD=sf6 for the other export)
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "../../tests/e2e/harness.mjs";
import { serveFolder } from "../../tests/e2e/staticServer.mjs";
import { emptyStore } from "../../tests/e2e/home/seedHome.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const route = process.argv[2] ?? "/";
const toRender = process.env.UNTIL === "render";
const server = await serveFolder(join(process.env.EXPORTS ?? root, process.env.BUILD === "sf6" ? "out-sf6" : "out"));
const browser = await launchChromium(["--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]);
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await context.addInitScript((store) => {
    if (!localStorage.getItem("toravel.settings.v1")) for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
    window.__fcp = null;
    new PerformanceObserver((l) => {
      for (const e of l.getEntries()) if (e.name === "first-contentful-paint") window.__fcp = e.startTime;
    }).observe({ type: "paint", buffered: true });
    window.__render = null;
    new MutationObserver(() => {
      const root = document.getElementById("root");
      if (window.__render === null && document.readyState !== "loading" && root?.firstChild && !root.querySelector(".trvl-shell")) window.__render = performance.now();
    }).observe(document, { childList: true, subtree: true });
  }, emptyStore({ lang: "ja" }));
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  await browser.startTracing(page, { categories: ["toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "v8.execute", "blink.user_timing", "loading", "blink"] });
  await page.goto(server.origin + route, { waitUntil: "load" });
  await page.waitForFunction((r) => window.__fcp !== null && (!r || window.__render !== null), toRender, { timeout: 30_000 });
  await page.waitForTimeout(300);
  const { profile } = await cdp.send("Profiler.stop");
  const trace = JSON.parse((await browser.stopTracing()).toString());
  const info = await page.evaluate(() => ({
    fcp: window.__fcp,
    render: window.__render,
    nav: performance.timeOrigin,
    marks: performance.getEntriesByType("mark").map((m) => [m.name, Math.round(m.startTime)]),
    res: performance
      .getEntriesByType("resource")
      .map((e) => [e.name.replace(location.origin, ""), Math.round(e.startTime), Math.round(e.responseEnd), e.encodedBodySize]),
  }));
  // Samples before the paint: the profile's times are in microseconds of a monotonic clock; the
  // first sample is close to the navigation's start, so the paint is counted from there.
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const t0 = profile.startTime;
  const until = toRender ? info.render : info.fcp;
  const limit = t0 + until * 1000;
  const perUrl = new Map();
  const perFn = new Map();
  let t = t0;
  for (let i = 0; i < profile.samples.length; i++) {
    t += profile.timeDeltas[i];
    if (t > limit) break;
    const n = byId.get(profile.samples[i]);
    const f = n.callFrame;
    const url = (f.url || `(${f.functionName || "program"})`).replace(server.origin, "");
    const dt = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    perUrl.set(url, (perUrl.get(url) ?? 0) + dt);
    const key = `${f.functionName || "(anonymous)"} ${url}:${f.lineNumber}:${f.columnNumber}`;
    perFn.set(key, (perFn.get(key) ?? 0) + dt);
  }
  console.log(`${route}: first contentful paint ${info.fcp.toFixed(0)} ms, first render ${info.render?.toFixed(0) ?? "-"} ms`);
  console.log("resources (start → end ms, bytes):");
  for (const [n, s, e, b] of info.res) console.log(`  ${String(s).padStart(5)} → ${String(e).padStart(5)}  ${String(b).padStart(8)}  ${n}`);
  if (info.marks.length) console.log("marks:", info.marks.map(([n, s]) => `${n}@${s}`).join(" "));
  // The main thread's top-level tasks up to the paint, from the trace: what held the first frame.
  const evs = trace.traceEvents ?? trace;
  const nav = evs.find((e) => e.name === "navigationStart" || e.name === "NavigationStart" || e.name === "markAsMainFrame");
  const fcpEv = evs.find((e) => e.name === "firstContentfulPaint");
  const main = evs.find((e) => e.name === "EvaluateScript" || e.name === "v8.evaluateModule")?.tid ?? null;
  const begin = evs.find((e) => e.name === "navigationStart")?.ts ?? nav?.ts ?? 0;
  const tasks = evs
    .filter((e) => e.tid === main && e.ph === "X" && e.name === "RunTask" && e.dur > 8000 && (toRender ? e.ts <= begin + until * 1000 : !fcpEv || e.ts <= fcpEv.ts))
    .map((task) => {
      const inner = evs.filter((e) => e.tid === main && e.ph === "X" && e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur && e.name !== "RunTask" && e.dur > 2000);
      const kinds = new Map();
      for (const e of inner) {
        if (!["EvaluateScript", "v8.compile", "v8.compileModule", "v8.evaluateModule", "FunctionCall", "ParseHTML", "UpdateLayoutTree", "Layout", "Paint", "ParseAuthorStyleSheet", "PrePaint", "TimerFire", "EventDispatch", "v8.run", "RunMicrotasks"].includes(e.name)) continue;
        const url = (e.args?.data?.url ?? "").replace(server.origin, "");
        const key = e.name + (url ? " " + url : "");
        kinds.set(key, (kinds.get(key) ?? 0) + e.dur / 1000);
      }
      return { at: (task.ts - begin) / 1000, dur: task.dur / 1000, kinds };
    });
  console.log(`main-thread tasks over 8 ms up to the ${toRender ? "first render" : "paint"} (ms from the navigation, trace):`);
  for (const t of tasks) {
    console.log(`  ${t.at.toFixed(0).padStart(5)} +${t.dur.toFixed(0).padStart(4)}  ` + [...t.kinds].sort((a, b) => b[1] - a[1]).slice(0, 5).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(", "));
  }
  if (fcpEv) console.log(`  paint in the trace at ${((fcpEv.ts - begin) / 1000).toFixed(0)} ms`);
  console.log(`self time before the ${toRender ? "first render" : "paint"}, by script (ms):`);
  for (const [u, ms] of [...perUrl].sort((a, b) => b[1] - a[1]).slice(0, 12)) console.log(`  ${ms.toFixed(0).padStart(6)}  ${u}`);
  console.log("busiest functions (ms):");
  for (const [k, ms] of [...perFn].sort((a, b) => b[1] - a[1]).slice(0, 15)) console.log(`  ${ms.toFixed(0).padStart(6)}  ${k}`);
  await context.close();
} finally {
  await browser.close();
  await server.close();
}
