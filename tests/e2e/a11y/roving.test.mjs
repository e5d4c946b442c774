// Grids are one stop of the Tab key with the arrows inside: the calendars of /log and /playtime and
// the character tiles; and the sheet's card-title field shows where the focus is.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { closeContext, startHarness } from "../harness.mjs";
import { seedStore, storeInit } from "../log/seed.mjs";
import { openMatchup } from "../sheetpage/seed.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const active = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return { day: el?.getAttribute("data-day") ?? null, name: el?.getAttribute("data-name") ?? null, testid: el?.getAttribute("data-testid") ?? null };
  });
const stops = (page, sel) => page.$$eval(`${sel}`, (els) => els.filter((e) => e.tabIndex >= 0).length);
const addDays = (key, n) => {
  const d = new Date(`${key}T12:00:00`);
  d.setDate(d.getDate() + n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

for (const build of ["tekken8", "sf6"]) {
  describe(`grids of the ${build} build`, () => {
    it("makes the /log calendar one stop: Tab enters on the chosen day, the arrows move by day and week, Tab leaves", async () => {
      const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(seedStore({ game: build, lang: "en" })) });
      // A day in the middle of last month, so days on every side can take the focus.
      const now = new Date();
      const last = new Date(now.getFullYear(), now.getMonth() - 1, 15);
      const day = `${last.getFullYear()}-${String(last.getMonth() + 1).padStart(2, "0")}-15`;
      await page.goto(`${origin}/log?date=${day}`);
      await page.waitForSelector(`[data-testid="cal-days"] [data-day="${day}"][aria-pressed="true"]`);
      assert.equal(await stops(page, '[data-testid="cal-days"] button'), 1, "one day is in the tab order");
      await page.focus('[data-testid="cal-next"]');
      await page.keyboard.press("Tab");
      assert.equal((await active(page)).day, day, "Tab enters on the chosen day");
      for (const [key, want] of [
        ["ArrowRight", addDays(day, 1)],
        ["ArrowDown", addDays(day, 8)],
        ["ArrowLeft", addDays(day, 7)],
        ["ArrowUp", day],
      ]) {
        await page.keyboard.press(key);
        assert.equal((await active(page)).day, want, key);
      }
      assert.equal(await stops(page, '[data-testid="cal-days"] button'), 1, "the stop moved with the focus");
      await page.keyboard.press("Enter");
      await page.waitForSelector(`[data-day="${day}"][aria-pressed="true"]`);
      await page.keyboard.press("Tab");
      assert.equal((await active(page)).day, null, "the next Tab leaves the calendar");
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("makes the /playtime calendar one stop", async () => {
      const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(seedStore({ game: build, lang: "en" })) });
      await page.goto(`${origin}/playtime`);
      await page.waitForSelector('[data-testid="playtime-calendar"] button');
      assert.equal(await stops(page, '[data-testid="playtime-calendar"] button'), 1);
      const first = page.locator('[data-testid="playtime-calendar"] button[tabindex="0"]');
      const was = await first.getAttribute("data-testid");
      await first.focus();
      await page.keyboard.press("Home");
      const home = (await active(page)).testid;
      assert.ok(home && home <= was, `Home goes back along the week (${home} from ${was})`);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("makes the character tiles one stop, the arrows moving by the columns laid out and Tab reaching the tile's own toggle", async () => {
      const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(seedStore({ game: build, lang: "en" })) });
      await page.goto(`${origin}/characters`);
      await page.waitForSelector('[data-testid="char-entry"]');
      const names = await page.$$eval('[data-testid="char-entry"]', (els) => els.map((e) => e.getAttribute("data-name")));
      const cols = await page.$eval('[data-testid="chars-grid"]', (g) => getComputedStyle(g).gridTemplateColumns.split(" ").length);
      assert.ok(cols > 1);
      assert.equal(await stops(page, '[data-testid="char-entry"]'), 1, "one tile is in the tab order");
      assert.equal(await stops(page, '[data-testid="char-entry-played"]'), 1, "and its toggle");
      await page.focus('[data-testid="chars-open-picker"]');
      await page.keyboard.press("Tab");
      assert.equal((await active(page)).name, names[0], "Tab enters on the first tile");
      for (const [key, want] of [
        ["ArrowRight", 1],
        ["ArrowDown", 1 + cols],
        ["End", 2 * cols - 1],
        ["Home", cols],
        ["ArrowUp", 0],
        ["Control+End", names.length - 1],
      ]) {
        await page.keyboard.press(key);
        assert.equal((await active(page)).name, names[want], key);
      }
      await page.keyboard.press("Tab");
      const toggle = await page.evaluate(() => ({ id: document.activeElement?.getAttribute("data-testid"), of: document.activeElement?.closest('[data-testid="char-entry"]')?.getAttribute("data-name") }));
      assert.deepEqual(toggle, { id: "char-entry-played", of: names.at(-1) }, "Tab reaches the toggle of the tile moved to");
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => !!document.activeElement?.closest('[data-testid="chars-grid"]')), false, "the next Tab leaves the tiles");
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("outlines the card-title field that has the focus", async () => {
      const { page, context } = await openMatchup(h, { build });
      const field = page.locator('[data-testid="card-title"]').first();
      await field.scrollIntoViewIfNeeded();
      const before = await field.evaluate((el) => getComputedStyle(el).outlineStyle);
      await field.focus();
      const on = await field.evaluate((el) => ({ style: getComputedStyle(el).outlineStyle, width: parseFloat(getComputedStyle(el).outlineWidth) }));
      assert.equal(before, "none");
      assert.equal(on.style, "solid");
      assert.ok(on.width >= 2);
      await closeContext(context);
    });
  });
}
