// Shared set-up of the sheet page's browser tests: a matchup opened from /characters the way a
// user does (so the sheets and their default cards come from the real model and move lists),
// cards seeded into the stored sheet, and small helpers for reading the store and screenshots.
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterFrames, startHtmlDrag, steadyPoint } from "../harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");

/** Screenshots of the sheet page tests; kept in the test output. */
export const shotsDir = join(process.env.TORAVEL_TEST_OUTPUT ?? join(root, "build", "test-output"), "sheetpage");
mkdirSync(shotsDir, { recursive: true });

export const BUILDS = ["tekken8", "sf6"];

/** The matchup each build opens: the user's default character against this opponent. */
export const MATCHUP = {
  tekken8: { your: "Bryan", opp: "Jin", oppFile: "jin", yourFile: "bryan" },
  sf6: { your: "Ryu", opp: "Ken", oppFile: "ken", yourFile: "ryu" },
};

const SETTINGS_KEY = "toravel.settings.v1";

/** An init script that sets the language and keeps every other setting the page wrote. */
export const withLang = (lang) => ({
  fn: ([k, l]) => {
    let s = {};
    try {
      s = JSON.parse(localStorage.getItem(k) ?? "{}") ?? {};
    } catch {
      s = {};
    }
    if (s.lang !== l && !sessionStorage.getItem("seed.langSet")) {
      s.lang = l;
      localStorage.setItem(k, JSON.stringify(s));
    }
    sessionStorage.setItem("seed.langSet", "1");
  },
  arg: [SETTINGS_KEY, lang],
});

/** Switches the language of an open page (the page follows the settings at once). */
export async function setLang(page, lang) {
  await page.evaluate(([k, l]) => {
    const s = JSON.parse(localStorage.getItem(k) ?? "{}");
    s.lang = l;
    localStorage.setItem(k, JSON.stringify(s));
  }, [SETTINGS_KEY, lang]);
  await page.reload();
  await page.waitForSelector('[data-testid="sheet-page"]');
}

/** Font subsets load as text needs them: wait until none is pending before a screenshot. */
export const fontsSettled = (page) =>
  page.evaluate(async () => {
    for (let i = 0; i < 20; i++) {
      await document.fonts.ready;
      await new Promise((r) => setTimeout(r, 100));
      if (document.fonts.status === "loaded") return;
    }
  });

/** Waits `n` frames of the browser, also while the page's clock is held. */
export const realFrames = afterFrames;

export const storeJson = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);

/** The stored sheets, or one of them by id. */
export const readSheets = (page) => storeJson(page, "toravel.sheets.v1");
export async function readSheet(page, id) {
  return (await readSheets(page)).find((s) => s.id === id) ?? null;
}

/**
 * Opens the build's matchup from the characters page (Enter on the opponent's tile) and waits for
 * the sheet page (`shell`: the stand-in shell's set-up, none by default). Answers the page, its context, the origin, page errors and the two sheet ids.
 */
export async function openMatchup(h, { build = "tekken8", lang = "ja", width = 1280, height = 800, opp, shell = null } = {}) {
  const { page, context, origin, errors } = await h.newPage({ build, init: withLang(lang), width, height, shell });
  await page.goto(origin + "/characters");
  const tile = page.locator(`[data-testid="char-entry"][data-name="${opp ?? MATCHUP[build].opp}"]`);
  await tile.waitFor();
  await tile.focus();
  await page.keyboard.press("Enter");
  await page.waitForURL(/\/sheet\?/);
  await page.waitForSelector('[data-testid="sheet-page"]');
  const url = new URL(page.url());
  return { page, context, origin, errors, yourId: url.searchParams.get("your"), oppId: url.searchParams.get("opp") };
}

// Tests that need a small fixed set of moves in the Street Fighter 6 build
// read the synthetic fixture's list, Ryu's moves standing in for Ken's too.
const sf6Fixture = join(root, "tests", "web", "framedata", "fixtures", "synthetic-sf6");
const ryu = JSON.parse(readFileSync(join(sf6Fixture, "ryu.json"), "utf8"));
const asCharacter = (doc, id, name) => JSON.parse(JSON.stringify(doc).replaceAll('"Ryu-', `"${name}-`).replace('"id":"ryu"', `"id":"${id}"`));
/** Serves the fixture's moves for the Street Fighter 6 matchup; the next load of the page reads them. */
export async function useSf6Fixture(context) {
  await context.route("**/framedata/sf6/ryu.json", (r) => r.fulfill({ json: ryu }));
  await context.route("**/framedata/sf6/ken.json", (r) => r.fulfill({ json: asCharacter(ryu, "ken", "Ken") }));
}

