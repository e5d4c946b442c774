// Sheet page in Chromium on the real TEKKEN 8 move lists: a sheet with 20 cards of 10 lines each
// against an empty sheet, in the same run. Prints time to interactive and the frame time while a
// card is dragged at the window's bottom edge (the grid auto-scrolls), with the ratio to the empty
// sheet.
//   node bench/sheetpage/sheetBench.mjs      (needs npm run build first)
//
// Time to interactive: from the reload until the shown tab's cards and lines are drawn, the move
// data is in (startup frames shown), the hidden tab has been built as well and a frame and a task
// have passed. "First cards" is the earlier point where the shown tab's cards exist.
// Frame time: the animation frames during the drag in which the page really scrolled (frames after
// the scroll stopped at the end of the page are not counted). The pointer is held in the edge band
// near its inner side, so the scroll is slow and many frames are sampled. Headless Chromium paces
// frames at 60 Hz, so a frame time can never fall under one interval (16.7 ms): the p95 shows
// whether frames are dropped. "Main-thread busy per frame" shows the cost under that interval: a
// second drag is traced and the renderer main thread's task time is divided by the frames drawn,
// with the layerize, paint and style/layout steps' shares of it.
import { startHarness } from "../../tests/e2e/harness.mjs";
import { clearTab, movesOf, openMatchup, seedCards } from "../../tests/e2e/sheetpage/seed.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const WIDTH = 1280;
const HEIGHT = 800;
const h = await startHarness();

async function prepare(full) {
  const s = await openMatchup(h, { build: "tekken8", width: WIDTH, height: HEIGHT });
  await s.page.evaluate(() => {
    const v = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
    v.planView = "grid";
    localStorage.setItem("toravel.settings.v1", JSON.stringify(v));
    localStorage.setItem("toravel.cardtab.last.v1", "plan");
  });
  await clearTab(s.page, s.oppId, "plan");
  const moves = await movesOf(s.page, "tekken8", "jin");
  // The empty plan tab keeps one card so that there is something to drag; the moves tab keeps the
  // sheet's default move cards in both cases.
  const n = full ? 20 : 1;
  // Jin has fewer than 200 moves: the list is walked round, so every card still gets 10 different moves.
  const tenFrom = (i) => Array.from({ length: 10 }, (_, k) => moves[(i * 10 + k) % moves.length]);
  const cards = Array.from({ length: n }, (_, i) => ({ label: `カード${i + 1}`, moves: full ? tenFrom(i) : [], texts: full ? [] : ["x"] }));
  await seedCards(s.page, s.oppId, cards);
  return { ...s, want: { cards: n, lines: full ? 200 : 1 } };
}

async function timeToInteractive(page, want) {
  const t0 = Date.now();
  await page.reload();
  await page.waitForFunction(
    (n) => document.querySelectorAll('[data-testid="card-grid-plan"] [data-testid="sheet-card"]').length >= n,
    want.cards,
    { polling: "raf" },
  );
  const first = Date.now() - t0;
  await page.waitForFunction(
    (w) => {
      const plan = document.querySelector('[data-testid="card-grid-plan"]');
      if (!plan || plan.querySelectorAll('[data-testid="card-line"]').length < w.lines) return false;
      if ([...document.querySelectorAll('[data-testid^="sheet-pane-"]')].some((p) => p.getAttribute("data-built") !== "1")) return false;
      // Move data arrived: move lines show their startup frames.
      return document.querySelector(".sp-line-su") !== null;
    },
    want,
    { polling: "raf" },
  );
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  return { first, tti: Date.now() - t0 };
}

