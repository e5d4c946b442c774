// Page load of every route of both exports in Chromium against a blank HTML page served by the same
// server in the same run: first contentful paint and "settled" (the time of the last change of the
// document's text, once the page has rendered in place of its shell and its text has been quiet for
// 300 ms), medians of several loads, each in a fresh context (cold cache) on a returning player's
// store (settings only, no dialogs of a first start). The loads take turns (blank, every route,
// blank, ...), so a slower stretch of the machine falls on all of them. "JS" is the script the load
// fetched by the time it settled, "first render" the script asked for before the first render (the
// frame and the route's page in place of the document's shell), which is all it evaluated first.
// Usage: npm run build && npm run bench:pageload   (LOADS=n loads per route, default 5;
//        BUILDS=tekken8 or sf6 for one build; ROUTES=/,/log for some routes; EXPORTS=dir for the
//        out/ and out-sf6/ of another folder, e.g. a copy of an earlier build; EXPORTS=dir1,dir2 measures
//        several in the same run, their loads in turns)
import { mkdtempSync, readdirSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { exportRoutes, launchChromium } from "../../tests/e2e/harness.mjs";
import { serveFolder } from "../../tests/e2e/staticServer.mjs";
import { emptyStore } from "../../tests/e2e/home/seedHome.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const LOADS = Number(process.env.LOADS ?? 5);
const QUIET_MS = 300;
const SETTLE_LIMIT_MS = 15_000;
const BUILDS = (process.env.BUILDS ?? "tekken8,sf6").split(",");
const BLANK = "/__blank.html";
const BLANK_HTML =
  '<!doctype html><html lang="ja"><head><meta charset="utf-8"><title>blank</title></head>' +
  '<body style="background:#0b0e14;color:#e6e9ef"><p>blank page</p></body></html>';

/**
 * The export as the test server serves it, plus the blank page: a folder of links to the export's
 * entries, so the export itself is left as the build wrote it.
 */
function withBlank(outDir) {
  const dir = mkdtempSync(join(tmpdir(), "toravel-pageload-"));
  for (const name of readdirSync(outDir)) symlinkSync(join(outDir, name), join(dir, name));
  writeFileSync(join(dir, BLANK.slice(1)), BLANK_HTML);
  return dir;
}

// Runs before any script of the page: the store of a returning player, the paint entries and the
// time of each change of the document's text.
function watch(store) {
  if (!localStorage.getItem("toravel.settings.v1")) for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
  const w = (window.__load = { fcp: null, lastChange: 0, text: "", render: null });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name === "first-contentful-paint") w.fcp = e.startTime;
  }).observe({ type: "paint", buffered: true });
  const check = () => {
    const text = document.body?.textContent ?? "";
    if (text !== w.text) {
      w.text = text;
      w.lastChange = performance.now();
    }
    // The first render: the document is parsed (the scripts start after it) and its root holds the
    // page instead of the shell (the shell is a copy of the header that the mount replaces).
    const root = document.getElementById("root");
    if (w.render === null && document.readyState !== "loading" && root?.firstChild && !root.querySelector(".trvl-shell")) w.render = performance.now();
  };
  new MutationObserver(check).observe(document, { childList: true, subtree: true, characterData: true });
}

/** Resolves once the page has painted, loaded and its text has been quiet for QUIET_MS (or the limit passed). */
function settled({ quiet, limit }) {
  return new Promise((resolve) => {
    const start = performance.now();
    const tick = () => {
      const w = window.__load;
      const now = performance.now();
      // A page with a root settles once it has rendered (its shell alone may be quiet for longer
      // than the quiet time while the scripts load); the blank page has none.
      const rendered = w.render !== null || !document.getElementById("root");
      const done = w.fcp !== null && rendered && document.readyState === "complete" && now - w.lastChange >= quiet;
      if (done || now - start > limit) {
        const scripts = performance.getEntriesByType("resource").filter((e) => e.initiatorType === "script" || /\.m?js(\?|$)/.test(e.name));
        const bytes = (list) => list.reduce((n, e) => n + (e.encodedBodySize || 0), 0);
        const js = bytes(scripts);
        const firstJs = w.render === null ? null : bytes(scripts.filter((e) => e.startTime <= w.render));
        resolve({ fcp: w.fcp, settled: Math.max(w.lastChange, w.fcp ?? 0), render: w.render, js, firstJs, timedOut: !done });
      } else setTimeout(tick, 50);
    };
    tick();
  });
}

const median = (xs) => {
  const s = xs.filter((x) => x !== null).sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};

