// Time to first render of /log and of /log/player for the busiest opponent player in Chromium, on
// a store of 50,000 records against the same pages on an empty store, median of several loads.
// Usage: node bench/log/logRenderBench.mjs   (needs the exports: npm run build)
import { startHarness } from "../../tests/e2e/harness.mjs";
import { seedStore, storeInit } from "../../tests/e2e/log/seed.mjs";

const RECORDS = Number(process.env.RECORDS ?? 50_000);
const LOADS = Number(process.env.LOADS ?? 7);

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function compact(store) {
  // Short ids keep 50,000 records inside the origin's local-storage quota.
  const recs = JSON.parse(store["toravel.matchlogs.v1"]).map((r, i) => {
    const out = { id: "m" + i.toString(36), gameId: r.gameId, yourCharId: r.yourCharId, oppCharId: r.oppCharId, games: r.games, result: r.result, source: "auto", createdAt: r.createdAt };
    if (r.tags) out.tags = r.tags;
    if (r.oppName) {
      out.oppName = r.oppName;
      out.oppNoteKey = r.oppNoteKey;
    }
    return out;
  });
  return { ...store, "toravel.matchlogs.v1": JSON.stringify(recs) };
}

async function timeLoads(h, store, path, selector) {
  const times = [];
  for (let i = 0; i < LOADS; i++) {
    const { page, context, origin } = await h.newPage({ shell: { label: "main" }, init: storeInit(store) });
    await page.goto(origin + path);
    await page.waitForSelector(selector);
    times.push(await page.evaluate(() => performance.now()));
    await context.close();
  }
  return median(times);
}

export async function main() {
  const h = await startHarness();
  try {
    const full = compact(seedStore({ count: RECORDS, seed: 11 }));
    const empty = seedStore({ count: 0 });
    const recs = JSON.parse(full["toravel.matchlogs.v1"]);
    const counts = new Map();
    for (const r of recs) if (r.oppNoteKey) counts.set(r.oppNoteKey, (counts.get(r.oppNoteKey) ?? 0) + 1);
    const busiest = [...counts].sort((a, b) => b[1] - a[1])[0][0];
    const player = "/log/player?id=" + encodeURIComponent(busiest);
    console.log(`records: ${recs.length} (${(full["toravel.matchlogs.v1"].length / 1e6).toFixed(1)} M characters), loads: ${LOADS}, busiest player: ${counts.get(busiest)} records`);
    for (const [name, path, sel] of [
      ["/log", "/log", '[data-testid="recent"]'],
      ["/log/player", player, '[data-testid="player-matches"]'],
    ]) {
      const base = await timeLoads(h, empty, name === "/log" ? path : "/log/player?id=" + encodeURIComponent("name:nobody"), sel);
      const big = await timeLoads(h, full, path, sel);
      console.log(`${name.padEnd(12)} empty ${base.toFixed(0)} ms  50k ${big.toFixed(0)} ms  ratio ${(big / base).toFixed(2)}  ${big < 300 ? "under" : "OVER"} 300 ms`);
    }
  } finally {
    await h.close();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) await main();
