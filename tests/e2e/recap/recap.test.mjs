// The /recap page in Chromium: a seeded May 2025 drawn into its images (decoded and checked for
// size and for drawn text) and the post text, in all three languages. Screenshots of the page and
// the images themselves go to build/test-output/recap/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterFrames, closeContext } from "../harness.mjs";
import { imagesReady, inkIn, open, pngOf, pngSize, shots, tk8, useRecapSites } from "./recap.mjs";

useRecapSites(["tekken8"]);

test("a seeded month is drawn into both images at 2400 × 1260 with their texts, in every language", async () => {
  for (const lang of ["ja", "en", "ko"]) {
    const { page, context, errors } = await open(tk8, "/recap/?month=2025-05", { lang });
    await imagesReady(page);
    assert.equal(await page.locator('[data-testid="recap-page"]').getAttribute("data-kind"), "combined");
    for (const which of ["activity", "online"]) {
      const png = await pngOf(page, `recap-image-${which}`);
      assert.deepEqual(pngSize(png), [2400, 1260], which);
      writeFileSync(join(shots, `recap-${which}-tekken8-${lang}.png`), png);
      // "TEKKEN 8" at (64, 152), the big figure at baseline 298, the calendar from (806, 148): all inked.
      assert.ok((await inkIn(page, `recap-image-${which}`, [128, 220, 500, 90])) > 2000, `${which}: the title is drawn`);
      assert.ok((await inkIn(page, `recap-image-${which}`, [128, 400, 600, 200])) > 4000, `${which}: the big figure is drawn`);
      assert.ok((await inkIn(page, `recap-image-${which}`, [1612, 250, 660, 60])) > 500, `${which}: the weekday names are drawn`);
    }
    const text = await page.locator('[data-testid="recap-posttext"]').textContent();
    assert.match(text, /#鉄拳8 #TEKKEN8 #TORAVEL$/);
    await page.evaluate(async () => {
      const text = document.body.innerText;
      for (const face of ["Noto Sans JP Variable", "Noto Sans KR Variable"]) await Promise.all([400, 700].map((w) => document.fonts.load(`${w} 16px "${face}"`, text)));
    });
    await afterFrames(page, 2);
    await page.screenshot({ path: join(shots, `recap-page-tekken8-${lang}.png`), fullPage: true });
    assert.deepEqual(errors, []);
    await closeContext(context);
  }
});

test("both images show that they are being drawn until they arrive, in Japanese and English", async () => {
  const drawing = { ja: "画像を作っています…", en: "Making the images…" };
  for (const lang of ["ja", "en"]) {
    // The drawing starts with the logo: held here, the images cannot arrive until it is let go.
    let letGo;
    const held = new Promise((r) => (letGo = r));
    const prepare = (context) =>
      context.route("**/logo.svg", async (route) => {
        await held;
        await route.continue();
      });
    const { page, context, errors } = await open(tk8, "/recap/?month=2025-05", { lang, prepare });
    for (const which of ["activity", "online"]) {
      const figure = page.locator(`[data-testid="recap-figure-${which}"]`);
      await figure.locator('.rc-missing[aria-busy="true"]').waitFor();
      assert.equal((await figure.locator(".rc-missing").textContent()).trim(), drawing[lang], which);
      assert.equal(await figure.locator("img").count(), 0, `${which}: no image yet`);
    }
    await page.evaluate(() => document.fonts.ready);
    await afterFrames(page, 2);
    await page.screenshot({ path: join(shots, `recap-drawing-tekken8-${lang}.png`) });
    letGo();
    await imagesReady(page);
    assert.equal(await page.locator(".rc-missing").count(), 0, "the placeholders give way to the images");
    assert.deepEqual(errors, []);
    await closeContext(context);
  }
});
