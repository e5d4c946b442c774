// /practice first render in Chromium with 500 drills, a year of check-offs and 3,000 match records
// against an empty store, in the same run: from the navigation until the list (or the empty notice)
// is drawn and a frame has passed, and when the last row drawn while the page is idle is in. Median
// of RUNS loads each, taking turns.
//   node bench/practice/pageBench.mjs      (needs npm run build first)
import { startHarness } from "../../tests/e2e/harness.mjs";
import { practiceData } from "./data.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const h = await startHarness();
const now = Date.now();
const full = practiceData(now);
const stores = {
  empty: { "toravel.settings.v1": JSON.stringify({ lang: "ja", residencyIntroSeenV1: true }) },
  full: {
    "toravel.settings.v1": JSON.stringify({ lang: "ja", residencyIntroSeenV1: true }),
    "toravel.games.v1": JSON.stringify([{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }]),
    "toravel.characters.v1": JSON.stringify(full.chars),
    "toravel.practice.v1": JSON.stringify(full.drills),
    "toravel.practicechecks.v1": JSON.stringify(full.checks),
    "toravel.matchlogs.v1": JSON.stringify(full.logs),
  },
};

async function once(kind) {
  const init = {
    fn: (s) => {
      for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
    },
    arg: stores[kind],
  };
  const { page, context, origin } = await h.newPage({ build: "tekken8", init });
  await page.goto(origin + "/settings");
  await page.waitForSelector("main");
  // The renderer's main-thread busy time is reported beside the wall time: on a shared machine the
  // wall time also holds the waits for a core.
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value * 1000;
  const b0 = await busy();
  const t0 = await page.evaluate(() => performance.now());
  await page.evaluate(() => {
    window.history.pushState(null, "", "/practice");
    window.dispatchEvent(new PopStateEvent("popstate"));
  });
  await page.waitForSelector(kind === "empty" ? '[data-testid="practice-empty"]' : '[data-testid="drill-row"]');
  const t1 = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0))));
  const b1 = await busy();
  // The rows below the first screenful are drawn while the page is idle: when the last one is in.
  const rows = kind === "empty" ? 0 : full.drills.filter((d) => !d.archivedAt).length;
  const all = await page.evaluate((n) => new Promise((r) => {
    const check = () => (document.querySelectorAll('[data-testid="drill-row"]').length >= n ? r(performance.now()) : setTimeout(check, 10));
    check();
  }), rows);
  await context.close();
  return { wall: t1 - t0, busy: b1 - b0, all: all - t0 };
}

const times = { empty: [], full: [] };
for (let i = 0; i < RUNS; i++) {
  for (const kind of i % 2 ? ["full", "empty"] : ["empty", "full"]) times[kind].push(await once(kind));
}
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const line = (label, kind) => {
  const w = median(times[kind].map((x) => x.wall));
  const b = median(times[kind].map((x) => x.busy));
  const a = median(times[kind].map((x) => x.all));
  return { label, w, b, a };
};
const e = line("empty store", "empty");
const f = line(`${full.drills.length} drills, ${full.checks.length} check-offs, ${full.logs.length} match records`, "full");
console.log(`/practice first render (navigation to drawn list), median of ${RUNS}: wall time, renderer main-thread busy time`);
console.log(`  ${e.label.padEnd(56)} ${e.w.toFixed(1)} ms wall, ${e.b.toFixed(1)} ms busy`);
console.log(`  ${f.label.padEnd(56)} ${f.w.toFixed(1)} ms wall (+${(f.w - e.w).toFixed(1)}), ${f.b.toFixed(1)} ms busy (+${(f.b - e.b).toFixed(1)})`);
console.log(`  every active row in the page (loaded store)              ${f.a.toFixed(1)} ms (+${(f.a - e.w).toFixed(1)} on the empty page's first render)`);
await h.close();
