// One edit on the sheet page in Chromium on the real TEKKEN 8 move lists: a sheet with 20 cards of
// 10 lines each against an empty sheet (one card of one line), in the same run. The edit is a
// line's quick-check pin clicked in the plan grid (the toggle writes the sheet to the store at once,
// and every reader of the stored sheets renders from the list read again). Prints the median and
// p95 over the rounds of the time from the click's dispatch to the end of the next frame (and to
// React's last commit before that frame: the click's handler, the store write and the render), and
// how many cards and card lines rendered for one edit.
//   node bench/sheetpage/editBench.mjs      (needs npm run build first; ROUNDS=30 by default)
//
// Counting renders: the page's React (a production build, no Profiler) reports each commit to a
// developer-tools hook when one is installed before it loads. The bench installs one of its own
// through an init script and walks each committed tree the way the developer tools do: only into
// subtrees whose children were reconciled in that render, counting a card (the component whose
// element is the card's <article>) or a line row (whose element is the line's <li>) when it
// mounted or its function ran in that render. Nothing of this is in the pages.
import { startHarness } from "../../tests/e2e/harness.mjs";
import { clearTab, movesOf, openMatchup, seedCards } from "../../tests/e2e/sheetpage/seed.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 30);
const WIDTH = 1280;
const HEIGHT = 800;

/** Runs in the page before its scripts: counts the card and line renders of every commit. */
function installRenderCounter() {
  const counts = (window.__renders = { cards: 0, lines: 0, commits: 0 });
  const PERFORMED_WORK = 1;
  const kindOf = (fiber) => {
    const el = fiber.child;
    if (!el || (typeof fiber.type !== "function" && typeof fiber.type !== "object")) return null;
    const id = typeof el.type === "string" ? el.memoizedProps?.["data-testid"] : undefined;
    if (el.type === "article" && id === "sheet-card") return "cards";
    if (el.type === "li" && id === "card-line") return "lines";
    return null;
  };
  const visit = (fiber) => {
    for (let f = fiber; f; f = f.sibling) {
      const prev = f.alternate;
      const rendered = !prev || (f.flags & PERFORMED_WORK) !== 0;
      const kind = rendered ? kindOf(f) : null;
      if (kind) counts[kind]++;
      // Children not reconciled in this render are the previous commit's, left as they were.
      if (f.child && (!prev || f.child !== prev.child)) visit(f.child);
    }
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    isDisabled: false,
    renderers: new Map(),
    inject() {
      return 1;
    },
    onCommitFiberRoot(_id, root) {
      counts.commits++;
      counts.at = performance.now();
      const top = root.current;
      if (top.child && (!top.alternate || top.child !== top.alternate.child)) visit(top.child);
    },
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    checkDCE() {},
  };
}

export async function prepare(h, full) {
  const s = await openMatchup(h, { build: "tekken8", width: WIDTH, height: HEIGHT });
  await s.context.addInitScript(installRenderCounter);
  await s.page.evaluate(() => {
    const v = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
    v.planView = "grid";
    localStorage.setItem("toravel.settings.v1", JSON.stringify(v));
    localStorage.setItem("toravel.cardtab.last.v1", "plan");
  });
  await clearTab(s.page, s.oppId, "plan");
  const moves = await movesOf(s.page, "tekken8", "jin");
  const n = full ? 20 : 1;
  // Jin has fewer than 200 moves: the list is walked round, so every card still gets 10 different moves.
  const tenFrom = (i) => Array.from({ length: full ? 10 : 1 }, (_, k) => moves[(i * 10 + k) % moves.length]);
  await seedCards(s.page, s.oppId, Array.from({ length: n }, (_, i) => ({ label: `カード${i + 1}`, moves: tenFrom(i) })));
  // Ready: every line drawn with its startup frames, both tabs built, the page's height still.
  await s.page.waitForFunction(
    (lines) => {
      const plan = document.querySelector('[data-testid="card-grid-plan"]');
      if (!plan || plan.querySelectorAll('[data-testid="card-line"]').length < lines) return false;
      if ([...document.querySelectorAll('[data-testid^="sheet-pane-"]')].some((p) => p.getAttribute("data-built") !== "1")) return false;
      return document.querySelector(".sp-line-su") !== null;
    },
    full ? 200 : 1,
    { polling: "raf" },
  );
  await s.page.waitForLoadState("networkidle");
  await quiet(s.page);
  if (!(await s.page.evaluate(() => !!window.__renders && window.__renders.commits > 0))) {
    throw new Error("the page's React did not report its commits to the bench's hook");
  }
  return s;
}

