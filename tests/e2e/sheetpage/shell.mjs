// The sheet page shell, the card grid and the card view in both builds, on the real move lists
// and a store seeded through the characters page. Drags go through the mouse (pointer events and
// the browser's own drag and drop), never through store calls.
// The suite of one build: shell-tekken8.test.mjs and shell-sf6.test.mjs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { closeContext, holdClock, startHarness, startHtmlDrag, steadyPoint } from "../harness.mjs";
import { MATCHUP, clearTab, fontsSettled, gridCards, movesOf, mouseDrag, openMatchup, readSheet, realFrames, seedCards, setLang, shotsDir, storeJson, useSf6Fixture } from "./seed.mjs";

let h;

const cell = (id) => `[data-testid="grid-cell"][data-cell-id="${id}"]`;
const cardSel = (id) => `[data-card-id="${id}"]`;
const linesOfCard = async (page, sheetId, cardId) => {
  const s = await readSheet(page, sheetId);
  const c = s.cards.find((x) => x.id === cardId);
  return [...(c?.lines ?? [])].sort((a, b) => a.order - b.order).map((l) => l.moveRef ?? l.text);
};
/**
 * Polls until `read` gives `want` (a drop is written on the next frames), then asserts it. The
 * limit is only how long a loaded machine may take to get there.
 */
async function eventually(read, want, message) {
  let got;
  const end = Date.now() + 60_000;
  do {
    got = await read();
    if (JSON.stringify(got) === JSON.stringify(want)) return;
    await new Promise((r) => setTimeout(r, 50));
  } while (Date.now() < end);
  assert.deepEqual(got, want, message);
}
const cardByLabel = async (page, sheetId, label) => (await readSheet(page, sheetId)).cards.find((c) => c.label === label);

/** The plan tab in grid view with the given cards only (the seeded catalogue cards are removed). */
async function planGrid(page, sheetId, cards) {
  await page.evaluate(() => {
    const s = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
    s.planView = "grid";
    localStorage.setItem("toravel.settings.v1", JSON.stringify(s));
  });
  await clearTab(page, sheetId, "plan");
  if (cards.length) await seedCards(page, sheetId, cards);
  await page.click('[data-testid="sheet-tab-plan"]');
  await page.waitForSelector('[data-testid="card-grid-plan"]');
}

// The moves these tests use, named by their TEKKEN 8 commands (Jin's list). In the Street Fighter 6
// build the synthetic fixture's moves stand in, one for each.
const SF6_STAND_IN = { "1": "5LP", "1,2": "623P", "df+1": "4HK", "b+4": "6HP", "d+1": "2MK", "df+2": "MP>HP" };
const T8_QUERY = { "1,2": "Left Right Combo", "df+1": "Mid Left Punch", "b+4": "Spinning Sidekick", "df+2": "Fiendish Rend" };
// What a text line is typed with to be offered the card's moves.
const TYPED = { tekken8: "Jab", sf6: "Punch" };
async function movesFor(page, context, build) {
  if (build === "sf6") await useSf6Fixture(context);
  const moves = await movesOf(page, build, MATCHUP[build].oppFile);
  const byCmd = (c) => moves.find((m) => m.cmd === (build === "sf6" ? SF6_STAND_IN[c] : c));
  const query = (c) => (build === "sf6" ? byCmd(c).name : T8_QUERY[c]);
  return { moves, byCmd, query };
}

