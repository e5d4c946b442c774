// The not-found page of both builds in three languages: the standard title, the app's dark look, a
// line in the chosen language, and a link that brings the player home; the root element's language
// follows the chosen one.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, startHarness } from "./harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const shots = process.env.TORAVEL_TEST_OUTPUT ? join(process.env.TORAVEL_TEST_OUTPUT, "notfound") : join(root, "build", "test-output", "notfound");
let h;
before(async () => {
  h = await startHarness();
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await h?.close();
});

const cases = [
  { lang: "ja", line: "お探しのページは見つかりませんでした。", home: "ホームへ戻る" },
  { lang: "en", line: "This page could not be found.", home: "Back to home" },
  { lang: "ko", line: "찾으시는 페이지를 찾을 수 없습니다.", home: "홈으로 돌아가기" },
];

const settingsInit = (lang, game) => ({
  fn: ([l, g]) => {
    if (sessionStorage.getItem("__seeded")) return;
    sessionStorage.setItem("__seeded", "1");
    localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: l, currentGameId: g, residencyIntroSeenV1: true }));
  },
  arg: [lang, game],
});

for (const build of ["tekken8", "sf6"]) {
  describe(`not-found page of the ${build} build`, () => {
    it("keeps the standard title, speaks the chosen language on a dark page and leads home", async () => {
      for (const { lang, line, home } of cases) {
        const { page, context, origin, errors } = await h.newPage({ build, init: settingsInit(lang, build) });
        await page.goto(origin + "/nope/deeper");
        await page.waitForSelector('[data-testid="not-found"]');
        assert.equal(await page.title(), "404: This page could not be found.");
        assert.equal(await page.evaluate(() => document.documentElement.lang), lang, "the root element follows the chosen language");
        assert.equal(await page.locator('[data-testid="not-found"] h1').innerText(), "404");
        assert.equal(await page.locator('[data-testid="not-found-text"]').innerText(), line);
        const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        assert.equal(bg, "rgb(11, 14, 20)", "the app's page colour, not the white default");
        const link = page.locator('[data-testid="not-found-home"]');
        assert.equal(await link.innerText(), home);
        await page.evaluate(() => document.fonts.ready);
        await page.screenshot({ path: join(shots, `notfound-${build}-${lang}.png`) });
        await link.focus();
        await page.keyboard.press("Enter");
        await page.waitForURL(origin + "/");
        await page.waitForFunction(() => document.title !== "404: This page could not be found.");
        assert.equal(await page.locator('[data-testid="not-found"]').count(), 0);
        assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    });
  });
}
