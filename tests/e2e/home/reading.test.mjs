// What a keyboard or screen-reader user meets on the home page of both builds: the hover panels
// (the mobile-app badge, the changelog row) opened with Tab close again on Escape and when focus
// moves on, so they never cover the control that has focus; the recent results read as words and
// show a letter and a shape each, not a colour alone.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterFrames, closeContext, startHarness } from "../harness.mjs";
import { emptyStore } from "../a11y/audit.mjs";
import { seedStore, storeInit } from "../log/seed.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const shots = join(process.env.TORAVEL_TEST_OUTPUT ?? join(root, "build", "test-output"), "home");
mkdirSync(shots, { recursive: true });

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const PANELS = [
  { name: "the mobile-app badge", trigger: ".trvl-install .trvl-pill", panel: ".trvl-install-panel", builds: ["tekken8", "sf6"] },
  // The changelog row is a TEKKEN 8 build's (the Street Fighter 6 build shows none).
  { name: "the changelog row", trigger: '[data-testid="home-changelog-row"]', panel: '[data-testid="home-changelog-panel"]', builds: ["tekken8"] },
];

/** Tabs from the start of the page until `selector` has focus; false when the tab order never reaches it. */
async function tabTo(page, selector) {
  await page.evaluate(() => document.activeElement?.blur());
  for (let i = 0; i < 200; i++) {
    await page.keyboard.press("Tab");
    if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector)) return true;
  }
  return false;
}

for (const build of ["tekken8", "sf6"]) {
  describe(`the home page's hover panels in the ${build} build`, () => {
    for (const { name, trigger, panel } of PANELS.filter((p) => p.builds.includes(build))) {
      it(`opens ${name} on focus and closes it on Escape and when focus moves on`, async () => {
        const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(emptyStore(build, "ja")) });
        await page.goto(origin + "/");
        await page.waitForSelector('[data-testid="home-sheets"]');
        assert.equal(await tabTo(page, trigger), true, `Tab reaches ${name}`);
        await page.waitForSelector(panel);
        await afterFrames(page, 2);
        await page.screenshot({ path: join(shots, `popover-${build}-${name.replaceAll(" ", "-")}.png`) });

        await page.keyboard.press("Escape");
        await page.waitForSelector(panel, { state: "detached" });
        assert.equal(await page.evaluate((s) => document.activeElement?.matches(s), trigger), true, "focus stays on the trigger after Escape");

        // Focus leaving to the next control closes a panel that focus opened.
        await page.locator(trigger).blur();
        await page.locator(trigger).focus();
        await page.waitForSelector(panel);
        await page.keyboard.press("Tab");
        await page.waitForSelector(panel, { state: "detached" });
        await afterFrames(page, 2);
        const covered = await page.evaluate(() => {
          const el = document.activeElement;
          if (!el || el === document.body) return false;
          const r = el.getBoundingClientRect();
          const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return !!top && !el.contains(top) && !top.contains(el);
        });
        assert.equal(covered, false, "the control focus moved to is not covered");
        assert.deepEqual(errors, []);
        await closeContext(context);
      });
    }
  });
}

const WORDS = { ja: ["WIN", "LOSE", "DRAW"], en: ["WIN", "LOSE", "DRAW"] };
for (const build of ["tekken8", "sf6"]) {
  for (const lang of ["ja", "en"]) {
    it(`reads the recent results of the ${build} build in ${lang} as words, each mark with its letter and shape`, async () => {
      const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(seedStore({ game: build, lang, count: 40 })) });
      await page.goto(origin + "/");
      const marks = page.locator('[data-testid="home-log-recent"]');
      await marks.waitFor();
      const seen = await marks.evaluate((el) => ({
        role: el.getAttribute("role"),
        label: el.getAttribute("aria-label"),
        results: el.dataset.results.split(","),
        marks: [...el.children].map((m) => ({ text: m.textContent, hidden: m.getAttribute("aria-hidden"), radius: getComputedStyle(m).borderRadius, fill: getComputedStyle(m).backgroundColor })),
      }));
      const word = { win: WORDS[lang][0], loss: WORDS[lang][1], draw: WORDS[lang][2] };
      assert.equal(seen.role, "img");
      assert.equal(seen.label, seen.results.map((r) => word[r]).join(", "));
      assert.deepEqual(seen.marks.map((m) => m.text), seen.results.map((r) => word[r][0]));
      // A win and a loss differ in shape and fill, not in colour alone.
      const win = seen.marks[seen.results.indexOf("win")];
      const loss = seen.marks[seen.results.indexOf("loss")];
      if (win && loss) assert.notDeepEqual([win.radius, win.fill === "rgba(0, 0, 0, 0)"], [loss.radius, loss.fill === "rgba(0, 0, 0, 0)"]);
      await page.locator('[data-testid="home-log"]').screenshot({ path: join(shots, `results-${build}-${lang}.png`) });
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  }
}