/** Real moves of a character from the build's frame-data files, as {id, cmd, name}. */
export async function movesOf(page, build, file) {
  const dir = build === "sf6" ? "sf6" : "t8";
  return page.evaluate(async (u) => {
    const r = await fetch(u);
    const d = await r.json();
    return (d.moves ?? []).map((m) => ({ id: m.id, cmd: m.cmd ?? m.command ?? "", name: m.name ?? "" }));
  }, `/framedata/${dir}/${file}.json`);
}

/**
 * Adds cards to a stored sheet and reloads the page. Each card: {label, tab, moves: [move], texts:
 * [string], size}. Lines get ids and orders the way the model writes them.
 */
export async function seedCards(page, sheetId, cards) {
  await page.evaluate(
    ([id, specs]) => {
      const list = JSON.parse(localStorage.getItem("toravel.sheets.v1") ?? "[]");
      const sheet = list.find((s) => s.id === id);
      if (!sheet) throw new Error("no sheet " + id);
      const uid = (k) => `${k}-${crypto.randomUUID()}`;
      let order = Math.max(-1, ...(sheet.cards ?? []).map((c) => (typeof c.order === "number" ? c.order : 0))) + 1;
      for (const spec of specs) {
        const cardId = uid("card");
        const lines = [
          ...(spec.moves ?? []).map((m) => ({ id: uid("line"), cardId, text: m.name, moveRef: m.id, cmd: m.cmd, pinned: false })),
          ...(spec.texts ?? []).map((t) => ({ id: uid("line"), cardId, text: t, pinned: false })),
        ].map((l, i) => ({ ...l, order: i }));
        sheet.cards = [
          ...(sheet.cards ?? []),
          { id: cardId, sheetId: id, label: spec.label, tab: spec.tab ?? "plan", size: spec.size ?? "small", order: order++, isAux: false, lines, createdAt: new Date().toISOString() },
        ];
      }
      localStorage.setItem("toravel.sheets.v1", JSON.stringify(list));
    },
    [sheetId, cards],
  );
  await page.reload();
  await page.waitForSelector('[data-testid="sheet-page"]');
}

/** Removes every card of one tab from a stored sheet (for tests that want a known grid). */
export async function clearTab(page, sheetId, tab) {
  await page.evaluate(
    ([id, tab]) => {
      const list = JSON.parse(localStorage.getItem("toravel.sheets.v1") ?? "[]");
      const sheet = list.find((s) => s.id === id);
      sheet.cards = (sheet.cards ?? []).filter((c) => (c.tab ?? "plan") !== tab);
      localStorage.setItem("toravel.sheets.v1", JSON.stringify(list));
    },
    [sheetId, tab],
  );
  await page.reload();
  await page.waitForSelector('[data-testid="sheet-page"]');
}

/** The cards of the grid on show, in document order, with their cell and label. */
export const gridCards = (page, tab) =>
  page.$$eval(`[data-testid="card-grid-${tab}"] [data-testid="grid-cell"]`, (els) =>
    els.map((e) => ({ id: e.getAttribute("data-cell-id"), x: Number(e.getAttribute("data-x")), y: Number(e.getAttribute("data-y")), label: e.querySelector('[data-testid="sheet-card"]')?.getAttribute("data-label") ?? "" })),
  );

/**
 * The point `at` of `loc` (its centre by default) once two looks 100 ms apart find it in the same
 * place and (unless `under` is false) the element under the pointer there.
 */
async function steadyCentre(loc, { at = { x: 0.5, y: 0.5 }, under = true } = {}, ms = 120_000) {
  let last = null;
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
    const now = await loc.evaluate((el, o) => {
      const r = el.getBoundingClientRect();
      const x = r.left + r.width * o.x;
      const y = r.top + r.height * o.y;
      const hit = document.elementFromPoint(x, y);
      return { x, y, on: !!hit && el.contains(hit) };
    }, at);
    if ((now.on || !under) && last && now.x === last.x && now.y === last.y) return { x: now.x, y: now.y };
    last = now;
  }
  throw new Error("the drag's source or target never stood still under the pointer");
}

/**
 * Before the release, the pointer follows a target that moved while it travelled: on a loaded
 * machine a late layout (a font piece, the move list) can still shift the target after it was
 * aimed at, and the release then lands beside it and changes nothing, where a user's hand would
 * have followed it. Only for targets the drag itself does not move (the grid's card drags preview
 * their swap, and the card then standing at the target's place is the one the drop means).
 */
async function followTarget(page, to, offset, aimed, moveTo) {
  const now = await steadyCentre(page.locator(to).first(), { at: offset, under: false });
  if (now.x !== aimed.x || now.y !== aimed.y) await moveTo(now);
}

