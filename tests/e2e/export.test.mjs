// The static exports: a document per route folder, a 404 page, the fixed head, in both builds.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, startHarness } from "./harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const ROUTES = ["settings", "log", "log/player", "u", "search", "sheet", "characters", "playtime", "streams", "events", "clips"];

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

for (const [build, dir] of [["tekken8", "out"], ["sf6", "out-sf6"]]) {
  describe(`the ${build} export`, () => {
    it("has an index.html in every route folder and a 404 page", () => {
      for (const r of ["", ...ROUTES]) assert.ok(existsSync(join(root, dir, r, "index.html")), `${dir}/${r}/index.html`);
      assert.ok(existsSync(join(root, dir, "404.html")));
      const html = readFileSync(join(root, dir, "index.html"), "utf8");
      assert.match(html, /<html lang="ja">/);
      assert.match(html, /<title>TORAVEL — Matchup Notes for Tekken 8<\/title>/);
      assert.match(html, /<link rel="manifest" href="\/manifest.json"/);
      assert.match(html, /<meta name="theme-color" content="#0b0e14"/);
    });

    it("shows the not-found page with its line in the chosen language and without a header for an unknown path", async () => {
      const { page, origin, errors } = await h.newPage({ build });
      const res = await page.goto(origin + "/no/such/page");
      assert.equal(res.status(), 404);
      await page.waitForSelector('[data-testid="not-found"]');
      assert.equal(await page.locator("h1").textContent(), "404");
      assert.equal(await page.locator('[data-testid="not-found-text"]').textContent(), "お探しのページは見つかりませんでした。");
      assert.equal(await page.title(), "404: This page could not be found.");
      assert.equal(await page.locator('[data-testid="header"]').count(), 0);
      assert.deepEqual(errors, []);
      await closeContext(page.context());
    });

    it("renders a route with the header and gives the document the chosen language", async () => {
      const { page, origin, errors } = await h.newPage({
        build,
        init: { fn: () => localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: "en" })) },
      });
      await page.goto(origin + "/playtime/");
      await page.waitForSelector('[data-testid="header"]');
      await page.waitForFunction(() => document.documentElement.lang === "en");
      assert.equal(await page.locator('[data-testid="tool-settings"]').getAttribute("title"), "Settings");
      const title = build === "sf6" ? "SF6 Activity" : "TEKKEN Activity";
      assert.equal((await page.locator('[data-testid="playtime-page"] h1').textContent()).trim(), `◷ ${title}`);
      assert.deepEqual(errors, []);
      await closeContext(page.context());
    });
  });
}

it("never asked for anything outside the loopback servers", () => {
  assert.deepEqual(h.outside, []);
});
