// The sheet page's first render with the combos section open: 300 combos of the opponent (starters,
// a recipe with moves and parts, a memo; a tenth of them adopted copies) against no combos, in the
// same run: from the navigation until the section's first cards (or its empty notice) are drawn and
// a frame has passed, and until the last card, drawn while the page is idle, is in. Median of RUNS
// loads each, taking turns.
//   node bench/combos/sectionBench.mjs      (needs npm run build first)
import { startHarness } from "../../tests/e2e/harness.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const COMBOS = Number(process.env.BENCH_COMBOS ?? 300);
const T0 = "2026-12-01T10:00:00.000Z";
const h = await startHarness();

const sheet = (id, characterId) => ({ id, gameId: "tekken8", characterId, createdAt: T0, updatedAt: T0, touched: true, planSeeded: 11, movesSeeded: 1, cards: [], notes: [] });
const base = {
  "toravel.settings.v1": JSON.stringify({ lang: "ja", residencyIntroSeenV1: true, currentGameId: "tekken8", planView: "grid" }),
  "toravel.games.v1": JSON.stringify([{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }]),
  "toravel.characters.v1": JSON.stringify([
    { id: "char-you", gameId: "tekken8", name: "Bryan", nameEn: "Bryan" },
    { id: "char-opp", gameId: "tekken8", name: "Jin", nameEn: "Jin" },
  ]),
  "toravel.sheets.v1": JSON.stringify([sheet("sheet-opp", "char-opp"), sheet("sheet-you", "char-you")]),
  "toravel.comboOpen.v1": "1",
};
function combos(n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    out.push({
      id: `combo-${i}`,
      gameId: "tekken8",
      charId: "char-opp",
      name: `壁コンボ ${i}`,
      starters: [{ id: "Jin-d+1", name: "d+1", cmd: "d+1", damage: 50 + (i % 40) }, { id: "Jin-df+2", name: "df+2", cmd: "df+2" }],
      recipe: `df+2 → 1,2 → T! → dash → b+1 → W! → f,f+2 ${i}`,
      refs: [{ id: "Jin-df+2", name: "df+2", cmd: "df+2", show: "cmd" }, { id: "Jin-b+1", name: "b+1", cmd: "b+1", show: "cmd" }, { id: "part:tornado", name: "T!", cmd: "" }, { id: "part:wall", name: "W!", cmd: "" }, { id: "part:dash", name: "dash", cmd: "" }],
      note: i % 3 ? "壁際では最後を変える。ヒート中はダメージが上がる" : undefined,
      order: i,
      ...(i % 10 === 9 ? { srcId: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}` } : {}),
      createdAt: T0,
      updatedAt: T0,
    });
  }
  return out;
}
const stores = { empty: base, full: { ...base, "toravel.combos.v1": JSON.stringify(combos(COMBOS)) } };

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
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value * 1000;
  const b0 = await busy();
  const t0 = await page.evaluate(() => performance.now());
  await page.evaluate(() => {
    window.history.pushState(null, "", "/sheet?your=sheet-you&opp=sheet-opp&tab=opponent");
    window.dispatchEvent(new PopStateEvent("popstate"));
  });
  await page.waitForSelector(kind === "empty" ? '[data-testid="combos-empty"]' : '[data-testid="combos-section"] [data-testid="combo-card"]');
  const t1 = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0))));
  const b1 = await busy();
  // The cards below the first screenful are drawn while the page is idle: when the last one is in.
  const all = await page.evaluate((n) => new Promise((r) => {
    const check = () => (document.querySelectorAll('[data-testid="combo-card"]').length >= n ? r(performance.now()) : setTimeout(check, 10));
    check();
  }), kind === "empty" ? 0 : COMBOS);
  await context.close();
  return { wall: t1 - t0, busy: b1 - b0, all: all - t0 };
}

const times = { empty: [], full: [] };
for (let i = 0; i < RUNS; i++) {
  for (const kind of i % 2 ? ["full", "empty"] : ["empty", "full"]) times[kind].push(await once(kind));
}
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const stat = (kind) => ({ w: median(times[kind].map((x) => x.wall)), b: median(times[kind].map((x) => x.busy)), a: median(times[kind].map((x) => x.all)) });
const e = stat("empty");
const f = stat("full");
console.log(`sheet page first render with the combos section open (navigation to drawn section), median of ${RUNS}: wall time, renderer main-thread busy time`);
console.log(`  ${"no combos".padEnd(40)} ${e.w.toFixed(1)} ms wall, ${e.b.toFixed(1)} ms busy`);
console.log(`  ${`${COMBOS} combos of the character`.padEnd(40)} ${f.w.toFixed(1)} ms wall (+${(f.w - e.w).toFixed(1)}), ${f.b.toFixed(1)} ms busy (+${(f.b - e.b).toFixed(1)})`);
console.log(`  ${`all ${COMBOS} cards in the page`.padEnd(40)} ${f.a.toFixed(1)} ms (+${(f.a - e.w).toFixed(1)} on the empty section's first render)`);
await h.close();