/** Waits until no React commit has happened for 300 ms. */
const quiet = (page) =>
  page.evaluate(async () => {
    let last = window.__renders.commits;
    let since = performance.now();
    while (performance.now() - since < 300) {
      await new Promise((r) => setTimeout(r, 50));
      if (window.__renders.commits !== last) {
        last = window.__renders.commits;
        since = performance.now();
      }
    }
  });

/** One pin toggle: the time from the click's dispatch to the end of the next frame, and the renders it caused. */
export async function oneEdit(page, round) {
  // A card in the middle of the grid, its first line's pin; the same one every round (on, off, on ...).
  const at = await page.evaluate(async () => {
    const cards = document.querySelectorAll('[data-testid="card-grid-plan"] [data-testid="sheet-card"]');
    const card = cards[Math.floor(cards.length / 2)];
    const pin = card.querySelector('[data-testid="card-line"] [data-testid="line-pin"]');
    pin.scrollIntoView({ block: "center" });
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const r = pin.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    if (document.elementFromPoint(x, y)?.closest('[data-testid="line-pin"]') !== pin) return null;
    window.__edit = { pressed: pin.getAttribute("aria-pressed") };
    // From the click's dispatch; a requestAnimationFrame callback runs before that frame's style,
    // layout and paint, and a message posted from it is handled after them.
    document.addEventListener(
      "click",
      (e) => {
        const start = performance.now();
        window.__edit.input = start - e.timeStamp;
        window.__renders.cards = 0;
        window.__renders.lines = 0;
        const drawn = new MessageChannel();
        drawn.port1.onmessage = () => (window.__edit.drawn = performance.now() - start);
        requestAnimationFrame(() => {
          // The page's work for the click: its handler, the store write and React's commit.
          window.__edit.committed = Math.max(0, window.__renders.at - start);
          drawn.port2.postMessage(0);
        });
      },
      { capture: true, once: true },
    );
    return { x, y };
  });
  if (!at) throw new Error(`round ${round}: the pin is not under the pointer`);
  await page.mouse.click(at.x, at.y);
  await page.waitForFunction(() => window.__edit.drawn !== undefined);
  // The renders of the edit: everything committed until the page is quiet again.
  await quiet(page);
  const out = await page.evaluate(() => ({ ...window.__edit, cards: window.__renders.cards, lines: window.__renders.lines }));
  const pressed = await page.evaluate(() => {
    const cards = document.querySelectorAll('[data-testid="card-grid-plan"] [data-testid="sheet-card"]');
    return cards[Math.floor(cards.length / 2)].querySelector('[data-testid="line-pin"]').getAttribute("aria-pressed");
  });
  if (pressed === out.pressed) throw new Error(`round ${round}: the pin did not toggle`);
  return out;
}

const pct = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(s.length * q))] : 0;
};

export async function measureEdits(h) {
  const result = {};
  for (const [name, full] of [["empty", false], ["20x10", true]]) {
    const s = await prepare(h, full);
    const rounds = [];
    // Two untimed rounds first: the first toggles build what later ones reuse.
    for (let i = 0; i < ROUNDS + 2; i++) {
      const r = await oneEdit(s.page, i);
      if (i >= 2) rounds.push(r);
    }
    const of = (k) => rounds.map((r) => r[k]);
    result[name] = {
      median: pct(of("drawn"), 0.5),
      p95: pct(of("drawn"), 0.95),
      committed: pct(of("committed"), 0.5),
      input: pct(of("input"), 0.5),
      cards: pct(of("cards"), 0.5),
      cardsMax: Math.max(...of("cards")),
      lines: pct(of("lines"), 0.5),
      shownCards: await s.page.locator('[data-testid="sheet-card"]').count(),
    };
    if (s.errors.length) throw new Error(`page errors: ${s.errors.join("; ")}`);
    await s.context.close();
  }
  return result;
}

export async function main() {
  const h = await startHarness();
  let r;
  try {
    r = await measureEdits(h);
  } finally {
    await h.close();
  }
  const row = (label, k, unit, digits = 1) =>
    console.log(`${label.padEnd(38)} empty ${r.empty[k].toFixed(digits)}${unit}   20x10 ${r["20x10"][k].toFixed(digits)}${unit}   ratio ${(r["20x10"][k] / Math.max(r.empty[k], 0.001)).toFixed(2)}`);
  console.log(`pin toggle in the plan grid, ${ROUNDS} rounds`);
  row("click to next frame, median", "median", " ms");
  row("click to next frame, p95", "p95", " ms");
  row("click to the commit, median", "committed", " ms");
  row("input held before dispatch, median", "input", " ms");
  row("cards rendered per edit, median", "cards", "", 0);
  row("cards rendered per edit, most", "cardsMax", "", 0);
  row("card lines rendered per edit, median", "lines", "", 0);
  row("cards on the page (both tabs)", "shownCards", "", 0);
}

if (import.meta.url === `file://${process.argv[1]}`) await main();
