// Time to first render of /log and of /log/player for the busiest opponent player in Chromium, on
// a store of 50,000 records against the same pages on an empty store, median of several loads;
// then the empty-store time of a few other routes.
//
// What one load measures: a fresh browser context (cold cache) whose local store was written
// beforehand from a document of the same origin that is not the app, then one navigation to the
// route. The figure is the time from that navigation's start to the moment the route's section
// is in the DOM, taken inside the page by a mutation observer (so the harness's polling is not
// counted); "frame" is the end of the next animation frame after it, i.e. the section laid out.
// Usage: node bench/log/logRenderBench.mjs   (needs the exports: npm run build)
import { startHarness } from "../../tests/e2e/harness.mjs";
import { seedStore } from "../../tests/e2e/log/seed.mjs";

const RECORDS = Number(process.env.RECORDS ?? 50_000);
const LOADS = Number(process.env.LOADS ?? 7);

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Chromium (like WebKit) gives an origin's local storage 10 MiB, counted in UTF-16 units: about
// 5.2 M characters for every key and value together. 50,000 records do not fit even with short
// ids, so the store keeps the most records that do and the figures say how many that was.
const QUOTA_CHARS = 5_000_000;

export function compact(store) {
  const all = JSON.parse(store["toravel.matchlogs.v1"]).map((r, i) => {
    const out = { id: "m" + i.toString(36), gameId: r.gameId, yourCharId: r.yourCharId, oppCharId: r.oppCharId, games: r.games, result: r.result, source: "auto", createdAt: r.createdAt };
    if (r.tags) out.tags = r.tags;
    if (r.oppName) {
      out.oppName = r.oppName;
      out.oppNoteKey = r.oppNoteKey;
    }
    return out;
  });
  let room = QUOTA_CHARS - Object.entries(store).reduce((n, [k, v]) => n + k.length + (k === "toravel.matchlogs.v1" ? 0 : v.length), 0);
  const recs = [];
  for (const r of all) {
    room -= JSON.stringify(r).length + 1;
    if (room < 0) break;
    recs.push(r);
  }
  return { ...store, "toravel.matchlogs.v1": JSON.stringify(recs) };
}

// Runs before the app's scripts: records when the first element matching the selector appears.
function watchFor(selector) {
  const mark = () => {
    if (window.__shownAt !== undefined || !document.querySelector(selector)) return false;
    window.__shownAt = performance.now();
    requestAnimationFrame(() => setTimeout(() => (window.__framedAt = performance.now()), 0));
    return true;
  };
  const obs = new MutationObserver(() => {
    if (mark()) obs.disconnect();
  });
  obs.observe(document, { childList: true, subtree: true });
}

export async function timeLoads(h, store, path, selector) {
  const shown = [];
  const framed = [];
  for (let i = 0; i < LOADS; i++) {
    const { page, context, origin } = await h.newPage({ shell: { label: "main" } });
    // A static file of the origin: it can write the store without loading (and caching) the app.
    await page.goto(origin + "/logo.svg");
    await page.evaluate((s) => {
      localStorage.clear();
      for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
    }, store);
    await context.addInitScript(watchFor, selector);
    await page.goto(origin + path);
    await page.waitForFunction(() => window.__framedAt !== undefined, null, { polling: 50, timeout: 60_000 });
    const t = await page.evaluate(() => [window.__shownAt, window.__framedAt]);
    shown.push(t[0]);
    framed.push(t[1]);
    await context.close();
  }
  return { shown: median(shown), framed: median(framed) };
}

const fmt = (r) => `${r.shown.toFixed(0)} ms (frame ${r.framed.toFixed(0)})`;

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
    console.log(`records: ${recs.length} of ${RECORDS} asked (the most that fit the local-storage quota; ${(full["toravel.matchlogs.v1"].length / 1e6).toFixed(1)} M characters), loads: ${LOADS}, busiest player: ${counts.get(busiest)} records`);
    for (const [name, path, emptyPath, sel] of [
      ["/log", "/log", "/log", '[data-testid="recent"]'],
      ["/log/player", player, "/log/player?id=" + encodeURIComponent("name:nobody"), '[data-testid="player-matches"]'],
    ]) {
      const base = await timeLoads(h, empty, emptyPath, sel);
      const big = await timeLoads(h, full, path, sel);
      console.log(`${name.padEnd(12)} empty ${fmt(base)}  ${recs.length} ${fmt(big)}  ratio ${(big.shown / base.shown).toFixed(2)}  ${big.shown < 300 ? "under" : "OVER"} 300 ms`);
    }
    for (const [name, sel] of [
      ["/", '[data-testid="home-page"]'],
      ["/characters", '[data-testid="characters-page"]'],
      ["/settings", '[data-testid="settings-page"]'],
      ["/log/list", '[data-testid="log-list-page"]'],
    ]) {
      console.log(`${name.padEnd(12)} empty ${fmt(await timeLoads(h, empty, name, sel))}`);
    }
  } finally {
    await h.close();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) await main();
