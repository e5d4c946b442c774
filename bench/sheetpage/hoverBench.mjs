// The time for the move hover to open on the sheet page in Chromium: a sheet of 20 cards of 10 lines
// each on the real move lists against an otherwise empty sheet (one card with one line) in the same
// run, median of 50 opens. Measured inside the page from the real pointer event's dispatch on a line
// to the end of the frame that drew the card, less the deliberate open delay.
// Usage: node bench/sheetpage/hoverBench.mjs   (needs the exports: npm run build)
// The sheet page bench may call measureHoverOpen(h) with its own harness.
import { startHarness } from "../../tests/e2e/harness.mjs";
import { movesOf, openMatchup, seedCards } from "../../tests/e2e/sheetpage/seed.mjs";

const OPENS = Number(process.env.OPENS ?? 50);
/** The hover's open delay (OPEN_DELAY_MS of the anchor), left out of the figure. */
const OPEN_DELAY_MS = 140;

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Waits until the page's height has held for half a second (the grid places its cards after load). */
async function settled(page) {
  await page.waitForLoadState("networkidle");
  await page.evaluate(async () => {
    let last = -1;
    let since = performance.now();
    while (performance.now() - since < 500) {
      await new Promise((r) => setTimeout(r, 50));
      const h = document.documentElement.scrollHeight;
      if (h !== last) {
        last = h;
        since = performance.now();
      }
    }
  });
}

/**
 * A spot of the sheet page that shows no move, no card and nothing of the frame: the page's top
 * corner would reveal the floating header, which then covers the lines for its leave delay.
 */
async function awaySpot(page) {
  const spot = await page.evaluate(() => {
    const w = innerWidth;
    const h = innerHeight;
    const candidates = [];
    for (const y of [0.5, 0.35, 0.65, 0.8, 0.2]) for (const x of [4, w - 20, 12, w / 2]) candidates.push({ x, y: Math.round(h * y) });
    return candidates.find(({ x, y }) => {
      const el = document.elementFromPoint(x, y);
      return el && el.closest('[data-testid="sheet-page"]') && !el.closest('[data-move-ref], [data-testid="sheet-card"], header, button, input, textarea, a');
    }) ?? null;
  });
  if (!spot) throw new Error("no spot of the sheet page is free of moves");
  return spot;
}

