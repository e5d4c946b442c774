// The sheet page's overlays and keyboard paths in both builds: the character picker opened over the
// move search lies on top of it, the move search and My Focus hold focus and close on Escape with
// focus given back, and an address without a pair (the sheet page's and the broadcast page's)
// shows the pair shown last, the user's own character on its side.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { afterFrames, closeContext, startHarness } from "../harness.mjs";
import { BUILDS, MATCHUP, fontsSettled, openMatchup, readSheets, shotsDir } from "./seed.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const activeIn = (page, selector) => page.evaluate((s) => !!document.activeElement?.closest(s), selector);

/** Whether the element's centre is the top of what the page draws there (nothing lies over it). */
const onTop = (page, locator) =>
  locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return !!top && (el === top || el.contains(top));
  });

async function openPalette(page) {
  await page.click('[data-testid="sidetab-search"]');
  await page.waitForSelector('[data-testid="move-palette"] [data-testid="palette-query"]');
  await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "palette-query");
}

for (const build of BUILDS) {
  describe(`the sheet page's overlays in the ${build} build`, () => {
    it("opens the character picker above the open move search, its last column and close button uncovered", async () => {
      const { page, context, errors } = await openMatchup(h, { build });
      await openPalette(page);
      await page.keyboard.press("Control+k");
      const picker = page.locator('[data-testid="char-picker"] [role="dialog"]');
      await picker.waitFor();
      await fontsSettled(page);
      await afterFrames(page, 2);
      await page.screenshot({ path: join(shotsDir, `overlays-${build}-picker-over-search.png`) });
      const close = picker.locator("button").first();
      assert.equal(await onTop(page, close), true, "the picker's close button is not covered");
      const lastOfRow = await picker.evaluate((panel) => {
        // The right-most cell of the first row of the grid.
        const cells = [...panel.querySelectorAll('[role="option"], [role="gridcell"], button')].filter((b) => b.getBoundingClientRect().width > 0);
        const top = Math.min(...cells.map((c) => c.getBoundingClientRect().top).filter((t) => t > panel.getBoundingClientRect().top + 80));
        const row = cells.filter((c) => Math.abs(c.getBoundingClientRect().top - top) < 4);
        const right = row.sort((a, b) => b.getBoundingClientRect().right - a.getBoundingClientRect().right)[0];
        right.setAttribute("data-last-cell", "");
        return row.length;
      });
      assert.ok(lastOfRow >= 2, "the picker shows a row of cells");
      assert.equal(await onTop(page, picker.locator("[data-last-cell]")), true, "the last column is not covered");
      // Escape closes the picker first, then the move search.
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="char-picker"]', { state: "detached" });
      assert.equal(await page.locator('[data-testid="move-palette"]').count(), 1);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("holds focus in the move search and closes it on Escape wherever focus is, focus going back to its opener", async () => {
      const { page, context, errors } = await openMatchup(h, { build });
      await openPalette(page);
      for (let i = 0; i < 40; i++) {
        await page.keyboard.press(i % 7 === 6 ? "Shift+Tab" : "Tab");
        assert.equal(await activeIn(page, '[data-testid="move-palette"]'), true, `focus stays in the move search after ${i + 1} Tab presses`);
      }
      // Escape in a chip row goes back to the search field first.
      await page.keyboard.press("Escape");
      if (await page.locator('[data-testid="move-palette"]').count()) {
        assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-testid")), "palette-query");
        await page.keyboard.press("Escape");
      }
      await page.waitForSelector('[data-testid="move-palette"]', { state: "detached" });
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-testid")), "sidetab-search", "focus is back on the button that opened it");
      // Opened again and focus dropped out of it (a click on nothing focusable): Escape still closes it.
      await openPalette(page);
      await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="move-palette"]', { state: "detached" });
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("moves focus into My Focus when its dock button opens it and gives it back on Escape", async () => {
      const { page, context, errors } = await openMatchup(h, { build });
      await page.locator('[data-testid="dock-focus"]').focus();
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-testid="focus-panel"]');
      await page.waitForFunction(() => !!document.activeElement?.closest('[data-testid="focus-panel"]'));
      await page.keyboard.press("Tab");
      assert.equal(await activeIn(page, '[data-testid="focus-panel"]'), true, "the next Tab stop is the panel's first control");
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="focus-panel"]', { state: "detached" });
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-testid")), "dock-focus");
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    for (const lang of ["ja", "en"]) {
      it(`keeps the broadcast layout panel and the back strip clear of the header band and the dock in ${lang}`, async () => {
        const { page, context, origin, errors } = await openMatchup(h, { build, lang });
        await page.goto(origin + "/broadcast");
        await page.waitForSelector('[data-testid="bc-toolbar"]');
        await fontsSettled(page);
        await afterFrames(page, 2);
        const r = await page.evaluate(() => {
          const box = (s) => document.querySelector(s)?.getBoundingClientRect().toJSON() ?? null;
          return { toolbar: box('[data-testid="bc-toolbar"]'), header: box('[data-testid="bc-header"]'), dock: box('[data-testid="focus-dock"]'), strip: box('[data-testid="bc-dock"]') };
        });
        const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        assert.equal(meets(r.toolbar, r.header), false, `the panel ${JSON.stringify(r.toolbar)} is clear of the header band ${JSON.stringify(r.header)}`);
        assert.equal(meets(r.toolbar, r.dock), false, "the panel ends above the dock");
        assert.equal(meets(r.strip, r.dock), false, "the back strip is clear of the dock");
        await page.screenshot({ path: join(shotsDir, `overlays-${build}-broadcast-${lang}.png`) });
        assert.deepEqual(errors, []);
        await closeContext(context);
      });
    }

    it("shows the last pair on a bare address, and without one the user's own character on its side", async () => {
      const { page, context, origin, errors, yourId, oppId } = await openMatchup(h, { build });
      const names = MATCHUP[build];
      const sheetSides = async () => ({
        your: await page.locator('[data-testid="sheet-role-your"] .sp-role-name').innerText(),
        opp: await page.locator('[data-testid="sheet-role-opponent"] .sp-role-name').innerText(),
      });
      const broadcastSides = async () => ({
        your: await page.locator('[data-testid="bc-pick-your"]').innerText(),
        opp: await page.locator('[data-testid="bc-pick-opponent"]').innerText(),
      });
      const same = (got, want) => assert.deepEqual({ your: got.your.toLowerCase().includes(want.your.toLowerCase()), opp: got.opp.toLowerCase().includes(want.opp.toLowerCase()) }, { your: true, opp: true }, JSON.stringify(got));
      // The stored sheets list the opponent's first: the first two sheets are the pair swapped.
      const stored = await readSheets(page);
      assert.deepEqual(new Set(stored.slice(0, 2).map((s) => s.id)), new Set([yourId, oppId]));

      await page.goto(origin + "/sheet");
      await page.waitForSelector('[data-testid="sheet-page"]');
      same(await sheetSides(), names);
      await fontsSettled(page);
      await page.screenshot({ path: join(shotsDir, `overlays-${build}-bare-sheet.png`) });

      await page.goto(origin + "/broadcast");
      await page.waitForSelector('[data-testid="bc-vs"]');
      same(await broadcastSides(), names);
      await fontsSettled(page);
      await page.screenshot({ path: join(shotsDir, `overlays-${build}-bare-broadcast.png`) });

      // No pair recorded: the user's own character (the last one picked for that side) takes it.
      const yourChar = stored.find((s) => s.id === yourId).characterId;
      await page.evaluate((c) => {
        const s = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
        delete s.lastMatchup;
        s.lastChar = { your: c };
        localStorage.setItem("toravel.settings.v1", JSON.stringify(s));
      }, yourChar);
      await page.goto(origin + "/sheet");
      await page.waitForSelector('[data-testid="sheet-page"]');
      same(await sheetSides(), names);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });
}
