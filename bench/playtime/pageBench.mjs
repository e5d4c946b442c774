// /playtime first render in Chromium with a year of sessions (2,000) against an empty store, in
// the same run: from the navigation until the calendar, the figures and the weekday-by-hour map
// are drawn and a frame has passed. Median of RUNS loads each, taking turns.
//   node bench/playtime/pageBench.mjs      (needs npm run build first)
import { startHarness } from "../../tests/e2e/harness.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const MIN = 60_000;

function yearOfSessions(now, n = 2_000) {
  let seed = 28;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const span = 365 * 86_400_000;
  const out = [];
  for (let i = 0; i < n; i++) {
    const s = Math.floor(now - span + (i / n) * span + rnd() * 3_600_000);
    out.push({ s, e: s + Math.floor(10 * MIN + rnd() * 180 * MIN) });
  }
  return out;
}

const h = await startHarness();
const now = Date.now();
const stores = {
  empty: [],
  year: yearOfSessions(now),
};

async function once(kind) {
  const init = {
    fn: (s) => {
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: "ja", playtime: true, residency: true }));
      localStorage.setItem("toravel.playtime.v1", s);
    },
    arg: JSON.stringify(stores[kind]),
  };
  const { page, context, origin } = await h.newPage({ build: "tekken8", init });
  await page.goto(origin + "/settings");
  await page.waitForSelector("main");
  const t0 = await page.evaluate(() => performance.now());
  await page.evaluate(() => {
    window.history.pushState(null, "", "/playtime");
    window.dispatchEvent(new PopStateEvent("popstate"));
  });
  await page.waitForSelector('[data-testid="playtime-hours"] .pt-hourrow');
  const t1 = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0))));
  await context.close();
  return t1 - t0;
}

const times = { empty: [], year: [] };
for (let i = 0; i < RUNS; i++) {
  for (const kind of i % 2 ? ["year", "empty"] : ["empty", "year"]) times[kind].push(await once(kind));
}
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const e = median(times.empty);
const y = median(times.year);
console.log(`/playtime first render (navigation to drawn page), median of ${RUNS}:`);
console.log(`  empty store            ${e.toFixed(1)} ms`);
console.log(`  a year (2,000 sessions) ${y.toFixed(1)} ms  (+${(y - e).toFixed(1)} ms)`);
await h.close();
