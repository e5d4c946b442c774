// Focus in the shared modal, on the match editor, on the character picker opened from it and on
// the all-move search of /search, in both builds: focus moves into a dialog when it opens, Tab and Shift+Tab stay inside it, and
// Escape (or the close button) hands focus back to the control that opened it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { closeContext, startHarness } from "../harness.mjs";
import { seedStore, storeInit } from "./seed.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

async function openLog(build) {
  const store = seedStore({ game: build, count: 20, lang: "en" });
  const shell = { label: build === "sf6" ? "sf6" : "main" };
  const ctx = await h.newPage({ build, shell, width: 1280, height: 900, init: storeInit(store) });
  await ctx.page.goto(ctx.origin + "/log");
  await ctx.page.waitForSelector("main.lg-page");
  return ctx;
}

// Where focus is, as the test id of the closest marked element, and whether it is inside `sel`.
const focusIn = (page, sel) => page.evaluate((s) => !!document.activeElement && !!document.activeElement.closest(s), sel);
const focusedId = (page) => page.evaluate(() => document.activeElement?.closest("[data-testid]")?.getAttribute("data-testid") ?? null);
const waitFocusIn = (page, sel) => page.waitForFunction((s) => !!document.activeElement?.closest(s), sel);

// Presses Tab (or Shift+Tab) more times than the dialog has stops and checks after each press.
async function tabStaysInside(page, sel, key) {
  const stops = await page.evaluate(
    (s) => [...document.querySelector(s).querySelectorAll("a[href], button, input, select, textarea, [tabindex]")].filter((e) => e.tabIndex >= 0 && !e.disabled && e.getClientRects().length).length,
    sel,
  );
  assert.ok(stops > 0, `${sel} has tab stops`);
  for (let i = 0; i < stops + 3; i++) {
    await page.keyboard.press(key);
    assert.ok(await focusIn(page, sel), `${key} #${i + 1} left ${sel} (focus on ${await focusedId(page)})`);
  }
}

const EDITOR = '[data-trvl-keymodal="match-editor"] [role="dialog"]';
const ALL_MOVES = '[data-testid="all-move-overlay"] [role="dialog"]';
// A query with more moves than the page lists, so the page offers the all-move search.
const MANY_MOVES = { tekken8: "1", sf6: "hadoken" };
const PICKER = '[data-testid="char-picker"] [role="dialog"]';

for (const build of ["tekken8", "sf6"]) {
  describe(`dialog focus in the ${build} build`, () => {
    it("moves focus into the match editor, keeps Tab inside and returns it to the record button", async () => {
      const { page, context, errors } = await openLog(build);
      const opener = page.locator('[data-testid="record-match"]');
      await opener.focus();
      await page.keyboard.press("Enter");
      await page.waitForSelector(EDITOR);
      await waitFocusIn(page, EDITOR);
      for (const key of ["Tab", "Shift+Tab"]) await tabStaysInside(page, EDITOR, key);
      await page.keyboard.press("Escape");
      await page.waitForSelector(EDITOR, { state: "detached" });
      assert.equal(await focusedId(page), "record-match", "Escape returns focus to the opener");
      // The close button hands focus back the same way.
      await page.keyboard.press("Enter");
      await page.waitForSelector(EDITOR);
      await waitFocusIn(page, EDITOR);
      await page.click('[data-testid="editor-close"]');
      await page.waitForSelector(EDITOR, { state: "detached" });
      assert.equal(await focusedId(page), "record-match", "closing returns focus to the opener");
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("moves focus into the picker over the editor, keeps Tab inside it and returns to the editor's control", async () => {
      const { page, context, errors } = await openLog(build);
      await page.click('[data-testid="record-match"]');
      await page.waitForSelector(EDITOR);
      const cases = [
        { close: "Escape", how: (p) => p.keyboard.press("Escape") },
        { close: "close button", how: (p) => p.click('[data-testid="char-picker-close"]') },
      ];
      for (const { close, how } of cases) {
        await page.focus('[data-testid="editor-opp"]');
        await page.keyboard.press("Enter");
        await page.waitForSelector(PICKER);
        await waitFocusIn(page, PICKER);
        await page.waitForSelector('[data-testid="char-picker-grid"]');
        for (const key of ["Tab", "Shift+Tab"]) await tabStaysInside(page, PICKER, key);
        await how(page);
        await page.waitForSelector(PICKER, { state: "detached" });
        assert.equal(await focusedId(page), "editor-opp", `${close}: focus returns to the control that opened the picker`);
        assert.equal(await page.locator(EDITOR).count(), 1, `${close} closes only the picker`);
      }
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("moves focus into the all-move search, keeps Tab inside and returns it to the button that opened it", async () => {
      const store = seedStore({ game: build, count: 0, lang: "en" });
      const { page, context, origin, errors } = await h.newPage({ build, width: 1280, height: 900, init: storeInit(store) });
      await page.goto(origin + "/search/?q=" + encodeURIComponent(MANY_MOVES[build]));
      const opener = page.locator('[data-testid="search-all-moves"]');
      await opener.waitFor();
      const cases = [
        { close: "Escape", how: (p) => p.keyboard.press("Escape") },
        { close: "close button", how: (p) => p.click('[data-testid="all-move-close"]') },
      ];
      for (const { close, how } of cases) {
        await opener.focus();
        await page.keyboard.press("Enter");
        await page.waitForSelector(ALL_MOVES);
        await waitFocusIn(page, ALL_MOVES);
        await page.waitForSelector('[data-testid="all-move-group"]');
        assert.equal(await focusedId(page), "all-move-query", `${close}: the search field takes focus`);
        for (const key of ["Tab", "Shift+Tab"]) await tabStaysInside(page, ALL_MOVES, key);
        await how(page);
        await page.waitForSelector(ALL_MOVES, { state: "detached" });
        assert.equal(await focusedId(page), "search-all-moves", `${close}: focus returns to the opener`);
      }
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });
}
