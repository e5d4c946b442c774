// Page load of every route of both exports in Chromium against a blank HTML page served by the same
// server in the same run: first contentful paint and "settled" (the time of the last change of the
// document's text, once it has been quiet for 300 ms), medians of several loads, each in a fresh
// context (cold cache) on a returning player's store (settings only, no dialogs of a first start).
// The loads take turns (blank, every route, blank, ...), so a slower stretch of the machine falls on
// all of them. "JS" is the script the load fetched by the time it settled.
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
  const w = (window.__load = { fcp: null, lastChange: 0, text: "" });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name === "first-contentful-paint") w.fcp = e.startTime;
  }).observe({ type: "paint", buffered: true });
  const check = () => {
    const text = document.body?.textContent ?? "";
    if (text !== w.text) {
      w.text = text;
      w.lastChange = performance.now();
    }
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
      const done = w.fcp !== null && document.readyState === "complete" && now - w.lastChange >= quiet;
      if (done || now - start > limit) {
        const js = performance
          .getEntriesByType("resource")
          .filter((e) => e.initiatorType === "script" || /\.m?js(\?|$)/.test(e.name))
          .reduce((n, e) => n + (e.encodedBodySize || 0), 0);
        resolve({ fcp: w.fcp, settled: Math.max(w.lastChange, w.fcp ?? 0), js, timedOut: !done });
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
    timedOut: xs.filter((x) => x.timedOut).length,
  });
  const blank = row(samples.get(BLANK));
  const from = EXPORT_ROOTS.length > 1 ? ` (${exportRoot})` : "";
  console.log(`\n${build}${from}: ${LOADS} loads per route, medians (ms from the navigation's start); ratio = route / blank page`);
  console.log(`${"route".padEnd(16)}${"FCP".padStart(8)}${"ratio".padStart(7)}${"settled".padStart(9)}${"ratio".padStart(7)}${"JS KiB".padStart(9)}`);
  let worst = 0;
  const ratios = [];
  for (const [path, xs] of samples) {
    const r = row(xs);
    const fr = r.fcp / blank.fcp;
    if (path !== BLANK) {
      worst = Math.max(worst, fr);
      ratios.push(fr);
    }
    console.log(
      `${(path === BLANK ? "(blank page)" : path).padEnd(16)}${r.fcp.toFixed(0).padStart(8)}${fr.toFixed(2).padStart(7)}` +
        `${r.settled.toFixed(0).padStart(9)}${(r.settled / blank.settled).toFixed(2).padStart(7)}${r.js.toFixed(0).padStart(9)}` +
        (r.timedOut ? `  (${r.timedOut} of ${LOADS} loads still changing after ${SETTLE_LIMIT_MS / 1000} s)` : ""),
    );
  }
  ratios.sort((a, b) => a - b);
  console.log(
    `first contentful paint ratio over the ${ratios.length} routes: min ${ratios[0].toFixed(2)}, ` +
      `median ${median(ratios).toFixed(2)}, max ${ratios[ratios.length - 1].toFixed(2)}`,
  );
  console.log(`slowest first contentful paint: ${worst.toFixed(2)} × the blank page (${worst <= 2.5 ? "within" : "OVER"} 2.5 ×)`);
}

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