async function dragFrames(page) {
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const handle = await page.locator('[data-testid="card-grid-plan"] [data-testid="card-handle"]').first().boundingBox();
  await page.mouse.move(handle.x + 4, handle.y + 4);
  await page.mouse.down();
  await page.evaluate(() => {
    const f = (window.__frames = { dt: [], on: true });
    let last = performance.now();
    let lastY = window.scrollY;
    const tick = (t) => {
      if (!f.on) return;
      const y = window.scrollY;
      if (y !== lastY) {
        f.dt.push(t - last);
      }
      last = t;
      lastY = y;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  // 8 px into the bottom edge band: a slow, steady auto-scroll.
  const y = HEIGHT - 88;
  for (let i = 0; i < 20; i++) await page.mouse.move(handle.x + 40 + (i % 3), y, { steps: 1 });
  // Hold until the page stops scrolling (the end of the cards area), at most 10 s.
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        let y = window.scrollY;
        let still = 0;
        const t0 = performance.now();
        const tick = () => {
          still = window.scrollY === y ? still + 1 : 0;
          y = window.scrollY;
          if (still >= 30 || performance.now() - t0 > 10000) resolve();
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
  );
  await page.mouse.up();
  const f = await page.evaluate(() => {
    window.__frames.on = false;
    return { dt: window.__frames.dt.slice(1), scrolled: window.scrollY };
  });
  return { p95: pct(f.dt, 0.95), frames: f.dt.length, scrolled: f.scrolled };
}

/** A second drag under the tracer: the renderer main thread's busy time per drawn frame. */
async function busyPerFrame(page) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
  const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline", transferMode: "ReportEvents" });
  await dragFrames(page);
  await cdp.send("Tracing.end");
  await done;
  await cdp.detach();
  const main = events.find((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain" && events.some((x) => x.tid === e.tid && x.name === "Layerize"));
  if (!main) return { busy: 0, layerize: 0, paint: 0, style: 0 };
  const mine = events.filter((e) => e.tid === main.tid && e.pid === main.pid);
  // Frames the main thread updated and handed to the compositor.
  const frames = mine.filter((e) => e.name === "BeginCommitCompositorFrame").length;
  const total = (name) => mine.filter((e) => e.ph === "X" && e.name === name).reduce((a, e) => a + e.dur / 1000, 0) / Math.max(1, frames);
  // Where the busy time goes: the compositor's layerize step (paint chunks sorted into layers),
  // the paint itself and the style and layout updates.
  return { busy: total("RunTask"), layerize: total("Layerize"), paint: total("Paint"), style: total("UpdateLayoutTree") + total("Layout") };
}

const pct = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(s.length * q))] : 0;
};
const median = (xs) => pct(xs, 0.5);
const result = {};
for (const [name, full] of [["empty", false], ["20x10", true]]) {
  const s = await prepare(full);
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push({ ...(await timeToInteractive(s.page, s.want)), ...(await dragFrames(s.page)), ...(await busyPerFrame(s.page)) });
  const of = (k) => median(runs.map((r) => r[k]));
  result[name] = { first: of("first"), tti: of("tti"), frameP95: of("p95"), busy: of("busy"), layerize: of("layerize"), paint: of("paint"), style: of("style"), frames: of("frames"), scrolled: of("scrolled") };
  await s.context.close();
}
await h.close();

const line = (label, key, unit) =>
  console.log(`${label.padEnd(36)} empty ${result.empty[key].toFixed(1)} ${unit}   20x10 ${result["20x10"][key].toFixed(1)} ${unit}   ratio ${(result["20x10"][key] / Math.max(result.empty[key], 0.001)).toFixed(2)}`);
console.log(`runs ${RUNS}, medians`);
line("first cards shown", "first", "ms");
line("time to interactive", "tti", "ms");
line("drag frame time p95 (edge scroll)", "frameP95", "ms");
line("main-thread busy per frame (drag)", "busy", "ms");
line("  of which layerize", "layerize", "ms");
line("  of which paint", "paint", "ms");
line("  of which style and layout", "style", "ms");
line("scrolling frames sampled", "frames", "");
line("scrolled by", "scrolled", "px");
// The move hover's open time (median of 50) is measured by the hover's own bench.
