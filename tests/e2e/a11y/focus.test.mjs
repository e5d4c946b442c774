// Where focus is and how it shows, in both builds: a focused match or opponent row of the log pages
// carries a ring of 3:1 or more against the page, and the header's name chip puts focus into the
// name field of the settings page, also while that page already shows another tab.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { closeContext, startHarness } from "../harness.mjs";
import { seedStore, storeInit } from "../log/seed.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const luminance = ([r, g, b]) => {
  const c = [r, g, b].map((v) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
};
const contrast = (a, b) => {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
};
const rgb = (text) => text.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);

for (const build of ["tekken8", "sf6"]) {
  describe(`focus in the ${build} build`, () => {
    for (const [path, row] of [["/log/list", "log-row"], ["/log/opponents", "opp-row"]]) {
      it(`rings a focused row of ${path} at 3:1 or more against the page`, async () => {
        const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(seedStore({ game: build, count: 60 })) });
        await page.goto(origin + path);
        const first = page.locator(`[data-testid="${row}"]`).first();
        await first.waitFor();
        // A key press first: focus that follows the keyboard is the focus that shows.
        await page.keyboard.press("Shift");
        await first.focus();
        const ring = await first.evaluate((el) => {
          const s = getComputedStyle(el);
          return { style: s.outlineStyle, width: parseFloat(s.outlineWidth), color: s.outlineColor, page: getComputedStyle(document.body).backgroundColor };
        });
        assert.notEqual(ring.style, "none", "the focused row has a ring");
        assert.ok(ring.width >= 2, `the ring is ${ring.width} px wide`);
        const ratio = contrast(rgb(ring.color), rgb(ring.page));
        assert.ok(ratio >= 3, `the ring reads at ${ratio.toFixed(2)}:1`);
        assert.deepEqual(errors, []);
        await closeContext(context);
      });
    }

    it("puts focus into the settings page's name field from the name chip, from another page and from the settings page's General tab", async () => {
      const { page, context, origin, errors } = await h.newPage({ build, init: storeInit(seedStore({ game: build, count: 5 })) });
      for (const start of ["/", "/settings"]) {
        await page.goto(origin + start);
        await page.waitForSelector('[data-testid="name-chip"]');
        if (start === "/settings") assert.equal(await page.getAttribute('[data-testid="settings-tab-general"]', "aria-selected"), "true");
        await page.click('[data-testid="name-chip"]');
        await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "display-name-input");
        assert.equal(await page.getAttribute('[data-testid="settings-tab-account"]', "aria-selected"), "true", `from ${start}`);
      }
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });
}
