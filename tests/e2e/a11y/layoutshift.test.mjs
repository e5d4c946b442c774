// Layout shift after load on every route of both builds, in Japanese and English, with a seeded
// store: the layout-shift entries the browser reports while a page loads and its fonts arrive,
// grouped into session windows as cumulative layout shift counts them, stay at or under 0.02.
// Each route is measured on its second visit, with its files in the browser's cache.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, startHarness } from "../harness.mjs";
import { releaseRoutes, seededStore } from "./audit.mjs";
import { storeInit } from "../log/seed.mjs";

const LIMIT = 0.02;
const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const shots = join(process.env.TORAVEL_TEST_OUTPUT ?? join(root, "build", "test-output"), "a11y");
mkdirSync(shots, { recursive: true });

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

// Records every layout shift from the first paint on, with the elements that moved.
const recordShifts = () => {
  window.__shifts = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.hadRecentInput) continue;
      const moved = (e.sources ?? []).map((s) => {
        const n = s.node;
        const el = n && n.nodeType === 1 ? n : n?.parentElement;
        const name = el ? el.tagName.toLowerCase() + (el.getAttribute("data-testid") ? `[${el.getAttribute("data-testid")}]` : el.className && typeof el.className === "string" ? "." + el.className.split(" ")[0] : "") : "?";
        return `${name} ${Math.round(s.previousRect.x)},${Math.round(s.previousRect.y)}→${Math.round(s.currentRect.x)},${Math.round(s.currentRect.y)}`;
      });
      window.__shifts.push({ t: e.startTime, v: e.value, moved });
    }
  }).observe({ type: "layout-shift", buffered: true });
};

/** Cumulative layout shift: the largest session window (gaps under 1 s, at most 5 s long). */
function cls(shifts) {
  let best = { v: 0, shifts: [] };
  let cur = { v: 0, shifts: [], start: -Infinity, last: -Infinity };
  for (const s of shifts) {
    if (s.t - cur.last > 1000 || s.t - cur.start > 5000) cur = { v: 0, shifts: [], start: s.t, last: s.t };
    cur.v += s.v;
    cur.shifts.push(s);
    cur.last = s.t;
    if (cur.v > best.v) best = { v: cur.v, shifts: [...cur.shifts] };
  }
  return best;
}

/** Waits until the page's fonts have arrived and nothing has shifted for a while. */
const settled = (page) =>
  page.evaluate(async () => {
    await document.fonts.ready;
    let seen = -1;
    for (let i = 0; i < 40; i++) {
      await new Promise((r) => setTimeout(r, 150));
      await document.fonts.ready;
      if (document.fonts.status === "loaded" && window.__shifts.length === seen) return;
      seen = window.__shifts.length;
    }
  });

for (const build of ["tekken8", "sf6"]) {
  for (const lang of ["ja", "en"]) {
    describe(`layout shift of the ${build} build in ${lang}`, () => {
      it(`keeps the layout shift of every route at or under ${LIMIT}`, async () => {
        const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(seededStore(build, lang)) });
        await context.addInitScript(recordShifts);
        const over = [];
        for (const route of releaseRoutes()) {
          // The desktop program serves the pages and their font pieces from memory; here a loopback
          // server on a busy machine can deliver a piece seconds late on a route's first visit. The
          // first visit fills the browser's cache, the second is measured.
          for (const visit of ["warm", "measured"]) {
            await page.goto(origin + route);
            await page.waitForSelector("h1, main", { state: "attached" });
            await settled(page);
            if (visit === "warm") await page.evaluate(() => document.fonts.ready);
          }
          const worst = cls(await page.evaluate(() => window.__shifts));
          if (route === "/practice") await page.screenshot({ path: join(shots, `layoutshift-${build}-${lang}-practice.png`) });
          if (worst.v > LIMIT) over.push(`${route}: ${worst.v.toFixed(3)}\n` + worst.shifts.map((s) => `    ${s.v.toFixed(3)} at ${Math.round(s.t)} ms: ${s.moved.slice(0, 4).join("; ")}`).join("\n"));
        }
        assert.equal(over.length, 0, "\n" + over.join("\n"));
        assert.deepEqual(errors, []);
        await closeContext(context);
      });
    });
  }
}