/**
 * Presses the mouse on one element and releases it over another, in small steps (the browser's own
 * drag and drop follows the pointer); `beforeRelease` runs while the pointer is over the target.
 * `follow`: the pointer follows the target before the release (followTarget).
 */
export async function mouseDrag(page, from, to, { steps = 12, hold = null, offset = { x: 0.5, y: 0.5 }, beforeRelease = null, follow = false } = {}) {
  // The sections above the cards can push the target below the window: bring it to the middle
  // first, clear of the frame's dock along the bottom edge.
  await page.locator(to).first().evaluate((el) => el.scrollIntoView({ block: "center" }));
  // Pressed where the source stands still and is the element under the pointer: a grid still
  // laying out after the last drop moves it, and a press beside it starts no drag.
  const start = await steadyCentre(page.locator(from).first());
  // The target is aimed at once it too stands still (a card or tile still moving after a late move
  // list or font would take the drop somewhere else); what moves after the press is the drag's own.
  // It may lie under the move palette until the drag starts, so only its place counts.
  const end = await steadyCentre(page.locator(to).first(), { at: offset, under: false });
  // A `draggable` source is the browser's drag and drop, anything else the page's pointer drag.
  if (await page.locator(from).first().evaluate((el) => !!el.closest('[draggable="true"]'))) {
    const drag = await startHtmlDrag(page, start);
    if (hold) {
      await page.keyboard.down(hold);
      drag.hold(hold);
    }
    await drag.over(end.x, end.y, { steps });
    if (follow) await followTarget(page, to, offset, end, (p) => drag.over(p.x, p.y, { steps: 2 }));
    if (beforeRelease) await beforeRelease();
    await drag.drop();
    if (hold) await page.keyboard.up(hold);
    return;
  }
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 8, start.y + 8, { steps: 3 });
  if (hold) await page.keyboard.down(hold);
  await page.mouse.move(end.x, end.y, { steps });
  if (follow) await followTarget(page, to, offset, end, (p) => page.mouse.move(p.x, p.y, { steps: 2 }));
  if (beforeRelease) await beforeRelease();
  await page.mouse.up();
  if (hold) await page.keyboard.up(hold);
}

/**
 * Moves the real pointer onto the element at `sel` (through the points `moves`, each `dx` from its
 * left edge, the first where it stands still) and waits for `shown`. When the grid re-packs after
 * the pointer came to rest (move data or a font arriving late on a busy machine), the element
 * leaves a still pointer behind: the pointer then leaves, lets the card it opened meanwhile close,
 * and follows the element to where it stands now. Answers the point the pointer rests on.
 */
export async function pointOnto(page, sel, shown, moves = [{ dx: 5, steps: 1 }]) {
  for (let tries = 0; tries < 20; tries++) {
    const first = await steadyPoint(page, sel, { x: 0, dx: moves[0].dx });
    const left = first.x - moves[0].dx;
    let at = first;
    for (const m of moves) {
      at = { x: left + m.dx, y: first.y };
      await page.mouse.move(at.x, at.y, { steps: m.steps ?? 1 });
    }
    const outcome = await page.waitForFunction(
      ([sel, shown, x, y]) => {
        if (document.querySelector(shown)) return "shown";
        const el = document.querySelector(sel);
        const hit = document.elementFromPoint(x, y);
        return el && hit && el.contains(hit) ? false : "moved";
      },
      [sel, shown, at.x, at.y],
      { polling: 100 },
    );
    if ((await outcome.jsonValue()) === "shown") return at;
    // A card the pointer opened for the line that came under it may cover the one it is after.
    await page.mouse.move(1, 1);
    await page.waitForSelector('[data-testid="move-hover-float"]', { state: "detached" });
  }
  throw new Error(`${sel} kept moving away from the pointer`);
}

/** Moves the real pointer onto a line and waits for the card. */
export async function hoverLine(page, id) {
  const sel = `[data-testid="card-line"][data-move-ref="${id}"]`;
  const line = page.locator(sel).first();
  await line.scrollIntoViewIfNeeded();
  const width = (await line.boundingBox()).width;
  // Shown, not merely drawn ahead while the open delay runs.
  await pointOnto(page, sel, `[data-testid="move-hover-float"]:not([data-pending]) [data-testid="move-hover"][data-move-id="${id}"]`, [{ dx: 5 }, { dx: Math.min(40, width / 2), steps: 3 }]);
  const box = await line.boundingBox();
  // Let the card be measured and placed.
  await page.waitForFunction(() => {
    const el = document.querySelector('[data-testid="move-hover-float"]');
    return el && el.getBoundingClientRect().left > -1000 && el.getAttribute("data-side");
  });
  return box;
}
