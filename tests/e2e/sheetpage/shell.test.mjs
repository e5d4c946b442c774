// The sheet page shell, the card grid and the card view in both builds, on the real move lists
// and a store seeded through the characters page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startHarness } from "../harness.mjs";
import { BUILDS, MATCHUP, fontsSettled, gridCards, movesOf, openMatchup, readSheet, seedCards, shotsDir, storeJson } from "./seed.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

for (const build of BUILDS) {
  describe(`sheet page of the ${build} build`, () => {
    it("opens a matchup from the characters page with its sections in order and keeps them over a reload", async () => {
      const { page, context, errors, oppId } = await openMatchup(h, { build });
      const sections = () => page.$$eval("[data-section]", (els) => els.map((e) => e.getAttribute("data-section")));
      assert.deepEqual((await sections()).at(-1), "cards");
      assert.equal(new URL(page.url()).searchParams.get("tab"), "opponent");
      await page.click('[data-testid="sheet-switch-cards"]');
      assert.ok(!(await sections()).includes("cards"));
      assert.deepEqual(await storeJson(page, "toravel.sheetSections.v1"), { pnote: true, qc: true, notes: true, combo: false, clip: false, cards: false });
      await page.reload();
      await page.waitForSelector('[data-testid="sheet-page"]');
      assert.ok(!(await sections()).includes("cards"));
      await page.click('[data-testid="sheet-switch-cards"]');
      await page.click('[data-testid="sheet-tab-moves"]');
      await page.reload();
      await page.waitForSelector('[data-testid="sheet-tab-moves"][aria-selected="true"]');
      const opp = await readSheet(page, oppId);
      assert.ok(opp.cards.length > 0);
      assert.deepEqual(errors, []);
      await context.close();
    });
  });
}
