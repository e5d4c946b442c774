// The pages' own rhythm in both builds: an empty notice of the log pages keeps the inset the other
// cards keep from their box's edge, and the community pages' title sits as far under the header as
// the other pages' titles do; the app's pages share one content column (left edge and width) under the
// fixed header, but for the pages that draw a layout of their own.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { closeContext, exportRoutes, startHarness } from "../harness.mjs";
import { emptyStore } from "./audit.mjs";
import { storeInit } from "../log/seed.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

/** The left inset of an element's text from the nearest ancestor drawn as a box (a border or a fill). */
const textInset = (page, selector) =>
  page.locator(selector).first().evaluate((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    const text = range.getBoundingClientRect();
    let box = el;
    for (; box && box !== document.body; box = box.parentElement) {
      const s = getComputedStyle(box);
      if (parseFloat(s.borderLeftWidth) > 0 || (s.backgroundColor !== "rgba(0, 0, 0, 0)" && s.backgroundColor !== "transparent")) break;
    }
    return text.left - box.getBoundingClientRect().left;
  });

/** How far under the header a page's level-one heading starts. */
const titleGap = (page) =>
  page.evaluate(() => document.querySelector("main h1").getBoundingClientRect().top - document.querySelector("header").getBoundingClientRect().bottom);

/** The left edge and width of the page's content column (the main element's box inside its padding). */
const contentColumn = (page) =>
  page.evaluate(() => {
    const main = document.querySelector("main");
    const s = getComputedStyle(main);
    const b = main.getBoundingClientRect();
    const left = b.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft);
    const right = b.right - parseFloat(s.borderRightWidth) - parseFloat(s.paddingRight);
    return { left: Math.round(left), width: Math.round(right - left) };
  });

// The sheet and the broadcast stage draw their own layout; the share target is a single narrow form.
const OWN_LAYOUT = new Set(["/sheet", "/broadcast", "/addclip"]);

for (const build of ["tekken8", "sf6"]) {
  describe(`spacing in the ${build} build`, () => {
    it("insets the log page's empty notice as its cards inset their text", async () => {
      const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(emptyStore(build, "ja")) });
      await page.goto(origin + "/log");
      await page.waitForSelector(".lg-empty");
      const inset = await textInset(page, ".lg-empty");
      assert.ok(inset >= 12, `the empty notice's text starts ${inset} px from its box`);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("puts the community pages' title as far under the header as the log page's", async () => {
      const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(emptyStore(build, "ja")) });
      await page.goto(origin + "/practice");
      await page.waitForSelector("main h1");
      const usual = await titleGap(page);
      for (const path of ["/newnotes", "/matchupnotes"]) {
        await page.goto(origin + path);
        await page.waitForSelector("main h1");
        const gap = await titleGap(page);
        assert.ok(Math.abs(gap - usual) <= 6, `${path}: the title is ${gap} px under the header, the practice page's ${usual} px`);
      }
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("gives every app page but those with a layout of their own the home page's content column", async () => {
      const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(emptyStore(build, "ja")) });
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.goto(origin + "/");
      await page.waitForSelector("main[data-testid=home-page]");
      const usual = await contentColumn(page);
      const off = [];
      for (const path of exportRoutes().filter((r) => !OWN_LAYOUT.has(r) && r !== "/")) {
        await page.goto(origin + path);
        await page.waitForSelector("main");
        const col = await contentColumn(page);
        if (Math.abs(col.left - usual.left) > 1 || Math.abs(col.width - usual.width) > 1) off.push(`${path}: ${col.left}+${col.width}`);
      }
      assert.deepEqual(off, [], `the home page's column is ${usual.left}+${usual.width}`);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });
}