/** The suite of one build as a test file's: each build has its own file, so the two run side by side. */
export function describeSheetShell(build) {
  before(async () => {
    h = await startHarness();
  });
  after(async () => {
    await h?.close();
  });
  describe(`sheet page of the ${build} build`, () => {
    it("opens a matchup from the characters page with its sections in order, and a reload keeps sections, tabs and role", async () => {
      const { page, context, errors, oppId, yourId } = await openMatchup(h, { build });
      const sections = () => page.$$eval("[data-section]", (els) => els.map((e) => e.getAttribute("data-section")));
      assert.equal((await sections()).at(-1), "cards");
      assert.equal(new URL(page.url()).searchParams.get("tab"), "opponent");
      const settings = await storeJson(page, "toravel.settings.v1");
      assert.deepEqual({ your: settings.lastMatchup.your, opp: settings.lastMatchup.opp }, { your: yourId, opp: oppId });
      assert.equal(settings.recentOpponents[0], (await readSheet(page, oppId)).characterId);
      assert.equal(settings.focusCharId, (await readSheet(page, yourId)).characterId);

      await page.click('[data-testid="sheet-switch-cards"]');
      assert.ok(!(await sections()).includes("cards"));
      assert.deepEqual(await storeJson(page, "toravel.sheetSections.v1"), { pnote: true, qc: true, notes: true, combo: false, clip: false, cards: false });
      await page.reload();
      await page.waitForSelector('[data-testid="sheet-page"]');
      assert.ok(!(await sections()).includes("cards"));
      await page.click('[data-testid="sheet-switch-cards"]');
      await page.click('[data-testid="sheet-tab-moves"]');
      await page.click('[data-testid="sheet-role-your"]');
      await page.waitForURL(/tab=your/);
      await page.reload();
      await page.waitForSelector('[data-testid="sheet-tab-moves"][aria-selected="true"]');
      assert.equal(await page.getAttribute('[data-testid="sheet-role-your"]', "aria-selected"), "true");
      // The inactive tab's grid is built too, after the first paint, and kept hidden.
      await page.waitForSelector('[data-testid="sheet-pane-plan"][data-built="1"]', { state: "attached" });
      assert.equal(await page.locator('[data-testid="sheet-pane-plan"]').evaluate((e) => e.getBoundingClientRect().height), 0);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("draws a full sheet's move lines where they stay: none moves once drawn, as the move list and the fonts come in", async () => {
      const { page, context, errors, oppId } = await openMatchup(h, { build, width: 1280, height: 800 });
      // The build's real list (its moves have startup frames, which a line shows once the list is in).
      const withCmd = (await movesOf(page, build, MATCHUP[build].oppFile)).filter((m) => m.cmd);
      const ten = (i) => Array.from({ length: 10 }, (_, k) => withCmd[(i * 10 + k) % withCmd.length]);
      await planGrid(page, oppId, Array.from({ length: 8 }, (_, i) => ({ label: `カード${i + 1}`, moves: ten(i) })));
      // Each line's place in its card the moment it is first in the page (the first layout of it).
      await page.addInitScript(() => {
        const first = (window.__firstPlace = {});
        const place = (line) => {
          const card = line.closest('[data-testid="sheet-card"]').getBoundingClientRect();
          const r = line.getBoundingClientRect();
          return { top: Math.round(r.top - card.top), height: Math.round(r.height) };
        };
        new MutationObserver(() => {
          for (const line of document.querySelectorAll('[data-testid="card-grid-plan"] [data-testid="card-line"]')) {
            const id = line.getAttribute("data-line-id");
            if (!(id in first)) first[id] = place(line);
          }
        }).observe(document, { childList: true, subtree: true });
        window.__placeNow = () => Object.fromEntries([...document.querySelectorAll('[data-testid="card-grid-plan"] [data-testid="card-line"]')].map((l) => [l.getAttribute("data-line-id"), place(l)]));
      });
      // The clock held: how long the page may wait for its data before drawing without it is no
      // part of this, only where the lines land once it is in.
      await holdClock(page);
      await page.reload();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="card-grid-plan"] .sp-line-su').length >= 40);
      await page.waitForFunction(() => document.fonts.status === "loaded");
      await realFrames(page, 3);
      const { first, now } = await page.evaluate(() => ({ first: window.__firstPlace, now: window.__placeNow() }));
      assert.equal(Object.keys(now).length, 80);
      const moved = Object.keys(now).filter((id) => JSON.stringify(first[id]) !== JSON.stringify(now[id]));
      assert.deepEqual(moved.map((id) => ({ first: first[id], now: now[id] })), [], "lines that moved after they were first drawn");
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("moves cards by their handle, swaps same-size cards, swaps rows, keeping order only at the preferred columns", async () => {
      const { page, context, errors, oppId } = await openMatchup(h, { build, width: 1280, height: 900 });
      await planGrid(page, oppId, [
        { label: "確反", texts: ["a"] },
        { label: "攻め", texts: ["b"] },
        { label: "遠距離", texts: ["c"] },
        { label: "壁際", texts: ["d"] },
        { label: "暴れ", texts: ["e"] },
      ]);
      assert.equal(await page.getAttribute('[data-testid="card-grid-plan"]', "data-cols"), "4");
      let cards = await gridCards(page, "plan");
      const byLabel = (l) => cards.find((c) => c.label === l);
      assert.deepEqual([byLabel("確反"), byLabel("暴れ")].map((c) => [c.x, c.y]), [[0, 0], [0, 2]]);
      // Swap two small cards.
      await mouseDrag(page, `${cell(byLabel("確反").id)} [data-testid="card-handle"]`, cell(byLabel("遠距離").id), { offset: { x: 0.3, y: 0.3 } });
      cards = await gridCards(page, "plan");
      assert.deepEqual([byLabel("確反").x, byLabel("遠距離").x], [2, 0]);
      let stored = (await readSheet(page, oppId)).cards.find((c) => c.label === "確反");
      assert.deepEqual(stored.posByCols["4"], { x: 2, y: 0 });
      // Moving to a free cell far below: it stops right under the lowest other card.
      const free = await page.locator(cell(byLabel("暴れ").id)).boundingBox();
      const handle = await page.locator(`${cell(byLabel("攻め").id)} [data-testid="card-handle"]`).boundingBox();
      await page.mouse.move(handle.x + 4, handle.y + 4);
      await page.mouse.down();
      await page.mouse.move(free.x + free.width * 1.5, free.y + free.height * 3, { steps: 14 });
      await page.mouse.up();
      cards = await gridCards(page, "plan");
      assert.deepEqual([byLabel("攻め").x, byLabel("攻め").y], [1, 4]);

      // Row buttons: the second row goes up.
      await page.locator('[data-testid="row-up"]').first().click();
      cards = await gridCards(page, "plan");
      assert.deepEqual([byLabel("暴れ").y, byLabel("確反").y], [0, 2]);
      const order4 = (await readSheet(page, oppId)).cards.filter((c) => c.tab === "plan").sort((a, b) => a.order - b.order).map((c) => c.label);
      assert.equal(order4[0], "暴れ", "at the preferred (automatic: 4) columns the order follows the reading order");

      // At 3 columns with a preference of 4, a drag stores 3-column positions and keeps the order.
      await page.click('[data-testid="card-size-menu"]');
      await page.click('[data-testid="card-cols-4"]');
      await page.setViewportSize({ width: 860, height: 900 });
      await page.waitForSelector('[data-testid="card-grid-plan"][data-cols="3"]');
      cards = await gridCards(page, "plan");
      const before3 = (await readSheet(page, oppId)).cards.map((c) => [c.id, c.order]);
      await mouseDrag(page, `${cell(cards[0].id)} [data-testid="card-handle"]`, cell(cards[1].id), { offset: { x: 0.3, y: 0.3 } });
      stored = await readSheet(page, oppId);
      assert.ok(stored.cards.some((c) => c.posByCols?.["3"]), "3-column positions stored");
      assert.deepEqual(stored.cards.map((c) => [c.id, c.order]), before3);

      // Sort by chip right after those drags: chip groups follow one another in their fixed order,
      // each from the start of a row (TEKKEN 8: the rock-paper-scissors chip first), and what is
      // shown is what was stored. The two builds' catalogues give these labels different chips.
      await page.click('[data-testid="arrange-by-chip"]');
      cards = await gridCards(page, "plan");
      const GROUP = { rps: 0, situation: 1, risky: 2, range: 3, misc: 4, kit: 5 };
      const chips = await page.$$eval('[data-testid="card-grid-plan"] [data-testid="grid-cell"]', (els) =>
        Object.fromEntries(els.map((e) => [e.getAttribute("data-cell-id"), (e.querySelector('[data-testid="card-chip"]')?.className.match(/sp-chip-(\w+)/) ?? [])[1] ?? "misc"])),
      );
      const reading = [...cards].sort((a, b) => a.y - b.y || a.x - b.x);
      const groups = reading.map((c) => GROUP[chips[c.id]]);
      assert.deepEqual(groups, [...groups].sort((a, b) => a - b), `reading order by chip: ${reading.map((c) => c.label)}`);
      reading.forEach((c, i) => {
        if (i === 0 || groups[i] !== groups[i - 1]) assert.equal(c.x, 0, `${c.label} starts its chip's row`);
      });
      if (build === "tekken8") assert.equal(reading[0].label, "攻め");
      stored = await readSheet(page, oppId);
      for (const c of cards) assert.deepEqual(stored.cards.find((x) => x.id === c.id).posByCols["3"], { x: c.x, y: c.y }, c.label);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("scrolls the window while a card or a line row is held at the bottom edge, and drops it there", async () => {
      const { page, context, errors, oppId } = await openMatchup(h, { build, width: 1280, height: 640 });
      await planGrid(page, oppId, Array.from({ length: 12 }, (_, i) => ({ label: `札${i + 1}`, texts: [`line ${i + 1}`] })));
      const first = (await gridCards(page, "plan")).find((c) => c.x === 0 && c.y === 0);
      await page.locator(cell(first.id)).evaluate((el) => el.scrollIntoView({ block: "center" }));
      const scrollY = () => page.evaluate(() => window.scrollY);
      // A card held by its handle near the bottom edge: the page scrolls under it.
      let y0 = await scrollY();
      const handle = await page.locator(`${cell(first.id)} [data-testid="card-handle"]`).boundingBox();
      await page.mouse.move(handle.x + 4, handle.y + 4);
      await page.mouse.down();
      await page.mouse.move(handle.x + 40, 600, { steps: 8 });
      await page.waitForFunction((y) => window.scrollY > y + 40, y0);
      await page.mouse.up();
      // Released where it was held: some rows further down (the page only scrolled further down).
      const moved = (await gridCards(page, "plan")).find((c) => c.id === first.id);
      assert.ok(moved.y >= 2, `dropped lower down the grid, at row ${moved.y}`);
      // A text line's grip (the browser's drag and drop) does the same.
      await page.locator('[data-testid="card-grid-plan"] .sp-grip').first().evaluate((el) => el.scrollIntoView({ block: "center" }));
      const grip = await steadyPoint(page, '[data-testid="card-grid-plan"] .sp-grip');
      y0 = await scrollY();
      const drag = await startHtmlDrag(page, grip);
      // Held still near the edge (over the dock, which stays put while the page scrolls under it): the
      // browser repeats its drag-over events there, and the page scrolls while they keep coming.
      // Drag-over goes to an element only from its second event in a row, so the point must not move.
      const until = Date.now() + 90_000;
      while ((await scrollY()) <= y0 + 20 && Date.now() < until) await drag.over(grip.x + 30, 600);
      assert.ok((await scrollY()) > y0 + 20, "the page scrolls under a line held at the bottom edge");
      await drag.cancel();
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("edits titles and text lines: Escape restores, an empty new card goes, Enter adds the next line, and texts survive a reload", async () => {
      const { page, context, errors, oppId } = await openMatchup(h, { build });
      await planGrid(page, oppId, [{ label: "確反", texts: ["fast punish"] }]);
      const title = `[data-testid="sheet-card"][data-label="確反"] [data-testid="card-title"]`;
      await page.fill(title, "書き換え");
      await page.keyboard.press("Escape");
      assert.equal((await cardByLabel(page, oppId, "確反"))?.label, "確反");
      // A new card whose title is left empty and which has no lines is removed.
      await page.keyboard.press("Control+n");
      await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "card-title");
      assert.equal((await readSheet(page, oppId)).cards.filter((c) => c.tab === "plan").length, 2);
      await page.keyboard.press("Tab");
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="card-grid-plan"] [data-testid="sheet-card"]').length === 1);
      // Title candidates while typing.
      await page.click(title);
      await page.fill(title, "距離");
      const candidates = await page.$$eval('[data-testid="title-candidate"]', (els) => els.map((e) => e.textContent));
      assert.ok(candidates.length >= 3 && candidates.every((c) => c.includes("距離")), candidates.join(","));
      await page.keyboard.press("Escape");
      // Enter saves a text line and opens the next one.
      const card = await cardByLabel(page, oppId, "確反");
      const input = `${cardSel(card.id)} [data-testid="line-text"]`;
      await page.click(input);
      await page.keyboard.press("End");
      await page.keyboard.type(" then mid");
      // A page slow to draw its next frame: keys typed right after Enter still reach the new line.
      await page.evaluate(() => {
        const raf = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = (cb) => raf(() => setTimeout(() => raf(cb), 400));
      });
      await page.keyboard.press("Enter");
      await page.keyboard.type("second thought");
      await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 2, input);
      await page.keyboard.press("Tab");
      await page.reload();
      await page.waitForSelector(input);
      assert.deepEqual(await linesOfCard(page, oppId, card.id), ["fast punish then mid", "second thought"]);
      // A blank text line is deleted when left.
      await page.locator(input).nth(1).fill("");
      await page.locator(input).nth(0).click();
      await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 1, input);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });

  describe(`sheet page moves in the ${build} build`, () => {
    it("adds moves by palette drag, by pick mode keys with Shift pins, refuses duplicates, and undoes and redoes", async () => {
      const { page, context, errors, oppId } = await openMatchup(h, { build });
      const { moves, byCmd, query } = await movesFor(page, context, build);
      await planGrid(page, oppId, [
        { label: "確反", moves: [byCmd("1")] },
        { label: "攻め", texts: ["x"] },
        { label: "置き", texts: ["y"] },
      ]);
      const card = async (l) => cardByLabel(page, oppId, l);
      const punish = await card("確反");
      const offense = await card("攻め");

      // Palette drag onto a card (the browser's drag and drop, driven by the mouse).
      await page.keyboard.press("Control+f");
      await page.waitForSelector('[data-testid="move-palette"]');
      await page.fill('[data-testid="palette-query"]', query("1,2"));
      const row = `[data-testid="move-palette"] [data-move-id="${byCmd("1,2").id}"]`;
      await page.waitForSelector(row);
      await mouseDrag(page, row, cardSel(offense.id));
      await page.waitForFunction(
        ([id, ref]) => JSON.parse(localStorage.getItem("toravel.sheets.v1")).some((s) => s.cards.some((c) => c.id === id && c.lines.some((l) => l.moveRef === ref))),
        [offense.id, byCmd("1,2").id],
      );
      assert.deepEqual(await linesOfCard(page, oppId, offense.id), ["x", byCmd("1,2").id]);
      // The same move again is refused with a toast.
      await mouseDrag(page, row, cardSel(offense.id));
      await page.waitForSelector("text=/既にこのカードにあります/");
      assert.equal((await linesOfCard(page, oppId, offense.id)).length, 2);

      // Pick mode: Enter in the palette, badges in reading order, a digit places.
      await page.focus('[data-testid="palette-query"]');
      await page.fill('[data-testid="palette-query"]', query("df+1"));
      await page.waitForSelector(`[data-testid="move-palette"] [data-move-id="${byCmd("df+1").id}"][aria-selected="true"]`);
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-testid="pick-banner"]');
      const badges = await page.$$eval('[data-testid="card-grid-plan"] [data-testid="pick-badge"]', (els) => els.map((e) => e.textContent));
      assert.deepEqual(badges, ["1", "2", "3"]);
      await page.keyboard.press("2");
      await page.waitForSelector('[data-testid="pick-banner"]', { state: "detached" });
      assert.deepEqual(await linesOfCard(page, oppId, offense.id), ["x", byCmd("1,2").id, byCmd("df+1").id]);

      // Arrows move the selection; Shift+Enter places and pins; Escape cancels.
      const onCards = new Set((await readSheet(page, oppId)).cards.flatMap((c) => c.lines.map((l) => l.moveRef)));
      const free = moves.find((m) => !onCards.has(m.id) && /^[A-Za-z ]{6,}$/.test(m.name) && moves.filter((x) => x.name === m.name).length === 1);
      await page.keyboard.press("Control+f");
      await page.fill('[data-testid="palette-query"]', free.name);
      await page.click(`[data-testid="move-palette"] [data-move-id="${free.id}"]`);
      await page.waitForSelector('[data-testid="pick-banner"]');
      const selected = () => page.$eval('[data-testid="card-grid-plan"] .sp-card.is-picked', (e) => e.getAttribute("data-card-id"));
      assert.equal(await selected(), offense.id, "starts on the card last placed into");
      await page.keyboard.press("ArrowLeft");
      assert.equal(await selected(), punish.id);
      await page.keyboard.press("Shift+Enter");
      await page.waitForSelector('[data-testid="pick-banner"]', { state: "detached" });
      const pinned = (await readSheet(page, oppId)).cards.find((c) => c.id === punish.id).lines.find((l) => l.moveRef === free.id);
      assert.equal(pinned.pinned, true);
      assert.ok((await readSheet(page, oppId)).qcOrder.includes(pinned.id));
      await page.keyboard.press("Control+f");
      await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "palette-query");
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-testid="pick-banner"]');
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="pick-banner"]', { state: "detached" });
      // 0 sends the move to Moves to Watch, made on the spot.
      await page.keyboard.press("Control+f");
      await page.fill('[data-testid="palette-query"]', query("b+4"));
      await page.click(`[data-testid="move-palette"] [data-move-id="${byCmd("b+4").id}"]`);
      await page.keyboard.press("0");
      await page.waitForSelector('[data-testid="pick-banner"]', { state: "detached" });
      const watch = await card("気になる技");
      assert.deepEqual(watch.lines.map((l) => l.moveRef), [byCmd("b+4").id]);

      // Undo goes back step by step and redo repeats; both say so when there is nothing left.
      await page.click('[data-testid="sheet-versus"]', { position: { x: 600, y: 5 } });
      await page.keyboard.press("Control+z");
      await page.waitForSelector("text=元に戻しました");
      assert.deepEqual(await linesOfCard(page, oppId, offense.id), ["x", byCmd("1,2").id]);
      await page.keyboard.press("Control+z");
      assert.deepEqual(await linesOfCard(page, oppId, offense.id), ["x"]);
      await page.keyboard.press("Control+y");
      assert.deepEqual(await linesOfCard(page, oppId, offense.id), ["x", byCmd("1,2").id]);
      await page.keyboard.press("Control+Shift+z");
      assert.deepEqual(await linesOfCard(page, oppId, offense.id), ["x", byCmd("1,2").id, byCmd("df+1").id]);
      assert.deepEqual(await linesOfCard(page, oppId, punish.id), [byCmd("1").id, free.id], "the pinned placement is not an undo step");
      await page.keyboard.press("Control+y");
      await page.waitForSelector("text=やり直す操作はありません");
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("moves line rows between cards, turns a text line into a move, and drops a move into a summary as a reference", async () => {
      const { page, context, errors, oppId } = await openMatchup(h, { build, lang: "en" });
      const { byCmd, query } = await movesFor(page, context, build);
      await planGrid(page, oppId, [
        { label: "確反", moves: [byCmd("1"), byCmd("d+1")] },
        { label: "攻め", moves: [byCmd("1,2")], texts: ["Left Right"] },
      ]);
      const punish = await cardByLabel(page, oppId, "確反");
      const offense = await cardByLabel(page, oppId, "攻め");
      const moveRow = (cardId, ref) => `${cardSel(cardId)} [data-move-ref="${ref}"]`;
      // A row dropped on another card's row goes in before it.
      await mouseDrag(page, moveRow(punish.id, byCmd("d+1").id), moveRow(offense.id, byCmd("1,2").id));
      await page.waitForFunction(([id]) => {
        const s = JSON.parse(localStorage.getItem("toravel.sheets.v1"));
        return s.some((x) => x.cards.some((c) => c.id === id && c.lines.length === 3));
      }, [offense.id]);
      assert.deepEqual(await linesOfCard(page, oppId, offense.id), [byCmd("d+1").id, byCmd("1,2").id, "Left Right"]);
      assert.deepEqual(await linesOfCard(page, oppId, punish.id), [byCmd("1").id]);
      // With Alt a move row is copied instead.
      await mouseDrag(page, moveRow(offense.id, byCmd("1,2").id), cardSel(punish.id), { hold: "Alt" });
      await page.waitForFunction(([id]) => JSON.parse(localStorage.getItem("toravel.sheets.v1")).some((x) => x.cards.some((c) => c.id === id && c.lines.length === 2)), [punish.id]);
      assert.equal((await linesOfCard(page, oppId, offense.id)).length, 3);

      // A text line offers the card's moves matching what is typed; choosing one makes it a move line.
      const text = `${cardSel(offense.id)} [data-testid="line-text"]`;
      await page.click(text);
      await page.fill(text, TYPED[build]);
      await page.waitForSelector('[data-testid="line-suggestion"]');
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await page.waitForSelector(text, { state: "detached" });
      const lines = await linesOfCard(page, oppId, offense.id);
      assert.ok(lines.every((l) => l.startsWith(`${MATCHUP[build].opp}-`)), lines.join(","));

      // A move dragged from the palette into a summary item lands there as a reference.
      await page.click(`${cardSel(punish.id)} [data-testid="card-add-summary"]`);
      await page.waitForSelector(`${cardSel(punish.id)} [data-testid="summary-input"]`);
      await page.keyboard.type("Watch for ");
      await page.keyboard.press("Control+f");
      await page.fill('[data-testid="palette-query"]', query("df+2"));
      const row = `[data-testid="move-palette"] [data-move-id="${byCmd("df+2").id}"]`;
      await page.waitForSelector(row);
      await mouseDrag(page, row, `${cardSel(punish.id)} [data-testid="card-summary-item"]`);
      await page.waitForFunction(([id]) => JSON.parse(localStorage.getItem("toravel.sheets.v1")).some((x) => x.cards.some((c) => c.id === id && (c.summaryItems ?? []).some((it) => (it.refs ?? []).length > 0))), [punish.id]);
      const item = (await readSheet(page, oppId)).cards.find((c) => c.id === punish.id).summaryItems[0];
      assert.match(item.text, /^Watch for /);
      assert.equal(item.refs[0].id, byCmd("df+2").id);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });

  describe(`sheet page detail view and summaries in the ${build} build`, () => {
    it("inserts before or after a tile by the pointer's half, fills a card from its add area in insert mode, and reorders summary items by drag", async () => {
      const { page, context, errors, oppId } = await openMatchup(h, { build, lang: "en" });
      const { byCmd, query } = await movesFor(page, context, build);
      await page.evaluate(() => {
        const s = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
        s.planView = "detail";
        localStorage.setItem("toravel.settings.v1", JSON.stringify(s));
      });
      await clearTab(page, oppId, "plan");
      await seedCards(page, oppId, [{ label: "確反", moves: [byCmd("1"), byCmd("d+1"), byCmd("df+1")] }]);
      await page.click('[data-testid="sheet-tab-plan"]');
      const punish = await cardByLabel(page, oppId, "確反");
      const shown = `[data-testid="plan-detail"] article${cardSel(punish.id)}`;
      await page.waitForSelector(shown);
      const tile = (cmd) => `${shown} [data-move-ref="${byCmd(cmd).id}"]`;
      const ids = (...cmds) => cmds.map((c) => byCmd(c).id);

      // A tile dropped on the right half of another goes after it, on the left half before it.
      await mouseDrag(page, tile("df+1"), tile("1"), { offset: { x: 0.85, y: 0.5 }, follow: true });
      await eventually(() => linesOfCard(page, oppId, punish.id), ids("1", "df+1", "d+1"));
      await mouseDrag(page, tile("d+1"), tile("1"), { offset: { x: 0.15, y: 0.5 }, follow: true });
      await eventually(() => linesOfCard(page, oppId, punish.id), ids("d+1", "1", "df+1"));
      // A move from the palette on the right half of the middle tile.
      await page.keyboard.press("Control+f");
      await page.fill('[data-testid="palette-query"]', query("1,2"));
      const row = `[data-testid="move-palette"] [data-move-id="${byCmd("1,2").id}"]`;
      await page.waitForSelector(row);
      await mouseDrag(page, row, tile("1"), { offset: { x: 0.85, y: 0.5 }, follow: true });
      await page.waitForFunction(([id]) => JSON.parse(localStorage.getItem("toravel.sheets.v1")).some((x) => x.cards.some((c) => c.id === id && c.lines.length === 4)), [punish.id]);
      assert.deepEqual(await linesOfCard(page, oppId, punish.id), ids("d+1", "1", "1,2", "df+1"));

      // The add area opens the move search in insert mode: a chosen move goes straight into the card.
      await page.click(`${shown} [data-testid="card-add-area"]`);
      await page.waitForSelector('[data-testid="move-palette"]');
      await page.fill('[data-testid="palette-query"]', query("b+4"));
      await page.click(`[data-testid="move-palette"] [data-move-id="${byCmd("b+4").id}"]`);
      await page.waitForFunction(([id]) => JSON.parse(localStorage.getItem("toravel.sheets.v1")).some((x) => x.cards.some((c) => c.id === id && c.lines.length === 5)), [punish.id]);
      assert.equal((await linesOfCard(page, oppId, punish.id)).at(-1), byCmd("b+4").id);
      assert.equal(await page.locator('[data-testid="pick-banner"]').count(), 0, "no pick mode in insert mode");
      await page.keyboard.press("Escape");

      // Summary items: dragged by the grip, before the nearest item by its middle.
      await page.click(`${shown} [data-testid="card-add-summary"]`);
      await page.waitForSelector(`${shown} [data-testid="summary-input"]`);
      for (const [i, text] of ["alpha", "beta", "gamma"].entries()) {
        if (i) await page.keyboard.press("Control+Enter");
        await page.waitForFunction(([sel, n]) => document.querySelectorAll(sel).length === n, [`${shown} [data-testid="card-summary-item"]`, i + 1]);
        await page.keyboard.type(text);
      }
      await page.click('[data-testid="sheet-versus"]', { position: { x: 600, y: 5 } });
      const summaries = async () => ((await readSheet(page, oppId)).cards.find((c) => c.id === punish.id).summaryItems ?? []).map((it) => it.text);
      await page.waitForFunction(([id]) => JSON.parse(localStorage.getItem("toravel.sheets.v1")).some((x) => x.cards.some((c) => c.id === id && (c.summaryItems ?? []).length === 3 && c.summaryItems[2].text === "gamma")), [punish.id]);
      const item = (n) => `${shown} [data-testid="card-summary-item"] >> nth=${n - 1}`;
      const grip = (n) => `${item(n)} >> [data-testid="summary-grip"]`;
      await mouseDrag(page, grip(3), item(1), { offset: { x: 0.5, y: 0.2 } });
      await eventually(summaries, ["gamma", "alpha", "beta"]);
      await mouseDrag(page, grip(1), item(3), { offset: { x: 0.5, y: 0.8 } });
      await eventually(summaries, ["alpha", "beta", "gamma"]);
      await page.locator(shown).evaluate((el) => el.scrollIntoView({ block: "center" }));
      await fontsSettled(page);
      assert.equal(await page.locator(`${shown}.is-over`).count(), 0, "no drop highlight left once the drags ended");
      await page.screenshot({ path: join(shotsDir, `detail-${build}-en-1280x800.png`) });
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });

  describe("sheet page screenshots", () => {
    for (const [width, height] of [[1280, 800], [1920, 1080]]) {
      // Korean once, at the smaller size.
      const langs = width === 1280 ? ["ja", "en", "ko"] : ["ja", "en"];
      it(`keeps the opponent tab with cards in ${build} at ${width}×${height}, in ${langs.join(", ")}, with nothing clipped or overlapping`, async () => {
        const { page, context, errors, oppId } = await openMatchup(h, { build, width, height });
        const { moves } = await movesFor(page, context, build);
        const some = (from, n) => moves.slice(from % moves.length, (from % moves.length) + n);
        await planGrid(page, oppId, [
          { label: "確反", moves: some(0, 3), texts: ["しゃがんだら浮かせる"] },
          { label: "攻め", moves: some(10, 4) },
          { label: "置き", texts: ["中距離で置きの下段に注意", "横移動で避けてから反撃"] },
          { label: "遠距離", moves: some(20, 2), size: "large" },
          { label: "壁際", moves: some(30, 2), texts: ["壁に背負わない"] },
          { label: "暴れ", texts: ["割り込みは最速の上段"] },
        ]);
        for (const lang of langs) {
          if (lang !== "ja") await setLang(page, lang);
          await page.waitForSelector('[data-testid="card-grid-plan"] [data-testid="sheet-card"]');
          await fontsSettled(page);
          // Cards stay inside their cells and no two cells overlap.
          const boxes = await page.$$eval('[data-testid="card-grid-plan"] [data-testid="grid-cell"]', (els) => els.map((e) => e.getBoundingClientRect().toJSON()));
          for (let i = 0; i < boxes.length; i++) {
            for (let j = i + 1; j < boxes.length; j++) {
              const a = boxes[i];
              const b = boxes[j];
              const overlap = a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
              assert.ok(!overlap, `cells ${i} and ${j} overlap`);
            }
          }
          const clipped = await page.$$eval('[data-testid="sheet-versus"] button, .sp-section-title, .sp-tab, .sp-tool', (els) =>
            els.filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 2).map((e) => e.textContent),
          );
          assert.deepEqual(clipped, []);
          await page.screenshot({ path: join(shotsDir, `sheet-${build}-${lang}-${width}x${height}.png`) });
        }
        assert.deepEqual(errors, []);
        await closeContext(context);
      });
    }
  });
}
