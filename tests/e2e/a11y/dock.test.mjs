// The Match Scan dock along the bottom edge covers nothing a user needs: the end of every page
// scrolls clear of it, and a control reached with Tab is scrolled above it rather than behind it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterFrames, closeContext, startHarness } from "../harness.mjs";
import { seedStore, storeInit } from "../log/seed.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const shots = join(process.env.TORAVEL_TEST_OUTPUT ?? join(root, "build", "test-output"), "a11y");
mkdirSync(shots, { recursive: true });

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const fontsSettled = (page) =>
  page.evaluate(async () => {
    for (let i = 0; i < 20; i++) {
      await document.fonts.ready;
      await new Promise((r) => setTimeout(r, 100));
      if (document.fonts.status === "loaded") return;
    }
  });

/**
 * Where a route shows its content, the element that ends it, and how the keyboard moves between
 * its controls: Tab through the tab order, or the arrows within a grid of one tab stop.
 */
const ROUTES = [
  { path: "/characters", ready: '[data-testid="char-entry"]', last: '[data-testid="chars-footer"]', key: "ArrowDown" },
  { path: "/log", ready: '[data-testid="calendar"]', last: "main", key: "Tab" },
  // The settings page is checked for its end only: its controls sit clear of the dock's width.
  { path: "/settings", ready: "h1", last: "main", key: null },
];

/**
 * Scrolls the page so that a control lies under the dock, and marks
 * it and the control the key moves from (the one before it in the tab order, or the tile above it).
 */
const putControlUnderDock = (page, key) =>
  page.evaluate((key) => {
    const dock = document.querySelector('[data-testid="focus-dock"]').getBoundingClientRect();
    const shown = (el) => {
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    };
    let list;
    let back;
    if (key === "Tab") {
      list = [...document.querySelectorAll('a[href], button:not([disabled]), input:not([disabled]), select, textarea, [tabindex]')].filter(
        (el) => el.tabIndex >= 0 && shown(el) && !el.closest('[data-testid="focus-dock"]') && !el.closest("header"),
      );
      back = 1;
    } else {
      list = [...document.querySelectorAll('[data-testid="char-entry"]')];
      back = getComputedStyle(list[0].parentElement.parentElement).gridTemplateColumns.split(" ").length;
    }
    // The first control that a scroll of the page can bring under the dock.
    const maxScroll = document.documentElement.scrollHeight - innerHeight;
    const i = list.findIndex((el, j) => {
      const r = el.getBoundingClientRect();
      const scroll = r.top + scrollY - (dock.top + 4);
      return j >= back && scroll > 0 && scroll <= maxScroll && r.left < dock.right && r.right > dock.left && r.height < dock.top / 2;
    });
    if (i < 0) return false;
    const target = list[i];
    window.scrollTo(0, target.getBoundingClientRect().top + scrollY - (dock.top + 4));
    list[i - back].setAttribute("data-from", "");
    target.setAttribute("data-covered", "");
    const r = target.getBoundingClientRect();
    return r.bottom > dock.top;
  }, key);

/** Moves the focus with `key` onto a control under the dock and checks that it was scrolled clear. */
async function keyboardClearsDock(page, path, key) {
  assert.equal(await putControlUnderDock(page, key), true, `a control of ${path} lies under the dock`);
  await page.locator("[data-from]").evaluate((el) => el.focus({ preventScroll: true }));
  await page.keyboard.press(key);
  assert.equal(await page.evaluate(() => document.activeElement?.hasAttribute("data-covered")), true, `${key} reached the covered control`);
  await afterFrames(page, 2);
  const { bottom, dockTop } = await page.evaluate(() => ({
    bottom: document.activeElement.getBoundingClientRect().bottom,
    dockTop: document.querySelector('[data-testid="focus-dock"]').getBoundingClientRect().top,
  }));
  assert.ok(bottom <= dockTop, `the focused control ends at ${bottom}, above the dock at ${dockTop}`);
}

for (const build of ["tekken8", "sf6"]) {
  describe(`the dock of the ${build} build`, () => {
    for (const { path, ready, last, key } of ROUTES) {
      it(`leaves the end of ${path} clear${key ? ` and scrolls a control reached with ${key} above it` : ""}`, async () => {
        const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(seedStore({ game: build, lang: "ja" })), height: 560 });
        await page.goto(origin + path);
        await page.waitForSelector(ready);
        await fontsSettled(page);

        if (key) await keyboardClearsDock(page, path, key);

        await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
        await afterFrames(page, 2);
        const end = await page.evaluate((sel) => {
          const els = [...document.querySelectorAll(sel)];
          return { bottom: els.at(-1).getBoundingClientRect().bottom, dockTop: document.querySelector('[data-testid="focus-dock"]').getBoundingClientRect().top };
        }, last);
        assert.ok(end.bottom <= end.dockTop, `the page ends at ${end.bottom}, above the dock at ${end.dockTop}`);
        await page.screenshot({ path: join(shots, `dock-${build}${path.replaceAll("/", "-")}-bottom.png`) });
        assert.deepEqual(errors, []);
        await closeContext(context);
      });
    }
  });
}
