// Sheet page in Chromium on the real TEKKEN 8 move lists: a sheet with 20 cards of 10 lines each
// against an empty sheet, in the same run. Prints time to interactive and the 95th-percentile
// frame time while a card is dragged at the window's bottom edge (the grid auto-scrolls), with
// the ratio to the empty sheet.
//   node bench/sheetpage/sheetBench.mjs      (needs npm run build first)
import { startHarness } from "../../tests/e2e/harness.mjs";
import { clearTab, movesOf, openMatchup, seedCards } from "../../tests/e2e/sheetpage/seed.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const h = await startHarness();

async function prepare(full) {
  const s = await openMatchup(h, { build: "tekken8", width: 1280, height: 800 });
  await s.page.evaluate(() => {
    const v = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
    v.planView = "grid";
    localStorage.setItem("toravel.settings.v1", JSON.stringify(v));
    localStorage.setItem("toravel.cardtab.last.v1", "plan");
  });
  await clearTab(s.page, s.oppId, "plan");
  const moves = await movesOf(s.page, "tekken8", "jin");
  // The empty sheet keeps one card so that there is something to drag.
  const n = full ? 20 : 1;
  const cards = Array.from({ length: n }, (_, i) => ({ label: `カード${i + 1}`, moves: full ? moves.slice(i * 10, i * 10 + 10) : [] , texts: full ? [] : ["x"] }));
  await seedCards(s.page, s.oppId, cards);
  return s;
}

async function timeToInteractive(page, want) {
  const t0 = Date.now();
  await page.reload();
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="card-grid-plan"] [data-testid="sheet-card"]').length >= n, want);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  return Date.now() - t0;
}

async function dragFrames(page) {
  const handle = await page.locator('[data-testid="card-handle"]').first().boundingBox();
  await page.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    const tick = (t) => {
      window.__frames.push(t - last);
      last = t;
      if (window.__frames.length < 400) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await page.mouse.move(handle.x + 4, handle.y + 4);
  await page.mouse.down();
  for (let i = 0; i < 60; i++) await page.mouse.move(handle.x + 40, 790 - (i % 3), { steps: 1 });
  await page.waitForTimeout(1000);
  await page.mouse.up();
  const frames = await page.evaluate(() => window.__frames.slice(5));
  frames.sort((a, b) => a - b);
  return frames[Math.floor(frames.length * 0.95)] ?? 0;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const result = {};
for (const [name, full] of [["empty", false], ["20x10", true]]) {
  const s = await prepare(full);
  const tti = [];
  const p95 = [];
  for (let i = 0; i < RUNS; i++) {
    tti.push(await timeToInteractive(s.page, full ? 20 : 1));
    p95.push(await dragFrames(s.page));
  }
  result[name] = { tti: median(tti), frameP95: median(p95) };
  await s.context.close();
}
await h.close();

const line = (label, key, unit) => console.log(`${label.padEnd(34)} empty ${result.empty[key].toFixed(1)} ${unit}   20x10 ${result["20x10"][key].toFixed(1)} ${unit}   ratio ${(result["20x10"][key] / Math.max(result.empty[key], 0.001)).toFixed(2)}`);
line("time to interactive", "tti", "ms");
line("drag frame time p95 (edge scroll)", "frameP95", "ms");
// The move hover's open time (median of 50) is measured by the hover's own step, added here.