async function timeOpens(h, cards) {
  const { page, context, oppId } = await openMatchup(h, { build: "tekken8", lang: "ja", width: 1600, height: 1000 });
  // The plan tab as a grid of every card, the way a full sheet is read.
  await page.evaluate(() => {
    const v = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
    v.planView = "grid";
    localStorage.setItem("toravel.settings.v1", JSON.stringify(v));
    localStorage.setItem("toravel.cardtab.last.v1", "plan");
  });
  const moves = (await movesOf(page, "tekken8", "jin")).filter((m) => m.cmd && m.name);
  const specs = Array.from({ length: cards }, (_, c) => ({ label: `Bench ${c + 1}`, tab: "plan", moves: moves.slice((c * 10) % (moves.length - 10), ((c * 10) % (moves.length - 10)) + (cards === 1 ? 1 : 10)) }));
  await seedCards(page, oppId, specs);
  // Lines to hover, spread over the page.
  // Lines of the shown tab only: the other tab's pane is kept built but hidden.
  const ids = await page.$$eval('.sp-tabpane:not(.is-hidden) [data-testid="card-line"][data-move-ref]', (els) => els.map((e) => e.getAttribute("data-line-id")));
  await page.evaluate(() => {
    // Per open: from the pointer event's dispatch to the page to the card's insertion or reveal (the commit) and
    // to the end of the frame that drew it. A requestAnimationFrame callback runs before that frame's
    // style, layout and paint; a message posted from it is handled only after them, so its arrival is
    // when the card has been drawn. The wait of the input itself before its dispatch (the browser
    // holds pointer moves for the next frame) is kept apart: it is the browser's, sheet or not.
    // A card drawn ahead while the open delay runs is not open yet: it counts once shown.
    const SHOWN = '[data-testid="move-hover-float"]:not([data-pending]) [data-testid="move-hover"]';
    window.__hover = { drawn: [], commit: [], input: [] };
    let start = 0;
    let pendingStart = 0;
    document.addEventListener("pointerover", (e) => {
      if (e.target instanceof Element && e.target.closest("[data-move-ref]") && !document.querySelector(SHOWN)) {
        start = performance.now();
        window.__hover.input.push(start - e.timeStamp);
      }
    }, true);
    const drawn = new MessageChannel();
    drawn.port1.onmessage = () => window.__hover.drawn.push(performance.now() - pendingStart);
    new MutationObserver(() => {
      if (start && document.querySelector(SHOWN)) {
        pendingStart = start;
        start = 0;
        window.__hover.commit.push(performance.now() - pendingStart);
        requestAnimationFrame(() => drawn.port2.postMessage(0));
      }
    }).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["data-pending"] });
  });
  await settled(page);
  const away = await awaySpot(page);
  let skipped = 0;
  for (let i = 0, k = 0; i < OPENS; k++) {
    if (skipped > OPENS) throw new Error(`${cards} cards: lines keep moving away from the pointer`);
    // The line brought to the middle and hit-tested where the pointer will land: a line the grid is
    // still settling is passed over rather than timed.
    const at = await page.evaluate(async (id) => {
      const el = document.querySelector(`.sp-tabpane:not(.is-hidden) [data-line-id="${id}"]`);
      if (!el) return null;
      el.scrollIntoView({ block: "center" });
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const r = el.getBoundingClientRect();
      const x = r.left + 10;
      const y = r.top + r.height / 2;
      return document.elementFromPoint(x, y)?.closest("[data-line-id]") === el ? { x, y } : null;
    }, ids[k % ids.length]);
    if (!at) {
      skipped++;
      continue;
    }
    await page.mouse.move(at.x, at.y);
    await page.waitForFunction((n) => window.__hover.drawn.length > n, i, { timeout: 10_000 }).catch(async (e) => {
      const state = await page.evaluate(([x, y]) => ({ open: !!document.querySelector('[data-testid="move-hover"]'), times: window.__hover.drawn.length, at: document.elementFromPoint(x, y)?.outerHTML.slice(0, 80) }), [at.x, at.y]);
      throw new Error(`open ${i} of ${cards} cards: ${JSON.stringify(state)} ${e.message.split("\n")[0]}`);
    });
    // The pointer leaves for a spot of the page that shows no move, and the card closes.
    await page.mouse.move(away.x, away.y);
    await page.waitForSelector('[data-testid="move-hover"]', { state: "detached" });
    i++;
  }
  const t = await page.evaluate(() => window.__hover);
  await context.close();
  return { drawn: Math.max(0, median(t.drawn) - OPEN_DELAY_MS), commit: Math.max(0, median(t.commit) - OPEN_DELAY_MS), input: median(t.input) };
}

/**
 * Median hover-open time on a 20 × 10 sheet and on an empty one, in ms: to the card drawn, and (in
 * `commits`) to the card's insertion, the rest being layout, paint and the wait for the frame; `input`
 * is the browser's hold of the pointer event before its dispatch, which neither figure includes.
 */
export async function measureHoverOpen(h) {
  const empty = await timeOpens(h, 1);
  const full = await timeOpens(h, 20);
  return { empty: empty.drawn, full: full.drawn, commits: { empty: empty.commit, full: full.commit }, input: { empty: empty.input, full: full.input } };
}

export async function main() {
  const h = await startHarness();
  try {
    const { empty, full, commits, input } = await measureHoverOpen(h);
    const row = (n, k) => `${n.toFixed(1)} ms drawn, ${commits[k].toFixed(1)} ms inserted, input held ${input[k].toFixed(1)} ms before dispatch (median of ${OPENS})`;
    console.log(`hover open, empty sheet:      ${row(empty, "empty")}`);
    console.log(`hover open, 20 cards × 10:    ${row(full, "full")}`);
    console.log(`ratio full / empty:           ${(full / Math.max(empty, 0.1)).toFixed(2)}   (aim: under 16 ms)`);
  } finally {
    await h.close();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) await main();