// No request leaves the machine: every name but the loopback address fails to resolve.
const browser = await launchChromium(["--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]);

async function load(origin, path, store) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  try {
    await context.addInitScript(watch, store);
    const page = await context.newPage();
    await page.goto(origin + path, { waitUntil: "commit", timeout: 60_000 });
    return await page.evaluate(settled, { quiet: QUIET_MS, limit: SETTLE_LIMIT_MS });
  } finally {
    await context.close();
  }
}

function report(build, exportRoot, samples) {
  const row = (xs) => ({
    fcp: median(xs.map((x) => x.fcp)),
    settled: median(xs.map((x) => x.settled)),
    js: median(xs.map((x) => x.js)) / 1024,
    firstJs: median(xs.map((x) => x.firstJs)) / 1024,
    timedOut: xs.filter((x) => x.timedOut).length,
  });
  const blank = row(samples.get(BLANK));
  const from = EXPORT_ROOTS.length > 1 ? ` (${exportRoot})` : "";
  console.log(`\n${build}${from}: ${LOADS} loads per route, medians (ms from the navigation's start); ratio = route / blank page`);
  console.log(
    `${"route".padEnd(16)}${"FCP".padStart(8)}${"ratio".padStart(7)}${"settled".padStart(9)}${"ratio".padStart(7)}` +
      `${"JS KiB".padStart(9)}${"first render KiB".padStart(18)}`,
  );
  const fcps = [];
  const settles = [];
  const firsts = [];
  for (const [path, xs] of samples) {
    const r = row(xs);
    const fr = r.fcp / blank.fcp;
    const sr = r.settled / blank.settled;
    if (path !== BLANK) {
      fcps.push([fr, path]);
      settles.push([sr, path]);
      firsts.push([r.firstJs, path]);
    }
    const over = [fr > RATIO_AIM ? "first paint" : "", sr > RATIO_AIM ? "settled" : "", r.firstJs > FIRST_JS_AIM_KIB ? "first render script" : ""].filter(Boolean);
    console.log(
      `${(path === BLANK ? "(blank page)" : path).padEnd(16)}${r.fcp.toFixed(0).padStart(8)}${fr.toFixed(2).padStart(7)}` +
        `${r.settled.toFixed(0).padStart(9)}${sr.toFixed(2).padStart(7)}${r.js.toFixed(0).padStart(9)}` +
        `${(path === BLANK ? "" : r.firstJs.toFixed(0)).padStart(18)}` +
        (over.length ? `  OVER: ${over.join(", ")}` : "") +
        (r.timedOut ? `  (${r.timedOut} of ${LOADS} loads still changing after ${SETTLE_LIMIT_MS / 1000} s)` : ""),
    );
  }
  const spread = (name, list, unit, aim) => {
    const s = [...list].sort((a, b) => a[0] - b[0]);
    const [worst, at] = s[s.length - 1];
    console.log(
      `${name} over the ${s.length} routes: min ${s[0][0].toFixed(2)}, median ${median(s.map((x) => x[0])).toFixed(2)}, ` +
        `max ${worst.toFixed(2)}${unit} (${at}): ${worst <= aim ? "within" : "OVER"} ${aim}${unit}`,
    );
  };
  spread("first contentful paint ratio", fcps, " ×", RATIO_AIM);
  spread("settled ratio", settles, " ×", RATIO_AIM);
  spread("script before the first render", firsts, " KiB", FIRST_JS_AIM_KIB);
}

// The aims: each route's first paint and settled text within 2.5 × the blank page's, and at most
// 300 KiB of script before its first render.
const RATIO_AIM = 2.5;
const FIRST_JS_AIM_KIB = 300;

const EXPORT_ROOTS = (process.env.EXPORTS ?? root).split(",");
const wanted = process.env.ROUTES ? process.env.ROUTES.split(",") : exportRoutes();
const store = emptyStore({ lang: "ja" });
try {
  for (const build of BUILDS) {
    // Each export of the run (EXPORTS may name several folders, e.g. an earlier build and this one):
    // the loads take turns between them too, so they are measured under the same conditions.
    const sets = EXPORT_ROOTS.map((r) => ({ root: r, dir: withBlank(join(r, build === "sf6" ? "out-sf6" : "out")) }));
    for (const set of sets) set.server = await serveFolder(set.dir);
    try {
      for (const set of sets) set.samples = new Map([[BLANK, []], ...wanted.map((r) => [r, []])]);
      for (let i = 0; i < LOADS; i++) {
        for (const path of sets[0].samples.keys()) {
          for (const set of sets) set.samples.get(path).push(await load(set.server.origin, path, store));
        }
      }
      for (const { root: exportRoot, samples } of sets) report(build, exportRoot, samples);
    } finally {
      for (const set of sets) {
        await set.server.close();
        rmSync(set.dir, { recursive: true, force: true });
      }
    }
  }
} finally {
  await browser.close();
}
