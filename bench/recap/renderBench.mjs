// Recap image render time in Chromium: from the /recap page's first render of a seeded month until
// its activity, online and combined PNGs are made (two drawing passes around the font load each),
// against encoding three blank PNGs of the same sizes in the same page. Median of RUNS loads.
//   node bench/recap/renderBench.mjs      (needs npm run build first)
import { startHarness } from "../../tests/e2e/harness.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const H = 3_600_000;
const local = (d, h, m = 0) => new Date(2025, 4, d, h, m).getTime();
const records = [];
for (let d = 1; d <= 31; d++) {
  for (let i = 0; i < 4; i++) {
    const res = (d + i) % 3 === 0 ? "loss" : "win";
    records.push({ id: `m${d}-${i}`, gameId: "tekken8", source: "auto", onlineMode: "ranked", yourCharId: "c-jin", oppCharId: ["c-kaz", "c-lili", "c-paul"][(d + i) % 3], result: res, games: res === "win" ? ["win", "loss", "win"] : ["loss", "loss"], createdAt: new Date(local(d, 20, i * 9)).toISOString() });
  }
}
const sessions = Array.from({ length: 31 }, (_, i) => ({ s: local(i + 1, 21), e: local(i + 1, 21) + ((i % 4) + 1) * H }));

const h = await startHarness();

async function once() {
  const init = {
    fn: ([r, s]) => {
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: "ja" }));
      localStorage.setItem("toravel.matchlogs.v1", r);
      localStorage.setItem("toravel.playtime.v1", s);
      const marks = (window.__marks = {});
      new MutationObserver(() => {
        if (!marks.page && document.querySelector('[data-testid="recap-page"]')) marks.page = performance.now();
        if (!marks.images && document.querySelector('[data-testid="recap-image-online"]')) marks.images = performance.now();
      }).observe(document, { childList: true, subtree: true });
    },
    arg: [JSON.stringify(records), JSON.stringify(sessions)],
  };
  const { page, context, origin } = await h.newPage({ build: "tekken8", init });
  await page.goto(origin + "/recap/?month=2025-05");
  await page.waitForSelector('[data-testid="recap-image-online"]');
  const drawn = await page.evaluate(() => window.__marks.images - window.__marks.page);
  const blank = await page.evaluate(async () => {
    const t0 = performance.now();
    for (const rows of [1, 1, 2]) {
      const c = document.createElement("canvas");
      c.width = 2400;
      c.height = 1260 * rows;
      const ctx = c.getContext("2d");
      ctx.fillStyle = "#0b0e14";
      ctx.fillRect(0, 0, c.width, c.height);
      await new Promise((r) => c.toBlob(r, "image/png"));
    }
    return performance.now() - t0;
  });
  await context.close();
  return { drawn, blank };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const drawn = [];
const blank = [];
await once(); // warm-up: the page's chunks and font files into the browser's cache
for (let i = 0; i < RUNS; i++) {
  const r = await once();
  drawn.push(r.drawn);
  blank.push(r.blank);
}
await h.close();
const d = median(drawn);
const b = median(blank);
console.log(`recap images (activity, online, combined): median ${d.toFixed(0)} ms over ${RUNS} loads`);
console.log(`three blank PNGs of the same sizes:        median ${b.toFixed(0)} ms`);
console.log(`ratio ${(d / b).toFixed(2)}×, ${(d - b).toFixed(0)} ms more`);
