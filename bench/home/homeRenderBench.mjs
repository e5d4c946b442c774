// First render of the home page in Chromium on a full store (50,000 matches asked, as many as the
// local-storage quota holds; 42 sheets; 500 drills with four weeks of check-offs; a year of play
// sessions) against an empty store, in the same run, taking turns: the lower of two medians of
// several cold loads each, from the navigation until the page's main element is in the DOM (and
// the frame after it).
// Usage: node bench/home/homeRenderBench.mjs   (needs the exports: npm run build)
import { startHarness } from "../../tests/e2e/harness.mjs";
import { emptyStore, homeStore } from "../../tests/e2e/home/seedHome.mjs";
import { compact, timeLoads } from "../log/logRenderBench.mjs";

const MATCHES = Number(process.env.RECORDS ?? 50_000);
const SELECTOR = '[data-testid="home-page"]';
const fmt = (r) => `${r.shown.toFixed(0)} ms (frame ${r.framed.toFixed(0)})`;

const h = await startHarness();
try {
  const now = Date.now();
  const full = compact(homeStore({ game: "tekken8", lang: "ja", now, matches: MATCHES, sheets: 42, drills: 500 }));
  const empty = emptyStore({ lang: "ja" });
  const kept = JSON.parse(full["toravel.matchlogs.v1"]).length;
  const checks = JSON.parse(full["toravel.practicechecks.v1"]).length;
  const sessions = JSON.parse(full["toravel.playtime.v1"]).length;
  console.log(`matches: ${kept} of ${MATCHES} asked (the most that fit the local-storage quota), sheets: 42, drills: 500 with ${checks} check-offs, play sessions: ${sessions}`);
  // Taking turns, so a slower stretch of the machine falls on both.
  const base1 = await timeLoads(h, empty, "/", SELECTOR);
  const big1 = await timeLoads(h, full, "/", SELECTOR);
  const base2 = await timeLoads(h, empty, "/", SELECTOR);
  const big2 = await timeLoads(h, full, "/", SELECTOR);
  const base = { shown: Math.min(base1.shown, base2.shown), framed: Math.min(base1.framed, base2.framed) };
  const big = { shown: Math.min(big1.shown, big2.shown), framed: Math.min(big1.framed, big2.framed) };
  const extra = big.framed - base.framed;
  console.log(`/  empty ${fmt(base)}  full ${fmt(big)}  ratio ${(big.framed / base.framed).toFixed(2)}  +${extra.toFixed(0)} ms to the frame: ${extra < 300 ? "under" : "OVER"} 300 ms more than empty`);
} finally {
  await h.close();
}
